#ifndef VORLUNE_MODELS_WFOBJ_H
#define VORLUNE_MODELS_WFOBJ_H

#include <GL/gl.h>

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "foundation/FileLoader.h"
#include "foundation/TextureLoader.h"

// One Wavefront OBJ model. Loading only splits the file into token lines;
// render() interprets them into an OpenGL display list.
class WFObj
{
public:
    class WFFileLoader; // plain file-system loader used when none is given
    class WFMtl;        // the material library of one compilation

    // One "v", "vt" or "vn" line: up to four components in line order.
    struct Vertex
    {
        float v[4];
    };

    WFObj(FileLoader& fileLoader, TextureLoader& textureLoader);
    explicit WFObj(TextureLoader& textureLoader);
    explicit WFObj(FileLoader& fileLoader);
    WFObj();
    ~WFObj();

    // A reader may own its loader, so it is not copyable.
    WFObj(const WFObj&) = delete;
    WFObj& operator=(const WFObj&) = delete;

    // Reads the model file; false when the loader delivers no bytes.
    bool load(const FileLoader::Path& path);
    // Appends the logical lines of the stream; size is the text's byte length.
    bool load(std::istream& stream, unsigned int size);
    void clear();

    // Compiles the stored lines into a new display list (caller owns it).
    GLuint render(bool textured, bool blend);

    const float* getAABB() const { return m_aabb; }

    // Test access: the stored token lines, copied out.
    std::vector<std::vector<std::string> > getLines() const;
    bool isAABBValid() const { return m_aabb_valid; }
    const FileLoader::Path& getPath() const { return m_path; }

    void processInputLine(const std::string& line);
    Vertex readVertex(const std::vector<std::string>& parts);
    void parseVertexIndices(const std::string& vtxref, int* ret);
    void updateAABB(const float* verts);

private:

    // Token lines kept compactly: the tokens of all lines, each followed by a
    // zero byte, in one character block, and where each line starts in it.
    class TokenLines
    {
    public:
        void clear();
        void reserveChars(std::size_t n) { m_chars.reserve(n); }
        // Splits [b, e) at white space and appends the tokens as one line,
        // unless it holds none.
        void addLine(const char* b, const char* e);
        std::size_t size() const { return m_lineStart.size(); }
        // The line's tokens lie back to back as zero-terminated strings.
        const char* lineBegin(std::size_t line) const { return m_chars.data() + m_lineStart[line]; }
        const char* lineEnd(std::size_t line) const
        {
            return m_chars.data() + (line + 1 < m_lineStart.size() ? m_lineStart[line + 1] : m_chars.size());
        }

    private:
        std::vector<char> m_chars;
        std::vector<std::size_t> m_lineStart;
    };

    void init(FileLoader* fileLoader, TextureLoader* textureLoader);
    void loadText(const char* data, std::size_t size);
    Vertex readVertexAt(std::size_t line) const;
    FileLoader::Path libraryPath(const char* name) const;
    // Reads the material libraries in line order and loads the textures that
    // each "usemtl" line's material binds, outside any display list.
    void prepareMaterials(bool textured, std::vector<WFMtl>& libraries, std::vector<GLuint>& textures);
    // One vertex reference of a face, resolved to list entries counted from
    // 1 (0: none).
    struct Reference
    {
        std::size_t position, texcoord, normal;
    };
    // Resolves the references of one face; refs gets the valid ones, and the
    // result is how many the face names.
    static std::size_t resolveFace(const char* first, const char* end, std::size_t positions,
                                   std::size_t texcoords, std::size_t normals, std::vector<Reference>& refs);
    static void emitReference(const Reference& r, const std::vector<Vertex>& positions,
                              const std::vector<Vertex>& texcoords, const std::vector<Vertex>& normals);
    static void emitFace(const std::vector<Reference>& refs, const std::vector<Vertex>& positions,
                         const std::vector<Vertex>& texcoords, const std::vector<Vertex>& normals);

    TokenLines m_lines;
    FileLoader::Path m_path;
    float m_aabb[6];
    bool m_aabb_valid;
    bool m_aabb_axis_set[3]; // the axis has met a finite coordinate
    FileLoader* m_file_loader;
    TextureLoader* m_texture_loader;
    bool m_owns_file_loader;
};

#include "models/WFObjWFFileLoader.h"
#include "models/WFObjWFMtl.h"

#endif
