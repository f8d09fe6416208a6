// The built MorvaneCorlinde.clap in our own CLAP test host: the entry, the factory
// and the descriptor, the ports and parameters as a host lists them, ids that name
// no parameter, audio blocks at the common host rates, values the host sets and the
// plug-in reports back, the stored state (program, source, inputs) through streams
// that move a few bytes at a time, hostile stored states, a reopened project that
// plays without GENERAR, and destroying the plug-in while it renders.
#include "ClapFixture.h"

#include "model/ParameterTable.h"
#include "model/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace morvane;
using namespace morvane::test;

namespace {

TEST(ClapEntry, FactoryDescribesOnePlugInWithItsIdentity)
{
    const ClapModule& module = clapModule();
    EXPECT_TRUE(clap_version_is_compatible(module.entry().clap_version));
    EXPECT_EQ(module.entry().get_factory("clap.no-such-factory"), nullptr);

    const clap_plugin_factory_t* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(clap_version_is_compatible(d->clap_version));
    EXPECT_STREQ(d->id, kClapId);
    EXPECT_STREQ(d->name, "Morvane Corlinde");
    EXPECT_STREQ(d->vendor, "Morvane");
    EXPECT_STREQ(d->version, "0.2.2");
    EXPECT_STREQ(d->url, kHomePage);
    EXPECT_STREQ(d->description, "Morvane Corlinde: vocal layers, scale-aware harmonies, groups and aligned WAV "
                                 "export. Local WORLD synthesis.");
    std::vector<std::string> features;
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "pitch-shifter", "stereo"}));

    // A host that asks for another id gets nothing.
    ClapHost host;
    EXPECT_EQ(factory->create_plugin(factory, host.get(), "com.example.other"), nullptr);
}

TEST(ClapPlugin, OneStereoInputBusAndOneStereoOutputBus)
{
    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_NE(p.audioPorts(), nullptr);
    ASSERT_NE(p.params(), nullptr);
    ASSERT_NE(p.state(), nullptr);
    EXPECT_EQ(p.get()->get_extension(p.get(), "clap.note-ports"), nullptr) << "no MIDI";
    clap_audio_port_info_t ports[2];
    for (bool input : {true, false}) {
        ASSERT_EQ(p.audioPorts()->count(p.get(), input), 1u) << input;
        clap_audio_port_info_t& info = ports[input ? 0 : 1];
        ASSERT_TRUE(p.audioPorts()->get(p.get(), 0, input, &info));
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        EXPECT_TRUE(info.flags & CLAP_AUDIO_PORT_IS_MAIN);
    }
    // Processing in place is allowed: the two buses are a pair.
    EXPECT_EQ(ports[0].in_place_pair, ports[1].id);
    EXPECT_EQ(ports[1].in_place_pair, ports[0].id);
}

TEST(ClapPlugin, ParametersCarryTheirNamesRangesDefaultsAndFlags)
{
    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_EQ(p.params()->count(p.get()), kParameterCount);
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const ParameterRow& row = kParameterTable[i];
        clap_param_info_t info;
        ASSERT_TRUE(p.params()->get_info(p.get(), i, &info)) << i;
        EXPECT_EQ(info.id, i);
        EXPECT_STREQ(info.name, row.name) << i;
        EXPECT_STREQ(info.module, i == kBypass ? "dpf_bypass" : row.symbol) << i;
        EXPECT_EQ(info.min_value, row.minimum) << row.name;
        EXPECT_EQ(info.max_value, row.maximum) << row.name;
        EXPECT_EQ(info.default_value, row.defaultValue) << row.name;
        EXPECT_EQ(p.value(i), row.defaultValue) << row.name << " at start";

        uint32_t flags = 0;
        if (isOutputParameter(i))
            flags = CLAP_PARAM_IS_READONLY;
        else
            flags = CLAP_PARAM_IS_AUTOMATABLE | (isIntegerParameter(i) ? CLAP_PARAM_IS_STEPPED : 0);
        if (i == kBypass)
            flags |= CLAP_PARAM_IS_BYPASS;
        EXPECT_EQ(info.flags, flags) << row.name;
    }

    // Values as the host shows them, and typed values read back.
    struct TextCase {
        uint32_t index;
        double value;
        const char* text;
    };
    for (const TextCase& c : {TextCase{kMode, 3.4, "3"}, TextCase{kPlay, 0.8, "1"}, TextCase{kSeed, 1234, "1234"}}) {
        char text[64];
        ASSERT_TRUE(p.params()->value_to_text(p.get(), c.index, c.value, text, sizeof(text)));
        EXPECT_STREQ(text, c.text) << kParameterTable[c.index].name;
    }
    double typed = 0;
    ASSERT_TRUE(p.params()->text_to_value(p.get(), kTimbre, "-12.5", &typed));
    EXPECT_EQ(typed, -12.5);
}

