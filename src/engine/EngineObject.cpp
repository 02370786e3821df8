/*
 * Builds, clones and destroys the engine's objects and hands their settings on to a physics
 * object. A model draws a list compiled from its WFObj and takes its shapes from a PhyObj
 * description; a managed primitive derives shape, bounds and list from one shared parameter
 * vector. A reference object has no physics object, so mass and gravity mode are only stored in it
 * until a clone applies them. In each path the physics object comes first, then its shapes, then
 * finalize().
 */
#include "engine/EngineObject.h"

#include <cmath>

#include "models/WFObj.h"

namespace
{

// A scale such as 1.00005 counts as 1, and draw() then skips the scaling matrix and the
// normalizing of normals.
bool scaleDiffersFromOne(float scale)
{
    return std::fabs(scale - 1.0f) >= 0.0001f;
}

// Every kind has a fixed parameter count; a short vector is padded with zeros
// in place so the caller and every clone see the full vector.
void padArgs(std::vector<float>& args, OdeWorld::GeomType type)
{
    size_t want = 0;
    switch (type)
    {
    case OdeWorld::GEOM_BOX:
        want = 9;
        break;
    case OdeWorld::GEOM_SPHERE:
        want = 4;
        break;
    case OdeWorld::GEOM_PLANE:
        // Both plane forms are kept: 4 values (an equation) or 6 (a pose).
        want = args.size() <= 4 ? 4 : 6;
        break;
    case OdeWorld::GEOM_CYLINDER:
    case OdeWorld::GEOM_CAPSULE:
        want = 8;
        break;
    }
    // The vector only grows: a sphere given {2} becomes {2, 0, 0, 0}, while surplus values stay.
    // Bounds and drawing index the vector directly and rely on this padding.
    while (args.size() < want)
        args.push_back(0.0f);
}

} // namespace

// The geometry kind set here is a mere filler: a model is not managed, so render() returns before
// reading it.
Engine::Object::Object(bool is_static, bool is_reference, bool enable_blending, OdeWorld& world,
                       WFObj* obj, float scale)
    : m_ode_object(nullptr), m_display_list(0), m_visible(true), m_scale(scale),
      m_is_scaled(scaleDiffersFromOne(scale)), m_is_managed(false), m_is_reference(is_reference),
      m_is_static(is_static), m_aabb{0, 0, 0, 0, 0, 0}, m_world(&world), m_mass(0),
      m_mass_is_set(false), m_gravity_mode(true), m_id(0), m_enable_blending(enable_blending),
      m_display_list_refcnt(nullptr), m_geom_type(OdeWorld::GEOM_BOX), m_color{1, 1, 1, 1},
      m_texture(0), m_texture_scale(1)
{
    if (!m_is_reference)
    {
        m_ode_object = m_world->createObject(is_static, scale);
        m_ode_object->setUserData(this);
    }
    // A reference model compiles its list too: its clones draw it.
    if (obj != nullptr)
    {
        m_display_list = obj->render(true, enable_blending);
        // The bounds are gathered by the render above; a model without a
        // single vertex has none, and keeps zero bounds.
        if (obj->isAABBValid())
        {
            const float* aabb = obj->getAABB();
            // The scale is not passed to the list above; draw() applies it later. The bounds take
            // the same factor here: at scale 2, a bound of -1.5 becomes -3.
            for (int i = 0; i < 6; i++)
                m_aabb[i] = scale * aabb[i];
        }
    }
    // The count starts at one for this object, also when there is no list, so clones can share
    // list and counter as a pair.
    m_display_list_refcnt = new int(1);
}

// The display list counter stays null, which marks the list as this object's own for the
// destructor.
Engine::Object::Object(bool is_static, bool is_reference, bool enable_blending, OdeWorld& world,
                       OdeWorld::GeomType type, refptr<std::vector<float> > args)
    : m_ode_object(nullptr), m_display_list(0), m_visible(true), m_scale(1), m_is_scaled(false),
      m_is_managed(true), m_is_reference(is_reference),
      // A plane is never static.
      m_is_static(type == OdeWorld::GEOM_PLANE ? false : is_static), m_aabb{0, 0, 0, 0, 0, 0},
      m_world(&world), m_mass(0), m_mass_is_set(false), m_gravity_mode(true), m_id(0),
      m_enable_blending(enable_blending), m_display_list_refcnt(nullptr), m_geom_type(type),
      m_args(args), m_color{1, 1, 1, 1}, m_texture(0), m_texture_scale(1)
{
    // A null vector becomes an empty one, which the padding then fills: a sphere without
    // parameters gets four zeros.
    if (m_args.isNull())
        m_args = new std::vector<float>();
    if (!m_is_reference)
    {
        m_ode_object = m_world->createObject(m_is_static, 1.0f);
        m_ode_object->setUserData(this);
    }
    createManagedObject();
}

