// What hosts and plug-in validators throw at a plug-in, shared by the host-style
// stress through the framework's exporter (tests/plugin) and through the CLAP
// entry (tests/host): values for an input from careless to hostile, texts a
// damaged project holds, random bytes, the sample rates and block sizes hosts
// choose, and the checks that the stored values stay sane and the audio thread
// keeps completing blocks. The test command runs both again under the
// sanitizers, where long loops shrink.
#pragma once

#include "WaitFor.h"

#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace morvane::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The sanitizers run many times slower: long loops shrink there, never below one.
constexpr int scaled(int count)
{
    return kSanitized ? std::max(1, count / 3) : count;
}

// Every sample rate a host may run at, and block sizes it may hand over (odd ones
// included), in ascending order.
inline constexpr double kHostRates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
inline constexpr uint32_t kHostBlockSizes[] = {1, 2, 3, 17, 64, 441, 512, 1000, 4096, 8192};

// A value a careless host or a fuzzing validator may send to input `index`, as the
// host's own number type T: non-finite, huge, subnormal, the range's ends, halves
// and anything up to twice the range beyond either end.
template <typename T>
T hostileValue(uint32_t index, std::mt19937& random)
{
    const ParameterRow& row = kParameterTable[index];
    const T span = row.maximum - row.minimum;
    switch (random() % 12) {
    case 0: return std::numeric_limits<T>::quiet_NaN();
    case 1: return std::numeric_limits<T>::infinity();
    case 2: return -std::numeric_limits<T>::infinity();
    case 3: return std::numeric_limits<T>::max();
    case 4: return -std::numeric_limits<T>::max();
    case 5: return row.minimum;
    case 6: return row.maximum;
    case 7: return T(-0.0);
    case 8: return std::numeric_limits<T>::min() / 8; // subnormal
    case 9: return std::floor(row.minimum + span * T(random() % 1000) / T(1000)) + T(0.5);
    default: {
        std::uniform_real_distribution<T> wide(row.minimum - 2 * span, row.maximum + 2 * span);
        return wide(random);
    }
    }
}

// Any input parameter, never an output.
inline uint32_t randomInput(std::mt19937& random)
{
    for (;;) {
        const uint32_t index = random() % kParameterCount;
        if (!isOutputParameter(index))
            return index;
    }
}

// `length` bytes from 0x01 to `highest`, in random order.
inline std::string randomBytes(std::mt19937& random, size_t length, unsigned highest)
{
    std::string text(length, ' ');
    for (char& c : text)
        c = static_cast<char>(1 + random() % highest);
    return text;
}

// Texts a damaged or hostile project may hold where a number or a path belongs:
// numbers beyond any range, non-finite ones, other notations and a control byte.
inline std::vector<std::string> hostileTexts()
{
    return {"", "1e309", "-1e309", "nan", "-nan", "inf", "-inf", "-0", "-1", "0x1F", " 0.5", "1,5", "4294967296",
            "99999999999999999999999", "12", "7.5", "\x01"};
}

// Every input within its range and whole where it must be, the voice count never 1,
// and every output a finite number; `value(index)` reads a parameter as the host does.
template <typename Read>
void expectSaneParameters(Read value, const std::string& when)
{
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const auto v = value(i);
        ASSERT_TRUE(std::isfinite(v)) << when << ": parameter " << i;
        if (isOutputParameter(i))
            continue;
        EXPECT_GE(v, kParameterTable[i].minimum) << when << ": parameter " << i;
        EXPECT_LE(v, kParameterTable[i].maximum) << when << ": parameter " << i;
        if (isIntegerParameter(i)) {
            EXPECT_EQ(v, std::round(v)) << when << ": parameter " << i;
        }
    }
    using Value = decltype(value(kVoices));
    EXPECT_NE(value(kVoices), Value(1)) << when;
}

// Waits until the audio thread has completed a few more blocks: an audio thread stuck
// behind the main thread's work never gets there.
inline void expectAudioKeepsRunning(const std::atomic<long>& blocks, const char* during)
{
    const long seen = blocks.load();
    EXPECT_TRUE(waitFor([&] { return blocks.load() >= seen + 3; }, 60.0))
        << "the audio thread stopped completing blocks during " << during;
}

} // namespace morvane::test
