#include "vocoder/CheapTrick.h"

#include "vocoder/FastMath.h"
#include "vocoder/Fft.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Window pitch for unvoiced frames: a 12 ms window, short enough that consonants
// stay sharp, long enough to resolve the noise's colour down to a few hundred Hz.
constexpr double kUnvoicedHz = 250.0;
// Power floor before every logarithm, about -200 dB: silence stays finite.
constexpr double kPowerFloor = 1e-20;

// Everything one call needs, sized once before the frame loop.
struct Workspace {
  // The window pitch never exceeds fs / 4, so the mirrored margins of the running
  // mean never exceed fftSize / 12 bins on each side.
  explicit Workspace(int fftSize)
      : fft(fftSize),
        power(static_cast<size_t>(fftSize / 2 + 1)),
        raw(static_cast<size_t>(fftSize / 2 + 1)),
        extended(static_cast<size_t>(fftSize / 2 + 1 + fftSize / 6 + 8)),
        cumulative(extended.size()) {}
  Fft fft;
  std::vector<double> power;
  std::vector<double> raw;  // the segment's power spectrum before the smoothing
  std::vector<double> extended;
  std::vector<double> cumulative;
};

// The pitch the window is sized for: the frame's f0, or a fixed short window for
// unvoiced frames, never so low that three periods overflow the FFT and never above
// fs / 4, which bounds the workspace.
double windowPitch(double f0, int fs, const CheapTrickOption& option) {
  const double highest = 0.25 * fs;
  const double lowest = std::min(std::max(option.f0_floor, 3.0 * fs / (option.fft_size - 3)), highest);
  if (!(f0 >= lowest) || !std::isfinite(f0)) return std::min(std::max(kUnvoicedHz, lowest), highest);
  return std::min(f0, highest);
}

// Hann window of three periods centred on the frame time, with the window-weighted
// mean taken off so that a DC offset or rumble does not swamp the lowest harmonic.
// Returns the window energy, which makes the level independent of the pitch.
double windowSegment(const double* x, int xLength, int fs, double time, double f0,
                     Fft& fft) {
  double* segment = fft.waveform();
  const int size = fft.size();
  const double centre = time * fs;
  const double halfLength = 1.5 * fs / f0;
  const int first = static_cast<int>(std::ceil(centre - halfLength));
  const int last = static_cast<int>(std::floor(centre + halfLength));
  const int count = std::min(last - first + 1, size);
  double weightSum = 0.0, weightedSum = 0.0;
  for (int i = 0; i < count; ++i) {
    const int n = first + i;
    const double w = 0.5 + 0.5 * std::cos(kPi * (n - centre) / halfLength);
    const double sample = (n >= 0 && n < xLength && std::isfinite(x[n])) ? x[n] : 0.0;
    segment[i] = w;
    weightSum += w;
    weightedSum += w * sample;
  }
  const double mean = weightSum > 0.0 ? weightedSum / weightSum : 0.0;
  double energy = 0.0;
  for (int i = 0; i < count; ++i) {
    const int n = first + i;
    const double w = segment[i];
    const double sample = (n >= 0 && n < xLength && std::isfinite(x[n])) ? x[n] : 0.0;
    segment[i] = w * (sample - mean);
    energy += w * w;
  }
  std::fill(segment + count, segment + size, 0.0);
  return energy;
}

// Below f0 the spectrum holds only the skirt of the first harmonic; mirror the
// spectrum around f0 so that the envelope continues smoothly down to 0 Hz.
void foldBelowPitch(double* power, int bins, double binHz, double f0) {
  const int below = std::min(static_cast<int>(f0 / binHz), bins - 1);
  for (int k = 0; k <= below; ++k) {
    const double mirrored = (2.0 * f0 - k * binHz) / binHz;
    const int i = std::min(static_cast<int>(mirrored), bins - 2);
    const double frac = std::min(mirrored - i, 1.0);
    power[k] = (1.0 - frac) * power[i] + frac * power[i + 1];
  }
}

