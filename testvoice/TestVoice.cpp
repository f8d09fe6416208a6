#include "testvoice/TestVoice.h"

#include "vocoder/Fft.h"
#include "vocoder/Harvest.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The truth is written per f0 frame, 5 ms apart as the tracker's are.
constexpr double kFramePeriodMs = 5.0;
constexpr double kFramePeriodSeconds = kFramePeriodMs / 1000.0;
// Attack and release of the voice at the edges of a breath; the truth calls the
// voice voiced only once it is fully on.
constexpr double kRamp = 0.010;
constexpr double kLeadIn = 0.12;
constexpr double kTail = 0.15;

enum Vowel { A, E, I, O, U };

struct VowelShape {
  double formantHz[5];
  double bandwidthHz[5];
};

// Formants of a mid voice singing the five vowels.
static constexpr VowelShape kVowels[] = {
    {{730, 1090, 2440, 3400, 4500}, {80, 90, 120, 150, 200}},  // a
    {{530, 1840, 2480, 3400, 4500}, {70, 100, 120, 150, 200}},  // e
    {{300, 2290, 3010, 3700, 4500}, {60, 100, 120, 150, 200}},  // i
    {{570, 840, 2410, 3400, 4500}, {70, 80, 120, 150, 200}},    // o
    {{320, 870, 2240, 3400, 4500}, {60, 80, 120, 150, 200}},    // u
};

enum Consonant { None, S, Sh, T, F };

struct ConsonantShape {
  double lowHz, highHz;  // band of the hiss
  double seconds;
  double levelDb;        // against the voice's peak
};

static constexpr ConsonantShape kConsonants[] = {
    {0, 0, 0, -200},           // none
    {4000, 9000, 0.09, -14},   // s
    {2000, 6000, 0.09, -16},   // sh
    {1500, 7000, 0.02, -10},   // t: a short burst
    {1000, 8000, 0.07, -26},   // f
};

struct Note {
  double seconds;       // voiced length
  double hz;            // target pitch
  double glideSeconds;  // legato: glide from the previous pitch; after a breath: scoop up
  double vibratoCents;
  double vibratoHz;
  int vowel;
  int vowelEnd;         // the vowel changes linearly across the note
  double gapSeconds;    // breath after the note; 0 joins the next note legato
  int consonant;        // noise burst just before the next note
};

// The demo phrase: scoops, a legato third, an octave leap down and up, a long glide.
static constexpr Note kSungPhrase[] = {
    {0.45, 261.63, 0.06, 35, 5.5, A, A, 0.0, None},
    {0.35, 329.63, 0.06, 30, 5.5, A, E, 0.14, S},
    {0.50, 392.00, 0.05, 40, 5.5, O, O, 0.0, None},
    {0.50, 196.00, 0.08, 35, 5.2, O, U, 0.16, T},
    {0.30, 220.00, 0.04, 20, 5.5, I, I, 0.0, None},
    {0.60, 440.00, 0.08, 45, 5.8, I, A, 0.14, Sh},
    {0.30, 293.66, 0.05, 25, 5.5, E, E, 0.0, None},
    {0.50, 246.94, 0.50, 0, 5.5, E, O, 0.0, None},
    {0.60, 293.66, 0.10, 40, 5.5, A, O, 0.0, None},
};

static constexpr Note kLowVoice[] = {
    {0.50, 98.00, 0.06, 30, 5.0, O, O, 0.0, None},
    {0.40, 130.81, 0.08, 30, 5.0, O, A, 0.15, F},
    {0.60, 82.41, 0.05, 35, 5.2, U, U, 0.0, None},
    {0.70, 164.81, 0.70, 0, 5.0, U, A, 0.0, None},
    {0.45, 196.00, 0.08, 40, 5.5, A, E, 0.16, S},
    {0.50, 110.00, 0.05, 35, 5.2, E, I, 0.0, None},
    {0.60, 87.31, 0.10, 30, 5.0, I, O, 0.0, None},
};

