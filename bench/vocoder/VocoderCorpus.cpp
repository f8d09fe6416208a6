// The vocoder on a folder of recorded and synthetic voices, the way the renderer
// runs it (f0 search 65-650 Hz, 5 ms frames, q1 -0.15, aperiodicity threshold 0.85):
// for every WAV the unchanged resynthesis and its f0 track, and for every source take
// that has true transposed takes beside it (NAME-t+4.wav, NAME-t+7.wav, NAME-t-12.wav)
// the resynthesis with every f0 times 2^(st/12). Outputs are 16-bit WAVs with the rate
// and length of their input, so any ruler can score them.
//
//   vocoder_corpus VOICES OUT [--only TEXT] [--periodic] [--dump]
//     --only TEXT  only the files whose name contains TEXT
//     --periodic   also NAME-periodic.wav and NAME-periodic-shift+4.wav...: the round trip
//                  and the shifts with the voiced frames' aperiodicity at its floor
//                  (harmonics only), to split periodic from noise power
//     --dump       also NAME.env and NAME.ap: the analysed envelope and aperiodicity,
//                  float64 rows of fft_size / 2 + 1 values
//     --envelope-from DIR
//                  where DIR/NAME.env exists (float64 rows as above), its rows replace
//                  the analysed envelope wherever they are positive: an oracle envelope
//                  of a synthetic voice, to tell the envelope's errors from the rest;
//                  DIR/NAME.ap likewise replaces the aperiodicity
//   vocoder_corpus --test-voices DIR
//     writes the project's own test voices there (WAV and .f0 truth, their true takes
//     4 and 7 semitones up and an octave down), a second corpus for the same tables
//   vocoder_corpus --room VOICES [OUT]
//     f0 figures (gross, fine, voicing) of every synthetic voice with a .f0 truth, dry
//     and with a room added (0.5 s decay, 6 dB direct-to-room), and of the project's
//     test voices likewise, then the real recordings scored against their own dry
//     track; with OUT, the voices dry and in the room and their f0 tracks; --seed N
//     draws another room of the same size (7 by default), so that a change is not
//     judged on one room's reflections alone; --bass SECONDS lets the room's bass
//     (under about 400 Hz) ring that long instead, as most rooms do
//
// corpus_tables.py runs this and scores the outputs with the shared rulers.

#include "testvoice/TestVoice.h"
#include "vocoder/CheapTrick.h"
#include "vocoder/D4C.h"
#include "vocoder/Harvest.h"
#include "vocoder/Synthesis.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Wav {
  int rate = 0;
  std::vector<double> samples;  // mono
};

std::uint32_t readU32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t readU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// 16- or 24-bit integer PCM, channels averaged.
Wav readWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    throw std::runtime_error("not a WAV: " + path);
  int channels = 0, bits = 0;
  Wav wav;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = readU32(&bytes[at + 4]);
    const unsigned char* body = &bytes[at + 8];
    if (at + 8 + size > bytes.size()) break;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
      channels = readU16(body + 2);
      wav.rate = static_cast<int>(readU32(body + 4));
      bits = readU16(body + 14);
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      if (channels < 1 || (bits != 16 && bits != 24)) throw std::runtime_error("unsupported WAV: " + path);
      const int width = bits / 8;
      const size_t frames = size / static_cast<size_t>(width * channels);
      wav.samples.resize(frames);
      for (size_t i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
          const unsigned char* s = body + (i * static_cast<size_t>(channels) + static_cast<size_t>(c)) * static_cast<size_t>(width);
          std::int32_t v = width == 2 ? static_cast<std::int16_t>(readU16(s))
                                      : static_cast<std::int32_t>((s[0] << 8 | s[1] << 16 | static_cast<std::uint32_t>(s[2]) << 24)) >> 8;
          sum += v / (width == 2 ? 32768.0 : 8388608.0);
        }
        wav.samples[i] = sum / channels;
      }
      return wav;
    }
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error("no audio in " + path);
}

