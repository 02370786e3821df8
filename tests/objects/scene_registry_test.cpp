// The engine's object registry: ids, models with their .phy shapes, clones
// sharing a model's list, refused names, and a long run of objects made and
// destroyed by a script.

#include "SceneTest.h"
#include "support/SanitizerSupport.h"

#include <SDL.h>
#include <malloc.h>

#include <set>
#include <sstream>
#include <vector>

namespace
{

// Shape parameters travel as a reference-counted vector, the form addObject takes them in.
typedef refptr<std::vector<float> > Args;

// Builds three parameters for whatever shape kind is passed beside them, not only for boxes: with
// GEOM_PLANE the call box(0, 0, 1) gives the plane's normal.
Args box(float x, float y, float z)
{
    return Args(new std::vector<float>{x, y, z});
}

#if defined(VORLUNE_TEST_SANITIZED)
// A constant rather than an #if around the heap check, so both builds compile that check and only
// its execution differs.
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif

// Heap bytes in use, after Lua has collected its garbage.
long heapInUse(lua_State* L)
{
    // A full collection first, so that handles the script has dropped don't count as growth.
    lua_gc(L, LUA_GCCOLLECT, 0);
    glFinish();
    // The size is unsigned; as a signed long, the difference of two readings may go below zero
    // when the heap shrinks.
    return static_cast<long>(mallinfo2().uordblks);
}

// Only the bottom and top squares are faces, but their corners span -1 to 1 on each axis, so the
// bounds are those of a whole cube.
const char* kCubeObj = "mtllib m.mtl\nusemtl skin\n"
                       "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                       "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                       "f 1/1 2/2 3/3 4/4\nf 5/1 6/2 7/3 8/4\n";

class RegistryTest : public SceneTest
{
protected:
    // A model "m" beside the game script: OBJ, material with a texture, .phy.
    void writeModel(const std::string& phy)
    {
        testsupport::writeFile(dir + "/m.obj", kCubeObj);
        testsupport::writeFile(dir + "/m.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd skin.bmp\n");
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 24, 0xff, 0xff00, 0xff0000, 0);
        ASSERT_NE(nullptr, s);
        // With the masks above, green is the middle byte of the pixel.
        SDL_FillRect(s, nullptr, 0x00ff00);
        ASSERT_EQ(0, SDL_SaveBMP(s, (dir + "/skin.bmp").c_str()));
        SDL_FreeSurface(s);
        // An empty string means no .phy file at all, not an empty one.
        if (!phy.empty())
            testsupport::writeFile(dir + "/m.phy", phy);
    }
};

TEST_F(RegistryTest, IdsStartAtOneAndAreNeverReused)
{
    EXPECT_EQ(1, engine->addObject(false, false, false, OdeWorld::GEOM_BOX, box(1, 1, 1)));
    EXPECT_EQ(2, engine->addObject(false, false, false, OdeWorld::GEOM_BOX, box(1, 1, 1)));
    engine->removeObject(2);
    EXPECT_EQ(nullptr, engine->getObject(2));
    // Removing an id twice, or one never given out, must do nothing; the next object still gets 3.
    engine->removeObject(2);
    engine->removeObject(77);
    EXPECT_EQ(3, engine->addObject(false, false, false, OdeWorld::GEOM_SPHERE, box(1, 1, 1)));
    // Clones draw from the same counter as new objects.
    EXPECT_EQ(4, engine->cloneObject(engine->getObject(1)));
    EXPECT_EQ(4, engine->getObject(4)->getID());
    engine->clearWorld();
    EXPECT_EQ(nullptr, engine->getObject(1));
    engine->clearWorld();
    // Clearing, even twice, doesn't restart the counter: four ids were used, so the next is 5.
    EXPECT_EQ(5, engine->addObject(true, false, false, OdeWorld::GEOM_PLANE, box(0, 0, 1)));
    // Zero is also what a failed loadModel returns, so looking up such a result gives null.
    EXPECT_EQ(nullptr, engine->getObject(0));
    EXPECT_EQ(nullptr, engine->getObject(-1));
}