static constexpr Note kHighVoice[] = {
    {0.50, 329.63, 0.05, 45, 5.8, A, A, 0.0, None},
    {0.40, 392.00, 0.05, 40, 5.8, A, E, 0.14, Sh},
    {0.45, 300.00, 0.05, 50, 6.0, I, I, 0.0, None},
    {0.55, 600.00, 0.08, 50, 6.0, I, A, 0.15, T},
    {0.60, 523.25, 0.60, 0, 6.0, O, A, 0.0, None},
    {0.50, 440.00, 0.06, 45, 5.8, A, A, 0.12, S},
    {0.60, 349.23, 0.06, 50, 5.6, E, O, 0.0, None},
};

static constexpr Note kLeaps[] = {
    {0.40, 110.00, 0.05, 30, 5.5, A, A, 0.0, None},
    {0.40, 220.00, 0.10, 30, 5.5, A, A, 0.0, None},
    {0.40, 110.00, 0.10, 30, 5.5, O, O, 0.14, T},
    {0.40, 261.63, 0.05, 35, 5.5, E, E, 0.13, S},
    {0.40, 523.25, 0.05, 40, 5.8, I, I, 0.0, None},
    {0.40, 261.63, 0.10, 35, 5.5, I, A, 0.0, None},
    {0.45, 130.81, 0.07, 30, 5.2, A, U, 0.15, F},
    {0.45, 392.00, 0.05, 40, 5.8, O, O, 0.0, None},
    {0.45, 196.00, 0.10, 35, 5.5, O, E, 0.0, None},
};

struct MelodyTable {
  const Note* notes;
  int count;
};

MelodyTable melodyTable(TestMelody melody) {
  switch (melody) {
    case TestMelody::SungPhrase: return {kSungPhrase, int(std::size(kSungPhrase))};
    case TestMelody::LowVoice: return {kLowVoice, int(std::size(kLowVoice))};
    case TestMelody::HighVoice: return {kHighVoice, int(std::size(kHighVoice))};
    case TestMelody::Leaps: return {kLeaps, int(std::size(kLeaps))};
  }
  throw std::invalid_argument("unknown melody");
}