// Running mean over 2 f0 / 3 along frequency: the harmonic peaks and the valleys
// between them become one smooth curve. The spectrum is mirrored at 0 Hz and at
// Nyquist so that the edges are averaged like the middle.
void smoothAcrossPitch(Workspace& work, int bins, double binHz, double f0) {
  const double widthBins = 2.0 * f0 / 3.0 / binHz;
  const double half = 0.5 * widthBins;
  const int margin = static_cast<int>(half) + 2;
  const int extendedCount = bins + 2 * margin;
  double* ext = work.extended.data();
  const double* power = work.power.data();
  for (int i = 0; i < extendedCount; ++i) {
    int k = i - margin;
    if (k < 0) k = -k;
    if (k > bins - 1) k = 2 * (bins - 1) - k;
    ext[i] = power[std::clamp(k, 0, bins - 1)];
  }
  double* cum = work.cumulative.data();
  double running = 0.0;
  for (int i = 0; i < extendedCount; ++i) {
    running += ext[i];
    cum[i] = running;
  }
  // Sample i of the spectrum covers [i - 0.5, i + 0.5]; cum[i] is the area up to its
  // upper edge, so the area up to any point is read by linear interpolation.
  auto areaBelow = [cum](double position) {
    const double p = position - 0.5;
    const int i = static_cast<int>(std::floor(p));
    const double f = p - i;
    return (1.0 - f) * cum[i] + f * cum[i + 1];
  };
  double* out = work.power.data();
  for (int k = 0; k < bins; ++k) {
    const double centre = k + margin;
    // The difference of two large running sums can dip below zero by rounding
    // where the spectrum is empty.
    out[k] = std::max(0.0, (areaBelow(centre + half) - areaBelow(centre - half)) / widthBins);
  }
}

// Cepstral liftering of the log spectrum: the sinc lifter removes what remains of
// the harmonic ripple, the recovery lifter gives back the detail the smoothing
// blurred. Writes the envelope's natural logarithm.
void lifter(Fft& fft, const double* power, int bins, int fs, double f0, double q1,
            double* logEnvelope) {
  const int size = fft.size();
  std::complex<double>* spectrum = fft.spectrum();
  for (int k = 0; k < bins; ++k) spectrum[k] = fastmath::log(std::min(power[k], 1e300) + kPowerFloor);
  fft.inverse();
  double* cepstrum = fft.waveform();
  // sin(pi f0 q) and cos(2 pi f0 q) at q = n / fs, by rotation.
  const double step = kPi * f0 / fs;
  const double cosStep = std::cos(step), sinStep = std::sin(step);
  double s = 0.0, c = 1.0;
  const double scale = 1.0 / size;
  cepstrum[0] *= scale;
  for (int n = 1; n <= size / 2; ++n) {
    const double sNext = s * cosStep + c * sinStep;
    c = c * cosStep - s * sinStep;
    s = sNext;
    const double quefrencyPhase = step * n;
    const double smoothing = s / quefrencyPhase;
    const double recovery = (1.0 - 2.0 * q1) + 2.0 * q1 * (1.0 - 2.0 * s * s);
    const double gain = smoothing * recovery * scale;
    cepstrum[n] *= gain;
    if (n < size / 2) cepstrum[size - n] *= gain;
  }
  fft.forward();
  for (int k = 0; k < bins; ++k) logEnvelope[k] = spectrum[k].real();
}

// Linear interpolation of a spectrum at a fractional bin.
double at(const double* spectrum, double position) {
  const int i = static_cast<int>(position);
  const double frac = position - i;
  return (1.0 - frac) * spectrum[i] + frac * spectrum[i + 1];
}