// The parameter vector and the shape description are shared with the source, not copied. The id
// starts at 0 again, and the result is a live object even when the source is a reference.
Engine::Object::Object(const Object& other)
    : m_ode_object(nullptr), m_display_list(0), m_visible(other.m_visible),
      m_scale(other.m_scale), m_is_scaled(other.m_is_scaled), m_is_managed(other.m_is_managed),
      m_is_reference(false), m_is_static(other.m_is_static), m_aabb{0, 0, 0, 0, 0, 0},
      m_world(other.m_world), m_phy(other.m_phy), m_mass(0), m_mass_is_set(false),
      m_gravity_mode(true), m_id(0), m_enable_blending(other.m_enable_blending),
      m_display_list_refcnt(nullptr), m_geom_type(other.m_geom_type), m_args(other.m_args),
      m_color{other.m_color[0], other.m_color[1], other.m_color[2], other.m_color[3]},
      m_texture(other.m_texture), m_texture_scale(other.m_texture_scale)
{
    for (int i = 0; i < 6; i++)
        m_aabb[i] = other.m_aabb[i];

    // A model clone shares the one compiled list; a primitive builds its own.
    if (!m_is_managed)
    {
        m_display_list = other.m_display_list;
        m_display_list_refcnt = other.m_display_list_refcnt;
        if (m_display_list_refcnt != nullptr)
            ++*m_display_list_refcnt;
    }

    bool fresh_physics = false;
    // A reference source has no physics object to copy, so one is made and its shapes are built.
    // The flag records this for the primitive's case below, where a copied physics object must not
    // get its shape a second time.
    if (other.m_is_reference || other.m_ode_object == nullptr)
    {
        m_ode_object = m_world->createObject(m_is_static, m_scale);
        fresh_physics = true;
        // For a primitive this returns at once; its shape is added by createManagedObject() below.
        instantiatePhy();
    }
    else
    {
        m_ode_object = new OdeWorld::Object(*other.m_ode_object);
    }
    // Set after both branches, so that a copied physics object also leads back to this clone and
    // not to its source.
    m_ode_object->setUserData(this);

    if (m_is_managed)
        createManagedObject(fresh_physics);

    // The mass follows the shapes and finalize(). getMass() asks the source's physics object first
    // and falls back to the stored value for a reference. Where no mass was ever set, the clone's
    // physics object keeps its own.
    m_mass = other.m_mass;
    m_mass_is_set = other.m_mass_is_set;
    if (m_mass_is_set)
        setMass(other.getMass());

    m_gravity_mode = other.m_gravity_mode;
    m_ode_object->setGravityMode(m_gravity_mode);
}

Engine::Object::~Object()
{
    delete m_ode_object;
    m_ode_object = nullptr;

    if (m_display_list_refcnt != nullptr)
    {
        // A template with two clones has a count of 3; the list goes with whichever of them is
        // destroyed last.
        if (--*m_display_list_refcnt <= 0)
        {
            delete m_display_list_refcnt;
            if (m_display_list != 0)
                glDeleteLists(m_display_list, 1);
        }
        m_display_list_refcnt = nullptr;
    }
    else if (m_display_list != 0)
    {
        // A primitive has no counter and is the sole owner of its list.
        glDeleteLists(m_display_list, 1);
    }
    m_display_list = 0;
    // m_args and m_phy release their shares with the members.
}

void Engine::Object::createManagedObject()
{
    createManagedObject(true);
}

// The padding must come first, as the bounds and render() read fixed positions. A clone with a
// copied physics object passes false but still needs the rest: its bounds and a list of its own.
void Engine::Object::createManagedObject(bool add_shape)
{
    std::vector<float>& a = *m_args;
    padArgs(a, m_geom_type);

    if (m_ode_object != nullptr && add_shape)
    {
        // A vector of the wrong length is refused by the adder; the object
        // still gets its bounds and its drawing.
        switch (m_geom_type)
        {
        case OdeWorld::GEOM_BOX:
            m_ode_object->addBox(m_args);
            break;
        case OdeWorld::GEOM_SPHERE:
            m_ode_object->addSphere(m_args);
            break;
        case OdeWorld::GEOM_PLANE:
            m_ode_object->addPlane(m_args);
            break;
        case OdeWorld::GEOM_CYLINDER:
            m_ode_object->addCylinder(m_args);
            break;
        case OdeWorld::GEOM_CAPSULE:
            m_ode_object->addCapsule(m_args);
            break;
        }
    }

    switch (m_geom_type)
    {
    // Bounds are relative to the object's centre: a box of 2 x 4 x 6 reaches from (-1, -2, -3) to
    // (1, 2, 3).
    case OdeWorld::GEOM_BOX:
        m_aabb[0] = -a[0] / 2;
        m_aabb[1] = -a[1] / 2;
        m_aabb[2] = -a[2] / 2;
        m_aabb[3] = a[0] / 2;
        m_aabb[4] = a[1] / 2;
        m_aabb[5] = a[2] / 2;
        break;
    case OdeWorld::GEOM_SPHERE:
        for (int i = 0; i < 3; i++)
        {
            m_aabb[i] = -a[0];
            m_aabb[i + 3] = a[0];
        }
        break;
    // A plane has no finite extent, so zeros stand for "no bounds".
    case OdeWorld::GEOM_PLANE:
        for (int i = 0; i < 6; i++)
            m_aabb[i] = 0;
        break;
    case OdeWorld::GEOM_CYLINDER:
    case OdeWorld::GEOM_CAPSULE:
        // The whole length on each side of the centre.
        m_aabb[0] = -a[0];
        m_aabb[1] = -a[0];
        // With radius 1 and length 4, z runs from -4 to 4, while renderCylinder() draws from -2 to
        // 2.
        m_aabb[2] = -a[1];
        m_aabb[3] = a[0];
        m_aabb[4] = a[0];
        m_aabb[5] = a[1];
        break;
    }

    if (m_ode_object != nullptr)
        m_ode_object->finalize();

    if (!m_is_reference)
        render();
}

