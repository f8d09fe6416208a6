#include "vocoder/Harvest.h"

#include "vocoder/Fft.h"
#include "vocoder/HarvestRoom.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

// The f0 tracker works in four steps on a copy of the voice decimated to about
// 8 kHz (the fundamental and its first harmonics lie well below 4 kHz):
//   1. per frame, the normalised correlation of the voice with itself one period
//      later gives a few period candidates and how periodic each is;
//   2. a dynamic-programming search picks, across all frames, the path of
//      candidates (or silence) that is both periodic and continuous, which keeps
//      octave leaps that the voice makes and rejects those it does not; in a
//      reverberant recording the late reverberation is taken out first and the
//      ring of a stopped note is made costly (HarvestRoom.cpp);
//   3. each voiced frame's f0 is refined from the instantaneous frequencies of its
//      harmonics under about 3.4 kHz (up to sixteen), measured on a window of
//      three periods;
//   4. voicing is trimmed where the voice fades into a breath.

using harvest::Candidate;
using harvest::FrameCandidates;
using harvest::kMaxCandidates;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTargetRate = 8000.0;
// Below this normalised correlation a lag is not a period candidate.
constexpr double kCandidateFloor = 0.25;
// Local cost of calling a frame unvoiced; voiced frames cost 1 - correlation.
constexpr double kUnvoicedCost = 0.55;
// Cost of switching between voiced and unvoiced, so that voicing does not flicker.
constexpr double kVoicingSwitchCost = 0.35;
// Cost per octave of pitch movement between two frames 5 ms apart.
constexpr double kPitchMoveCost = 1.5;
// Slight preference for the shorter of two equally good periods: a sung note is
// periodic at twice its period as well.
constexpr double kLongPeriodCost = 0.08;
// A lag whose half (or third) reaches this share of its correlation is a multiple
// of the true period and pays kMultiplePenalty (in a room, see kRoomMultipleShare).
constexpr double kMultipleShare = 0.95;
constexpr double kMultiplePenalty = 0.4;
// Half length of the shortest window the pitch is refined on, seconds, except in a
// glide faster than kGlideOctaves between the frames either side (about 13 cents per
// millisecond).
constexpr double kRefineHalfSeconds = 0.010;
constexpr double kGlideOctaves = 0.09;
// Harmonics whose frequencies refine the pitch (see refinePitch).
constexpr int kRefineHarmonics = 16;
// Frames this far below the loudest frame are breath or silence, dB.
constexpr double kSilenceDb = -55.0;
// The shortest voiced stretch kept, in frames.
constexpr int kShortestSegment = 4;

// Low-pass FIR (Hann-windowed sinc) evaluated only at the kept samples, then a
// gentle high-pass that takes off DC and rumble.
std::vector<double> decimate(const double* x, int length, int factor, double fs) {
  const int outLength = (length + factor - 1) / factor;
  std::vector<double> out(static_cast<size_t>(outLength), 0.0);
  if (factor == 1) {
    for (int i = 0; i < length; ++i) out[static_cast<size_t>(i)] = std::isfinite(x[i]) ? x[i] : 0.0;
  } else {
    const double cutoff = 0.42 / factor;  // of the input rate
    const int half = 16 * factor;
    std::vector<double> taps(static_cast<size_t>(2 * half + 1));
    double sum = 0.0;
    for (int k = -half; k <= half; ++k) {
      const double sinc = k == 0 ? 2.0 * cutoff : std::sin(2.0 * kPi * cutoff * k) / (kPi * k);
      const double window = 0.5 + 0.5 * std::cos(kPi * k / (half + 1));
      taps[static_cast<size_t>(k + half)] = sinc * window;
      sum += sinc * window;
    }
    for (double& t : taps) t /= sum;
    for (int i = 0; i < outLength; ++i) {
      const int centre = i * factor;
      double acc = 0.0;
      const int lo = std::max(-half, -centre), hi = std::min(half, length - 1 - centre);
      for (int k = lo; k <= hi; ++k) {
        const double s = x[centre + k];
        if (std::isfinite(s)) acc += taps[static_cast<size_t>(k + half)] * s;
      }
      out[static_cast<size_t>(i)] = acc;
    }
  }
  // Second-order high-pass around 50 Hz (bilinear Butterworth), run forwards and
  // backwards.
  const double rate = fs / factor;
  const double w = std::tan(kPi * 50.0 / rate);
  const double norm = 1.0 / (1.0 + std::sqrt(2.0) * w + w * w);
  const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
  const double a1 = 2.0 * (w * w - 1.0) * norm, a2 = (1.0 - std::sqrt(2.0) * w + w * w) * norm;
  double mean = 0.0;
  for (double v : out) mean += v;
  mean = outLength > 0 ? mean / outLength : 0.0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (double& v : out) {
    const double in = v - mean;
    const double y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1; x1 = in; y2 = y1; y1 = y;
    v = y;
  }
  // And backwards, so that the filter delays nothing: forwards only, it held the
  // fundamental of a low voice back by 1 to 2 ms, which in a fast glide reads as
  // tens of cents.
  x1 = x2 = y1 = y2 = 0;
  for (auto it = out.rbegin(); it != out.rend(); ++it) {
    const double in = *it;
    const double y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1; x1 = in; y2 = y1; y1 = y;
    *it = y;
  }
  return out;
}