// 16-bit mono; returns the number of samples that hit full scale.
int writeWav(const std::string& path, const std::vector<double>& y, int rate) {
  std::vector<unsigned char> out(44 + 2 * y.size());
  auto put32 = [&](size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i)); };
  auto put16 = [&](size_t at, std::uint16_t v) { out[at] = static_cast<unsigned char>(v); out[at + 1] = static_cast<unsigned char>(v >> 8); };
  auto putText = [&](size_t at, const char* text) { for (size_t i = 0; text[i] != '\0'; ++i) out[at + i] = static_cast<unsigned char>(text[i]); };
  putText(0, "RIFF");
  put32(4, static_cast<std::uint32_t>(36 + 2 * y.size()));
  putText(8, "WAVEfmt ");
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, static_cast<std::uint32_t>(rate));
  put32(28, static_cast<std::uint32_t>(2 * rate));
  put16(32, 2);
  put16(34, 16);
  putText(36, "data");
  put32(40, static_cast<std::uint32_t>(2 * y.size()));
  int clipped = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    const double v = std::round(y[i] * 32767.0);
    const double c = std::clamp(v, -32768.0, 32767.0);
    clipped += std::abs(c) >= 32767.0;
    put16(44 + 2 * i, static_cast<std::uint16_t>(static_cast<std::int16_t>(c)));
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return clipped;
}

void writeTrack(const std::string& path, const std::vector<double>& f0) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write " + path);
  for (size_t j = 0; j < f0.size(); ++j) std::fprintf(f, "%.3f\t%.4f\n", j * 0.005, f0[j]);
  std::fclose(f);
}

std::vector<double> readTrack(const std::string& path) {
  std::vector<double> f0;
  std::ifstream in(path);
  double t, f;
  while (in >> t >> f) f0.push_back(f);
  return f0;
}

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Analysis {
  int rate = 0, length = 0, frames = 0, fftSize = 0;
  std::vector<double> positions, f0, envelopeValues, aperiodicityValues;
  std::vector<double*> envelope, aperiodicity;
  double seconds[4] = {0, 0, 0, 0};  // CPU time of each stage (the last: the round trip)
};

void analyse(const std::vector<double>& x, int rate, Analysis& a) {
  a.rate = rate;
  a.length = static_cast<int>(x.size());
  HarvestOption harvest;
  InitializeHarvestOption(&harvest);
  harvest.f0_floor = 65.0;
  harvest.f0_ceil = 650.0;
  harvest.frame_period = 5.0;
  a.frames = GetSamplesForHarvest(rate, a.length, 5.0);
  a.positions.assign(static_cast<size_t>(a.frames), 0.0);
  a.f0.assign(static_cast<size_t>(a.frames), 0.0);
  double t = cpuSeconds();
  Harvest(x.data(), a.length, rate, &harvest, a.positions.data(), a.f0.data());
  a.seconds[0] = cpuSeconds() - t;
  CheapTrickOption cheapTrick;
  InitializeCheapTrickOption(rate, &cheapTrick);
  cheapTrick.q1 = -0.15;
  a.fftSize = GetFFTSizeForCheapTrick(rate, &cheapTrick);
  const size_t bins = static_cast<size_t>(a.fftSize / 2 + 1);
  a.envelopeValues.assign(bins * static_cast<size_t>(a.frames), 0.0);
  a.aperiodicityValues.assign(bins * static_cast<size_t>(a.frames), 0.0);
  a.envelope.clear();
  a.aperiodicity.clear();
  for (int j = 0; j < a.frames; ++j) {
    a.envelope.push_back(a.envelopeValues.data() + bins * static_cast<size_t>(j));
    a.aperiodicity.push_back(a.aperiodicityValues.data() + bins * static_cast<size_t>(j));
  }
  t = cpuSeconds();
  CheapTrick(x.data(), a.length, rate, a.positions.data(), a.f0.data(), a.frames, &cheapTrick, a.envelope.data());
  a.seconds[1] = cpuSeconds() - t;
  D4COption d4c;
  InitializeD4COption(&d4c);
  d4c.threshold = 0.85;
  t = cpuSeconds();
  D4C(x.data(), a.length, rate, a.positions.data(), a.f0.data(), a.frames, a.fftSize, &d4c, a.aperiodicity.data());
  a.seconds[2] = cpuSeconds() - t;
}

std::vector<double> synthesise(const Analysis& a, const std::vector<double>& f0,
                               const std::vector<double*>& aperiodicity) {
  std::vector<double> y(static_cast<size_t>(a.length));
  Synthesis(f0.data(), a.frames, a.envelope.data(), aperiodicity.data(), a.fftSize, 5.0, a.rate, a.length, y.data());
  return y;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

std::vector<std::string> wavNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (endsWith(name, ".wav")) names.push_back(name.substr(0, name.size() - 4));
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void writeMatrix(const std::string& path, const std::vector<double>& values) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(values.data()),
                                              static_cast<std::streamsize>(values.size() * sizeof(double)));
}

