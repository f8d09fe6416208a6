-- Second half of the LV2 session round trip: what the first save stored (the port
-- values in the session file, the plug-in's states in the host's state file), a
-- "source" path put into the state file as the host writes one, the reload on the
-- dummy engine with a constant -6 dBFS input, and the state saved again.
local lib = dofile(os.getenv("MORVANE_HOST_TESTS") .. "/ardour-lib.lua")
local folder, _, sessionFile = lib.sessionPlace()
-- Blanks, a non-ASCII letter and a quote: the path must come back byte for byte.
local sourcePath = "/tmp/voces de prueba/toma \195\177 'final'.wav"

-- The host stores the inputs as it set them (the plug-in's own adjustments, such as a
-- voice count of 1 raised to 2, stay inside the plug-in).
local ports, order = lib.readStoredPorts(sessionFile)
lib.equal(#order, 31, "stored port count")
local expectedText = {mode = "3", size = "100", timbre = "-12.5", output = "-24", timing = "13", seed = "1234",
                      key = "7", low_gain = "-2.25", compare = "1", voices = "1", human = "50", play = "0",
                      lv2_enabled = "1"}
for symbol, text in pairs(expectedText) do
  lib.equal(ports[symbol], text, "stored " .. symbol)
end

-- The plug-in's one state, the voice's path: an empty source stored as an empty text (not
-- as a link to the state file). No command and no report is stored.
local stateFile = lib.lv2StateFile(folder, sessionFile)
local saved = lib.readLv2States(stateFile)
for _, key in ipairs(lib.stateKeys) do
  lib.check(saved[key] ~= nil, "stored state " .. key)
end
lib.equal(saved.source, "", "stored source before any import")
for _, key in ipairs({"info", "wave", "generate", "export", "stems", "seek", "cancel"}) do
  lib.equal(saved[key], nil, "stored " .. key)
end

lib.writeLv2Source(stateFile, sourcePath)

local track, processor = lib.reopenSessionWithPlugin("DC -6dBFS (+.5)")
lib.monitorInput(track:to_track())
lib.settle(0.4)

local expected = {{"mode", 3}, {"timbre", -12.5}, {"timing", 13}, {"seed", 1234}, {"key", 7}, {"low_gain", -2.25},
                  {"compare", 1}, {"human", 50}, {"width", 85}, {"protagonism", 50}, {"pitch_var", -1},
                  {"bypass", 1}}
for _, e in ipairs(expected) do
  lib.near(lib.get(processor, lib.index[e[1]]), e[2], 1e-3, e[1] .. " after the reload")
end
lib.checkMissingSourcePassesThrough(processor)
lib.saveAndCloseSession()

local again = lib.readLv2States(lib.lv2StateFile(folder, sessionFile))
lib.equal(again.source, sourcePath, "source after the reload")
local portsAgain = lib.readStoredPorts(sessionFile)
lib.equal(portsAgain.seed, "1234", "stored seed after the reload")
lib.equal(portsAgain.mode, "3", "stored mode after the reload")
lib.finish("LV2 session reloaded with its values and its source")
