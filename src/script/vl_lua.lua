-- Built into the engine and run once, right after the vl table is
-- registered and before the game script loads. Lua's base library is not
-- opened, so this supplies the few globals that scripts have, the registry
-- of object handles, and the constructors that take their options as a
-- table. It only defines things: the engine cannot be reached while this
-- runs.

next = vl.next
type = vl.type

-- Captured now so that a game replacing the global type does not change
-- how options are read.
local vltype = vl.type

function pairs(t)
    return next, t, nil
end

local function ipairs_step(t, i)
    i = i + 1
    local v = t[i]
    if v == nil then
        return nil
    end
    return i, v
end

function ipairs(t)
    return ipairs_step, t, 0
end

-- Object handles by id; filled by the factories and clone, emptied per
-- object by destroy.
vl._objects = {}

-- The option named key when it has the Lua type kind, else the default.
-- Anything that is not a table gives every default.
local function option(options, key, kind, default)
    if vltype(options) == "table" then
        local value = options[key]
        if vltype(value) == kind then
            return value
        end
    end
    return default
end

-- The number 0 stands for the static world: a handle whose id names no
-- object.
local function joint_end(obj)
    if obj == 0 then
        return {id = 0}
    end
    return obj
end

-- Sets axis n of the motor from an axis table. The stop, velocity, force
-- and bounce keys act on the motor at once; the direction and frame are
-- set after the table has been read.
local function configure_axis(motor, n, axis)
    local rel, x, y, z = 0, 1, 0, 0
    for key, value in pairs(axis) do
        if key == "rel" then
            rel = value
        elseif key == "x" then
            x = value
        elseif key == "y" then
            y = value
        elseif key == "z" then
            z = value
        elseif key == "angle" then
            motor:setAngle(n, value)
        elseif key == "lo_stop" then
            motor:setLoStop(value)
        elseif key == "hi_stop" then
            motor:setHiStop(value)
        elseif key == "vel" then
            motor:setVel(value)
        elseif key == "fmax" then
            motor:setFMax(value)
        elseif key == "bounce" then
            motor:setBounce(value)
        end
    end
    motor:setAxis(n, rel, x, y, z)
end

-- An angular motor with up to three axes; an axis table after a missing
-- one is ignored.
function vl.createAMotor(obj1, obj2, axis0, axis1, axis2)
    local motor = vl._createAMotor(joint_end(obj1), joint_end(obj2))
    if motor == nil then
        vl.println("Error creating AMotor!")
        return nil
    end
    local count = 0
    if axis0 ~= nil then
        configure_axis(motor, 0, axis0)
        count = 1
        if axis1 ~= nil then
            configure_axis(motor, 1, axis1)
            count = 2
            if axis2 ~= nil then
                configure_axis(motor, 2, axis2)
                count = 3
            end
        end
    end
    motor:setNumAxes(count)
    return motor
end

-- A hinge through the anchor {x, y, z} about the axis {x, y, z}.
function vl.createHinge(obj1, obj2, anchor, axis)
    return vl._createHinge(joint_end(obj1), joint_end(obj2),
                           anchor[1], anchor[2], anchor[3],
                           axis[1], axis[2], axis[3])
end

-- Options: scale (number), static, reference, enable_blending (booleans).
function vl.loadModel(name, options)
    return vl.loadModelSpecify(name,
                               option(options, "scale", "number", 1.0),
                               option(options, "static", "boolean", false),
                               option(options, "reference", "boolean", false),
                               option(options, "enable_blending", "boolean", false))
end

-- Options of the primitives: static, reference, enable_blending.
function vl.createBox(x, y, z, options)
    return vl.createBoxSpecify(x, y, z,
                               option(options, "static", "boolean", false),
                               option(options, "reference", "boolean", false),
                               option(options, "enable_blending", "boolean", false))
end

function vl.createSphere(radius, options)
    return vl.createSphereSpecify(radius,
                                  option(options, "static", "boolean", false),
                                  option(options, "reference", "boolean", false),
                                  option(options, "enable_blending", "boolean", false))
end

function vl.createCapsule(radius, length, options)
    return vl.createCapsuleSpecify(radius, length,
                                   option(options, "static", "boolean", false),
                                   option(options, "reference", "boolean", false),
                                   option(options, "enable_blending", "boolean", false))
end

-- A plane as a, b, c, d (a x + b y + c z = d) or as a position and Euler
-- rotation (six numbers), either form optionally followed by an option
-- table: reference, enable_blending. Planes are never static objects of
-- their own choosing, so there is no static option.
function vl.createPlane(a, b, c, d, x, y, z)
    local options = nil
    if vltype(x) == "table" then
        options = x
    end
    if vltype(z) == "table" then
        options = z
    end
    local reference = option(options, "reference", "boolean", false)
    local enable_blending = option(options, "enable_blending", "boolean", false)
    if y == nil then
        return vl.createPlaneSpecify(a, b, c, d, reference, enable_blending)
    end
    return vl.createPlaneSpecify(a, b, c, d, x, y, reference, enable_blending)
end
