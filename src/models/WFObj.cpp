#include "models/WFObj.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "models/FaceTriangulator.h"
#include "models/LineRules.h"
#include "models/StringFunctions.h"

namespace
{

// Caches isModelSpace for every byte value, so that addLine tests each character by a lookup and
// still follows the same white-space rule.
struct SpaceTable
{
    bool space[256];
    SpaceTable()
    {
        for (int i = 0; i < 256; ++i)
            space[i] = isModelSpace(static_cast<char>(i));
    }
};
const SpaceTable kSpace;

inline bool spaceAt(const char* p)
{
    return kSpace.space[static_cast<unsigned char>(*p)];
}

// A float as "%f" reads it: a token that does not begin with a number gives 0.
inline float parseFloat(const char* token)
{
    char* end = nullptr;
    float f = std::strtof(token, &end);
    return end == token ? 0.0f : f;
}

// A decimal integer as "%d" reads it, but saturated to the int range, so
// that an index too large for an int can never wrap round to a valid one.
inline int parseInt(const char* p, const char* end)
{
    // "%d" first passes over the C library's white space; of it, only a form
    // feed can be inside a token.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
    {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
    {
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Position, texture coordinate and normal index of one vertex reference:
// the first three parts between '/' characters; missing parts stay 0.
inline void parseIndices(const char* p, const char* end, int* ret)
{
    // "7//3" gives 7, 0, 3: the empty middle part parses as 0. Parts that are absent are not
    // written at all, so the caller has to zero ret first.
    for (int k = 0; k < 3 && p < end; ++k)
    {
        const char* slash = static_cast<const char*>(std::memchr(p, '/', static_cast<std::size_t>(end - p)));
        const char* partEnd = slash ? slash : end;
        ret[k] = parseInt(p, partEnd);
        if (!slash)
            break;
        p = slash + 1;
    }
}

// Turns a relative (negative) index into an absolute one and tells whether
// it names an entry of a list of count entries, or none (0).
inline bool resolveIndex(int index, std::size_t count, std::size_t* resolved)
{
    long long i = index;
    // With 8 entries, -1 becomes 8 and -8 becomes 1; -9 lands on 0, which counts as no entry, and
    // -10 stays negative and is rejected.
    if (i < 0)
        i += static_cast<long long>(count) + 1;
    if (i < 0 || static_cast<unsigned long long>(i) > count)
        return false;
    *resolved = static_cast<std::size_t>(i);
    return true;
}

} // namespace

void WFObj::TokenLines::clear()
{
    // Give the memory back: a cleared reader may stay around for long.
    std::vector<char>().swap(m_chars);
    std::vector<std::size_t>().swap(m_lineStart);
}

void WFObj::TokenLines::addLine(const char* b, const char* e)
{
    // Starts are kept as offsets because m_chars may move when it grows. "v 1 2" is stored as v, 1
    // and 2, each followed by a zero byte, six bytes in all.
    const std::size_t start = m_chars.size();
    const char* p = b;
    while (true)
    {
        while (p < e && spaceAt(p))
            ++p;
        if (p == e)
            break;
        const char* t = p;
        while (p < e && !spaceAt(p))
            ++p;
        m_chars.insert(m_chars.end(), t, p);
        m_chars.push_back('\0');
    }
    // A line without tokens gets no start, so lineBegin points at a keyword for every stored line,
    // which render relies on.
    if (m_chars.size() != start)
        m_lineStart.push_back(start);
}

WFObj::WFObj(FileLoader& fileLoader, TextureLoader& textureLoader)
    : m_aabb(), m_aabb_valid(false), m_aabb_axis_set()
{
    init(&fileLoader, &textureLoader);
}

WFObj::WFObj(TextureLoader& textureLoader) : m_aabb(), m_aabb_valid(false), m_aabb_axis_set()
{
    init(nullptr, &textureLoader);
}

WFObj::WFObj(FileLoader& fileLoader) : m_aabb(), m_aabb_valid(false), m_aabb_axis_set()
{
    init(&fileLoader, nullptr);
}

WFObj::WFObj() : m_aabb(), m_aabb_valid(false), m_aabb_axis_set()
{
    init(nullptr, nullptr);
}

void WFObj::init(FileLoader* fileLoader, TextureLoader* textureLoader)
{
    if (fileLoader)
    {
        // A loader passed in stays the caller's and is used again by load and render, so it must
        // outlive those calls; the destructor deletes only the one made here.
        m_file_loader = fileLoader;
        m_owns_file_loader = false;
    }
    else
    {
        m_file_loader = new WFFileLoader();
        m_owns_file_loader = true;
    }
    m_texture_loader = textureLoader;
}

WFObj::~WFObj()
{
    if (m_owns_file_loader)
        delete m_file_loader;
}

void WFObj::clear()
{
    m_lines.clear();
    m_aabb_valid = false;
}

bool WFObj::load(const FileLoader::Path& path)
{
    clear();
    FileLoader::Buffer buffer = m_file_loader->load(path);
    if (buffer.size < 1)
        return false;
    // Set only after bytes arrived: a failed load leaves the lines empty but the former path in
    // place.
    m_path = path;
    loadText(buffer.data, static_cast<std::size_t>(buffer.size));
    return true;
}

namespace
{
template <class Store>
struct StoreSink
{
    Store& store;
    void operator()(const char* b, const char* e) { store.addLine(b, e); }
};
} // namespace

void WFObj::loadText(const char* data, std::size_t size)
{
    // Tokens with their terminators never take more room than the text.
    m_lines.reserveChars(size + 1);
    StoreSink<TokenLines> sink{m_lines};
    joinMemoryLines(data, size, sink);
}

bool WFObj::load(std::istream& stream, unsigned int /*size*/)
{
    // Unlike the path variant this one does not clear first, so its lines follow the ones already
    // stored.
    StoreSink<TokenLines> sink{m_lines};
    joinStreamLines(stream, sink);
    return true;
}

void WFObj::processInputLine(const std::string& line)
{
    m_lines.addLine(line.data(), line.data() + line.size());
}

std::vector<std::vector<std::string> > WFObj::getLines() const
{
    std::vector<std::vector<std::string> > lines(m_lines.size());
    for (std::size_t i = 0; i < m_lines.size(); ++i)
    {
        for (const char* p = m_lines.lineBegin(i); p < m_lines.lineEnd(i); p += std::strlen(p) + 1)
            lines[i].push_back(p);
    }
    return lines;
}

WFObj::Vertex WFObj::readVertex(const std::vector<std::string>& parts)
{
    Vertex vertex = {{0.0f, 0.0f, 0.0f, 0.0f}};
    // parts[0] is the keyword, so components start at 1; "v 1 2 3" gives 1, 2, 3, 0 and a fifth
    // component is ignored.
    for (std::size_t i = 1; i < parts.size() && i <= 4; ++i)
        vertex.v[i - 1] = parseFloat(parts[i].c_str());
    return vertex;
}

WFObj::Vertex WFObj::readVertexAt(std::size_t line) const
{
    Vertex vertex = {{0.0f, 0.0f, 0.0f, 0.0f}};
    const char* end = m_lines.lineEnd(line);
    const char* p = m_lines.lineBegin(line);
    p += std::strlen(p) + 1; // the keyword
    for (int i = 0; i < 4 && p < end; ++i)
    {
        vertex.v[i] = parseFloat(p);
        p += std::strlen(p) + 1;
    }
    return vertex;
}

void WFObj::parseVertexIndices(const std::string& vtxref, int* ret)
{
    parseIndices(vtxref.data(), vtxref.data() + vtxref.size(), ret);
}

void WFObj::updateAABB(const float* verts)
{
    // A non-finite coordinate takes no part, wherever it stands: one NaN
    // would otherwise poison its axis for good. An axis that has met no
    // finite coordinate yet reads 0.
    if (!m_aabb_valid)
    {
        for (int i = 0; i < 3; ++i)
        {
            m_aabb[i] = 0.0f;
            m_aabb[i + 3] = 0.0f;
            m_aabb_axis_set[i] = false;
        }
        m_aabb_valid = true;
    }
    for (int i = 0; i < 3; ++i)
    {
        if (!std::isfinite(verts[i]))
            continue;
        if (!m_aabb_axis_set[i])
        {
            m_aabb[i] = verts[i];
            m_aabb[i + 3] = verts[i];
            m_aabb_axis_set[i] = true;
        }
        else if (verts[i] < m_aabb[i])
            m_aabb[i] = verts[i];
        else if (verts[i] > m_aabb[i + 3])
            m_aabb[i + 3] = verts[i];
    }
}

std::size_t WFObj::resolveFace(const char* first, const char* end, std::size_t positions,
                               std::size_t texcoords, std::size_t normals, std::vector<Reference>& refs)
{
    refs.clear();
    std::size_t n = 0;
    for (const char* p = first; p < end; ++n)
    {
        const std::size_t len = std::strlen(p);
        int idx[3] = {0, 0, 0};
        parseIndices(p, p + len, idx);
        p += len + 1;

        Reference r;
        if (!resolveIndex(idx[0], positions, &r.position) || !resolveIndex(idx[1], texcoords, &r.texcoord) ||
            !resolveIndex(idx[2], normals, &r.normal) || r.position < 1)
            continue;
        refs.push_back(r);
    }
    return n;
}

void WFObj::emitReference(const Reference& r, const std::vector<Vertex>& positions,
                          const std::vector<Vertex>& texcoords, const std::vector<Vertex>& normals)
{
    if (r.normal != 0)
        glNormal3fv(normals[r.normal - 1].v);
    if (r.texcoord != 0)
        glTexCoord2fv(texcoords[r.texcoord - 1].v);
    glVertex3fv(positions[r.position - 1].v);
}

void WFObj::emitFace(const std::vector<Reference>& refs, const std::vector<Vertex>& positions,
                     const std::vector<Vertex>& texcoords, const std::vector<Vertex>& normals)
{
    for (const Reference& r : refs)
        emitReference(r, positions, texcoords, normals);
}

FileLoader::Path WFObj::libraryPath(const char* name) const
{
    return FileLoader::Path(basePath(m_path.fullPath) + name, name);
}

void WFObj::prepareMaterials(bool textured, std::vector<WFMtl>& libraries, std::vector<GLuint>& textures)
{
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    for (std::size_t line = 0; line < m_lines.size(); ++line)
    {
        const char* keyword = m_lines.lineBegin(line);
        const char* second = keyword + std::strlen(keyword) + 1;
        if (second >= m_lines.lineEnd(line))
            continue;
        if (std::strcmp(keyword, "mtllib") == 0)
        {
            libraries.emplace_back(this);
            libraries.back().load(libraryPath(second));
        }
        else if (std::strcmp(keyword, "usemtl") == 0 && !libraries.empty())
        {
            libraries.back().loadTextures(second, textured, textures);
        }
    }
    // A texture made just now is left bound; drawing outside the list must
    // not see that.
    if (!textures.empty())
    {
        GLint now = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &now);
        if (now != bound)
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }
}

GLuint WFObj::render(bool textured, bool blend)
{
    // Libraries are read and their textures loaded before the list opens:
    // GL would compile a texture's upload into the list, so a texture first
    // met inside it would have no image until the list runs, and would be
    // uploaded again by every call of the list.
    std::vector<WFMtl> libraries;
    std::vector<GLuint> textures;
    prepareMaterials(textured, libraries, textures);

    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);

    const std::size_t lineCount = m_lines.size();
    std::vector<Vertex> positions;
    std::vector<Vertex> texcoords;
    std::vector<Vertex> normals;
    std::vector<Reference> refs;
    FaceTriangulator triangulator;
    std::vector<const float*> corners;
    std::vector<std::size_t> triangles;
    WFMtl material(this);
    material.usePreparedTextures(&textures);
    std::size_t nextLibrary = 0;
    std::string currentMaterial;
    bool batchOpen = false;
    bool materialActive = false;
    std::size_t previousFaceSize = 0;

    for (std::size_t line = 0; line < lineCount; ++line)
    {
        const char* keyword = m_lines.lineBegin(line);
        const char* end = m_lines.lineEnd(line);
        const std::size_t keywordLength = std::strlen(keyword);
        const char* second = keyword + keywordLength + 1;

        if (std::strcmp(keyword, "v") == 0)
        {
            Vertex vertex = readVertexAt(line);
            updateAABB(vertex.v);
            positions.push_back(vertex);
        }
        else if (std::strcmp(keyword, "vt") == 0)
        {
            texcoords.push_back(readVertexAt(line));
        }
        else if (std::strcmp(keyword, "vn") == 0)
        {
            normals.push_back(readVertexAt(line));
        }
        else if (std::strcmp(keyword, "f") == 0)
        {
            const std::size_t n = resolveFace(second, end, positions.size(), texcoords.size(), normals.size(), refs);
            // Only whole faces of three or more vertices share batches. One
            // that lost a reference would shift every later vertex of its
            // batch, so it stands alone; GL must never get a primitive with
            // fewer vertices than its mode needs.
            const bool whole = refs.size() == n && n >= 3;
            // GL fills a polygon correctly only when it is convex; one that
            // is not is drawn as triangles of its own.
            bool split = false;
            if (refs.size() >= 4 && (!whole || n > 4))
            {
                corners.clear();
                for (const Reference& r : refs)
                    corners.push_back(positions[r.position - 1].v);
                split = triangulator.split(corners, triangles) == FaceTriangulator::Triangulated;
            }
            if (batchOpen && (!whole || n != previousFaceSize || previousFaceSize > 4))
            {
                glEnd();
                batchOpen = false;
            }
            if (split)
            {
                glBegin(GL_TRIANGLES);
                for (std::size_t corner : triangles)
                    emitReference(refs[corner], positions, texcoords, normals);
                glEnd();
            }
            else if (whole)
            {
                if (!batchOpen)
                {
                    glBegin(n == 3 ? GL_TRIANGLES : n == 4 ? GL_QUADS : GL_POLYGON);
                    batchOpen = true;
                }
                emitFace(refs, positions, texcoords, normals);
            }
            else if (refs.size() >= 3)
            {
                glBegin(GL_POLYGON);
                emitFace(refs, positions, texcoords, normals);
                glEnd();
            }
            previousFaceSize = n;
        }
        else if (std::strcmp(keyword, "usemtl") == 0)
        {
            if (batchOpen)
            {
                glEnd();
                batchOpen = false;
            }
            if (materialActive)
            {
                material.renderEnd(currentMaterial, textured, blend);
                materialActive = false;
            }
            if (second < end)
            {
                currentMaterial = second;
                material.renderBegin(currentMaterial, textured, blend);
                materialActive = true;
            }
        }
        else if (std::strcmp(keyword, "mtllib") == 0)
        {
            if (second < end)
                material.adopt(libraries[nextLibrary++]);
        }
    }

    if (batchOpen)
        glEnd();
    if (materialActive)
        material.renderEnd(currentMaterial, textured, blend);

    glEndList();
    return list;
}
