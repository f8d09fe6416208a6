// Fast checks of every vocoder call, also run under the sanitizers: the frame and
// FFT arithmetic the renderer relies on, finite results on hostile input, silence
// and noise read as unvoiced, exact output length, repeatable output, clean bands
// kept clean in analysis and synthesis, and the FFT helper shared between threads.

#include "VoiceAnalysis.h"
#include "testvoice/TestVoice.h"
#include "vocoder/CheapTrick.h"
#include "vocoder/D4C.h"
#include "vocoder/Fft.h"
#include "vocoder/Harvest.h"
#include "vocoder/Synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct FrameArithmetic {
  int sampleRate;
  int length;
  int frames;
  int fftSize;
};

static constexpr FrameArithmetic kArithmetic[] = {
    {16000, 16000, 201, 1024}, {22050, 22050, 201, 1024}, {44100, 44100, 201, 2048},
    {48000, 48000, 201, 2048}, {16000, 1600, 21, 1024},    {44100, 4410, 21, 2048},
    {48000, 1, 1, 2048},       {22050, 110, 1, 1024},      {22050, 111, 2, 1024},
    {32000, 32000, 201, 2048}, {48000, 1440000, 6001, 2048},
};

TEST(VocoderArithmetic, FrameCountAndFftSizeFollowTheRenderersTable) {
  for (const FrameArithmetic& c : kArithmetic) {
    SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz, " + std::to_string(c.length) + " samples");
    EXPECT_EQ(GetSamplesForHarvest(c.sampleRate, c.length, 5.0), c.frames);
    CheapTrickOption option;
    InitializeCheapTrickOption(c.sampleRate, &option);
    EXPECT_EQ(option.fft_size, c.fftSize);
    EXPECT_EQ(GetFFTSizeForCheapTrick(c.sampleRate, &option), c.fftSize);
  }
}

TEST(VocoderArithmetic, OptionDefaults) {
  HarvestOption harvest;
  InitializeHarvestOption(&harvest);
  EXPECT_EQ(harvest.f0_floor, 71.0);
  EXPECT_EQ(harvest.f0_ceil, 800.0);
  EXPECT_EQ(harvest.frame_period, 5.0);
  CheapTrickOption cheapTrick;
  InitializeCheapTrickOption(48000, &cheapTrick);
  EXPECT_EQ(cheapTrick.q1, -0.15);
  EXPECT_EQ(cheapTrick.f0_floor, 71.0);
  D4COption d4c;
  InitializeD4COption(&d4c);
  EXPECT_EQ(d4c.threshold, 0.85);
}

TEST(VocoderArithmetic, FramePositionsAreFiveMillisecondsApart) {
  const TestVoice voice = makeSungPhrase(16000);
  const VoiceAnalysis a = analyseVoice(voice.samples, 16000);
  ASSERT_EQ(a.positions.size(), voice.f0.size());
  for (size_t j = 0; j < a.positions.size(); ++j) EXPECT_DOUBLE_EQ(a.positions[j], j * 0.005);
}

// Hostile inputs of 0.4 s at 16 kHz.
struct HostileInput {
  const char* name;
  std::vector<double> (*make)(int length, int sampleRate);
};

std::vector<double> squareWave(int length, int sampleRate) {
  std::vector<double> x(static_cast<size_t>(length));
  for (int n = 0; n < length; ++n) x[static_cast<size_t>(n)] = std::fmod(n * 110.0 / sampleRate, 1.0) < 0.5 ? 1.0 : -1.0;
  return x;
}
std::vector<double> click(int length, int) {
  std::vector<double> x(static_cast<size_t>(length), 0.0);
  x[static_cast<size_t>(length / 2)] = 1.0;
  return x;
}
std::vector<double> directCurrent(int length, int) { return std::vector<double>(static_cast<size_t>(length), 0.5); }
std::vector<double> silence(int length, int) { return std::vector<double>(static_cast<size_t>(length), 0.0); }
std::vector<double> whisperQuietVoice(int length, int sampleRate) {
  TestVoiceOptions options;
  options.seconds = static_cast<double>(length) / sampleRate;
  options.peak = std::pow(10.0, -90.0 / 20.0);
  std::vector<double> x = makeTestVoice(sampleRate, options).samples;
  x.resize(static_cast<size_t>(length), 0.0);
  return x;
}

static constexpr HostileInput kHostileInputs[] = {
    {"full-scale square wave", squareWave}, {"single click", click},
    {"DC", directCurrent},                  {"silence", silence},
    {"voice at -90 dBFS", whisperQuietVoice},
};

