// The two kinds of export of a result: the mix file with and without the room,
// and the stems folder with its guide, including what stays on disk when the
// disk fills up halfway.
#include "AudioTestKit.h"

#include "audio/MixExport.h"
#include "audio/StemsExport.h"
#include "model/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

using namespace testkit;

const std::vector<std::string> kStemNames = {"00-Ensamble.wav", "01-Original.wav", "02-Graves.wav",
                                             "03-Medias.wav",   "04-Agudas.wav",   "05-Ambiente.wav"};

void expectFileHolds(const std::string& path, const std::vector<float>& values, float gain) {
    const Pcm24File f = readPcm24(path);
    ASSERT_EQ(f.values.size(), values.size()) << path;
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(f.values[i], expectedPcm24(static_cast<double>(values[i]) * static_cast<double>(gain)))
            << path << " value " << i;
}

// ---- the mix file

TEST(MixExport, MixFileHoldsTheMixWithOrWithoutTheRoom) {
    ScratchDir dir;
    const RenderResult result = makeResult(3000, 44100);
    exportMix(dir / "mix.wav", result, 0.5f, false);
    expectFileHolds(dir / "mix.wav", result.mix.samples, 0.5f);
    EXPECT_EQ(readPcm24(dir / "mix.wav").sampleRate, 44100);

    exportMix(dir / "dry.wav", result, 0.5f, true);
    std::vector<float> dry(result.mix.samples.size());
    for (size_t i = 0; i < dry.size(); ++i) dry[i] = result.mix.samples[i] - result.ambience.samples[i];
    expectFileHolds(dir / "dry.wav", dry, 0.5f);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"dry.wav", "mix.wav"}));
}

TEST(MixExport, AmbienceOfAnotherLengthIsRefusedNotOverread) {
    ScratchDir dir;
    RenderResult result = makeResult(3000);
    result.ambience.samples.resize(1000);
    for (bool stems : {false, true}) {
        const std::string target = dir / (stems ? "stems" : "mix.wav");
        EXPECT_EQ(messageOf([&] {
                      if (stems)
                          exportStems(target, result, true, 1.0f);
                      else
                          exportMix(target, result, 1.0f, true);
                  }),
                  msg::kExportBadInput);
        EXPECT_FALSE(exists(target));
    }
}

// ---- the stems folder

class StemsFolder : public ::testing::TestWithParam<bool> {};

TEST_P(StemsFolder, SixAlignedStemsAddUpToTheEnsemble) {
    const bool noRoom = GetParam();
    ScratchDir dir;
    // An empty layer group still gets its full-length file of silence.
    const RenderResult result = makeResult(5000, 48000, true);
    const std::string folder = dir / "pistas";
    exportStems(folder, result, noRoom, 0.8f);

    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::vector<std::string> expectedNames = kStemNames;
    expectedNames.push_back("LEEME.txt");
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(listFolder(folder), expectedNames);

    const Bytes header = readFile(folder + "/00-Ensamble.wav");
    std::vector<Pcm24File> stems;
    for (const std::string& name : kStemNames) {
        SCOPED_TRACE(name);
        const Bytes bytes = readFile(folder + "/" + name);
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 44, header.begin()));
        stems.push_back(readPcm24(folder + "/" + name));
        ASSERT_EQ(stems.back().values.size(), 10000u);
        EXPECT_EQ(stems.back().sampleRate, 48000);
    }
    expectFileHolds(folder + "/01-Original.wav", result.original.samples, 0.8f);
    EXPECT_TRUE(std::all_of(stems[4].values.begin(), stems[4].values.end(), [](int32_t v) { return v == 0; }));
    if (noRoom)
        EXPECT_TRUE(std::all_of(stems[5].values.begin(), stems[5].values.end(), [](int32_t v) { return v == 0; }));
    else
        expectFileHolds(folder + "/05-Ambiente.wav", result.ambience.samples, 0.8f);

    // Each file rounds once to 24 bits, so five parts land within a few steps.
    int32_t worst = 0;
    for (size_t i = 0; i < 10000; ++i) {
        int32_t sum = 0;
        for (size_t s = 1; s < 6; ++s) sum += stems[s].values[i];
        worst = std::max(worst, std::abs(sum - stems[0].values[i]));
    }
    EXPECT_LE(worst, 4);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutRoom, StemsFolder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NoRoom" : "WithRoom"; });

TEST(StemsExport, GuideIsTheFiveLinesOfPlainText) {
    ScratchDir dir;
    exportStems(dir / "pistas", makeResult(2000), false, 1.0f);
    const Bytes guide = readFile(dir / "pistas/LEEME.txt");
    const std::string text(guide.begin(), guide.end());
    EXPECT_EQ(text.size(), 522u);
    EXPECT_EQ(text.rfind("Morvane Corlinde 0.2.0\n", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }));
    EXPECT_NE(text.find("\nSi un grupo esta vacio o silenciado, su WAV contiene silencio."), std::string::npos);
}

