#ifndef VORLUNE_ENGINE_ENGINEOBJECT_H
#define VORLUNE_ENGINE_ENGINEOBJECT_H

#include <GL/gl.h>

#include <vector>

#include "engine/Engine.h"
#include "foundation/FileLoader.h"
#include "foundation/refptr.h"
#include "physics/OdeWorld.h"
#include "physics/PhyObj.h"

class WFObj;

// One thing of the game world: a model compiled from an OBJ file (its
// collision shapes come from the model's .phy description) or a managed
// primitive built from a shared parameter vector. A reference object is a
// template: no physics object, never drawn, only cloned.
class Engine::Object
{
public:
    // A model from a loaded WFObj; the WFObj is only read here.
    Object(bool is_static, bool is_reference, bool enable_blending, OdeWorld& world, WFObj* obj,
           float scale);
    // A managed primitive; args is shared with the caller and padded in place.
    Object(bool is_static, bool is_reference, bool enable_blending, OdeWorld& world,
           OdeWorld::GeomType type, refptr<std::vector<float> > args);
    // A clone: never a reference object, shares the model's display list.
    Object(const Object& other);
    ~Object();

    Object& operator=(const Object&) = delete;

    void createManagedObject();
    void loadPhy(FileLoader* loader, const FileLoader::Path& path);
    void instantiatePhy();

    float getMass() const;
    void setMass(float mass);
    void setPosition(double x, double y, double z);
    void getPosition(double* x, double* y, double* z);
    void setRotation(float x, float y, float z);
    void addForce(float x, float y, float z);
    void addForceRel(float x, float y, float z);
    void addTorque(float x, float y, float z);
    void addTorqueRel(float x, float y, float z);
    void setGravityMode(bool mode);
    void setVisible(bool visible) { m_visible = visible; }
    void setColor(float r, float g, float b);
    void setTransparency(float t);
    void setTextureScale(float s);
    void setTexture(GLuint texture);
    void render();
    void draw();
    const float* getAABB() const { return m_aabb; }

    OdeWorld::Object* getOdeObject() const { return m_ode_object; }
    int getID() const { return m_id; }
    void setID(int id) { m_id = id; }

    // Read-only views for the scripting layer and tests.
    GLuint getDisplayList() const { return m_display_list; }
    const int* getDisplayListRefCount() const { return m_display_list_refcnt; }
    bool isVisible() const { return m_visible; }
    bool isReference() const { return m_is_reference; }
    bool isStatic() const { return m_is_static; }
    bool isManaged() const { return m_is_managed; }
    bool isScaled() const { return m_is_scaled; }
    bool getGravityMode() const { return m_gravity_mode; }
    float getScale() const { return m_scale; }
    const float* getColor() const { return m_color; }
    GLuint getTexture() const { return m_texture; }
    float getTextureScale() const { return m_texture_scale; }
    OdeWorld::GeomType getGeomType() const { return m_geom_type; }
    refptr<std::vector<float> > getArgs() const { return m_args; }
    refptr<PhyObj> getPhy() const { return m_phy; }

private:
    // A clone whose physics object was copied already holds its shape.
    void createManagedObject(bool add_shape);
    void renderBox();
    void renderPlane();
    void renderCylinder(void* quadric);
    void renderCapsule(void* quadric);

    OdeWorld::Object* m_ode_object;
    GLuint m_display_list;
    bool m_visible;
    float m_scale;
    bool m_is_scaled;
    bool m_is_managed;
    bool m_is_reference;
    bool m_is_static;
    float m_aabb[6];
    OdeWorld* m_world;
    refptr<PhyObj> m_phy;
    float m_mass;
    bool m_mass_is_set;
    bool m_gravity_mode;
    int m_id;
    bool m_enable_blending;
    int* m_display_list_refcnt;
    OdeWorld::GeomType m_geom_type;
    refptr<std::vector<float> > m_args;
    float m_color[4];
    GLuint m_texture;
    float m_texture_scale;
};

// result = a x b for 3-vectors; result must be neither a nor b.
void cross_product(float* result, float* a, float* b);
// Scales v to unit length unless its squared length is already within 0.0001 of 1.
void normalize(float* v);

#endif
