-- A damaged or hostile project: the plug-in's stored state in the saved session gets an
-- out-of-range program, random bytes and a very long text for every state, and texts
-- such as "1e309", "nan" and "-0" for every input. The host then loads the session; the
-- plug-in must come up with sane values, keep the bytes of its source path, and save
-- a clean state again.
local lib = dofile(os.getenv("MORVANE_HOST_TESTS") .. "/ardour-lib.lua")
local _, _, sessionFile = lib.sessionPlace()

math.randomseed(2718)
-- Bytes 0x01 to 0xFD: the stream separates tokens with 0x00, cannot carry 0xFF and
-- ends at a token that starts with 0xFE.
local function randomBytes(length)
  local bytes = {}
  for i = 1, length do bytes[i] = string.char(math.random(1, 0xFD)) end
  return table.concat(bytes)
end

local sourcePath = randomBytes(200)
local stateValues = {
  cancel = randomBytes(64), export = "", generate = randomBytes(3), info = string.rep("9 ", 50000),
  seek = "1e309", source = sourcePath, stems = "", wave = randomBytes(5000),
}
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
      tokens[i + 1] = stateValues[t] or tokens[i + 1]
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
lib.near(lib.get(processor, 37), 1, 0, "dirty after the damaged restore")

lib.saveAndCloseSession()

local again = lib.readStoredState(sessionFile)
lib.equal(again.states.source, sourcePath, "source bytes after the damaged restore")
lib.equal(#again.parameterOrder, 31, "stored parameter count after the damaged restore")
for _, symbol in ipairs(lib.inputSymbols) do
  local n = tonumber(again.parameters[symbol])
  lib.check(n ~= nil and n == n and n > -1e30 and n < 1e30,
            "stored " .. symbol .. " is a plain number: " .. tostring(again.parameters[symbol]))
end
lib.finish("damaged session restored to sane values")
