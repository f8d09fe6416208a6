// Export of 24-bit WAV files: the exact layout, the conversion of each sample,
// the refusals, and the promise that a failed export never harms the file that
// was there before nor leaves a temporary file behind.
#include "AudioTestKit.h"

#include "audio/WavWriter.h"
#include "model/Messages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

using namespace testkit;

// `values` counts interleaved samples, not frames, so 96000 values are 48000 stereo frames and an
// odd count gives a buffer that ends mid-frame. The sine advances 0.01 radian per value, which
// makes neighbouring values differ, so a swapped or shifted block shows up when values are
// compared one by one. Value 0 is zero whatever the level.
StereoBuffer makeAudio(size_t values, int32_t rate = 48000, float level = 0.5f) {
    StereoBuffer audio;
    audio.sampleRate = rate;
    audio.samples.resize(values);
    for (size_t i = 0; i < values; ++i)
        audio.samples[i] = level * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    return audio;
}

// The smallest buffer of whole frames: two values, which become six bytes of data after the
// header. Callers pass a value and its mirror to check both signs in a single export.
StereoBuffer oneFrame(float left, float right) {
    StereoBuffer audio;
    audio.sampleRate = 48000;
    audio.samples = {left, right};
    return audio;
}

// The bytes a previous export left at the target; every failure must keep them.
const Bytes kOldExport = [] {
    // Built with 16 bits where the exports under test are written with 24, so a new header written
    // over it cannot compare equal to these bytes.
    Bytes b = riffWave({fmtChunk(1, 2, 44100, 16), chunk("data", rampData(300, 2, 2))});
    return b;
}();

TEST(WriteWav, HeaderDescribes24BitStereoAtTheBufferRate) {
    ScratchDir dir;
    writeWavFile(dir / "mix.wav", makeAudio(96000, 48000), 1.0f);
    const Bytes b = readFile(dir / "mix.wav");
    // 96000 values at 3 bytes each are 288000 bytes of data, after a header of 44. The assertion
    // has to stop the test on a mismatch, because the slice of the first 44 bytes below relies on
    // that length.
    ASSERT_EQ(b.size(), 44u + 288000u);
    Bytes expected;
    putTag(expected, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes in all: 44 + 288000 - 8 =
    // 288036.
    putU32(expected, 288036);
    putTag(expected, "WAVE");
    putTag(expected, "fmt ");
    putU32(expected, 16);
    putU16(expected, 1);
    putU16(expected, 2);
    putU32(expected, 48000);
    // Bytes per second: 48000 frames of 6 bytes. It equals the data size further down because the
    // buffer lasts exactly one second; the two fields are otherwise unrelated.
    putU32(expected, 288000);
    // Bytes per frame: two channels of 3 bytes.
    putU16(expected, 6);
    putU16(expected, 24);
    putTag(expected, "data");
    putU32(expected, 288000);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 44), expected);
}

