#include "physics/PhyObj.h"

#include <cstdlib>

namespace
{
// The ".phy" white space: a form feed counts, a vertical tab does not.
const char* const kWhite = " \t\r\n\f";

PhyObj::GeomType kindOf(const std::string& word)
{
    if (word == "cube")
        return PhyObj::GEOM_CUBE;
    if (word == "sphere")
        return PhyObj::GEOM_SPHERE;
    if (word == "capsule")
        return PhyObj::GEOM_CAPSULE;
    if (word == "plane")
        return PhyObj::GEOM_PLANE;
    return PhyObj::GEOM_NONE;
}
} // namespace

std::string trim(const std::string& s)
{
    std::string::size_type first = s.find_first_not_of(kWhite);
    if (first == std::string::npos)
        return std::string();
    std::string::size_type last = s.find_last_not_of(kWhite);
    return s.substr(first, last - first + 1);
}

void PhyObj::load(FileLoader* loader, const FileLoader::Path& path)
{
    if (loader == nullptr)
        return;
    FileLoader::Buffer buffer = loader->load(path);
    if (buffer.size < 1)
        return;
    // The bytes carry no terminating zero: the text is exactly size bytes.
    const std::string text(buffer.data, static_cast<std::string::size_type>(buffer.size));

    std::string::size_type start = 0;
    while (start < text.size())
    {
        std::string::size_type end = text.find('\n', start);
        std::string line;
        if (end == std::string::npos)
        {
            line = text.substr(start);
            start = text.size();
        }
        else
        {
            line = text.substr(start, end - start);
            start = end + 1;
        }

        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;

        std::string::size_type ws = line.find_first_of(kWhite);
        if (ws == std::string::npos)
            continue;
        const std::string kind = line.substr(0, ws);

        std::string::size_type open = line.find('"', ws);
        if (open == std::string::npos)
            continue;
        std::string::size_type close = line.find('"', open + 1);
        if (close == std::string::npos)
            continue;
        // The name between the quotes is not kept.

        refptr<std::vector<float> > args(new std::vector<float>());
        std::string::size_type pos = close + 1;
        while (true)
        {
            pos = line.find_first_not_of(kWhite, pos);
            if (pos == std::string::npos)
                break;
            std::string::size_type tokenEnd = line.find_first_of(kWhite, pos);
            const std::string token = line.substr(
                pos, tokenEnd == std::string::npos ? std::string::npos : tokenEnd - pos);
            args->push_back(static_cast<float>(std::atof(token.c_str())));
            if (tokenEnd == std::string::npos)
                break;
            pos = tokenEnd + 1;
        }

        GeomType type = kindOf(kind);
        if (type != GEOM_NONE)
            m_geoms.push_back(refptr<Geom>(new Geom(type, args)));
    }
}