// The period search over the voice as the tracker reads it.
struct Search {
  harvest::Voice voice;
  int minLag;  // the periods searched, in samples of voice.x
  int maxLag;
  bool room;  // the voice is in a room (see HarvestRoom.h)
};

// Normalised correlation between the stretch before and after one lag, centred on
// the frame: 1 for a perfectly periodic voice at that period, near 0 for noise.
// Each lag is compared over one of its own periods (at least minSpan samples), so
// that a high voice is judged on a short stretch and glides and leaps stay periodic:
// over two periods a fast glide reads as hardly more periodic than the breath around
// it, and the frames beside a note's start and end lost their voicing.
void periodCandidates(const Search& search, double centre, std::vector<double>& correlation, FrameCandidates& out) {
  const std::vector<double>& xd = search.voice.x;
  const int length = static_cast<int>(xd.size());
  const double* x = xd.data();
  const int minLag = search.minLag, maxLag = search.maxLag, minSpan = search.voice.minSpan;
  const double multipleShare = search.room ? harvest::kRoomMultipleShare : kMultipleShare;
  for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
    const int span = std::max(lag, minSpan);
    const int start = static_cast<int>(std::lround(centre - 0.5 * (span + lag)));
    double cross = 0.0, energy = 0.0;
    for (int i = 0; i < span; ++i) {
      const int a = start + i, b = start + i + lag;
      const double va = (a >= 0 && a < length) ? x[a] : 0.0;
      const double vb = (b >= 0 && b < length) ? x[b] : 0.0;
      cross += va * vb;
      energy += va * va + vb * vb;
    }
    correlation[static_cast<size_t>(lag)] = energy > 0.0 ? 2.0 * cross / energy : 0.0;
  }
  out.count = 0;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    const double left = correlation[static_cast<size_t>(lag - 1)];
    const double mid = correlation[static_cast<size_t>(lag)];
    const double right = correlation[static_cast<size_t>(lag + 1)];
    if (mid < kCandidateFloor || mid < left || mid < right) continue;
    // Parabola through the peak for a lag between samples.
    const double curve = left - 2.0 * mid + right;
    double offset = curve < 0.0 ? 0.5 * (left - right) / curve : 0.0;
    offset = std::clamp(offset, -0.5, 0.5);
    const double peak = mid - 0.25 * (left - right) * offset;
    Candidate c{lag + offset, std::min(peak, 1.0), 0.0, 0.0};
    // A high note is periodic at every multiple of its period too; when there are
    // too many peaks, the long multiples go first.
    auto merit = [minLag](const Candidate& k) {
      return k.correlation - kLongPeriodCost * std::log2(k.lag / minLag);
    };
    if (out.count < kMaxCandidates) {
      out.candidate[out.count++] = c;
    } else {
      int weakest = 0;
      for (int i = 1; i < kMaxCandidates; ++i)
        if (merit(out.candidate[i]) < merit(out.candidate[weakest])) weakest = i;
      if (merit(out.candidate[weakest]) < merit(c)) out.candidate[weakest] = c;
    }
  }
  // A voice periodic at half or a third of a lag has that shorter period: the long
  // lag is only its multiple (the classic octave-down error).
  for (int i = 0; i < out.count; ++i) {
    Candidate& c = out.candidate[i];
    for (int divisor = 2; divisor <= 3; ++divisor) {
      const double shorter = c.lag / divisor;
      if (shorter < minLag - 1) break;
      const int k = static_cast<int>(std::lround(shorter));
      double best = -1.0;
      for (int l = std::max(minLag - 1, k - 1); l <= std::min(maxLag + 1, k + 1); ++l)
        best = std::max(best, correlation[static_cast<size_t>(l)]);
      if (best < multipleShare * c.correlation) continue;
      if (search.room && divisor == 2 && harvest::oddHarmonicsHold(xd, centre, c.lag)) continue;
      c.penalty = std::max(c.penalty, kMultiplePenalty);
    }
  }
}