TEST(WriteWav, SamplesAreClampedScaledAndRoundedHalfAwayFromZero) {
    struct Case {
        const char* name;
        float sample;
        float gain;
        int32_t stored;
    };
    // One step of the 24-bit scale as a float, so that a case can be written as a number of steps,
    // such as 2.49, and land clearly on one side of the rounding point.
    const float step = 1.0f / 8388607.0f;
    // Scaling is by 8388607, so 0.5 becomes 4194303.5 and is stored as 4194304, away from zero.
    // Full scale is stored as 8388599, eight steps short of 8388607, and the clamp acts on the
    // product with the gain: 0.75 at gain 4 is 3.0 and lands on the same limit as a plain 1.0.
    const Case cases[] = {
        {"full scale stops short of the rail", 1.0f, 1.0f, 8388599},
        {"negative full scale", -1.0f, 1.0f, -8388599},
        {"over full scale clamps", 2.0f, 1.0f, 8388599},
        {"under negative full scale clamps", -2.0f, 1.0f, -8388599},
        {"gain pushes into the clamp", 0.75f, 4.0f, 8388599},
        {"an exact half rounds up", 0.5f, 1.0f, 4194304},   // 4194303.5
        {"a negative half rounds down", -0.5f, 1.0f, -4194304}, // -4194303.5
        {"gain is applied", 0.25f, 2.0f, 4194304},
        {"2.49 steps round to 2", 2.49f * step, 1.0f, 2},
        {"2.51 steps round to 3", 2.51f * step, 1.0f, 3},
        {"-2.51 steps round to -3", -2.51f * step, 1.0f, -3},
        {"gain zero is silence", 0.8f, 0.0f, 0},
        {"gain minus zero is silence", 0.8f, -0.0f, 0},
        {"negative zero sample", -0.0f, 1.0f, 0},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The right channel carries the negated sample, so each row also checks that conversion is
        // symmetric about zero. The same path is reused, which makes every pass after the first an
        // export over an existing file.
        writeWavFile(dir / "v.wav", oneFrame(c.sample, -c.sample), c.gain);
        const Pcm24File f = readPcm24(dir / "v.wav");
        ASSERT_EQ(f.values.size(), 2u);
        EXPECT_EQ(f.values[0], c.stored);
        EXPECT_EQ(f.values[1], -c.stored);
    }
    // The largest values ever written, as bytes.
    writeWavFile(dir / "v.wav", oneFrame(1.0f, -1.0f), 1.0f);
    const Bytes b = readFile(dir / "v.wav");
    // Little-endian two's complement: 8388599 is 0x7FFFF7, stored as F7 FF 7F, and its negative is
    // 0x800009, stored as 09 00 80. The comparison runs to the end of the file, so extra bytes
    // after the data would fail it too.
    EXPECT_EQ(Bytes(b.begin() + 44, b.end()), (Bytes{0xF7, 0xFF, 0x7F, 0x09, 0x00, 0x80}));
}

TEST(WriteWav, LongBufferIsWrittenInOrderAcrossBlocks) {
    // Not a multiple of the 4096-value staging block, so the last block is partial.
    ScratchDir dir;
    // 13522 values, an even number, so the buffer still holds whole frames. The peak is 0.9 x 0.7
    // = 0.63, well below the clamp, so each stored value depends on its own sample.
    const StereoBuffer audio = makeAudio(3 * 4096 + 1234, 44100, 0.9f);
    writeWavFile(dir / "mix.wav", audio, 0.7f);
    const Pcm24File f = readPcm24(dir / "mix.wav");
    EXPECT_EQ(f.sampleRate, 44100);
    ASSERT_EQ(f.values.size(), audio.samples.size());
    // The gain is widened from 0.7f rather than written as the double 0.7, because the writer
    // receives the float and the two differ slightly; a product near a rounding point could
    // otherwise give another integer. The size was asserted first, as the loop indexes both
    // arrays.
    for (size_t i = 0; i < audio.samples.size(); ++i)
        ASSERT_EQ(f.values[i], expectedPcm24(static_cast<double>(audio.samples[i]) * static_cast<double>(0.7f))) << i;
}

TEST(WriteWav, RefusesBadInputBeforeTouchingTheDisk) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The other 999 values are finite and the count is even, so the one replaced sample is the
    // only thing wrong with the buffer.
    auto withSample = [](size_t at, float v) {
        StereoBuffer a = makeAudio(1000);
        a.samples[at] = v;
        return a;
    };
    struct Case {
        const char* name;
        StereoBuffer audio;
        float gain;
        const char* message;
    };
    // Counts 0, 1 and 3 show that a buffer must be non-empty and even. Position 999 is the last
    // value of its buffer, so a scan that stops early would miss it. The last row pairs an
    // infinite sample with gain zero: silence as the gain does not excuse a bad sample.
    const Case cases[] = {
        {"no values", makeAudio(0), 1.0f, msg::kExportBadInput},
        {"one value", makeAudio(1), 1.0f, msg::kExportBadInput},
        {"three values", makeAudio(3), 1.0f, msg::kExportBadInput},
        {"negative gain", makeAudio(2), -0.5f, msg::kExportBadInput},
        {"NaN gain", makeAudio(2), nan, msg::kExportBadInput},
        {"infinite gain", makeAudio(2), inf, msg::kExportBadInput},
        {"zero sample rate", makeAudio(2, 0), 1.0f, msg::kExportBadInput},
        {"negative sample rate", makeAudio(2, -48000), 1.0f, msg::kExportBadInput},
        {"NaN sample", withSample(999, nan), 1.0f, msg::kExportBadSamples},
        {"infinite sample", withSample(0, inf), 1.0f, msg::kExportBadSamples},
        {"negative infinite sample", withSample(500, -inf), 0.0f, msg::kExportBadSamples},
    };
    ScratchDir dir;
    const std::string target = dir / "mix.wav";
    // The target exists before the loop and is not rewritten between cases, so damage done by one
    // case would also show in those after it.
    writeFile(target, kOldExport);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] { writeWavFile(target, c.audio, c.gain); }), c.message);
        // The listing is compared as a whole, so a leftover temporary file fails here even when
        // the target's own bytes are intact.
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"mix.wav"});
        EXPECT_EQ(readFile(target), kOldExport);
    }
}

