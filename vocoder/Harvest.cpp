#include "vocoder/Harvest.h"

#include "vocoder/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <vector>

// The f0 tracker works in four steps on a copy of the voice decimated to about
// 8 kHz (the fundamental and its first harmonics lie well below 4 kHz):
//   1. per frame, the normalised correlation of the voice with itself one period
//      later gives a few period candidates and how periodic each is;
//   2. a dynamic-programming search picks, across all frames, the path of
//      candidates (or silence) that is both periodic and continuous, which keeps
//      octave leaps that the voice makes and rejects those it does not; in a
//      reverberant recording the late reverberation is taken out first and the
//      ring of a stopped note is made costly;
//   3. each voiced frame's f0 is refined from the instantaneous frequencies of its
//      harmonics under about 3.4 kHz (up to sixteen), measured on a window of
//      three periods;
//   4. voicing is trimmed where the voice fades into a breath.

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTargetRate = 8000.0;
constexpr int kMaxCandidates = 5;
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
// of the true period and pays kMultiplePenalty.
constexpr double kMultipleShare = 0.95;
constexpr double kMultiplePenalty = 0.4;
// In a room the ring of earlier periods blurs every lag alike, and the half of a
// low voice's period can read almost as periodic as the period itself: there only a
// half (or third) that is more periodic than the lag makes the lag a multiple.
constexpr double kRoomMultipleShare = 1.05;
// A low voice whose odd harmonics are weak is more periodic at half its period than
// at the period itself, most of all in a room; where the first and third harmonics
// of the long period hold kOddHarmonicShare times the power half-way between
// harmonics, the voice is there and the long period stands.
constexpr double kOddHarmonicShare = 3.0;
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
// A room's tail: after a note stops, its ring in the room stays periodic at the
// note's period while its energy dies away. The energy envelope holds the last
// peak and lets it fall by kEnvelopeFallDbPerSecond, slower than a room's decay and
// faster than a sung diminuendo; it restarts from the frame's energy wherever that
// rose by kOnsetDb within kOnsetSeconds (a new note, however soft). A frame whose
// energy, or the energy kTailLookaheadSeconds later if that is lower, is more than
// kTailMarginDb under the envelope is in a tail, and calling the ringing note
// voiced there costs kTailCostPerDb for every dB further down. The energy's window
// (about 30 ms) is centred on the frame, so for 15 ms after the direct sound stops
// it still holds the note; 10 ms later it tells that the note has stopped.
constexpr double kEnvelopeFallDbPerSecond = 30.0;
constexpr double kOnsetDb = 6.0;
constexpr double kOnsetSeconds = 0.030;
constexpr double kTailLookaheadSeconds = 0.010;
constexpr double kTailMarginDb = 5.0;
constexpr double kTailCostPerDb = 0.125;
// The ring keeps the periods the note held over the kRingSeconds before it set the
// envelope (its vibrato and glides ring on together), and their multiples; a
// candidate further than kTailOctaves outside that range is taken for a new note
// until kNewNoteDb further down. The range rather than one wide band keeps a real
// voice that moves on in pitch from being charged for the ring of where it was.
constexpr double kRingSeconds = 0.060;
constexpr double kTailOctaves = 0.05;
constexpr double kNewNoteDb = 4.0;
// Early in a tail the ring can read as periodic at half (or a third of) its period
// as at the period itself, and the track escapes the ring's cost by an octave up:
// within kRingHarmonicSeconds of the envelope's last setting those fractions of the
// ring's range count as ring too. Later a new note an octave above the ring is let
// be.
constexpr double kRingHarmonicSeconds = 0.150;
// The ring is periodic at every multiple of its period, and a track kept off the
// ring's period and its octave below escapes to the next multiples (a 600 Hz ring
// read at 150 or 120 Hz): up to kRingMultiples times the period counts as ring, and
// early in the tail down to that fraction of it. Beyond that, the multiples of a
// ring that held a vibrato cover every period.
constexpr double kRingMultiples = 5.0;
// In a room a legato glide or a soft stretch of a note can lose its voicing where
// the ring of the pitch before blurs the period; a gap of at most kBridgeSeconds
// between two voiced stretches, where the level stays within kBridgeDb of the
// quieter end (a voice that dips between syllables or changes vowel moves by a few
// dB; a breath lets the room's ring fall further), is bridged on the
// path from one end's pitch to the other's (straight in log frequency): each frame
// of it that has a candidate within kBridgeOctaves of the path, at least
// kBridgeCorrelation periodic, is voiced at that candidate.
constexpr double kBridgeSeconds = 0.080;
constexpr double kBridgeDb = 4.0;
constexpr double kBridgeOctaves = 0.07;
constexpr double kBridgeCorrelation = 0.4;
// A bridged frame with no such candidate (in a fast glide the comparison at a fixed
// lag finds no peak near the path) is compared along the path's glide instead, at
// periods kGlideStepOctaves apart within kBridgeOctaves of it, and voiced where that
// reaches kGlideCorrelation.
constexpr double kGlideStepOctaves = 0.01;
constexpr double kGlideCorrelation = 0.5;
// Right after a note change in a room the ring of the note before can blur the new
// note's period for tens of milliseconds while twice (or three times) the period
// still compares well, so the track holds an octave (or a twelfth) under the note
// until the period clears, most of all where the room rings longer in the bass. A
// voiced stretch of at most kRepairSeconds, followed within kBridgeSeconds by a
// longer one (the note itself, held) that starts at two or three times its pitch
// (within kRepairOctaves), is read again at that multiple: refined where the
// comparison there reaches kBridgeCorrelation, the multiple as it stands elsewhere
// (the note's onset still buried in the ring). A short stretch before a shorter one
// is left alone: in a room a low voice's creak at a phrase end can read as a few
// frames at three times its pitch, and those are not a note.
constexpr double kRepairSeconds = 0.100;
constexpr double kRepairOctaves = 0.1;
// How reverberant the voice is (see measureRoom).
constexpr double kDecayLookbackSeconds = 0.100;
constexpr double kDecayStartDb = 6.0;
constexpr double kDecayRangeDb = 30.0;
constexpr double kDecayDb = 12.0;
constexpr double kDecayLongestSeconds = 0.500;
constexpr int kDecayCount = 5;
constexpr double kDryDecaySeconds = 0.055;
constexpr double kRoomDecaySpanSeconds = 0.010;
// The late reverberation taken out before the periods are compared (see
// withoutLateReverb).
constexpr double kLateSeconds = 0.050;
constexpr double kLateFloor = 0.1;

