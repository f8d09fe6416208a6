#include "vocoder/HarvestRoom.h"

#include "vocoder/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <vector>

namespace harvest {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A low voice whose odd harmonics are weak is more periodic at half its period than
// at the period itself, most of all in a room; where the first and third harmonics
// of the long period hold kOddHarmonicShare times the power half-way between
// harmonics, the voice is there and the long period stands.
constexpr double kOddHarmonicShare = 3.0;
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

// Normalised correlation, as in the tracker's period search, of a voice whose period
// moves by `slope` samples per sample: each sample is compared with the one a period
// later, that period taken at the middle of the cycle. A fast glide keeps its
// periodicity this way where a comparison at one fixed lag loses it.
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

}  // namespace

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

bool oddHarmonicsHold(const std::vector<double>& x, double centre, double lag) {
  const double odd = harmonicPower(x, centre, lag, 1.0) + harmonicPower(x, centre, lag, 3.0);
  const double between = harmonicPower(x, centre, lag, 1.5) + harmonicPower(x, centre, lag, 2.5);
  return odd > kOddHarmonicShare * between;
}

// Marks the candidates that are the ring of a stopped note in a room (see
// kEnvelopeFallDbPerSecond), given the frames' energy in dB, how much of a room
// there is (measureRoom) and a first track: in frames well under the energy
// envelope, those at the period the track held where the envelope was last set, or
// a multiple of it, and further down any other.
void RoomPass::markTails(const std::vector<double>& lags, std::vector<FrameCandidates>& frames) const {
  const double period = voice.framePeriod;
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
// how the bridge and the repair voice a frame again.
double RoomPass::refinedAt(int k, double hz) const {
  return std::clamp(refinePitch(voice.x, voice.rate, k * voice.framePeriod * voice.rate, hz, 0.0), voice.floorHz,
                    voice.ceilHz);
}

// In a room, bridges the short gaps between two voiced stretches where the level
// holds (see kBridgeSeconds), writing the pitch of each frame it voices into f0.
void RoomPass::bridgeGaps(const std::vector<FrameCandidates>& candidates, double* f0) const {
  const double rate = voice.rate, period = voice.framePeriod;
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
          f0[k] = refinedAt(k, rate / c.candidate[chosen].lag);
        } else {
          // No peak of the fixed-lag comparison near the path: compare along the
          // glide itself, at periods within kBridgeOctaves of the path.
          const double octavesPerSample = (to - from) / (end - j + 1) / (period * rate);
          const int steps = static_cast<int>(std::lround(kBridgeOctaves / kGlideStepOctaves));
          double bestLag = 0.0, best = kGlideCorrelation;
          for (int step = -steps; step <= steps; ++step) {
            const double lag = rate / std::exp2(path + step * kGlideStepOctaves);
            const double slope = -lag * octavesPerSample * std::log(2.0);
            const double r = glidingCorrelation(voice.x, k * period * rate, lag, slope, voice.minSpan);
            if (r > best) {
              best = r;
              bestLag = lag;
            }
          }
          if (bestLag > 0.0)
            f0[k] = refinedAt(k, rate / bestLag);
        }
      }
    }
    j = end;
  }
}

// In a room, reads the short stretches held at a fraction of the note that follows
// again at the note's own period (see kRepairSeconds), writing into f0.
void RoomPass::repairSubharmonics(double* f0, int frames) const {
  const double rate = voice.rate, period = voice.framePeriod;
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
        const double hz = std::clamp(f0[k] * multiple, voice.floorHz, voice.ceilHz);
        if (glidingCorrelation(voice.x, k * period * rate, rate / hz, 0.0, voice.minSpan) >= kBridgeCorrelation)
          f0[k] = refinedAt(k, hz);
        else
          f0[k] = hz;
      }
      break;
    }
  }
}

}  // namespace harvest
