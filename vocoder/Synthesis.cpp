#include "vocoder/Synthesis.h"

#include "vocoder/FastMath.h"
#include "vocoder/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Pulse rate through unvoiced stretches: each pulse carries a burst of noise 4 ms
// long, a little shorter than a frame, so consonants keep their timing. Twice as many
// bursts half as long overlap more (each spreads by the filter's response), and the
// overlaps scatter the band levels of a consonant or a breath as a draw of white
// noise does (see makeNoise).
constexpr double kUnvoicedRate = 250.0;
constexpr double kPowerFloor = 1e-20;
// Level of the harmonic part relative to the envelope, so that a resynthesised voice
// is as loud as the analysed one (the envelope is a power density; a pulse carries
// the power of one whole period).
constexpr double kPulseGain = 1.0;
constexpr double kNoiseGain = 1.0;
// Cutoff of the pulses' high-pass, as a share of their pitch; the noise's, below the
// voice.
constexpr double kHighPassShare = 0.5;
constexpr double kNoiseHighPassHz = 40.0;

// Deterministic Gaussian noise (SplitMix64 and the polar method).
class Noise {
public:
  explicit Noise(std::uint64_t seed) : state_(seed) {}
  double gaussian() {
    if (hasSpare_) {
      hasSpare_ = false;
      return spare_;
    }
    double u, v, s;
    do {
      u = uniform();
      v = uniform();
      s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double m = std::sqrt(-2.0 * std::log(s) / s);
    spare_ = v * m;
    hasSpare_ = true;
    return u * m;
  }

private:
  double uniform() {  // in (-1, 1)
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
  }
  std::uint64_t state_;
  double spare_ = 0.0;
  bool hasSpare_ = false;
};

// The noise differs between differently pitched inputs (so stacked layers do not
// share one breath) but is the same every time for the same input.
std::uint64_t seedFrom(const double* f0, int f0Length) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (int j = 0; j < f0Length; ++j) {
    std::uint64_t bits;
    std::memcpy(&bits, &f0[j], sizeof bits);
    hash = (hash ^ bits) * 0x100000001b3ull;
  }
  return hash;
}

// The aperiodicity's floor (0.001, -30 dB) means a clean harmonic band, one whose
// noise lies 30 dB or more below the harmonics: too little for the analysis to
// measure. Taken at face value it would put a -30 dB hiss into the gaps between the
// harmonics and under the first one, where a clean voice is far quieter. The noise a
// pulse carries is counted from the floor: a band read at the floor gets none, a
// band read above it the noise that was measured there.
constexpr double kAperiodicityFloor = 0.001;

double noiseShare(double aperiodicity) {
  constexpr double scale = 1.0 / (1.0 - kAperiodicityFloor);
  if (!std::isfinite(aperiodicity)) return 1.0;
  return std::clamp((aperiodicity - kAperiodicityFloor) * scale, 0.0, 1.0);
}

// Per-frame filters: the minimum-phase response of the envelope, split into its
// harmonic share (1 - aperiodicity) and its noise share (aperiodicity).

struct FrameFilters {
  explicit FrameFilters(int bins)
      : periodicMagnitude(static_cast<size_t>(bins)),
        aperiodicMagnitude(static_cast<size_t>(bins)),
        wholeMagnitude(static_cast<size_t>(bins)),
        phase(static_cast<size_t>(bins)) {}
  std::vector<double> periodicMagnitude;
  std::vector<double> aperiodicMagnitude;
  std::vector<double> wholeMagnitude;
  std::vector<std::complex<double>> phase;  // the response's phase, as a unit phasor
  int frame = -1;
};

