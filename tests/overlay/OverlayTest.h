#ifndef VORLUNE_TESTS_OVERLAY_OVERLAYTEST_H
#define VORLUNE_TESTS_OVERLAY_OVERLAYTEST_H

// A whole engine in the test process (objects/SceneTest.h, 320x240 without
// multisampling, so single pixels are exact), with helpers to run script
// code, capture the error stream and write images for vl.loadTexture.

#include "objects/SceneTest.h"
#include "support/TestSupport.h"

#include <SDL.h>

#include <iostream>
#include <sstream>
#include <string>

class OverlayTest : public SceneTest
{
protected:
    static const int kW = 320, kH = 240;

    // Runs a chunk in the engine's state; false with the message in *error.
    bool run(const std::string& code, std::string* error = nullptr)
    {
        lua_State* L = engine->getLuaState();
        int status = luaL_loadstring(L, code.c_str());
        if (status == 0)
            status = lua_pcall(L, 0, 0, 0);
        if (status != 0)
        {
            if (error != nullptr)
                *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
            lua_pop(L, 1);
        }
        return status == 0;
    }

    void lua(const std::string& code)
    {
        std::string error;
        EXPECT_TRUE(run(code, &error)) << code << ": " << error;
    }

    // The numbers a Lua expression list gives.
    std::vector<double> numbers(const std::string& expressions, int count)
    {
        lua_State* L = engine->getLuaState();
        std::vector<double> values;
        EXPECT_EQ(0, luaL_loadstring(L, ("return " + expressions).c_str())) << expressions;
        if (lua_pcall(L, 0, count, 0) != 0)
        {
            ADD_FAILURE() << expressions << ": " << lua_tostring(L, -1);
            lua_pop(L, 1);
            return values;
        }
        for (int i = count; i >= 1; --i)
        {
            EXPECT_EQ(LUA_TNUMBER, lua_type(L, -i)) << expressions << " result " << count - i + 1;
            values.push_back(lua_tonumber(L, -i));
        }
        lua_pop(L, count);
        return values;
    }

    // Loads a game whose overlay handler is the given body (w and h in scope).
    bool loadOverlay(const std::string& body, const std::string& top = "")
    {
        return load(top + "\nfunction update_overlay_event(w, h)\n" + body + "\nend\n");
    }

    // Writes a BMP whose pixels are given top row first, as 0xRRGGBB.
    void writeImage(const std::string& name, int w, int h, const std::vector<Uint32>& rgb)
    {
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xff0000, 0x00ff00,
                                              0x0000ff, 0);
        ASSERT_NE(nullptr, s);
        SDL_LockSurface(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 3;
                Uint32 c = rgb[y * w + x];
                // Little-endian 24-bit: blue, green, red in memory.
                p[0] = c & 0xff;
                p[1] = (c >> 8) & 0xff;
                p[2] = (c >> 16) & 0xff;
            }
        SDL_UnlockSurface(s);
        ASSERT_EQ(0, SDL_SaveBMP(s, (dir + "/" + name).c_str()));
        SDL_FreeSurface(s);
    }

    // Writes an uncompressed 24-bit TGA, top row first as given (0xRRGGBB).
    void writeTga(const std::string& name, int w, int h, const std::vector<Uint32>& rgb)
    {
        std::string bytes = testsupport::tgaHeader(w, h, 24, true);
        for (Uint32 c : rgb)
        {
            bytes.push_back(static_cast<char>(c & 0xff));
            bytes.push_back(static_cast<char>((c >> 8) & 0xff));
            bytes.push_back(static_cast<char>((c >> 16) & 0xff));
        }
        testsupport::writeFile(dir + "/" + name, bytes);
    }

    bool lit(const RGB& c) const { return c.r > 100 || c.g > 100 || c.b > 100; }

public:
    // Redirects std::cerr into a string for as long as it lives.
    class ErrCapture : public testsupport::StreamCapture
    {
    public:
        ErrCapture() : StreamCapture(std::cerr) {}
    };
};

#endif
