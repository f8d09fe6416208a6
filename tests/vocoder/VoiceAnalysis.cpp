/*
 * Runs pitch, envelope and aperiodicity analysis on a signal, rebuilds audio from the result, and
 * scores such audio or analyses against a reference. Analysis is a chain: Harvest fills frame
 * times and f0, and CheapTrick and D4C then read both, so the pitch step has to come first.
 * Synthesis takes f0 and envelope separately from the analysis, so a caller can change either and
 * keep the measured aperiodicity. The scoring functions hold no shared state; they compare over
 * the common length of their inputs, and those that take a pitch track rely on its frames lying 5
 * ms apart.
 */
#include "VoiceAnalysis.h"

#include "vocoder/CheapTrick.h"
#include "vocoder/D4C.h"
#include "vocoder/Fft.h"
#include "vocoder/Harvest.h"
#include "vocoder/Synthesis.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Milliseconds. The scoring code writes the same spacing out for itself (sampleRate / 200, 0.005,
// 5 blocks of 1 ms), so a change here has to be carried there too.
constexpr double kFramePeriod = 5.0;
}  // namespace

// Builds the row-pointer table that the vocoder's double** interface needs.
Matrix::Matrix(int rowCount, int columns)
    : rows(static_cast<size_t>(rowCount), std::vector<double>(static_cast<size_t>(columns), 0.0)) {
  // Taken only once rows is complete. Moving the outer vector keeps each row's buffer in place, so
  // the pointers survive a move, but resizing a row afterwards would leave its pointer dangling.
  for (auto& row : rows) pointers.push_back(row.data());
}

// Gives the pitch track alone, with the same Harvest settings as analyseVoice, so the two agree on
// the same input. Harvest also writes frame times, which are dropped here.
std::vector<double> estimatePitch(const std::vector<double>& x, int sampleRate) {
  HarvestOption option;
  InitializeHarvestOption(&option);
  option.f0_floor = 65.0;
  option.f0_ceil = 650.0;
  option.frame_period = kFramePeriod;
  // The count must use the same frame period as the option, because Harvest writes that many
  // values into both buffers.
  const int frames = GetSamplesForHarvest(sampleRate, static_cast<int>(x.size()), kFramePeriod);
  std::vector<double> positions(static_cast<size_t>(frames)), f0(static_cast<size_t>(frames));
  Harvest(x.data(), static_cast<int>(x.size()), sampleRate, &option, positions.data(), f0.data());
  return f0;
}

// The input is only read; the result owns its buffers and is moved out, which Matrix allows.
VoiceAnalysis analyseVoice(const std::vector<double>& x, int sampleRate) {
  VoiceAnalysis a;
  a.sampleRate = sampleRate;
  const int length = static_cast<int>(x.size());
  HarvestOption harvest;
  InitializeHarvestOption(&harvest);
  harvest.f0_floor = 65.0;
  harvest.f0_ceil = 650.0;
  harvest.frame_period = kFramePeriod;
  const int frames = GetSamplesForHarvest(sampleRate, length, kFramePeriod);
  a.positions.resize(static_cast<size_t>(frames));
  a.f0.resize(static_cast<size_t>(frames));
  Harvest(x.data(), length, sampleRate, &harvest, a.positions.data(), a.f0.data());

  CheapTrickOption cheapTrick;
  InitializeCheapTrickOption(sampleRate, &cheapTrick);
  // The FFT size comes from the CheapTrick options and fixes the width of both matrices, so it
  // must be known before they are allocated. A real spectrum has fftSize / 2 + 1 bins: 2048 gives
  // 1025 columns.
  a.fftSize = GetFFTSizeForCheapTrick(sampleRate, &cheapTrick);
  a.envelope = Matrix(frames, a.fftSize / 2 + 1);
  a.aperiodicity = Matrix(frames, a.fftSize / 2 + 1);
  CheapTrick(x.data(), length, sampleRate, a.positions.data(), a.f0.data(), frames, &cheapTrick,
             a.envelope.data());
  D4COption d4c;
  InitializeD4COption(&d4c);
  // Given the envelope's FFT size so that the aperiodicity rows have the same width; Synthesis is
  // handed one size for both.
  D4C(x.data(), length, sampleRate, a.positions.data(), a.f0.data(), frames, a.fftSize, &d4c,
      a.aperiodicity.data());
  return a;
}

