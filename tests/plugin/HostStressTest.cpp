// The host-style stress (tests/common/HostStress.h) on the engine as the command
// line drives it, without any framework: the editor's import and GENERAR, the
// host's main thread automating too, and a stored project's values handed over
// one by one, each parsed as the VST3 binding parses it.
#include "HostStress.h"

#include "MorvaneEngine.h"
#include "model/InfoText.h"
#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace morvane::test {

class EngineDriver {
public:
    using Value = float;
    static constexpr uint32_t kMaxBlock = 8192;
    static constexpr int kHostChores = 3000;
    static constexpr unsigned kHighestTextByte = 0xFF;
    static bool storable(const std::string&) { return true; }

    bool activate(double sampleRate, uint32_t)
    {
        rate = sampleRate;
        engine.activate();
        return true;
    }
    void deactivate() {}

    void startRendering(const std::string& voice)
    {
        engine.command("source", voice.c_str());
        engine.command("generate", std::to_string(++presses).c_str());
    }

    double value(uint32_t index) const { return engine.parameterValue(index); }

    void automate(uint32_t index, Value value) { engine.setParameterValue(index, value); }

    long process(const float* const in[2], float* const out[2], uint32_t frames)
    {
        engine.process(in, out, frames, rate);
        long bad = 0;
        const uint64_t changed = engine.takeChangedParameters();
        for (uint32_t i = 0; i < kParameterCount; ++i)
            if ((changed & (uint64_t{1} << i)) != 0 && !std::isfinite(engine.parameterValue(i)))
                ++bad;
        return bad;
    }

    // The host's user-interface thread automates too.
    void hostChore(bool auditionOnly, int, std::mt19937& random)
    {
        const uint32_t index = auditionOnly ? kAuditionControls[random() % 6] : randomInput(random);
        engine.setParameterValue(index, hostileValue<Value>(index, random));
    }

    void reopen(std::mt19937&) { engine.restoreSource(engine.sourcePath().c_str()); }

    std::vector<std::string> hostileStates(const std::vector<std::string>& texts, std::mt19937&) { return texts; }

    // A stored project whose every value is `text`, applied as the VST3 binding
    // restores one: the program (a whole number, skipped when negative), the
    // source, then every input parsed as the binding parses it (whole numbers for
    // integer inputs, decimal numbers in the C locale for the others).
    bool restore(const std::string& text, std::mt19937&, bool)
    {
        const int program = std::atoi(text.c_str());
        if (program >= 0)
            engine.loadProgram(static_cast<uint32_t>(program));
        engine.restoreSource(text.c_str());
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            if (isOutputParameter(i))
                continue;
            const double value = isIntegerParameter(i) ? std::atoi(text.c_str()) : std::atof(text.c_str());
            engine.setParameterValue(i, static_cast<float>(value));
        }
        return true;
    }

    std::string storedSource() const { return engine.sourcePath(); }

    // The report still reads as the editor reads it.
    void expectReadableReports(const std::string& when) const
    {
        const std::string info = engine.infoText();
        InfoReport report;
        ASSERT_TRUE(parseInfoText(info.c_str(), report)) << when << ": " << info.substr(0, 80);
        EXPECT_TRUE(report.status >= 0 && report.status <= 9) << when << ": " << info.substr(0, 80);
    }

private:
    MorvaneEngine engine;
    double rate = 48000.0;
    int presses = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(HostStress, HostStress, EngineDriver);

} // namespace morvane::test
