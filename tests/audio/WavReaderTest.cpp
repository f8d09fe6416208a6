// Import of the user's recording: every accepted layout, every limit and every
// refusal with its fixed message.
#include "AudioTestKit.h"

#include "audio/WavReader.h"
#include "model/Messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

using namespace testkit;

// Feeds WAV bytes built in memory to `readWavFile` through files in a scratch folder, then checks
// either the decoded buffer or the exact refusal text. Rows of this type drive two tests:
// ReadLayout checks what each row answers, and EveryAnswerLeavesNoFileOpen reuses the rows to look
// for leaked descriptors. The later tests cover what a table of bytes cannot express: paths that
// are not plain files, permissions, the size limit and exact sample values. A refusal arrives as
// an exception, which `messageOf` turns into text; an empty text means the read succeeded.
struct ReadCase {
    const char* name;
    Bytes bytes;
    const char* message; // nullptr: accepted
    // Rows that expect a refusal leave this and `frames` out. An accepted row must give both,
    // since the zero defaults would fail the comparison.
    int32_t rate = 0;    // when accepted
    // Counted per channel, so a mono and a stereo row of the same duration carry the same number.
    size_t frames = 0;
};

// Copies the bit pattern instead of converting the value, so infinities and NaN reach the file
// exactly as given.
Bytes floatBytes32(std::initializer_list<float> values) {
    Bytes out;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putU32(out, bits);
    }
    return out;
}

// Writes the low 32 bits first and the high 32 bits after them, the order a little-endian WAV file
// uses for a 64-bit sample.
Bytes floatBytes64(std::initializer_list<double> values) {
    Bytes out;
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        putU32(out, static_cast<uint32_t>(bits));
        putU32(out, static_cast<uint32_t>(bits >> 32));
    }
    return out;
}

// 0.1 s at 16 kHz: the shortest phrase at the lowest rate.
constexpr size_t kShort = 1600;