bool allFinite(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

TEST(VocoderOnHostileInput, EveryCallStaysFiniteAndInRange) {
  constexpr int rate = 16000;
  constexpr int length = 6400;
  for (const HostileInput& input : kHostileInputs) {
    SCOPED_TRACE(input.name);
    const std::vector<double> x = input.make(length, rate);
    const VoiceAnalysis a = analyseVoice(x, rate);
    for (double f : a.f0) {
      ASSERT_TRUE(f == 0.0 || (f >= 65.0 && f <= 650.0)) << f;
    }
    for (size_t j = 0; j < a.f0.size(); ++j) {
      for (double e : a.envelope.rows[j]) ASSERT_TRUE(std::isfinite(e) && e > 0.0) << e;
      for (double p : a.aperiodicity.rows[j]) ASSERT_TRUE(p >= 0.001 && p <= 0.999999999999) << p;
    }
    const std::vector<double> y = resynthesise(a, a.f0, a.envelope, length);
    EXPECT_TRUE(allFinite(y));
    // The same envelope driven at a fixed pitch, voiced throughout.
    std::vector<double> sung(a.f0.size(), 220.0);
    EXPECT_TRUE(allFinite(resynthesise(a, sung, a.envelope, length)));
  }
}

TEST(VocoderOnHostileInput, SilenceAndDcAreUnvoicedAndPureNoise) {
  for (const HostileInput& input : {kHostileInputs[2], kHostileInputs[3]}) {
    SCOPED_TRACE(input.name);
    const VoiceAnalysis a = analyseVoice(input.make(8000, 16000), 16000);
    for (size_t j = 0; j < a.f0.size(); ++j) {
      EXPECT_EQ(a.f0[j], 0.0);
      for (double p : a.aperiodicity.rows[j]) ASSERT_GT(p, 0.99);
    }
  }
}

TEST(VocoderOnNoise, WhiteNoiseIsUnvoicedAndAperiodicEvenWhenToldItIsVoiced) {
  constexpr int rate = 16000, length = 16000;
  std::vector<double> x(length);
  std::uint64_t state = 12345;
  for (double& v : x) {  // uniform noise, xorshift
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    v = 0.3 * (static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5);
  }
  const VoiceAnalysis a = analyseVoice(x, rate);
  int voiced = 0;
  for (double f : a.f0) voiced += f > 0.0;
  EXPECT_EQ(voiced, 0);

  // Forced to a pitch, steady or gliding, the voicing guard still finds the noise
  // unvoiced in every frame: every bin pure noise. The guard reads the periodicity at
  // the best pitch near the track's, which must not let noise through.
  struct FakeTrack {
    double low, high;  // Hz, gliding linearly from low to high over the frames
  };
  for (const FakeTrack track : {FakeTrack{80.0, 80.0}, FakeTrack{180.0, 180.0}, FakeTrack{520.0, 520.0},
                                FakeTrack{110.0, 440.0}}) {
    std::vector<double> pitch(a.f0.size());
    for (size_t j = 0; j < pitch.size(); ++j)
      pitch[j] = track.low + (track.high - track.low) * static_cast<double>(j) / static_cast<double>(pitch.size() - 1);
    Matrix aperiodicity(static_cast<int>(pitch.size()), a.fftSize / 2 + 1);
    D4COption option;
    InitializeD4COption(&option);
    D4C(x.data(), length, rate, a.positions.data(), pitch.data(), static_cast<int>(pitch.size()),
        a.fftSize, &option, aperiodicity.data());
    for (size_t j = 0; j < pitch.size(); ++j)
      for (double p : aperiodicity.rows[j])
        ASSERT_EQ(p, 0.999999999999) << "frame " << j << " at " << pitch[j] << " Hz";
  }
}

TEST(VocoderSynthesis, WritesExactlyTheRequestedSamplesAndRepeatsItself) {
  const TestVoice voice = makeSungPhrase(16000);
  const VoiceAnalysis a = analyseVoice(voice.samples, 16000);
  const int length = static_cast<int>(voice.samples.size()) - 1234;
  std::vector<double> y(static_cast<size_t>(length) + 64, 7.0);
  Synthesis(a.f0.data(), static_cast<int>(a.f0.size()), a.envelope.data(), a.aperiodicity.data(),
            a.fftSize, 5.0, 16000, length, y.data());
  for (int i = length; i < length + 64; ++i) ASSERT_EQ(y[static_cast<size_t>(i)], 7.0);
  y.resize(static_cast<size_t>(length));
  EXPECT_TRUE(allFinite(y));
  const std::vector<double> again = resynthesise(a, a.f0, a.envelope, length);
  EXPECT_EQ(again, y);
  // Longer than the analysis: the last frame holds, nothing is read past the end.
  EXPECT_TRUE(allFinite(resynthesise(a, a.f0, a.envelope, length + 16000)));
}

// The scale contract between the stages, on a flat envelope where nothing but the
// calibration can go wrong: the resynthesised power is the envelope's at every pitch,
// and the envelope read back from it is the one that went in.
TEST(VocoderCalibration, FlatEnvelopeKeepsItsLevelAtEveryPitch) {
  constexpr int rate = 16000, length = 8000, frames = 101, fftSize = 1024, bins = fftSize / 2 + 1;
  const std::vector<double> flat(bins, 1e-4), clean(bins, 0.001), noisy(bins, 0.999999999999);
  for (double pitch : {0.0, 80.0, 150.0, 300.0, 600.0}) {
    SCOPED_TRACE(pitch);
    std::vector<const double*> envelope(frames, flat.data());
    std::vector<const double*> aperiodicity(frames, pitch > 0.0 ? clean.data() : noisy.data());
    std::vector<double> f0(frames, pitch), y(length);
    Synthesis(f0.data(), frames, envelope.data(), aperiodicity.data(), fftSize, 5.0, rate, length,
              y.data());
    double power = 0.0;
    for (int n = length / 4; n < 3 * length / 4; ++n) power += y[static_cast<size_t>(n)] * y[static_cast<size_t>(n)];
    power /= length / 2;
    EXPECT_NEAR(10.0 * std::log10(power / 1e-4), 0.0, pitch > 0.0 ? 0.2 : 0.5);

    // Read back over 40 frames: one short noise frame alone scatters by several dB.
    constexpr int readFrames = 40;
    CheapTrickOption option;
    InitializeCheapTrickOption(rate, &option);
    Matrix readBack(readFrames, bins);
    std::vector<double> times(readFrames), pitches(readFrames, pitch);
    for (int j = 0; j < readFrames; ++j) times[static_cast<size_t>(j)] = 0.15 + 0.005 * j;
    CheapTrick(y.data(), length, rate, times.data(), pitches.data(), readFrames, &option, readBack.data());
    for (int hz : {500, 1500, 3000, 6000}) {
      double mean = 0.0;
      for (const auto& row : readBack.rows) mean += row[static_cast<size_t>(hz * fftSize / rate)] / readFrames;
      EXPECT_NEAR(10.0 * std::log10(mean / 1e-4), 0.0, pitch > 0.0 ? 0.5 : 1.5) << hz << " Hz";
    }
  }
}

TEST(VocoderSynthesis, AnalysisIsRepeatable) {
  const TestVoice voice = makeSungPhrase(22050);
  const VoiceAnalysis a = analyseVoice(voice.samples, 22050);
  const VoiceAnalysis b = analyseVoice(voice.samples, 22050);
  EXPECT_EQ(a.f0, b.f0);
  EXPECT_EQ(a.envelope.rows, b.envelope.rows);
  EXPECT_EQ(a.aperiodicity.rows, b.aperiodicity.rows);
}

TEST(FftHelper, ForwardThenInverseGivesBackTheSignalTimesItsSize) {
  for (int size : {16, 1024, 2048, 4096}) {
    Fft fft(size);
    std::vector<double> x(static_cast<size_t>(size));
    for (int n = 0; n < size; ++n) x[static_cast<size_t>(n)] = std::sin(0.1 * n) + 0.01 * n;
    std::copy(x.begin(), x.end(), fft.waveform());
    fft.forward();
    EXPECT_NEAR(fft.spectrum()[0].real(), [&] { double s = 0; for (double v : x) s += v; return s; }(), 1e-9);
    fft.inverse();
    for (int n = 0; n < size; ++n) ASSERT_NEAR(fft.waveform()[n] / size, x[static_cast<size_t>(n)], 1e-12);
  }
}

// Several plug-in instances analyse at once: plans of a size nobody has used yet are
// made by whichever thread comes first and shared by all.
TEST(FftHelper, ThreadsShareThePlansOfOneSize) {
  constexpr int threads = 4;
  std::vector<double> peak(threads, 0.0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &peak] {
      for (int round = 0; round < 20; ++round) {
        Fft fft(640);  // a size no other test uses
        for (int n = 0; n < 640; ++n) fft.waveform()[n] = std::cos(2.0 * kPi * 10.0 * n / 640.0);
        fft.forward();
        peak[static_cast<size_t>(t)] = std::abs(fft.spectrum()[10]);
      }
    });
  }
  for (auto& w : workers) w.join();
  for (double p : peak) EXPECT_NEAR(p, 320.0, 1e-9);
}

