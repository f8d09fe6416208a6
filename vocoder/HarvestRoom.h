#pragma once

#include <vector>

// The f0 tracker's pass for a voice recorded in a room, and what it shares with the
// tracker (Harvest.cpp, its only user). In a room the ring of a note goes on after the
// singer has stopped or moved on: it stays periodic at the note's period, blurs the
// period of the next note, and makes half a low voice's period compare as well as the
// period itself. The pass measures how much of a room there is, takes the late
// reverberation out before the periods are compared, makes the ring of a stopped note
// costly, and repairs what the ring still blurs. A dry voice never enters it.

namespace harvest {

constexpr int kMaxCandidates = 5;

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

// The voice as the tracker reads it (decimated to about 8 kHz; in a room, its direct
// sound), with the frame grid and the search range.
struct Voice {
  const std::vector<double>& x;
  double rate;         // of x, Hz
  double framePeriod;  // seconds between frames
  int minSpan;         // shortest stretch a period is compared over, samples
  double floorHz;      // the pitch range searched
  double ceilHz;
};

// The pitch at `centre` (a sample of x) refined from `f0` by the instantaneous
// frequencies of its harmonics, on a window of three periods and at least twice
// `shortest` seconds (Harvest.cpp).
double refinePitch(const std::vector<double>& x, double rate, double centre, double f0, double shortest);

struct Room {
  double weight = 0.0;  // 0 dry to 1
  double fallDb = 0.0;  // how fast its decays fall, dB per frame
};

// How much of a room the voice is in, from `level`, each frame's energy in dB.
Room measureRoom(const std::vector<double>& level, double framePeriod);

// The decimated voice x without the late part of the room's reverberation.
std::vector<double> withoutLateReverb(const std::vector<double>& x, double rate, double fallDbPerFrame,
                                      double framePeriod);

// In a room the ring of earlier periods blurs every lag alike, and the half of a
// low voice's period can read almost as periodic as the period itself: there only a
// half (or third) that is more periodic than the lag makes the lag a multiple.
constexpr double kRoomMultipleShare = 1.05;

// Whether a lag whose half compares as well still holds the voice (see
// kOddHarmonicShare in HarvestRoom.cpp): then it is the period, not its double.
bool oddHarmonicsHold(const std::vector<double>& x, double centre, double lag);

// The passes over the frames once the room is known.
struct RoomPass {
  Voice voice;
  const std::vector<double>& level;  // each frame's energy, dB
  Room room;

  // Makes the candidates that are the ring of a stopped note costly, given a first
  // track (the lag per frame, 0 unvoiced).
  void markTails(const std::vector<double>& lags, std::vector<FrameCandidates>& frames) const;
  // Reads again at the note's own pitch the short stretches held an octave or a
  // twelfth under the note that follows, in f0 (Hz per frame).
  void repairSubharmonics(double* f0, int frames) const;
  // Voices the short gaps between two voiced stretches where the level holds.
  void bridgeGaps(const std::vector<FrameCandidates>& candidates, double* f0) const;

 private:
  double refinedAt(int frame, double hz) const;
};

}  // namespace harvest
