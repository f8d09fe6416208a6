// Pitch tracking on sung test voices whose true f0 is known frame by frame.

#include "VoiceAnalysis.h"
#include "vocoder/TestVoice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PitchCase {
  int sampleRate;
  TestMelody melody;
  const char* name;
};

static constexpr PitchCase kPitchCases[] = {
    {16000, TestMelody::SungPhrase, "phrase16k"},  {16000, TestMelody::LowVoice, "low16k"},
    {16000, TestMelody::HighVoice, "high16k"},     {16000, TestMelody::Leaps, "leaps16k"},
    {22050, TestMelody::SungPhrase, "phrase22k"},  {22050, TestMelody::LowVoice, "low22k"},
    {22050, TestMelody::HighVoice, "high22k"},     {22050, TestMelody::Leaps, "leaps22k"},
    {44100, TestMelody::SungPhrase, "phrase44k"},  {44100, TestMelody::LowVoice, "low44k"},
    {44100, TestMelody::HighVoice, "high44k"},     {44100, TestMelody::Leaps, "leaps44k"},
    {48000, TestMelody::SungPhrase, "phrase48k"},  {48000, TestMelody::LowVoice, "low48k"},
    {48000, TestMelody::HighVoice, "high48k"},     {48000, TestMelody::Leaps, "leaps48k"},
};

class PitchOnSungVoices : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PitchOnSungVoices, FollowsTheMelodyWithoutOctaveErrors) {
  const PitchCase& c = GetParam();
  TestVoiceOptions options;
  options.melody = c.melody;
  options.seed = 11;
  const TestVoice voice = makeTestVoice(c.sampleRate, options);
  const std::vector<double> f0 = estimatePitch(voice.samples, c.sampleRate);
  ASSERT_EQ(f0.size(), voice.f0.size());
  const PitchScores s = scorePitch(voice.f0, f0);
  ASSERT_GT(s.bothVoiced, static_cast<int>(f0.size() / 2));
  EXPECT_LE(s.grossError, 0.005) << "share of frames off by more than 20 %";
  EXPECT_LE(s.fineCents, 3.0) << "mean error in cents";
  EXPECT_LE(s.voicingError, 0.04) << "share of frames with the wrong voicing";
}

INSTANTIATE_TEST_SUITE_P(Voices, PitchOnSungVoices, ::testing::ValuesIn(kPitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Louder breath and another seed: the track must not break up or turn noise into notes.
TEST(PitchOnBreathyVoice, StaysOnTheMelody) {
  TestVoiceOptions options;
  options.breathDb = -30.0;
  options.seed = 5;
  const TestVoice voice = makeTestVoice(44100, options);
  const PitchScores s = scorePitch(voice.f0, estimatePitch(voice.samples, 44100));
  EXPECT_LE(s.grossError, 0.005);
  EXPECT_LE(s.fineCents, 3.0);
  EXPECT_LE(s.voicingError, 0.04);
}

}  // namespace