TEST(TestVoiceTruth, HasOneTruthValuePerAnalysisFrame) {
  for (int rate : {16000, 22050, 44100, 48000}) {
    const TestVoice voice = makeSungPhrase(rate);
    EXPECT_EQ(voice.sampleRate, rate);
    EXPECT_EQ(static_cast<int>(voice.f0.size()),
              GetSamplesForHarvest(rate, static_cast<int>(voice.samples.size()), 5.0));
    ASSERT_EQ(voice.voiced.size(), voice.f0.size());
    int voiced = 0;
    for (size_t j = 0; j < voice.f0.size(); ++j) {
      EXPECT_EQ(voice.voiced[j], voice.f0[j] > 0.0);
      voiced += voice.voiced[j];
    }
    EXPECT_GT(voiced, static_cast<int>(voice.f0.size() / 2));
    EXPECT_LT(voiced, static_cast<int>(voice.f0.size()));
  }
  // Same seed, same voice; a longer request repeats the melody.
  EXPECT_EQ(makeSungPhrase(16000, 3).samples, makeSungPhrase(16000, 3).samples);
  EXPECT_NE(makeSungPhrase(16000, 3).samples, makeSungPhrase(16000, 4).samples);
  TestVoiceOptions longer;
  longer.seconds = 12.0;
  EXPECT_EQ(makeTestVoice(16000, longer).samples.size(), 192000u);
}