// The frame count is f0.size(), so envelope and the analysis's aperiodicity each need at least
// that many rows, of fftSize / 2 + 1 columns.
std::vector<double> resynthesise(const VoiceAnalysis& analysis, const std::vector<double>& f0,
                                 const Matrix& envelope, int length) {
  std::vector<double> y(static_cast<size_t>(length));
  Synthesis(f0.data(), static_cast<int>(f0.size()), envelope.data(), analysis.aperiodicity.data(),
            analysis.fftSize, kFramePeriod, analysis.sampleRate, length, y.data());
  return y;
}

PitchScores scorePitch(const std::vector<double>& truth, const std::vector<double>& estimate) {
  PitchScores s;
  const size_t frames = std::min(truth.size(), estimate.size());
  int gross = 0, fineCount = 0, judged = 0, wrong = 0;
  double fine = 0.0, signedSum = 0.0;
  for (size_t j = 0; j < frames; ++j) {
    const bool t = truth[j] > 0.0, e = estimate[j] > 0.0;
    // A frame is an edge if a neighbour in truth has the other voicing, which excludes both sides
    // of a change. For truth 0, 0, 200, 200, 200, frames 1 and 2 are edges and frames 0, 3 and 4
    // are judged.
    const bool edge = (j > 0 && (truth[j - 1] > 0.0) != t) || (j + 1 < frames && (truth[j + 1] > 0.0) != t);
    if (!edge) {
      ++judged;
      if (t != e) ++wrong;
    }
    // Edge frames still count here; only the voicing decision leaves them out.
    if (t && e) {
      ++s.bothVoiced;
      const double ratio = estimate[j] / truth[j];
      // Large misses such as octave errors are counted but kept out of the cents, where they would
      // swamp the small deviations. Against a truth of 200 Hz, 250 Hz is gross (ratio 1.25), while
      // 210 Hz adds about 84 cents.
      if (std::abs(ratio - 1.0) > 0.2) {
        ++gross;
      } else {
        fine += std::abs(1200.0 * std::log2(ratio));
        signedSum += 1200.0 * std::log2(ratio);
        ++fineCount;
      }
    }
  }
  // Each empty group scores 0, which looks like a perfect result, so bothVoiced tells whether any
  // pitch was compared.
  s.grossError = s.bothVoiced ? static_cast<double>(gross) / s.bothVoiced : 0.0;
  s.fineCents = fineCount ? fine / fineCount : 0.0;
  s.meanCents = fineCount ? signedSum / fineCount : 0.0;
  s.voicingError = judged ? static_cast<double>(wrong) / judged : 0.0;
  return s;
}

// Gain is not removed, unlike in bandDistanceDb: b at twice a's amplitude scores about 6 dB.
double spectralDistanceDb(const std::vector<double>& a, const std::vector<double>& b,
                          int sampleRate) {
  constexpr int size = 2048;
  Fft fa(size), fb(size);
  // sampleRate must be at least 200, or the hop would be 0 and the loop would not advance.
  const int hop = sampleRate / 200;
  // Rounded inwards so that only bins inside the range count. At 48 kHz, 2.13 becomes 3 and 341.33
  // becomes 341, giving 339 bins.
  const int lo = static_cast<int>(std::ceil(50.0 * size / sampleRate));
  const int hi = std::min(size / 2, static_cast<int>(std::floor(8000.0 * size / sampleRate)));
  std::vector<double> energy, distance;
  const int length = static_cast<int>(std::min(a.size(), b.size()));
  // Only full windows are used, so a common length under 2048 samples yields no frame and a result
  // of 0.
  for (int start = 0; start + size <= length; start += hop) {
    for (int i = 0; i < size; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (i + 0.5) / size);
      fa.waveform()[i] = w * a[static_cast<size_t>(start + i)];
      fb.waveform()[i] = w * b[static_cast<size_t>(start + i)];
    }
    fa.forward();
    fb.forward();
    double e = 0.0, d = 0.0;
    for (int k = lo; k <= hi; ++k) {
      const double pa = std::norm(fa.spectrum()[k]), pb = std::norm(fb.spectrum()[k]);
      e += pa;
      // The small constant keeps the logarithm finite in empty bins, and two empty bins differ by
      // 0 dB.
      const double diff = 10.0 * std::log10(pa + 1e-20) - 10.0 * std::log10(pb + 1e-20);
      d += diff * diff;
    }
    energy.push_back(e);
    distance.push_back(std::sqrt(d / (hi - lo + 1)));
  }
  // Loudness is judged on a alone, so a frame where b has dropped out still counts, and swapping a
  // and b can change the score. A power factor of 1e-4 is 40 dB.
  const double loudest = energy.empty() ? 0.0 : *std::max_element(energy.begin(), energy.end());
  double sum = 0.0;
  int count = 0;
  for (size_t i = 0; i < energy.size(); ++i)
    if (energy[i] >= loudest * 1e-4) {
      sum += distance[i];
      ++count;
    }
  return count ? sum / count : 0.0;
}

