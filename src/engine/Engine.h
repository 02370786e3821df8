#ifndef VORLUNE_ENGINE_ENGINE_H
#define VORLUNE_ENGINE_ENGINE_H

#include <SDL.h>
#include <GL/gl.h>
#include <lua.hpp>
#include <ode/ode.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "av/AV.h"
#include "foundation/FileLoader.h"
#include "foundation/refptr.h"
#include "models/TextureCache.h"
#include "physics/OdeWorld.h"

class FTBufferFont;
class WFObj;

// The one host of a game: the Lua state the script runs in, the physics
// world, the texture cache, the file loader every asset goes through, the
// font, the registries of scene objects, sounds and joints, the camera, the
// frame switches and the handler flags. Lives on the main thread; only the
// frame timer's callback reads m_drawing from SDL's timer thread.
class Engine
{
public:
    class Object;            // engine/EngineObject.h
    struct PickedObject;     // a ray hit naming the scene object by id
    class EngineFileLoader;  // engine/EngineFileLoader.h

    // Codes of the two user events the loop understands.
    enum
    {
        USER_EVENT_UPDATE = 0,
        USER_EVENT_EXIT = 1
    };

    // programPath is the first command-line word (the executable); the AV
    // has opened the window already and stays owned by the caller.
    Engine(const std::string& programPath, AV& av);
    ~Engine();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- script host ---
    void registerLibraries();
    // Prepares and runs the game script; true when its top level ran cleanly.
    bool load(const char* path);
    bool importFullPath(const char* path);
    void reloadProgram();
    void reportErrors(int status);

    // --- event loop, frame sequence, camera, watchdog ---
    void run();
    static Uint32 updateCallback(Uint32 interval, void* param);
    Uint32 updateCallback(Uint32 interval);
    void update_event();
    void doPhysics();
    void startFrame();
    void endFrame();
    void exit();
    int setCamera(lua_State* L);
    int getCamera(lua_State* L);
    void debug_hook(lua_Debug* ar);

    // --- handlers and input ---
    void checkForAllHandlerFunctions();
    void checkForFunctionFull(const std::string& function_name, const std::string& event_name,
                              bool& flag);
    void doRegisterHandlerFull(int index, const std::string& global_name, bool& flag);
    int registerEventHandler(lua_State* L);
    int clearEventHandler(lua_State* L);
    void key_down_event(int keysym);
    void key_up_event(int keysym);
    bool isKeyDown(const std::string& name);
    void mouse_motion_event(int x, int y, int xrel, int yrel);
    void mousebutton_down_event(int button, int x, int y);
    void mousebutton_up_event(int button, int x, int y);

    // --- resources ---
    bool fileExists(const std::string& path);
    std::string locateResource(const std::string& name);
    bool import(const char* name);

    // --- scene objects ---
    int addObject(WFObj* obj, bool is_static, bool is_reference, bool enable_blending,
                  float scale);
    int addObject(bool is_static, bool is_reference, bool enable_blending,
                  OdeWorld::GeomType type, refptr<std::vector<float> > args);
    Object* getObject(int id);
    void removeObject(int id);
    void clearWorld();
    int cloneObject(const Object* obj);
    int loadModel(const std::string& name, bool is_static, bool is_reference,
                  bool enable_blending, float scale);
    void drawObjects();

    // --- picking ---
    // The ray from the camera eye through the window point (x from the left,
    // y from the bottom, in pixels), direction of unit length. False, with
    // nothing written, when the camera gives no ray: its up vector parallel
    // to its view, its eye on its centre, or values that are not finite.
    bool pickRay(int x, int y, float* origin, float* direction);
    refptr<PickedObject> pickOne(int x, int y, Object* obj);
    refptr<std::vector<refptr<PickedObject> > > pickObjects(int x, int y);

    // --- overlay, 2D drawing, text, textures, display lists ---
    void update_overlay_event();
    GLuint loadTexture(const char* name);
    void getScreenSize(int* width, int* height);
    void getTextSize(const char* text, int size, float* width, float* height);
    void drawText(const char* text, float r, float g, float b, int size, float x, float y);
    void drawLine(float r, float g, float b, float x1, float y1, float x2, float y2,
                  float width);
    void drawRect(float r, float g, float b, float width, float height, float x, float y,
                  float rotation);
    void fillRect(float r, float g, float b, float width, float height, float x, float y,
                  float rotation);
    void drawArc(float r, float g, float b, float x, float y, float radius, float a1, float a2);
    void fillArc(float r, float g, float b, float x, float y, float radius, float a1, float a2);
    void drawPoint(float size, float r, float g, float b, float x, float y, float z);
    void drawImage(float width, float height, float x, float y, int texture, float rotation);
    GLuint startList();
    void endList();
    void callList(GLuint list);

