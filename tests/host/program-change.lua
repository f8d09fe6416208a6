-- Programs chosen through the host's preset interface: the twelve factory programs are
-- listed, choosing one returns (the shell runs this under a time limit, as a hang is the
-- fault this guards against) and applies its values, a user preset stored by the host
-- loads back, and the saved state still records the program (VST3) or the values (LV2,
-- whose presets are sets of port values).
local lib = dofile(os.getenv("MORVANE_HOST_TESTS") .. "/ardour-lib.lua")
local _, processor, plugin = lib.newSessionWithPlugin()
lib.settle(0.2)

for number, label in ipairs(lib.programNames) do
  local preset = plugin:preset_by_label(label)
  lib.check(preset ~= nil and preset.valid, "factory program " .. label .. " is listed")
  if preset then
    if lib.lv2 then
      lib.equal(preset.uri, string.format("%s#preset%03d", lib.pluginId, number), "address of " .. label)
    else
      lib.equal(preset.uri:sub(-5), string.format(":%04d", number - 1), "position of " .. label)
    end
    lib.equal(preset.user, false, label .. " is a factory program")
  end
end

local function choose(label)
  local preset = plugin:preset_by_label(label)
  assert(preset and preset.valid, "no program " .. label)
  io.stderr:write("choosing " .. label .. "\n")
  lib.check(plugin:load_preset(preset), "the host loaded " .. label)
  io.stderr:write("chose " .. label .. "\n")
  -- The new values reach the host after the next block.
  lib.settle(0.3)
end

-- Every input a program sets, for two programs of different rows, in the order of lib.inputs:
-- "mode" to "bypass", then "voices" to "no_room".
local programs = {
  {"06 - Octavas", {5, 50, 45, 0, 90, 20, 0, 20, 35, 0, 0, 0,
                    6, 40, 35, 45, 35, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  {"09 - Triple cercano", {0, 50, 25, 0, 45, 20, 0, 8, 65, 0, 0, 0,
                           3, 15, 15, 45, 35, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
}
local P = lib.index
-- Values a program resets, so that every checked value changes.
lib.set(processor, P.output, -12)
lib.set(processor, P.seed, 77)
lib.set(processor, P.loop, 1)
lib.settle(0.2)
for _, program in ipairs(programs) do
  choose(program[1])
  for i, row in ipairs(lib.inputs) do
    local index, label = row[1], row[2]
    lib.near(lib.get(processor, index), lib.hostValue(index, program[2][i]), 1e-3, program[1] .. ": " .. label)
  end
  lib.near(lib.get(processor, P.dirty), 1, 0, program[1] .. ": dirty")
end

-- A user preset is the plug-in's stored state; loading it restores the program it was
-- made with and then its own values.
lib.set(processor, P.seed, 4321)
lib.set(processor, P.timbre, 33.5)
lib.settle(0.3)
local uri = plugin:save_preset("Mi mezcla")
lib.check(uri ~= nil and uri ~= "", "the host saved a user preset")
lib.set(processor, P.seed, 5)
lib.set(processor, P.timbre, -70)
lib.settle(0.3)
choose("Mi mezcla")
lib.near(lib.get(processor, P.seed), 4321, 1e-3, "user preset: Variante")
lib.near(lib.get(processor, P.timbre), 33.5, 1e-3, "user preset: Timbre")
lib.near(lib.get(processor, P.voices), 3, 1e-3, "user preset: Voces exactas of its program")

lib.saveAndCloseSession()

local _, _, sessionFile = lib.sessionPlace()
if lib.lv2 then
  local ports, order = lib.readStoredPorts(sessionFile)
  lib.equal(ports.seed, "4321", "stored seed")
  lib.equal(ports.voices, "3", "stored voice count of the user preset's program")
  lib.equal(#order, 31, "stored port count")
else
  local saved = lib.readStoredState(sessionFile)
  lib.equal(saved.program, "8", "stored program after choosing 09 - Triple cercano")
  lib.equal(saved.parameters.seed, "4321", "stored seed")
  lib.equal(#saved.parameterOrder, 31, "stored parameter count")
end
lib.finish("programs chosen through the host")