TEST(WriteWav, RefusesMoreThanSeventyMillionValues) {
    ScratchDir dir;
    StereoBuffer huge;
    huge.sampleRate = 48000;
    // The smallest even count above seventy million; an odd one would already be refused for
    // ending mid-frame. The new elements are zeros, so the samples themselves give no reason for
    // refusal. The buffer takes about 280 MB of floats while the test runs.
    huge.samples.resize(70000002);
    EXPECT_EQ(messageOf([&] { writeWavFile(dir / "mix.wav", huge, 1.0f); }), msg::kExportBadInput);
    EXPECT_TRUE(listFolder(dir.path()).empty());
}

TEST(WriteWav, ReplacesAnExistingFileThroughATemporaryFileBesideIt) {
    ScratchDir dir;
    const std::string target = dir / "mix.wav";
    writeFile(target, kOldExport);

    // Non-blocking, so the read further down returns at once if no event was queued, instead of
    // hanging the test.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch must be in place before the first export; the kernel then queues the events until
    // they are read. A rename inside the folder arrives as a pair, moved-from with the old name
    // and moved-to with the new one.
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO), 0);
    // The two exports differ in length, so the final count of 6000 values proves that the second
    // one replaced the first.
    writeWavFile(target, makeAudio(5000), 1.0f);
    writeWavFile(target, makeAudio(6000), 1.0f);

    std::vector<std::pair<uint32_t, std::string>> events;
    // The buffer is read through an `inotify_event` pointer, hence the alignment. One read has to
    // fetch everything: even with names padded to 256 bytes, six events of 16 + 256 bytes take
    // 1632.
    alignas(inotify_event) char buffer[8192];
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    // Records vary in size: a fixed part, then `len` bytes of name padded with zeros, so the step
    // must include both. A failed read gives -1, the loop does not run and the count check below
    // reports it.
    for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // The mask is cut down to the watched bits, so any extra flag from the kernel cannot upset
        // the comparisons.
        events.emplace_back(e->mask & (IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO), std::string(e->name));
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    // Each export: the temporary file appears beside the target and is renamed onto it.
    ASSERT_EQ(events.size(), 6u);
    long long serial[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::string& name = events[3 * i].second;
        EXPECT_EQ(events[3 * i].first, static_cast<uint32_t>(IN_CREATE));
        long long ticks = 0;
        int used = 0;
        // The result counts the two numbers but not `%n`. `used` is set only if the text up to
        // `.tmp` matched, so comparing it with the name's length rules out both a wrong ending and
        // trailing characters.
        ASSERT_EQ(std::sscanf(name.c_str(), "mix.wav.morvane-%lld-%lld.tmp%n", &ticks, &serial[i], &used), 2)
            << name;
        EXPECT_EQ(static_cast<size_t>(used), name.size()) << name;
        // Scanning with `%lld` also accepts leading zeros, a plus sign or spaces. Rebuilding the
        // name from the parsed numbers and comparing it rejects those forms.
        EXPECT_EQ(name, "mix.wav.morvane-" + std::to_string(ticks) + "-" + std::to_string(serial[i]) + ".tmp");
        EXPECT_EQ(events[3 * i + 1], std::make_pair(static_cast<uint32_t>(IN_MOVED_FROM), name));
        EXPECT_EQ(events[3 * i + 2], std::make_pair(static_cast<uint32_t>(IN_MOVED_TO), std::string("mix.wav")));
    }
    // The serial goes up by one per export in this process, so a further export placed between the
    // two calls would break this check.
    EXPECT_EQ(serial[1], serial[0] + 1);
    EXPECT_EQ(readPcm24(target).values.size(), 6000u);
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"mix.wav"});
}