struct Candidate {
  double lag;          // period in decimated samples
  double correlation;  // normalised correlation at that lag
  double penalty;      // extra cost when a fraction of the lag is about as periodic
  double tail;         // extra cost when it is the ring of a note that has stopped
};

struct FrameCandidates {
  Candidate candidate[kMaxCandidates];
  int count = 0;
  bool loud = false;
};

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

// Power of the voice at `harmonic` times the frequency of a period of `lag` samples,
// through a Hann window four periods long centred on `centre`: the neighbouring
// harmonics and the points half-way between them fall on the window's zeros.
double harmonicPower(const std::vector<double>& x, double centre, double lag, double harmonic) {
  const int length = static_cast<int>(x.size());
  const double half = 2.0 * lag;
  const int first = std::max(0, static_cast<int>(std::ceil(centre - half)));
  const int last = std::min(length - 1, static_cast<int>(std::floor(centre + half)));
  const double omega = 2.0 * kPi * harmonic / lag;
  const std::complex<double> rotation = std::polar(1.0, -omega);
  std::complex<double> phasor = std::polar(1.0, -omega * (first - centre)), sum(0.0, 0.0);
  for (int n = first; n <= last; ++n) {
    sum += (0.5 + 0.5 * std::cos(kPi * (n - centre) / half)) * x[static_cast<size_t>(n)] * phasor;
    phasor *= rotation;
  }
  return std::norm(sum);
}

