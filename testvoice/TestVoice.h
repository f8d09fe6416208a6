#pragma once

#include <cstdint>
#include <vector>

// Synthetic sung voices with a known pitch, for the tests, the benchmarks and the
// demo. A glottal-like harmonic source (about 12 dB per octave above 200 Hz) follows
// a melody with glides, vibrato and octave leaps through changing vowel formants;
// the phrases breathe (unvoiced gaps), carry consonant noise bursts and a little
// breath noise throughout. Everything is deterministic for a given seed.

enum class TestMelody {
  SungPhrase,  // mid voice 196 to 440 Hz: the demo phrase, about 4.3 s
  LowVoice,    // bass 80 to 200 Hz with slow glides
  HighVoice,   // soprano 300 to 600 Hz with wide vibrato and an octave leap
  Leaps,       // octave leaps up and down, legato and across breaths, 110 to 520 Hz
};

// One note of a melody of the caller's own (TestVoiceOptions::notes).
struct TestNote {
  double seconds = 0.4;        // voiced length
  double hz = 220.0;           // target pitch
  double glideSeconds = 0.06;  // legato: glide from the previous pitch; after a breath: scoop up
  double vibratoCents = 30.0;  // depth, fading in over 200 ms
  double vibratoHz = 5.5;
  double gapSeconds = 0.0;     // breath after the note, with an "s" before the next; 0 joins it legato
};

struct TestVoiceOptions {
  TestMelody melody = TestMelody::SungPhrase;
  std::vector<TestNote> notes;  // when not empty, sung instead of `melody`; the vowels go a, e, i, o, u
  double seconds = 0.0;         // 0: the melody once; longer: the melody repeated, cut at a gap
  std::uint64_t seed = 1;       // noise (breath and consonants)
  double breathDb = -42.0;      // breath and room noise against the voice's peak, dB
  bool consonants = true;       // noise bursts in the gaps
  double peak = 0.5;            // approximate peak amplitude of the voice
  double transposeSemitones = 0.0;  // the same singer and vowels, the melody moved
  double roomSeconds = 0.0;     // decay time (-60 dB) of a room around the voice; 0: dry
  double roomDirectDb = 6.0;    // direct sound against the room's tail, dB
  double roomBassSeconds = 0.0; // decay time of the room's bass (under about 400 Hz); 0: roomSeconds
};

struct TestVoice {
  int sampleRate = 0;
  std::vector<double> samples;  // mono
  // Truth per 5 ms frame, frame j at j * 5 ms; as many frames as the f0 tracker writes.
  std::vector<double> f0;       // instantaneous f0 in Hz, 0 where the voice is not fully on
  std::vector<bool> voiced;     // the voice is fully on (f0 > 0)
};

TestVoice makeTestVoice(int sampleRate, const TestVoiceOptions& options);

// The signal heard in a room: the direct sound plus a diffuse tail of decaying,
// slightly darkened noise that falls by 60 dB in decaySeconds (its bass in
// bassSeconds, when that is above 0) and holds directDb less energy than the direct
// sound. Deterministic for a given seed; same length as dry.
std::vector<double> withRoom(const std::vector<double>& dry, int sampleRate, double decaySeconds,
                             double directDb, std::uint64_t seed, double bassSeconds = 0.0);

// The ready-made demo voice: the sung phrase with its consonants and breath.
TestVoice makeSungPhrase(int sampleRate, std::uint64_t seed = 1);

// Power of the vowel formants and source at frequency hz (linear, 1 at 0 Hz for the
// open vowel): the spectral envelope the voice was built with, for the given vowel
// index (0 a, 1 e, 2 i, 3 o, 4 u).
double testVowelPower(int vowel, double hz);