// The names created in `folder` while `action` runs, in order.
std::vector<std::string> namesCreatedDuring(const std::string& folder, const std::function<void()>& action) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // These are EXPECT checks because the fatal ASSERT forms need a function that returns void.
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    action();
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    // When nothing was created the non-blocking read gives -1, the loop is skipped and the caller
    // receives an empty list.
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        names.emplace_back(e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    return names;
}

// The short form drops the target's name. As above, `used` stays 0 unless `.tmp` matched, and the
// search for a space is needed because `%lld` skips blanks before a number.
bool isShortTemporaryName(const std::string& name) {
    long long ticks = 0, serial = 0;
    int used = 0;
    return std::sscanf(name.c_str(), "morvane-%lld-%lld.tmp%n", &ticks, &serial, &used) == 2 &&
           static_cast<size_t>(used) == name.size() && name.find(' ') == std::string::npos;
}

TEST(WriteWav, NamesUpToTheFolderLimitGetATemporaryNameThatFits) {
    // A folder takes names of up to 255 bytes. The fixed parts of the suffix are 14 characters, so
    // a 240-byte name reaches 254 and leaves one byte for two numbers, which is too few. A
    // 200-byte name leaves 41 digits, enough for two 64-bit values of 19 digits each.
    const struct {
        size_t length;
        bool shortForm; // the name leaves no room for ".morvane-TICKS-SERIAL.tmp"
    } cases[] = {{200, false}, {240, true}, {255, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ScratchDir dir;
        const std::string name = std::string(c.length - 4, 'n') + ".wav";
        writeFile(dir / name, kOldExport);
        const auto created = namesCreatedDuring(dir.path(), [&] {
            EXPECT_EQ(messageOf([&] { writeWavFile(dir / name, makeAudio(5000), 1.0f); }), "");
        });
        // One creation per export: the rename onto the target is reported as a move, which this
        // watch does not ask for.
        ASSERT_EQ(created.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so the long form is
        // checked as a prefix: the full target name followed by the marker.
        if (c.shortForm)
            EXPECT_TRUE(isShortTemporaryName(created[0])) << created[0];
        else
            EXPECT_EQ(created[0].rfind(name + ".morvane-", 0), 0u) << created[0];
        EXPECT_EQ(readPcm24(dir / name).values.size(), 5000u);
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{name});
    }

    // One byte more than a folder takes is refused before anything is created.
    ScratchDir dir;
    // 252 characters and the extension make 256, one above the limit. The short temporary name
    // would still fit, so the refusal has to come from the target's own name.
    EXPECT_EQ(messageOf([&] { writeWavFile(dir / (std::string(252, 'n') + ".wav"), makeAudio(100), 1.0f); }),
              msg::kExportCannotCreate);
    EXPECT_TRUE(listFolder(dir.path()).empty());
}

TEST(WriteWav, PathAtTheSystemLengthLimitIsWritten) {
    ScratchDir dir;
    // Folders of 200-byte names down to where the target's whole path is
    // exactly as long as the system takes (PATH_MAX less its terminating zero).
    std::string folder = dir.path();
    // Each pass adds 201 characters, and the condition keeps room for a slash and 16 more for the
    // name. With a PATH_MAX of 4096, a loop that ran leaves between 17 and 217 characters for the
    // file name, which is also within the 255 a folder allows.
    while (folder.size() + 1 + 200 + 1 + 16 < PATH_MAX - 1) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    const size_t nameLength = PATH_MAX - 1 - folder.size() - 1;
    ASSERT_GE(nameLength, 16u);
    const std::string target = folder + "/" + std::string(nameLength - 4, 'm') + ".wav";
    ASSERT_EQ(target.size(), static_cast<size_t>(PATH_MAX - 1));
    // Anything appended to this path would pass the system limit, so a temporary file cannot be
    // opened here as the full target path plus a suffix.
    EXPECT_EQ(messageOf([&] { writeWavFile(target, makeAudio(3000), 1.0f); }), "");
    EXPECT_EQ(readPcm24(target).values.size(), 3000u);
    EXPECT_EQ(listFolder(folder).size(), 1u);
}

TEST(WriteWav, ConcurrentWritersNeverShareATemporaryFile) {
    ScratchDir dir;
    const std::string target = dir / "mix.wav";
    // The two signals have opposite signs and different levels, so nearly every stored value tells
    // which writer it came from.
    const StereoBuffer a = makeAudio(4000, 48000, 0.25f);
    const StereoBuffer b = makeAudio(4000, 48000, -0.5f);
    std::string failures[2];
    // Each thread stops at its first failure and writes to its own string, which the test reads
    // after both joins, so the strings need no lock.
    auto writer = [&](const StereoBuffer& audio, std::string& failure) {
        for (int i = 0; i < 20 && failure.empty(); ++i) failure = messageOf([&] { writeWavFile(target, audio, 1.0f); });
    };
    // `std::thread` copies its arguments; the reference wrappers pass the shared buffer and the
    // caller's failure string through instead.
    std::thread first(writer, std::cref(a), std::ref(failures[0]));
    std::thread second(writer, std::cref(b), std::ref(failures[1]));
    first.join();
    second.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    // Whichever rename came last, the target is one whole file, never a blend.
    const Pcm24File f = readPcm24(target);
    ASSERT_EQ(f.values.size(), 4000u);
    // Value 0 is zero in both signals and cannot identify the winner. Value 1 can: it is about
    // 20971 for `a` and about -41942 for `b`. The loop then holds every value to that one choice,
    // so a mixture fails.
    const StereoBuffer& winner = f.values[1] == expectedPcm24(static_cast<double>(a.samples[1])) ? a : b;
    for (size_t i = 0; i < winner.samples.size(); ++i)
        ASSERT_EQ(f.values[i], expectedPcm24(static_cast<double>(winner.samples[i]))) << i;
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"mix.wav"});
}

