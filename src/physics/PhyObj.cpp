#include "physics/PhyObj.h"

#include <cctype>
#include <cfloat>
#include <cstdlib>
#include <limits>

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
// The number at the start of a token, as the runtime's atof reads a decimal
// number: optional sign, digits with an optional fraction, an optional
// exponent; 0 when the token does not begin with one. Only that decimal form
// counts, so hexadecimal and words such as "inf" or "nan" read as 0 as well.
float tokenValue(const std::string& token)
{
    std::string::size_type i = 0;
    const std::string::size_type n = token.size();
    // Like atof, white space before the number is passed over; of the C
    // white space only the vertical tab can stand inside a token.
    while (i < n && token[i] == '\v')
        ++i;
    const std::string::size_type begin = i;
    if (i < n && (token[i] == '+' || token[i] == '-'))
        ++i;
    std::string::size_type digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(token[i])))
    {
        ++i;
        ++digits;
    }
    if (i < n && token[i] == '.')
    {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(token[i])))
        {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (i < n && (token[i] == 'e' || token[i] == 'E'))
    {
        std::string::size_type j = i + 1;
        if (j < n && (token[j] == '+' || token[j] == '-'))
            ++j;
        if (j < n && std::isdigit(static_cast<unsigned char>(token[j])))
        {
            while (j < n && std::isdigit(static_cast<unsigned char>(token[j])))
                ++j;
            i = j;
        }
    }
    const double v = std::atof(token.substr(begin, i - begin).c_str());
    // Beyond float's range the value becomes an infinity, which the shape
    // adders refuse, rather than an undefined conversion.
    if (v > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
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
            args->push_back(tokenValue(token));
            if (tokenEnd == std::string::npos)
                break;
            pos = tokenEnd + 1;
        }

        GeomType type = kindOf(kind);
        if (type != GEOM_NONE)
            m_geoms.push_back(refptr<Geom>(new Geom(type, args)));
    }
}