// The room of the test voices: an impulse comes back as itself plus a tail that holds
// the asked share of its energy and falls by 60 dB over the decay time.
TEST(TestVoiceRoom, TailHasTheAskedLevelAndDecay) {
  constexpr int rate = 16000;
  std::vector<double> click(static_cast<size_t>(rate), 0.0);
  click[100] = 1.0;
  const std::vector<double> wet = withRoom(click, rate, 0.5, 6.0, 3);
  ASSERT_EQ(wet.size(), click.size());
  EXPECT_NEAR(wet[100], 1.0, 0.02) << "the direct sound";
  auto energy = [&](int from, int to) {
    double sum = 0.0;
    for (int n = from; n < to; ++n) sum += wet[static_cast<size_t>(n)] * wet[static_cast<size_t>(n)];
    return sum;
  };
  EXPECT_NEAR(10.0 * std::log10(energy(101, rate)), -6.0, 0.3) << "direct-to-room ratio";
  // 0.1 s to 0.2 s after the click against 0.2 s to 0.3 s: 12 dB per 0.1 s.
  const double step = 10.0 * std::log10(energy(100 + rate / 10, 100 + rate / 5) /
                                        energy(100 + rate / 5, 100 + 3 * rate / 10));
  EXPECT_NEAR(step, 12.0, 2.0);
  EXPECT_EQ(withRoom(click, rate, 0.5, 6.0, 3), wet) << "repeatable";
}

// A room whose bass rings longer: under 400 Hz the tail falls by 60 dB over the bass's
// own decay time, above it over the room's, and the direct-to-room ratio holds.
TEST(TestVoiceRoom, BassRingsForItsOwnDecayTime) {
  constexpr int rate = 16000;
  std::vector<double> click(static_cast<size_t>(rate), 0.0);
  click[100] = 1.0;
  const std::vector<double> wet = withRoom(click, rate, 0.4, 6.0, 3, 0.8);
  // The tail's bass (under about 100 Hz) and treble (over about 2 kHz), each through
  // two one-pole filters.
  auto lowPass = [&](double hz) {
    std::vector<double> out(wet.size(), 0.0);
    const double a = std::exp(-2.0 * 3.14159265358979 * hz / rate);
    double b1 = 0.0, b2 = 0.0;
    for (size_t n = 101; n < wet.size(); ++n) {
      b1 = (1.0 - a) * wet[n] + a * b1;
      b2 = (1.0 - a) * b1 + a * b2;
      out[n] = b2;
    }
    return out;
  };
  const std::vector<double> bass = lowPass(100.0);
  std::vector<double> treble = lowPass(2000.0);
  for (size_t n = 101; n < wet.size(); ++n) treble[n] = wet[n] - treble[n];
  auto energy = [](const std::vector<double>& x, int from, int to) {
    double sum = 0.0;
    for (int n = from; n < to; ++n) sum += x[static_cast<size_t>(n)] * x[static_cast<size_t>(n)];
    return sum;
  };
  EXPECT_NEAR(10.0 * std::log10(energy(wet, 101, rate)), -6.0, 0.3) << "direct-to-room ratio";
  // Per 0.1 s from 0.1 s to 0.3 s after the click: 60 dB over 0.8 s and over 0.4 s.
  auto fall = [&](const std::vector<double>& x) {
    return 10.0 * std::log10(energy(x, 100 + rate / 10, 100 + rate / 5) / energy(x, 100 + rate / 5, 100 + 3 * rate / 10));
  };
  EXPECT_NEAR(fall(bass), 7.5, 2.0);
  EXPECT_NEAR(fall(treble), 15.0, 2.0);
}

}  // namespace