BandDistance bandDistanceDb(const std::vector<double>& a, const std::vector<double>& b,
                            const std::vector<double>& trackF0, int sampleRate) {
  constexpr int size = 2048;
  const double fs = sampleRate;
  // Band edges 1 ERB apart, merged so that every band holds at least 4 bins.
  auto erb = [](double hz) { return 21.4 * std::log10(1.0 + 0.00437 * hz); };
  const double top = std::min(16000.0, 0.45 * fs), narrowest = 4.0 * fs / size;
  std::vector<double> edges{50.0};
  // Steps by 1 on the ERB scale and converts back to Hz. A candidate too close to the last edge is
  // skipped, which widens the current band: at 48 kHz four bins are 93.75 Hz, so the steps at
  // about 82 and 117 Hz are passed over and the first band runs from 50 to about 156 Hz. The 1e-9
  // keeps a step that lands on the top from being lost to rounding.
  for (double e = erb(50.0) + 1.0; e <= erb(top) + 1e-9; e += 1.0) {
    const double hz = (std::pow(10.0, e / 21.4) - 1.0) / 0.00437;
    if (hz - edges.back() >= narrowest) edges.push_back(hz);
  }
  const int bands = static_cast<int>(edges.size()) - 1;
  // Bins below 50 Hz or from the last edge upwards keep -1 and are left out. Bands are half open,
  // so a bin on an edge belongs to the upper one.
  std::vector<int> bandOf(size / 2 + 1, -1);
  for (int k = 0; k <= size / 2; ++k) {
    const double hz = k * fs / size;
    for (int i = 0; i < bands; ++i)
      if (hz >= edges[static_cast<size_t>(i)] && hz < edges[static_cast<size_t>(i) + 1]) bandOf[static_cast<size_t>(k)] = i;
  }
  const int hop = static_cast<int>(0.005 * fs);
  const int length = static_cast<int>(std::min(a.size(), b.size()));
  Fft fa(size), fb(size);
  std::vector<std::vector<double>> pa, pb;
  std::vector<double> centres;
  // The lower bound of 1 gives a short signal one frame, padded with zeros by the inside test;
  // longer signals never reach past their end.
  for (int start = 0; start < std::max(length - size, 1); start += hop) {
    for (int i = 0; i < size; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / (size - 1));
      const bool inside = start + i < length;
      fa.waveform()[i] = inside ? w * a[static_cast<size_t>(start + i)] : 0.0;
      fb.waveform()[i] = inside ? w * b[static_cast<size_t>(start + i)] : 0.0;
    }
    fa.forward();
    fb.forward();
    std::vector<double> ba(static_cast<size_t>(bands), 0.0), bb(static_cast<size_t>(bands), 0.0);
    for (int k = 0; k <= size / 2; ++k) {
      const int band = bandOf[static_cast<size_t>(k)];
      if (band < 0) continue;
      ba[static_cast<size_t>(band)] += std::norm(fa.spectrum()[k]);
      bb[static_cast<size_t>(band)] += std::norm(fb.spectrum()[k]);
    }
    pa.push_back(std::move(ba));
    pb.push_back(std::move(bb));
    centres.push_back((start + size / 2) / fs);
  }
  std::vector<double> energy;
  for (const auto& frame : pa) {
    double sum = 0.0;
    for (double p : frame) sum += p;
    energy.push_back(sum);
  }
  const double loudest = energy.empty() ? 0.0 : *std::max_element(energy.begin(), energy.end());
  std::vector<std::vector<double>> differences;
  std::vector<bool> voiced;
  double offset = 0.0;
  // The track's frame j lies at j * 5 ms; read linearly between frames, as the ruler does.
  auto trackAt = [&trackF0](double seconds, bool voicedShare) {
    const double position = seconds / 0.005;
    const int j = static_cast<int>(std::floor(position));
    if (j < 0 || j + 1 >= static_cast<int>(trackF0.size())) return 0.0;
    const double x0 = voicedShare ? (trackF0[static_cast<size_t>(j)] > 0.0) : trackF0[static_cast<size_t>(j)];
    const double x1 = voicedShare ? (trackF0[static_cast<size_t>(j) + 1] > 0.0) : trackF0[static_cast<size_t>(j) + 1];
    return x0 + (position - j) * (x1 - x0);
  };
  for (size_t i = 0; i < pa.size(); ++i) {
    // The strict comparison drops every frame when a is silent, and guarantees a floor above zero
    // for the logarithms below.
    if (!(energy[i] > loudest * 1e-4)) continue;
    // One floor, taken from a, serves both signals, so bands that are negligible in both differ by
    // 0 dB.
    const double floor = *std::max_element(pa[i].begin(), pa[i].end()) * 1e-6;
    std::vector<double> d(static_cast<size_t>(bands));
    for (int k = 0; k < bands; ++k) {
      d[static_cast<size_t>(k)] = 10.0 * std::log10(std::max(pb[i][static_cast<size_t>(k)], floor)) -
                                  10.0 * std::log10(std::max(pa[i][static_cast<size_t>(k)], floor));
      offset += d[static_cast<size_t>(k)];
    }
    differences.push_back(std::move(d));
    // Pushed together with differences, so both share an index after quiet frames are skipped. The
    // 0.99 rejects centres between a voiced and an unvoiced frame, where the interpolated f0 alone
    // would still be positive.
    voiced.push_back(trackAt(centres[i], false) > 0.0 && trackAt(centres[i], true) > 0.99);
  }
  BandDistance result;
  if (differences.empty()) return result;
  // A single offset for the whole signal: it cancels an overall gain but leaves level changes from
  // frame to frame in the score.
  offset /= static_cast<double>(differences.size()) * bands;
  // Slot 0 is voiced, slot 1 unvoiced. The overall figure weights by frames: three voiced at 2 dB
  // and one unvoiced at 6 dB give 3 dB.
  double sums[2] = {0.0, 0.0};
  int counts[2] = {0, 0};
  for (size_t i = 0; i < differences.size(); ++i) {
    double square = 0.0;
    for (double d : differences[i]) square += (d - offset) * (d - offset);
    const double rms = std::sqrt(square / bands);
    sums[voiced[i] ? 0 : 1] += rms;
    ++counts[voiced[i] ? 0 : 1];
  }
  result.all = (sums[0] + sums[1]) / static_cast<double>(differences.size());
  result.voiced = counts[0] ? sums[0] / counts[0] : 0.0;
  result.unvoiced = counts[1] ? sums[1] / counts[1] : 0.0;
  return result;
}

