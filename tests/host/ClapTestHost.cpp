/*
 * Turns CLAP's C function tables into C++ objects that tests can drive and inspect. Each table
 * carries a pointer back to its owning object (host_data or ctx), and the captureless callbacks
 * cast it to reach their counters, event lists or byte strings. Control runs from module to
 * factory to instance: a ClapInstance needs its ClapModule and ClapHost to outlive it, since its
 * destructor still calls the plug-in. The token functions at the end work on saved state strings
 * alone, so a test can save, split, edit, join and load again.
 */
#include "ClapTestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace morvane::test {

// ---- module

ClapModule::ClapModule(const std::string& path)
{
    // The module stays mapped after dlclose, as in hosts that keep what they loaded: the
    // framework and the vocoder keep process-wide caches that live until the exit.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // A constructor that throws gets no destructor call, so each failure path below closes the
    // handle itself.
    if (handle_ == nullptr)
        throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
    if (entry_ == nullptr) {
        dlclose(handle_);
        throw std::runtime_error(path + " exports no clap_entry");
    }
    // The version is checked first, so init is not called on an entry with an incompatible layout.
    // A failed init is not paired with deinit, only with dlclose.
    if (!clap_version_is_compatible(entry_->clap_version) || !entry_->init(path.c_str())) {
        dlclose(handle_);
        throw std::runtime_error(path + ": the entry refused to start");
    }
}

ClapModule::~ClapModule()
{
    // entry_ is non-null here, because the constructor throws otherwise. All instances must be
    // gone by now: CLAP allows no plug-in calls after deinit.
    entry_->deinit();
    dlclose(handle_);
}

const clap_plugin_factory_t* ClapModule::factory() const
{
    return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// ---- host

namespace {

ClapHost& hostOf(const clap_host_t* host)
{
    return *static_cast<ClapHost*>(host->host_data);
}

void hostRescan(const clap_host_t* host, clap_param_rescan_flags flags)
{
    ++hostOf(host).rescans;
    // Flags accumulate across calls: a rescan with 1 followed by one with 4 leaves 5, while
    // rescans counts 2.
    hostOf(host).rescanFlags.fetch_or(flags);
}

void hostClear(const clap_host_t*, clap_id, clap_param_clear_flags) {}

void hostRequestFlush(const clap_host_t* host)
{
    ++hostOf(host).flushRequests;
}

const clap_host_params_t kHostParams = {hostRescan, hostClear, hostRequestFlush};

void hostMarkDirty(const clap_host_t*) {}

const clap_host_state_t kHostState = {hostMarkDirty};

// The editor's window: the host takes every size the editor asks for.
void hostResizeHintsChanged(const clap_host_t*) {}

bool hostRequestResize(const clap_host_t* host, uint32_t, uint32_t)
{
    // The requested size is ignored; agreeing and counting is all a test needs to see that the
    // editor asked.
    ++hostOf(host).resizeRequests;
    return true;
}

bool hostRequestShow(const clap_host_t*)
{
    return true;
}

bool hostRequestHide(const clap_host_t*)
{
    return true;
}

void hostGuiClosed(const clap_host_t*, bool) {}

const clap_host_gui_t kHostGui = {hostResizeHintsChanged, hostRequestResize, hostRequestShow, hostRequestHide,
                                  hostGuiClosed};

bool hostRegisterTimer(const clap_host_t* host, uint32_t, clap_id* id)
{
    *id = hostOf(host).nextTimer++;
    // Ids start at 1 and are not reused, so an id that was unregistered cannot later match another
    // timer.
    hostOf(host).timers.push_back(*id);
    return true;
}

bool hostUnregisterTimer(const clap_host_t* host, clap_id id)
{
    auto& timers = hostOf(host).timers;
    // An id that is not in the list leaves it unchanged, and the plug-in is still told true.
    timers.erase(std::remove(timers.begin(), timers.end(), id), timers.end());
    return true;
}

const clap_host_timer_support_t kHostTimers = {hostRegisterTimer, hostUnregisterTimer};

const void* hostGetExtension(const clap_host_t*, const char* id)
{
    // Extension ids are strings, so they are compared by content, not by address. The tables
    // returned have static lifetime, so a plug-in may keep the pointers.
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &kHostParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &kHostState;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &kHostGui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &kHostTimers;
    return nullptr;
}

void hostRequestRestart(const clap_host_t* host)
{
    ++hostOf(host).restartRequests;
}

void hostRequestProcess(const clap_host_t*) {}

void hostRequestCallback(const clap_host_t* host)
{
    ++hostOf(host).callbackRequests;
}

} // namespace

ClapHost::ClapHost()
{
    // The order follows clap_host_t: version, host_data, then name, vendor, url and version, then
    // the callbacks. Passing this as host_data is what hostOf() relies on, and why ClapHost cannot
    // be copied.
    host_ = {CLAP_VERSION,     this,
             "Morvane test host", "Morvane",
             "",               "1",
             hostGetExtension, hostRequestRestart,
             hostRequestProcess, hostRequestCallback};
}

// ---- events

InputEvents::InputEvents()
{
    // ctx holds this object's address, so the list must be used from the object that was
    // constructed, not from a copy.
    list_.ctx = this;
    list_.size = [](const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const InputEvents*>(list->ctx)->events_.size());
    };
    list_.get = [](const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
        const auto& events = static_cast<const InputEvents*>(list->ctx)->events_;
        // The header is the first member of the event, so the plug-in can cast it back to the full
        // type. The pointer lasts until the next add() or clear(), which may move or drop the
        // events.
        return index < events.size() ? &events[index].header : nullptr;
    };
}

