#ifndef VORLUNE_MODELS_WFOBJWFFILELOADER_H
#define VORLUNE_MODELS_WFOBJWFFILELOADER_H

#include "models/WFObj.h"

// Reads fullPath from the file system; shortPath is never used.
class WFObj::WFFileLoader : public FileLoader
{
public:
    int getSize(const FileLoader::Path& path) override;
    FileLoader::Buffer load(const FileLoader::Path& path) override;
};

#endif