std::vector<double> onsetDelaysSeconds(const std::vector<double>& a, const std::vector<double>& b,
                                       const std::vector<double>& truthF0, int sampleRate) {
  // sampleRate must be at least 1000, since this is a divisor below.
  const int hop = sampleRate / 1000;  // 1 ms
  const int blocks = static_cast<int>(std::min(a.size(), b.size()) / static_cast<size_t>(hop));
  auto level = [hop](const std::vector<double>& x, int block) {
    double sum = 0.0;
    for (int n = 0; n < hop; ++n) {
      const double v = x[static_cast<size_t>(block * hop + n)];
      sum += v * v;
    }
    return std::sqrt(sum / hop);
  };
  // Takes the loudest block 10 to 30 ms after the onset as the held level, then returns the first
  // block, from 40 ms before the onset, that reaches half of it. The early start lets a note that
  // begins ahead of the truth be found.
  auto halfLevelAt = [&](const std::vector<double>& x, int onset) {
    double held = 0.0;
    for (int i = onset + 10; i < onset + 30; ++i) held = std::max(held, level(x, i));
    for (int i = onset - 40; i < onset + 30; ++i)
      if (level(x, i) >= 0.5 * held) return i;
    return onset + 30;
  };
  std::vector<double> delays;
  for (size_t j = 1; j < truthF0.size(); ++j) {
    if (!(truthF0[j] > 0.0) || truthF0[j - 1] > 0.0) continue;
    const int onset = static_cast<int>(j) * 5;
    // Keeps every block read by halfLevelAt in range. Onsets too near either end add no value, so
    // the result can be shorter than the number of onsets.
    if (onset < 40 || onset + 30 >= blocks) continue;
    // Positive when b is late: a at block 502 and b at 510 give 0.008 s.
    delays.push_back(0.001 * (halfLevelAt(b, onset) - halfLevelAt(a, onset)));
  }
  return delays;
}

