#ifndef VORLUNE_MODELS_WFOBJWFMTL_H
#define VORLUNE_MODELS_WFOBJWFMTL_H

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

    std::map<std::string, std::vector<std::vector<std::string> > > m_materials;
    std::string m_current_material;
    bool m_attributes_pushed;
    FileLoader::Path m_path;
    WFObj* m_parent;
};

#endif
