// The sound registry: sounds a script loaded, by id. Ids start at 1 and are
// never reused; a sound stays registered until the engine goes.

#include "engine/Engine.h"

#include <iostream>

#include "av/AVSound.h"

int Engine::loadSound(const std::string& name)
{
    if (!isAllowedName(name))
        return 0;

    // The script names the file with its extension; nothing is appended.
    FileLoader::Path path("", name);
    refptr<AV::Sound> sound = m_av.createSound();
    if (sound->load(*m_file_loader, path))
        return addSound(sound);

    std::cerr << "error loading sound '" << name << "'" << std::endl;
    return 0;
}

int Engine::addSound(refptr<AV::Sound> sound)
{
    int id = m_next_sound_index++;
    m_sounds[id] = sound;
    return id;
}

refptr<AV::Sound> Engine::getSound(int id)
{
    std::map<int, refptr<AV::Sound> >::iterator it = m_sounds.find(id);
    if (it == m_sounds.end())
        return refptr<AV::Sound>(static_cast<AV::Sound*>(nullptr));
    return it->second;
}
