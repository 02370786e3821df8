/*
 * Checks the engine's table of key names, sdl_keymap, over the SDL 1.2 key codes 0 to 323. One
 * test ties chosen codes to exact names, the next settles which codes have no name, and the last
 * walks the whole table for capitals and repeats. Key handlers in scripts get these names, so a
 * changed entry breaks scripts.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "engine/Engine.h"

namespace
{

TEST(KeyMap, NamesOfSelectedCodes)
{
    struct Case
    {
        int code;
        const char* name;
    };
    const Case cases[] = {
        {0, "first"},       {8, "backspace"},  {9, "tab"},          {12, "clear"},
        {13, "return"},     {19, "pause"},     {27, "escape"},      {32, "space"},
        {33, "exclaim"},    {36, "dollar"},    {38, "ampersand"},   {47, "slash"},
        {48, "0"},          {57, "9"},         {58, "colon"},       {64, "at"},
        {91, "leftbracket"}, {92, "backslash"}, {96, "backquote"},  {97, "a"},
        {122, "z"},         {127, "delete"},   {160, "world_0"},    {161, "world_1"},
        {255, "world_95"},  {256, "kp0"},      {265, "kp9"},        {266, "kp_period"},
        {271, "kp_enter"},  {272, "kp_equals"}, {273, "up"},        {276, "left"},
        {279, "end"},       {281, "pagedown"}, {282, "f1"},         {286, "f5"},
        {296, "f15"},       {300, "numlock"},  {302, "scrollock"},  {303, "rshift"},
        {311, "lsuper"},    {312, "rsuper"},   {313, "mode"},       {318, "break"},
        {321, "euro"},      {322, "undo"},     {323, "last"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, sdl_keymap[c.code]) << "code " << c.code;
}

TEST(KeyMap, UnassignedCodesAreEmpty)
{
    // The gaps between SDL 1.2's key constants.
    const int ranges[][2] = {{1, 7},     {10, 11},   {14, 18},   {20, 26}, {28, 31},
                             {37, 37},   {65, 90},   {123, 126}, {128, 159},
                             {297, 299}};
    int empty = 0;
    for (const auto& r : ranges)
        for (int code = r[0]; code <= r[1]; ++code)
            EXPECT_STREQ("", sdl_keymap[code]) << "code " << code;
    for (int code = 0; code < 324; ++code)
        if (sdl_keymap[code][0] == '\0')
            ++empty;
    // The ranges above hold 7 + 2 + 5 + 7 + 4 + 1 + 26 + 4 + 32 + 3 = 91 codes, so an equal count
    // over the whole table means no other code is empty.
    EXPECT_EQ(91, empty);
}

TEST(KeyMap, EveryNameIsLowerCaseAndUnique)
{
    std::set<std::string> seen;
    for (int code = 0; code < 324; ++code)
    {
        std::string name = sdl_keymap[code];
        // Empty names repeat by design and would fail the uniqueness check.
        if (name.empty())
            continue;
        // isupper is undefined for negative values, which a plain char can hold, hence the cast.
        for (char ch : name)
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(ch))) << name;
        EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
    }
}

} // namespace
