/*
 * Feeds clicks through addRoomToSide() and checks when, on which side and how strongly the echoes
 * come back. impulse() builds the dry click, addRoom() adds the room to a copy of it, and
 * subtracting the dry signal leaves only what was added. One test also undoes the smoothing, so
 * that single echoes can be compared with a table. The tail of mode 6 is isolated by subtracting a
 * mode 0 render of the same click.
 */
#include "render/Room.h"

#include "render/ModeTraits.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvane;

namespace {

// length must be at least 1, because both sides are written at index 0.
StereoSignal impulse(size_t length, double left, double right)
{
    StereoSignal s;
    s.left.assign(length, 0.0);
    s.right.assign(length, 0.0);
    s.left[0] = left;
    s.right[0] = right;
    return s;
}

// The room on both sides, in place, as a generation adds it.
void addRoom(StereoSignal& mix, int fs, int mode, double room)
{
    // Both sides must read the same dry mix. Without this copy the right side would be built from
    // a left side that already holds its reflections.
    const StereoSignal preRoom = mix;
    addRoomToSide(preRoom, mix.left, RoomSide::Left, fs, mode, room);
    addRoomToSide(preRoom, mix.right, RoomSide::Right, fs, mode, room);
}

// What the room added, undone through its 5 kHz smoothing: the raw reflections.
std::vector<double> reflections(const std::vector<double>& wet, const std::vector<double>& dry, int fs,
                                double amount)
{
    // The smoothing is lp[n] = c * y[n] + (1 - c) * lp[n-1], and the loop solves it for y[n]. At
    // 44100 Hz c is about 0.51. amount must not be zero.
    const double c = 1.0 - std::exp(-31415.9265 / fs);
    std::vector<double> y(wet.size());
    double previous = 0.0;
    for (size_t n = 0; n < wet.size(); ++n) {
        const double lp = (wet[n] - dry[n]) / amount;
        y[n] = (lp - (1.0 - c) * previous) / c;
        previous = lp;
    }
    return y;
}

} // namespace

TEST(Room, ReflectionsArriveAtTheirTimesAndAlternateSides)
{
    struct Tap {
        double gain;
        bool crossed;
        size_t at44100, at48000;
    };
    // The positions are 31, 47, 71, 113, 173 and 251 ms cut to whole samples, not rounded: 47 ms
    // at 44100 Hz is 2072.7 and lands on 2072. Crossed taps of a left click appear on the right.
    static constexpr Tap kTaps[6] = {
        {0.3, false, 1367, 1488},  {0.22, true, 2072, 2256},  {0.17, false, 3131, 3407},
        {0.11, true, 4983, 5424},  {0.065, false, 7629, 8304}, {0.035, true, 11069, 12048},
    };
    for (int fs : {44100, 48000}) {
        SCOPED_TRACE(fs);
        const StereoSignal dry = impulse(fs / 2, 1.0, 0.0); // a left-only click
        StereoSignal wet = dry;
        addRoom(wet, fs, 0, 100);
        const std::vector<double> left = reflections(wet.left, dry.left, fs, 1.0);
        const std::vector<double> right = reflections(wet.right, dry.right, fs, 1.0);
        std::vector<double> expectedLeft(left.size(), 0.0), expectedRight(right.size(), 0.0);
        for (const Tap& tap : kTaps)
            (tap.crossed ? expectedRight : expectedLeft)[fs == 44100 ? tap.at44100 : tap.at48000] = tap.gain;
        for (size_t n = 0; n < left.size(); ++n) {
            ASSERT_NEAR(left[n], expectedLeft[n], 1e-9) << n;
            ASSERT_NEAR(right[n], expectedRight[n], 1e-9) << n;
        }
    }
}

TEST(Room, NoRoomAddsNothingInAnyMode)
{
    for (int mode = 0; mode < kModeCount; ++mode) {
        const StereoSignal dry = impulse(30000, 1.0, -0.5);
        StereoSignal wet = dry;
        // The comparison is exact, so a zero amount may not leave even a rounding trace, in mode 6
        // with its tail as well.
        addRoom(wet, 48000, mode, 0.0);
        EXPECT_EQ(wet.left, dry.left) << mode;
        EXPECT_EQ(wet.right, dry.right) << mode;
    }
}

TEST(Room, RoomAmountScalesTheReflections)
{
    const StereoSignal dry = impulse(4000, 1.0, 1.0);
    StereoSignal full = dry, half = dry;
    addRoom(full, 44100, 3, 100);
    addRoom(half, 44100, 3, 50);
    for (size_t n = 0; n < 4000; ++n)
        ASSERT_NEAR(half.left[n] - dry.left[n], 0.5 * (full.left[n] - dry.left[n]), 1e-15);
}

TEST(Room, OnlyModeSixHasTheCombTail)
{
    const int fs = 48000;
    const size_t length = static_cast<size_t>(1.8 * fs);
    const StereoSignal dry = impulse(length, 1.0, 1.0);
    StereoSignal tail = dry, plain = dry, other = dry;
    addRoom(tail, fs, 6, 100);
    addRoom(plain, fs, 0, 100);
    addRoom(other, fs, 7, 100);
    EXPECT_EQ(plain.left, other.left);

    // The combs add straight to the mix: the first loop returns at 43 ms on the
    // left and 46 ms on the right, at 0.2 of the room amount.
    std::vector<double> combLeft(length), combRight(length);
    // Modes 0 and 6 share their early reflections, so the difference is the comb tail alone. At 48
    // samples per ms, 43 ms is 2064 and 46 ms is 2208.
    for (size_t n = 0; n < length; ++n) {
        combLeft[n] = tail.left[n] - plain.left[n];
        combRight[n] = tail.right[n] - plain.right[n];
    }
    for (size_t n = 0; n < 2064; ++n)
        ASSERT_EQ(combLeft[n], 0.0) << n;
    EXPECT_NEAR(combLeft[2064], 0.2, 1e-12);
    for (size_t n = 0; n < 2208; ++n)
        ASSERT_EQ(combRight[n], 0.0) << n;
    EXPECT_NEAR(combRight[2208], 0.2, 1e-12);

    // Still audible after one second, decaying; the early reflections alone are
    // long gone by then.
    auto level = [&](const std::vector<double>& x, double from, double to) {
        // The sum is not divided by its sample count, so only windows of equal length can be
        // compared, here 0.2 s each.
        double sum = 0.0;
        for (size_t n = static_cast<size_t>(from * fs); n < static_cast<size_t>(to * fs); ++n)
            sum += x[n] * x[n];
        return std::sqrt(sum);
    };
    std::vector<double> plainWet(length);
    for (size_t n = 0; n < length; ++n)
        plainWet[n] = plain.left[n] - dry.left[n];
    EXPECT_GT(level(combLeft, 1.0, 1.2), 1e-4);
    EXPECT_LT(level(combLeft, 1.5, 1.7), level(combLeft, 1.0, 1.2));
    EXPECT_LT(level(plainWet, 1.0, 1.2), 1e-9);
}

TEST(Room, ALateStartGivesALateRoom)
{
    StereoSignal dry = impulse(20000, 0.0, 0.0);
    dry.left[5000] = 1.0;
    StereoSignal wet = dry;
    addRoom(wet, 44100, 6, 100);
    // The room may not sound before its source: up to and including the click at 5000 the output
    // must equal the input exactly.
    for (size_t n = 0; n <= 5000; ++n) {
        ASSERT_EQ(wet.left[n], dry.left[n]) << n;
        ASSERT_EQ(wet.right[n], 0.0) << n;
    }
}