// Deterministic Gaussian noise: SplitMix64 feeding Box-Muller, the same on every
// platform for a given seed.
class NoiseSource {
public:
  // Seeds are scrambled so that neighbouring seeds give unrelated noise.
  explicit NoiseSource(std::uint64_t seed) : state_(0) {
    state_ = seed;
    state_ = next() ^ 0x5851F42D4C957F2Dull;
  }
  double gaussian() {
    if (hasSpare_) {
      hasSpare_ = false;
      return spare_;
    }
    double u1 = (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53;
    double u2 = static_cast<double>(next() >> 11) * 0x1.0p-53;
    double r = std::sqrt(-2.0 * std::log(u1));
    spare_ = r * std::sin(2.0 * kPi * u2);
    hasSpare_ = true;
    return r * std::cos(2.0 * kPi * u2);
  }

private:
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
  double spare_ = 0.0;
  bool hasSpare_ = false;
};

// Two-pole resonance of the vocal tract, unity at 0 Hz.
double resonancePower(double formantHz, double bandwidthHz, double hz) {
  double p2 = 0.25 * bandwidthHz * bandwidthHz;
  double f2 = formantHz * formantHz;
  double below = p2 + (formantHz - hz) * (formantHz - hz);
  double above = p2 + (formantHz + hz) * (formantHz + hz);
  return (p2 + f2) * (p2 + f2) / (below * above);
}

// Glottal source falling about 12 dB per octave above 200 Hz, heard through the lips,
// which lift the spectrum by 6 dB per octave (flat below 150 Hz, so that the
// fundamental of a low voice keeps its weight).
double sourcePower(double hz) {
  const double glottal = 1.0 / (1.0 + (hz / 200.0) * (hz / 200.0));
  const double lips = 1.0 + (hz / 150.0) * (hz / 150.0);
  return glottal * glottal * lips;
}

double shapePower(const double* formants, const double* bandwidths, double hz) {
  double power = sourcePower(hz);
  for (int i = 0; i < 5; ++i) power *= resonancePower(formants[i], bandwidths[i], hz);
  return power;
}

// One voiced stretch of the phrase, laid out in time.
struct PlacedNote {
  Note note;
  double start;      // seconds
  double end;
  double fromHz;     // pitch at the start (previous pitch when legato, scoop otherwise)
  bool attack;       // starts from silence
  bool release;      // ends into silence
};

std::vector<PlacedNote> layOut(const MelodyTable& table, double seconds, double transpose) {
  std::vector<PlacedNote> placed;
  double t = kLeadIn;
  double previousHz = 0.0;
  bool previousLegato = false;
  for (int round = 0;; ++round) {
    for (int i = 0; i < table.count; ++i) {
      const Note& n = table.notes[i];
      bool last = (i == table.count - 1);
      double gap = (last && n.gapSeconds == 0.0) ? 0.2 : n.gapSeconds;
      if (seconds > 0.0 && t + n.seconds + kTail > seconds && !placed.empty()) {
        // No room for this note: close the phrase on the previous one.
        if (previousLegato) placed.back().release = true;
        return placed;
      }
      PlacedNote p;
      p.note = n;
      p.note.hz = n.hz * transpose;
      p.start = t;
      p.end = t + n.seconds;
      p.attack = !previousLegato;
      p.fromHz = previousLegato ? previousHz : p.note.hz * std::pow(2.0, -80.0 / 1200.0);
      p.release = gap > 0.0;
      placed.push_back(p);
      t = p.end + gap;
      previousHz = p.note.hz;
      previousLegato = gap == 0.0;
    }
    if (seconds <= 0.0 || round > 100000) return placed;
  }
}

double smoothStep(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return 0.5 - 0.5 * std::cos(kPi * x);
}

// Pitch of a placed note at time t (inside the note).
double noteHz(const PlacedNote& p, double t) {
  double local = t - p.start;
  double glide = p.note.glideSeconds;
  double hz = p.note.hz;
  if (glide > 0.0 && local < glide) {
    double w = smoothStep(local / glide);
    hz = std::exp((1.0 - w) * std::log(p.fromHz) + w * std::log(p.note.hz));
  }
  // Vibrato fades in over 200 ms, as a singer's does.
  double depth = p.note.vibratoCents * smoothStep(local / 0.2);
  return hz * std::pow(2.0, depth / 1200.0 * std::sin(2.0 * kPi * p.note.vibratoHz * local));
}

double noteAmplitude(const PlacedNote& p, double t) {
  double gain = 1.0;
  if (p.attack) gain *= smoothStep((t - p.start) / kRamp);
  if (p.release) gain *= smoothStep((p.end - t) / kRamp);
  return gain;
}

bool noteFullyOn(const PlacedNote& p, double t) {
  if (t < p.start || t > p.end) return false;
  if (p.attack && t < p.start + kRamp) return false;
  if (p.release && t > p.end - kRamp) return false;
  return true;
}

// The note sounding at time t, or null in a breath; cursor only moves forward.
const PlacedNote* noteAt(const std::vector<PlacedNote>& notes, double t, size_t& cursor) {
  while (cursor < notes.size() && notes[cursor].end < t) ++cursor;
  if (cursor < notes.size() && t >= notes[cursor].start) return &notes[cursor];
  return nullptr;
}

// Band-limited noise through two cascaded band-pass biquads, added into out.
void addBandNoise(NoiseSource& noise, int fs, double lowHz, double highHz, double rms,
                  std::vector<double>& out, int from, int count) {
  highHz = std::min(highHz, 0.45 * fs);
  lowHz = std::min(lowHz, 0.5 * highHz);
  double centre = std::sqrt(lowHz * highHz);
  double q = centre / (highHz - lowHz);
  double w = 2.0 * kPi * centre / fs;
  double alpha = std::sin(w) / (2.0 * q);
  double a0 = 1.0 + alpha;
  double b0 = alpha / a0, b2 = -alpha / a0;
  double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
  std::vector<double> burst(static_cast<size_t>(count));
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0, v1 = 0, v2 = 0;
  double energy = 0.0;
  for (int i = 0; i < count; ++i) {
    double x = noise.gaussian();
    double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1; x1 = x; y2 = y1; y1 = y;
    double v = b0 * y + b2 * z2 - a1 * v1 - a2 * v2;
    z2 = z1; z1 = y; v2 = v1; v1 = v;
    double shape = smoothStep(std::min(i, count - 1 - i) / (0.2 * count));
    burst[static_cast<size_t>(i)] = v * shape;
    energy += v * v;
  }
  double scale = energy > 0.0 ? rms / std::sqrt(energy / count) : 0.0;
  for (int i = 0; i < count; ++i) {
    size_t n = static_cast<size_t>(from + i);
    if (n < out.size()) out[n] += scale * burst[static_cast<size_t>(i)];
  }
}

// White noise through a one-pole high-pass at 60 Hz and a one-pole low-pass at
// 6 kHz, scaled to the given RMS and added into out.
void addFloorNoise(NoiseSource& noise, int fs, double rms, std::vector<double>& out) {
  const double high = std::exp(-2.0 * kPi * 60.0 / fs);
  const double low = std::exp(-2.0 * kPi * std::min(6000.0, 0.4 * fs) / fs);
  std::vector<double> floor(out.size());
  double previousIn = 0.0, highPassed = 0.0, lowPassed = 0.0, energy = 0.0;
  for (double& v : floor) {
    const double x = noise.gaussian();
    highPassed = high * (highPassed + x - previousIn);
    previousIn = x;
    lowPassed = (1.0 - low) * highPassed + low * lowPassed;
    v = lowPassed;
    energy += v * v;
  }
  const double scale = energy > 0.0 ? rms / std::sqrt(energy / static_cast<double>(floor.size())) : 0.0;
  for (size_t n = 0; n < out.size(); ++n) out[n] += scale * floor[n];
}

// A melody of the caller's own as the generator's notes: one vowel per note in
// turn, an "s" before the note that follows a breath.
std::vector<Note> customNotes(const std::vector<TestNote>& notes) {
  std::vector<Note> out;
  for (size_t i = 0; i < notes.size(); ++i) {
    const TestNote& n = notes[i];
    const int vowel = static_cast<int>(i % 5);
    out.push_back({n.seconds, n.hz, n.glideSeconds, n.vibratoCents, n.vibratoHz, vowel, vowel, n.gapSeconds,
                   n.gapSeconds > 0.0 ? S : None});
  }
  return out;
}

}  // namespace