double loudnessDifferenceDb(const std::vector<double>& a, const std::vector<double>& b,
                            const std::vector<double>& truthF0, int sampleRate) {
  double ea = 0.0, eb = 0.0;
  const int hop = sampleRate / 200;
  for (size_t j = 0; j < truthF0.size(); ++j) {
    if (truthF0[j] <= 0.0) continue;
    const size_t from = j * static_cast<size_t>(hop);
    // A frame that begins past the end of a makes to smaller than from, so the inner loop does not
    // run.
    const size_t to = std::min(a.size(), from + static_cast<size_t>(hop));
    for (size_t n = from; n < to && n < b.size(); ++n) {
      ea += a[n] * a[n];
      eb += b[n] * b[n];
    }
  }
  // Finite only if both signals have energy in the voiced frames.
  return 10.0 * std::log10(eb / ea);
}

// Samples beyond the shorter signal are ignored. b at a tenth of a's amplitude gives -20 dB; both
// need some energy for a finite value.
double energyRatioDb(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ea = 0.0, eb = 0.0;
  for (size_t i = 0; i < n; ++i) {
    ea += a[i] * a[i];
    eb += b[i] * b[i];
  }
  return 10.0 * std::log10(eb / ea);
}

double harmonicEnvelopeDistanceDb(const std::vector<double>& output,
                                  const std::vector<double>& trueTake,
                                  const std::vector<double>& trueF0, int sampleRate) {
  const int n = static_cast<int>(std::min(output.size(), trueTake.size()));
  const double top = std::min(8000.0, 0.45 * sampleRate);
  const int frames = static_cast<int>(trueF0.size());
  std::vector<std::vector<double>> differences;
  for (int m = 2; m + 2 < frames; ++m) {
    bool core = true;
    for (int k = m - 2; k <= m + 2; ++k) core = core && trueF0[static_cast<size_t>(k)] > 0.0;
    if (!core) continue;
    const double f0 = trueF0[static_cast<size_t>(m)];
    // Five periods resolve neighbouring harmonics: 200 Hz at 48 kHz gives 1200 samples. The length
    // is made even so that half of it on each side of the centre covers the window exactly.
    int length = static_cast<int>(std::lround(5.0 * sampleRate / f0));
    length += length % 2;
    const int centre = static_cast<int>(std::lround(m * 0.005 * sampleRate));
    if (centre - length / 2 < 0 || centre + length / 2 > n) continue;
    // Zero padding to at least eight times the window places bins densely enough to read peak
    // heights. For 1200 samples the size is 16384, about 68 bins per harmonic at 200 Hz.
    int size = 1;
    while (size < 8 * length) size *= 2;
    // The size depends on the frame's pitch, so the transforms are made per frame. They are
    // cleared first because only the first length samples are written.
    Fft fo(size), ft(size);
    std::fill(fo.waveform(), fo.waveform() + size, 0.0);
    std::fill(ft.waveform(), ft.waveform() + size, 0.0);
    for (int i = 0; i < length; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / (length - 1));
      fo.waveform()[i] = w * output[static_cast<size_t>(centre - length / 2 + i)];
      ft.waveform()[i] = w * trueTake[static_cast<size_t>(centre - length / 2 + i)];
    }
    fo.forward();
    ft.forward();
    double peak = 0.0;
    for (int k = 0; k < ft.bins(); ++k) peak = std::max(peak, std::norm(ft.spectrum()[k]));
    // The added constant keeps the floor positive when the take is silent.
    const double floor = peak * 1e-8 + 1e-30;
    std::vector<double> d;
    for (int h = std::max(1, static_cast<int>(std::ceil(50.0 / f0))); h * f0 <= top; ++h) {
      // Searching the whole slot around a harmonic still finds its peak when the output is
      // slightly off pitch. In the 200 Hz example the first harmonic covers bins 34 to 101, and
      // the next starts at 102, so no bin is shared.
      const int lo = static_cast<int>(std::floor((h - 0.5) * f0 * size / sampleRate));
      const int hi = static_cast<int>(std::floor((h + 0.5) * f0 * size / sampleRate));
      double po = 0.0, pt = 0.0;
      for (int k = lo; k < hi && k < ft.bins(); ++k) {
        po = std::max(po, std::norm(fo.spectrum()[k]));
        pt = std::max(pt, std::norm(ft.spectrum()[k]));
      }
      d.push_back(10.0 * std::log10(std::max(po, floor)) - 10.0 * std::log10(std::max(pt, floor)));
    }
    if (!d.empty()) differences.push_back(std::move(d));
  }
  // The mean is pooled over harmonics, so frames with low pitch, having more of them, weigh more
  // in it; the final average counts each frame once.
  double mean = 0.0;
  size_t count = 0;
  for (const auto& d : differences)
    for (double v : d) {
      mean += v;
      ++count;
    }
  if (count == 0) return 0.0;
  mean /= static_cast<double>(count);
  double sum = 0.0;
  for (const auto& d : differences) {
    double frame = 0.0;
    for (double v : d) frame += (v - mean) * (v - mean);
    sum += std::sqrt(frame / static_cast<double>(d.size()));
  }
  return sum / static_cast<double>(differences.size());
}

