// The built LV2 bundle through lilv's own tools (Debian's lilv-utils): lv2info reads
// its metadata, ports and presets without a complaint, and lv2apply runs WAV files
// through it, which come out bit for bit as they went in while no result exists.
#include "AudioTestKit.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace morvane;
using morvane::testkit::Bytes;
using morvane::testkit::ScratchDir;

namespace {

constexpr const char* kUri = MORVANE_LV2_URI;
constexpr const char* kBundle = MORVANE_LV2_BUNDLE;

// The tools see our bundle, through a folder of its own, and the system's LV2
// core bundles (the plug-in classes); nothing installed in ~/.lv2.
class Lv2Path {
public:
    Lv2Path()
    {
        const std::string link = folder / "MorvaneCorlinde.lv2";
        EXPECT_EQ(symlink(kBundle, link.c_str()), 0);
        value = folder.path() + ":/usr/lib/lv2";
    }
    ScratchDir folder;
    std::string value;
};

struct Result {
    int status = -1;
    std::string output; // standard output and error
};

Result run(const std::string& command)
{
    Result result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, n);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

std::string shellQuoted(const std::string& text)
{
    return "'" + text + "'";
}

// The text after "Label:" on the first line that starts with it (leading tabs skipped).
std::string field(const std::string& text, const std::string& label)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of('\t');
        if (start != std::string::npos && line.compare(start, label.size() + 1, label + ":") == 0) {
            const size_t value = line.find_first_not_of(' ', start + label.size() + 1);
            return value == std::string::npos ? "" : line.substr(value);
        }
    }
    return "<absent>";
}

// One "Port N:" block of lv2info: its fields (lines "Name: value", continuation lines
// of a field add to it, separated by a blank).
using PortBlock = std::map<std::string, std::string>;

std::vector<PortBlock> portBlocks(const std::string& text)
{
    std::vector<PortBlock> ports;
    std::istringstream lines(text);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (line.rfind("\tPort ", 0) == 0) {
            ports.emplace_back();
            continue;
        }
        if (ports.empty() || line.rfind("\t\t", 0) != 0)
            continue;
        const std::string body = line.substr(2);
        const size_t colon = body.find(':');
        if (colon != std::string::npos && body[0] != ' ' && body.find("http") != 0) {
            last = body.substr(0, colon);
            const size_t value = body.find_first_not_of(' ', colon + 1);
            ports.back()[last] = value == std::string::npos ? "" : body.substr(value);
        } else {
            const size_t value = body.find_first_not_of(' ');
            ports.back()[last] += " " + body.substr(value);
        }
    }
    return ports;
}