// Minimum-phase spectrum of a power envelope: log magnitude to cepstrum, fold the
// anticausal half onto the causal one, back to a complex log spectrum, exponential.
// The voice's energy then starts at the pulse and decays, as after a glottal closure.
void makeFrameFilters(const double* envelope, const double* aperiodicity, Fft& fft,
                      FrameFilters& filters) {
  const int size = fft.size();
  const int bins = fft.bins();
  std::complex<double>* spectrum = fft.spectrum();
  for (int k = 0; k < bins; ++k) {
    const double power = envelope[k];
    const double safe = std::isfinite(power) && power > 0.0 ? std::min(power, 1e300) : 0.0;
    spectrum[k] = 0.5 * fastmath::log(safe + kPowerFloor);
  }
  fft.inverse();
  double* cepstrum = fft.waveform();
  const double scale = 1.0 / size;
  cepstrum[0] *= scale;
  for (int n = 1; n < size / 2; ++n) cepstrum[n] *= 2.0 * scale;
  cepstrum[size / 2] *= scale;
  std::fill(cepstrum + size / 2 + 1, cepstrum + size, 0.0);
  fft.forward();
  for (int k = 0; k < bins; ++k) {
    double sine, cosine;
    fastmath::sincos(spectrum[k].imag(), sine, cosine);
    const double magnitude = fastmath::exp(spectrum[k].real());
    const double noise = noiseShare(aperiodicity[k]);
    const double harmonic = magnitude * std::sqrt(1.0 - noise);
    filters.wholeMagnitude[static_cast<size_t>(k)] = magnitude;
    filters.periodicMagnitude[static_cast<size_t>(k)] = harmonic;
    filters.aperiodicMagnitude[static_cast<size_t>(k)] = magnitude * std::sqrt(noise);
    filters.phase[static_cast<size_t>(k)] = {cosine, sine};
  }
}

// Everything one call needs, sized once before the pulse loop. The noise has an FFT
// of its own (see makeNoise).
// A pulse between two frames is filtered by both frames' responses, crossfaded by its
// position: the voice's colour glides from frame to frame instead of stepping every
// 5 ms, which would scatter the harmonics' power into the gaps between them.
struct Workspace {
  explicit Workspace(int fftSize)
      : fft(fftSize), noiseFft(fftSize), before(fftSize / 2 + 1), after(fftSize / 2 + 1),
        noisePower(static_cast<size_t>(fftSize / 2 + 2)) {}
  Fft fft;
  Fft noiseFft;
  FrameFilters before;  // the frame at or before the pulse
  FrameFilters after;   // the next frame
  std::vector<double> noisePower;  // running sum of the burst's power over the bins
  int noiseWritten = 0;            // burst samples written at the start of the frame
  int noiseWrittenBefore = 0;      // and at its end, the times before the pulse

  // Loads the filters of frame `first` and the one after it (the last frame twice),
  // keeping whichever is already there.
  void load(int first, int frames, const double* const* spectrogram,
            const double* const* aperiodicity) {
    const int second = std::min(first + 1, frames - 1);
    if (before.frame != first) {
      if (after.frame == first) {
        std::swap(before, after);
      } else {
        makeFrameFilters(spectrogram[first], aperiodicity[first], fft, before);
        before.frame = first;
      }
    }
    if (after.frame != second) {
      makeFrameFilters(spectrogram[second], aperiodicity[second], fft, after);
      after.frame = second;
    }
  }
};

// Second-order Butterworth high-pass, H(u) = -u^2 / (1 - u^2 + j sqrt2 u) at u = f /
// cutoff, applied to one complex bin.
inline void highPass(double u, double& re, double& im) {
  const double u2 = u * u;
  const double dRe = 1.0 - u2, dIm = std::sqrt(2.0) * u;
  const double inv = -u2 / (dRe * dRe + dIm * dIm);
  const double hRe = inv * dRe, hIm = -inv * dIm;
  const double outRe = re * hRe - im * hIm;
  im = re * hIm + im * hRe;
  re = outRe;
}

// Part of the response kept after the pulse; the rest of the FFT frame is read as
// the lead-in before it: the first half of the pulse's noise, and what the fractional
// delay, the smooth aperiodicity gains and the evening of the noise's spectrum (see
// makeNoise) spread to earlier times.
int leadIn(int size) { return size / 4; }

