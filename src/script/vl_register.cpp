#include "script/vl.h"
#include "script/vl_lua.h"

namespace vl
{

int register_functions(lua_State* L)
{
    // The first names stand in alphabetical order, the last ones follow out
    // of it.
    static const luaL_Reg functions[] = {
        {"callList", callList},
        {"clearEventHandler", clearEventHandler},
        {"doPhysics", doPhysics},
        {"drawArc", drawArc},
        {"drawCircle", drawCircle},
        {"drawImage", drawImage},
        {"drawLine", drawLine},
        {"drawObjects", drawObjects},
        {"drawPoint", drawPoint},
        {"drawRect", drawRect},
        {"drawText", drawText},
        {"elapsedTime", elapsedTime},
        {"endFrame", endFrame},
        {"endList", endList},
        {"exit", exit},
        {"fillArc", fillArc},
        {"fillCircle", fillCircle},
        {"fillRect", fillRect},
        {"getCamera", getCamera},
        {"getCursorVisible", getCursorVisible},
        {"getScreenSize", getScreenSize},
        {"getTextSize", getTextSize},
        {"import", import},
        {"isKeyDown", isKeyDown},
        {"loadModelSpecify", loadModelSpecify},
        {"loadSound", loadSound},
        {"loadTexture", loadTexture},
        {"next", next},
        {"pickObjects", pickObjects},
        {"pickOne", pickOne},
        {"print", print},
        {"println", println},
        {"registerEventHandler", registerEventHandler},
        {"setAutoDrawObjects", setAutoDrawObjects},
        {"setAutoEndFrame", setAutoEndFrame},
        {"setAutoPhysics", setAutoPhysics},
        {"setAutoStartFrame", setAutoStartFrame},
        {"setCamera", setCamera},
        {"setCursorVisible", setCursorVisible},
        {"setGravity", setGravity},
        {"startFrame", startFrame},
        {"startList", startList},
        {"type", type},
        {"clearWorld", clearWorld},
        {"_createAMotor", _createAMotor},
        {"_createHinge", _createHinge},
        {"createBoxSpecify", createBoxSpecify},
        {"createCapsuleSpecify", createCapsuleSpecify},
        {"createPlaneSpecify", createPlaneSpecify},
        {"createSphereSpecify", createSphereSpecify},
        {nullptr, nullptr}};

    luaL_register(L, "vl", functions);
    lua_pop(L, 1);

    // The script's final newline becomes the terminating zero, so the text
    // reads as a string without it.
    vl_lua[vl_lua_len - 1] = '\0';
    // A script that does not compile leaves its message, which then fails
    // as the value called; nothing is printed either way.
    luaL_loadstring(L, vl_lua);
    int status = lua_pcall(L, 0, 0, 0);
    if (status != 0)
        lua_pop(L, 1);
    return status;
}

} // namespace vl
