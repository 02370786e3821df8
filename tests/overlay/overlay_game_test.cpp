// A game that draws a HUD from its overlay handler, run by the built
// executable on an X server of its own and photographed: the shapes, the
// image and the text land where the script put them, counted from the
// bottom-left corner of the window.

#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/EngineRunSupport.h"
#include "support/TestSupport.h"

namespace
{

const int kW = 320, kH = 240;

// The HUD: a red bar along the bottom, a white crosshair in the middle, a
// green ring, an image of four colours and a line of text. It says "ready"
// after a few frames and quits once quit.lua appears beside it.
const char* const kGame = R"(
local tex = vl.loadTexture("four.bmp")
local frames = 0
function update_overlay_event(w, h)
  frames = frames + 1
  vl.fillRect(1, 0, 0, w, 20, w / 2, 10)
  vl.drawLine(1, 1, 1, w / 2 - 10, h / 2 + 0.5, w / 2 + 10, h / 2 + 0.5)
  vl.drawLine(1, 1, 1, w / 2 + 0.5, h / 2 - 10, w / 2 + 0.5, h / 2 + 10)
  vl.drawCircle(0, 1, 0, 60, 180, 30)
  if tex then vl.drawImage(40, 40, 260, 180, tex) end
  vl.drawText("SCORE 1234", 1, 1, 0, 20, 150, 40)
  local tw, th = vl.getTextSize("SCORE 1234", 20)
  if frames == 5 then vl.println("ready ", tw, " ", th) end
  if frames > 5 then vl.import("quit") end
end
)";

struct Image
{
    int w = 0, h = 0;
    std::string rgb;
    // y counts from the bottom row, as in the game.
    const unsigned char* at(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * ((h - 1 - y) * w + x);
    }
};

bool readPpm(const std::string& path, Image* img)
{
    std::string data = testsupport::readFile(path);
    int maxval = 0, consumed = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &img->w, &img->h, &maxval, &consumed) != 3)
        return false;
    img->rgb = data.substr(consumed + 1);
    return maxval == 255 && img->rgb.size() >= static_cast<size_t>(3 * img->w * img->h);
}

void writeFourColours(const std::string& path)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 24, 0xff0000, 0x00ff00, 0x0000ff, 0);
    ASSERT_NE(nullptr, s);
    const Uint8 colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    SDL_LockSurface(s);
    for (int i = 0; i < 4; ++i)
    {
        Uint8* p = static_cast<Uint8*>(s->pixels) + (i / 2) * s->pitch + (i % 2) * 3;
        p[0] = colours[i][2];
        p[1] = colours[i][1];
        p[2] = colours[i][0];
    }
    SDL_UnlockSurface(s);
    ASSERT_EQ(0, SDL_SaveBMP(s, path.c_str()));
    SDL_FreeSurface(s);
}

TEST(OverlayGame, HudScreenshot)
{
    testsupport::PrivateXServer x(kW, kH);
    ASSERT_TRUE(x.running());
    const std::string display = x.display();

    enginetest::Game game = enginetest::writeGame(kGame);
    writeFourColours(game.dir + "/four.bmp");
    setenv("DISPLAY", display.c_str(), 1);
    Image shot;
    std::string out, err;
    int status = -1;
    {
        enginetest::Background run({"-f", "-g", "-w320", "-h240", "-s0", game.path}, game.dir);
        bool ready = run.waitForOut("ready", 30000);
        std::string ppm = game.dir + "/shot.ppm";
        std::string grab = "import -display " + display + " -window root -depth 8 ppm:" + ppm;
        bool grabbed = ready && std::system(grab.c_str()) == 0 && readPpm(ppm, &shot);
        testsupport::writeFile(game.dir + "/quit.lua", "vl.exit()\n");
        status = run.wait(20000);
        out = run.out();
        err = run.err();
        EXPECT_TRUE(ready) << out << err;
        EXPECT_TRUE(grabbed);
    }
    EXPECT_EQ(0, status) << err;
    EXPECT_EQ("", err);
    ASSERT_EQ(kW, shot.w);
    ASSERT_EQ(kH, shot.h);

    auto rgb = [&](int x, int y) {
        const unsigned char* c = shot.at(x, y);
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    };
    // Within a few steps of a colour (the image is filtered linearly).
    auto near = [&](int x, int y, int r, int g, int b) {
        const unsigned char* c = shot.at(x, y);
        return std::abs(c[0] - r) < 24 && std::abs(c[1] - g) < 24 && std::abs(c[2] - b) < 24;
    };
    // The bar: the bottom 20 rows, edge to edge.
    EXPECT_EQ("255,0,0", rgb(0, 0));
    EXPECT_EQ("255,0,0", rgb(kW - 1, 19));
    EXPECT_EQ("0,0,0", rgb(kW - 1, 21));
    // The crosshair's centre and the dark space just beside its arms.
    EXPECT_EQ("255,255,255", rgb(160, 120));
    EXPECT_EQ("255,255,255", rgb(168, 120));
    EXPECT_EQ("0,0,0", rgb(165, 125));
    // The ring: green on its rightmost point, dark in the middle.
    EXPECT_GT(shot.at(90, 180)[1] + shot.at(89, 180)[1], 200) << rgb(90, 180);
    EXPECT_EQ("0,0,0", rgb(60, 180));
    // The image: red top-left, green top-right, blue bottom-left, white bottom-right.
    EXPECT_TRUE(near(250, 190, 255, 0, 0)) << rgb(250, 190);
    EXPECT_TRUE(near(270, 190, 0, 255, 0)) << rgb(270, 190);
    EXPECT_TRUE(near(250, 170, 0, 0, 255)) << rgb(250, 170);
    EXPECT_TRUE(near(270, 170, 255, 255, 255)) << rgb(270, 170);
    EXPECT_EQ("0,0,0", rgb(236, 180));
    // The text: yellow pixels in its measured box above its origin (150, 40).
    double tw = 0, th = 0;
    ASSERT_EQ(2, std::sscanf(out.c_str(), "ready %lf %lf", &tw, &th)) << out;
    int inside = 0, outside = 0;
    for (int y = 21; y < kH; ++y)
        for (int x = 100; x < 240; ++x)
        {
            const unsigned char* c = shot.at(x, y);
            if (!(c[0] > 128 && c[1] > 128 && c[2] < 64))
                continue;
            bool in = x >= 148 && x <= 152 + tw && y >= 39 && y <= 41 + th;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(0, outside);
}

} // namespace
