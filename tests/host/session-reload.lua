-- Second half of the session round trip: the stored state of the saved session, a
-- "source" path put into it as the editor would have set it, the reload on the dummy
-- engine with a constant -6 dBFS input, and the state saved again.
local lib = dofile(os.getenv("MORVANE_HOST_TESTS") .. "/ardour-lib.lua")
local _, _, sessionFile = lib.sessionPlace()
-- Blanks, a non-ASCII letter and a quote: the path must come back byte for byte.
local sourcePath = "/tmp/voces de prueba/toma \195\177 'final'.wav"

-- What the first save stored: the program, the voice's path (the one state) and the 31
-- inputs; no command and no report.
local saved = lib.readStoredState(sessionFile)
lib.equal(saved.tokens[1], "__dpf_program__", "first stored token")
lib.equal(saved.program, "0", "stored program")
lib.equal(table.concat(saved.stateOrder, " "), table.concat(lib.stateKeys, " "), "stored state keys")
lib.equal(saved.states.source, "", "stored source before any import")
lib.equal(table.concat(saved.parameterOrder, " "), table.concat(lib.inputSymbols, " "), "stored parameters")
lib.equal(saved.terminator, "\254", "end of the stored stream")
local expectedText = {mode = "3", size = "100", timbre = "-12.5", output = "-24", timing = "13", seed = "1234",
                      key = "7", low_gain = "-2.25", compare = "1", voices = "2", human = "50", play = "0"}
for symbol, text in pairs(expectedText) do
  lib.equal(saved.parameters[symbol], text, "stored " .. symbol)
end

lib.rewriteStoredState(sessionFile, "source", sourcePath)

local track, processor = lib.reopenSessionWithPlugin("DC -6dBFS (+.5)")
lib.monitorInput(track:to_track())
lib.settle(0.4)

-- The values come back; the voice count now reads as the plug-in stored it.
local expected = {{"mode", 3}, {"size", 100}, {"timbre", -12.5}, {"output", -24}, {"voices", 2}, {"timing", 13},
                  {"seed", 1234}, {"key", 7}, {"low_gain", -2.25}, {"compare", 1}, {"human", 50}, {"width", 85},
                  {"protagonism", 50}, {"pitch_var", -1}}
for _, e in ipairs(expected) do
  lib.near(lib.get(processor, lib.index[e[1]]), e[2], 1e-3, e[1] .. " after the reload")
end
lib.checkMissingSourcePassesThrough(processor)
lib.saveAndCloseSession()

local again = lib.readStoredState(sessionFile)
lib.equal(again.states.source, sourcePath, "source after the reload")
lib.equal(again.parameters.voices, "2", "stored voices after the reload")
lib.equal(again.parameters.seed, "1234", "stored seed after the reload")
lib.equal(again.program, "0", "stored program after the reload")
lib.finish("session reloaded with its values and its source")