// Ids a host may hand in that name no parameter: ignored in events, refused in queries,
// and every real parameter keeps its value.
TEST(ClapPlugin, IdsThatNameNoParameterAreIgnored)
{
    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_TRUE(p.activate(48000, 1, 256));
    for (clap_id id : {clap_id{kParameterCount}, clap_id{100000}, clap_id{0xFFFFFFFE}, CLAP_INVALID_ID}) {
        SCOPED_TRACE(id);
        InputEvents events;
        events.add(id, 1e9);
        events.add(kSeed, 77);
        StereoSignal audio(256, 3);
        EXPECT_EQ(p.process(audio.read(), audio.write(), 256, &events), CLAP_PROCESS_CONTINUE);
        OutputEvents none;
        p.params()->flush(p.get(), events.get(), none.get());
        EXPECT_EQ(p.value(kSeed), 77) << "the event after it still arrives";

        double value = 5;
        EXPECT_FALSE(p.params()->get_value(p.get(), id, &value));
        char text[64] = "";
        EXPECT_FALSE(p.params()->value_to_text(p.get(), id, 1.0, text, sizeof(text)));
        EXPECT_FALSE(p.params()->text_to_value(p.get(), id, "1", &value));
        clap_param_info_t info;
        EXPECT_FALSE(p.params()->get_info(p.get(), id, &info));
    }
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (!isOutputParameter(i) && i != kSeed) {
            EXPECT_EQ(p.value(i), kParameterTable[i].defaultValue) << kParameterTable[i].name;
        }
    }
}

// Blocks of every size from 1 to 4096 frames at 44100 and 48000 Hz, in separate and
// in shared buffers: before any result the input comes out bit for bit.
TEST(ClapPlugin, PassesAudioThroughBitExactBeforeAResult)
{
    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    std::mt19937 random(3);
    std::vector<uint32_t> sizes = {1, 2, 3, 7, 16, 64, 100, 441, 512, 1000, 1024, 2048, 4095, 4096};
    for (int i = 0; i < 20; ++i)
        sizes.push_back(1 + random() % 4096);
    for (double rate : {44100.0, 48000.0}) {
        ASSERT_TRUE(p.activate(rate, 1, 4096)) << rate;
        for (bool inPlace : {false, true}) {
            for (uint32_t frames : sizes) {
                StereoSignal in(frames, random());
                // A negative zero and subnormals keep their bits too.
                in.channel(0)[0] = -0.0f;
                in.channel(1)[frames - 1] = frames % 2 == 0 ? 1e-39f : -FLT_MIN / 8;
                StereoSignal out(frames, 0);
                out.fill(12345.0f); // anything the plug-in forgets to write shows
                StereoSignal copy = in;
                OutputEvents reports;
                if (inPlace) {
                    ASSERT_EQ(p.process(in.read(), in.write(), frames, nullptr, &reports), CLAP_PROCESS_CONTINUE);
                    EXPECT_TRUE(in.bitEqual(copy)) << rate << " Hz, in place, " << frames << " frames";
                } else {
                    ASSERT_EQ(p.process(in.read(), out.write(), frames, nullptr, &reports), CLAP_PROCESS_CONTINUE);
                    EXPECT_TRUE(out.bitEqual(copy)) << rate << " Hz, " << frames << " frames";
                }
                for (const OutputEvents::Value& v : reports.values)
                    EXPECT_TRUE(std::isfinite(v.value)) << "parameter " << v.param;
            }
        }
        // The meters reached the host as output values.
        EXPECT_GT(p.value(kInPeak), -90.0);
        EXPECT_EQ(p.value(kInPeak), p.value(kOutPeak));
        p.deactivate();
    }
}

