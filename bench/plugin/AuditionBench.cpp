// Cost of the audio callback while auditioning with compare and no-room on, at
// 48 kHz, for three block sizes. The figure that matters is the share of each
// block's real-time budget (frames / 48000 s) that one call uses.
#include "../../tests/plugin/VoiceFixture.h"

#include "model/ParameterTable.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace morvane;
using namespace morvane::test;

namespace {

struct Auditioning {
    ScratchDir folder;
    EngineHarness h{48000.0};

    Auditioning()
    {
        const std::string voice = folder / "voz.wav";
        writeVoiceWav(voice, 3.0, 48000);
        h.command("source", voice.c_str());
        if (generate(h) != StatusCode::Ready)
            throw std::runtime_error("no result: " + h.info());
        h.set(kLoop, 1.0f);
        h.set(kCompare, 1.0f);
        h.set(kNoRoom, 1.0f);
        h.set(kPlay, 1.0f);
        h.activate();
    }
};

void auditionBlock(benchmark::State& state)
{
    static Auditioning session;
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    std::vector<float> inL(frames, 0.1f), inR(frames, 0.1f), outL(frames), outR(frames);
    const float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    for (auto _ : state) {
        session.h.run(ins, outs, frames);
        benchmark::DoNotOptimize(outL.data());
    }
    const double budget = frames / 48000.0;
    state.counters["budget_share_pct"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * budget / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(auditionBlock)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