std::vector<double> withRoom(const std::vector<double>& dry, int sampleRate, double decaySeconds,
                             double directDb, std::uint64_t seed, double bassSeconds) {
  if (!(decaySeconds > 0.0) || dry.empty()) return dry;
  const double fs = sampleRate;
  // The tail: Gaussian noise under an exponential decay of 60 dB over decaySeconds,
  // starting 4 ms after the direct sound and swelling in over 20 ms as the first
  // reflections pile up; a one-pole low-pass at 5 kHz for the walls' absorption.
  // With bassSeconds, what lies under about 400 Hz (two one-pole low-passes) decays
  // over bassSeconds instead: most rooms absorb the treble more than the bass.
  const bool bass = bassSeconds > 0.0;
  const int delay = static_cast<int>(0.004 * fs);
  const int length = delay + static_cast<int>(std::max(decaySeconds, bass ? bassSeconds : 0.0) * fs);
  std::vector<double> tail(static_cast<size_t>(length), 0.0);
  NoiseSource noise(seed ^ 0x524F4F4Dull);
  const double decayPerSample = std::log(1000.0) / (decaySeconds * fs);
  const double bassDecayPerSample = bass ? std::log(1000.0) / (bassSeconds * fs) : 0.0;
  const double smooth = std::exp(-2.0 * kPi * std::min(5000.0, 0.4 * fs) / fs);
  const double bassSmooth = std::exp(-2.0 * kPi * 400.0 / fs);
  double low = 0.0, energy = 0.0, bass1 = 0.0, bass2 = 0.0;
  for (int n = delay; n < length; ++n) {
    const double t = (n - delay) / fs;
    low = (1.0 - smooth) * noise.gaussian() + smooth * low;
    const double decay = std::exp(-decayPerSample * (n - delay));
    double v = low * decay;
    if (bass) {
      bass1 = (1.0 - bassSmooth) * low + bassSmooth * bass1;
      bass2 = (1.0 - bassSmooth) * bass1 + bassSmooth * bass2;
      v = bass2 * std::exp(-bassDecayPerSample * (n - delay)) + (low - bass2) * decay;
    }
    v *= smoothStep(t / 0.020);
    tail[static_cast<size_t>(n)] = v;
    energy += v * v;
  }
  const double gain = energy > 0.0 ? std::sqrt(std::pow(10.0, -directDb / 10.0) / energy) : 0.0;
  for (double& v : tail) v *= gain;

  // Overlap-add convolution in blocks.
  int size = 1;
  while (size < 2 * length) size *= 2;
  const int block = size - length + 1;
  Fft tailFft(size), fft(size);
  std::copy(tail.begin(), tail.end(), tailFft.waveform());
  tailFft.forward();
  std::vector<double> out(dry);
  const int total = static_cast<int>(dry.size());
  for (int start = 0; start < total; start += block) {
    const int count = std::min(block, total - start);
    double* w = fft.waveform();
    std::fill(w, w + size, 0.0);
    std::copy(dry.begin() + start, dry.begin() + start + count, w);
    fft.forward();
    for (int k = 0; k < fft.bins(); ++k) fft.spectrum()[k] *= tailFft.spectrum()[k] / static_cast<double>(size);
    fft.inverse();
    for (int i = 0; i < count + length - 1 && start + i < total; ++i) out[static_cast<size_t>(start + i)] += w[i];
  }
  return out;
}