TEST(ClapPlugin, HostValuesAreClampedAndRoundedInBlocksAndInFlushes)
{
    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    struct Setting {
        uint32_t index;
        double sent;
        double stored;
    };
    const Setting inBlock[] = {{kMode, 3.4, 3}, {kSize, 150, 100}, {kOutput, -30, -24}, {kKey, 6.6, 7},
                               {kVoices, 1, 2}, {kTimbre, NAN, 0}, {kLowGain, -2.25, -2.25}};
    const Setting inFlush[] = {{kSeed, 1234.4, 1234}, {kTiming, -7, -1}, {kWidth, 12.5, 12.5}};

    // While active, on the audio thread with a block.
    ASSERT_TRUE(p.activate(48000, 1, 512));
    InputEvents events;
    for (const Setting& s : inBlock)
        events.add(s.index, s.sent);
    StereoSignal audio(256, 1);
    p.process(audio.read(), audio.write(), 256, &events);
    for (const Setting& s : inBlock)
        EXPECT_EQ(p.value(s.index), s.stored) << kParameterTable[s.index].name;
    p.deactivate();

    // While inactive, through the parameter flush on the main thread.
    events.clear();
    for (const Setting& s : inFlush)
        events.add(s.index, s.sent);
    OutputEvents reports;
    p.params()->flush(p.get(), events.get(), reports.get());
    for (const Setting& s : inFlush)
        EXPECT_EQ(p.value(s.index), s.stored) << kParameterTable[s.index].name;
}

// The plug-in switches its own "play" input off when a sound-shaping control moves
// and when playback reaches the end: the host must hear of it.
TEST(ClapPlugin, PlaySwitchedOffByThePlugInReachesTheHost)
{
    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_TRUE(p.activate(44100, 1, 1024));
    StereoSignal audio(128, 2);
    InputEvents events;
    OutputEvents reports;
    events.add(kPlay, 1);
    p.process(audio.read(), audio.write(), 128, &events, &reports);
    ASSERT_EQ(p.value(kPlay), 1.0);

    events.clear();
    events.add(kSize, 70);
    reports.clear();
    p.process(audio.read(), audio.write(), 128, &events, &reports);
    EXPECT_EQ(p.value(kPlay), 0.0);
    EXPECT_EQ(reports.last(kPlay), 0.0) << "the block did not report play off to the host";
}

