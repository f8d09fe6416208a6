#include "vocoder/D4C.h"

#include "vocoder/Fft.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLowest = 0.001;
constexpr double kHighest = 0.999999999999;
// The analysis window spans this many periods: long enough to separate the
// harmonics, short enough to follow vibrato.
constexpr double kPeriods = 6.0;
// Narrowest band whose periodicity is measured; wider at high pitch so that every
// band holds at least three harmonics.
constexpr double kBandHz = 1000.0;
// The voice band whose periodicity decides whether the frame is voiced at all.
constexpr double kVoiceLowHz = 100.0;
constexpr double kVoiceHighHz = 4000.0;
constexpr int kMaxBands = 64;
// Harmonics judged one by one; above the last the aperiodicity rises to Nyquist.
constexpr int kMaxHarmonics = 1024;
constexpr double kTinyPower = 1e-300;
// Samples between two readings of the pitch track on the warped time axis.
constexpr int kWarpNode = 32;
// The voicing guard reads the voice band's periodicity at the best of the pitches
// within 2 % of the tracked one (kGuardSteps steps of kGuardStep each way): a track
// off by 1 % moves the 15th harmonic by almost a resolution unit, so the region on
// the harmonic misses its peak and the gap beside it catches its skirt, and a clean
// but mistracked vowel would read as noise.
constexpr int kGuardSteps = 8;
constexpr double kGuardStep = 0.0025;
// The guard counts each gap's power at most at the level of the gaps around it
// (kGuardNeighbours on either side): see voicePeriodicity in analyseFrame.
constexpr int kGuardNeighbours = 3;

// Spectrum of the Hann window, normalised to 1 at its centre; u in units of the
// window's frequency resolution (fs / window length).
double hannKernel(double u) {
  if (std::abs(u) < 1e-9) return 1.0;
  if (std::abs(std::abs(u) - 1.0) < 1e-9) return 0.5;
  const double sinc = std::sin(kPi * u) / (kPi * u);
  return sinc / (1.0 - u * u);
}

// How the Hann window spreads one harmonic: the power it leaves inside a region
// one resolution unit wide around itself, and the share of that it leaks into the
// region midway to the next harmonic (from both neighbours).
struct WindowLeakage {
  double centre;
  double midway;
};

WindowLeakage windowLeakage() {
  constexpr int steps = 400;
  const double halfRegion = 0.5;
  const double midway = 0.5 * kPeriods;  // the midpoint between harmonics, in resolution units
  double centre = 0.0, leak = 0.0;
  for (int i = 0; i < steps; ++i) {
    const double u = -halfRegion + (i + 0.5) / steps;
    const double c = hannKernel(u);
    const double l = hannKernel(midway + u);
    centre += c * c;
    leak += l * l;
  }
  centre /= steps;
  leak /= steps;
  return {centre, 2.0 * leak / centre};
}

// FFTs of every power of two a frame may need, made before the frame loop.
struct Workspace {
  explicit Workspace(int largest) {
    for (int size = 256; size <= largest; size *= 2) ffts.push_back(std::make_unique<Fft>(size));
  }
  Fft& fitting(int length) {
    for (auto& fft : ffts)
      if (fft->size() >= length) return *fft;
    return *ffts.back();
  }
  std::vector<std::unique_ptr<Fft>> ffts;
  double bandNoise[kMaxBands];
  double onHarmonic[kMaxHarmonics];
  double regionNoise[kMaxHarmonics];
  double voiceGaps[kMaxHarmonics];
  int harmonicBand[kMaxHarmonics];
  double bandValue[kMaxHarmonics + 2];
  double bandHz[kMaxHarmonics + 2];
};

int nextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

// The pitch track as a function of time: linear between two voiced frames, the
// voiced one where only one is, the frame's own pitch where neither is.
struct PitchTrack {
  const double* f0;
  int frames;
  double firstTime;
  double framePeriod;
  double at(double time, double fallback) const {
    const double position = (time - firstTime) / framePeriod;
    if (!(position >= 0.0)) return valid(f0[0]) ? f0[0] : fallback;
    const int j = static_cast<int>(position);
    if (j + 1 >= frames) return valid(f0[frames - 1]) ? f0[frames - 1] : fallback;
    const double a = f0[j], b = f0[j + 1];
    const bool va = valid(a), vb = valid(b);
    if (va && vb) return a + (position - j) * (b - a);
    if (va) return a;
    if (vb) return b;
    return fallback;
  }
  static bool valid(double hz) { return hz > 0.0 && std::isfinite(hz); }
};

