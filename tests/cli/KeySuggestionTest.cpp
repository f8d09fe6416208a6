// The key suggestion: sung melodies in every key, through the renderer's own
// analysis, come out in their key (or, rarely, its relative or a fifth away);
// glides and vibrato do not vote; a singer's tuning does not move the answer;
// a voice with too little steady pitch gets no answer.
#include "cli/KeySuggestion.h"

#include "model/KeyNames.h"
#include "render/AnalyzeSource.h"
#include "testvoice/TestVoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morvane::cli {
namespace {

constexpr double kFramePeriod = 0.005;
constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// SplitMix64: the same melodies on every platform.
class Dice {
public:
    explicit Dice(uint64_t seed) : state(seed) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform(double low, double high) { return low + (high - low) * static_cast<double>(next() >> 11) * 0x1.0p-53; }
    int pick(int count) { return static_cast<int>(next() % static_cast<uint64_t>(count)); }

private:
    uint64_t state;
};

double hzOf(double noteNumber) { return 440.0 * std::pow(2.0, (noteNumber - 69.0) / 12.0); }

// A tune in one key: four phrases of five to eight notes drawn from the
// scale, each starting or ending on the tonic (the last one ends on it). Like
// most tunes it moves mostly by step, leaps now and then, and dwells on the
// tonic, then the fifth and the third, more than on the other degrees. Legato
// notes glide into each other, notes after a breath scoop up, and every note
// has vibrato. `flatCents` lowers the whole line.
std::vector<TestNote> tuneIn(int key, const int* scale, uint64_t seed, double flatCents)
{
    Dice dice(seed);
    // The tonic between D3 and C#4, so the line stays in a mid voice's range.
    const int tonicNote = 50 + (key + 10) % 12;
    const auto noteOf = [&](int degree) {
        const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
        return tonicNote + 12 * octave + scale[degree - 7 * octave];
    };
    static constexpr double kStepWeight[5] = {0.5, 3.0, 2.0, 1.0, 0.8};
    static constexpr double kDegreeWeight[7] = {4.0, 1.2, 2.2, 1.2, 2.5, 1.2, 1.0};
    const auto nextDegree = [&](int from) {
        double total = 0.0;
        double weights[9];
        for (int step = -4; step <= 4; ++step) {
            const int to = from + step;
            const double w = to < -3 || to > 9 ? 0.0 : kStepWeight[std::abs(step)] * kDegreeWeight[((to % 7) + 7) % 7];
            weights[step + 4] = w;
            total += w;
        }
        double pick = dice.uniform(0.0, total);
        for (int step = -4; step <= 4; ++step) {
            pick -= weights[step + 4];
            if (pick <= 0.0 && weights[step + 4] > 0.0)
                return from + step;
        }
        return from;
    };
    std::vector<TestNote> tune;
    int degree = 0;
    for (int phrase = 0; phrase < 4; ++phrase) {
        const int count = 5 + dice.pick(4);
        const bool startsOnTonic = phrase % 2 == 0 && phrase < 3;
        for (int i = 0; i < count; ++i) {
            const bool last = i == count - 1;
            if ((i == 0 && startsOnTonic) || (last && !startsOnTonic))
                degree = degree > 3 ? 7 : 0;
            else
                degree = nextDegree(degree);
            TestNote note;
            note.hz = hzOf(noteOf(degree) - flatCents / 100.0);
            note.seconds = last ? dice.uniform(0.6, 0.9) : dice.uniform(0.25, 0.55);
            note.glideSeconds = dice.uniform(0.04, 0.12);
            note.vibratoCents = dice.uniform(15.0, 45.0);
            note.vibratoHz = dice.uniform(5.0, 6.2);
            note.gapSeconds = last ? dice.uniform(0.2, 0.35) : (dice.pick(6) == 0 ? 0.12 : 0.0);
            tune.push_back(note);
        }
    }
    return tune;
}

std::vector<double> analysedF0(const TestVoice& voice)
{
    std::vector<float> stereo;
    for (double sample : voice.samples) {
        stereo.push_back(static_cast<float>(sample));
        stereo.push_back(static_cast<float>(sample));
    }
    std::atomic<float> progress{0.0f};
    std::atomic<bool> cancel{false};
    return analyzeStereo("", voice.sampleRate, std::move(stereo), progress, cancel)->f0;
}

std::string keyText(const KeyChoice& choice)
{
    return std::string(keyName(static_cast<float>(choice.key))) + " " + scaleName(static_cast<float>(choice.scale));
}

bool relativeOrFifth(const KeyChoice& got, const KeyChoice& truth)
{
    if (got.scale != truth.scale)
        return got.key == (truth.key + (truth.scale == 1 ? 9 : 3)) % 12;
    return got.key == (truth.key + 7) % 12 || got.key == (truth.key + 5) % 12;
}

TEST(KeySuggestion, NamesTheKeyOfSungMelodiesInAll24Keys)
{
    int right = 0;
    std::printf("%-18s %6s  %-18s %5s  %-18s\n", "sung", "cents", "suggested", "conf", "runner-up");
    for (int scale = 1; scale <= 2; ++scale) {
        for (int key = 0; key < 12; ++key) {
            const int index = 12 * (scale - 1) + key;
            // One tune in three is sung 20 to 40 cents flat.
            const double flat = index % 3 == 1 ? 20.0 + (index * 13) % 21 : 0.0;
            TestVoiceOptions options;
            options.notes = tuneIn(key, scale == 1 ? kMajor : kMinor, 1000 + static_cast<uint64_t>(index), flat);
            options.seed = static_cast<uint64_t>(index) + 1;
            const KeySuggestion s = suggestKey(analysedF0(makeTestVoice(16000, options)), kFramePeriod);

            const KeyChoice truth{key, scale};
            const bool hit = s.best.key == key && s.best.scale == scale;
            right += hit ? 1 : 0;
            std::printf("%-18s %6.0f  %-18s %5.2f  %-18s %s\n", keyText(truth).c_str(), flat > 0.0 ? -flat : 0.0,
                        keyText(s.best).c_str(), s.confidence, keyText(s.runnerUp).c_str(), hit ? "" : "MISS");
            EXPECT_GT(s.confidence, 0.0) << keyText(truth);
            EXPECT_NEAR(s.tuningCents, -flat, 12.0) << keyText(truth);
            if (!hit) {
                EXPECT_TRUE(relativeOrFifth(s.best, truth)) << keyText(truth) << " read as " << keyText(s.best);
            }
        }
    }
    std::printf("right: %d of 24\n", right);
    EXPECT_GE(right, 22);
}

// The true f0 of a generated voice: its glides and vibrato exactly, without
// the tracker's own errors.
std::vector<double> trueF0(const std::vector<TestNote>& notes)
{
    TestVoiceOptions options;
    options.notes = notes;
    return makeTestVoice(16000, options).f0;
}

TestNote held(double noteNumber, double seconds, double glide, double vibrato, double gap = 0.0)
{
    TestNote note;
    note.hz = hzOf(noteNumber);
    note.seconds = seconds;
    note.glideSeconds = glide;
    note.vibratoCents = vibrato;
    note.gapSeconds = gap;
    return note;
}

TEST(KeySuggestion, GlidesAndVibratoDoNotVoteAsNotes)
{
    // C, E, G and C again, joined by slow glides through every semitone between
    // them, with a wide vibrato on each held note.
    const std::vector<TestNote> notes = {held(60, 0.8, 0.05, 50), held(64, 0.9, 0.35, 50), held(67, 0.9, 0.35, 50),
                                         held(72, 0.9, 0.40, 50), held(67, 0.9, 0.40, 50, 0.3),
                                         held(65, 0.5, 0.05, 40), held(64, 0.5, 0.10, 40), held(62, 0.5, 0.10, 40),
                                         held(60, 1.0, 0.10, 40)};
    const KeySuggestion s = suggestKey(trueF0(notes), kFramePeriod);
    double total = 0.0;
    for (double seconds : s.pitchClassSeconds)
        total += seconds;
    ASSERT_GT(total, 2.0);
    for (int pc = 0; pc < 12; ++pc) {
        const bool sung = pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7;
        if (!sung) {
            EXPECT_LT(s.pitchClassSeconds[pc], 0.02 * total) << kKeyNames[pc];
        }
    }
    EXPECT_EQ(s.best.key, 0);
    EXPECT_EQ(s.best.scale, 1);
    EXPECT_NEAR(s.tuningCents, 0.0, 5.0);
}

TEST(KeySuggestion, TheSingersTuningDoesNotMoveTheAnswer)
{
    const int* scale = kMinor;
    for (double cents : {0.0, -30.0, -45.0, 30.0, 45.0}) {
        SCOPED_TRACE(cents);
        const KeySuggestion s = suggestKey(trueF0(tuneIn(9, scale, 77, -cents)), kFramePeriod);
        EXPECT_EQ(keyText(s.best), "La MENOR NATURAL");
        EXPECT_NEAR(s.tuningCents, cents, 5.0);
    }
}

// Speech: short syllables whose pitch keeps gliding, with pauses.
std::vector<double> spokenF0(double seconds)
{
    Dice dice(5);
    std::vector<double> f0;
    double centre = 52.0;
    while (f0.size() * kFramePeriod < seconds) {
        const double length = dice.uniform(0.12, 0.3);
        const double from = centre + dice.uniform(-2.0, 2.0);
        const double to = from + (dice.pick(2) == 0 ? -1.0 : 1.0) * dice.uniform(2.0, 5.0);
        const size_t frames = static_cast<size_t>(length / kFramePeriod);
        for (size_t j = 0; j < frames; ++j)
            f0.push_back(hzOf(from + (to - from) * static_cast<double>(j) / static_cast<double>(frames)));
        f0.insert(f0.end(), static_cast<size_t>(dice.uniform(0.04, 0.2) / kFramePeriod), 0.0);
        centre -= 0.1;
    }
    return f0;
}

TEST(KeySuggestion, TooLittleSteadyPitchGetsConfidenceZero)
{
    std::vector<double> mostlyUnvoiced(2000, 0.0);
    const std::vector<double> phrase = trueF0({held(60, 0.3, 0.05, 30), held(64, 0.3, 0.05, 30, 0.2),
                                               held(67, 0.3, 0.05, 30)});
    std::copy(phrase.begin(), phrase.end(), mostlyUnvoiced.begin() + 500);
    const struct {
        const char* name;
        std::vector<double> f0;
    } cases[] = {
        {"one long note", trueF0({held(57, 4.0, 0.1, 40)})},
        {"one note sung three times", trueF0({held(57, 1.0, 0.1, 40, 0.3), held(57, 1.0, 0.1, 40, 0.3),
                                              held(57, 1.0, 0.1, 40)})},
        {"speech", spokenF0(8.0)},
        {"a short phrase in ten seconds of breath", mostlyUnvoiced},
        {"nothing voiced", std::vector<double>(2000, 0.0)},
        {"no frames", {}},
    };
    for (const auto& c : cases) {
        const KeySuggestion s = suggestKey(c.f0, kFramePeriod);
        EXPECT_EQ(s.confidence, 0.0) << c.name << ": " << s.stableSeconds << " s steady, share " << s.stableShare;
    }
}

} // namespace
} // namespace morvane::cli
