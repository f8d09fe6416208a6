-- Damaged and hostile projects, one table of them, each written into the saved session's
-- stored state and opened in the host: an old project whose states still hold the
-- editor's commands (they must not act: no file written, nothing cancelled, only the
-- voice rendered again), a stream cut in half and one of random bytes (refused whole:
-- nothing of them applied), a source longer than any path with a program the plug-in
-- does not have (both ignored), and last out-of-range values everywhere: the plug-in
-- comes up with sane values, keeps the bytes of its source path, and saves a clean
-- state again.
local lib = dofile(os.getenv("MORVANE_HOST_TESTS") .. "/ardour-lib.lua")
local folder, _, sessionFile = lib.sessionPlace()
local pristine = lib.readFile(sessionFile)

math.randomseed(2718)
-- Bytes 0x01 to 0xFD: the stream separates tokens with 0x00, cannot carry 0xFF and
-- ends at a token that starts with 0xFE.
local function randomBytes(length)
  local bytes = {}
  for i = 1, length do bytes[i] = string.char(math.random(1, 0xFD)) end
  return table.concat(bytes)
end

local voice = folder .. "/voz.wav"
lib.writeVoiceWav(voice, 1.0)
local kept = folder .. "/letra.txt"
lib.writeFile(kept, "letra")
local stems = folder .. "/pistas"

-- The saved stream with its states section replaced by `states` (key, value, ...).
local function withStates(stream, states)
  local tokens = lib.splitTokens(stream)
  local out, i = {}, 1
  while tokens[i] do
    if tokens[i] == "__dpf_state_begin__" then
      out[#out + 1] = tokens[i]
      for _, t in ipairs(states) do out[#out + 1] = t end
      while tokens[i] ~= "__dpf_state_end__" do i = i + 1 end
    end
    out[#out + 1] = tokens[i]
    i = i + 1
  end
  return lib.joinTokens(out)
end

local function program(stream, value)
  local tokens = lib.splitTokens(stream)
  assert(tokens[1] == "__dpf_program__", "the stored stream does not start with the program")
  tokens[2] = value
  return lib.joinTokens(tokens)
end

local cases = {
  {"an old project with the editor's commands", function(stream)
     return withStates(stream, {"cancel", "1", "export", kept, "generate", "5", "info", "3 100 0 0 0 0 ",
                                "seek", "0.5", "source", voice, "stems", stems, "wave", "0.5 "})
   end, function(processor)
     lib.waitWhileGenerating(processor, 60)
     lib.near(lib.get(processor, lib.index.status), lib.status.ready, 0,
              "status: the voice rendered again, not cancelled")
     lib.near(lib.get(processor, lib.index.dirty), 0, 0, "dirty: rendered with the project's controls")
     lib.equal(lib.readFile(kept), "letra", "the file a stored export named")
     lib.check(io.open(stems .. "/LEEME.txt") == nil, "a stored stems export wrote " .. stems)
   end},
  {"a project cut in half", function(stream)
     local whole = withStates(stream, {"source", voice})
     return whole:sub(1, #whole // 2)
   end, function(processor)
     lib.near(lib.get(processor, lib.index.status), lib.status.awaitingVoice, 0,
              "status: nothing of the cut stream applied, not even its voice")
   end},
  {"random bytes", function(stream)
     return randomBytes(#stream)
   end, function(processor)
     lib.near(lib.get(processor, lib.index.status), lib.status.awaitingVoice, 0, "status after random bytes")
   end},
  {"a source longer than any path, and program 99", function(stream)
     return program(withStates(stream, {"source", string.rep("a", 65536)}), "99")
   end, function(processor)
     lib.near(lib.get(processor, lib.index.status), lib.status.awaitingVoice, 0,
              "status: the long source was ignored")
   end, function()
     local again = lib.readStoredState(sessionFile)
     lib.equal(again.program, "0", "stored program: 99 was not kept")
     lib.equal(again.states.source, "", "stored source: the long one was not kept")
   end},
}
for _, case in ipairs(cases) do
  local what, change, check, checkSaved = table.unpack(case)
  lib.writeFile(sessionFile, pristine)
  lib.rewriteStoredStream(sessionFile, change)
  local track, processor = lib.reopenSessionWithPlugin("Silence", what)
  lib.settle(0.3)
  check(processor)
  -- The host's objects go before their session does (a track collected later hangs the host).
  track, processor = nil, nil
  collectgarbage()
  collectgarbage()
  if checkSaved then
    lib.saveAndCloseSession()
    checkSaved()
  else
    close_session()
  end
end

-- Out-of-range values everywhere, in a stream that parses.
lib.writeFile(sessionFile, pristine)
local sourcePath = randomBytes(200)
local numberTexts = {"1e309", "-1e309", "nan", "-nan", "inf", "-0", "", "abc", "99999999999", "-99999999999",
                     "0x7F", "1,5", " 2.5", "12abc"}

lib.rewriteStoredTokens(sessionFile, function(tokens)
  local i = 1
  local section
  local count = 0
  while tokens[i] do
    local t = tokens[i]
    if t == "__dpf_program__" then
      tokens[i + 1] = "99"
      i = i + 2
    elseif t == "__dpf_state_begin__" or t == "__dpf_parameters_begin__" then
      section = t
      i = i + 1
    elseif t == "__dpf_state_end__" or t == "__dpf_parameters_end__" then
      section = nil
      i = i + 1
    elseif section == "__dpf_state_begin__" then
      if t == "source" then tokens[i + 1] = sourcePath end
      i = i + 2
    elseif section == "__dpf_parameters_begin__" then
      count = count + 1
      tokens[i + 1] = numberTexts[(count - 1) % #numberTexts + 1]
      i = i + 2
    else
      i = i + 1
    end
  end
  assert(count == 31, "the stored state did not hold the 31 inputs")
end)

local _, processor = lib.reopenSessionWithPlugin("Silence", "damaged session")
lib.settle(0.3)

for _, row in ipairs(lib.inputs) do
  local index, label, lower, upper, _, kind = table.unpack(row)
  local v = lib.get(processor, index)
  lib.check(v == v and v >= lower - 1e-3 and v <= upper + 1e-3,
            string.format("%s after the damaged restore: %s is outside %g..%g", label, tostring(v), lower, upper))
  if kind ~= "float" then
    lib.near(v, math.floor(v + 0.5), 1e-3, label .. " after the damaged restore is whole")
  end
end
for _, row in ipairs(lib.outputs) do
  local v = lib.get(processor, row[1])
  lib.check(v == v and v > -1e30 and v < 1e30, row[2] .. " after the damaged restore is a number")
end
lib.near(lib.get(processor, lib.index.dirty), 1, 0, "dirty after the damaged restore")

lib.saveAndCloseSession()

local again = lib.readStoredState(sessionFile)
lib.equal(again.states.source, sourcePath, "source bytes after the damaged restore")
lib.equal(#again.parameterOrder, 31, "stored parameter count after the damaged restore")
for _, symbol in ipairs(lib.inputSymbols) do
  local n = tonumber(again.parameters[symbol])
  lib.check(n ~= nil and n == n and n > -1e30 and n < 1e30,
            "stored " .. symbol .. " is a plain number: " .. tostring(again.parameters[symbol]))
end
lib.finish("damaged and hostile projects")
