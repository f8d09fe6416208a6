// Analysis followed by resynthesis: the voice comes back at its loudness and with
// its spectrum; changing the pitch moves only the pitch, stretching the envelope
// moves only the formants.

#include "VoiceAnalysis.h"
#include "testvoice/TestVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// How far beyond the distance between two takes the resynthesis may lie, dB.
constexpr double kExcessDb = 1.0;

struct RoundTripCase {
  int sampleRate;
  TestMelody melody;
  const char* name;
  // Band distance of the voiced frames to the voice: this vocoder's figure plus about
  // 0.1 dB. Below the voice's first harmonic the test voices' breath lies more than
  // 30 dB under that harmonic, too weak for the aperiodicity to carry, which keeps
  // the phrase and the high voice near 3 dB.
  double voicedBandDb;
};

static constexpr RoundTripCase kRoundTripCases[] = {
    {16000, TestMelody::SungPhrase, "phrase16k", 3.2}, {22050, TestMelody::SungPhrase, "phrase22k", 3.2},
    {44100, TestMelody::SungPhrase, "phrase44k", 2.45}, {48000, TestMelody::SungPhrase, "phrase48k", 2.3},
    {48000, TestMelody::LowVoice, "low48k", 1.05},      {48000, TestMelody::HighVoice, "high48k", 3.3},
    {44100, TestMelody::Leaps, "leaps44k", 1.75},
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
  void SetUp() override {
    TestVoiceOptions options;
    options.melody = GetParam().melody;
    voice = makeTestVoice(GetParam().sampleRate, options);
    analysis = analyseVoice(voice.samples, voice.sampleRate);
  }
  int length() const { return static_cast<int>(voice.samples.size()); }

  TestVoice voice;
  VoiceAnalysis analysis;
};

TEST_P(RoundTrip, GivesBackTheVoiceAtItsLoudness) {
  for (const auto& row : analysis.envelope.rows)
    for (double e : row) ASSERT_TRUE(std::isfinite(e) && e > 0.0) << e;
  const std::vector<double> y = resynthesise(analysis, analysis.f0, analysis.envelope, length());
  ASSERT_EQ(y.size(), voice.samples.size());
  const double loudness = loudnessDifferenceDb(voice.samples, y, voice.f0, voice.sampleRate);
  EXPECT_NEAR(loudness, 0.0, 1.0);
  // Two takes of the same voice that differ only in their breath noise already lie
  // this far apart; the resynthesis may not stray much further.
  TestVoiceOptions otherBreath;
  otherBreath.melody = GetParam().melody;
  otherBreath.seed = 977;
  const TestVoice take = makeTestVoice(voice.sampleRate, otherBreath);
  const double takes = spectralDistanceDb(voice.samples, take.samples, voice.sampleRate);
  const double distance = spectralDistanceDb(voice.samples, y, voice.sampleRate);
  RecordProperty("distance_db", std::to_string(distance));
  RecordProperty("take_distance_db", std::to_string(takes));
  EXPECT_LE(distance, takes + kExcessDb) << "distance between two takes: " << takes << " dB";
  // The timbre of the vowels, on the evaluation's band ruler: the band levels of each
  // voiced frame must follow the voice's.
  const double voiced = bandDistanceDb(voice.samples, y, voice.f0, voice.sampleRate).voiced;
  RecordProperty("voiced_band_db", std::to_string(voiced));
  EXPECT_LE(voiced, GetParam().voicedBandDb);
}

TEST_P(RoundTrip, StretchingTheEnvelopeMovesTheFormantsByTheSameFactor) {
  const double stretch = 1.12;
  Matrix envelope(static_cast<int>(analysis.f0.size()), analysis.fftSize / 2 + 1);
  for (size_t j = 0; j < analysis.f0.size(); ++j) {
    const auto& from = analysis.envelope.rows[j];
    auto& to = envelope.rows[j];
    const int bins = static_cast<int>(to.size());
    for (int k = 0; k < bins; ++k) {
      const double position = k / stretch;
      const int i = static_cast<int>(position);
      const double frac = position - i;
      to[static_cast<size_t>(k)] = (1.0 - frac) * from[static_cast<size_t>(i)] +
                                   frac * from[static_cast<size_t>(std::min(i + 1, bins - 1))];
    }
  }
  const std::vector<double> y = resynthesise(analysis, analysis.f0, envelope, length());
  const VoiceAnalysis heard = analyseVoice(y, voice.sampleRate);
  EXPECT_NEAR(envelopeShiftRatio(analysis, heard), stretch, 0.02);
  const PitchScores s = scorePitch(voice.f0, heard.f0);
  EXPECT_LE(s.fineCents, 5.0) << "the pitch must stay";
}