void append(Bytes& a, const Bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

// Takes `a` by value, so the caller's bytes stay as they were and `valid` can serve several rows.
// `append` is the one that changes its argument in place.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the whole table afresh on each call. Most rows change one property of a good file, so the
// expected message can be traced to that property. Names must stay distinct even after punctuation
// and spaces become underscores, because they end up as test names.
std::vector<ReadCase> layoutCases() {
    const Bytes fmt16 = fmtChunk(1, 1, 16000, 16);
    // 1600 mono frames of 2 bytes make 3200 bytes. The row with a data chunk longer than the file
    // declares 2 * 1600 + 2 = 3202 for the same payload, two bytes more than are there.
    const Bytes data16 = chunk("data", rampData(kShort, 1, 2));
    const Bytes valid = riffWave({fmt16, data16});
    Bytes badRiff = valid;
    std::memcpy(badRiff.data(), "RIFX", 4);
    Bytes badWave = valid;
    // Offset 8 skips the 4-byte RIFF tag and the 4-byte size, so just the form type changes.
    std::memcpy(badWave.data() + 8, "AVI ", 4);
    Bytes wrongRiffSize = valid;
    wrongRiffSize[4] = 0x01; // the RIFF size field is not trusted and not checked
    Bytes mp3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0x21};
    // Grown to 400 bytes, well past the 44-byte minimum, so the signature is what gets refused and
    // not the size.
    mp3.resize(400, 0xFF);

    const char* unsupported = msg::kWavUnsupported;
    // Expected when a chunk declares more bytes than the file still holds, even for a metadata
    // chunk after complete audio: 11 declared with 10 present is enough.
    const char* truncated = msg::kWavTruncated;
    // The accepted span runs from 0.1 s to 30 s, both ends included. At 44100 Hz that is 4410 to
    // 1323000 frames, and the rows with 4409 and 1323001 frames fall just outside.
    const char* length = msg::kWavLength;

    return {
        // Size and signature.
        {"empty file", {}, msg::kWavSize},
        {"43 bytes", Bytes(43, 'R'), msg::kWavSize},
        {"44 bytes with an empty data chunk", riffWave({fmt16, chunk("data", {})}), unsupported},
        {"mp3 file", mp3, msg::kWavNotRiff},
        {"RIFX instead of RIFF", badRiff, msg::kWavNotRiff},
        {"AVI instead of WAVE", badWave, msg::kWavNotRiff},
        {"wrong RIFF size field", wrongRiffSize, nullptr, 16000, kShort},

        // Sample formats.
        {"pcm16 mono", pcm16Wav(1, 16000, kShort), nullptr, 16000, kShort},
        {"pcm16 stereo", pcm16Wav(2, 16000, kShort), nullptr, 16000, kShort},
        {"pcm24 stereo", riffWave({fmtChunk(1, 2, 16000, 24), chunk("data", rampData(kShort, 2, 3))}),
         nullptr, 16000, kShort},
        {"pcm32 mono", riffWave({fmtChunk(1, 1, 16000, 32), chunk("data", rampData(kShort, 1, 4))}),
         nullptr, 16000, kShort},
        {"float32 stereo", riffWave({fmtChunk(3, 2, 16000, 32), chunk("data", rampData(kShort, 2, 4))}),
         nullptr, 16000, kShort},
        {"float64 mono", riffWave({fmtChunk(3, 1, 16000, 64), chunk("data", rampData(kShort, 1, 8))}),
         nullptr, 16000, kShort},
        {"extensible pcm24", riffWave({extensibleFmtChunk(1, 2, 16000, 24), chunk("data", rampData(kShort, 2, 3))}),
         nullptr, 16000, kShort},
        {"extensible float32",
         riffWave({extensibleFmtChunk(3, 1, 16000, 32), chunk("data", rampData(kShort, 1, 4))}), nullptr, 16000,
         kShort},
        {"extensible with an 18-byte fmt chunk",
         riffWave({extensibleFmtChunk(1, 1, 16000, 16, 18), data16}), unsupported},
        {"extensible with an unknown SubFormat",
         riffWave({extensibleFmtChunk(2, 1, 16000, 16), data16}), unsupported},
        {"pcm8", riffWave({fmtChunk(1, 1, 16000, 8), chunk("data", rampData(kShort, 1, 1))}), unsupported},
        {"pcm20", riffWave({fmtChunk(1, 2, 16000, 20, 5), chunk("data", rampData(kShort, 1, 5))}), unsupported},
        {"float16", riffWave({fmtChunk(3, 1, 16000, 16), data16}), unsupported},
        {"adpcm code", riffWave({fmtChunk(2, 1, 16000, 16), data16}), unsupported},
        {"three channels", riffWave({fmtChunk(1, 3, 16000, 16), chunk("data", rampData(kShort, 3, 2))}), unsupported},
        {"zero channels", riffWave({fmtChunk(1, 0, 16000, 16, 2), data16}), unsupported},
        {"block align not channels x bytes", riffWave({fmtChunk(1, 1, 16000, 16, 4), data16}), unsupported},
        {"stereo pcm16 data not a multiple of 4",
         riffWave({fmtChunk(1, 2, 16000, 16), chunk("data", Bytes(4 * kShort + 2, 1))}), unsupported},

        // Chunk walk.
        {"no fmt chunk", riffWave({data16}), unsupported},
        {"fmt chunk shorter than 16 bytes is skipped", riffWave({chunk("fmt ", Bytes(14, 1)), data16}), unsupported},
        {"short fmt chunk skipped, a later full one used",
         riffWave({chunk("fmt ", Bytes(14, 1)), fmt16, data16}), nullptr, 16000, kShort},
        {"a later fmt chunk overrides an earlier one",
         riffWave({fmtChunk(1, 1, 8000, 8), fmtChunk(1, 1, 16000, 16), data16}), nullptr, 16000, kShort},
        {"no data chunk", riffWave({fmt16, chunk("LIST", Bytes(20, 'x'))}), unsupported},
        {"a later data chunk replaces an earlier one",
         riffWave({fmt16, chunk("data", rampData(10, 1, 2)), chunk("data", rampData(2 * kShort, 1, 2))}), nullptr,
         16000, 2 * kShort},
        {"odd LIST chunk with pad before data", riffWave({fmt16, chunk("LIST", Bytes(3, 'x')), data16}), nullptr,
         16000, kShort},
        {"odd chunk after data ends the file without its pad",
         riffWave({fmt16, data16, chunk("note", Bytes(5, 'x'), -1, false)}), nullptr, 16000, kShort},
        {"data chunk longer than the file", riffWave({fmt16, chunk("data", rampData(kShort, 1, 2), 2 * kShort + 2)}),
         truncated},
        {"metadata chunk after data longer than the file",
         riffWave({fmt16, data16, chunk("LIST", Bytes(10, 'x'), 11)}), truncated},
        {"fmt chunk longer than the file", riffWave({chunk("fmt ", Bytes(32, 0), 1000)}), truncated},
        {"three stray bytes after the last chunk", concat(valid, {1, 2, 3}), nullptr, 16000, kShort},
        {"seven stray bytes after the last chunk", concat(valid, {1, 2, 3, 4, 5, 6, 7}), nullptr, 16000, kShort},
        {"a size field of 0xFFFFFFFF", riffWave({fmt16, chunk("data", {}, 0xFFFFFFFFll)}), truncated},

        // Rates.
        {"16000 Hz", pcm16Wav(1, 16000, kShort), nullptr, 16000, kShort},
        {"15999 Hz", pcm16Wav(1, 15999, kShort), unsupported},
        {"8000 Hz", pcm16Wav(1, 8000, kShort), unsupported},
        {"22050 Hz", pcm16Wav(1, 22050, 2205), nullptr, 22050, 2205},
        {"88200 Hz", pcm16Wav(1, 88200, 8820), nullptr, 88200, 8820},
        {"96000 Hz", pcm16Wav(1, 96000, 9600), nullptr, 96000, 9600},
        {"96001 Hz", pcm16Wav(1, 96001, 9600), unsupported},
        {"192000 Hz", pcm16Wav(1, 192000, 19200), unsupported},
        {"rate 4294967295 Hz", pcm16Wav(1, 0xFFFFFFFFu, kShort), unsupported},

        // Lengths at 44100 Hz.
        {"4410 frames", pcm16Wav(1, 44100, 4410), nullptr, 44100, 4410},
        {"4409 frames", pcm16Wav(1, 44100, 4409), length},
        {"1323000 frames", pcm16Wav(1, 44100, 1323000), nullptr, 44100, 1323000},
        {"1323001 frames", pcm16Wav(1, 44100, 1323001), length},
        {"one frame", pcm16Wav(2, 16000, 1), length},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `ReadCase`. Without it a failure would print the raw bytes of the struct instead of the row's
// name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadLayout : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadLayout, AcceptsOrRefusesWithItsMessage) {
    const ReadCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir / "voice.wav";
    writeFile(path, c.bytes);

    // Declared outside the lambda so it can be inspected after a refusal: the exception skips the
    // assignment and the buffer must still be empty.
    StereoBuffer out;
    const std::string message = messageOf([&] { out = readWavFile(path); });
    if (c.message) {
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(out.samples.empty());
    } else {
        ASSERT_EQ(message, "");
        EXPECT_EQ(out.sampleRate, c.rate);
        // The result is interleaved stereo whatever the file held, so 1600 mono frames also give
        // 3200 samples.
        EXPECT_EQ(out.samples.size(), 2 * c.frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadLayout, ::testing::ValuesIn(layoutCases()),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "pcm16 mono" becomes "pcm16_mono".
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Only differences between two calls mean anything: a descriptor opened for the listing itself may
// be counted too, equally in both.
size_t openFileCount() { return listFolder("/proc/self/fd").size(); }

TEST(ReadWav, EveryAnswerLeavesNoFileOpen) {
    ScratchDir dir;
    const size_t before = openFileCount();
    for (const ReadCase& c : layoutCases()) {
        writeFile(dir / "voice.wav", c.bytes);
        // The text is ignored here because ReadLayout already checks it; `messageOf` is still
        // needed so that a refusal does not end the loop.
        messageOf([&] { readWavFile(dir / "voice.wav"); });
    }
    EXPECT_EQ(openFileCount(), before);
}

TEST(ReadWav, MissingFileOrFolderCannotBeOpened) {
    ScratchDir dir;
    EXPECT_EQ(messageOf([&] { readWavFile(dir / "missing.wav"); }), msg::kWavCannotOpen);
    EXPECT_EQ(messageOf([&] { readWavFile(dir / "no-folder/voice.wav"); }), msg::kWavCannotOpen);
}

// Runs `read` on a helper thread and gives it a few seconds. A reader stuck in
// the open of a named pipe is released by opening the pipe's writing end, so a
// regression fails the test instead of hanging it.
std::string messageWithin(const std::function<void()>& read, const std::string& pipeToRelease) {
    // The reader thread uses this promise and `read` by reference, so the function must not return
    // before the join below.
    std::promise<std::string> answer;
    std::future<std::string> done = answer.get_future();
    std::thread reader([&] { answer.set_value(messageOf(read)); });
    // Recorded before the pipe is released, so an answer that comes only thanks to the release
    // still counts as late.
    const bool prompt = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!prompt) {
        // Opening a pipe for writing completes the reader's blocked open. Closing it again
        // straight away leaves the reader at end of file rather than waiting for data.
        const int writer = ::open(pipeToRelease.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    // Needed on both paths: destroying a thread that is still joinable terminates the process.
    reader.join();
    // A late answer is dropped for a text that matches no expected message, so the right refusal
    // given too slowly still fails.
    return prompt ? done.get() : "(still waiting after 5 s)";
}

TEST(ReadWav, AnythingButARegularFileIsRefusedAtOnce) {
    ScratchDir dir;
    // Nobody opens the writing end, so a plain blocking open for reading would wait here forever.
    const std::string pipe = dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The link resolves to the same pipe, so releasing `pipe` also frees a reader that got stuck
    // through the link.
    ASSERT_EQ(::symlink(pipe.c_str(), (dir / "link-to-pipe.wav").c_str()), 0);
    const std::string socketPath = dir / "socket.wav";
    const int listener = listeningSocket(socketPath);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::mkdir((dir / "folder.wav").c_str(), 0700), 0);

    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {pipe, msg::kWavCannotOpen},
        {dir / "link-to-pipe.wav", msg::kWavCannotOpen},
        {"/dev/zero", msg::kWavCannotOpen},
        {"/dev/null", msg::kWavCannotOpen},
        {socketPath, msg::kWavCannotOpen},
        {dir / "folder.wav", msg::kWavCannotOpen},
        // The kernel's reports pass for regular files (empty, or a page long).
        {"/proc/self/status", msg::kWavCannotOpen},
        {"/sys/kernel/uevent_seqnum", msg::kWavCannotOpen},
    };
    // Taken while the listening socket is still open. The test closes that socket after the loop,
    // which is why the final count must be exactly one lower.
    const size_t filesOpen = openFileCount();
    for (const auto& c : cases)
        EXPECT_EQ(messageWithin([&] { readWavFile(c.path); }, pipe), c.message) << c.path;
    ::close(listener);
    EXPECT_EQ(openFileCount(), filesOpen - 1);
}

TEST(ReadWav, UnreadableFileCannotBeOpened) {
    // A process that bypasses permission bits, as root normally can, would read the file anyway
    // and the test would prove nothing.
    if (!permissionBitsEnforced()) GTEST_SKIP() << "permission bits are not enforced here";
    ScratchDir dir;
    const std::string path = dir / "voice.wav";
    // The content is a valid recording, so the missing read permission is the only reason left to
    // refuse it.
    writeFile(path, pcm16Wav(1, 16000, kShort));
    ::chmod(path.c_str(), 0200);
    EXPECT_EQ(messageOf([&] { readWavFile(path); }), msg::kWavCannotOpen);
}

// A sparse file: the size test must look at the byte count, not at the audio.
void makeSizedWav(const std::string& path, off_t totalBytes) {
    const Bytes head = riffWave({fmtChunk(1, 1, 16000, 16), chunk("data", rampData(kShort, 1, 2))});
    Bytes bytes = head;
    // Subtracts the audio part and the 8-byte header of the JUNK chunk, so the declared chunk ends
    // exactly at the end of the file; otherwise the chunk walk could refuse it as truncated. For
    // 67108864 bytes: 67108864 - 3244 - 8 = 67105612.
    const off_t junkPayload = totalBytes - static_cast<off_t>(head.size()) - 8;
    putTag(bytes, "JUNK");
    putU32(bytes, static_cast<uint32_t>(junkPayload));
    writeFile(path, bytes);
    // Extends the file with a hole that reads as zeros, so no 64 MiB are written. `ASSERT_EQ`
    // requires a function returning void.
    ASSERT_EQ(::truncate(path.c_str(), totalBytes), 0);
}

TEST(ReadWav, SizeLimitIsSixtyFourMebibytes) {
    ScratchDir dir;
    const std::string atLimit = dir / "limit.wav";
    // 64 * 1048576 = 67108864 bytes, the largest size accepted; the second file is a single byte
    // longer.
    makeSizedWav(atLimit, 67108864);
    EXPECT_EQ(readWavFile(atLimit).frameCount(), kShort);

    const std::string past = dir / "past.wav";
    makeSizedWav(past, 67108865);
    EXPECT_EQ(messageOf([&] { readWavFile(past); }), msg::kWavSize);
}

TEST(ReadWav, IntegerFullScaleDecodesExactly) {
    struct Case {
        const char* name;
        uint16_t bits;
        // Little-endian, bits / 8 bytes long: {0x00, 0x80} is 0x8000, which is -32768 as a signed
        // value and decodes to -1.0.
        Bytes sample; // one mono sample
        // Integers scale by 2^(bits - 1), so the negative end reaches -1.0 and the positive end
        // stops one step short. For pcm32 that step is too fine for a float, and the largest value
        // rounds to 1.0.
        double expected;
    };
    const Case cases[] = {
        {"pcm16 -32768", 16, {0x00, 0x80}, -1.0},
        {"pcm16 32767", 16, {0xFF, 0x7F}, 32767.0 / 32768.0},
        {"pcm16 -1", 16, {0xFF, 0xFF}, -1.0 / 32768.0},
        {"pcm24 00 00 80", 24, {0x00, 0x00, 0x80}, -1.0},
        {"pcm24 FF FF 7F", 24, {0xFF, 0xFF, 0x7F}, 8388607.0 / 8388608.0},
        {"pcm24 FF FF FF", 24, {0xFF, 0xFF, 0xFF}, -1.0 / 8388608.0},
        {"pcm32 INT32_MIN", 32, {0x00, 0x00, 0x00, 0x80}, -1.0},
        {"pcm32 INT32_MAX", 32, {0xFF, 0xFF, 0xFF, 0x7F}, static_cast<float>(2147483647.0 / 2147483648.0)},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data;
        // The one sample is repeated 1600 times because a shorter file would be refused for its
        // length.
        for (size_t i = 0; i < kShort; ++i) data.insert(data.end(), c.sample.begin(), c.sample.end());
        writeFile(dir / "v.wav", riffWave({fmtChunk(1, 1, 16000, c.bits), chunk("data", data)}));
        const StereoBuffer out = readWavFile(dir / "v.wav");
        ASSERT_EQ(out.samples.size(), 2 * kShort);
        EXPECT_EQ(out.samples.front(), static_cast<float>(c.expected));
        // The last value is the right-channel copy of the last mono frame, so both ends of the
        // buffer are covered.
        EXPECT_EQ(out.samples.back(), static_cast<float>(c.expected));
    }
}

TEST(ReadWav, MonoIsDuplicatedAndStereoKeepsItsOrder) {
    ScratchDir dir;
    Bytes mono, stereo;
    for (size_t i = 0; i < kShort; ++i) {
        // The ramp peaks at 1599 * 16 = 25584, below 32767, so the left values never wrap to
        // negative.
        putU16(mono, static_cast<uint16_t>(i * 16));
        putU16(stereo, static_cast<uint16_t>(i * 16));       // left
        // The negated ramp makes swapped channels visible from the second frame on: for i = 1 the
        // left is 16 and the right is -16, stored as 65520.
        putU16(stereo, static_cast<uint16_t>(-int(i) * 16)); // right
    }
    writeFile(dir / "mono.wav", riffWave({fmtChunk(1, 1, 16000, 16), chunk("data", mono)}));
    // An odd metadata chunk in front checks that the pad byte is skipped too.
    writeFile(dir / "stereo.wav",
              riffWave({chunk("LIST", Bytes(7, 'x')), fmtChunk(1, 2, 16000, 16), chunk("data", stereo)}));
    const StereoBuffer m = readWavFile(dir / "mono.wav");
    const StereoBuffer s = readWavFile(dir / "stereo.wav");
    for (size_t i = 0; i < kShort; ++i) {
        // Dividing by a power of two is exact in a float, so the comparisons need no tolerance.
        const float expected = static_cast<int16_t>(i * 16) / 32768.0f;
        ASSERT_EQ(m.samples[2 * i], expected) << i;
        ASSERT_EQ(m.samples[2 * i + 1], expected) << i;
        ASSERT_EQ(s.samples[2 * i], expected) << i;
        ASSERT_EQ(s.samples[2 * i + 1], static_cast<int16_t>(-int(i) * 16) / 32768.0f) << i;
    }
}

TEST(ReadWav, FloatLevelsUpToEightAreAcceptedBeyondOrNonFiniteRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, so a limit written only as "greater than 8" would let it
    // through; it needs its own row.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double value;
        bool accepted;
    };
    const Case cases[] = {
        {"8.0", 8.0, true},           {"-8.0", -8.0, true},       {"smallest subnormal", 4.9e-324, true},
        {"8.0001", 8.0001, false},    {"-8.0001", -8.0001, false}, {"1e300", 1e300, false},
        {"+infinity", inf, false},    {"-infinity", -inf, false}, {"NaN", nan, false},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        for (int width : {32, 64}) {
            SCOPED_TRACE(std::string(c.name) + (width == 32 ? " float32" : " float64"));
            if (width == 32 && c.value == 4.9e-324) continue; // not a float32 value
            // The odd value sits in the right channel of the last frame, after
            // every other sample has been accepted.
            Bytes data;
            // Stops one frame early: 1599 ordinary frames here, and the 1600th is added below with
            // the value under test.
            for (size_t i = 0; i + 1 < kShort; ++i)
                append(data, width == 32 ? floatBytes32({0.25f, -0.25f}) : floatBytes64({0.25, -0.25}));
            append(data, width == 32 ? floatBytes32({0.5f, static_cast<float>(c.value)})
                                     : floatBytes64({0.5, c.value}));
            writeFile(dir / "f.wav",
                      riffWave({fmtChunk(3, 2, 16000, static_cast<uint16_t>(width)), chunk("data", data)}));
            StereoBuffer out;
            const std::string message = messageOf([&] { out = readWavFile(dir / "f.wav"); });
            if (c.accepted) {
                ASSERT_EQ(message, "");
                // The smallest subnormal double narrows to 0.0f, so for that row zero is the
                // expected sample.
                EXPECT_EQ(out.samples.back(), static_cast<float>(c.value));
            } else {
                EXPECT_EQ(message, msg::kWavBadValues);
            }
        }
    }
}

} // namespace
} // namespace morvane