// The smoothing averages each harmonic with its neighbours: a strong harmonic reads
// too weak and the weak ones beside it too strong, so a formant between two
// harmonics or a dominant first harmonic comes back blurred and the resynthesised
// harmonics scatter about their levels. Where the segment shows a clear harmonic
// (its peak stands out from the valleys half a pitch away), the envelope is moved to
// pass through that harmonic's level: with this three-period Hann window a
// harmonic's peak in the power spectrum is twice the envelope value that gives it
// back. The corrections run linearly in log between the harmonics and hold above the
// last; in noisy bands, where peak and valleys are alike, the smooth envelope stays.
// Works on the envelope's logarithm.
void throughHarmonics(double* logEnvelope, const double* raw, int bins, double binHz, double f0) {
  constexpr double kClear = 0.6907755;  // 3 dB of contrast, where the correction starts,
  constexpr double kFull = 2.0723266;   // 9 dB, where it is whole (natural logs of power)
  constexpr double kLimit = 2.7631021;  // at most 12 dB
  const double kClearRatio = 1.9952623, kFullRatio = 7.9432823;  // the same as ratios
  const double pitchBins = f0 / binHz;
  double previousPosition = 0.0, previousCorrection = 0.0;
  int done = 0;  // bins below this one are corrected
  for (int h = 1;; ++h) {
    const double position = h * pitchBins;
    if (position + 0.5 * pitchBins >= bins - 1) break;
    const int from = static_cast<int>(std::ceil(position - 0.25 * pitchBins));
    const int to = static_cast<int>(std::floor(position + 0.25 * pitchBins));
    double peak = 0.0;
    for (int k = from; k <= to; ++k) peak = std::max(peak, raw[k]);
    const double valley = 0.5 * (at(raw, position - 0.5 * pitchBins) + at(raw, position + 0.5 * pitchBins));
    // The contrast's logarithm only where it lies between the two bounds.
    const double ratio = (peak + kPowerFloor) / (valley + kPowerFloor);
    const double weight = ratio <= kClearRatio ? 0.0
                          : ratio >= kFullRatio
                              ? 1.0
                              : (fastmath::log(ratio) - kClear) / (kFull - kClear);
    const double correction =
        weight > 0.0 ? std::clamp(weight * (fastmath::log(0.5 * peak + kPowerFloor) - at(logEnvelope, position)),
                                  -kLimit, kLimit)
                     : 0.0;
    const int last = std::min(static_cast<int>(position), bins - 1);
    const double slope = h == 1 ? 0.0 : (correction - previousCorrection) / (position - previousPosition);
    for (int k = done; k <= last; ++k)
      logEnvelope[k] += h == 1 ? correction : previousCorrection + (k - previousPosition) * slope;
    done = last + 1;
    previousPosition = position;
    previousCorrection = correction;
  }
  for (int k = done; k < bins; ++k) logEnvelope[k] += previousCorrection;
  // Under the first harmonic the fold leaves a mirror of the slope above it, which
  // falls away towards 0 Hz; a voice's source does not (its spectrum keeps rising or
  // holds below its pitch), and a layer an octave down puts its first harmonic
  // there. The first harmonic's level is held down to 0 Hz.
  if (done > 0) {
    const double first = at(logEnvelope, pitchBins);
    for (int k = 0; k < static_cast<int>(pitchBins) && k < bins; ++k) logEnvelope[k] = first;
  }
}

// Mean power of the windowed segment, read from its one-sided spectrum.
double segmentPower(const double* power, int bins, int size) {
  double sum = power[0] + power[bins - 1];
  for (int k = 1; k < bins - 1; ++k) sum += 2.0 * power[k];
  return sum / size;
}

// The smoothing and the recovery lifter shape the envelope well but sharpen steep
// regions (a strong first harmonic, narrow formants), which would make the voice
// louder after resynthesis. A harmonic series at f0 carries the envelope's power
// density sampled every f0, so the envelope is scaled to give back exactly the power
// the segment had. For noise the same sum returns its power density, so consonants
// keep their level too.
void matchSegmentPower(double* envelope, int bins, double binHz, int fs, double f0,
                       double segmentPower) {
  double sampled = 0.0;
  const double last = bins - 1;
  for (int h = 1;; ++h) {
    const double position = h * f0 / binHz;
    if (position >= last) break;
    const int i = static_cast<int>(position);
    const double frac = position - i;
    sampled += (1.0 - frac) * envelope[i] + frac * envelope[i + 1];
  }
  sampled *= 2.0 * f0 / fs;
  if (!(sampled > 1e-30) || !(segmentPower > 1e-30)) return;
  const double gain = std::clamp(segmentPower / sampled, 0.25, 4.0);
  for (int k = 0; k < bins; ++k) envelope[k] *= gain;
}