// A band the aperiodicity reads as clean carries no hiss between its harmonics: the
// floor reading only says the noise is too weak to measure.
TEST(VocoderSynthesis, CleanReadingLeavesTheGapsBetweenHarmonicsEmpty) {
  constexpr int rate = 16000, length = 16000, frames = 201, fftSize = 1024, bins = fftSize / 2 + 1;
  constexpr double pitch = 200.0;
  const std::vector<double> flat(bins, 1e-4), clean(bins, 0.001);
  std::vector<const double*> envelope(frames, flat.data()), aperiodicity(frames, clean.data());
  std::vector<double> f0(frames, pitch), y(length);
  Synthesis(f0.data(), frames, envelope.data(), aperiodicity.data(), fftSize, 5.0, rate, length, y.data());
  constexpr int size = 8192;
  Fft fft(size);
  for (int i = 0; i < size; ++i)
    fft.waveform()[i] = (0.5 - 0.5 * std::cos(2.0 * kPi * (i + 0.5) / size)) * y[static_cast<size_t>(4000 + i)];
  fft.forward();
  double harmonics = 0.0, gaps = 0.0;
  for (int h = 2; h * pitch < 6000.0; ++h) {
    harmonics += std::norm(fft.spectrum()[static_cast<int>(std::lround(h * pitch * size / rate))]);
    gaps += std::norm(fft.spectrum()[static_cast<int>(std::lround((h + 0.5) * pitch * size / rate))]);
  }
  RecordProperty("gap_db", std::to_string(10.0 * std::log10(gaps / harmonics)));
  EXPECT_LT(10.0 * std::log10(gaps / harmonics), -70.0);
}

// Gaps holding something that is not noise (a partial that moved within the window,
// a click) leave the harmonics around them periodic, and the frame voiced: one stray
// partial as loud as the harmonics, or two at twice their level in neighbouring bands
// (which used to turn the whole frame into whisper).
TEST(VocoderAperiodicity, StrayPartialsInAFewGapsLeaveTheVoicePeriodic) {
  constexpr int rate = 16000, length = 16000;
  constexpr double pitch = 150.0;
  struct Case {
    std::vector<double> strays;  // positions in harmonic numbers
    double amplitude;            // against the harmonics'
    std::vector<int> judged;     // harmonics whose aperiodicity must stay low
  };
  const Case cases[] = {{{8.5}, 1.0, {6, 7, 10, 11}}, {{8.5, 14.5}, 2.0, {2, 3, 4, 11, 12}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strays.size());
    std::vector<double> x(length);
    std::uint64_t state = 99;
    for (int n = 0; n < length; ++n) {
      double v = 0.0;
      for (int h = 1; h * pitch < 4000.0; ++h) v += 0.05 * std::sin(2.0 * kPi * h * pitch * n / rate);
      for (double stray : c.strays) v += c.amplitude * 0.05 * std::sin(2.0 * kPi * stray * pitch * n / rate);
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      v += 0.002 * (static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5);
      x[static_cast<size_t>(n)] = v;
    }
    const int frames = GetSamplesForHarvest(rate, length, 5.0);
    CheapTrickOption cheapTrick;
    InitializeCheapTrickOption(rate, &cheapTrick);
    const int bins = cheapTrick.fft_size / 2 + 1;
    std::vector<double> times(static_cast<size_t>(frames)), f0(static_cast<size_t>(frames), pitch);
    for (int j = 0; j < frames; ++j) times[static_cast<size_t>(j)] = 0.005 * j;
    Matrix aperiodicity(frames, bins);
    D4COption option;
    InitializeD4COption(&option);
    D4C(x.data(), length, rate, times.data(), f0.data(), frames, cheapTrick.fft_size, &option, aperiodicity.data());
    double worst = 0.0;
    for (int j = 40; j < frames - 40; ++j)
      for (int h : c.judged)
        worst = std::max(worst, aperiodicity.rows[static_cast<size_t>(j)][static_cast<size_t>(std::lround(h * pitch * cheapTrick.fft_size / rate))]);
    RecordProperty("worst_aperiodicity", std::to_string(worst));
    EXPECT_LT(worst, 0.05);
  }
}