// Rows of DIR/NAME.env (or .ap) that are positive replace the analysed envelope's
// (or aperiodicity's).
void replaceRows(const std::string& path, Analysis& a, std::vector<double>& values) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::vector<double> oracle(values.size());
  in.read(reinterpret_cast<char*>(oracle.data()), static_cast<std::streamsize>(oracle.size() * sizeof(double)));
  if (in.gcount() != static_cast<std::streamsize>(oracle.size() * sizeof(double))) throw std::runtime_error("envelope size differs: " + path);
  const size_t bins = static_cast<size_t>(a.fftSize / 2 + 1);
  for (size_t j = 0; j < static_cast<size_t>(a.frames); ++j)
    if (oracle[j * bins] > 0.0) std::copy(oracle.begin() + static_cast<std::ptrdiff_t>(j * bins), oracle.begin() + static_cast<std::ptrdiff_t>((j + 1) * bins), values.begin() + static_cast<std::ptrdiff_t>(j * bins));
}

int runCorpus(const std::string& voices, const std::string& out, const std::string& only, bool periodic, bool dump,
              const std::string& envelopeFrom) {
  static const int kShifts[] = {4, 7, -12};
  double stage[4] = {0, 0, 0, 0}, audio = 0.0;
  std::printf("%-22s %6s %8s %8s %8s %8s %8s  %s\n", "file", "rate", "seconds", "f0", "env", "aper", "synth", "clipped");
  for (const std::string& name : wavNames(voices)) {
    if (!only.empty() && name.find(only) == std::string::npos) continue;
    const Wav wav = readWav(voices + "/" + name + ".wav");
    Analysis a;
    analyse(wav.samples, wav.rate, a);
    if (!envelopeFrom.empty()) {
      replaceRows(envelopeFrom + "/" + name + ".env", a, a.envelopeValues);
      replaceRows(envelopeFrom + "/" + name + ".ap", a, a.aperiodicityValues);
    }
    writeTrack(out + "/" + name + ".f0", a.f0);
    const double t = cpuSeconds();
    const std::vector<double> y = synthesise(a, a.f0, a.aperiodicity);
    a.seconds[3] = cpuSeconds() - t;
    int clipped = writeWav(out + "/" + name + "-resynth.wav", y, wav.rate);
    // Voiced frames' aperiodicity at its floor; unvoiced frames keep their noise.
    std::vector<double> floorValues(periodic ? a.aperiodicityValues.size() : 0, 0.001);
    std::vector<double*> floorRows;
    if (periodic) {
      for (int j = 0; j < a.frames; ++j) {
        double* row = floorValues.data() + static_cast<size_t>(j) * static_cast<size_t>(a.fftSize / 2 + 1);
        if (!(a.f0[static_cast<size_t>(j)] > 0.0)) std::copy(a.aperiodicity[static_cast<size_t>(j)], a.aperiodicity[static_cast<size_t>(j)] + a.fftSize / 2 + 1, row);
        floorRows.push_back(row);
      }
      writeWav(out + "/" + name + "-periodic.wav", synthesise(a, a.f0, floorRows), wav.rate);
    }
    if (dump) {
      writeMatrix(out + "/" + name + ".env", a.envelopeValues);
      writeMatrix(out + "/" + name + ".ap", a.aperiodicityValues);
    }
    for (int st : kShifts) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "%+d", st);
      if (!exists(voices + "/" + name + "-t" + tag + ".wav")) continue;
      std::vector<double> shifted = a.f0;
      for (double& f : shifted) f *= std::pow(2.0, st / 12.0);
      clipped += writeWav(out + "/" + name + "-shift" + tag + ".wav", synthesise(a, shifted, a.aperiodicity), wav.rate);
      if (periodic) writeWav(out + "/" + name + "-periodic-shift" + tag + ".wav", synthesise(a, shifted, floorRows), wav.rate);
    }
    const double seconds = static_cast<double>(a.length) / a.rate;
    std::printf("%-22s %6d %8.2f %8.4f %8.4f %8.4f %8.4f  %d\n", name.c_str(), a.rate, seconds,
                a.seconds[0] / seconds, a.seconds[1] / seconds, a.seconds[2] / seconds, a.seconds[3] / seconds, clipped);
    for (int i = 0; i < 4; ++i) stage[i] += a.seconds[i];
    audio += seconds;
    std::fflush(stdout);
  }
  if (audio > 0.0)
    std::printf("%-22s %6s %8.2f %8.4f %8.4f %8.4f %8.4f  (CPU s per s of audio)\n", "all", "", audio,
                stage[0] / audio, stage[1] / audio, stage[2] / audio, stage[3] / audio);
  return 0;
}

