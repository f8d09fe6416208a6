// The host-style stress (tests/common/HostStress.h) through the CLAP entry and the
// framework's CLAP binding: automation in the audio thread's events (the only
// place a CLAP host may send it while processing), a main thread that reads
// values and their texts and saves the state meanwhile, a project that renders
// its voice when it is opened, and stored states, hostile or damaged, read in
// small chunks while audio runs.
#include "ClapFixture.h"
#include "HostStress.h"

#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace morvane::test {

namespace {

// Bytes 0x01 to 0xFD: the stream separates tokens with 0x00, cannot carry 0xFF and
// ends at the byte 0xFE.
constexpr unsigned kHighestStreamByte = 0xFD;

// Every value of a stored state replaced by `text`: the program, the source and each input.
std::string hostileStoredState(const std::vector<std::string>& model, const std::string& text)
{
    std::vector<std::string> tokens = model;
    tokens.at(1) = text;
    replaceStoredState(tokens, "source", text);
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (!isOutputParameter(i))
            replaceStoredState(tokens, kParameterTable[i].symbol, text);
    return joinStateTokens(tokens);
}

} // namespace

class ClapDriver {
public:
    using Value = double;
    static constexpr uint32_t kMaxBlock = 4096;
    static constexpr int kHostChores = 300;
    static constexpr unsigned kHighestTextByte = kHighestStreamByte;
    // The stream's own markers cannot be a stored value.
    static bool storable(const std::string& text) { return text.rfind("__dpf_", 0) != 0; }

    ClapDriver() : instance(clapModule(), host, kClapId) {}

    bool activate(double rate, uint32_t maxBlock) { return instance.activate(rate, 1, maxBlock); }
    void deactivate() { instance.deactivate(); }

    // A plain CLAP host, without the editor, makes the plug-in render only by
    // opening a project that holds a voice.
    void startRendering(const std::string& voice)
    {
        voice_ = voice;
        EXPECT_TRUE(instance.loadState(storedProject(voice), 1 + (opened++ * 37) % 64));
    }

    double value(uint32_t index) const { return instance.value(index); }

    void automate(uint32_t index, Value value) { events.add(index, value); }

    long process(const float* const in[2], float* const out[2], uint32_t frames)
    {
        OutputEvents reports;
        const clap_process_status status =
            instance.process(in, out, frames, events.empty() ? nullptr : &events, &reports);
        events.clear();
        if (status != CLAP_PROCESS_CONTINUE)
            return static_cast<long>(frames) * 2;
        long bad = 0;
        for (const OutputEvents::Value& v : reports.values)
            bad += std::isfinite(v.value) ? 0 : 1;
        return bad;
    }

    // Reads a value and its text, and now and then saves the project.
    void hostChore(bool, int step, std::mt19937& random)
    {
        char text[256];
        const uint32_t index = random() % kParameterCount;
        instance.params()->value_to_text(instance.get(), index, instance.value(index), text, sizeof(text));
        if (step % 10 == 0) {
            const std::string saved = instance.saveState(1 + random() % 100);
            ASSERT_FALSE(saved.empty());
            EXPECT_EQ(storedValue(splitStateTokens(saved), "source"), voice_);
        }
    }

    void reopen(std::mt19937& random)
    {
        const std::string saved = instance.saveState();
        EXPECT_TRUE(instance.loadState(saved, 1 + random() % 600));
    }

    // One state per text, then what a broken host or a damaged file hands over:
    // raw bytes, cut streams and sections out of order.
    std::vector<std::string> hostileStates(const std::vector<std::string>& texts, std::mt19937& random)
    {
        const std::vector<std::string> model = splitStateTokens(instance.saveState());
        std::vector<std::string> states;
        for (const std::string& text : texts)
            states.push_back(hostileStoredState(model, text));
        for (int i = 0; i < scaled(20); ++i)
            states.push_back(randomBytes(random, 1 + random() % 2000, kHighestStreamByte));
        const std::string whole = joinStateTokens(model);
        for (size_t cut : {size_t{1}, size_t{16}, whole.size() / 2, whole.size() - 2})
            states.push_back(whole.substr(0, cut));
        states.push_back(joinStateTokens({"__dpf_parameters_begin__", "mode", "3", "__dpf_parameters_end__",
                                          "__dpf_state_begin__", "source", "x", "__dpf_state_end__",
                                          "__dpf_program__", "4", "\xfe"}));
        return states;
    }

    bool restore(const std::string& state, std::mt19937& random, bool failing)
    {
        const size_t chunk = random() % 3 == 0 ? 0 : 1 + random() % 700;
        return instance.loadState(state, chunk, failing ? state.size() / 2 : SIZE_MAX);
    }

    std::string storedSource() const { return storedValue(splitStateTokens(instance.saveState()), "source"); }

    // Every value still has the text a host shows for it.
    void expectReadableReports(const std::string& when) const
    {
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            char text[256] = "";
            EXPECT_TRUE(instance.params()->value_to_text(instance.get(), i, instance.value(i), text, sizeof(text)))
                << when << ": parameter " << i;
        }
    }

private:
    ClapHost host;
    ClapInstance instance;
    InputEvents events; // audio thread
    std::string voice_;
    int opened = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(HostStress, HostStress, ClapDriver);

} // namespace morvane::test