TEST_F(RegistryTest, LoadedModelWithPhysicsAndItsClones)
{
    // The line starting with # adds no shape, which leaves the two counted below.
    writeModel("# hull\ncube \"hull\" 2 2 2 0 0 0 0 0 0\nsphere \"top\" 0.5 0 0 1\n");
    ASSERT_TRUE(load("\n"));
    int id = engine->loadModel("m", false, false, false, 2);
    ASSERT_EQ(1, id);
    Engine::Object* m = engine->getObject(id);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(2u, m->getOdeObject()->getGeoms().size());
    EXPECT_NE(nullptr, m->getOdeObject()->getBody());
    // The mesh reaches from -1 to 1 and is loaded at scale 2, hence -2 for the first lower bound
    // and 2 for the last upper one.
    EXPECT_FLOAT_EQ(-2, m->getAABB()[0]);
    EXPECT_FLOAT_EQ(2, m->getAABB()[5]);
    // Kept by value, because m must not be used once its object is removed, while the list is
    // checked until the last clone goes.
    GLuint list = m->getDisplayList();
    EXPECT_TRUE(glIsList(list));

    int c1 = engine->cloneObject(m);
    // A clone of a clone must share the same list and the same shape description as the first
    // model.
    int c2 = engine->cloneObject(engine->getObject(c1));
    EXPECT_EQ(list, engine->getObject(c2)->getDisplayList());
    EXPECT_EQ(2u, engine->getObject(c2)->getOdeObject()->getGeoms().size());
    EXPECT_EQ(m->getPhy().get(), engine->getObject(c2)->getPhy().get());
    // The original goes first: the list belongs to whichever sharers remain and is deleted with
    // the last of them.
    engine->removeObject(id);
    engine->removeObject(c1);
    EXPECT_TRUE(glIsList(list));
    engine->removeObject(c2);
    EXPECT_FALSE(glIsList(list));

    // A reference model keeps its description unbuilt; clones build it.
    int ref = engine->loadModel("m", true, true, false, 1);
    EXPECT_EQ(nullptr, engine->getObject(ref)->getOdeObject());
    int rc = engine->cloneObject(engine->getObject(ref));
    EXPECT_EQ(2u, engine->getObject(rc)->getOdeObject()->getGeoms().size());
    EXPECT_EQ(nullptr, engine->getObject(rc)->getOdeObject()->getBody()) << "static";
}

