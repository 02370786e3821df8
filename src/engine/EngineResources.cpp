/*
 * Turns a script's resource name into a file path, trying the program's directory before the
 * engine's lib directory, and runs imported Lua files from the path found.
 */
#include "engine/Engine.h"

#include <sys/stat.h>

bool isAllowedName(const std::string& name)
{
    for (char c : name)
    {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool Engine::fileExists(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    // An empty file counts as missing, so an empty file in the program's directory does not hide
    // one of the same name in lib.
    return S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string Engine::locateResource(const std::string& name)
{
    std::string candidate = m_program_directory + "/" + name;
    if (fileExists(candidate))
        return candidate;
    candidate = m_engine_path + "/lib/" + name;
    if (fileExists(candidate))
        return candidate;
    return "";
}

bool Engine::import(const char* name)
{
    std::string n = name;
    if (!isAllowedName(n))
        return false;
    std::string found = locateResource(n + ".lua");
    if (found.empty())
        return false;
    return importFullPath(found.c_str());
}