// The noise one pulse carries: a period of white noise centred on the pulse, and its
// spectrum. The envelope and the aperiodicity describe the frames around the pulse's
// time; a burst that starts at the pulse puts its noise half a period late, and in a
// low voice (a period of 10 ms, two frames) the breath then lags the vowel it belongs
// to. The burst's power is evened out over each span of one harmonic spacing (the
// finest detail a burst one period long has): a draw of white noise scatters its
// power there by several dB around the expected level, and the voice's own breath
// scatters as much again, which no resynthesis can follow; the evened burst keeps
// the level the analysis measured, and its phases and fine detail stay random.
void makeNoise(Noise& noise, int length, Workspace& work) {
  Fft& fft = work.noiseFft;
  const int size = fft.size();
  const int bins = fft.bins();
  double* burst = fft.waveform();
  const int before = std::min(length / 2, leadIn(size));
  const int after = length - before;
  // Clear what the last burst wrote (a real-to-complex transform leaves its input
  // alone), then write this one: its first half at the frame's end, read as the times
  // before the pulse.
  if (work.noiseWritten > after) std::fill(burst + after, burst + work.noiseWritten, 0.0);
  if (work.noiseWrittenBefore > before)
    std::fill(burst + size - work.noiseWrittenBefore, burst + size - before, 0.0);
  for (int n = size - before; n < size; ++n) burst[n] = noise.gaussian();
  for (int n = 0; n < after; ++n) burst[n] = noise.gaussian();
  work.noiseWritten = after;
  work.noiseWrittenBefore = before;
  fft.forward();
  std::complex<double>* spectrum = fft.spectrum();
  double* cumulative = work.noisePower.data();
  cumulative[0] = 0.0;
  for (int k = 0; k < bins; ++k) cumulative[k + 1] = cumulative[k] + std::norm(spectrum[k]);
  // White noise of unit variance holds `length` per bin on average. The gain is read
  // every `half` bins and runs linearly between: it changes little within a span.
  const int half = std::max(1, static_cast<int>(std::lround(0.5 * size / length)));
  auto gainAt = [&](int k) {
    const int lo = std::max(0, k - half), hi = std::min(bins - 1, k + half);
    const double mean = (cumulative[hi + 1] - cumulative[lo]) / (hi - lo + 1);
    return mean > 0.0 ? std::sqrt(length / mean) : 1.0;
  };
  double g0 = gainAt(0);
  for (int k0 = 0; k0 < bins - 1; k0 += half) {
    const int k1 = std::min(k0 + half, bins - 1);
    const double g1 = gainAt(k1);
    const double slope = (g1 - g0) / (k1 - k0);
    for (int k = k0; k < k1; ++k) spectrum[k] *= g0 + (k - k0) * slope;
    g0 = g1;
  }
  spectrum[bins - 1] *= g0;
}