// Normalised correlation between the stretch before and after one lag, centred on
// the frame: 1 for a perfectly periodic voice at that period, near 0 for noise.
// Each lag is compared over one of its own periods (at least minSpan samples), so
// that a high voice is judged on a short stretch and glides and leaps stay periodic:
// over two periods a fast glide reads as hardly more periodic than the breath around
// it, and the frames beside a note's start and end lost their voicing.
void periodCandidates(const std::vector<double>& xd, double centre, int minLag, int maxLag,
                      int minSpan, double multipleShare, bool checkOddHarmonics, std::vector<double>& correlation,
                      FrameCandidates& out) {
  const int length = static_cast<int>(xd.size());
  const double* x = xd.data();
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
      if (checkOddHarmonics && divisor == 2) {
        const double odd = harmonicPower(xd, centre, c.lag, 1.0) + harmonicPower(xd, centre, c.lag, 3.0);
        const double between = harmonicPower(xd, centre, c.lag, 1.5) + harmonicPower(xd, centre, c.lag, 2.5);
        if (odd > kOddHarmonicShare * between) continue;
      }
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

// Normalised correlation, as in periodCandidates, of a voice whose period moves by
// `slope` samples per sample: each sample is compared with the one a period later,
// that period taken at the middle of the cycle. A fast glide keeps its periodicity
// this way where a comparison at one fixed lag loses it.
double glidingCorrelation(const std::vector<double>& x, double centre, double lag, double slope, int minSpan) {
  const int length = static_cast<int>(x.size());
  const int span = std::max(static_cast<int>(std::lround(lag)), minSpan);
  const int start = static_cast<int>(std::lround(centre - 0.5 * (span + lag)));
  auto at = [&](int n) { return n >= 0 && n < length ? x[static_cast<size_t>(n)] : 0.0; };
  double cross = 0.0, energy = 0.0;
  for (int i = 0; i < span; ++i) {
    const int a = start + i;
    const double period = lag + slope * (a + 0.5 * lag - centre);
    const double b = a + period;
    const int b0 = static_cast<int>(std::floor(b));
    const double frac = b - b0;
    const double va = at(a), vb = (1.0 - frac) * at(b0) + frac * at(b0 + 1);
    cross += va * vb;
    energy += va * va + vb * vb;
  }
  return energy > 0.0 ? 2.0 * cross / energy : 0.0;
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

// How much of a room the voice is in, 0 to 1, from how slowly its energy dies away
// once a decay is under way: in a room no decay is faster than the room's, while a
// dry voice falls from a note to silence in a few milliseconds. From every frame
// kDecayStartDb into a decay (under the highest of the kDecayLookbackSeconds before
// it) and no more than kDecayRangeDb under the loudest frame, the time it takes to
// fall kDecayDb further without rising again; the lower quartile of those times
// (the fastest decays) is the room's. A room of 0.5 s needs about 0.1 s, though
// on a voice with few decays the quartile reads anywhere from 65 to 125 ms, so the
// room counts in full from kRoomDecaySpanSeconds above kDryDecaySeconds; small
// rooms and close microphones under kDryDecaySeconds are left alone. `level` holds
// each frame's energy in dB, frames `period` seconds apart.
struct Room {
  double weight = 0.0;  // 0 dry to 1
  double fallDb = 0.0;  // how fast its decays fall, dB per frame
};
Room measureRoom(const std::vector<double>& level, double period) {
  const int count = static_cast<int>(level.size());
  if (count == 0) return {};
  const int lookback = std::max(1, static_cast<int>(std::lround(kDecayLookbackSeconds / period)));
  const int longest = std::max(1, static_cast<int>(std::lround(kDecayLongestSeconds / period)));
  const double top = *std::max_element(level.begin(), level.end());
  std::vector<int> times;
  for (int j = lookback; j < count; ++j) {
    const double here = level[static_cast<size_t>(j)];
    if (here < top - kDecayRangeDb) continue;
    double before = here;
    for (int k = j - lookback; k < j; ++k) before = std::max(before, level[static_cast<size_t>(k)]);
    if (here > before - kDecayStartDb) continue;
    int k = j;
    while (k + 1 < count && k - j < longest && level[static_cast<size_t>(k)] > here - kDecayDb &&
           level[static_cast<size_t>(k + 1)] <= here + 1.0)
      ++k;
    if (level[static_cast<size_t>(k)] <= here - kDecayDb) times.push_back(k - j);
  }
  if (static_cast<int>(times.size()) < kDecayCount) return {};
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 4), times.end());
  const double quartile = times[times.size() / 4] * period;
  return {std::clamp((quartile - kDryDecaySeconds) / kRoomDecaySpanSeconds, 0.0, 1.0),
          kDecayDb * period / std::max(quartile, period)};
}

