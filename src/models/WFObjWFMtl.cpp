/*
 * Turns the text of a material library into token lines grouped by material name, and replays one
 * material's lines as fixed-function GL state. Textures can be loaded ahead of that: loadTextures
 * collects their names, usePreparedTextures hands them back, and renderBegin takes them in the
 * same order through a running index. The first state a material emits pushes the GL attributes
 * and renderEnd pops them, so the two calls must come in pairs.
 */
#include "models/WFObjWFMtl.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

#include "models/LineRules.h"
#include "models/StringFunctions.h"

namespace
{
struct MtlSink
{
    WFObj::WFMtl& mtl;
    void operator()(const char* b, const char* e) { mtl.processInputLine(std::string(b, e)); }
};

float scanFloat(const std::string& token)
{
    float f = 0.0f;
    std::sscanf(token.c_str(), "%f", &f);
    return f;
}

// GL refuses a shininess outside 0..128, and exporters write up to 1000.
// NaN has no place in that range: it gets GL's default, 0.
float clampShininess(float f)
{
    // NaN fails both comparisons, so without its own test it would be returned unchanged. 1000
    // becomes 128, -5 becomes 0.
    if (std::isnan(f) || f < 0.0f)
        return 0.0f;
    return f > 128.0f ? 128.0f : f;
}
} // namespace

WFObj::WFMtl::WFMtl(WFObj* parent)
    : m_attributes_pushed(false), m_parent(parent), m_prepared_textures(nullptr), m_next_prepared(0)
{
}

void WFObj::WFMtl::clear()
{
    // The pushed mark survives on purpose: a library read while a material
    // is in use must not lose the pop that its renderEnd still owes.
    m_materials.clear();
    m_current_material.clear();
}

bool WFObj::WFMtl::load(const FileLoader::Path& path)
{
    clear();
    FileLoader::Buffer buffer = m_parent->m_file_loader->load(path);
    // The materials are already cleared when this fails, while m_path still names the last library
    // that was read.
    if (buffer.size < 1)
        return false;
    m_path = path;
    std::istringstream stream(std::string(buffer.data, static_cast<std::size_t>(buffer.size)));
    load(stream, static_cast<unsigned int>(buffer.size));
    return true;
}

bool WFObj::WFMtl::load(std::istream& stream, unsigned int /*size*/)
{
    MtlSink sink{*this};
    joinStreamLines(stream, sink);
    return true;
}

// Lines before the first named newmtl are dropped. A material without lines gets no map entry, so
// renderBegin treats it like an unknown name; a name used twice collects the lines of both blocks.
void WFObj::WFMtl::processInputLine(const std::string& line)
{
    std::vector<std::string> tokens = splitTokens(line);
    if (tokens.empty())
        return;
    if (tokens.size() >= 2 && tokens[0] == "newmtl")
        m_current_material = tokens[1];
    else if (!m_current_material.empty())
        m_materials[m_current_material].push_back(std::move(tokens));
}

// Clearing first leaves library empty after the swap. The prepared textures and their index stay,
// so one list can serve several libraries in turn.
void WFObj::WFMtl::adopt(WFMtl& library)
{
    clear();
    m_materials.swap(library.m_materials);
    m_path = library.m_path;
}

// Keeps the pointer, not a copy: the vector has to live until the last renderBegin that uses it.
void WFObj::WFMtl::usePreparedTextures(const std::vector<GLuint>* textures)
{
    m_prepared_textures = textures;
    m_next_prepared = 0;
}

// Decides for loadTextures and renderBegin alike, so that both count the same lines. "map_Kd
// a.png" binds; a line with options before the file name has more than two tokens and does not.
bool WFObj::WFMtl::bindsTexture(const std::vector<std::string>& parts, bool textured) const
{
    return parts[0] == "map_Kd" && parts.size() == 2 && textured && m_parent->m_texture_loader;
}

GLuint WFObj::WFMtl::loadTexture(const std::string& name) const
{
    FileLoader::Path texture(basePath(m_path.fullPath) + name, name);
    return m_parent->m_texture_loader->load(texture, *m_parent->m_file_loader, true, GL_DECAL, 1);
}

void WFObj::WFMtl::loadTextures(const std::string& name, bool textured, std::vector<GLuint>& textures) const
{
    std::map<std::string, std::vector<std::vector<std::string> > >::const_iterator it = m_materials.find(name);
    if (it == m_materials.end())
        return;
    for (const std::vector<std::string>& parts : it->second)
    {
        // A failed load is stored too, as 0: leaving it out would shift the later textures to the
        // wrong lines in renderBegin.
        if (bindsTexture(parts, textured))
            textures.push_back(loadTexture(parts[1]));
    }
}

void WFObj::WFMtl::pushAttributes()
{
    if (m_attributes_pushed)
        return;
    m_attributes_pushed = true;
    glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
}

void WFObj::WFMtl::renderBegin(const std::string& name, bool textured, bool blend)
{
    std::map<std::string, std::vector<std::vector<std::string> > >::const_iterator it = m_materials.find(name);
    if (it == m_materials.end())
        return;
    bool applied = false;
    bool bound = false;
    for (const std::vector<std::string>& parts : it->second)
    {
        const std::string& key = parts[0];
        // "Ks spectral file factor" has four tokens too, so the count alone would not reject it.
        // "Kd 0.8 0.2 0.1" gives that colour with alpha 1.
        if ((key == "Ka" || key == "Kd" || key == "Ks") && parts.size() == 4 && parts[1] != "spectral")
        {
            pushAttributes();
            GLfloat colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            for (int i = 0; i < 3; ++i)
                colour[i] = scanFloat(parts[i + 1]);
            GLenum what = key == "Ka" ? GL_AMBIENT : key == "Kd" ? GL_DIFFUSE : GL_SPECULAR;
            glMaterialfv(GL_FRONT, what, colour);
            applied = true;
        }
        else if (key == "Ns" && parts.size() == 2)
        {
            pushAttributes();
            glMaterialf(GL_FRONT, GL_SHININESS, clampShininess(scanFloat(parts[1])));
            applied = true;
        }
        else if (bindsTexture(parts, textured))
        {
            GLuint texName = 0;
            // The index moves on even past a 0, which keeps it in step with the list. Once the
            // list is used up, nothing more is bound.
            if (m_prepared_textures == nullptr)
                texName = loadTexture(parts[1]);
            else if (m_next_prepared < m_prepared_textures->size())
                texName = (*m_prepared_textures)[m_next_prepared++];
            if (texName != 0)
            {
                pushAttributes();
                glBindTexture(GL_TEXTURE_2D, texName);
                bound = true;
                applied = true;
            }
        }
    }
    if (!applied)
        return;
    pushAttributes();
    if (!textured)
        return;
    if (blend)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    // A material with colours only switches texturing off, so that a texture bound earlier does
    // not show on it.
    if (bound)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
}

void WFObj::WFMtl::renderEnd(const std::string& /*name*/, bool /*textured*/, bool /*blend*/)
{
    // A push is made only by renderBegin of a material that emitted state,
    // and render pairs every renderBegin with one renderEnd, so the mark
    // alone decides; the material need not be in the library read since.
    if (!m_attributes_pushed)
        return;
    glPopAttrib();
    m_attributes_pushed = false;
}