// Viterbi search over candidates plus one unvoiced state per frame. Returns the
// chosen lag per frame, 0 for unvoiced.
std::vector<double> trackPitch(const std::vector<FrameCandidates>& frames) {
  const int count = static_cast<int>(frames.size());
  constexpr int states = kMaxCandidates + 1;  // the last state is "unvoiced"
  constexpr double infinity = std::numeric_limits<double>::infinity();
  std::vector<double> cost(static_cast<size_t>(count) * states, infinity);
  std::vector<int> back(static_cast<size_t>(count) * states, -1);
  auto localCost = [&](int j, int s) {
    const FrameCandidates& f = frames[static_cast<size_t>(j)];
    if (s == kMaxCandidates) return f.loud ? kUnvoicedCost : 0.0;
    if (s >= f.count || !f.loud) return infinity;
    double shortest = f.candidate[0].lag;
    for (int i = 1; i < f.count; ++i) shortest = std::min(shortest, f.candidate[i].lag);
    return 1.0 - f.candidate[s].correlation + f.candidate[s].penalty + f.candidate[s].tail +
           kLongPeriodCost * std::log2(f.candidate[s].lag / shortest);
  };
  for (int s = 0; s < states; ++s) cost[static_cast<size_t>(s)] = localCost(0, s);
  for (int j = 1; j < count; ++j) {
    const FrameCandidates& now = frames[static_cast<size_t>(j)];
    const FrameCandidates& before = frames[static_cast<size_t>(j - 1)];
    for (int s = 0; s < states; ++s) {
      const double local = localCost(j, s);
      if (local == infinity) continue;
      double best = infinity;
      int from = -1;
      for (int p = 0; p < states; ++p) {
        const double previous = cost[static_cast<size_t>(j - 1) * states + static_cast<size_t>(p)];
        if (previous == infinity) continue;
        double move;
        const bool voicedNow = s < kMaxCandidates, voicedBefore = p < kMaxCandidates;
        if (voicedNow && voicedBefore)
          move = kPitchMoveCost * std::abs(std::log2(now.candidate[s].lag / before.candidate[p].lag));
        else if (voicedNow != voicedBefore)
          move = kVoicingSwitchCost;
        else
          move = 0.0;
        if (previous + move < best) {
          best = previous + move;
          from = p;
        }
      }
      cost[static_cast<size_t>(j) * states + static_cast<size_t>(s)] = best + local;
      back[static_cast<size_t>(j) * states + static_cast<size_t>(s)] = from;
    }
  }
  std::vector<double> lags(static_cast<size_t>(count), 0.0);
  if (count == 0) return lags;
  int state = kMaxCandidates;
  double best = infinity;
  for (int s = 0; s < states; ++s) {
    const double c = cost[static_cast<size_t>(count - 1) * states + static_cast<size_t>(s)];
    if (c < best) {
      best = c;
      state = s;
    }
  }
  for (int j = count - 1; j >= 0; --j) {
    if (state < 0) state = kMaxCandidates;
    if (state < kMaxCandidates) lags[static_cast<size_t>(j)] = frames[static_cast<size_t>(j)].candidate[state].lag;
    state = back[static_cast<size_t>(j) * states + static_cast<size_t>(state)];
  }
  return lags;
}

// Mean power of the decimated voice over one period around a time.
double localPower(const std::vector<double>& xd, double centre, double period) {
  const int length = static_cast<int>(xd.size());
  const int first = std::max(0, static_cast<int>(std::ceil(centre - 0.5 * period)));
  const int last = std::min(length - 1, static_cast<int>(std::floor(centre + 0.5 * period)));
  double sum = 0.0;
  for (int n = first; n <= last; ++n) sum += xd[static_cast<size_t>(n)] * xd[static_cast<size_t>(n)];
  return last >= first ? sum / (last - first + 1) : 0.0;
}

}  // namespace

