// The built MorvaneCorlinde.clap in our own CLAP test host: the entry, the factory
// and the descriptor, the ports and parameters as a host lists them, audio blocks
// at the common host rates, values the host sets and the plug-in reports back, the
// stored state (program, states, inputs) through streams that move a few bytes at
// a time, a generation started from a stored project, and destroying the plug-in
// while that generation runs.
#include "ClapFixture.h"

#include "model/ParameterTable.h"
#include "model/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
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
        // A restored source: the voice counts as imported and the result is stale.
        EXPECT_EQ(second.value(kStatus), 1) << chunk;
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

// A stored project that asks for a generation: the worker renders, the host then
// auditions the result (the output is no longer the input) until playback ends and
// the plug-in switches play off, which the host hears of.
TEST(ClapPlugin, GenerationFromAStoredProjectIsAuditionedUntilPlaybackEnds)
{
    ScratchDir folder;
    const std::string voice = folder / "voz con ñ.wav";
    writeVoiceWav(voice, 0.5, 16000);

    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_TRUE(p.activate(48000, 1, 1024));
    ASSERT_TRUE(p.loadState(storedStateThatGenerates(voice)));
    ASSERT_EQ(waitForSettledStatus(p), 3) << "the generation did not finish";
    EXPECT_EQ(p.value(kDirty), 0);
    const double duration = p.value(kDuration);
    ASSERT_GT(duration, 0.4);

    InputEvents play;
    play.add(kPlay, 1);
    OutputEvents reports;
    StereoSignal in(1024, 9);
    StereoSignal out(1024, 0);
    bool changed = false;
    double lastPlay = NAN;
    const int blocks = static_cast<int>(std::ceil((duration + 1.0) * 48000 / 1024));
    for (int b = 0; b < blocks; ++b) {
        reports.clear();
        p.process(in.read(), out.write(), 1024, b == 0 ? &play : nullptr, &reports);
        changed = changed || !out.bitEqual(in);
        if (!std::isnan(reports.last(kPlay)))
            lastPlay = reports.last(kPlay);
    }
    EXPECT_TRUE(changed) << "the result was never heard";
    EXPECT_EQ(p.value(kPlay), 0) << "playback did not end";
    EXPECT_EQ(lastPlay, 0) << "the end of playback was not reported to the host";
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
        ASSERT_TRUE(p.loadState(storedStateThatGenerates(voice)));
        waitFor([&] { return p.value(kProgress) > 0 || p.value(kStatus) != 2; });
        StereoSignal audio(512, round);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(p.process(audio.read(), audio.write(), 512), CLAP_PROCESS_CONTINUE);
        if (p.value(kStatus) == 2)
            ++destroyedWhileGenerating;
        p.destroy(); // stops processing, deactivates, joins the worker
    }
    EXPECT_GT(destroyedWhileGenerating, 0);
}

} // namespace