namespace {

// Mean log envelope over frames voiced in both, resampled on a log-frequency axis.
constexpr int kLogBins = 400;
// 400 points over a factor of 25 make each step about 0.8 %, or 14 cents, which is the resolution
// of the shift search.
constexpr double kLowHz = 200.0, kHighHz = 5000.0;

// Averages v in dB; other only decides which frames count, so swapping the two gives curves over
// the same frames. toHz must stay below half the sample rate, because bin k + 1 is read, and bins
// must exceed 1. With no common frame the curve is all zeros.
std::vector<double> meanLogEnvelope(const VoiceAnalysis& v, const VoiceAnalysis& other,
                                    double fromHz, double toHz, int bins) {
  std::vector<double> mean(static_cast<size_t>(bins), 0.0);
  int frames = 0;
  const size_t count = std::min(v.f0.size(), other.f0.size());
  const double binHz = static_cast<double>(v.sampleRate) / v.fftSize;
  for (size_t j = 0; j < count; ++j) {
    if (v.f0[j] <= 0.0 || other.f0[j] <= 0.0) continue;
    ++frames;
    const auto& row = v.envelope.rows[j];
    for (int i = 0; i < bins; ++i) {
      const double hz = fromHz * std::pow(toHz / fromHz, static_cast<double>(i) / (bins - 1));
      // Fractional bin: with bins 23.4375 Hz apart, 1000 Hz lies at 42.67, so it takes a third of
      // bin 42 and two thirds of bin 43, mixed as power before the logarithm.
      const double position = hz / binHz;
      const int k = static_cast<int>(position);
      const double frac = position - k;
      mean[static_cast<size_t>(i)] += 10.0 * std::log10((1.0 - frac) * row[static_cast<size_t>(k)] +
                                                        frac * row[static_cast<size_t>(k + 1)]);
    }
  }
  for (double& m : mean) m /= std::max(frames, 1);
  return mean;
}

// The formant peaks alone: the curve minus its own running mean over about an
// octave, so that the overall tilt (which smoothing at a higher pitch bends
// slightly) does not pull the alignment.
std::vector<double> peaksOnly(const std::vector<double>& curve) {
  constexpr int half = 60;
  const int n = static_cast<int>(curve.size());
  std::vector<double> out(curve.size());
  for (int i = 0; i < n; ++i) {
    // Near the ends the window is cut to what exists and the divisor shrinks with it.
    const int from = std::max(0, i - half), to = std::min(n - 1, i + half);
    double sum = 0.0;
    for (int k = from; k <= to; ++k) sum += curve[static_cast<size_t>(k)];
    out[static_cast<size_t>(i)] = curve[static_cast<size_t>(i)] - sum / (to - from + 1);
  }
  return out;
}

}  // namespace