// f0 figures against a truth, as the shared f0 ruler computes them.
struct F0Scores {
  double gross = 0, fine = 0, voicing = 0;
};

F0Scores scoreF0(const std::vector<double>& estimate, const std::vector<double>& truth) {
  const size_t n = std::min(estimate.size(), truth.size());
  std::vector<bool> edge(n, false);
  for (size_t c = 0; c + 1 < n; ++c)
    if ((truth[c] > 0) != (truth[c + 1] > 0))
      for (size_t k = c == 0 ? 0 : c - 1; k < std::min(n, c + 3); ++k) edge[k] = true;
  int both = 0, gross = 0, fineCount = 0, wrong = 0, judged = 0;
  double fine = 0.0;
  for (size_t j = 0; j < n; ++j) {
    const bool t = truth[j] > 0, e = estimate[j] > 0;
    if (!edge[j]) {
      ++judged;
      wrong += t != e;
    }
    if (!(t && e)) continue;
    ++both;
    const double ratio = estimate[j] / truth[j];
    if (std::abs(ratio - 1.0) > 0.2) {
      ++gross;
    } else {
      fine += std::abs(1200.0 * std::log2(ratio));
      ++fineCount;
    }
  }
  return {100.0 * gross / std::max(both, 1), fineCount ? fine / fineCount : 0.0, 100.0 * wrong / std::max(judged, 1)};
}

std::vector<double> trackF0(const std::vector<double>& x, int rate) {
  HarvestOption option;
  InitializeHarvestOption(&option);
  option.f0_floor = 65.0;
  option.f0_ceil = 650.0;
  option.frame_period = 5.0;
  const int frames = GetSamplesForHarvest(rate, static_cast<int>(x.size()), 5.0);
  std::vector<double> positions(static_cast<size_t>(frames)), f0(static_cast<size_t>(frames));
  Harvest(x.data(), static_cast<int>(x.size()), rate, &option, positions.data(), f0.data());
  return f0;
}

// Octave errors on the legato leaps: frames voiced in both whose estimate is off by
// more than 20 % within 100 ms of a jump of more than 9 semitones between neighbouring
// truth frames that are both voiced.
int leapErrors(const std::vector<double>& estimate, const std::vector<double>& truth) {
  const size_t n = std::min(estimate.size(), truth.size());
  int errors = 0;
  std::vector<bool> near(n, false);
  for (size_t j = 1; j < n; ++j) {
    if (truth[j] > 0 && truth[j - 1] > 0) {
      // A leap glides over several frames: compare across 30 ms.
      const size_t from = j >= 6 ? j - 6 : 0;
      if (truth[from] > 0 && std::abs(std::log2(truth[j] / truth[from])) > 0.75)
        for (size_t k = j >= 20 ? j - 20 : 0; k < std::min(n, j + 20); ++k) near[k] = true;
    }
  }
  for (size_t j = 0; j < n; ++j)
    if (near[j] && truth[j] > 0 && estimate[j] > 0 && std::abs(estimate[j] / truth[j] - 1.0) > 0.2) ++errors;
  return errors;
}

