/*
 * Checks how the engine finds and reads files by short name, and how it reports OpenGL errors. A
 * lookup tries the script's directory, then lib/ beside the executable, and gives the first file
 * that is not empty, or an empty string. The file loader prefers a short name found that way over
 * a full path. The tests write files into the fixture's directories and compare the exact paths or
 * bytes that come back.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <ode/ode.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "support/TestSupport.h"
#include "av/AV.h"
#include "engine/Engine.h"
#include "engine/EngineFileLoader.h"
#include "EngineFixture.h"

namespace
{

using EngineResources = EngineFixture;

TEST_F(EngineResources, LooksBesideTheScriptThenInLib)
{
    Engine& e = standardEngine();
    writeFile(m_lib + "/both.txt", "lib");
    writeFile(m_game + "/both.txt", "game");
    writeFile(m_lib + "/libonly.txt", "lib");
    // The same name in both places shows the order of the search.
    EXPECT_EQ(m_game + "/both.txt", e.locateResource("both.txt"));
    EXPECT_EQ(m_bin + "/lib/libonly.txt", e.locateResource("libonly.txt"));
    EXPECT_EQ("", e.locateResource("nowhere.txt"));
}

TEST_F(EngineResources, EmptyFilesAndDirectoriesAreNoResources)
{
    Engine& e = standardEngine();
    writeFile(m_game + "/empty.txt", "");
    writeFile(m_lib + "/empty.txt", "x");
    // An empty file beside the script does not end the search, which goes on to the one-byte file
    // in lib/.
    EXPECT_EQ(m_bin + "/lib/empty.txt", e.locateResource("empty.txt"));
    writeFile(m_lib + "/empty.txt", "");
    EXPECT_EQ("", e.locateResource("empty.txt"));

    mkdir((m_game + "/dir.txt").c_str(), 0755);
    EXPECT_EQ("", e.locateResource("dir.txt"));
    writeFile(m_lib + "/dir.txt", "x");
    EXPECT_EQ(m_bin + "/lib/dir.txt", e.locateResource("dir.txt"));

    EXPECT_FALSE(e.fileExists(m_game));
    EXPECT_FALSE(e.fileExists(m_game + "/missing"));
    EXPECT_TRUE(e.fileExists(m_lib + "/dir.txt"));
}

TEST_F(EngineResources, FilesAddedLaterAreFound)
{
    Engine& e = standardEngine();
    // This miss must not be remembered, or the file written next would stay unfound.
    EXPECT_EQ("", e.locateResource("late.txt"));
    writeFile(m_game + "/late.txt", "now");
    EXPECT_EQ(m_game + "/late.txt", e.locateResource("late.txt"));
}

TEST_F(EngineResources, DirectoriesOfPathsWithoutOrWithOtherSeparators)
{
    ASSERT_EQ(0, chdir(m_tmp.c_str()));
    // A directory whose name holds backslashes, as a path written with
    // backslash separators names it here.
    std::string odd = "sub\\dir";
    mkdir(odd.c_str(), 0755);
    writeFile(odd + "/res.txt", "x");
    mkdir("lib", 0755);
    std::string font = testsupport::buildDir() + "/lib/FreeSans.ttf";
    ASSERT_EQ(0, symlink(font.c_str(), "lib/FreeSans.ttf"));
    writeFile("lib/fromlib.txt", "x");

    // No directory in the executable's path: lib/ under the current directory.
    Engine& e = loadEngine("vorlune", odd + "\\game.lua");
    EXPECT_EQ(".", e.getEnginePath());
    // The path is cut at its last backslash, but resource names are joined on with a forward
    // slash.
    EXPECT_EQ(odd, e.getProgramDirectory());
    EXPECT_EQ(odd + "/res.txt", e.locateResource("res.txt"));
    EXPECT_EQ("./lib/fromlib.txt", e.locateResource("fromlib.txt"));
}

TEST_F(EngineResources, ScriptPathWithoutDirectorySearchesTheCurrentOne)
{
    ASSERT_EQ(0, chdir(m_game.c_str()));
    writeFile("here.txt", "x");
    Engine& e = loadEngine(m_bin + "/vorlune", "game.lua");
    EXPECT_EQ(".", e.getProgramDirectory());
    EXPECT_EQ("./here.txt", e.locateResource("here.txt"));
}

TEST_F(EngineResources, ScriptAtTheRootSearchesTheRoot)
{
    g_engine = new Engine(m_bin + "/vorlune", *m_av);
    // The script does not exist, but the directories are set before it is read.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(g_engine->load("/no-such-game-script.lua"));
    testing::internal::GetCapturedStderr();
    // Cutting the path at its last slash leaves an empty directory, unlike the dot for a path with
    // no slash. Joining puts the slash back, which gives /etc/passwd.
    EXPECT_EQ("", g_engine->getProgramDirectory());
    EXPECT_EQ("/etc/passwd", g_engine->locateResource("etc/passwd"));
}

TEST_F(EngineResources, AllowedNames)
{
    struct Case
    {
        const char* name;
        bool allowed;
    };
    // Only the characters count, so the empty name and two dots pass, while separators, blanks and
    // bytes outside ASCII are refused.
    const Case cases[] = {
        {"utils", true},      {"Model_2-b.obj", true}, {"", true},          {"..", true},
        {"a/b", false},       {"a\\b", false},         {"with space", false}, {"/abs", false},
        {"caf\xc3\xa9", false}, {"tab\t", false},      {"semi;colon", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, isAllowedName(c.name)) << "'" << c.name << "'";
}

TEST_F(EngineResources, FileLoaderSizes)
{
    Engine& e = standardEngine();
    FileLoader& loader = *e.getFileLoader();
    writeFile(m_game + "/five.txt", "12345");
    writeFile(m_tmp + "/other.txt", "123");
    // Path takes a full path, then a short name. Failure gives -1 when there is no full path to
    // fall back on and -2 when there is one but it names no file.
    EXPECT_EQ(-1, loader.getSize(FileLoader::Path("", "")));
    EXPECT_EQ(-1, loader.getSize(FileLoader::Path("", "missing.txt")));
    EXPECT_EQ(-2, loader.getSize(FileLoader::Path(m_tmp + "/missing.txt", "")));
    EXPECT_EQ(5, loader.getSize(FileLoader::Path("", "five.txt")));
    EXPECT_EQ(3, loader.getSize(FileLoader::Path(m_tmp + "/other.txt", "missing.txt")));
    // The short name wins over the full path when it is found.
    EXPECT_EQ(5, loader.getSize(FileLoader::Path(m_tmp + "/other.txt", "five.txt")));
}

TEST_F(EngineResources, FileLoaderLoads)
{
    Engine& e = standardEngine();
    FileLoader& loader = *e.getFileLoader();
    writeFile(m_game + "/five.txt", "12345");
    writeFile(m_tmp + "/other.txt", "abc");
    writeFile(m_tmp + "/zero.txt", "");

    FileLoader::Buffer b = loader.load(FileLoader::Path(m_tmp + "/other.txt", "five.txt"));
    // ASSERT stops the test here, so the next line cannot read past a shorter buffer.
    ASSERT_EQ(5, b.size);
    EXPECT_EQ("12345", std::string(b.data, 5));

    b = loader.load(FileLoader::Path(m_tmp + "/other.txt", "missing.txt"));
    ASSERT_EQ(3, b.size);
    EXPECT_EQ("abc", std::string(b.data, 3));

    // Failure has no code of its own: an empty file, a missing one and a directory all come back
    // with size 0.
    EXPECT_EQ(0, loader.load(FileLoader::Path(m_tmp + "/zero.txt", "")).size);
    EXPECT_EQ(0, loader.load(FileLoader::Path("", "missing.txt")).size);
    EXPECT_EQ(0, loader.load(FileLoader::Path(m_tmp, "")).size); // a directory
    EXPECT_EQ(1, *loader.load(FileLoader::Path("", "")).refcount);
}

TEST_F(EngineResources, ReportsGLErrorsWithCodeInDecimalAndHex)
{
    standardEngine();
    // OpenGL keeps an error until it is read, so one left from start-up would spoil the quiet
    // check below.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    testing::internal::CaptureStderr();
    checkGLErrorLine("quiet", 1);
    glEnable(0x7fff); // not a capability: GL_INVALID_ENUM
    checkGLErrorLine("probe", 426);
    // Hex mode stays on in a stream until it is reset, and would turn this 255 into ff.
    std::cerr << 255 << std::endl;
    std::string err = testing::internal::GetCapturedStderr();
    // The stream writes decimal again afterwards.
    EXPECT_EQ("gl error in probe: 1280 (0x500) at line 426\n255\n", err);
}

} // namespace