// The decimated voice with the late part of a room's reverberation taken out: in
// each short spectrum, the power the room still carries from kLateSeconds earlier
// (that spectrum's power, decayed at the room's rate) is subtracted, leaving at
// least kLateFloor of the amplitude. What stays is mostly the direct sound, so a
// new note is not drowned by the ring of the one before.
std::vector<double> withoutLateReverb(const std::vector<double>& x, double rate, double fallDbPerFrame,
                                      double framePeriod) {
  const int length = static_cast<int>(x.size());
  int size = 1;
  while (size < static_cast<int>(0.032 * rate)) size *= 2;
  const int hop = size / 4;
  const int bins = size / 2 + 1;
  const int delay = std::max(1, static_cast<int>(std::lround(kLateSeconds * rate / hop)));
  const double decay = std::pow(10.0, -fallDbPerFrame * (delay * hop / rate) / framePeriod / 10.0);
  std::vector<double> window(static_cast<size_t>(size));
  for (int n = 0; n < size; ++n) window[static_cast<size_t>(n)] = 0.5 - 0.5 * std::cos(2.0 * kPi * (n + 0.5) / size);
  const int blocks = (length + size) / hop + 1;
  std::vector<double> history(static_cast<size_t>(delay + 1) * static_cast<size_t>(bins), 0.0);
  std::vector<double> out(static_cast<size_t>(length), 0.0), norm(static_cast<size_t>(length), 0.0);
  Fft fft(size);
  for (int b = 0; b < blocks; ++b) {
    const int start = b * hop - size;
    for (int n = 0; n < size; ++n) {
      const int i = start + n;
      fft.waveform()[n] = (i >= 0 && i < length) ? x[static_cast<size_t>(i)] * window[static_cast<size_t>(n)] : 0.0;
    }
    fft.forward();
    double* now = &history[static_cast<size_t>(b % (delay + 1)) * static_cast<size_t>(bins)];
    const double* then = &history[static_cast<size_t>((b + 1) % (delay + 1)) * static_cast<size_t>(bins)];
    for (int k = 0; k < bins; ++k) {
      const double p = std::norm(fft.spectrum()[k]);
      const double late = b >= delay ? decay * then[k] : 0.0;
      const double gain = p > 0.0 ? std::max(kLateFloor, std::sqrt(std::max(0.0, 1.0 - late / p))) : 0.0;
      now[k] = p;
      fft.spectrum()[k] *= gain;
    }
    fft.inverse();
    for (int n = 0; n < size; ++n) {
      const int i = start + n;
      if (i < 0 || i >= length) continue;
      out[static_cast<size_t>(i)] += fft.waveform()[n] / size * window[static_cast<size_t>(n)];
      norm[static_cast<size_t>(i)] += window[static_cast<size_t>(n)] * window[static_cast<size_t>(n)];
    }
  }
  for (int i = 0; i < length; ++i)
    if (norm[static_cast<size_t>(i)] > 0.0) out[static_cast<size_t>(i)] /= norm[static_cast<size_t>(i)];
  return out;
}

