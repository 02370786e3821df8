/*
 * Scans model and material text by index for runs of white space, with isModelSpace as the single
 * test that trimming, token stripping and splitting share, so they agree on where a token ends.
 */
#include "models/StringFunctions.h"

bool isModelSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v';
}

std::string trimString(std::string s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isModelSpace(s[b]))
        ++b;
    while (e > b && isModelSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string stripFirstToken(std::string& s)
{
    std::size_t b = 0;
    while (b < s.size() && isModelSpace(s[b]))
        ++b;
    if (b == s.size())
        return std::string();
    std::size_t e = b;
    while (e < s.size() && !isModelSpace(s[e]))
        ++e;
    std::string token = s.substr(b, e - b);
    // Leading white space goes with the token: " f 1 2" returns "f" and leaves " 1 2".
    s.erase(0, e);
    return token;
}

std::vector<std::string> splitTokens(const std::string& line)
{
    std::vector<std::string> tokens;
    std::size_t p = 0;
    const std::size_t n = line.size();
    while (true)
    {
        while (p < n && isModelSpace(line[p]))
            ++p;
        if (p == n)
            break;
        std::size_t b = p;
        while (p < n && !isModelSpace(line[p]))
            ++p;
        tokens.emplace_back(line, b, p - b);
    }
    return tokens;
}

std::string basePath(const std::string& path)
{
    std::size_t pos = path.find_last_of("/\\");
    if (pos == std::string::npos)
        return std::string();
    // The separator is kept so a file name can be appended directly: "models/car.obj" gives
    // "models/".
    return path.substr(0, pos + 1);
}
