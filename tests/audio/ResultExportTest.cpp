// The two kinds of export of a result: the mix file with and without the room,
// and the stems folder with its guide, including what stays on disk when the
// disk fills up halfway.
#include "AudioTestKit.h"

#include "audio/MixExport.h"
#include "audio/StemsExport.h"
#include "model/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>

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
    exportMix(dir / "mix.wav", result, {0.5f, false});
    expectFileHolds(dir / "mix.wav", result.mix.samples, 0.5f);
    EXPECT_EQ(readPcm24(dir / "mix.wav").sampleRate, 44100);

    exportMix(dir / "dry.wav", result, {0.5f, true});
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
                          exportStems(target, result, {1.0f, true});
                      else
                          exportMix(target, result, {1.0f, true});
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
    exportStems(folder, result, {0.8f, noRoom});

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
    exportStems(dir / "pistas", makeResult(2000), {});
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

// A path of exactly `length` bytes in `dir`, every folder on the way made:
// what is left after folders of 200-byte names is the last name.
std::string deepPath(const ScratchDir& dir, size_t length) {
    std::string path = dir.path();
    while (path.size() + 1 + 200 < length - 1) {
        path += "/" + std::string(200, 'd');
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ADD_FAILURE() << "mkdir " << path;
    }
    return path + "/" + std::string(length - path.size() - 1, 'p');
}

std::vector<std::string> wholeFolder() {
    std::vector<std::string> names = kStemNames;
    names.push_back("LEEME.txt");
    return names;
}

TEST(StemsExport, FolderNamesAndPathsAtTheSystemLimitsHoldEveryStem) {
    ScratchDir dir;
    // A folder name of the longest length a folder takes.
    const std::string longName = dir / std::string(255, 'p');
    // A folder whose stems' paths come within a few bytes of the system's path
    // limit: the stems fit, temporary names added to those paths would not.
    const std::string deep = deepPath(dir, PATH_MAX - 1 - std::string("/05-Ambiente.wav").size() - 4);
    const RenderResult result = makeResult(1500);
    // A name typed with a slash at its end is the same folder.
    for (const std::string& folder : {longName, deep, dir / "barra/"}) {
        SCOPED_TRACE(folder.size());
        EXPECT_EQ(messageOf([&] { exportStems(folder, result, {}); }), "");
        EXPECT_EQ(listFolder(folder), wholeFolder());
        expectFileHolds(folder + "/05-Ambiente.wav", result.ambience.samples, 1.0f);
    }
}

TEST(StemsExport, RefusalsSayWhatIsWrongAndWriteNothing) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir((dir / "vacia").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "anteriores").c_str(), 0755), 0);
    writeFile(dir / "anteriores/00-Ensamble.wav", {'o', 'l', 'd'});
    writeFile(dir / "archivo", {'f'});
    // One byte past the longest path whose files can all be reached.
    const std::string tooDeep = deepPath(dir, PATH_MAX - 1 - std::string("/05-Ambiente.wav").size() + 1);
    ASSERT_EQ(::mkdir((dir / "solo-lectura").c_str(), 0555), 0);

    const struct {
        std::string folder;
        const char* message;
        bool needsPermissionBits;
    } cases[] = {
        // An existing folder is never reused, even an empty one.
        {dir / "vacia", msg::kStemsFolderExists, false},
        {dir / "anteriores", msg::kStemsFolderExists, false},
        {dir / "archivo", msg::kStemsFolderExists, false},
        {"/", msg::kStemsFolderExists, false},
        {dir / "falta/pistas", msg::kStemsParentMissing, false},
        {dir / "archivo/pistas", msg::kStemsParentMissing, false},
        {dir / std::string(256, 'p'), msg::kStemsNameTooLong, false},
        {tooDeep, msg::kStemsNameTooLong, false},
        {dir / "solo-lectura/pistas", msg::kStemsCannotCreate, true},
    };
    const std::vector<std::string> before = listFolder(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.substr(0, 80));
        if (c.needsPermissionBits && !permissionBitsEnforced()) continue;
        EXPECT_EQ(messageOf([&] { exportStems(c.folder, makeResult(2000), {}); }), c.message);
        EXPECT_STREQ(stemsFolderProblem(c.folder), c.message);
        EXPECT_EQ(listFolder(dir.path()), before);
    }
    EXPECT_TRUE(listFolder(dir / "vacia").empty());
    EXPECT_TRUE(listFolder(dir / "solo-lectura").empty());
    EXPECT_EQ(readFile(dir / "anteriores/00-Ensamble.wav"), (Bytes{'o', 'l', 'd'}));
}