namespace harvest {

// Instantaneous frequency of the first kRefineHarmonics harmonics, by the time
// derivative of a Hann window three periods (and at least twice `shortest` seconds)
// long: each harmonic's frequency divided by its number is an f0 estimate. An error
// of so many Hz moves the h-th harmonic's estimate h times less, so the upper
// harmonics steady the reading where breath, jitter or a room's ring blur the
// strong first ones; but the voice falls off faster than breath does, so they are
// noisier too. Each estimate is weighted by its harmonic's power times its number
// (times the number squared, a very breathy voice reads worse). For low voices the
// neighbouring harmonics fall on the window's spectral zeros; for high voices the
// longer window keeps breath noise from jittering the estimate.
double refinePitch(const std::vector<double>& xd, double rate, double centre, double f0, double shortest) {
  const int length = static_cast<int>(xd.size());
  for (int pass = 0; pass < 2; ++pass) {
    const double half = std::max(1.5 * rate / f0, shortest * rate);
    const int first = std::max(0, static_cast<int>(std::ceil(centre - half)));
    const int last = std::min(length - 1, static_cast<int>(std::floor(centre + half)));
    if (last - first < 8) return f0;
    const int harmonics = std::max(1, std::min(kRefineHarmonics, static_cast<int>(0.42 * rate / f0)));
    const std::complex<double> windowStart = std::polar(1.0, kPi * (first - centre) / half);
    const std::complex<double> windowStep = std::polar(1.0, kPi / half);
    double weighted = 0.0, weights = 0.0;
    for (int h = 1; h <= harmonics; ++h) {
      const double omega = 2.0 * kPi * h * f0 / rate;
      const std::complex<double> rotation = std::polar(1.0, -omega);
      std::complex<double> phasor = std::polar(1.0, -omega * (first - centre));
      // The window's phase pi (n - centre) / half turns by windowStep per sample.
      std::complex<double> windowPhase = windowStart;
      std::complex<double> windowed(0.0, 0.0), derivative(0.0, 0.0);
      for (int n = first; n <= last; ++n) {
        const double w = 0.5 + 0.5 * windowPhase.real();
        const double dw = -0.5 * kPi / half * windowPhase.imag();
        const std::complex<double> s = xd[static_cast<size_t>(n)] * phasor;
        windowed += w * s;
        derivative += dw * s;
        phasor *= rotation;
        windowPhase *= windowStep;
      }
      const double power = std::norm(windowed);
      if (!(power > 0.0)) continue;
      const double correction = -std::imag(derivative * std::conj(windowed)) / power;
      const double harmonicHz = (omega + correction) * rate / (2.0 * kPi);
      const double estimate = harmonicHz / h;
      if (std::abs(estimate / f0 - 1.0) > 0.08) continue;
      weighted += power * h * estimate;
      weights += power * h;
    }
    if (!(weights > 0.0)) return f0;
    f0 = weighted / weights;
  }
  return f0;
}

}  // namespace harvest

void InitializeHarvestOption(HarvestOption* option) {
  option->f0_floor = 71.0;
  option->f0_ceil = 800.0;
  option->frame_period = 5.0;
}

int GetSamplesForHarvest(int fs, int x_length, double frame_period) {
  return static_cast<int>(1000.0 * x_length / fs / frame_period) + 1;
}

