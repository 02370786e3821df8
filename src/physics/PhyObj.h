#ifndef VORLUNE_PHYSICS_PHYOBJ_H
#define VORLUNE_PHYSICS_PHYOBJ_H

#include <string>
#include <vector>

#include "foundation/FileLoader.h"
#include "foundation/refptr.h"

// The collision shapes of a model as read from its ".phy" text file.
class PhyObj
{
public:
    // The ".phy" numbering of shape kinds (not that of OdeWorld::GeomType).
    enum GeomType
    {
        GEOM_NONE = 0,
        GEOM_CUBE = 1,
        GEOM_SPHERE = 2,
        GEOM_PLANE = 3,
        GEOM_CAPSULE = 4
    };

    class Geom
    {
    public:
        Geom() : m_type(GEOM_NONE) {}
        Geom(GeomType type, refptr<std::vector<float> > args) : m_type(type), m_args(args) {}

        GeomType getType() { return m_type; }
        refptr<std::vector<float> > getArgs() { return m_args; }

    private:
        GeomType m_type;
        refptr<std::vector<float> > m_args;
    };

    // Appends one shape per accepted line of the file; a missing or empty
    // file adds nothing. loader must not be null.
    void load(FileLoader* loader, const FileLoader::Path& path);

    int getNumGeoms() { return static_cast<int>(m_geoms.size()); }
    // A null refptr for an index outside the list.
    refptr<Geom> getGeom(int i)
    {
        if (i < 0 || i >= getNumGeoms())
            return refptr<Geom>();
        return m_geoms[i];
    }

private:
    std::vector<refptr<Geom> > m_geoms;
};

// s without leading and trailing " \t\r\n\f".
std::string trim(const std::string& s);

#endif