// 1358 frames make each stem exactly 8192 bytes, two pages of a tmpfs, so the
// size of the disk decides exactly which file runs out of room.
constexpr size_t kTwoPageFrames = 1358;
constexpr size_t kPage = 4096;

TEST(StemsExportFaults, AFullDiskLeavesNothingAndSaysWhatFailed) {
    const struct {
        const char* moment;
        size_t bytes;
        size_t inodes;
        const char* message;
    } cases[] = {
        {"while the mid stem is written", 7 * kPage, 0, msg::kStemsDiskFull},
        // The disk's root, the folder and the six stems.
        {"no file can be added for the guide", 64 * kPage, 8, msg::kStemsGuideCreate},
        {"while the guide is written", 12 * kPage, 0, msg::kStemsGuideIncomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        SmallDisk disk(c.bytes, c.inodes);
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a private tmpfs here";
        EXPECT_EQ(messageOf([&] { exportStems(disk / "pistas", makeResult(kTwoPageFrames), {}); }),
                  c.message);
        EXPECT_TRUE(listFolder(disk.path()).empty());
    }
}

// The rename that gives the finished folder its name, as the test wants it
// to go; unset, the real one.
std::function<int(int, const char*, int, const char*, unsigned)> folderRename;

} // namespace
} // namespace morvane

// The stems export's renameat2 comes here (the test binary is linked with
// --wrap=renameat2), so a test can step in just before the folder takes its name.
extern "C" int __real_renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
extern "C" int __wrap_renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    if (morvane::folderRename) return morvane::folderRename(fromFolder, from, toFolder, to, flags);
    return __real_renameat2(fromFolder, from, toFolder, to, flags);
}

namespace morvane {
namespace {

TEST(StemsExportFaults, TheFolderTakesItsNameOnlyWhenCompleteAndNeverOverAnother) {
    enum class Appears { Nothing, EmptyFolder, FullFolder, File };
    const struct {
        const char* name;
        Appears appears;  // made under the folder's name just before the rename
        int renameError;  // what the rename fails with; 0 for the real one
        const char* message;
    } cases[] = {
        {"nothing in the way", Appears::Nothing, 0, ""},
        {"an empty folder appeared", Appears::EmptyFolder, 0, msg::kStemsFolderExists},
        {"a folder of files appeared", Appears::FullFolder, 0, msg::kStemsFolderExists},
        {"a file appeared", Appears::File, 0, msg::kStemsFolderExists},
        {"the rename fails", Appears::Nothing, EIO, msg::kStemsNotSaved},
        // A file system that cannot rename without replacing (some network shares).
        {"no rename that never replaces", Appears::Nothing, EINVAL, ""},
        {"no rename that never replaces, an empty folder appeared", Appears::EmptyFolder, EINVAL,
         msg::kStemsFolderExists},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string target = dir / "pistas";
        folderRename = [&](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
            // Every file is written, under another name beside the target.
            EXPECT_STRNE(from, "pistas");
            EXPECT_EQ(listFolder(dir / from), wholeFolder());
            EXPECT_FALSE(exists(target));
            switch (c.appears) {
            case Appears::Nothing:
                break;
            case Appears::FullFolder:
                EXPECT_EQ(::mkdir(target.c_str(), 0700), 0);
                writeFile(target + "/suyo.wav", {'s'});
                break;
            case Appears::EmptyFolder:
                EXPECT_EQ(::mkdir(target.c_str(), 0700), 0);
                break;
            case Appears::File:
                writeFile(target, {'s'});
                break;
            }
            if (c.renameError != 0) {
                errno = c.renameError;
                return -1;
            }
            return __real_renameat2(fromFolder, from, toFolder, to, flags);
        };
        EXPECT_EQ(messageOf([&] { exportStems(target, makeResult(2000), {}); }), c.message);
        folderRename = nullptr;

        // Only the complete folder, or what appeared there untouched, is left.
        const bool left = c.appears != Appears::Nothing || c.message[0] == '\0';
        EXPECT_EQ(listFolder(dir.path()), left ? std::vector<std::string>{"pistas"} : std::vector<std::string>{});
        switch (c.appears) {
        case Appears::Nothing:
            EXPECT_EQ(listFolder(target), left ? wholeFolder() : std::vector<std::string>{});
            break;
        case Appears::FullFolder:
            EXPECT_EQ(listFolder(target), std::vector<std::string>{"suyo.wav"});
            break;
        case Appears::EmptyFolder:
            EXPECT_TRUE(listFolder(target).empty());
            break;
        case Appears::File:
            EXPECT_EQ(readFile(target), Bytes{'s'});
            break;
        }
    }
}

} // namespace
} // namespace morvane