// Marks the candidates that are the ring of a stopped note in a room (see
// kEnvelopeFallDbPerSecond), given the frames' energy in dB, how much of a room
// there is (measureRoom) and a first track: in frames well under the energy
// envelope, those at the period the track held where the envelope was last set, or
// a multiple of it, and further down any other.
void markRoomTails(const std::vector<double>& level, double period, const Room& room, const std::vector<double>& lags,
                   std::vector<FrameCandidates>& frames) {
  const int count = static_cast<int>(frames.size());
  const double weight = room.weight;
  const double fall = kEnvelopeFallDbPerSecond * period;
  const int onset = std::max(1, static_cast<int>(std::lround(kOnsetSeconds / period)));
  const int ringFrames = static_cast<int>(std::lround(kRingSeconds / period));
  const int lookahead = static_cast<int>(std::lround(kTailLookaheadSeconds / period));
  double envelope = -std::numeric_limits<double>::infinity();
  // Shortest and longest period of the note that set the envelope, 0 if none.
  double ringShortest = 0.0, ringLongest = 0.0;
  int setAt = 0;
  const int harmonicFrames = static_cast<int>(std::lround(kRingHarmonicSeconds / period));
  for (int j = 0; j < count; ++j) {
    FrameCandidates& f = frames[static_cast<size_t>(j)];
    const double here = level[static_cast<size_t>(j)];
    double lowest = here;
    for (int k = std::max(0, j - onset); k < j; ++k) lowest = std::min(lowest, level[static_cast<size_t>(k)]);
    if (here - lowest >= kOnsetDb || here >= envelope - fall) {
      envelope = here;
      ringShortest = ringLongest = lags[static_cast<size_t>(j)];
      setAt = j;
      if (ringShortest > 0.0)
        for (int k = std::max(0, j - ringFrames); k < j; ++k) {
          const double lag = lags[static_cast<size_t>(k)];
          if (lag <= 0.0) continue;
          ringShortest = std::min(ringShortest, lag);
          ringLongest = std::max(ringLongest, lag);
        }
      continue;
    }
    envelope -= fall;
    const double later = level[static_cast<size_t>(std::min(count - 1, j + lookahead))];
    const double below = envelope - std::min(here, later) - kTailMarginDb;
    if (below <= 0.0) continue;
    for (int i = 0; i < f.count; ++i) {
      Candidate& c = f.candidate[i];
      // The ring's period or a multiple of it; early in the tail also a fraction of
      // it (see kRingHarmonicSeconds).
      double lag = 0.0, multiple = 0.0;
      if (ringShortest > 0.0) {
        if (c.lag >= ringShortest * std::exp2(-kTailOctaves)) {
          multiple = std::max(1.0, std::round(c.lag / ringShortest));
          lag = c.lag / multiple;
        } else if (j - setAt <= harmonicFrames) {
          multiple = std::round(ringShortest / c.lag);
          lag = c.lag * multiple;
        }
      }
      const bool ring = multiple > 0.0 && multiple <= kRingMultiples && lag > ringShortest * std::exp2(-kTailOctaves) &&
                        lag < ringLongest * std::exp2(kTailOctaves);
      c.tail = weight * kTailCostPerDb * std::max(0.0, ring ? below : below - kNewNoteDb);
    }
  }
}

// Frame k's pitch refined from `hz` on the shortest window, within the search range:
// how the room's bridge and repair voice a frame again.
double refinedAt(const std::vector<double>& xa, double rate, double period, int k, double hz, double floorHz,
                 double ceilHz) {
  return std::clamp(refinePitch(xa, rate, k * period * rate, hz, 0.0), floorHz, ceilHz);
}

// In a room, bridges the short gaps between two voiced stretches where the level
// holds (see kBridgeSeconds), writing the pitch of each frame it voices into f0.
void bridgeRoomGaps(const std::vector<double>& xa, double rate, double period, int minSpan, double floorHz,
                    double ceilHz, const std::vector<double>& level, const std::vector<FrameCandidates>& candidates,
                    double* f0) {
  const int frames = static_cast<int>(candidates.size());
  const int longest = static_cast<int>(std::lround(kBridgeSeconds / period));
  for (int j = 1; j < frames; ++j) {
    if (f0[j] > 0.0 || f0[j - 1] <= 0.0) continue;
    int end = j;
    while (end < frames && f0[end] <= 0.0) ++end;
    if (end >= frames || end - j > longest) {
      j = end;
      continue;
    }
    const double quietest = std::min(level[static_cast<size_t>(j - 1)], level[static_cast<size_t>(end)]) - kBridgeDb;
    bool held = true;
    for (int k = j; k < end; ++k) held = held && level[static_cast<size_t>(k)] >= quietest;
    if (held) {
      const double from = std::log2(f0[j - 1]), to = std::log2(f0[end]);
      for (int k = j; k < end; ++k) {
        const double path = from + (to - from) * (k - j + 1) / (end - j + 1);
        const FrameCandidates& c = candidates[static_cast<size_t>(k)];
        double nearest = kBridgeOctaves;
        int chosen = -1;
        for (int i = 0; i < c.count; ++i) {
          const double distance = std::abs(std::log2(rate / c.candidate[i].lag) - path);
          if (distance < nearest && c.candidate[i].correlation >= kBridgeCorrelation) {
            nearest = distance;
            chosen = i;
          }
        }
        if (chosen >= 0) {
          f0[k] = refinedAt(xa, rate, period, k, rate / c.candidate[chosen].lag, floorHz, ceilHz);
        } else {
          // No peak of the fixed-lag comparison near the path: compare along the
          // glide itself, at periods within kBridgeOctaves of the path.
          const double octavesPerSample = (to - from) / (end - j + 1) / (period * rate);
          const int steps = static_cast<int>(std::lround(kBridgeOctaves / kGlideStepOctaves));
          double bestLag = 0.0, best = kGlideCorrelation;
          for (int step = -steps; step <= steps; ++step) {
            const double lag = rate / std::exp2(path + step * kGlideStepOctaves);
            const double slope = -lag * octavesPerSample * std::log(2.0);
            const double r = glidingCorrelation(xa, k * period * rate, lag, slope, minSpan);
            if (r > best) {
              best = r;
              bestLag = lag;
            }
          }
          if (bestLag > 0.0)
            f0[k] = refinedAt(xa, rate, period, k, rate / bestLag, floorHz, ceilHz);
        }
      }
    }
    j = end;
  }
}