void Harvest(const double* x, int x_length, int fs, const HarvestOption* option,
             double* temporal_positions, double* f0) {
  const int frames = GetSamplesForHarvest(fs, x_length, option->frame_period);
  const double period = option->frame_period / 1000.0;
  for (int j = 0; j < frames; ++j) {
    temporal_positions[j] = j * period;
    f0[j] = 0.0;
  }
  if (x_length <= 0 || fs <= 0) return;

  const double floorHz = std::max(option->f0_floor, 20.0);
  const double ceilHz = std::max(option->f0_ceil, floorHz * 1.1);
  const int factor = std::max(1, static_cast<int>(fs / kTargetRate));
  const double rate = static_cast<double>(fs) / factor;
  const std::vector<double> xd = decimate(x, x_length, factor, fs);

  const int minLag = std::max(2, static_cast<int>(std::floor(rate / ceilHz)));
  const int maxLag = static_cast<int>(std::ceil(rate / floorHz));
  const int minSpan = static_cast<int>(0.005 * rate);
  std::vector<double> correlation(static_cast<size_t>(maxLag + 2), 0.0);

  // Loudness gate: breath and room far below the voice are never voiced.
  std::vector<double> power(static_cast<size_t>(frames));
  double loudest = 0.0;
  for (int j = 0; j < frames; ++j) {
    power[static_cast<size_t>(j)] = localPower(xd, j * period * rate, 2.0 * maxLag);
    loudest = std::max(loudest, power[static_cast<size_t>(j)]);
  }
  const double gate = loudest * std::pow(10.0, kSilenceDb / 10.0);

  std::vector<double> level(static_cast<size_t>(frames));
  for (int j = 0; j < frames; ++j)
    level[static_cast<size_t>(j)] = 10.0 * std::log10(power[static_cast<size_t>(j)] + loudest * 1e-12 + 1e-300);
  // In a room the periods are compared, and the pitch refined, on the voice without
  // its late reverberation; a dry voice is used as it is.
  const harvest::Room room = harvest::measureRoom(level, period);
  std::vector<double> direct;
  if (room.weight > 0.0) direct = harvest::withoutLateReverb(xd, rate, room.fallDb, period);
  const std::vector<double>& xa = direct.empty() ? xd : direct;
  const harvest::Voice voice{xa, rate, period, minSpan, floorHz, ceilHz};
  const Search search{voice, minLag, maxLag, !direct.empty()};
  const harvest::RoomPass roomPass{voice, level, room};

  std::vector<FrameCandidates> candidates(static_cast<size_t>(frames));
  for (int j = 0; j < frames; ++j) {
    FrameCandidates& c = candidates[static_cast<size_t>(j)];
    c.loud = loudest > 0.0 && power[static_cast<size_t>(j)] > gate;
    if (c.loud)
      periodCandidates(search, j * period * rate, correlation, c);
  }
  // In a room, a first track tells which note each loud frame holds, so that the
  // ring of that note can be told from a new one; the second track knows the tails.
  if (room.weight > 0.0) roomPass.markTails(trackPitch(candidates), candidates);
  std::vector<double> lags = trackPitch(candidates);

  // Voiced stretches too short to be sung are dropped.
  for (int j = 0; j < frames;) {
    if (lags[static_cast<size_t>(j)] <= 0.0) {
      ++j;
      continue;
    }
    int end = j;
    while (end < frames && lags[static_cast<size_t>(end)] > 0.0) ++end;
    if (end - j < kShortestSegment)
      for (int k = j; k < end; ++k) lags[static_cast<size_t>(k)] = 0.0;
    j = end;
  }

  for (int j = 0; j < frames; ++j) {
    const double lag = lags[static_cast<size_t>(j)];
    if (lag <= 0.0) continue;
    const double coarse = rate / lag;
    // In a fast glide or leap the longer window averages a curved pitch path, which
    // reads tens of cents off; there the three periods alone are measured.
    double shortest = kRefineHalfSeconds;
    if (j > 0 && j + 1 < frames && lags[static_cast<size_t>(j - 1)] > 0.0 && lags[static_cast<size_t>(j + 1)] > 0.0 &&
        std::abs(std::log2(lags[static_cast<size_t>(j - 1)] / lags[static_cast<size_t>(j + 1)])) > kGlideOctaves)
      shortest = 0.0;
    const double refined = harvest::refinePitch(xa, rate, j * period * rate, coarse, shortest);
    f0[j] = std::clamp(refined, floorHz, ceilHz);
  }

  if (room.weight > 0.0) {
    roomPass.repairSubharmonics(f0, frames);
    roomPass.bridgeGaps(candidates, f0);
  }

  // Where a note fades into a breath the correlation window still sees the voice;
  // drop edge frames that hold far less power than the voice just inside.
  for (int j = 0; j < frames; ++j) {
    if (f0[j] <= 0.0) continue;
    const bool startEdge = j == 0 || f0[j - 1] <= 0.0;
    const bool endEdge = j == frames - 1 || f0[j + 1] <= 0.0;
    if (!startEdge && !endEdge) continue;
    const int direction = startEdge ? 1 : -1;
    for (int step = 0; step < 3; ++step) {
      const int edge = j + direction * step;
      const int inside = edge + direction * 3;
      if (edge < 0 || edge >= frames || inside < 0 || inside >= frames) break;
      if (f0[edge] <= 0.0 || f0[inside] <= 0.0) break;
      const double cycle = rate / f0[edge];
      const double here = localPower(xd, edge * period * rate, cycle);
      const double there = localPower(xd, inside * period * rate, rate / f0[inside]);
      if (here < 0.2 * there)
        f0[edge] = 0.0;
      else
        break;
    }
  }
}
