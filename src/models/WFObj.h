#ifndef VORLUNE_MODELS_WFOBJ_H
#define VORLUNE_MODELS_WFOBJ_H

#include <GL/gl.h>

#include <cstdint>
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
    GLuint render(bool textured = true, bool blend = false);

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
    friend class WFMtl;

    // Token lines kept compactly: every token followed by a zero byte in one
    // character block, plus offsets of tokens and of line starts.
    class TokenLines
    {
    public:
        void clear();
        void reserveChars(std::size_t n);
        // Splits [b, e) at white space and appends the tokens as one line,
        // unless it holds none.
        void addLine(const char* b, const char* e);
        std::size_t size() const { return m_lineStart.size(); }
        std::size_t tokenCount(std::size_t line) const;
        // Zero-terminated token k of a line.
        const char* token(std::size_t line, std::size_t k) const;
        std::size_t tokenLength(std::size_t line, std::size_t k) const;

    private:
        std::vector<char> m_chars;
        std::vector<std::uint32_t> m_tokenStart; // offset into m_chars
        std::vector<std::uint32_t> m_lineStart;  // index into m_tokenStart
    };

    void init(FileLoader* fileLoader, TextureLoader* textureLoader);
    void loadText(const char* data, std::size_t size);
    Vertex readVertexAt(std::size_t line) const;
    void renderFace(std::size_t line, const std::vector<Vertex>& positions,
                    const std::vector<Vertex>& texcoords, const std::vector<Vertex>& normals);

    TokenLines m_lines;
    FileLoader::Path m_path;
    float m_aabb[6];
    bool m_aabb_valid;
    FileLoader* m_file_loader;
    TextureLoader* m_texture_loader;
    bool m_owns_file_loader;
};

#include "models/WFObjWFFileLoader.h"
#include "models/WFObjWFMtl.h"

#endif
