-- Helpers shared by the Ardour session tests: checks that collect failures, the
-- dummy engine, the plug-in on a stereo track, parameter access through the host,
-- and reading and rewriting the plug-in's stored state inside a session (the VST3
-- chunk in the session file; for LV2 the port values there and the state file).

local lib = {}

lib.failures = {}

function lib.env(name)
  local value = os.getenv(name)
  assert(value and value ~= "", "environment variable " .. name .. " is not set")
  return value
end

function lib.check(ok, message)
  if not ok then
    lib.failures[#lib.failures + 1] = message
    print("FAIL: " .. message)
  end
  return ok
end

function lib.near(actual, expected, tolerance, message)
  local ok = type(actual) == "number" and math.abs(actual - expected) <= tolerance
  return lib.check(ok, string.format("%s: got %s, expected %s (within %g)", message, tostring(actual),
                                     tostring(expected), tolerance))
end

function lib.equal(actual, expected, message)
  return lib.check(actual == expected, string.format("%s: got %q, expected %q", message, tostring(actual),
                                                     tostring(expected)))
end

-- Ends the script: a Lua error makes the session host exit non-zero.
function lib.finish(what)
  if #lib.failures > 0 then
    error(string.format("%s: %d check(s) failed", what, #lib.failures))
  end
  print("PASS: " .. what)
end

lib.pluginName = "Morvane Corlinde"
-- The format under test, "VST3" or "LV2"; Ardour finds an LV2 plug-in by its URI.
lib.format = os.getenv("MORVANE_PLUGIN_FORMAT") or "VST3"
lib.lv2 = lib.format == "LV2"
lib.pluginId = lib.lv2 and lib.env("MORVANE_LV2_URI") or lib.pluginName

-- The 31 inputs as the host must see them: index, label, lower, upper, default, kind
-- ("float", "int" or "toggle"), and the symbol the plug-in's stored state names it by.
lib.inputs = {
  {0, "Modo", 0, 7, 1, "int", "mode"},
  {1, "Capas", 0, 100, 50, "float", "size"},
  {2, "Humanizar", 0, 100, 50, "float", "human"},
  {3, "Timbre", -100, 100, 0, "float", "timbre"},
  {4, "Apertura", 0, 100, 85, "float", "width"},
  {5, "Limpieza graves", 0, 100, 20, "float", "low"},
  {6, "Brillo", -100, 100, 0, "float", "bright"},
  {7, "Ambiente", 0, 100, 20, "float", "room"},
  {8, "Voz original", 0, 100, 30, "float", "dry"},
  {9, "Salida", -24, 0, 0, "float", "output"},
  {10, "Escuchar", 0, 1, 0, "toggle", "play"},
  -- LV2 has the host's own "enabled" switch in place of a bypass: the same input, inverted.
  lib.lv2 and {11, "Enabled", 0, 1, 1, "toggle", "bypass"} or {11, "Bypass", 0, 1, 0, "toggle", "bypass"},
  {16, "Voces exactas (0 legado)", 0, 16, 0, "int", "voices"},
  {17, "Variacion de tiempo (-1 legado)", -1, 100, -1, "int", "timing"},
  {18, "Variacion de afinacion (-1 legado)", -1, 100, -1, "int", "pitch_var"},
  {19, "Variacion de timbre (-1 legado)", -1, 100, -1, "int", "timbre_var"},
  {20, "Claridad de consonantes", 0, 100, 0, "float", "consonants"},
  {21, "Protagonismo", 0, 100, 50, "float", "protagonism"},
  {22, "Variante", 0, 9999, 0, "int", "seed"},
  {23, "Tonica", 0, 11, 0, "int", "key"},
  {24, "Escala", 0, 2, 0, "int", "scale"},
  {25, "Armonia", 0, 4, 0, "int", "harmony"},
  {26, "Graves nivel", -60, 6, 0, "float", "low_gain"},
  {27, "Graves panorama", -100, 100, 0, "float", "low_pan"},
  {28, "Medias nivel", -60, 6, 0, "float", "mid_gain"},
  {29, "Medias panorama", -100, 100, 0, "float", "mid_pan"},
  {30, "Agudas nivel", -60, 6, 0, "float", "high_gain"},
  {31, "Agudas panorama", -100, 100, 0, "float", "high_pan"},
  {32, "Repetir", 0, 1, 0, "toggle", "loop"},
  {33, "Comparar original", 0, 1, 0, "toggle", "compare"},
  {34, "Sin ambiente", 0, 1, 0, "toggle", "no_room"},
}

-- The outputs: index, label and symbol.
lib.outputs = {
  {12, "Entrada pico", "in_peak"}, {13, "Salida pico", "out_peak"}, {14, "Progreso", "progress"},
  {15, "Estado", "status"}, {35, "Posicion", "position"}, {36, "Duracion", "duration"},
  {37, "Cambios pendientes", "dirty"},
}

-- Every parameter's index by its symbol (lib.index.status), so that the scripts name
-- what they read and set; and the symbols of the inputs in index order, as the stored
-- state names them.
lib.index = {}
lib.inputSymbols = {}
for _, row in ipairs(lib.inputs) do
  lib.index[row[7]] = row[1]
  lib.inputSymbols[#lib.inputSymbols + 1] = row[7]
end
for _, row in ipairs(lib.outputs) do lib.index[row[3]] = row[1] end

-- The values of the "status" output.
lib.status = {awaitingVoice = 0, imported = 1, generating = 2, ready = 3, processing = 4, exported = 5,
              failed = 6, busy = 8, cancelled = 9}

-- The one stored state: the voice's path. The editor's commands and reports are no states.
lib.stateKeys = {"source"}

lib.programNames = {
  "01 - Doble cercano", "02 - Ensamble suave", "03 - Ensamble oscuro", "04 - Ensamble brillante",
  "05 - Grupo amplio", "06 - Octavas", "07 - Sala grande", "08 - Electronico", "09 - Triple cercano",
  "10 - Coro intimo", "11 - Coro amplio", "12 - Catedral",
}

-- The dummy backend with one of its generated inputs ("Silence", "DC -6dBFS (+.5)", ...).
function lib.startEngine(device)
  local backend = AudioEngine:set_backend("None (Dummy)", "", "")
  assert(backend, "the dummy backend of Ardour is missing")
  backend:set_device_name(device)
  return backend
end

-- Lets the engine process `seconds` of audio (0.2 by default, some ten blocks), however
-- long a busy machine takes for it: changes the host sends reach the plug-in, and values
-- the plug-in reports reach the host, only with its next blocks.
function lib.settle(seconds)
  local target = AudioEngine:processed_samples() + math.floor((seconds or 0.2) * 48000)
  for _ = 1, 1200 do
    if AudioEngine:processed_samples() >= target then return end
    ARDOUR.LuaAPI.usleep(50000)
  end
  error("the engine stopped processing")
end

-- Makes a track hear its input whether the transport rolls or not.
function lib.monitorInput(track)
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
end

-- A stereo track that hears its input.
function lib.newStereoTrack(name)
  local tracks = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true)
  assert(tracks:size() == 1, "the host did not create the track")
  local track = tracks:front()
  lib.monitorInput(track)
  return track
end

function lib.insertPlugin(track)
  local processor = ARDOUR.LuaAPI.new_plugin(Session, lib.pluginId, ARDOUR.PluginType[lib.format], "")
  assert(not processor:isnil(), "the host does not find the " .. lib.format .. " plug-in " .. lib.pluginId)
  assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "the host refused to insert the plug-in")
  return processor
end

-- The session the environment names: its folder, its name and its session file.
function lib.sessionPlace()
  local folder = lib.env("MORVANE_SESSION_DIR")
  local name = lib.env("MORVANE_SESSION_NAME")
  return folder, name, folder .. "/" .. name .. ".ardour"
end

-- A new session on the dummy engine with silent inputs, named by the environment, and
-- one stereo track "Voz" with the plug-in inserted: the track, the insert and its plug-in.
function lib.newSessionWithPlugin()
  local folder, name = lib.sessionPlace()
  lib.startEngine("Silence")
  assert(create_session(folder, name, 48000), "the host could not create a session in " .. folder)
  local track = lib.newStereoTrack("Voz")
  local processor = lib.insertPlugin(track)
  return track, processor, processor:to_insert():plugin(0)
end

-- The saved session loaded again on the dummy engine with input `device`; `what` names
-- the session in the failure ("session" unless given). The track "Voz" and its plug-in.
function lib.reopenSessionWithPlugin(device, what)
  local folder, name, sessionFile = lib.sessionPlace()
  lib.startEngine(device)
  assert(load_session(folder, name), "the host could not load the " .. (what or "session") .. " " .. sessionFile)
  local track = Session:route_by_name("Voz")
  assert(not track:isnil(), "the track did not come back")
  local processor = track:nth_plugin(0)
  assert(not processor:isnil(), "the plug-in did not come back")
  return track, processor
end

function lib.saveAndCloseSession()
  assert(Session:save_state("", false, false, false, false, false) == 0, "the host could not save the session")
  close_session()
end

-- The host numbers an LV2 plug-in's ports with its audio and event ports first; a
-- VST3 plug-in's parameters are numbered as the plug-in does.
lib.firstControlPort = lib.lv2 and 6 or 0

function lib.port(index)
  return index + lib.firstControlPort
end

-- The host's value for the plug-in's value of input `index`: LV2's "enabled" switch is
-- the bypass input inverted.
function lib.hostValue(index, value)
  if lib.lv2 and index == lib.index.bypass then return 1 - value end
  return value
end

-- Parameter `index` (the plug-in's own numbering) as the host reads it.
function lib.get(processor, index)
  local value = ARDOUR.LuaAPI.get_processor_param(processor, index, true)
  return value
end

-- Sets an input the way a host control does.
function lib.set(processor, index, value)
  local control = processor:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, lib.port(index)), false)
  assert(not control:isnil(), "no host control for parameter " .. index)
  control:set_value(value, PBD.GroupControlDisposition.NoGroup)
end

-- Lets the engine run until the plug-in is no longer generating, within `seconds`: a
-- restored voice renders again once the project's controls have come in.
function lib.waitWhileGenerating(processor, seconds)
  for _ = 1, math.floor((seconds or 60) / 0.2) do
    if lib.get(processor, lib.index.status) ~= lib.status.generating then return end
    lib.settle(0.2)
  end
end

-- After a reload that restored the path of a voice that is not there, on the dummy
-- engine's constant -6 dBFS input: rendering it again fails (the editor names the path),
-- the result is stale, and, not auditioning, the input passes through to both meters.
function lib.checkMissingSourcePassesThrough(processor)
  lib.waitWhileGenerating(processor, 10)
  lib.near(lib.get(processor, lib.index.status), lib.status.failed, 0, "status after the reload")
  lib.near(lib.get(processor, lib.index.dirty), 1, 0, "dirty after the reload")
  lib.near(lib.get(processor, lib.index.progress), 0, 0, "progress after the reload")
  local dc = 20 * math.log(0.5, 10)
  lib.near(lib.get(processor, lib.index.in_peak), dc, 0.05, "input peak of the -6 dBFS input")
  lib.near(lib.get(processor, lib.index.out_peak), dc, 0.05, "output peak of the -6 dBFS input")
end

---------------------------------------------------------------------------------------------
-- The plug-in's stored state inside a session file: a base64 "chunk" holding the host's
-- VST3 container ("VST3", version, class id, offset of the list of entries), whose "Comp"
-- entry is the plug-in's own stream of NUL-terminated tokens.

local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

local function base64Decode(text)
  text = text:gsub("[^%w%+/=]", "")
  local out = {}
  local bits, count = 0, 0
  for i = 1, #text do
    local c = text:sub(i, i)
    if c == "=" then break end
    bits = (bits << 6) | (alphabet:find(c, 1, true) - 1)
    count = count + 6
    if count >= 8 then
      count = count - 8
      out[#out + 1] = string.char((bits >> count) & 0xFF)
    end
  end
  return table.concat(out)
end

local function base64Encode(data)
  local out = {}
  for i = 1, #data, 3 do
    local a, b, c = data:byte(i, i + 2)
    local n = (a << 16) | ((b or 0) << 8) | (c or 0)
    local quad = {}
    for k = 3, 0, -1 do
      local v = (n >> (6 * k)) & 63
      quad[#quad + 1] = alphabet:sub(v + 1, v + 1)
    end
    if not b then quad[3], quad[4] = "=", "=" elseif not c then quad[4] = "=" end
    out[#out + 1] = table.concat(quad)
  end
  return table.concat(out)
end

local function readFile(path)
  local f = assert(io.open(path, "rb"))
  local data = f:read("a")
  f:close()
  return data
end

local function writeFile(path, data)
  local f = assert(io.open(path, "wb"))
  f:write(data)
  f:close()
end

-- Splits the host's container into its header and its entries {id, data}.
local function unpackContainer(blob)
  assert(blob:sub(1, 4) == "VST3", "the stored state is not a VST3 container")
  local header = blob:sub(1, 40)
  local listOffset = string.unpack("<i8", blob, 41)
  assert(blob:sub(listOffset + 1, listOffset + 4) == "List", "the stored state has no entry list")
  local count = string.unpack("<i4", blob, listOffset + 5)
  local entries = {}
  local pos = listOffset + 9
  for _ = 1, count do
    local id, offset, size = string.unpack("<c4i8i8", blob, pos)
    entries[#entries + 1] = {id = id, data = blob:sub(offset + 1, offset + size)}
    pos = pos + 20
  end
  return header, entries
end

local function packContainer(header, entries)
  local body, list = {}, {}
  local offset = 48
  for _, e in ipairs(entries) do
    body[#body + 1] = e.data
    list[#list + 1] = string.pack("<c4i8i8", e.id, offset, #e.data)
    offset = offset + #e.data
  end
  return header .. string.pack("<i8", offset) .. table.concat(body) .. "List" .. string.pack("<i4", #entries)
    .. table.concat(list)
end

local function splitTokens(stream)
  local tokens = {}
  for token in stream:gmatch("([^%z]*)%z") do tokens[#tokens + 1] = token end
  return tokens
end

local function joinTokens(tokens)
  return table.concat(tokens, "\0") .. "\0"
end

-- The plug-in's stream in the (single) chunk of a session file.
local function findChunk(xml)
  local first, last, chunk = xml:find("<chunk>([^<]*)</chunk>")
  assert(first, "the session file holds no stored plug-in state")
  assert(not xml:find("<chunk>", last, true), "the session file holds more than one plug-in state")
  return first, last, chunk
end

-- The plug-in's stored tokens: a table with program, states (key -> value, plus the
-- key order) and parameters (symbol -> text, plus the symbol order), and the raw tokens.
function lib.readStoredState(sessionFile)
  local _, _, chunk = findChunk(readFile(sessionFile))
  local _, entries = unpackContainer(base64Decode(chunk))
  local stream
  for _, e in ipairs(entries) do if e.id == "Comp" then stream = e.data end end
  assert(stream, "the stored state has no plug-in stream")
  local tokens = splitTokens(stream)
  local state = {tokens = tokens, states = {}, stateOrder = {}, parameters = {}, parameterOrder = {}}
  local i = 1
  if tokens[i] == "__dpf_program__" then
    state.program = tokens[i + 1]
    i = i + 2
  end
  if tokens[i] == "__dpf_state_begin__" then
    i = i + 1
    while tokens[i] and tokens[i] ~= "__dpf_state_end__" do
      state.states[tokens[i]] = tokens[i + 1]
      state.stateOrder[#state.stateOrder + 1] = tokens[i]
      i = i + 2
    end
    i = i + 1
  end
  if tokens[i] == "__dpf_parameters_begin__" then
    i = i + 1
    while tokens[i] and tokens[i] ~= "__dpf_parameters_end__" do
      state.parameters[tokens[i]] = tokens[i + 1]
      state.parameterOrder[#state.parameterOrder + 1] = tokens[i]
      i = i + 2
    end
    i = i + 1
  end
  state.terminator = tokens[i]
  return state
end

-- Replaces the plug-in's stored stream: `change(stream)` returns the new bytes.
function lib.rewriteStoredStream(sessionFile, change)
  local xml = readFile(sessionFile)
  local first, last, chunk = findChunk(xml)
  local header, entries = unpackContainer(base64Decode(chunk))
  local found = false
  for _, e in ipairs(entries) do
    if e.id == "Comp" then
      e.data = change(e.data)
      found = true
    end
  end
  assert(found, "the stored state has no plug-in stream")
  writeFile(sessionFile, xml:sub(1, first - 1) .. "<chunk>" .. base64Encode(packContainer(header, entries))
    .. "</chunk>" .. xml:sub(last + 1))
end

-- Rewrites the plug-in's stored tokens in place: `change(tokens)` edits the list.
function lib.rewriteStoredTokens(sessionFile, change)
  lib.rewriteStoredStream(sessionFile, function(stream)
    local tokens = splitTokens(stream)
    change(tokens)
    return joinTokens(tokens)
  end)
end

lib.readFile = readFile
lib.writeFile = writeFile
lib.splitTokens = splitTokens
lib.joinTokens = joinTokens

-- A short sung-like tone as a 16-bit mono WAV at 16 kHz: a voice the plug-in can render.
function lib.writeVoiceWav(path, seconds)
  local rate, frames = 16000, math.floor(seconds * 16000)
  local samples = {}
  local phase = 0
  for i = 0, frames - 1 do
    local t = i / rate
    phase = phase + 2 * math.pi * 220 * (1 + 0.01 * math.sin(2 * math.pi * 5 * t)) / rate
    local envelope = math.min(1, t / 0.05, (seconds - t) / 0.05)
    local v = 0.4 * envelope * (math.sin(phase) + 0.5 * math.sin(2 * phase) + 0.25 * math.sin(3 * phase))
    samples[#samples + 1] = string.pack("<i2", math.floor(v * 32767 / 1.75))
  end
  local data = table.concat(samples)
  writeFile(path, "RIFF" .. string.pack("<I4", 36 + #data) .. "WAVEfmt " .. string.pack("<I4I2I2I4I4I2I2", 16, 1, 1,
    rate, rate * 2, 2, 16) .. "data" .. string.pack("<I4", #data) .. data)
end

-- Replaces the value of one stored state key, as if the editor had set it before saving.
function lib.rewriteStoredState(sessionFile, key, value)
  local replaced = false
  lib.rewriteStoredTokens(sessionFile, function(tokens)
    local i = 1
    while tokens[i] and tokens[i] ~= "__dpf_state_begin__" do i = i + 1 end
    i = i + 1
    -- Keys and values alternate up to the end marker.
    while tokens[i] and tokens[i] ~= "__dpf_state_end__" do
      if tokens[i] == key then
        tokens[i + 1] = value
        replaced = true
        return
      end
      i = i + 2
    end
  end)
  assert(replaced, "the stored state has no key " .. key)
end

---------------------------------------------------------------------------------------------
-- An LV2 plug-in's stored state: the port values in the session file, and the plug-in's
-- own states in a Turtle file that the host writes under plugins/ID/stateN/ in the session.

-- The input values that the session file stores: symbol -> text, plus the symbol order.
function lib.readStoredPorts(sessionFile)
  local xml = readFile(sessionFile)
  local body = xml:match("<lv2 [^>]*>(.-)</lv2>")
  assert(body, "the session file holds no LV2 plug-in")
  local ports, order = {}, {}
  for symbol, value in body:gmatch('<Port symbol="([^"]*)" value="([^"]*)"/>') do
    ports[symbol] = value
    order[#order + 1] = symbol
  end
  return ports, order
end

-- The state file the session file points to.
function lib.lv2StateFile(sessionFolder, sessionFile)
  local xml = readFile(sessionFile)
  local id = xml:match('<Processor id="(%d+)"[^>]* type="lv2"')
  local dir = xml:match('<lv2 [^>]*state%-dir="([^"]*)"')
  assert(id and dir, "the session file names no LV2 state")
  return sessionFolder .. "/plugins/" .. id .. "/" .. dir .. "/state.ttl"
end

local function percentDecode(text)
  return (text:gsub("%%(%x%x)", function(h) return string.char(tonumber(h, 16)) end))
end

local function percentEncode(path)
  return (path:gsub("[^%w/%-%._~'!$&()*+,;=:@]", function(c) return string.format("%%%02X", c:byte()) end))
end

-- The states in an LV2 state file: key -> value. A path comes as a file URI (decoded
-- here), any other value as a string; "<>" would be a link to the state file itself.
function lib.readLv2States(stateFile)
  local text = readFile(stateFile)
  local states = {}
  for key, value in text:gmatch('<[^>]-[#:]([%w_]+)>%s+("[^"]*")') do
    states[key] = value:sub(2, -2)
  end
  for key, uri in text:gmatch('<[^>]-[#:]([%w_]+)>%s+<([^>]*)>') do
    states[key] = uri:match("^file://") and percentDecode(uri:sub(8)) or ("<" .. uri .. ">")
  end
  return states
end

-- Puts `path` in the state file as the "source" path, as the host writes one.
function lib.writeLv2Source(stateFile, path)
  local text = readFile(stateFile)
  local replaced
  text, replaced = text:gsub('(<[^>]-#source>%s+)%b""', function(prefix)
    return prefix .. "<file://" .. percentEncode(path) .. ">"
  end)
  assert(replaced == 1, "the state file holds no source")
  writeFile(stateFile, text)
end

return lib
