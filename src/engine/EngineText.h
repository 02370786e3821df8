#ifndef VORLUNE_ENGINE_ENGINETEXT_H
#define VORLUNE_ENGINE_ENGINETEXT_H

#include <string>

// The bounds the engine keeps text within before the font library sees it.
// The library trusts its input: it crashes on ill-formed UTF-8 and on a face
// size it cannot set, and renders a string into one buffer as large as the
// string's box, which overflows for long strings at large sizes.
namespace enginetext
{

// Text sizes, in pixels, that are drawn and measured. Larger ones are not
// text a window shows but a runaway number; every glyph of such a size
// would cost megabytes.
const int kMaxTextSize = 2048;

inline bool isTextSize(int size)
{
    return size >= 0 && size <= kMaxTextSize;
}

// Whether text is well-formed UTF-8 up to its terminating zero (no
// overlong forms, no surrogates, nothing above U+10FFFF). When it is not,
// *repaired gets a copy with each byte that starts no well-formed
// sequence replaced by '?'.
bool isWellFormedUtf8(const char* text, std::string* repaired);

} // namespace enginetext

#endif