// In a room, reads the short stretches held at a fraction of the note that follows
// again at the note's own period (see kRepairSeconds), writing into f0.
void repairRoomSubharmonics(const std::vector<double>& xa, double rate, double period, int minSpan, double floorHz,
                            double ceilHz, double* f0, int frames) {
  const int longest = static_cast<int>(std::lround(kRepairSeconds / period));
  const int gapLongest = static_cast<int>(std::lround(kBridgeSeconds / period));
  std::vector<std::pair<int, int>> stretches;  // first frame, one past the last
  for (int j = 0; j < frames;) {
    if (f0[j] <= 0.0) {
      ++j;
      continue;
    }
    int end = j;
    while (end < frames && f0[end] > 0.0) ++end;
    stretches.emplace_back(j, end);
    j = end;
  }
  // From the last stretch back, so that a stretch read again is the note that the
  // stretch before it is judged by.
  for (size_t i = stretches.size(); i-- > 1;) {
    const auto [first, end] = stretches[i - 1];
    const auto [next, nextEnd] = stretches[i];
    if (end - first > longest || next - end > gapLongest || nextEnd - next <= end - first) continue;
    std::vector<double> pitches(f0 + first, f0 + end);
    std::nth_element(pitches.begin(), pitches.begin() + static_cast<std::ptrdiff_t>(pitches.size() / 2), pitches.end());
    const double held = pitches[pitches.size() / 2];
    for (int multiple = 2; multiple <= 3; ++multiple) {
      if (std::abs(std::log2(f0[next] / (held * multiple))) > kRepairOctaves) continue;
      for (int k = first; k < end; ++k) {
        const double hz = std::clamp(f0[k] * multiple, floorHz, ceilHz);
        if (glidingCorrelation(xa, k * period * rate, rate / hz, 0.0, minSpan) >= kBridgeCorrelation)
          f0[k] = refinedAt(xa, rate, period, k, hz, floorHz, ceilHz);
        else
          f0[k] = hz;
      }
      break;
    }
  }
}

}  // namespace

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
  const Room room = measureRoom(level, period);
  std::vector<double> direct;
  if (room.weight > 0.0) direct = withoutLateReverb(xd, rate, room.fallDb, period);
  const std::vector<double>& xa = direct.empty() ? xd : direct;
  const double multipleShare = direct.empty() ? kMultipleShare : kRoomMultipleShare;

  std::vector<FrameCandidates> candidates(static_cast<size_t>(frames));
  for (int j = 0; j < frames; ++j) {
    FrameCandidates& c = candidates[static_cast<size_t>(j)];
    c.loud = loudest > 0.0 && power[static_cast<size_t>(j)] > gate;
    if (c.loud)
      periodCandidates(xa, j * period * rate, minLag, maxLag, minSpan, multipleShare, !direct.empty(), correlation, c);
  }
  // In a room, a first track tells which note each loud frame holds, so that the
  // ring of that note can be told from a new one; the second track knows the tails.
  if (room.weight > 0.0) markRoomTails(level, period, room, trackPitch(candidates), candidates);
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
    const double refined = refinePitch(xa, rate, j * period * rate, coarse, shortest);
    f0[j] = std::clamp(refined, floorHz, ceilHz);
  }

  if (room.weight > 0.0) {
    repairRoomSubharmonics(xa, rate, period, minSpan, floorHz, ceilHz, f0, frames);
    bridgeRoomGaps(xa, rate, period, minSpan, floorHz, ceilHz, level, candidates, f0);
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
