// The engine's registry of scene objects: ids from 1 upward, never reused.

#include <iostream>

#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "models/WFObj.h"

// The map owns the object from here on: removeObject deletes it, so a caller must not.
int Engine::registerObject(Object* o)
{
    int id = m_next_object_index++;
    m_objects[id] = o;
    o->setID(id);
    return id;
}

int Engine::addObject(WFObj* obj, bool is_static, bool is_reference, bool enable_blending,
                      float scale)
{
    return registerObject(
        new Object(is_static, is_reference, enable_blending, m_world, obj, scale));
}

int Engine::addObject(bool is_static, bool is_reference, bool enable_blending,
                      OdeWorld::GeomType type, refptr<std::vector<float> > args)
{
    return registerObject(
        new Object(is_static, is_reference, enable_blending, m_world, type, args));
}

int Engine::cloneObject(const Object* obj)
{
    // Ids start at 1, so 0 can stand for no object here and in loadModel.
    if (obj == nullptr)
        return 0;
    return registerObject(new Object(*obj));
}

Engine::Object* Engine::getObject(int id)
{
    std::map<int, Object*>::iterator it = m_objects.find(id);
    if (it == m_objects.end())
        return nullptr;
    return it->second;
}

void Engine::removeObject(int id)
{
    std::map<int, Object*>::iterator it = m_objects.find(id);
    if (it == m_objects.end())
        return;
    Object* o = it->second;
    // The entry goes before the delete, so no lookup by id can reach an object that is being
    // destroyed.
    m_objects.erase(it);
    delete o;
}

void Engine::clearWorld()
{
    // Every body goes, so none is woken after each removal.
    m_world.beginRemovals();
    // Each removal erases the map's first entry, which would invalidate a held iterator, so
    // begin() is taken afresh every time. The id counter is not reset: if the last id was 7, the
    // next object gets 8.
    while (!m_objects.empty())
        removeObject(m_objects.begin()->first);
    m_world.endRemovals();
}

int Engine::loadModel(const std::string& name, bool is_static, bool is_reference,
                      bool enable_blending, float scale)
{
    if (!isAllowedName(name))
        return 0;

    FileLoader::Path model_path("", name + ".obj");
    FileLoader::Path phy_path("", name + ".phy");

    // The object keeps only the compiled list and the bounds of the reader.
    WFObj wfobj(*m_file_loader, m_texture_cache);
    if (!wfobj.load(model_path))
    {
        std::cerr << "error loading object '" << name << "'" << std::endl;
        return 0;
    }
    int id = addObject(&wfobj, is_static, is_reference, enable_blending, scale);
    // The object was registered just above, so the lookup cannot yield null. loadPhy reports no
    // result, so the id is returned whatever it finds.
    getObject(id)->loadPhy(m_file_loader, phy_path);
    return id;
}

void Engine::drawObjects()
{
    // The map is ordered by id, so older objects draw first and a blended one mixes with those of
    // lower id already drawn.
    for (std::map<int, Object*>::iterator it = m_objects.begin(); it != m_objects.end(); ++it)
        it->second->draw();
}