void Engine::Object::loadPhy(FileLoader* loader, const FileLoader::Path& path)
{
    // A fresh description replaces the old one for this object alone; clones made earlier keep the
    // one they share.
    m_phy = new PhyObj();
    m_phy->load(loader, path);
    if (!m_is_managed)
        instantiatePhy();
}

void Engine::Object::instantiatePhy()
{
    // A reference model keeps its description unbuilt; its clones build it.
    if (m_ode_object == nullptr || m_is_managed || m_phy.isNull())
        return;
    int n = m_phy->getNumGeoms();
    for (int i = 0; i < n; i++)
    {
        // Unlike a primitive's vector, these arguments are not padded here; the adders get them as
        // the description holds them.
        refptr<PhyObj::Geom> geom = m_phy->getGeom(i);
        switch (geom->getType())
        {
        case PhyObj::GEOM_CUBE:
            m_ode_object->addBox(geom->getArgs());
            break;
        case PhyObj::GEOM_SPHERE:
            m_ode_object->addSphere(geom->getArgs());
            break;
        case PhyObj::GEOM_PLANE:
            m_ode_object->addPlane(geom->getArgs());
            break;
        case PhyObj::GEOM_CAPSULE:
            m_ode_object->addCapsule(geom->getArgs());
            break;
        // A geometry of another kind is skipped, and the remaining ones are still built.
        default:
            break;
        }
    }
    // Called once after the last shape, and also when the description has none.
    m_ode_object->finalize();
}

// The physics object's value wins over the stored one. A reference whose mass was never set
// reports 0.
float Engine::Object::getMass() const
{
    if (m_ode_object != nullptr)
        return m_ode_object->getMass();
    return m_mass;
}

void Engine::Object::setMass(float mass)
{
    m_mass = mass;
    // The flag tells a clone that the mass was chosen and must be carried over.
    m_mass_is_set = true;
    if (m_ode_object != nullptr)
        m_ode_object->setMass(mass);
}

// A position is not stored: a reference ignores it, so a clone of one has to be placed after
// cloning.
void Engine::Object::setPosition(double x, double y, double z)
{
    if (m_ode_object != nullptr)
        m_ode_object->setPosition(x, y, z);
}

// Without a physics object the zeros are written directly, so all three pointers must be valid.
void Engine::Object::getPosition(double* x, double* y, double* z)
{
    if (m_ode_object != nullptr)
    {
        m_ode_object->getPosition(x, y, z);
        return;
    }
    *x = 0;
    *y = 0;
    *z = 0;
}

void Engine::Object::setRotation(float x, float y, float z)
{
    if (m_ode_object != nullptr)
        m_ode_object->setRotation(x, y, z);
}

// This and the next three calls keep nothing in the object; on a reference they have no effect.
void Engine::Object::addForce(float x, float y, float z)
{
    if (m_ode_object != nullptr)
        m_ode_object->addForce(x, y, z);
}

void Engine::Object::addForceRel(float x, float y, float z)
{
    if (m_ode_object != nullptr)
        m_ode_object->addForceRel(x, y, z);
}

void Engine::Object::addTorque(float x, float y, float z)
{
    if (m_ode_object != nullptr)
        m_ode_object->addTorque(x, y, z);
}

void Engine::Object::addTorqueRel(float x, float y, float z)
{
    if (m_ode_object != nullptr)
        m_ode_object->addTorqueRel(x, y, z);
}

void Engine::Object::setGravityMode(bool mode)
{
    // Stored first, so that a reference remembers the mode for its clones.
    m_gravity_mode = mode;
    if (m_ode_object != nullptr)
        m_ode_object->setGravityMode(mode);
}

void Engine::Object::setColor(float r, float g, float b)
{
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    // The colour is compiled into a primitive's list, so a change needs a new compile. For a model
    // or a reference render() returns at once and the value is only stored.
    render();
}

void Engine::Object::setTransparency(float t)
{
    // The stored value is opacity: a transparency of 0.25 gives an alpha of 0.75. The value is not
    // clamped, and it blends only if the object was made with blending enabled.
    m_color[3] = 1.0f - t;
    render();
}

void Engine::Object::setTextureScale(float s)
{
    // Only boxes and planes read this scale; the curved kinds take their texture coordinates from
    // GLU.
    m_texture_scale = s;
    render();
}