// Slides b's curve over a's and returns the shift with the least squared error; above 1 means b's
// peaks lie higher. Some frame must be voiced in both for the result to mean anything. The wide
// curve reaches 6750 Hz, so the sample rate must exceed 13500.
double envelopeShiftRatio(const VoiceAnalysis& a, const VoiceAnalysis& b) {
  // b is searched over a wider range so that every shift compares full curves.
  const double margin = 1.35;
  // Keeps nearly the same log step over the wider range, so that one lag means the same ratio in
  // both curves. This comes to 474 points.
  const int wideBins = static_cast<int>(kLogBins * std::log(kHighHz * margin / (kLowHz / margin)) /
                                        std::log(kHighHz / kLowHz));
  const std::vector<double> reference = peaksOnly(meanLogEnvelope(a, b, kLowHz, kHighHz, kLogBins));
  const std::vector<double> shifted =
      peaksOnly(meanLogEnvelope(b, a, kLowHz / margin, kHighHz * margin, wideBins));
  const double step = std::log(kHighHz / kLowHz) / (kLogBins - 1);
  // The index in b's curve that matches the start of a's: 37 steps. The highest index read is 399
  // + 37 + 37 = 473, exactly the last point, so margin and bin counts must change together.
  const int offset0 = static_cast<int>(std::lround(std::log(margin) / step));
  double bestError = 1e300;
  int bestLag = 0;
  for (int lag = -offset0; lag <= offset0; ++lag) {
    double meanDiff = 0.0;
    for (int i = 0; i < kLogBins; ++i)
      meanDiff += shifted[static_cast<size_t>(i + offset0 + lag)] - reference[static_cast<size_t>(i)];
    // Removed anew at each lag, so a level difference between the voices does not affect which
    // shift wins.
    meanDiff /= kLogBins;
    double error = 0.0;
    for (int i = 0; i < kLogBins; ++i) {
      const double d = shifted[static_cast<size_t>(i + offset0 + lag)] - reference[static_cast<size_t>(i)] - meanDiff;
      error += d * d;
    }
    if (error < bestError) {
      bestError = error;
      bestLag = lag;
    }
  }
  // A lag of 10 gives about 1.08; the search limits the result to roughly 0.74 to 1.35.
  return std::exp(bestLag * step);
}

// Uses the curves without peaksOnly, which would remove the level being measured. Both lie on the
// same grid, so they subtract point by point, and low frequencies weigh more than on a linear
// axis.
double envelopeLevelDb(const VoiceAnalysis& a, const VoiceAnalysis& b) {
  const std::vector<double> ea = meanLogEnvelope(a, b, kLowHz, kHighHz, kLogBins);
  const std::vector<double> eb = meanLogEnvelope(b, a, kLowHz, kHighHz, kLogBins);
  double sum = 0.0;
  for (int i = 0; i < kLogBins; ++i) sum += eb[static_cast<size_t>(i)] - ea[static_cast<size_t>(i)];
  return sum / kLogBins;
}