// Removing one object, with a body or static, wakes the bodies left;
// clearing the world takes every body, shape and display list with it, and
// objects made afterwards work.
TEST_F(RegistryTest, RemovalWakesTheRestAndClearWorldLeavesAnEmptyWorld)
{
    writeModel("cube \"hull\" 2 2 2 0 0 0 0 0 0\n");
    ASSERT_TRUE(load("\n"));
    OdeWorld& w = engine->getWorld();
    std::vector<int> ids;
    ids.push_back(engine->addObject(false, false, false, OdeWorld::GEOM_PLANE, box(0, 0, 1)));
    ids.push_back(engine->addObject(true, false, false, OdeWorld::GEOM_BOX, box(1, 1, 1)));
    for (int i = 0; i < 3; ++i)
        ids.push_back(engine->addObject(false, false, false, OdeWorld::GEOM_BOX, box(1, 1, 1)));
    ids.push_back(engine->addObject(false, true, false, OdeWorld::GEOM_SPHERE, box(1, 0, 0)));
    ids.push_back(engine->cloneObject(engine->getObject(ids.back())));
    ids.push_back(engine->loadModel("m", false, false, false, 1));
    ids.push_back(engine->cloneObject(engine->getObject(ids.back())));
    // Three boxes, the clone of the reference sphere, the model and its clone have bodies; the
    // plane, the static box and the reference don't.
    EXPECT_EQ(6u, w.getNumBodies());

    // This body belongs to ids[3], which stays until clearWorld, so the pointer holds through both
    // removals.
    dBodyID resting = engine->getObject(ids[3])->getOdeObject()->getBody();
    dBodyDisable(resting);
    engine->removeObject(ids[2]);
    EXPECT_TRUE(dBodyIsEnabled(resting)) << "a single removal wakes the rest";

    // Collected before the clear, since the objects can't be asked afterwards. With ids[2] gone,
    // the six are the plane, the static box, two boxes, the sphere clone and the list shared by
    // both models.
    std::set<GLuint> lists;
    for (size_t i = 0; i < ids.size(); ++i)
        if (engine->getObject(ids[i]) != nullptr && engine->getObject(ids[i])->getDisplayList() != 0)
            lists.insert(engine->getObject(ids[i])->getDisplayList());
    EXPECT_EQ(6u, lists.size()) << "the reference sphere has none, the clone shares the model's";

    // Put to sleep again, or the second check would pass on the first removal's wake-up.
    dBodyDisable(resting);
    engine->removeObject(ids[1]);
    EXPECT_TRUE(dBodyIsEnabled(resting)) << "so does removing a static object";

    engine->clearWorld();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(nullptr, engine->getObject(ids[i]));
    EXPECT_EQ(0u, w.getNumBodies());
    EXPECT_EQ(0, dSpaceGetNumGeoms(w.getSpaceID()));
    for (GLuint list : lists)
        EXPECT_FALSE(glIsList(list)) << "list " << list;

    // A box dropped on a new floor comes to rest on it.
    int floor = engine->addObject(false, false, false, OdeWorld::GEOM_PLANE, box(0, 0, 1));
    EXPECT_EQ(ids.back() + 1, floor);
    Engine::Object* dropped =
        engine->getObject(engine->addObject(false, false, false, OdeWorld::GEOM_BOX, box(1, 1, 1)));
    dropped->setPosition(0, 0, 3);
    EXPECT_EQ(1u, w.getNumBodies());
    for (int i = 0; i < 3000; ++i)
        w.step();
    double x, y, z;
    dropped->getPosition(&x, &y, &z);
    // A box of side 1 resting on z = 0 has its centre at 0.5; the tolerance allows for slight
    // sinking into the contact.
    EXPECT_NEAR(0.5, z, 0.02);
}

TEST_F(RegistryTest, ModelWithoutPhyHasNoShapes)
{
    writeModel("");
    ASSERT_TRUE(load("\n"));
    int id = engine->loadModel("m", false, false, true, 1);
    ASSERT_GT(id, 0);
    // The ODE object exists even so, but without shapes it gets no body, although the model isn't
    // static.
    EXPECT_TRUE(engine->getObject(id)->getOdeObject()->getGeoms().empty());
    EXPECT_EQ(nullptr, engine->getObject(id)->getOdeObject()->getBody());
}