    // --- sounds ---
    int loadSound(const std::string& name);
    int addSound(refptr<AV::Sound> sound);
    refptr<AV::Sound> getSound(int id);

    // --- joints ---
    int addHinge(Object* o1, Object* o2, float ax, float ay, float az, float dx, float dy,
                 float dz);
    int addAMotor(Object* o1, Object* o2);
    void setAMotorAxis(int id, int anum, int rel, float x, float y, float z);
    void setAMotorNumAxes(int id, int count);
    void setAMotorAngle(int id, int anum, float angle);
    void setAMotorLoStop(int id, float value);
    void setAMotorHiStop(int id, float value);
    void setAMotorVel(int id, float value);
    void setAMotorFMax(int id, float value);
    void setAMotorBounce(int id, float value);
    // Read-only view for tests.
    const std::map<int, dJointID>& getJoints() const { return m_joints; }

    // --- inline accessors ---
    OdeWorld& getWorld() { return m_world; }
    void setAutoPhysics(bool on) { m_auto_physics = on; }
    void setAutoStartFrame(bool on) { m_auto_start_frame = on; }
    void setAutoEndFrame(bool on) { m_auto_end_frame = on; }
    void setAutoDrawObjects(bool on) { m_auto_draw_objects = on; }
    // The cursor shows while either the engine or the script wants it.
    void setScriptCursorVisible(bool visible)
    {
        m_script_cursor_visible = visible;
        SDL_ShowCursor((m_cursor_visible || m_script_cursor_visible) ? 1 : 0);
    }
    bool getScriptCursorVisible() { return m_script_cursor_visible; }

    // Read-only views for tests.
    lua_State* getLuaState() const { return m_lua_state; }
    const std::string& getProgramDirectory() const { return m_program_directory; }
    const std::string& getEnginePath() const { return m_engine_path; }
    FileLoader* getFileLoader() const { return m_file_loader; }

private:
    // Gives a new object the next id and enters it into m_objects.
    int registerObject(Object* o);

    // Member order matters: construction and destruction rely on it.
    AV& m_av;
    bool m_cursor_visible;
    bool m_script_cursor_visible;
    bool m_input_grabbed;
    TextureCache m_texture_cache;
    FileLoader* m_file_loader;
    lua_State* m_lua_state;
    std::string m_program_path;
    std::string m_program_directory;
    std::string m_engine_path;
    OdeWorld m_world;
    std::map<int, Object*> m_objects;
    int m_next_object_index;
    std::map<int, refptr<AV::Sound> > m_sounds;
    int m_next_sound_index;
    std::map<int, dJointID> m_joints;
    int m_next_joint_index;
    double m_eye[3];
    double m_center[3];
    double m_up[3];
    std::atomic<bool> m_drawing;
    bool m_auto_physics;
    bool m_auto_start_frame;
    bool m_auto_end_frame;
    bool m_auto_draw_objects;
    std::map<std::string, bool> m_keys_down;
    SDL_Event m_update_event;
    SDL_Event m_exit_event;
    Uint32 m_event_time;
    FTBufferFont* m_font;
    int m_font_size; // the face size m_font holds, -1 when not known
    // Draws the text that goes into display lists, so that the font above
    // never caches what a list holds, and lists never upload into its slots.
    FTBufferFont* m_list_font;
    double m_screen_dist;
    bool m_has_init_handler;
    bool m_has_reinit_handler;
    bool m_has_update_handler;
    bool m_has_update_overlay_handler;
    bool m_has_key_down_handler;
    bool m_has_key_up_handler;
    bool m_has_mousebutton_down_handler;
    bool m_has_mousebutton_up_handler;
    bool m_has_mouse_motion_handler;
};

// The one engine; set by the entry point right after construction.
extern Engine* g_engine;

// The Lua count hook that serves as the watchdog; forwards to g_engine.
void debug_hook(lua_State* L, lua_Debug* ar);

// Reports the oldest pending OpenGL error, if any, as one line on stderr.
void checkGLErrorLine(const char* name, int line);

// The names scripts may pass for imports, models and sounds: only ASCII
// letters, digits, "_", "-" and "."; so no name can leave the search places.
// The empty name passes.
bool isAllowedName(const std::string& name);

// The directory part of a path: everything before its last separator, "."
// when it has none (empty when the only separator comes first).
std::string directoryOf(const std::string& path);

// Key names by SDL 1.2 key code, 0 to 323.
extern const char* const sdl_keymap[324];

#endif