// A harmonic series samples the envelope once every f0, so its power (the sum of
// the envelope at the harmonics, times 2 f0 / fs) depends on where the harmonics
// fall: higher and fewer, they miss the first harmonic's peak and the formants'
// flanks, and a layer shifted up came out quieter than the voice (lower ones too).
// The envelope's integral is its power whatever the pitch, and the noise's power
// does not depend on the pitch either. So the voiced pulses of the whole layer,
// harmonics and noise alike (their balance is the aperiodicity's), are scaled by one
// factor: the voiced frames' integrals over the power their pulses give at the
// layer's pitch (the high-pass's loss at the first harmonics included). A layer is
// then as loud as the voice at any pitch, while its notes keep the levels their
// harmonics give them, swelling and fading as vibrato carries them across the
// formants. Within 6 dB. The unvoiced pulses take the same factor: at a pitch where
// fewer harmonics meet the formants a singer's vowels carry less power against the
// same breath, and the layer is brought up to the voice's level as a whole, so its
// breaths and consonants keep the balance with its vowels that they would have
// there (held at the source's level, they sank by up to 2 dB under the vowels).
double levelCorrection(const double* f0, int frames, const double* const* spectrogram,
                       const double* const* aperiodicity, int fftSize, int fs) {
  const int bins = fftSize / 2 + 1;
  double integrals = 0.0, produced = 0.0;
  for (int j = 0; j < frames; ++j) {
    const double pitch = f0[j];
    if (!(pitch > 0.0) || !std::isfinite(pitch) || pitch >= 0.5 * fs) continue;
    const double* envelope = spectrogram[j];
    const double* ap = aperiodicity[j];
    auto power = [envelope](int k) {
      const double e = envelope[k];
      return std::isfinite(e) && e > 0.0 ? std::min(e, 1e300) : 0.0;
    };
    double whole = 0.5 * (power(0) + power(bins - 1)), noise = 0.0;
    for (int k = 1; k < bins - 1; ++k) {
      const double p = power(k);
      whole += p;
      noise += p * noiseShare(ap[k]);
    }
    const double pitchBins = pitch * fftSize / fs;
    double sampled = 0.0;
    for (int h = 1;; ++h) {
      const double position = h * pitchBins;
      if (position >= bins - 1) break;
      const int k = static_cast<int>(position);
      const double frac = position - k;
      const double m0 = std::sqrt(power(k) * (1.0 - noiseShare(ap[k])));
      const double m1 = std::sqrt(power(k + 1) * (1.0 - noiseShare(ap[k + 1])));
      const double m = m0 + frac * (m1 - m0);
      const double u = h / kHighPassShare, u2 = u * u, u4 = u2 * u2;
      sampled += m * m * u4 / (1.0 + u4);
    }
    integrals += whole * 2.0 / fftSize;
    produced += sampled * 2.0 * pitch / fs + noise * 2.0 / fftSize;
  }
  if (!(produced > 1e-300) || !(integrals > 1e-300) || !std::isfinite(integrals)) return 1.0;
  return std::clamp(integrals / produced, 0.25, 4.0);
}