// Four-point cubic (Catmull-Rom) reading of x between samples; zero outside.
double sampleAt(const double* x, int xLength, double position) {
  const int i = static_cast<int>(std::floor(position));
  const double t = position - i;
  auto at = [x, xLength](int n) { return (n >= 0 && n < xLength && std::isfinite(x[n])) ? x[n] : 0.0; };
  const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
  return p1 + 0.5 * t * (p2 - p0 + t * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + t * (3.0 * (p1 - p2) + p3 - p0)));
}

// Hann window of kPeriods periods around the frame time, read on a time axis warped
// so that the pitch holds still at the frame's pitch across the window: within six
// periods vibrato or a glide moves a high harmonic by more than half the distance to
// its neighbour, which would read as noise. Returns the window's length in samples.
double windowFrame(const double* x, int xLength, int fs, double time, double f0,
                   const PitchTrack& track, Fft& fft) {
  double* segment = fft.waveform();
  const int size = fft.size();
  const double half = 0.5 * kPeriods * fs / f0;
  const int halfCount = std::min(static_cast<int>(std::floor(half)), (size - 1) / 2);
  const int count = 2 * halfCount + 1;
  // Sample times (in samples) of the warped axis: one step of the warped axis is one
  // sample at the frame's pitch, so the step in real time is f0 / f0(t) samples.
  const double centre = time * fs;
  auto step = [&](double at) {
    const double local = track.at(at / fs, f0);
    return std::clamp(f0 / local, 0.5, 2.0);
  };
  // The pitch moves slowly: the step is read from the track every kWarpNode samples,
  // walking out from the centre both ways.
  segment[halfCount] = sampleAt(x, xLength, centre);
  double at = centre, current = 1.0;
  for (int i = halfCount + 1; i < count; ++i) {
    if ((i - halfCount - 1) % kWarpNode == 0) current = step(at);
    at += current;
    segment[i] = sampleAt(x, xLength, at);
  }
  at = centre;
  for (int i = halfCount - 1; i >= 0; --i) {
    if ((halfCount - 1 - i) % kWarpNode == 0) current = step(at);
    at -= current;
    segment[i] = sampleAt(x, xLength, at);
  }
  double weightSum = 0.0, weighted = 0.0;
  for (int i = 0; i < count; ++i) {
    const double w = 0.5 + 0.5 * std::cos(kPi * (i - halfCount) / half);
    weightSum += w;
    weighted += w * segment[i];
  }
  const double mean = weightSum > 0.0 ? weighted / weightSum : 0.0;
  for (int i = 0; i < count; ++i) {
    const double w = 0.5 + 0.5 * std::cos(kPi * (i - halfCount) / half);
    segment[i] = w * (segment[i] - mean);
  }
  std::fill(segment + count, segment + size, 0.0);
  return 2.0 * half;
}

// Power summed over the region of the spectrum within halfWidthHz of hz.
double regionPower(const std::complex<double>* spectrum, int bins, double binHz, double hz,
                   double halfWidthHz) {
  const int lo = std::max(0, static_cast<int>(std::ceil((hz - halfWidthHz) / binHz)));
  const int hi = std::min(bins - 1, static_cast<int>(std::floor((hz + halfWidthHz) / binHz)));
  double sum = 0.0;
  for (int k = lo; k <= hi; ++k) sum += std::norm(spectrum[k]);
  return sum;
}

// The mean of noise-region powers over the expected median of count of them: the
// power of a region one resolution wide under the Hann window is close to an
// exponential variable (mean over median 1.42 for many regions); measured on white
// noise.
double medianToMean(int count) {
  static const double kTable[] = {1.0, 1.0, 1.19, 1.19, 1.27, 1.27, 1.31, 1.31, 1.33, 1.33, 1.345, 1.345, 1.355, 1.355, 1.365, 1.365};
  return count <= 16 ? kTable[count - 1] : 1.38;
}

void fillUnvoiced(double* row, int bins) { std::fill(row, row + bins, kHighest); }

