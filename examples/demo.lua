-- vorlune demo: a floor, a brick tower, boxes and spheres raining down, gems
-- falling from the sky, a see-saw and a motor-driven turntable, with sounds
-- and a HUD. Arrow keys or W/A/S/D move the camera, Q and E raise and lower
-- it, space drops a crate in front of you, a click pushes the object under
-- the pointer, Escape quits.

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

-- Sounds (made by tools/make_sounds.sh): a thud when a crate is dropped or
-- lands, and a quiet wind that loops from the start.
local thud = vl.loadSound("thud.wav")
local ambience = vl.loadSound("ambience.ogg")
local falling_crates = {} -- crate handle -> its height a frame ago and its fall speed

local function play_thud(volume)
  if thud then
    thud:setVolume(volume)
    thud:play()
  end
end

local function watch_crate(h)
  local x, y, z = h:getPosition()
  falling_crates[h] = {z = z, speed = 0}
end

-- A crate that was falling and has all but stopped has landed.
local function check_landings()
  for h, f in pairs(falling_crates) do
    if h.getPosition == nil then
      falling_crates[h] = nil -- destroyed
    else
      local x, y, z = h:getPosition()
      local speed = f.z - z
      if f.speed > 0.05 and speed < 0.01 then
        play_thud(math.min(1, 0.3 + f.speed * 2))
        falling_crates[h] = nil
      else
        f.z, f.speed = z, speed
      end
    end
  end
end

function init_event()
  if ambience then
    ambience:setVolume(0.35)
    ambience:loopForever()
  end
end
-- End of the sounds.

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
    local c = crate:clone()
    drop(c, x, y, 8)
    watch_crate(c)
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
  check_landings()
  update_joint_parts(frames)
end

function key_down_event(key)
  if key == "space" then
    local c = crate:clone()
    drop(c, cam.x + math.cos(cam.heading) * 3, cam.y + math.sin(cam.heading) * 3, cam.z + 1)
    play_thud(0.5)
    watch_crate(c)
  end
end

-- ---------------------------------------------------------------------------
-- The HUD, drawn in window pixels (origin bottom-left): frame rate, object
-- count, key help, a crosshair, and the crate texture as an icon.
local hud = {icon = vl.loadTexture("crate.png"), frames = 0, since = vl.elapsedTime(), fps = 0}

local function hud_text(text, x, y, size)
  vl.drawText(text, 0, 0, 0, size, x + 1, y - 1) -- a shadow keeps it readable on the sky
  vl.drawText(text, 1, 1, 1, size, x, y)
end

-- ---------------------------------------------------------------------------
-- Picking: a click finds the nearest object under the pointer and pushes it
-- away along the ray. The id and distance of the last pick stay in
-- demo_picked_id and demo_picked_dist for the HUD.
demo_picked_id = nil
demo_picked_dist = nil

local function pick_and_push(x, y)
  if not vl.pickObjects then return end
  local hit = vl.pickObjects(x, y)[1]
  if not hit then return end
  demo_picked_id = hit.id
  demo_picked_dist = hit.pick_dist
  -- From the eye to the hit point is the ray's direction.
  local ex, ey, ez = vl.getCamera()
  local p = hit.pick_pos
  local dx, dy, dz = p[1] - ex, p[2] - ey, p[3] - ez
  local len = math.sqrt(dx * dx + dy * dy + dz * dz)
  if len == 0 then return end
  -- One physics step of this force is a kick of about 8 units per second.
  local push = 8000 * hit:getMass() / len
  hit:addForce(dx * push, dy * push, dz * push)
end

function mousebutton_down_event(button, x, y)
  if button == 1 then pick_and_push(x, y) end
end

function update_overlay_event(w, h)
  -- Frames counted over the last second or so.
  hud.frames = hud.frames + 1
  local now = vl.elapsedTime()
  if now - hud.since >= 1000 then
    hud.fps = hud.frames * 1000 / (now - hud.since)
    hud.frames, hud.since = 0, now
  end
  local objects = 0
  for _ in pairs(vl._objects) do objects = objects + 1 end

  -- A translucent-looking panel in the top-left corner with the numbers.
  vl.fillRect(0.1, 0.12, 0.18, 230, 84, 10 + 115, h - 10 - 42)
  vl.drawRect(0.6, 0.65, 0.75, 230, 84, 10 + 115, h - 10 - 42)
  if hud.icon then vl.drawImage(44, 44, 10 + 30, h - 10 - 32, hud.icon) end
  hud_text(string.format("%.0f fps", hud.fps), 64, h - 36, 18)
  hud_text(objects .. " objects", 64, h - 60, 14)
  if demo_picked_id then
    hud_text(string.format("picked #%d at %.2f", demo_picked_id, demo_picked_dist), 64, h - 78, 14)
  end

  -- The key help along the bottom.
  local help = "arrows/WASD move, Q/E up/down, space drops a crate, click pushes, Esc quits"
  local tw = vl.getTextSize(help, 14)
  hud_text(help, math.floor((w - tw) / 2), 12, 14)

  -- The crosshair: four short arms and a ring round the centre.
  local cx, cy = math.floor(w / 2) + 0.5, math.floor(h / 2) + 0.5
  vl.drawLine(1, 1, 1, cx - 14, cy, cx - 5, cy, 2)
  vl.drawLine(1, 1, 1, cx + 5, cy, cx + 14, cy, 2)
  vl.drawLine(1, 1, 1, cx, cy - 14, cx, cy - 5, 2)
  vl.drawLine(1, 1, 1, cx, cy + 5, cx, cy + 14, 2)
  vl.drawCircle(1, 0.8, 0.2, cx, cy, 9)
end
-- ---------------------------------------------------------------------------

-- A first handful so the scene is never empty.
for i = 1, 12 do spawn() end
