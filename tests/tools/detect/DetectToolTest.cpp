// The command-line detector on synthesised WAV files: one line per event with sensible
// times, and errors with their exit codes.
#include "platform/SensorSource.h"
#include "tests/platform/ade/Signals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifndef ZUNO_DETECT_TOOL
#error "ZUNO_DETECT_TOOL must name the tool"
#endif

namespace {

namespace fs = std::filesystem;

// One finished run of the tool. A status of -1 means the shell could not be started or did not
// exit normally, so it can match none of the exit codes 0, 1 and 2 that the tests expect.
struct Result {
    int status = -1;
    std::vector<std::vector<double>> lines;  // the numbers of each output line
    std::string out;
};

// The arguments go into a shell command as they are, so callers must put paths in single quotes.
// When the time limit strikes, timeout exits with 124, which no test expects either.
Result RunTool(const std::string& args) {
    Result r;
    // A time limit, so that a read that never ends fails the test instead of hanging it.
    const std::string command = std::string("timeout 30 '") + ZUNO_DETECT_TOOL + "' " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    // fgets hands over at most 511 characters at a time; joining the pieces first keeps a longer
    // line whole for the split below.
    while (fgets(buf, sizeof buf, p))
        r.out += buf;
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<double> numbers;
        double v;
        // Reading stops at the first field that is not a number. A line of plain text still adds
        // an empty entry, so the size of lines is the count of output lines, not of lines with
        // numbers.
        while (fields >> v)
            numbers.push_back(v);
        r.lines.push_back(numbers);
    }
    return r;
}

class DetectToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the path keeps tests that run at the same time out of each other's
        // files.
        dir = fs::temp_directory_path() /
              ("zuno-detect-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code the removal does not throw, so a failed cleanup cannot fail the test.
        fs::remove_all(dir, ec);
    }
    // Returns the path even if writing failed: ASSERT_TRUE needs a void function, so the failure
    // is only recorded and the test goes on.
    std::string Write(const std::string& name, const sigs::Track& t) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(zuno::WriteWavFile(path, t.Pcm(), t.Rate(), nullptr));
        return path;
    }
    fs::path dir;
};

TEST_F(DetectToolTest, PrintsOneLinePerBlowWithStartEndAndPeak) {
    sigs::Track t(16000, 6, 2);
    t.Background(-65);
    t.Blow(1.0, 0.8, -25);
    t.Blow(3.0, 1.5, -30);
    // The snap must not show up in blow mode: the check below allows two lines, one for each blow.
    t.Snap(5.0, -20);
    const Result r = RunTool("--mode blow '" + Write("blows.wav", t) + "'");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 2u) << r.out;
    // Each end is start plus length: 1.0 + 0.8 = 1.8 and 3.0 + 1.5 = 4.5.
    const double starts[] = {1.0, 3.0}, ends[] = {1.8, 4.5};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(r.lines[i].size(), 3u) << r.out;
        EXPECT_NEAR(r.lines[i][0], starts[i], 0.05);
        EXPECT_NEAR(r.lines[i][1], ends[i], 0.1);
        EXPECT_GT(r.lines[i][2], 0.1);
        EXPECT_LE(r.lines[i][2], 1.0);
    }
    EXPECT_GT(r.lines[0][2], r.lines[1][2]);  // the first blow was harder
}

TEST_F(DetectToolTest, PrintsOneLinePerSnapAndFollowsTheSensitivity) {
    sigs::Track t(44100, 3, 3);
    t.Background(-75);
    t.Snap(0.5, -20);
    t.Snap(1.2, -25);
    t.Snap(2.0, -56);  // heard only at a high sensitivity
    const std::string path = Write("snaps.wav", t);
    const Result normal = RunTool("--mode snap '" + path + "'");
    ASSERT_EQ(normal.status, 0);
    ASSERT_EQ(normal.lines.size(), 2u) << normal.out;
    EXPECT_NEAR(normal.lines[0][0], 0.5, 0.02);
    EXPECT_NEAR(normal.lines[1][0], 1.2, 0.02);
    EXPECT_EQ(normal.lines[0].size(), 2u);
    // Uses the --mode=snap form where the other runs put a space, so both spellings are covered.
    const Result keen = RunTool("--mode=snap --sensitivity 100 '" + path + "'");
    ASSERT_EQ(keen.status, 0);
    ASSERT_EQ(keen.lines.size(), 3u) << keen.out;
    EXPECT_NEAR(keen.lines[2][0], 2.0, 0.02);
    const Result dull = RunTool("--mode snap --sensitivity=0 '" + path + "'");
    EXPECT_EQ(dull.status, 0);
    // Only an upper bound: the test leaves open how many of the two louder snaps survive at
    // sensitivity 0.
    EXPECT_LE(dull.lines.size(), 2u);
}

TEST_F(DetectToolTest, ErrorsHaveTheirExitCodes) {
    sigs::Track t(16000, 0.5, 1);
    const std::string good = Write("quiet.wav", t);
    const std::string bad = (dir / "bad.wav").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool runs.
    std::ofstream(bad) << "RIFF but not really";
    struct Case {
        std::string args;
        int status;
    };
    // Status 1 stands for input that cannot be used, 2 for a wrong command line.
    const Case cases[] = {
        {"--mode blow '" + good + "'", 0},  // no events is no error
        {"--help", 0},
        {"--mode blow '" + (dir / "missing.wav").string() + "'", 1},
        {"--mode snap '" + bad + "'", 1},
        {"'" + good + "'", 2},                       // no mode
        {"--mode hum '" + good + "'", 2},            // unknown mode
        {"--mode blow", 2},                          // no file
        {"--mode blow --sensitivity 101 '" + good + "'", 2},
        {"--mode blow --sensitivity abc '" + good + "'", 2},
        {"--mode blow --frobnicate '" + good + "'", 2},
        {"--mode blow '" + good + "' '" + good + "'", 2},
        {"--mode blow '" + dir.string() + "'", 1},        // a directory
        {"--mode blow /dev/zero", 1},                     // a device that never ends
        {"--mode snap '" + Write("empty.wav", sigs::Track(16000, 0, 1)) + "'", 1},  // no samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.status, c.status);
        // Errors go to standard error only; the quiet file has no events.
        if (c.args != "--help") {
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
}

TEST_F(DetectToolTest, AWriteErrorIsReportedAndFailsTheRun) {
    sigs::Track t(16000, 2, 4);
    t.Background(-70);
    t.Snap(0.5, -20);
    const std::string snaps = Write("snaps.wav", t);
    // The explicit std::string gives both list elements the same type, which the braced list
    // needs.
    for (const std::string& args : {std::string("--help"), "--mode snap '" + snaps + "'"}) {
        SCOPED_TRACE(args);
        // The order of redirections matters: standard error is first pointed at the pipe, then
        // standard output alone moves to /dev/full, where writes fail for lack of space. Swapped,
        // both would go there and the message would be lost.
        const std::string command = std::string("'") + ZUNO_DETECT_TOOL + "' " + args + " 2>&1 >/dev/full";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string said;
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            said += buf;
        const int raw = pclose(p);
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        EXPECT_EQ(said, "zunoctrl-detect: cannot write the output: No space left on device\n");
    }
}

} // namespace