// Aperiodicity of one voiced frame: in each band, how much power sits midway between
// the harmonics (noise) against how much sits on them (harmonics plus noise).
// Returns false when the voice band is too noisy to count as voiced.
bool analyseFrame(const double* x, int xLength, int fs, double time, double f0,
                  const PitchTrack& track, int fftSize,
                  double threshold, const WindowLeakage& leakage, Workspace& work,
                  double* row) {
  const int bins = fftSize / 2 + 1;
  const double nyquist = 0.5 * fs;
  const double windowLength = kPeriods * fs / f0;
  Fft& fft = work.fitting(static_cast<int>(2.0 * windowLength) + 2);
  windowFrame(x, xLength, fs, time, f0, track, fft);
  fft.forward();
  const std::complex<double>* spectrum = fft.spectrum();
  const int analysisBins = fft.bins();
  const double binHz = static_cast<double>(fs) / fft.size();
  const double resolution = fs / windowLength;  // f0 / kPeriods
  const double halfRegion = 0.5 * resolution;

  const double bandWidth = std::max(kBandHz, 3.0 * f0);
  const int bandCount = std::min(kMaxBands, static_cast<int>(nyquist / bandWidth));
  if (bandCount < 1) return false;
  // Split a harmonic region's power into the harmonic's own and the noise under it,
  // taking away what the window itself leaks from the harmonics into the gaps.
  auto split = [&leakage](double& onHarmonics, double& between) {
    const double harmonic = std::max(0.0, (onHarmonics - between) / (1.0 - leakage.midway));
    between = std::max(0.0, between - leakage.midway * harmonic);
    onHarmonics = harmonic;
  };
  int harmonics = 0;
  for (int h = 1; h <= kMaxHarmonics; ++h) {
    const double hz = h * f0;
    if (hz + 0.5 * f0 + halfRegion >= nyquist) break;
    const double onHarmonic = regionPower(spectrum, analysisBins, binHz, hz, halfRegion);
    const double between = regionPower(spectrum, analysisBins, binHz, hz + 0.5 * f0, halfRegion);
    const int band = std::min(bandCount - 1, static_cast<int>(hz / bandWidth));
    work.onHarmonic[harmonics] = onHarmonic;
    work.harmonicBand[harmonics] = band;
    double harmonic = onHarmonic, noise = between;
    split(harmonic, noise);
    work.regionNoise[harmonics] = noise;
    ++harmonics;
  }
  // A harmonic's power density (its power spread over one f0) against the noise
  // density, both per bin: a Hann window of kPeriods periods holds a harmonic's power
  // in its centre region with the weight leakage.centre, and its energy ratio
  // (sum of squares over squared sum) is 1.5 / length.
  const double harmonicToDensity = 1.5 / (kPeriods * leakage.centre);
  auto share = [harmonicToDensity](double harmonic, double noise) {
    const double total = noise + harmonicToDensity * harmonic;
    return total > 0.0 ? noise / total : 1.0;
  };
  // The voicing guard on the voice band as a whole, summed first so that the noise's
  // random ups and downs cancel instead of reading as harmonics. A few gaps that hold
  // far more than the gaps around them (the skirt of a partial that moved within the
  // window in a fast glide, a click) are not the voice's noise: each gap counts at
  // most at the level of its neighbours, as the band floors below are medians. Summed
  // as they stood, such gaps turned single frames in the middle of clear vowels into
  // whisper.
  auto voicePeriodicity = [&](double pitch) {
    double voiceHarmonic = 0.0, voiceNoise = 0.0;
    double* gaps = work.voiceGaps;
    int count = 0;
    for (int h = static_cast<int>(std::ceil(kVoiceLowHz / pitch));
         h * pitch <= kVoiceHighHz && count < kMaxHarmonics; ++h) {
      const double hz = h * pitch;
      if (hz + 0.5 * pitch + halfRegion >= nyquist) break;
      voiceHarmonic += regionPower(spectrum, analysisBins, binHz, hz, halfRegion);
      gaps[count++] = regionPower(spectrum, analysisBins, binHz, hz + 0.5 * pitch, halfRegion);
    }
    for (int i = 0; i < count; ++i) {
      double around[2 * kGuardNeighbours + 1];
      int n = 0;
      for (int k = std::max(0, i - kGuardNeighbours); k <= std::min(count - 1, i + kGuardNeighbours); ++k)
        around[n++] = gaps[k];
      std::nth_element(around, around + n / 2, around + n);
      voiceNoise += std::min(gaps[i], around[n / 2] * medianToMean(n));
    }
    split(voiceHarmonic, voiceNoise);
    return 1.0 - share(voiceHarmonic, voiceNoise);
  };
  double periodicity = voicePeriodicity(f0);
  for (int step = -kGuardSteps; step <= kGuardSteps && periodicity < threshold; ++step)
    if (step != 0) periodicity = std::max(periodicity, voicePeriodicity(f0 * (1.0 + kGuardStep * step)));
  if (periodicity < threshold) return false;

  // The noise is a smooth floor: its power per region, measured band by band between
  // the harmonics, runs linearly in dB from band centre to band centre. Each harmonic
  // is judged against the floor under it, so the aperiodicity follows the formants:
  // low on a strong harmonic, high in the valleys between formants where the breath
  // shows through. A band's floor is the median of its gaps, scaled to the mean that
  // noise alone would give: a few gaps with more in them (a partial that moved within
  // the window, a click, a neighbouring formant's skirt) do not lift the floor of the
  // whole band and bury its weaker harmonics in noise.
  for (int b = 0, first = 0; b < bandCount; ++b) {
    int count = 0;
    while (first + count < harmonics && work.harmonicBand[first + count] == b) ++count;
    double perRegion = 0.0;
    if (count > 0) {
      double* begin = work.regionNoise + first;
      const int middle = count / 2;
      std::nth_element(begin, begin + middle, begin + count);
      perRegion = begin[middle];
      if (count % 2 == 0) perRegion = 0.5 * (perRegion + *std::max_element(begin, begin + middle));
      perRegion *= medianToMean(count);
    }
    work.bandNoise[b] = std::log(perRegion + kTinyPower);
    first += count;
  }
  // Below the first harmonic the envelope only holds its level; what the voice carries
  // there is noise alone (breath, room), measured midway between DC and the pitch
  // against the first harmonic.
  int anchors = 0;
  if (harmonics > 0) {
    const double below = regionPower(spectrum, analysisBins, binHz, 0.5 * f0, halfRegion);
    const double noise = std::max(0.0, below - 0.5 * leakage.midway * work.onHarmonic[0]);
    const double harmonic = std::max(0.0, work.onHarmonic[0] - noise);
    work.bandHz[anchors] = 0.5 * f0;
    work.bandValue[anchors++] = std::log(std::clamp(share(harmonic, noise), kLowest, kHighest));
  }
  for (int i = 0; i < harmonics; ++i) {
    const double hz = (i + 1) * f0;
    const double centre = hz / bandWidth - 0.5;  // in bands
    const int lower = std::clamp(static_cast<int>(std::floor(centre)), 0, bandCount - 1);
    const int upper = std::min(lower + 1, bandCount - 1);
    const double w = std::clamp(centre - lower, 0.0, 1.0);
    const double noise = std::exp((1.0 - w) * work.bandNoise[lower] + w * work.bandNoise[upper]);
    const double harmonic = std::max(0.0, work.onHarmonic[i] - noise);
    const double value = std::clamp(share(harmonic, noise), kLowest, kHighest);
    work.bandHz[anchors] = hz;
    work.bandValue[anchors++] = std::log(value);
  }
  if (anchors == 0) return false;
  // Below half the pitch the value holds; above the last harmonic the values rise to
  // pure noise at Nyquist.
  work.bandHz[anchors] = nyquist;
  work.bandValue[anchors++] = std::log(kHighest);
  const double rowBinHz = nyquist / (bins - 1);
  int segment = 0;
  for (int k = 0; k < bins; ++k) {
    const double hz = k * rowBinHz;
    if (hz <= work.bandHz[0]) {
      row[k] = std::exp(work.bandValue[0]);
      continue;
    }
    while (segment + 2 < anchors && hz > work.bandHz[segment + 1]) ++segment;
    const double span = work.bandHz[segment + 1] - work.bandHz[segment];
    const double w = span > 0.0 ? std::clamp((hz - work.bandHz[segment]) / span, 0.0, 1.0) : 1.0;
    const double value = std::exp((1.0 - w) * work.bandValue[segment] + w * work.bandValue[segment + 1]);
    row[k] = std::clamp(value, kLowest, kHighest);
  }
  return true;
}

}  // namespace