// One pulse: harmonic response delayed by its fractional position plus a period of
// shaped noise, overlap-added at its sample.
void addPulse(double position, double period, bool voiced, double weight, double level,
              int sampleRate, Workspace& work, Noise& noise, int yLength, double* y) {
  Fft& fft = work.fft;
  const int size = fft.size();
  const int bins = fft.bins();
  const int lead = leadIn(size);
  const int start = static_cast<int>(std::floor(position));
  const double delay = position - start;

  makeNoise(noise, std::clamp(static_cast<int>(std::lround(period)), 1, size - lead), work);

  // Complex products written out on the real and imaginary parts: std::complex's
  // checks for infinities cost more than the arithmetic here.
  const double* noiseSpectrum = reinterpret_cast<const double*>(work.noiseFft.spectrum());
  const double a = 1.0 - weight, b = weight;
  double* out = reinterpret_cast<double*>(fft.spectrum());
  const double scale = 1.0 / size;
  const double pulseGain =
      voiced ? kPulseGain * std::sqrt(period * level) * scale : 0.0;
  const double noiseGain = kNoiseGain * scale * std::sqrt(level);
  // e^{-j 2 pi k delay / N} by rotation.
  const double rotateRe = std::cos(2.0 * kPi * delay / size);
  const double rotateIm = -std::sin(2.0 * kPi * delay / size);
  double shiftRe = pulseGain, shiftIm = 0.0;
  const double* magBefore = work.before.periodicMagnitude.data();
  const double* magAfter = work.after.periodicMagnitude.data();
  const double* noiseMagBefore = voiced ? work.before.aperiodicMagnitude.data() : work.before.wholeMagnitude.data();
  const double* noiseMagAfter = voiced ? work.after.aperiodicMagnitude.data() : work.after.wholeMagnitude.data();
  // Below the pitch the envelope only holds the first harmonic's level: no harmonic
  // sits there, but pulses that differ from one another would leave that power as a
  // rumble under the voice, and a pulse with DC would drift the waveform. A causal
  // high-pass at half the pitch takes it away and keeps the response short, so it
  // never wraps around the frame (taking out the DC bin alone would leave a step the
  // length of the frame, heard as a click at every pulse). The noise, which the voice
  // does carry below its pitch, is only kept clear of DC.
  // Beyond 8 times its cutoff the high-pass is 1 within 0.001 dB.
  const double pulseCutoffBins = kHighPassShare * size / period;
  const double pulseHighPassEnd = voiced ? 8.0 * pulseCutoffBins : 0.0;
  const double noiseCutoffBins = kNoiseHighPassHz * size / sampleRate;
  const double noiseHighPassEnd = 8.0 * noiseCutoffBins;
  const double* phaseBefore = reinterpret_cast<const double*>(work.before.phase.data());
  const double* phaseAfter = reinterpret_cast<const double*>(work.after.phase.data());
  // The two frames' magnitudes crossfaded, and their phases: the crossfade of the two
  // unit phasors brought back to unit length (a crossfade of the complex responses
  // would cancel where their phases differ). Taking the nearer frame's phase instead
  // would change the pulse's shape at once halfway between two frames, 200 times a
  // second, which scatters the harmonics' power into sidebands between them and under
  // the first (a rumble and roughness under high voices). The first bins,
  // where the high-passes act, go first; the rest in a loop of their own, without the
  // harmonics in an unvoiced pulse.
  const int lowBins = std::min(bins, static_cast<int>(std::ceil(std::max(pulseHighPassEnd, noiseHighPassEnd))));
  // The crossfade of two unit phasors u and v has the squared length 1 - b (1 - b)
  // |v - u|^2 = 1 - x; it is brought back to unit length by 1 / sqrt(1 - x), here
  // its series to x^4 (within 0.1 dB up to phases 90 degrees apart, bounded where
  // they are opposite).
  const double spread = a * b;
  auto blendPhase = [b, spread, phaseBefore, phaseAfter](int k, double& re, double& im) {
    const double uRe = phaseBefore[2 * k], uIm = phaseBefore[2 * k + 1];
    const double dRe = phaseAfter[2 * k] - uRe, dIm = phaseAfter[2 * k + 1] - uIm;
    const double x = spread * (dRe * dRe + dIm * dIm);
    const double norm = 1.0 + x * (0.5 + x * (0.375 + x * (0.3125 + x * 0.2734375)));
    re = (uRe + b * dRe) * norm;
    im = (uIm + b * dIm) * norm;
  };
  auto advance = [&]() {
    const double nextRe = shiftRe * rotateRe - shiftIm * rotateIm;
    shiftIm = shiftRe * rotateIm + shiftIm * rotateRe;
    shiftRe = nextRe;
  };
  for (int k = 0; k < lowBins; ++k) {
    double cRe, cIm;
    blendPhase(k, cRe, cIm);
    const double harmonicMagnitude = a * magBefore[k] + b * magAfter[k];
    double pRe = harmonicMagnitude * cRe, pIm = harmonicMagnitude * cIm;
    const double noiseMagnitude = a * noiseMagBefore[k] + b * noiseMagAfter[k];
    double fRe = noiseMagnitude * cRe, fIm = noiseMagnitude * cIm;
    if (k < pulseHighPassEnd) highPass(k / pulseCutoffBins, pRe, pIm);
    if (k < noiseHighPassEnd) highPass(k / noiseCutoffBins, fRe, fIm);
    const double nRe = noiseSpectrum[2 * k], nIm = noiseSpectrum[2 * k + 1];
    out[2 * k] = pRe * shiftRe - pIm * shiftIm + noiseGain * (fRe * nRe - fIm * nIm);
    out[2 * k + 1] = pRe * shiftIm + pIm * shiftRe + noiseGain * (fRe * nIm + fIm * nRe);
    advance();
  }
  if (voiced) {
    for (int k = lowBins; k < bins; ++k) {
      double cRe, cIm;
      blendPhase(k, cRe, cIm);
      const double harmonicMagnitude = a * magBefore[k] + b * magAfter[k];
      const double noiseMagnitude = noiseGain * (a * noiseMagBefore[k] + b * noiseMagAfter[k]);
      // phase * (harmonic * shift + noise * spectrum)
      const double sRe = harmonicMagnitude * shiftRe + noiseMagnitude * noiseSpectrum[2 * k];
      const double sIm = harmonicMagnitude * shiftIm + noiseMagnitude * noiseSpectrum[2 * k + 1];
      out[2 * k] = cRe * sRe - cIm * sIm;
      out[2 * k + 1] = cRe * sIm + cIm * sRe;
      advance();
    }
  } else {
    for (int k = lowBins; k < bins; ++k) {
      double cRe, cIm;
      blendPhase(k, cRe, cIm);
      const double noiseMagnitude = noiseGain * (a * noiseMagBefore[k] + b * noiseMagAfter[k]);
      const double sRe = noiseMagnitude * noiseSpectrum[2 * k], sIm = noiseMagnitude * noiseSpectrum[2 * k + 1];
      out[2 * k] = cRe * sRe - cIm * sIm;
      out[2 * k + 1] = cRe * sIm + cIm * sRe;
    }
  }
  out[0] = out[1] = 0.0;  // no DC: a pulse train must not drift the waveform
  fft.inverse();

  const double* response = fft.waveform();
  // After the pulse: response[0 .. size - lead); before it: the last lead samples.
  const int afterFrom = std::max(0, -start), afterTo = std::min(size - lead, yLength - start);
  for (int n = afterFrom; n < afterTo; ++n) y[start + n] += response[n];
  const int beforeFrom = std::max(size - lead, size - start), beforeTo = std::min(size, yLength - start + size);
  for (int n = beforeFrom; n < beforeTo; ++n) y[start + n - size] += response[n];
}

}  // namespace