// ---- real faults: the old file survives byte for byte, no temporary file stays.

TEST(WriteWavFaults, MissingFolderCannotBeWritten) {
    ScratchDir dir;
    // The listing afterwards also shows that the missing folder was not created on the way.
    EXPECT_EQ(messageOf([&] { writeWavFile(dir / "gone/mix.wav", makeAudio(100), 1.0f); }),
              msg::kExportCannotCreate);
    EXPECT_TRUE(listFolder(dir.path()).empty());
}

TEST(WriteWavFaults, ReadOnlyFolderKeepsTheOldFile) {
    // A process with root's rights ignores permission bits, and the export would then succeed.
    if (!permissionBitsEnforced()) GTEST_SKIP() << "permission bits are not enforced here";
    ScratchDir dir;
    const std::string target = dir / "mix.wav";
    writeFile(target, kOldExport);
    // Creating or renaming an entry needs write permission on the folder, not on the file. The old
    // file itself stays writable, so an export that opened the target directly would get through
    // and destroy it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_EQ(messageOf([&] { writeWavFile(target, makeAudio(100), 1.0f); }), msg::kExportCannotCreate);
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(readFile(target), kOldExport);
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"mix.wav"});
}

TEST(WriteWavFaults, FullDiskKeepsTheOldFileAndSaysSoOnlyWhenThereWasOne) {
    // The same shortage gives two messages: the incomplete one when an older file is still in
    // place, the disk-full one when there was no file to keep.
    const struct {
        bool oldFile;
        const char* message;
    } cases[] = {{true, msg::kExportIncomplete}, {false, msg::kExportDiskFull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oldFile ? "over an old file" : "a new file");
        // A fresh disk for each case, so neither the old export nor the space used by one case
        // affects the other.
        SmallDisk disk(64 * 1024);
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a private tmpfs here";
        const std::string target = disk / "mix.wav";
        if (c.oldFile) writeFile(target, kOldExport);
        // 30000 values need 90 KB; the disk holds 64 KB.
        EXPECT_EQ(messageOf([&] { writeWavFile(target, makeAudio(30000), 1.0f); }), c.message);
        if (c.oldFile) {
            EXPECT_EQ(readFile(target), kOldExport);
        }
        // The export that follows needs 30044 bytes of the 65536, so it fits only if the failed
        // one gave its space back; an exception from it would fail the test.
        EXPECT_EQ(listFolder(disk.path()), c.oldFile ? std::vector<std::string>{"mix.wav"} : std::vector<std::string>{});
        // The space of the removed temporary file is free again.
        writeWavFile(disk / "small.wav", makeAudio(10000), 1.0f);
    }
}

