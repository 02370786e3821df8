-- vorlune demo: a floor, a brick tower, boxes and spheres raining down, and
-- gems falling from the sky. Arrow keys or W/A/S/D move the camera, Q and E
-- raise and lower it, space drops a crate in front of you, Escape quits.

local floor = vl.createPlane(0, 0, 1, 0)
floor:setColor(0.25, 0.45, 0.25)

-- A few static platforms to land on.
local steps = {}
for i = 1, 3 do
  local s = vl.createBox(3, 3, 0.5 * i, {static = true})
  s:setPosition(-6 + 3 * i, 4, 0.25 * i)
  s:setColor(0.55, 0.55, 0.6)
  steps[i] = s
end

-- The tower model with its collision shapes from tower.phy.
local tower = vl.loadModel("tower", {static = true})
if tower then tower:setPosition(4, 6, 0) end

-- A gem template: never drawn itself, cloned into the falling gems.
local gem = vl.loadModel("gem", {reference = true})

-- A crate template: a textured model whose box shape comes from crate.phy.
local crate = vl.loadModel("crate", {reference = true, scale = 0.8})

-- Wooden boxes made from primitives, textured through the script.
local wood = nil
if vl.loadTexture then wood = vl.loadTexture("crate.png") end

local falling = {}
local max_falling = 80

local function drop(h, x, y, z)
  h:setPosition(x, y, z)
  h:setRotation(math.random() * 3, math.random() * 3, math.random() * 3)
  falling[#falling + 1] = h
  if #falling > max_falling then
    local oldest = table.remove(falling, 1)
    oldest:destroy()
  end
end

local function spawn()
  local x = math.random() * 10 - 5
  local y = math.random() * 8 + 1
  local kind = math.random(1, 4)
  if kind == 1 then
    local b = vl.createBox(0.4 + math.random() * 0.6, 0.4 + math.random() * 0.6, 0.4 + math.random() * 0.6)
    if wood and math.random() < 0.5 then
      b:setTexture(wood)
    else
      b:setColor(math.random(), math.random(), math.random())
    end
    drop(b, x, y, 8)
  elseif kind == 2 then
    local s = vl.createSphere(0.2 + math.random() * 0.3)
    s:setColor(math.random(), 0.3 + math.random() * 0.7, math.random())
    drop(s, x, y, 8)
  elseif kind == 3 then
    drop(crate:clone(), x, y, 8)
  elseif gem then
    drop(gem:clone(), x, y, 8)
  end
end

-- ---------------------------------------------------------------------------
-- Joints: a see-saw plank hinged to the world at its middle, and a turntable
-- held up by a hinge and turned by an angular motor. Crates keep dropping
-- onto both.

local seesaw = vl.createBox(4, 1, 0.12)
seesaw:setPosition(3, -1, 1)
seesaw:setColor(0.7, 0.45, 0.2)
local pivot = vl.createBox(0.2, 0.6, 0.8, {static = true})
pivot:setPosition(3, -1, 0.4)
pivot:setColor(0.4, 0.4, 0.45)
vl.createHinge(0, seesaw, {3, -1, 1}, {0, 1, 0})

local turntable = vl.createBox(3, 3, 0.2)
turntable:setPosition(-3, -1, 0.35)
turntable:setColor(0.3, 0.35, 0.7)
vl.createHinge(0, turntable, {-3, -1, 0.35}, {0, 0, 1})
vl.createAMotor(0, turntable, {x = 0, z = 1, vel = 0.8, fmax = 500})

local seesaw_side = 1
local function update_joint_parts(frame)
  if math.fmod(frame, 70) == 0 then
    drop(crate:clone(), 3 + 1.5 * seesaw_side, -1, 4)
    seesaw_side = -seesaw_side
  end
  if math.fmod(frame, 90) == 45 then
    drop(crate:clone(), -3 + math.random() * 2 - 1, -1 + math.random() * 2 - 1, 3)
  end
end
-- ---------------------------------------------------------------------------

-- The camera: a position and a heading the keys change.
local cam = {x = 0, y = -9, z = 3, heading = math.pi / 2, pitch = -0.15}
local function place_camera()
  local dx = math.cos(cam.heading) * math.cos(cam.pitch)
  local dy = math.sin(cam.heading) * math.cos(cam.pitch)
  local dz = math.sin(cam.pitch)
  vl.setCamera(cam.x, cam.y, cam.z, cam.x + dx, cam.y + dy, cam.z + dz, 0, 0, 1)
end
place_camera()

local frames = 0
function update_event()
  frames = frames + 1
  local speed, turn = 0.15, 0.04
  local fx, fy = math.cos(cam.heading), math.sin(cam.heading)
  if vl.isKeyDown("up") or vl.isKeyDown("w") then cam.x = cam.x + fx * speed cam.y = cam.y + fy * speed end
  if vl.isKeyDown("down") or vl.isKeyDown("s") then cam.x = cam.x - fx * speed cam.y = cam.y - fy * speed end
  if vl.isKeyDown("left") or vl.isKeyDown("a") then cam.heading = cam.heading + turn end
  if vl.isKeyDown("right") or vl.isKeyDown("d") then cam.heading = cam.heading - turn end
  if vl.isKeyDown("q") then cam.z = cam.z + speed end
  if vl.isKeyDown("e") and cam.z > 0.3 then cam.z = cam.z - speed end
  place_camera()
  if math.fmod(frames, 8) == 0 then spawn() end
  update_joint_parts(frames)
end

function key_down_event(key)
  if key == "space" then
    local c = crate:clone()
    drop(c, cam.x + math.cos(cam.heading) * 3, cam.y + math.sin(cam.heading) * 3, cam.z + 1)
  end
end

function update_overlay_event()
  if vl.drawText then
    vl.drawText("arrows/WASD move, Q/E up/down, space drops a crate, Esc quits", 1, 1, 1, 14, 10, 10)
  end
end

-- A first handful so the scene is never empty.
for i = 1, 12 do spawn() end