TEST(ClapPlugin, StoredStateKeepsValuesAndASourcePathThroughEveryChunkSize)
{
    ClapHost host;
    ClapInstance first(clapModule(), host, kClapId);
    InputEvents events;
    for (auto [index, value] : std::vector<std::pair<uint32_t, double>>{
             {kSeed, 1234}, {kTimbre, -12.5}, {kMode, 3}, {kVoices, 1}, {kCompare, 1}})
        events.add(index, value);
    OutputEvents none;
    first.params()->flush(first.get(), events.get(), none.get());

    // The host takes the stream seven bytes at a time.
    bool saved = false;
    std::vector<std::string> tokens = splitStateTokens(first.saveState(7, &saved));
    ASSERT_TRUE(saved);
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.front(), "__dpf_program__");
    EXPECT_EQ(storedValue(tokens, "__dpf_program__"), "0");
    EXPECT_EQ(tokens.back(), "\xfe");
    for (auto [symbol, text] : std::vector<std::pair<const char*, const char*>>{
             {"seed", "1234"}, {"timbre", "-12.5"}, {"mode", "3"}, {"voices", "2"}, {"compare", "1"}})
        EXPECT_EQ(storedValue(tokens, symbol), text) << symbol;
    EXPECT_EQ(storedValue(tokens, "source"), "");

    // Blanks, a non-ASCII letter and a quote, as a user's folder may have.
    const std::string source = "/tmp/voces de prueba/toma \xc3\xb1 'final'.wav";
    ASSERT_TRUE(replaceStoredState(tokens, "source", source));
    const std::string stream = joinStateTokens(tokens);

    for (size_t chunk : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{13}, size_t{511}, size_t{512},
                         size_t{513}}) {
        ClapHost otherHost;
        ClapInstance second(clapModule(), otherHost, kClapId);
        ASSERT_TRUE(second.loadState(stream, chunk)) << "chunks of " << chunk;
        EXPECT_EQ(second.value(kSeed), 1234) << chunk;
        EXPECT_EQ(second.value(kTimbre), -12.5) << chunk;
        EXPECT_EQ(second.value(kMode), 3) << chunk;
        EXPECT_EQ(second.value(kVoices), 2) << chunk;
        EXPECT_EQ(second.value(kCompare), 1) << chunk;
        // A restored source that is not there: the voice is rendered again, which
        // fails with the path on the status line; the result is stale.
        const StatusCode status = statusOf(second);
        EXPECT_TRUE(status == StatusCode::Generating || status == StatusCode::Failed) << chunk << ": " << status;
        EXPECT_EQ(second.value(kDirty), 1) << chunk;
        EXPECT_GT(otherHost.rescans.load(), 0) << chunk;
        EXPECT_TRUE(otherHost.rescanFlags.load() & CLAP_PARAM_RESCAN_VALUES) << chunk;

        const std::vector<std::string> again = splitStateTokens(second.saveState());
        EXPECT_EQ(storedValue(again, "source"), source) << chunk;
        EXPECT_EQ(storedValue(again, "seed"), "1234") << chunk;
    }
}

// CLAP hosts have no program list in this framework: a program reaches the plug-in
// through the stored state, which applies it before the stored inputs.
TEST(ClapPlugin, StoredProgramIsAppliedAndKept)
{
    ClapHost host;
    ClapInstance first(clapModule(), host, kClapId);
    std::vector<std::string> tokens = splitStateTokens(first.saveState());
    ASSERT_EQ(tokens.at(0), "__dpf_program__");
    tokens.at(1) = "8";
    // Without the stored inputs, the program's own values stay.
    const auto begin = std::find(tokens.begin(), tokens.end(), "__dpf_parameters_begin__");
    const auto end = std::find(tokens.begin(), tokens.end(), "__dpf_parameters_end__");
    ASSERT_TRUE(begin != tokens.end() && end != tokens.end());
    tokens.erase(begin, end + 1);

    ClapInstance second(clapModule(), host, kClapId);
    ASSERT_TRUE(second.loadState(joinStateTokens(tokens), 5));
    for (uint32_t index : kProgramParameterOrder)
        EXPECT_EQ(second.value(index), programValue(8, index)) << kParameterTable[index].name;
    EXPECT_EQ(storedValue(splitStateTokens(second.saveState()), "__dpf_program__"), "8");
}