void InitializeD4COption(D4COption* option) { option->threshold = 0.85; }

void D4C(const double* x, int x_length, int fs, const double* temporal_positions,
         const double* f0, int f0_length, int fft_size, const D4COption* option,
         double** aperiodicity) {
  const int bins = fft_size / 2 + 1;
  // The lowest pitch sets the longest window, and so the largest FFT needed.
  double lowest = 0.0;
  for (int j = 0; j < f0_length; ++j)
    if (f0[j] > 0.0 && std::isfinite(f0[j]) && (lowest == 0.0 || f0[j] < lowest)) lowest = f0[j];
  const double minimumPitch = 20.0;
  lowest = std::max(lowest, minimumPitch);
  const int largest = std::max(256, nextPowerOfTwo(static_cast<int>(2.0 * kPeriods * fs / lowest) + 2));
  Workspace work(largest);
  const WindowLeakage leakage = windowLeakage();
  const double framePeriod = f0_length > 1 ? temporal_positions[1] - temporal_positions[0] : 1.0;
  const PitchTrack track{f0, f0_length, f0_length > 0 ? temporal_positions[0] : 0.0,
                         framePeriod > 0.0 ? framePeriod : 1.0};
  for (int j = 0; j < f0_length; ++j) {
    double* row = aperiodicity[j];
    const double pitch = f0[j];
    if (!(pitch >= minimumPitch) || !std::isfinite(pitch) || pitch > 0.25 * fs ||
        !analyseFrame(x, x_length, fs, temporal_positions[j], pitch, track, fft_size, option->threshold,
                      leakage, work, row))
      fillUnvoiced(row, bins);
  }
}
