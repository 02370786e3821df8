#ifndef VORLUNE_MODELS_LINERULES_H
#define VORLUNE_MODELS_LINERULES_H

#include <cstring>
#include <istream>
#include <string>

#include "models/StringFunctions.h"

// Joins physical lines of model and material text into logical lines: the
// text of a line ends at its first NUL byte, lines are trimmed, blank lines
// and lines starting with '#' are skipped, and a trailing backslash joins a
// line to the next (the backslash becomes a space). sink(b, e) receives each
// completed logical line; a continuation nothing completes is dropped.
template <class Sink>
class LineJoiner
{
public:
    explicit LineJoiner(Sink& sink) : m_sink(sink) {}

    void physicalLine(const char* b, const char* e)
    {
        if (const void* nul = std::memchr(b, 0, static_cast<std::size_t>(e - b)))
            e = static_cast<const char*>(nul);
        while (b < e && isModelSpace(*b))
            ++b;
        while (e > b && isModelSpace(e[-1]))
            --e;
        if (b == e || *b == '#')
            return;
        if (e[-1] == '\\')
        {
            m_pending.append(b, e - 1);
            m_pending.push_back(' ');
            return;
        }
        if (m_pending.empty())
        {
            m_sink(b, e);
            return;
        }
        m_pending.append(b, e);
        m_sink(m_pending.data(), m_pending.data() + m_pending.size());
        m_pending.clear();
    }

private:
    Sink& m_sink;
    std::string m_pending;
};

// Reads the stream line by line (only a line feed ends a line).
template <class Sink>
void joinStreamLines(std::istream& in, Sink& sink)
{
    LineJoiner<Sink> joiner(sink);
    std::string line;
    while (in.good())
    {
        std::getline(in, line);
        joiner.physicalLine(line.data(), line.data() + line.size());
    }
}

// The same rules over bytes already in memory.
template <class Sink>
void joinMemoryLines(const char* data, std::size_t size, Sink& sink)
{
    LineJoiner<Sink> joiner(sink);
    const char* p = data;
    const char* end = data + size;
    while (p < end)
    {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* lineEnd = nl ? nl : end;
        joiner.physicalLine(p, lineEnd);
        p = nl ? nl + 1 : end;
    }
}

#endif