INSTANTIATE_TEST_SUITE_P(Voices, RoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Notes start when the singer starts them: no delay from the analysis windows or
// from waiting up to a period for the first pulse. A clean voice (no breath, no
// consonants) so that only the vowels' onsets are timed.
TEST(RoundTripTiming, NotesStartOnTime) {
  for (int rate : {16000, 48000}) {
    SCOPED_TRACE(rate);
    TestVoiceOptions clean;
    clean.breathDb = -200.0;
    clean.consonants = false;
    const TestVoice voice = makeTestVoice(rate, clean);
    const VoiceAnalysis analysis = analyseVoice(voice.samples, rate);
    const std::vector<double> y =
        resynthesise(analysis, analysis.f0, analysis.envelope, static_cast<int>(voice.samples.size()));
    const std::vector<double> delays = onsetDelaysSeconds(voice.samples, y, voice.f0, rate);
    ASSERT_GE(delays.size(), 3u);
    // Voicing is known every 5 ms, so an onset can move by half a frame, and the
    // level contour is read in 1 ms steps. One onset may come a frame late: where
    // the voice still lies about 7 dB under its note, the tracker's edge rule can
    // leave the first frame unvoiced, and the note's first pulse, blended with the
    // noise of that frame, then rises half the time a period later. A delay from
    // the analysis windows or the pulses would move every onset.
    int late = 0;
    for (double d : delays) {
      EXPECT_GE(d, -0.0035);
      EXPECT_LE(d, 0.0055);
      if (d > 0.0035) ++late;
    }
    EXPECT_LE(late, 1) << "onsets more than half a frame late";
  }
}

// The high voice is left out of the transposition: 4 semitones up it would leave the
// renderer's 650 Hz ceiling. The leaps' top notes (up to 535 Hz) leave it too, and
// the pitch is read back only where the true take stays within the tracker's search.
class Transposition : public RoundTrip {};

// The vocoder's transposition must sound like the singer singing 4 semitones higher:
// the same pitch as the test voice generated there, and the same envelope as that
// voice when both are analysed alike (so the analysis's own dependence on pitch
// cancels out).
TEST_P(Transposition, FourSemitonesUpMovesOnlyThePitch) {
  const double ratio = std::pow(2.0, 4.0 / 12.0);
  std::vector<double> shifted = analysis.f0;
  for (double& f : shifted) f *= ratio;
  const std::vector<double> y = resynthesise(analysis, shifted, analysis.envelope, length());

  TestVoiceOptions higher;
  higher.melody = GetParam().melody;
  higher.transposeSemitones = 4.0;
  const TestVoice sung = makeTestVoice(voice.sampleRate, higher);
  ASSERT_EQ(sung.f0.size(), voice.f0.size());
  const VoiceAnalysis heard = analyseVoice(y, voice.sampleRate);
  std::vector<double> withinSearch = sung.f0;
  for (double& f : withinSearch)
    if (f > 650.0) f = 0.0;
  const PitchScores s = scorePitch(withinSearch, heard.f0);
  EXPECT_LE(s.grossError, 0.005);
  EXPECT_NEAR(s.meanCents, 0.0, 3.0) << "the shifted voice must read 4 semitones up";
  EXPECT_LE(s.fineCents, 6.0) << "two trackings: the analysis and the read-back";
  const VoiceAnalysis reference = analyseVoice(sung.samples, voice.sampleRate);
  EXPECT_NEAR(envelopeShiftRatio(reference, heard), 1.0, 0.02) << "formants moved";
  RecordProperty("envelope_level_db", std::to_string(envelopeLevelDb(reference, heard)));
  // Harmonics landing on or beside the test voice's narrow formants change its
  // loudness by up to 2 dB when it is sung higher; a smoothed envelope cannot follow
  // that, so the level is held to that spread.
  EXPECT_NEAR(loudnessDifferenceDb(sung.samples, y, sung.f0, voice.sampleRate), 0.0, 2.5)
      << "the transposed voice must be about as loud as the singer singing there";
}

static constexpr RoundTripCase kTranspositionCases[] = {
    kRoundTripCases[0], kRoundTripCases[1], kRoundTripCases[2],
    kRoundTripCases[3], kRoundTripCases[4], kRoundTripCases[6],
};

INSTANTIATE_TEST_SUITE_P(Voices, Transposition, ::testing::ValuesIn(kTranspositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A layer sung by the vocoder at another pitch: as loud as the voice it came from
// (a layer's loudness must not depend on its pitch, or shifted harmonies sink in a
// stack), and with the harmonic peaks and the band levels of the same singer singing
// there. The bounds on the envelope distance are this vocoder's figures plus 0.3 dB
// when they were set (the reference vocoder and a PSOLA resynthesis score 2.6 to
// 4.0 dB on voices like these), those on the voiced frames' band distance its
// figures plus about 0.1 dB.
struct ShiftCase {
  const char* name;
  int sampleRate;
  TestMelody melody;
  double semitones;
  double envelopeBoundDb;
  double voicedBandDb;
};

static constexpr ShiftCase kShiftCases[] = {
    {"phrase44kUp4", 44100, TestMelody::SungPhrase, 4.0, 4.0, 3.9},
    {"phrase44kUp7", 44100, TestMelody::SungPhrase, 7.0, 3.9, 4.15},
    {"phrase44kDown12", 44100, TestMelody::SungPhrase, -12.0, 3.9, 2.55},
    {"low48kUp4", 48000, TestMelody::LowVoice, 4.0, 3.3, 1.55},
    {"low48kUp7", 48000, TestMelody::LowVoice, 7.0, 3.3, 1.65},
    {"low48kDown12", 48000, TestMelody::LowVoice, -12.0, 3.5, 2.15},
    {"high48kUp4", 48000, TestMelody::HighVoice, 4.0, 4.4, 4.3},
    {"high48kDown12", 48000, TestMelody::HighVoice, -12.0, 4.3, 3.2},
    {"leaps22kUp7", 22050, TestMelody::Leaps, 7.0, 3.9, 3.25},
    {"leaps22kDown12", 22050, TestMelody::Leaps, -12.0, 4.2, 2.9},
    {"phrase16kUp4", 16000, TestMelody::SungPhrase, 4.0, 4.0, 4.65},
};

class ShiftedLayer : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftedLayer, IsAsLoudAsTheVoiceWithTheTrueTakesEnvelope) {
  const ShiftCase& c = GetParam();
  TestVoiceOptions options;
  options.melody = c.melody;
  const TestVoice voice = makeTestVoice(c.sampleRate, options);
  options.transposeSemitones = c.semitones;
  const TestVoice take = makeTestVoice(c.sampleRate, options);
  const VoiceAnalysis analysis = analyseVoice(voice.samples, c.sampleRate);
  std::vector<double> shifted = analysis.f0;
  for (double& f : shifted) f *= std::pow(2.0, c.semitones / 12.0);
  const std::vector<double> y =
      resynthesise(analysis, shifted, analysis.envelope, static_cast<int>(voice.samples.size()));
  EXPECT_NEAR(energyRatioDb(voice.samples, y), 0.0, 0.5) << "level against the source";
  const double distance = harmonicEnvelopeDistanceDb(y, take.samples, take.f0, c.sampleRate);
  RecordProperty("envelope_distance_db", std::to_string(distance));
  EXPECT_LE(distance, c.envelopeBoundDb);
  const double voiced = bandDistanceDb(take.samples, y, take.f0, c.sampleRate).voiced;
  RecordProperty("voiced_band_db", std::to_string(voiced));
  EXPECT_LE(voiced, c.voicedBandDb);
}

INSTANTIATE_TEST_SUITE_P(Voices, ShiftedLayer, ::testing::ValuesIn(kShiftCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