void Synthesis(const double* f0, int f0_length, const double* const* spectrogram,
               const double* const* aperiodicity, int fft_size, double frame_period,
               int fs, int y_length, double* y) {
  if (y_length <= 0) return;
  std::fill(y, y + y_length, 0.0);
  if (f0_length <= 0 || fft_size < 4 || fs <= 0 || !(frame_period > 0.0)) return;

  Workspace work(fft_size);
  Noise noise(seedFrom(f0, f0_length));
  const double level = levelCorrection(f0, f0_length, spectrogram, aperiodicity, fft_size, fs);
  const double framesPerSample = 1000.0 / frame_period / fs;
  const double nyquist = 0.5 * fs;

  // The pitch at sample n: linear between two voiced frames, otherwise the
  // nearest frame's (so a voiced note starts and stops cleanly at its frames).
  auto pitchAt = [&](int n) {
    const double position = n * framesPerSample;
    const int j = static_cast<int>(position);
    if (j + 1 < f0_length) {
      const double a = f0[j], b = f0[j + 1];
      const double frac = position - j;
      if (a > 0.0 && b > 0.0) return a + frac * (b - a);
      return frac < 0.5 ? a : b;
    }
    return f0[f0_length - 1];
  };

  double phase = 0.0;
  bool wasVoiced = false;
  for (int n = 0; n < y_length; ++n) {
    double pitch = pitchAt(n);
    const bool voiced = std::isfinite(pitch) && pitch > 0.0;
    const double rate = voiced ? std::min(pitch, nyquist) : kUnvoicedRate;
    const double increment = rate / fs;
    phase += increment;
    // A note starts with a glottal pulse, not up to a period later.
    if (voiced && !wasVoiced) phase = std::max(phase, 1.0);
    wasVoiced = voiced;
    if (phase < 1.0) continue;
    phase -= 1.0;
    // The pulse fell between n - 1 and n.
    const double position = n - phase / increment;
    const double framePosition = std::max(0.0, position * framesPerSample);
    const int frame = std::min(static_cast<int>(framePosition), f0_length - 1);
    const double weight = frame + 1 < f0_length ? std::min(framePosition - frame, 1.0) : 0.0;
    work.load(frame, f0_length, spectrogram, aperiodicity);
    addPulse(position, fs / rate, voiced, weight, level, fs, work, noise, y_length, y);
  }
}