int runRoom(const std::string& voices, const std::string& out, std::uint64_t seed, double bassSeconds) {
  std::printf("%-28s | %-26s | %-26s | %s\n", "voice", "dry: GPE % / FPE c / VDE %", "room: GPE % / FPE c / VDE %", "leap errors dry / room");
  auto report = [&out, seed, bassSeconds](const std::string& name, const std::vector<double>& x, int rate,
                                          const std::vector<double>& truth) {
    const std::vector<double> wet = withRoom(x, rate, 0.5, 6.0, seed, bassSeconds);
    const std::vector<double> dryF0 = trackF0(x, rate), wetF0 = trackF0(wet, rate);
    if (!out.empty()) {
      std::string file = name;
      std::replace(file.begin(), file.end(), ' ', '-');
      writeWav(out + "/" + file + "-room.wav", wet, rate);
      writeTrack(out + "/" + file + "-room.f0", wetF0);
      writeWav(out + "/" + file + "-dry.wav", x, rate);
      writeTrack(out + "/" + file + "-dry.f0", dryF0);
      writeTrack(out + "/" + file + "-truth.f0", truth);
    }
    const F0Scores dry = scoreF0(dryF0, truth), room = scoreF0(wetF0, truth);
    std::printf("%-28s | %6.2f / %6.2f / %6.2f     | %6.2f / %6.2f / %6.2f     | %d / %d\n", name.c_str(), dry.gross,
                dry.fine, dry.voicing, room.gross, room.fine, room.voicing, leapErrors(dryF0, truth),
                leapErrors(wetF0, truth));
    std::fflush(stdout);
  };
  for (const std::string& name : wavNames(voices)) {
    if (name.rfind("sung-", 0) != 0 || !exists(voices + "/" + name + ".f0")) continue;
    const Wav wav = readWav(voices + "/" + name + ".wav");
    const std::vector<double> truth = readTrack(voices + "/" + name + ".f0");
    // Outside the 65-650 Hz search: not a fair f0 test.
    const double lowest = *std::min_element(truth.begin(), truth.end(), [](double a, double b) { return (a > 0 ? a : 1e9) < (b > 0 ? b : 1e9); });
    const double highest = *std::max_element(truth.begin(), truth.end());
    if (lowest < 65.0 || highest > 650.0) continue;
    report(name, wav.samples, wav.rate, truth);
  }
  static const struct {
    TestMelody melody;
    const char* name;
  } kMelodies[] = {{TestMelody::SungPhrase, "phrase"}, {TestMelody::LowVoice, "low"}, {TestMelody::HighVoice, "high"}, {TestMelody::Leaps, "leaps"}};
  for (int rate : {16000, 44100, 48000})
    for (const auto& m : kMelodies) {
      TestVoiceOptions options;
      options.melody = m.melody;
      const TestVoice v = makeTestVoice(rate, options);
      report(std::string("test ") + m.name + " " + std::to_string(rate / 1000) + "k", v.samples, rate, v.f0);
    }
  // The real recordings have no true f0: their own dry track stands in for it, so the
  // dry column reads 0 and the room column tells how far the room moves the tracker.
  for (const std::string& name : wavNames(voices)) {
    if (name.rfind("real-", 0) != 0) continue;
    const Wav wav = readWav(voices + "/" + name + ".wav");
    report(name + " (own dry)", wav.samples, wav.rate, trackF0(wav.samples, wav.rate));
  }
  return 0;
}

int writeTestVoices(const std::string& folder) {
  static const struct {
    TestMelody melody;
    const char* name;
    int rate;
  } kVoices[] = {{TestMelody::SungPhrase, "phrase", 44100}, {TestMelody::LowVoice, "low", 48000},
                 {TestMelody::HighVoice, "high", 48000}, {TestMelody::Leaps, "leaps", 22050},
                 {TestMelody::SungPhrase, "phrase", 16000}};
  for (const auto& v : kVoices) {
    for (int st : {0, 4, 7, -12}) {
      TestVoiceOptions options;
      options.melody = v.melody;
      options.transposeSemitones = st;
      const TestVoice voice = makeTestVoice(v.rate, options);
      char name[64];
      std::snprintf(name, sizeof name, "test-%s-%dk", v.name, v.rate / 1000);
      std::string path = folder + "/" + name;
      if (st != 0) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "-t%+d", st);
        path += tag;
      }
      writeWav(path + ".wav", voice.samples, v.rate);
      writeTrack(path + ".f0", voice.f0);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 3 && std::strcmp(argv[1], "--room") == 0) {
      std::string out;
      std::uint64_t seed = 7;
      double bassSeconds = 0.0;
      for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
          seed = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--bass") == 0 && i + 1 < argc)
          bassSeconds = std::strtod(argv[++i], nullptr);
        else
          out = argv[i];
      }
      return runRoom(argv[2], out, seed, bassSeconds);
    }
    if (argc == 3 && std::strcmp(argv[1], "--test-voices") == 0) return writeTestVoices(argv[2]);
    if (argc < 3) {
      std::fprintf(stderr, "usage: vocoder_corpus VOICES OUT [--only TEXT] [--periodic] [--dump]\n"
                           "       vocoder_corpus --room VOICES [OUT] [--seed N] [--bass SECONDS]\n");
      return 2;
    }
    std::string only, envelopeFrom;
    bool periodic = false, dump = false;
    for (int i = 3; i < argc; ++i) {
      if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
      else if (std::strcmp(argv[i], "--periodic") == 0) periodic = true;
      else if (std::strcmp(argv[i], "--dump") == 0) dump = true;
      else if (std::strcmp(argv[i], "--envelope-from") == 0 && i + 1 < argc) envelopeFrom = argv[++i];
    }
    return runCorpus(argv[1], argv[2], only, periodic, dump, envelopeFrom);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