// A field of a port block, empty when the block has none.
std::string get(const PortBlock& port, const std::string& name)
{
    const auto it = port.find(name);
    return it == port.end() ? std::string() : it->second;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

TEST(Lv2Info, ReadsIdentityPortsAndPresetsWithoutAComplaint)
{
    Lv2Path path;
    const Result info = run("LV2_PATH=" + shellQuoted(path.value) + " lv2info " + shellQuoted(kUri));
    ASSERT_EQ(info.status, 0) << info.output;
    // lilv reports every Turtle file it cannot read (an invalid presets.ttl, say).
    EXPECT_FALSE(has(info.output, "error")) << info.output;
    EXPECT_EQ(field(info.output, "Name"), "Morvane Corlinde");
    EXPECT_EQ(field(info.output, "Class"), "Pitch Shifter Plugin");
    EXPECT_EQ(field(info.output, "Author"), "Morvane");
    EXPECT_EQ(field(info.output, "Author Homepage"), MORVANE_HOME_PAGE);
    EXPECT_EQ(field(info.output, "Has latency"), "no");
    EXPECT_TRUE(has(info.output, std::string(kUri) + "#DPF_UI")) << "the editor";
    EXPECT_TRUE(has(info.output, "http://lv2plug.in/ns/extensions/ui#X11UI"));
    EXPECT_TRUE(has(info.output, "http://lv2plug.in/ns/ext/state#interface"));

    // The twelve programs as presets.
    std::set<std::string> presets;
    const size_t listed = info.output.find("Presets:");
    ASSERT_NE(listed, std::string::npos);
    std::istringstream lines(info.output.substr(info.output.find('\n', listed) + 1));
    std::string line;
    while (std::getline(lines, line) && line.find_first_not_of(" \t") != std::string::npos)
        presets.insert(line.substr(line.find_first_not_of(" \t")));
    EXPECT_EQ(presets, std::set<std::string>(std::begin(kProgramNames), std::end(kProgramNames)));

    // Two audio inputs and two audio outputs in one stereo group, the event ports that
    // carry the states, then the 38 parameters in the plug-in's order.
    const std::vector<PortBlock> ports = portBlocks(info.output);
    ASSERT_EQ(ports.size(), 6u + kParameterCount);
    for (int i = 0; i < 4; ++i) {
        const PortBlock& p = ports[i];
        EXPECT_TRUE(has(p.at("Type"), "#AudioPort")) << i;
        EXPECT_TRUE(has(p.at("Type"), i < 2 ? "#InputPort" : "#OutputPort")) << i;
        EXPECT_TRUE(has(p.at("Group"), "portGroup_dpf_stereo")) << i;
        EXPECT_TRUE(has(p.at("Designation"), i % 2 == 0 ? "#left" : "#right")) << i;
    }
    for (int i = 4; i < 6; ++i) {
        EXPECT_TRUE(has(ports[i].at("Type"), "atom#AtomPort")) << i;
        EXPECT_TRUE(has(get(ports[i], "Properties"), "#connectionOptional")) << "port " << i;
    }
    for (uint32_t index = 0; index < kParameterCount; ++index) {
        const ParameterRow& row = kParameterTable[index];
        const PortBlock& p = ports[6 + index];
        const bool bypass = index == kBypass;
        EXPECT_TRUE(has(p.at("Type"), "#ControlPort")) << row.name;
        EXPECT_TRUE(has(p.at("Type"), isOutputParameter(index) ? "#OutputPort" : "#InputPort")) << row.name;
        // The bypass input is LV2's inverted "enabled" switch, which hosts use as theirs.
        EXPECT_EQ(p.at("Symbol"), bypass ? "lv2_enabled" : row.symbol);
        EXPECT_EQ(p.at("Name"), bypass ? "Enabled" : row.name);
        EXPECT_EQ(p.at("Minimum"), number(row.minimum)) << row.name;
        EXPECT_EQ(p.at("Maximum"), number(row.maximum)) << row.name;
        if (!isOutputParameter(index)) {
            EXPECT_EQ(p.at("Default"), number(bypass ? 1.0f : row.defaultValue)) << row.name;
            EXPECT_EQ(has(get(p, "Properties"), "#integer"), isIntegerParameter(index)) << row.name;
            EXPECT_EQ(has(get(p, "Properties"), "#toggled"), (row.hints & kHintBoolean) != 0) << row.name;
        }
    }

    // The version, 0.2.2: LV2 carries the minor and micro numbers (the major one is in
    // the URI's keeping).
    const Bytes ttl = testkit::readFile(std::string(kBundle) + "/MorvaneCorlinde.ttl");
    const std::string text(ttl.begin(), ttl.end());
    EXPECT_TRUE(has(text, "lv2:minorVersion 2 ")) << text.substr(text.size() - 400);
    EXPECT_TRUE(has(text, "lv2:microVersion 2 ")) << text.substr(text.size() - 400);
}

// A float WAV as lv2apply reads and writes it: the samples go to the plug-in unchanged.
Bytes floatWav(int rate, const std::vector<float>& interleaved)
{
    Bytes data(interleaved.size() * 4);
    std::memcpy(data.data(), interleaved.data(), data.size());
    return testkit::riffWave({testkit::fmtChunk(3, 2, static_cast<uint32_t>(rate), 32),
                              testkit::chunk("data", data)});
}

// The payload of a RIFF file's chunk `id`; empty when absent.
Bytes chunkPayload(const Bytes& file, const char* id)
{
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, &file[at + 4], 4);
        if (std::memcmp(&file[at], id, 4) == 0 && at + 8 + size <= file.size())
            return Bytes(file.begin() + at + 8, file.begin() + at + 8 + size);
        at += 8 + size + (size & 1);
    }
    return {};
}

TEST(Lv2Apply, RunsAWavThroughBitExactBeforeAResult)
{
    Lv2Path path;
    ScratchDir folder;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int rate : {44100, 48000}) {
        // A sine on the left, noise on the right, odd length, peaks at full scale.
        const size_t frames = static_cast<size_t>(rate * 1.3) + 7;
        std::vector<float> samples(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            samples[2 * i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
            samples[2 * i + 1] = noise(random);
        }
        samples[10] = 1.0f;
        samples[11] = -1.0f;
        const std::string in = folder / ("in-" + std::to_string(rate) + ".wav");
        const std::string out = folder / ("out-" + std::to_string(rate) + ".wav");
        testkit::writeFile(in, floatWav(rate, samples));

        const Result applied = run("LV2_PATH=" + shellQuoted(path.value) + " lv2apply -i " + shellQuoted(in) + " -o " +
                                   shellQuoted(out) + " " + shellQuoted(kUri));
        ASSERT_EQ(applied.status, 0) << applied.output;
        const Bytes written = testkit::readFile(out);
        const Bytes format = chunkPayload(written, "fmt ");
        ASSERT_GE(format.size(), 16u);
        uint16_t code, channels;
        uint32_t writtenRate;
        std::memcpy(&code, &format[0], 2);
        std::memcpy(&channels, &format[2], 2);
        std::memcpy(&writtenRate, &format[4], 4);
        EXPECT_EQ(code, 3);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(writtenRate, static_cast<uint32_t>(rate));
        const Bytes data = chunkPayload(written, "data");
        ASSERT_EQ(data.size(), samples.size() * 4) << rate << " Hz";
        EXPECT_EQ(std::memcmp(data.data(), samples.data(), data.size()), 0) << rate << " Hz: not bit-exact";
    }
}

} // namespace