double testVowelPower(int vowel, double hz) {
  const VowelShape& v = kVowels[std::clamp(vowel, 0, 4)];
  return shapePower(v.formantHz, v.bandwidthHz, hz);
}

TestVoice makeTestVoice(int sampleRate, const TestVoiceOptions& options) {
  if (sampleRate < 8000) throw std::invalid_argument("sample rate too low");
  const std::vector<Note> custom = customNotes(options.notes);
  const MelodyTable table =
      custom.empty() ? melodyTable(options.melody) : MelodyTable{custom.data(), static_cast<int>(custom.size())};
  const std::vector<PlacedNote> notes =
      layOut(table, options.seconds, std::pow(2.0, options.transposeSemitones / 12.0));
  const double fs = sampleRate;
  double total = options.seconds > 0.0 ? options.seconds : notes.back().end + kTail + 0.05;
  const int length = static_cast<int>(total * fs);

  TestVoice voice;
  voice.sampleRate = sampleRate;
  voice.samples.assign(static_cast<size_t>(length), 0.0);

  // Harmonics are summed with the Chebyshev recurrence sin(k x) = 2 cos x sin((k-1) x)
  // - sin((k-2) x); their amplitudes follow the vowel, recomputed every millisecond
  // and ramped linearly in between so that nothing clicks.
  const double maxHz = 0.48 * fs;
  const int maxHarmonics = static_cast<int>(maxHz / 60.0) + 1;
  std::vector<double> amplitude(static_cast<size_t>(maxHarmonics + 1), 0.0);
  std::vector<double> target(amplitude.size(), 0.0);
  std::vector<double> step(amplitude.size(), 0.0);
  const int block = std::max(1, sampleRate / 1000);
  int active = 0;
  double phase = 0.0;
  size_t blockCursor = 0, sampleCursor = 0;

  for (int start = 0; start < length; start += block) {
    const int count = std::min(block, length - start);
    const double tEnd = (start + count) / fs;
    // Amplitudes at the end of this block.
    int nextActive = 0;
    std::fill(target.begin(), target.end(), 0.0);
    if (const PlacedNote* sounding = noteAt(notes, tEnd, blockCursor)) {
      const PlacedNote& p = *sounding;
      const double hz = noteHz(p, tEnd);
      const double w = (tEnd - p.start) / (p.end - p.start);
      const VowelShape& a = kVowels[p.note.vowel];
      const VowelShape& b = kVowels[p.note.vowelEnd];
      double formants[5], bandwidths[5];
      for (int i = 0; i < 5; ++i) {
        formants[i] = (1.0 - w) * a.formantHz[i] + w * b.formantHz[i];
        bandwidths[i] = (1.0 - w) * a.bandwidthHz[i] + w * b.bandwidthHz[i];
      }
      const double gain = noteAmplitude(p, tEnd);
      for (int k = 1; k <= maxHarmonics && k * hz < maxHz; ++k) {
        target[static_cast<size_t>(k)] =
            gain * std::sqrt(shapePower(formants, bandwidths, k * hz));
        nextActive = k;
      }
    }
    const int span = std::max(active, nextActive);
    for (int k = 1; k <= span; ++k)
      step[static_cast<size_t>(k)] = (target[static_cast<size_t>(k)] - amplitude[static_cast<size_t>(k)]) / count;

    for (int i = 0; i < count; ++i) {
      const int n = start + i;
      const double t = n / fs;
      const PlacedNote* sounding = noteAt(notes, t, sampleCursor);
      const double hz = sounding ? noteHz(*sounding, t) : 0.0;
      phase += 2.0 * kPi * hz / fs;
      if (phase > 2.0 * kPi) phase -= 2.0 * kPi;
      const double s1 = std::sin(phase);
      const double twoCos = 2.0 * std::cos(phase);
      double previous = 0.0, current = s1, sum = 0.0;
      for (int k = 1; k <= span; ++k) {
        double& amp = amplitude[static_cast<size_t>(k)];
        amp += step[static_cast<size_t>(k)];
        sum += amp * current;
        const double next = twoCos * current - previous;
        previous = current;
        current = next;
      }
      voice.samples[static_cast<size_t>(n)] = sum;
    }
    for (int k = 1; k <= span; ++k) amplitude[static_cast<size_t>(k)] = target[static_cast<size_t>(k)];
    active = nextActive;
  }

  double peak = 0.0;
  for (double s : voice.samples) peak = std::max(peak, std::abs(s));
  const double scale = peak > 0.0 ? options.peak / peak : 0.0;
  for (double& s : voice.samples) s *= scale;

  NoiseSource noise(options.seed);
  // Breath and room noise under everything, as a close microphone hears it:
  // broadband, a little darker at the top, nothing below 60 Hz.
  if (options.breathDb > -150.0) {
    addFloorNoise(noise, sampleRate, options.peak * std::pow(10.0, options.breathDb / 20.0),
                  voice.samples);
  }
  // Consonant bursts end just before the next note's onset.
  if (options.consonants) {
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
      const ConsonantShape& c = kConsonants[notes[i].note.consonant];
      if (c.seconds <= 0.0) continue;
      const double end = notes[i + 1].start - 0.02;
      const double begin = std::max(notes[i].end + 0.02, end - c.seconds);
      if (end <= begin) continue;
      addBandNoise(noise, sampleRate, c.lowHz, c.highHz, options.peak * std::pow(10.0, c.levelDb / 20.0),
                   voice.samples, static_cast<int>(begin * fs), static_cast<int>((end - begin) * fs));
    }
  }

  if (options.roomSeconds > 0.0)
    voice.samples = withRoom(voice.samples, sampleRate, options.roomSeconds, options.roomDirectDb, options.seed,
                             options.roomBassSeconds);

  // The truth per frame, as many frames as the f0 tracker writes for the voice.
  const int frames = GetSamplesForHarvest(sampleRate, length, kFramePeriodMs);
  voice.f0.assign(static_cast<size_t>(frames), 0.0);
  voice.voiced.assign(static_cast<size_t>(frames), false);
  size_t cursor = 0;
  for (int j = 0; j < frames; ++j) {
    const double t = j * kFramePeriodSeconds;
    const PlacedNote* sounding = noteAt(notes, t, cursor);
    if (sounding && noteFullyOn(*sounding, t)) {
      voice.f0[static_cast<size_t>(j)] = noteHz(*sounding, t);
      voice.voiced[static_cast<size_t>(j)] = true;
    }
  }
  return voice;
}

TestVoice makeSungPhrase(int sampleRate, std::uint64_t seed) {
  TestVoiceOptions options;
  options.seed = seed;
  return makeTestVoice(sampleRate, options);
}
