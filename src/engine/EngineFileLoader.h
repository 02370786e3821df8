#ifndef VORLUNE_ENGINE_ENGINEFILELOADER_H
#define VORLUNE_ENGINE_ENGINEFILELOADER_H

#include <string>

#include "engine/Engine.h"
#include "foundation/FileLoader.h"

// The loader every asset reader gets: a short name is looked up beside the
// game script, then in lib/ beside the executable; only when neither has it
// is the full path used as given.
class Engine::EngineFileLoader : public FileLoader
{
public:
    explicit EngineFileLoader(Engine* engine) : m_engine(engine) {}

    int getSize(const FileLoader::Path& path) override;
    FileLoader::Buffer load(const FileLoader::Path& path) override;

    // The path load would open, "" when there is none.
    std::string resolvePath(const FileLoader::Path& path);

private:
    Engine* m_engine;
};

#endif