// What a damaged or hostile project file hands over. A stream that does not parse
// (every cut of a saved state, random bytes, sections out of order) is refused and
// leaves the plug-in exactly as it was; an old project's commands are ignored; a
// program the plug-in does not have and a source longer than any path are ignored.
TEST(ClapRestore, HostileStoredStates)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    const std::string otherVoice = folder / "otra voz.wav";
    writeVoiceWav(voice, 0.4, 16000);
    writeVoiceWav(otherVoice, 0.4, 22050);
    const std::string kept = folder / "cancion.txt";
    testkit::writeFile(kept, testkit::Bytes{'l', 'e', 't', 'r', 'a'});

    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_TRUE(p.activate(48000, 1, 512));
    std::vector<std::string> project = splitStateTokens(p.saveState());
    project.at(1) = "4";
    ASSERT_TRUE(replaceStoredState(project, "source", voice));
    ASSERT_TRUE(replaceStoredState(project, "seed", "7"));
    ASSERT_TRUE(p.loadState(joinStateTokens(project)));
    ASSERT_EQ(waitForSettledStatus(p), StatusCode::Ready);
    const std::string before = p.saveState();

    std::mt19937 random(29);
    std::vector<std::string> refused;
    for (size_t cut = 0; cut + 1 < before.size(); ++cut) // the last byte is the null after the terminator
        refused.push_back(before.substr(0, cut));
    for (int i = 0; i < 3000; ++i) {
        std::string bytes(1 + random() % 600, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random() % 4 == 0 ? 0 : 1 + random() % 0xFD);
        if (i % 2 == 0)
            bytes += "\xfe";
        refused.push_back(bytes);
    }
    refused.push_back(joinStateTokens({"__dpf_parameters_begin__", "seed", "3", "__dpf_parameters_end__",
                                       "__dpf_state_begin__", "source", otherVoice, "__dpf_state_end__", "\xfe"}));
    refused.push_back(joinStateTokens({"__dpf_state_begin__", "source", otherVoice, "__dpf_state_end__",
                                       "__dpf_program__", "2", "\xfe"}));
    refused.push_back(joinStateTokens({"__dpf_state_begin__", "source", otherVoice, "\xfe"}));
    size_t accepted = 0;
    for (size_t i = 0; i < refused.size(); ++i) {
        if (p.loadState(refused[i], 1 + i % 600)) {
            ++accepted;
            ADD_FAILURE() << "stream " << i << " of " << refused[i].size() << " bytes was loaded";
        }
    }
    EXPECT_EQ(accepted, 0u);
    EXPECT_EQ(p.saveState(), before) << "a refused stream changed the plug-in";
    EXPECT_EQ(statusOf(p), StatusCode::Ready);
    EXPECT_EQ(p.value(kDirty), 0);

    // An old project, saved when the commands were states: they are skipped, and only its
    // voice renders again. Nothing is written, cancelled or moved.
    ASSERT_TRUE(p.loadState(joinStateTokens(
        {"__dpf_program__", "4", "__dpf_state_begin__", "cancel", "1", "export", kept, "generate", "5", "info",
         "3 100 0 0 0 0 ", "seek", "0.5", "source", otherVoice, "stems", folder / "pistas", "wave", "0.5 ",
         "__dpf_state_end__", "__dpf_parameters_begin__", "seed", "7", "__dpf_parameters_end__", "\xfe"})));
    EXPECT_EQ(waitForSettledStatus(p), StatusCode::Ready) << "not rendered again, or cancelled";
    EXPECT_EQ(testkit::readFile(kept), (testkit::Bytes{'l', 'e', 't', 'r', 'a'}));
    EXPECT_FALSE(std::filesystem::exists(folder / "pistas"));
    StereoSignal audio(512, 1);
    p.process(audio.read(), audio.write(), 512);
    EXPECT_EQ(p.value(kPosition), 0) << "the stored seek moved playback";
    std::vector<std::string> saved = splitStateTokens(p.saveState());
    const auto states = std::find(saved.begin(), saved.end(), "__dpf_state_begin__");
    ASSERT_TRUE(states != saved.end() && states + 3 < saved.end());
    EXPECT_EQ(std::vector<std::string>(states, states + 4),
              (std::vector<std::string>{"__dpf_state_begin__", "source", otherVoice, "__dpf_state_end__"}))
        << "a project stores the voice and nothing that acts";

    // Program 99 and a 64 MB source: the rest of the state loads, and neither is kept.
    std::vector<std::string> huge = saved;
    huge.at(1) = "99";
    ASSERT_TRUE(replaceStoredState(huge, "source", std::string(64 << 20, 'a')));
    ASSERT_TRUE(replaceStoredState(huge, "seed", "8"));
    ASSERT_TRUE(p.loadState(joinStateTokens(huge), 4096));
    EXPECT_EQ(p.value(kSeed), 8);
    saved = splitStateTokens(p.saveState());
    EXPECT_EQ(storedValue(saved, "__dpf_program__"), "4");
    EXPECT_EQ(storedValue(saved, "source"), otherVoice);
}

