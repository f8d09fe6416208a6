// Time of each vocoder stage on the test voice: 30 s at 48 kHz and 10 s at 16 kHz,
// reported per second of audio on one core. Run as
//   vocoder_bench                 every stage, Google Benchmark's report
//   vocoder_bench --memory        one analysis and one synthesis of 30 s at 48 kHz,
//                                 then the peak resident memory of the process
// The CPU column is the figure to read on a busy machine.

#include "testvoice/TestVoice.h"
#include "vocoder/CheapTrick.h"
#include "vocoder/D4C.h"
#include "vocoder/Harvest.h"
#include "vocoder/Synthesis.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Matrix {
  Matrix(int rows, int columns) : values(static_cast<size_t>(rows) * static_cast<size_t>(columns)) {
    for (int j = 0; j < rows; ++j) pointers.push_back(values.data() + static_cast<size_t>(j) * static_cast<size_t>(columns));
  }
  std::vector<double> values;
  std::vector<double*> pointers;
};

// One analysed voice, built once per (rate, length) and shared by the benchmarks.
struct Analysed {
  Analysed(int rate, double seconds) : sampleRate(rate) {
    TestVoiceOptions options;
    options.seconds = seconds;
    samples = makeTestVoice(rate, options).samples;
    length = static_cast<int>(samples.size());
    InitializeHarvestOption(&harvest);
    harvest.f0_floor = 65.0;
    harvest.f0_ceil = 650.0;
    harvest.frame_period = 5.0;
    frames = GetSamplesForHarvest(rate, length, 5.0);
    positions.resize(static_cast<size_t>(frames));
    f0.resize(static_cast<size_t>(frames));
    InitializeCheapTrickOption(rate, &cheapTrick);
    fftSize = GetFFTSizeForCheapTrick(rate, &cheapTrick);
    InitializeD4COption(&d4c);
    envelope = std::make_unique<Matrix>(frames, fftSize / 2 + 1);
    aperiodicity = std::make_unique<Matrix>(frames, fftSize / 2 + 1);
    runHarvest();
    runCheapTrick();
    runD4C();
  }
  void runHarvest() { Harvest(samples.data(), length, sampleRate, &harvest, positions.data(), f0.data()); }
  void runCheapTrick() {
    CheapTrick(samples.data(), length, sampleRate, positions.data(), f0.data(), frames, &cheapTrick,
               envelope->pointers.data());
  }
  void runD4C() {
    D4C(samples.data(), length, sampleRate, positions.data(), f0.data(), frames, fftSize, &d4c,
        aperiodicity->pointers.data());
  }
  void runSynthesis(std::vector<double>& y) {
    Synthesis(f0.data(), frames, envelope->pointers.data(), aperiodicity->pointers.data(), fftSize,
              5.0, sampleRate, length, y.data());
  }
  double seconds() const { return static_cast<double>(length) / sampleRate; }

  int sampleRate;
  std::vector<double> samples;
  int length = 0, frames = 0, fftSize = 0;
  HarvestOption harvest;
  CheapTrickOption cheapTrick;
  D4COption d4c;
  std::vector<double> positions, f0;
  std::unique_ptr<Matrix> envelope, aperiodicity;
};

Analysed& voice(int rate) {
  static Analysed long48(48000, 30.0);
  static Analysed short16(16000, 10.0);
  return rate == 48000 ? long48 : short16;
}

// Reports the stage's time per second of audio as the counter "per_second".
template <typename Run>
void timeStage(benchmark::State& state, Analysed& v, Run run) {
  for (auto _ : state) run();
  state.counters["per_second"] =
      benchmark::Counter(v.seconds(), benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

void BM_Harvest(benchmark::State& state) {
  Analysed& v = voice(static_cast<int>(state.range(0)));
  timeStage(state, v, [&] { v.runHarvest(); });
}
void BM_CheapTrick(benchmark::State& state) {
  Analysed& v = voice(static_cast<int>(state.range(0)));
  timeStage(state, v, [&] { v.runCheapTrick(); });
}
void BM_D4C(benchmark::State& state) {
  Analysed& v = voice(static_cast<int>(state.range(0)));
  timeStage(state, v, [&] { v.runD4C(); });
}
void BM_Synthesis(benchmark::State& state) {
  Analysed& v = voice(static_cast<int>(state.range(0)));
  std::vector<double> y(static_cast<size_t>(v.length));
  timeStage(state, v, [&] { v.runSynthesis(y); });
}
void BM_AllFourStages(benchmark::State& state) {
  Analysed& v = voice(static_cast<int>(state.range(0)));
  std::vector<double> y(static_cast<size_t>(v.length));
  timeStage(state, v, [&] {
    v.runHarvest();
    v.runCheapTrick();
    v.runD4C();
    v.runSynthesis(y);
  });
}

BENCHMARK(BM_Harvest)->Arg(48000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheapTrick)->Arg(48000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_D4C)->Arg(48000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Synthesis)->Arg(48000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllFourStages)->Arg(48000)->Arg(16000)->Unit(benchmark::kMillisecond);

// What the renderer holds for one analysis and one layer of 30 s at 48 kHz.
int measureMemory() {
  Analysed v(48000, 30.0);
  std::vector<double> y(static_cast<size_t>(v.length));
  v.runSynthesis(y);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory, analysis and one synthesis of 30 s at 48 kHz: %.1f MB\n",
              usage.ru_maxrss / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--memory") == 0) return measureMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
