#ifndef VORLUNE_MODELS_WFOBJWFMTL_H
#define VORLUNE_MODELS_WFOBJWFMTL_H

#include <cstddef>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "models/WFObj.h"

// The MTL library of one model compilation: materials kept as token lines,
// turned into GL material, texture and blend state by renderBegin.
class WFObj::WFMtl
{
public:
    explicit WFMtl(WFObj* parent);

    bool load(const FileLoader::Path& path);
    bool load(std::istream& stream, unsigned int size);
    void renderBegin(const std::string& name, bool textured, bool blend);
    void renderEnd(const std::string& name, bool textured, bool blend);
    void clear();

    // Asks the texture loader for every texture that renderBegin of the
    // material would bind, in its order and with its arguments, and appends
    // the names it gives (0 for a failure) to textures.
    void loadTextures(const std::string& name, bool textured, std::vector<GLuint>& textures) const;
    // From now on renderBegin takes its textures in order from textures, as
    // loadTextures gave them, instead of asking the loader. Null: ask again.
    void usePreparedTextures(const std::vector<GLuint>* textures);
    // Replaces the library by one that load read before, as reading its file
    // again would; a push still pending stays owed to the next renderEnd.
    void adopt(WFMtl& library);

    void processInputLine(const std::string& line);

    // Test access.
    const std::map<std::string, std::vector<std::vector<std::string> > >& getMaterials() const
    {
        return m_materials;
    }
    bool attributesPushed() const { return m_attributes_pushed; }
    const FileLoader::Path& getPath() const { return m_path; }

private:
    void pushAttributes();
    // Whether a material line is a diffuse texture that renderBegin binds.
    bool bindsTexture(const std::vector<std::string>& parts, bool textured) const;
    GLuint loadTexture(const std::string& name) const;

    std::map<std::string, std::vector<std::vector<std::string> > > m_materials;
    std::string m_current_material;
    bool m_attributes_pushed;
    FileLoader::Path m_path;
    WFObj* m_parent;
    const std::vector<GLuint>* m_prepared_textures;
    std::size_t m_next_prepared;
};

#endif