TEST_F(RegistryTest, RefusedAndMissingModelNames)
{
    writeModel("");
    ASSERT_TRUE(load("\n"));
    struct Case
    {
        std::string name;
        std::string message;
    };
    // Names with a slash, backslash or space are refused silently; the others, the empty one
    // included, get as far as loading and report the failure.
    const Case cases[] = {
        {"../m", ""},
        {"sub/m", ""},
        {"m m", ""},
        {"m\\x", ""},
        {"nothere", "error loading object 'nothere'\n"},
        {"", "error loading object ''\n"},
    };
    for (const Case& c : cases)
    {
        // Captured afresh for each case, so the comparison covers exactly one call's output.
        testing::internal::CaptureStderr();
        int id = engine->loadModel(c.name, false, false, false, 1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(0, id) << c.name;
        EXPECT_EQ(c.message, err) << c.name;
    }
    // A failed load consumes no id.
    EXPECT_EQ(1, engine->loadModel("m", false, false, false, 1));
}

// A generated script makes 10,000 objects over 100 frames and destroys each
// in the next frame. Memory stays flat and the display lists of destroyed
// objects are gone.
TEST_F(RegistryTest, TenThousandObjectsMadeAndDestroyedOverManyFrames)
{
    std::ostringstream script;
    // The floor takes id 1, and frame f makes ids (f - 1) * 100 + 2 to f * 100 + 1, twenty of each
    // kind. Once 10,000 are made, the update returns before destroying anything, so the last
    // hundred survive.
    script << "vl.createPlane(0, 0, 1, -10)\n"
              "local previous = {}\n"
              "local made = 0\n"
              "function update_event()\n"
              "  if made >= 10000 then return end\n"
              "  for i = 1, #previous do previous[i]:destroy() end\n"
              "  local now = {}\n"
              "  for i = 1, 100 do\n"
              "    local k = math.fmod(made, 5)\n"
              "    local h\n"
              "    if k == 0 then h = vl.createBox(0.1, 0.2, 0.3)\n"
              "    elseif k == 1 then h = vl.createSphere(0.1)\n"
              "    elseif k == 2 then h = vl.createCapsule(0.1, 0.3)\n"
              "    elseif k == 3 then h = vl.createPlane(0, 0, 1, -20)\n"
              "    else h = vl.createBox(0.1, 0.1, 0.1, {reference = true}) end\n"
              "    h:setColor(1, 0, 0)\n"
              "    now[i] = h\n"
              "    made = made + 1\n"
              "  end\n"
              "  previous = now\n"
              "end\n"
              "function count() local n = 0 for _ in pairs(vl._objects) do n = n + 1 end return n end\n";
    // Frames end with a swap as in a game: the GL driver holds on to the
    // buffers of drawn lists until the frame is done.
    engine->setAutoEndFrame(true);
    ASSERT_TRUE(load(script.str()));

    std::set<GLuint> lists;
    int last_id = 1;
    long heap_early = 0;
    // The 101st frame makes and destroys nothing; it shows that the script has stopped.
    for (int f = 1; f <= 101; f++)
    {
        frame();
        // Lists must be noted while their objects live, as the next frame destroys them. The range
        // starts at the previous frame's last id; the set absorbs that repeat and any list name GL
        // hands out again.
        for (int id = last_id; id <= f * 100 + 1; id++)
        {
            Engine::Object* o = engine->getObject(id);
            if (o != nullptr && o->getDisplayList() != 0)
                lists.insert(o->getDisplayList());
        }
        last_id = f * 100 + 1;
        // The baseline is taken after 2,000 objects, which keeps start-up allocations out of the
        // comparison.
        if (f == 20)
            heap_early = heapInUse(engine->getLuaState());
    }
    long heap_late = heapInUse(engine->getLuaState());

    EXPECT_EQ(nullptr, engine->getObject(2)) << "the first objects are gone";
    ASSERT_NE(nullptr, engine->getObject(10001)) << "the last hundred live on";
    EXPECT_EQ(nullptr, engine->getObject(10002));

    // Only the plane's and the last frame's lists still exist (references
    // have none).
    int alive = 0;
    // Probes each name up to the highest one seen, so a list left behind by a destroyed object
    // raises the count. The floor's list keeps the set from being empty.
    for (GLuint l = 1; l <= *lists.rbegin(); l++)
        alive += glIsList(l) ? 1 : 0;
    // The floor plus four fifths of the last hundred, the remaining twenty being references.
    EXPECT_EQ(1 + 80, alive);

    lua_State* L = engine->getLuaState();
    ASSERT_EQ(0, luaL_dostring(L, "return count()"));
    // The floor has an entry too, though the script drops the handle it got.
    EXPECT_EQ(1 + 100, lua_tointeger(L, -1)) << "destroy clears the handles' entries";
    lua_pop(L, 1);

    // The sanitizer keeps freed memory in quarantine; its leak check at exit
    // covers that build instead.
    if (!kSanitized)
    {
        // 2 MiB over 8,000 objects is about 262 bytes each, so a steady leak larger than that per
        // object fails here.
        EXPECT_LT(heap_late - heap_early, 2L << 20) << "heap grew over 8000 objects";
    }
}

} // namespace
