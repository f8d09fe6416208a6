-- First half of the session round trip: a new session on the dummy engine with silent
-- inputs, a stereo track with the plug-in, what the host sees of it, values set through
-- the host's controls, and the saved session.
local lib = dofile(os.getenv("MORVANE_HOST_TESTS") .. "/ardour-lib.lua")
local _, processor, plugin = lib.newSessionWithPlugin()

-- The parameters as the host lists them: 38, of which the 31 inputs carry the
-- table's ranges and defaults.
local controlCount, inputCount = 0, 0
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_control(i) then
    controlCount = controlCount + 1
    if plugin:parameter_is_input(i) then inputCount = inputCount + 1 end
  end
end
lib.equal(controlCount, 38, "parameter count")
lib.equal(inputCount, 31, "input parameter count")
for _, row in ipairs(lib.inputs) do
  local index, label, lower, upper, default, kind = table.unpack(row)
  local port = lib.port(index)
  local _, described = plugin:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
  local desc = described[2]
  lib.equal(plugin:parameter_label(port), label, "label of parameter " .. index)
  lib.check(plugin:parameter_is_input(port), label .. " is an input")
  lib.near(desc.lower, lower, 1e-6, label .. " minimum")
  lib.near(desc.upper, upper, 1e-6, label .. " maximum")
  -- VST3 carries values as fractions of the range, so a default comes back within a float step.
  lib.near(desc.normal, default, (upper - lower) * 1e-6, label .. " default")
  lib.near(lib.get(processor, index), default, (upper - lower) * 1e-6, label .. " value at start")
  lib.equal(desc.toggled, kind == "toggle", label .. " is a switch")
  -- LV2 marks switches as whole numbers too.
  lib.equal(desc.integer_step, kind == "int" or (lib.lv2 and kind == "toggle"), label .. " takes whole numbers")
end
for _, row in ipairs(lib.outputs) do
  local index, label = table.unpack(row)
  lib.equal(plugin:parameter_label(lib.port(index)), label, "label of output " .. index)
  lib.check(plugin:parameter_is_output(lib.port(index)), label .. " is an output")
end

-- The outputs after some blocks of silence.
lib.settle(0.4)
local P = lib.index
lib.near(lib.get(processor, P.dirty), 1, 0, "dirty on a new instance")
lib.near(lib.get(processor, P.status), lib.status.awaitingVoice, 0, "status on a new instance")
lib.near(lib.get(processor, P.progress), 0, 0, "progress on a new instance")
lib.near(lib.get(processor, P.in_peak), -90, 1e-3, "input peak of silence")
lib.near(lib.get(processor, P.out_peak), -90, 1e-3, "output peak of silence")
lib.near(lib.get(processor, P.position), 0, 0, "position without a result")
lib.near(lib.get(processor, P.duration), 0, 0, "duration without a result")

-- Values set through the host's controls read back clamped and rounded. An LV2 host
-- keeps its own input values as it set them (the plug-in clamps and rounds them inside,
-- which the host does not see), so there the values sent are the conformed ones.
local settings = {
  {P.mode, 3.4, 3, "Modo 3.4"},
  {P.size, 150, 100, "Capas 150"},
  {P.timbre, -12.5, -12.5, "Timbre -12.5"},
  {P.output, -30, -24, "Salida -30 dB"},
  {P.timing, 12.7, 13, "Variacion de tiempo 12.7"},
  {P.seed, 1234, 1234, "Variante 1234"},
  {P.key, 6.6, 7, "Tonica 6.6"},
  {P.low_gain, -2.25, -2.25, "Graves nivel -2.25"},
  {P.compare, 1, 1, "Comparar original on"},
  -- The plug-in raises a voice count of 1 to 2; the host learns the stored value from the
  -- saved state (checked after the reload).
  {P.voices, 1, 1, "Voces exactas 1"},
}
for _, s in ipairs(settings) do lib.set(processor, s[1], lib.lv2 and s[3] or s[2]) end
lib.settle(0.3)
for _, s in ipairs(settings) do
  lib.near(lib.get(processor, s[1]), s[3], 1e-3, s[4] .. " reads back")
end
-- Changing a sound-shaping control keeps the result stale.
lib.near(lib.get(processor, P.dirty), 1, 0, "dirty after changes")

lib.saveAndCloseSession()
lib.finish("session created, checked and saved")