// Plays `seconds` of the result from its start and returns the output, left then
// right; playback is switched on in the first block.
std::vector<float> playedOutput(ClapInstance& p, double seconds, OutputEvents* reports = nullptr)
{
    InputEvents play;
    play.add(kLoop, 0);
    play.add(kPlay, 1);
    StereoSignal in(1024, 9);
    StereoSignal out(1024, 0);
    std::vector<float> played;
    const int blocks = static_cast<int>(std::ceil(seconds * 48000 / 1024));
    for (int b = 0; b < blocks; ++b) {
        if (reports != nullptr)
            reports->clear();
        p.process(in.read(), out.write(), 1024, b == 0 ? &play : nullptr, reports);
        if (reports != nullptr && !std::isnan(reports->last(kPlay)) && reports->last(kPlay) == 0)
            break;
        for (int c = 0; c < 2; ++c)
            played.insert(played.end(), out.channel(c).begin(), out.channel(c).end());
    }
    return played;
}

// A project opened in the host renders its voice again by itself, with its own
// controls: the host then plays what the user heard when the project was saved,
// without GENERAR, until playback ends and the plug-in switches play off.
TEST(ClapPlugin, AReopenedProjectPlaysWhatWasSavedWithoutGenerar)
{
    ScratchDir folder;
    const std::string voice = folder / "voz con ñ.wav";
    writeVoiceWav(voice, 0.5, 16000);

    ClapHost host;
    ClapInstance first(clapModule(), host, kClapId);
    ASSERT_TRUE(first.activate(48000, 1, 1024));
    std::vector<std::string> project = splitStateTokens(first.saveState());
    ASSERT_TRUE(replaceStoredState(project, "source", voice));
    project.at(1) = "9";
    ASSERT_TRUE(replaceStoredState(project, "seed", "31"));
    ASSERT_TRUE(first.loadState(joinStateTokens(project)));
    ASSERT_EQ(waitForSettledStatus(first), StatusCode::Ready) << "the voice was not rendered again";
    EXPECT_EQ(first.value(kDirty), 0);
    const std::vector<float> heard = playedOutput(first, 1.0);
    const std::string saved = first.saveState();
    first.destroy();

    ClapInstance second(clapModule(), host, kClapId);
    ASSERT_TRUE(second.activate(48000, 1, 1024));
    ASSERT_TRUE(second.loadState(saved, 7));
    ASSERT_EQ(waitForSettledStatus(second), StatusCode::Ready) << "the reopened project was not rendered again";
    EXPECT_EQ(second.value(kDirty), 0);
    EXPECT_EQ(second.value(kSeed), 31);
    const double duration = second.value(kDuration);
    ASSERT_GT(duration, 0.4);
    OutputEvents reports;
    const std::vector<float> reopened = playedOutput(second, duration + 1.0, &reports);
    ASSERT_GE(reopened.size(), heard.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), reopened.begin())) << "not the audio that was saved";
    EXPECT_EQ(second.value(kPlay), 0) << "playback did not end";
    EXPECT_EQ(reports.last(kPlay), 0) << "the end of playback was not reported to the host";
}

TEST(ClapPlugin, AReopenedProjectWhoseVoiceIsGoneSaysWhere)
{
    ScratchDir folder;
    const std::string voice = folder / "movida/voz.wav";
    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_TRUE(p.loadState(storedProject(voice)));
    EXPECT_EQ(waitForSettledStatus(p), StatusCode::Failed);
    // The message that names it is the editor's to show (see the plug-in's own tests).
    EXPECT_EQ(storedValue(splitStateTokens(p.saveState()), "source"), voice) << "the project still names it";
}

TEST(ClapPlugin, DestroyedWhileAGenerationRuns)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 3.0, 22050);

    int destroyedWhileGenerating = 0;
    for (int round = 0; round < 3; ++round) {
        ClapHost host;
        ClapInstance p(clapModule(), host, kClapId);
        ASSERT_TRUE(p.activate(44100, 1, 512));
        ASSERT_TRUE(p.loadState(storedProject(voice)));
        waitFor([&] { return p.value(kProgress) > 0 || statusOf(p) != StatusCode::Generating; });
        StereoSignal audio(512, round);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(p.process(audio.read(), audio.write(), 512), CLAP_PROCESS_CONTINUE);
        if (statusOf(p) == StatusCode::Generating)
            ++destroyedWhileGenerating;
        p.destroy(); // stops processing, deactivates, joins the worker
    }
    EXPECT_GT(destroyedWhileGenerating, 0);
}

} // namespace