void InputEvents::add(clap_id param, double value, uint32_t time)
{
    clap_event_param_value_t event{};
    event.header.size = sizeof(event);
    event.header.time = time;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.header.flags = 0;
    event.param_id = param;
    event.cookie = nullptr;
    // In CLAP, -1 in the note, port, channel and key fields is a wildcard: the value applies to
    // the whole parameter, not to one voice. With a null cookie the plug-in has to find the
    // parameter by its id.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    // Events are appended without sorting. CLAP wants them in time order, so callers add them with
    // times that do not decrease.
    events_.push_back(event);
}

OutputEvents::OutputEvents()
{
    list_.ctx = this;
    list_.try_push = [](const clap_output_events_t* list, const clap_event_header_t* event) {
        auto& self = *static_cast<OutputEvents*>(list->ctx);
        // Type and size are checked before the cast below, since the header alone does not prove
        // that a param_id and value follow it. Whatever fails the check is only counted.
        if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE &&
            event->size >= sizeof(clap_event_param_value_t)) {
            const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
            self.values.push_back({value->param_id, value->value});
        } else {
            ++self.otherEvents;
        }
        return true;
    };
}

double OutputEvents::last(clap_id param) const
{
    // Searches from the newest value back: after (5, 0.2), (7, 0.4), (5, 0.6), last(5) gives 0.6.
    // NaN differs from itself, so callers test for "none" with std::isnan.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        if (it->param == param)
            return it->value;
    return std::numeric_limits<double>::quiet_NaN();
}

// ---- instance

ClapInstance::ClapInstance(const ClapModule& module, const ClapHost& host, const char* id)
{
    const clap_plugin_factory_t* factory = module.factory();
    if (factory == nullptr)
        throw std::runtime_error("the module has no plug-in factory");
    plugin_ = factory->create_plugin(factory, host.get(), id);
    if (plugin_ == nullptr)
        throw std::runtime_error(std::string("the factory made no plug-in for ") + id);
    if (!plugin_->init(plugin_)) {
        // The destructor will not run after this throw, so the half-made plug-in is destroyed
        // here.
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
        throw std::runtime_error("the plug-in refused init");
    }
    // Extensions are asked for only after init, as CLAP requires. Each pointer is null when the
    // plug-in lacks the extension; value() needs params_, and the state functions need state_.
    params_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    state_ = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
    ports_ = static_cast<const clap_plugin_audio_ports_t*>(plugin_->get_extension(plugin_, CLAP_EXT_AUDIO_PORTS));
}

ClapInstance::~ClapInstance()
{
    destroy();
}

void ClapInstance::destroy()
{
    // Makes a second call harmless, so a test may destroy the instance early and the destructor
    // can still run.
    if (plugin_ == nullptr)
        return;
    deactivate();
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
}

bool ClapInstance::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    if (!plugin_->activate(plugin_, sampleRate, minFrames, maxFrames))
        return false;
    // Set before start_processing, so that if it fails, activate() returns false but deactivate()
    // still undoes the activation.
    active_ = true;
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

void ClapInstance::deactivate()
{
    // Undoes activate() in reverse order. Each flag guards its own step, so this also works after
    // a partial activation or when nothing was started.
    if (processing_)
        plugin_->stop_processing(plugin_);
    processing_ = false;
    if (active_)
        plugin_->deactivate(plugin_);
    active_ = false;
}

clap_process_status ClapInstance::process(const float* const in[2], float* const out[2], uint32_t frames,
                                          const InputEvents* events, OutputEvents* output)
{
    // CLAP expects both event lists to be present, so a missing one is replaced: an empty list
    // shared by all calls for input, a throwaway one for output.
    static const InputEvents kNoEvents;
    OutputEvents discarded;
    clap_audio_buffer_t input{};
    // CLAP uses one buffer type for both directions with non-const pointers, hence the cast.
    input.data32 = const_cast<float**>(in);
    input.channel_count = 2;
    clap_audio_buffer_t outputBuffer{};
    outputBuffer.data32 = const_cast<float**>(out);
    outputBuffer.channel_count = 2;

    clap_process_t process{};
    process.steady_time = steadyTime_;
    process.frames_count = frames;
    process.transport = nullptr;
    process.audio_inputs = &input;
    process.audio_outputs = &outputBuffer;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = (events != nullptr ? events : &kNoEvents)->get();
    process.out_events = (output != nullptr ? output : &discarded)->get();
    // Counts frames across blocks: sizes 64 and 128 get steady times 0 and 64, and the next block
    // gets 192. Deactivating does not reset it.
    steadyTime_ += frames;
    return plugin_->process(plugin_, &process);
}