TEST(StemsExport, AnExistingFolderIsNeverReused) {
    ScratchDir dir;
    const RenderResult result = makeResult(2000);
    const std::string empty = dir / "vacia";
    ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
    const std::string older = dir / "anteriores";
    ASSERT_EQ(::mkdir(older.c_str(), 0755), 0);
    writeFile(older + "/00-Ensamble.wav", {'o', 'l', 'd'});

    EXPECT_EQ(messageOf([&] { exportStems(empty, result, false, 1.0f); }), msg::kStemsFolderExists);
    EXPECT_TRUE(listFolder(empty).empty());
    EXPECT_EQ(messageOf([&] { exportStems(older, result, false, 1.0f); }), msg::kStemsFolderExists);
    EXPECT_EQ(listFolder(older), std::vector<std::string>{"00-Ensamble.wav"});
    EXPECT_EQ(readFile(older + "/00-Ensamble.wav"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(messageOf([&] { exportStems(dir / "falta/pistas", result, false, 1.0f); }), msg::kStemsFolderExists);
    EXPECT_FALSE(exists(dir / "falta"));
}

TEST(StemsExport, FolderNamesAndPathsAtTheSystemLimitsHoldEveryStem) {
    ScratchDir dir;
    // A folder name of the longest length a folder takes.
    const std::string longName = dir / std::string(255, 'p');
    // A folder whose stems' paths come within a few bytes of the system's path
    // limit: the stems fit, temporary names added to those paths would not.
    std::string deep = dir.path();
    const size_t room = PATH_MAX - 1 - std::string("/05-Ambiente.wav").size() - 4;
    while (deep.size() + 1 + 200 < room - 1) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    deep += "/" + std::string(room - deep.size() - 1, 'p');
    ASSERT_EQ(deep.size(), room);

    const RenderResult result = makeResult(1500);
    for (const std::string& folder : {longName, deep}) {
        SCOPED_TRACE(folder.size());
        EXPECT_EQ(messageOf([&] { exportStems(folder, result, false, 1.0f); }), "");
        std::vector<std::string> expected = kStemNames;
        expected.push_back("LEEME.txt");
        EXPECT_EQ(listFolder(folder), expected);
        expectFileHolds(folder + "/05-Ambiente.wav", result.ambience.samples, 1.0f);
    }
}

TEST(StemsExport, ReadOnlyParentFolderIsRefused) {
    if (!permissionBitsEnforced()) GTEST_SKIP() << "permission bits are not enforced here";
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_EQ(messageOf([&] { exportStems(dir / "pistas", makeResult(2000), false, 1.0f); }),
              msg::kStemsFolderExists);
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_TRUE(listFolder(dir.path()).empty());
}

// 1358 frames make each stem exactly 8192 bytes, two pages of a tmpfs, so the
// size of the disk decides exactly which file runs out of room.
constexpr size_t kTwoPageFrames = 1358;
constexpr size_t kPage = 4096;

TEST(StemsExportFaults, DiskFillsWhileTheMidStemIsWritten) {
    SmallDisk disk(7 * kPage);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a private tmpfs here";
    const std::string folder = disk / "pistas";
    EXPECT_EQ(messageOf([&] { exportStems(folder, makeResult(kTwoPageFrames), false, 1.0f); }),
              msg::kExportIncomplete);
    EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"00-Ensamble.wav", "01-Original.wav", "02-Graves.wav"}));
    for (const char* name : {"/00-Ensamble.wav", "/01-Original.wav", "/02-Graves.wav"})
        EXPECT_EQ(readPcm24(folder + name).values.size(), 2 * kTwoPageFrames);
}

TEST(StemsExportFaults, GuideCannotBeCreatedWhenNoFileCanBeAdded) {
    // Eight inodes: the disk's root, the stems folder and the six stems.
    SmallDisk disk(64 * kPage, 8);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a private tmpfs here";
    const std::string folder = disk / "pistas";
    EXPECT_EQ(messageOf([&] { exportStems(folder, makeResult(kTwoPageFrames), false, 1.0f); }),
              msg::kStemsGuideCreate);
    EXPECT_EQ(listFolder(folder).size(), 6u);
}

TEST(StemsExportFaults, GuideCutShortWhenTheDiskIsFull) {
    SmallDisk disk(12 * kPage);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a private tmpfs here";
    const std::string folder = disk / "pistas";
    EXPECT_EQ(messageOf([&] { exportStems(folder, makeResult(kTwoPageFrames), false, 1.0f); }),
              msg::kStemsGuideIncomplete);
    EXPECT_EQ(readPcm24(folder + "/05-Ambiente.wav").values.size(), 2 * kTwoPageFrames);
}

} // namespace
} // namespace morvane