// The envelope's integral from 0 Hz to Nyquist, times 2 / fs: its power whatever the
// pitch that samples it.
double envelopePower(const double* envelope, int bins) {
  double sum = 0.5 * (envelope[0] + envelope[bins - 1]);
  for (int k = 1; k < bins - 1; ++k) sum += envelope[k];
  return sum / (bins - 1);
}

}  // namespace

void InitializeCheapTrickOption(int fs, CheapTrickOption* option) {
  option->q1 = -0.15;
  option->f0_floor = 71.0;
  option->fft_size = GetFFTSizeForCheapTrick(fs, option);
}

int GetFFTSizeForCheapTrick(int fs, const CheapTrickOption* option) {
  const int exponent = static_cast<int>(std::log2(3.0 * fs / option->f0_floor + 1.0)) + 1;
  return 1 << exponent;
}

void CheapTrick(const double* x, int x_length, int fs, const double* temporal_positions,
                const double* f0, int f0_length, const CheapTrickOption* option,
                double** spectrogram) {
  const int size = option->fft_size;
  const int bins = size / 2 + 1;
  const double binHz = static_cast<double>(fs) / size;
  Workspace work(size);
  double voicedPower = 0.0, voicedIntegral = 0.0;
  for (int j = 0; j < f0_length; ++j) {
    const double pitch = windowPitch(f0[j], fs, *option);
    const double energy = windowSegment(x, x_length, fs, temporal_positions[j], pitch, work.fft);
    work.fft.forward();
    const std::complex<double>* spectrum = work.fft.spectrum();
    const double norm = energy > 0.0 ? 1.0 / energy : 0.0;
    for (int k = 0; k < bins; ++k) work.power[static_cast<size_t>(k)] = std::norm(spectrum[k]) * norm;
    const double measured = segmentPower(work.power.data(), bins, size);
    const bool voiced = f0[j] > 0.0 && std::isfinite(f0[j]);
    if (voiced) std::copy(work.power.begin(), work.power.end(), work.raw.begin());
    // Noise has no first harmonic to fold: what its spectrum holds at low frequencies
    // is its own.
    if (voiced) foldBelowPitch(work.power.data(), bins, binHz, pitch);
    smoothAcrossPitch(work, bins, binHz, pitch);
    // The power spectrum is done with: it takes the envelope's logarithm.
    double* logEnvelope = work.power.data();
    lifter(work.fft, work.power.data(), bins, fs, pitch, option->q1, logEnvelope);
    if (voiced) throughHarmonics(logEnvelope, work.raw.data(), bins, binHz, pitch);
    for (int k = 0; k < bins; ++k) spectrogram[j][k] = fastmath::exp(logEnvelope[k]);
    matchSegmentPower(spectrogram[j], bins, binHz, fs, pitch, measured);
    if (voiced) {
      voicedPower += measured;
      voicedIntegral += envelopePower(spectrogram[j], bins);
    }
  }
  // Each voiced frame is calibrated at its own pitch, so the frames keep the levels
  // their harmonics had; the voiced frames together are then scaled so that their
  // envelopes' integrals hold the voice's power. The synthesis scales a layer to that
  // integral, which does not depend on the pitch, so a shifted layer is as loud as
  // the voice it came from and the round trip gives the voice back at its level.
  if (!(voicedPower > 1e-30) || !(voicedIntegral > 1e-30)) return;
  const double gain = std::clamp(voicedPower / voicedIntegral, 0.5, 2.0);
  for (int j = 0; j < f0_length; ++j)
    if (f0[j] > 0.0 && std::isfinite(f0[j]))
      for (int k = 0; k < bins; ++k) spectrogram[j][k] *= gain;
}