TEST(WriteWavFaults, NoRoomForAnotherFileKeepsTheOldFile) {
    // Two inodes: the disk's root folder and the old export; the temporary
    // file cannot be created at all.
    SmallDisk disk(64 * 1024, 2);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a private tmpfs here";
    const std::string target = disk / "mix.wav";
    writeFile(target, kOldExport);
    // The export needs just 344 bytes and space is plentiful, so the failure comes from creating
    // the file and carries the create message rather than the disk-full one.
    EXPECT_EQ(messageOf([&] { writeWavFile(target, makeAudio(100), 1.0f); }), msg::kExportCannotCreate);
    EXPECT_EQ(readFile(target), kOldExport);
    EXPECT_EQ(listFolder(disk.path()), std::vector<std::string>{"mix.wav"});
}

TEST(WriteWavFaults, TargetThatIsAFolderIsLeftAlone) {
    ScratchDir dir;
    const std::string folder = dir / "mix.wav";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    writeFile(folder + "/inside.txt", {'k', 'e', 'e', 'p'});
    // A rename onto a symbolic link replaces the link itself rather than following it, so without
    // a check of what the link leads to, the export would succeed and the link would be lost.
    ASSERT_EQ(::symlink(folder.c_str(), (dir / "link.wav").c_str()), 0);
    const std::vector<std::string> before = listFolder(dir.path());
    // The folder by its name, through the link, and as a path ending in a slash, which has no file
    // name at all. All three must give the same message.
    for (const std::string& target : {folder, dir / "link.wav", dir.path() + "/"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(messageOf([&] { writeWavFile(target, makeAudio(100), 1.0f); }), msg::kExportTargetIsFolder);
        EXPECT_EQ(listFolder(dir.path()), before);
        EXPECT_EQ(readFile(folder + "/inside.txt"), (Bytes{'k', 'e', 'e', 'p'}));
    }
}

// ---- the same-file guard

TEST(SameFile, RecognisesOneFileUnderAnyName) {
    ScratchDir dir;
    const std::string voice = dir / "voice.wav";
    writeFile(voice, kOldExport);
    writeFile(dir / "copy.wav", kOldExport);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(voice.c_str(), (dir / "link.wav").c_str()), 0);
    ASSERT_EQ(::link(voice.c_str(), (dir / "hard.wav").c_str()), 0);
    // Opening a pipe for reading waits until someone opens it for writing. With no writer here, a
    // comparison that opened its files would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string target;
        std::string source;
        bool same;
    };
    // Equal strings count as the same file even when nothing exists there; two different names
    // count as different once either file is missing. Otherwise the file's identity decides, not
    // its path or contents: a hard link is the same file, a byte-for-byte copy is not.
    const Case cases[] = {
        {"identical strings", voice, voice, true},
        {"identical strings of a missing file", dir / "none.wav", dir / "none.wav", true},
        {"dot in the path", dir.path() + "/./voice.wav", voice, true},
        {"dot-dot in the path", dir.path() + "/sub/../voice.wav", voice, true},
        {"doubled slash", dir.path() + "//voice.wav", voice, true},
        {"symbolic link", dir / "link.wav", voice, true},
        {"hard link", dir / "hard.wav", voice, true},
        {"a copy with the same bytes", dir / "copy.wav", voice, false},
        {"target does not exist yet", dir / "new.wav", voice, false},
        {"source has gone", dir / "copy.wav", dir / "moved.wav", false},
        {"named pipe does not block", dir / "pipe", voice, false},
        {"a folder", dir / "sub", voice, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both orders are checked, so the answer may not depend on which argument is a link,
        // missing, a pipe or a folder.
        EXPECT_EQ(isSameFile(c.target, c.source), c.same);
        EXPECT_EQ(isSameFile(c.source, c.target), c.same);
    }
}

} // namespace
} // namespace morvane