double ClapInstance::value(clap_id param) const
{
    double v = std::numeric_limits<double>::quiet_NaN();
    // On failure NaN is returned afresh, whatever the plug-in may have left in v.
    if (!params_->get_value(plugin_, param, &v))
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

namespace {

struct WriteTarget {
    std::string data;
    size_t maxWrite;
};

struct ReadSource {
    const std::string* data;
    size_t position;
    size_t chunk;
    size_t failAfter;
};

} // namespace

std::string ClapInstance::saveState(size_t maxWrite, bool* ok) const
{
    WriteTarget target{{}, maxWrite};
    clap_ostream_t stream;
    stream.ctx = &target;
    stream.write = [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
        auto& t = *static_cast<WriteTarget*>(s->ctx);
        // Returning fewer bytes than offered makes the plug-in loop: with maxWrite 3, ten bytes
        // arrive as 3, 3, 3 and 1.
        const size_t n = t.maxWrite == 0 ? size : std::min<uint64_t>(size, t.maxWrite);
        t.data.append(static_cast<const char*>(buffer), n);
        return static_cast<int64_t>(n);
    };
    const bool saved = state_->save(plugin_, &stream);
    if (ok != nullptr)
        *ok = saved;
    // Bytes written before a failed save are dropped. The ok flag tells a refusal from a state
    // that is really empty.
    return saved ? target.data : std::string();
}

bool ClapInstance::loadState(const std::string& data, size_t chunk, size_t failAfter) const
{
    ReadSource source{&data, 0, chunk, failAfter};
    clap_istream_t stream;
    stream.ctx = &source;
    stream.read = [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
        auto& src = *static_cast<ReadSource*>(s->ctx);
        // With 10 bytes, chunk 4 and failAfter 6, the reads give 4, then 2, then -1. With
        // failAfter beyond the data, the last read gives 0, which is the normal end of stream.
        if (src.position >= src.failAfter)
            return -1;
        size_t n = std::min<uint64_t>(size, src.data->size() - src.position);
        if (src.chunk != 0)
            n = std::min(n, src.chunk);
        // No subtraction here can wrap: the check above keeps position below failAfter, and n
        // never carries it past the data's end.
        n = std::min(n, src.failAfter - src.position);
        std::memcpy(buffer, src.data->data() + src.position, n);
        src.position += n;
        return static_cast<int64_t>(n);
    };
    return state_->load(plugin_, &stream);
}

// ---- the state stream

std::vector<std::string> splitStateTokens(const std::string& stream)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start < stream.size()) {
        const size_t end = stream.find('\0', start);
        // A tail without a closing zero byte is kept as a last token; joinStateTokens() would add
        // the missing byte.
        if (end == std::string::npos) {
            tokens.push_back(stream.substr(start));
            break;
        }
        // Empty tokens are kept, because an empty value still holds its place in a key and value
        // pair: "a\0\0" gives "a" and "".
        tokens.push_back(stream.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

std::string joinStateTokens(const std::vector<std::string>& tokens)
{
    std::string stream;
    for (const std::string& token : tokens) {
        stream += token;
        stream += '\0';
    }
    return stream;
}

namespace {

bool isMarker(const std::string& token)
{
    return token == "__dpf_state_begin__" || token == "__dpf_state_end__" || token == "__dpf_parameters_begin__" ||
           token == "__dpf_parameters_end__";
}

// Index of the value token that belongs to `key`, or tokens.size().
size_t valueIndex(const std::vector<std::string>& tokens, const std::string& key)
{
    size_t i = 0;
    // Stops at the closing token that starts with 0xFE. Markers are stepped over singly and
    // everything else in pairs, so a value that equals a key or a marker is not mistaken for one.
    // In {begin marker, "k", "v"}, key "k" gives index 2.
    while (i < tokens.size() && !(tokens[i].size() > 0 && tokens[i][0] == '\xfe')) {
        if (isMarker(tokens[i])) {
            ++i;
            continue;
        }
        // A key with no token after it counts as absent.
        if (i + 1 >= tokens.size())
            break;
        if (tokens[i] == key)
            return i + 1;
        i += 2;
    }
    return tokens.size();
}

} // namespace

bool replaceStoredState(std::vector<std::string>& tokens, const std::string& key, const std::string& value)
{
    const size_t at = valueIndex(tokens, key);
    // tokens stays untouched when the key is missing. If a key occurs twice, only the first value
    // is replaced.
    if (at >= tokens.size())
        return false;
    tokens[at] = value;
    return true;
}

std::string storedValue(const std::vector<std::string>& tokens, const std::string& key)
{
    const size_t at = valueIndex(tokens, key);
    return at < tokens.size() ? tokens[at] : std::string("<absent>");
}

} // namespace morvane::test
