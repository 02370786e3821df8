// Text through the font: drawn with its origin (the start of its baseline)
// on (x, y), and measured with the font's bounding box. The face size is set
// only when it changes, since setting it empties the font's cache of
// rendered strings, and a HUD redrawn every frame lives off that cache.
//
// The cache cannot serve display lists: a cached string records only a bind
// of one of the font's texture slots, which later strings overwrite, and a
// list's replay uploads into the slot it recorded. Text drawn while a list
// compiles therefore goes through a second font whose cache is emptied before
// each such draw, so every list carries its own upload into slots that the
// directly drawn text never reads.

#include "engine/Engine.h"

#include <FTGL/ftgl.h>

#include "engine/EngineText.h"

namespace enginetext
{

namespace
{
// The length of the well-formed sequence at p, 0 when there is none.
int sequenceLength(const unsigned char* p)
{
    unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int length;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (c >= 0xc2 && c <= 0xdf)
        length = 2;
    else if (c >= 0xe0 && c <= 0xef)
    {
        length = 3;
        if (c == 0xe0)
            low = 0xa0; // overlong below U+0800
        else if (c == 0xed)
            high = 0x9f; // surrogates
    }
    else if (c >= 0xf0 && c <= 0xf4)
    {
        length = 4;
        if (c == 0xf0)
            low = 0x90; // overlong below U+10000
        else if (c == 0xf4)
            high = 0x8f; // above U+10FFFF
    }
    else
        return 0;
    if (p[1] < low || p[1] > high)
        return 0;
    // The terminating zero is no continuation byte, so this stops at it.
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xbf)
            return 0;
    return length;
}
} // namespace

bool isWellFormedUtf8(const char* text, std::string* repaired)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* start = p;
    while (*p != 0)
    {
        int length = sequenceLength(p);
        if (length == 0)
            break;
        p += length;
    }
    if (*p == 0)
        return true;

    repaired->assign(reinterpret_cast<const char*>(start), p - start);
    while (*p != 0)
    {
        int length = sequenceLength(p);
        if (length == 0)
        {
            repaired->push_back('?');
            ++p;
            continue;
        }
        repaired->append(reinterpret_cast<const char*>(p), length);
        p += length;
    }
    return false;
}

} // namespace enginetext

namespace
{
// The largest texture side GL takes, asked once (main thread only).
int maxTextureSize()
{
    static GLint size = 0;
    if (size == 0)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

// Sets the face size, unless *held (the size the font holds, -1 when not
// known) is that size already; false when the font must not be called. A
// font whose file did not load has no face, and even setting a size on it
// crashes; a size the font cannot set leaves it without glyphs, which it
// does not survive either. Sizes outside the bound are not tried at all.
bool fontReady(FTBufferFont* font, int* held, int size)
{
    if (font == nullptr || font->Error() != 0 || !enginetext::isTextSize(size))
        return false;
    if (*held == size)
        return true;
    // After a failed try the font holds no size that is known.
    *held = -1;
    if (!font->FaceSize(static_cast<unsigned>(size), 72))
        return false;
    *held = size;
    return true;
}

// Whether a display list is being compiled: GL answers queries at once,
// whoever opened the list.
bool listCompiling()
{
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    return list != 0;
}

// Readies the font for *text at size: ill-formed UTF-8 is read from a
// repaired copy kept in *repaired (the font does not survive it), and the
// face size is set. False when the font must not be called.
bool prepareText(FTBufferFont* font, int* held, int size, const char** text,
                 std::string* repaired)
{
    if (!enginetext::isWellFormedUtf8(*text, repaired))
        *text = repaired->c_str();
    return fontReady(font, held, size);
}
} // namespace

void Engine::drawText(const char* text, float r, float g, float b, int size, float x, float y)
{
    checkGLErrorLine("drawText", 751);
    FTBufferFont* font = m_font;
    int* held = &m_font_size;
    int unknown = -1; // sets the size afresh, which empties the cache
    if (listCompiling())
    {
        font = m_list_font;
        held = &unknown;
    }
    std::string repaired;
    if (!prepareText(font, held, size, &text, &repaired))
        return;
    // The font renders the whole string into one texture of its box: a box
    // wider or taller than GL's largest texture could never show, and its
    // buffer would grow with the string (and overflow for long ones).
    FTBBox box = font->BBox(text, -1, FTPoint(), FTPoint());
    const float padding = 2 * 3.0f + 0.5f; // the font's own margin around the box
    float limit = static_cast<float>(maxTextureSize());
    if (!(box.Upper().Xf() - box.Lower().Xf() + padding <= limit &&
          box.Upper().Yf() - box.Lower().Yf() + padding <= limit))
        return;
    glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    // The glyphs are an alpha texture: GL_BLEND keeps the colour and takes
    // the glyphs' coverage as alpha.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    glPushMatrix();
    glTranslatef(x, y, 0);
    glColor3f(r, g, b);
    font->Render(text, -1, FTPoint(), FTPoint(), FTGL::RENDER_ALL);
    glPopMatrix();
    glPopAttrib();
    checkGLErrorLine("drawText", 763);
}

void Engine::getTextSize(const char* text, int size, float* width, float* height)
{
    std::string repaired;
    if (!prepareText(m_font, &m_font_size, size, &text, &repaired))
    {
        *width = 0;
        *height = 0;
        return;
    }
    FTBBox box = m_font->BBox(text, -1, FTPoint(), FTPoint());
    *width = box.Upper().Xf() - box.Lower().Xf();
    *height = box.Upper().Yf() - box.Lower().Yf();
}
