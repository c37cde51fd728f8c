// The desktop program's command-line options.
#include "platform/SensorSource.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A status of -1 means that the command could not be started or did not exit by itself, for
// example after a signal. No test expects -1, so a crash cannot pass for a refusal.
struct RunResult {
    int status;
    std::string out;
};

// Runs a shell command; its standard output and exit status.
RunResult RunCommand(const std::string& command) {
    RunResult run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buf[512];
    size_t n;
    // Reads to the end of the output before pclose(), so that the command is never cut off while
    // it is still writing.
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        run.out.append(buf, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs the program with the arguments; standard output only unless standard error
// is wanted too. `env` goes in front of the command ("NAME=value").
RunResult RunProgram(const std::string& args, const std::string& env = "", bool withStderr = false) {
    // The shell parses the whole line, so '' in the arguments becomes an empty argument, and `env`
    // may also be a wrapper command such as "timeout 10".
    return RunCommand(env + " " + std::string(ZUNOCTRL_EXECUTABLE) + " " + args +
                      (withStderr ? " 2>&1" : " 2>/dev/null"));
}

// No display at all: neither X11 nor Wayland nor a chosen video driver.
const char* const kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";

TEST(AppOptions, AnswersEachOption) {
    struct Case {
        std::string args;
        int status;
        std::string outputStartsWith;
    };
    // An empty third field stands for no standard output at all. Options that are valid alone are
    // refused here when combined, repeated or left without their value.
    const std::vector<Case> cases = {
        {"--help", 0, "Usage: zunoctrl"},
        {"--version", 0, "zunoctrl 0."},
        {"--no-such-option", 2, ""},
        {"--help --version", 2, ""},
        {"--audio-input", 2, ""},
        {"--audio-input /nonexistent/take.wav", 2, ""},
        {"--version --audio-input", 2, ""},
        {"--audio-input ''", 2, ""},
        {"--audio-input '' --list-midi-outputs", 2, ""},
        {"--version --audio-input a.wav --audio-input a.wav", 2, ""},  // given twice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult run = RunProgram(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.substr(0, c.outputStartsWith.size()), c.outputStartsWith);
        // Comparing a prefix of length 0 succeeds for any output, so silence needs its own check.
        if (c.outputStartsWith.empty()) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(AppOptions, BadValuesGetOneClearLineAndStatusTwo) {
    // Some values are well formed and fail for their context: --frames 5 and --screenshot a.png
    // lack --headless, and a repeated --size is refused even with the same value.
    const std::vector<std::string> cases = {
        "--size 800", "--size 800x", "--size x600", "--size 0x600", "--size 800x600x2", "--size -800x600",
        "--size 99999x600", "--size", "--dpi 0", "--dpi abc", "--dpi 12.5", "--dpi 1e3", "--dpi",
        "--frames 5", "--headless --frames 0", "--headless --frames -1", "--screenshot a.png",
        "--headless --screenshot shot.jpg", "--patch ../escape", "--patch a/b", "--patch ''",
        "--size 800x600 --size 800x600", "--headless --headless", "--patch",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        // Without a display, a bad value that slipped through would end a windowed run with status
        // 1 instead of opening a window and waiting.
        const RunResult run = RunProgram(args, kNoDisplay, true);
        EXPECT_EQ(run.status, 2);
        // The one-line check below needs this: for empty output, find() and size() - 1 are both
        // npos and would compare equal.
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.rfind("zunoctrl: ", 0), 0u) << run.out;
        // The first newline being the last character proves that there is exactly one line, and
        // that it is terminated.
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
    }
}

TEST(AppOptions, WithoutADisplayItSaysSoAndNamesHeadless) {
    const RunResult run = RunProgram("", kNoDisplay, true);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
    EXPECT_NE(run.out.find("--headless"), std::string::npos) << run.out;
}

TEST(AppOptions, HeadlessRunWritesTheScreenshotAndAMissingPatchStartsEmpty) {
    // The process id keeps test processes running at the same time from sharing files.
    const std::string base = testing::TempDir() + "zunoctrl-app-shot-" + std::to_string(getpid());
    const std::string data = "ZUNOCTRL_DATA_DIR=" + base + "-data";
    const RunResult run =
        RunProgram("--headless --size 640x400 --dpi 132 --frames 3 --patch nosuch --screenshot " + base + ".png", data,
                   true);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "") << "the missing patch is told in the window, not on the console";
    FILE* png = std::fopen((base + ".png").c_str(), "rb");
    ASSERT_NE(png, nullptr);
    // A PNG starts with an 8-byte signature, then the header chunk's length and type, 4 bytes
    // each. Width and height follow at offsets 16 and 20, so 24 bytes are enough.
    unsigned char header[24] = {};
    EXPECT_EQ(std::fread(header, 1, sizeof header, png), sizeof header);
    std::fclose(png);
    EXPECT_EQ(header[1], 'P');
    // The numbers are stored with the high byte first: 640 is 0, 0, 2, 128, and 2 << 8 | 128 gives
    // 640 again.
    const int width = header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19];
    const int height = header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23];
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);
    std::remove((base + ".png").c_str());

    const RunResult unwritable = RunProgram("--headless --screenshot /nonexistent/dir/shot.png", data, true);
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.out.find("/nonexistent/dir/shot.png"), std::string::npos) << unwritable.out;
}

TEST(AppOptions, HelpNamesEveryOption) {
    const RunResult run = RunProgram("--help");
    for (const char* option : {"--help", "--version", "--list-midi-outputs", "--audio-input", "--size", "--dpi",
                               "--patch", "--headless", "--frames", "--screenshot"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

TEST(AppOptions, WithoutMidiSystemListsNoOutputsQuietly) {
    // No JACK server by this name runs: no outputs, and no error text of the MIDI
    // system on the console.
    const std::string env = "JACK_DEFAULT_SERVER=zuno-no-server-" + std::to_string(getpid());
    // Standard error is captured too, so the empty output below covers both streams.
    const RunResult list = RunProgram("--list-midi-outputs", env, true);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "");
}

TEST(AppOptions, AudioInputFileStandsInForTheMicrophone) {
    const std::string wav = testing::TempDir() + "zunoctrl-app-" + std::to_string(getpid()) + ".wav";
    // 4800 zero samples at 48000 Hz make a tenth of a second of silence.
    ASSERT_TRUE(zuno::WriteWavFile(wav, std::vector<int16_t>(4800, 0), 48000, nullptr));
    const std::string data = "ZUNOCTRL_DATA_DIR=" + testing::TempDir() + "zunoctrl-app-data-" + std::to_string(getpid());
    const RunResult run = RunProgram("--headless --frames 2 --audio-input " + wav, data, true);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "");

    // A file that is no WAV is refused with a reason, before anything else happens.
    const std::string notWav = wav + ".txt";
    if (FILE* f = std::fopen(notWav.c_str(), "w")) {
        std::fputs("not a sound\n", f);
        std::fclose(f);
    }
    // Listing the outputs would end with status 0, so status 2 shows that the file is checked
    // first.
    const RunResult bad = RunProgram("--list-midi-outputs --audio-input " + notWav, "", true);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out.rfind("zunoctrl: ", 0), 0u) << bad.out;
    std::remove(wav.c_str());
    std::remove(notWav.c_str());
}

class AppAudioInput : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing::TempDir() + "zunoctrl-app-input-" + std::to_string(getpid());
        mkdir(dir.c_str(), 0700);
    }
    // Removes the folder with all it holds, including the subfolder and the FIFO a test makes in
    // it.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Wav(const std::string& name, size_t samples, uint32_t rate) const {
        const std::string path = dir + "/" + name;
        // EXPECT is needed here: ASSERT returns without a value, which does not compile in a
        // function that returns a string.
        EXPECT_TRUE(zuno::WriteWavFile(path, std::vector<int16_t>(samples, 0), rate, nullptr));
        return path;
    }
    std::string dir;
};

// A file the detectors could not analyse, or that is no file, is refused at start
// with the message zunoctrl-detect gives for it; nothing blocks or aborts.
TEST_F(AppAudioInput, RefusesWhatTheDetectorsCannotTakeAsTheDetectToolDoes) {
    const std::string folder = dir + "/folder.wav";
    mkdir(folder.c_str(), 0700);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
    const std::string fifo = dir + "/fifo.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The help gives 4000 to 384000 Hz as the range, so both rates lie outside it, the second by
    // just 1. The third file has a valid rate but no samples, and /dev/zero never ends.
    const std::string files[] = {
        Wav("rate1.wav", 100, 1), Wav("rate384001.wav", 100, 384001), Wav("empty.wav", 0, 16000), folder, fifo,
        "/dev/zero",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // If the program hangs, timeout stops it and exits with 124, which fails the status check
        // instead of blocking the test run.
        const RunResult program = RunProgram("--list-midi-outputs --audio-input '" + file + "'", "timeout 10", true);
        EXPECT_EQ(program.status, 2);
        const RunResult tool =
            RunCommand("timeout 10 '" + std::string(ZUNO_DETECT_TOOL) + "' --mode snap '" + file + "' 2>&1");
        EXPECT_EQ(tool.status, 1);
        // The two programs differ in prefix and exit status; only the text after the prefix has to
        // match. The prefixes are asserted first, so that the cuts below fall in the right place.
        const std::string prefix = "zunoctrl: ", toolPrefix = "zunoctrl-detect: ";
        ASSERT_EQ(program.out.rfind(prefix, 0), 0u) << program.out;
        ASSERT_EQ(tool.out.rfind(toolPrefix, 0), 0u) << tool.out;
        EXPECT_EQ(program.out.substr(prefix.size()), tool.out.substr(toolPrefix.size()));
        EXPECT_EQ(program.out.find('\n'), program.out.size() - 1) << "one line: " << program.out;
    }
}

TEST(AppOutput, AWriteErrorIsReportedAndFailsTheRun) {
    for (const char* args : {"--help", "--version"}) {
        SCOPED_TRACE(args);
        // The order of the redirections matters: standard error first joins the pipe, then
        // standard output alone moves to /dev/full, where each write fails for lack of space. The
        // other way round, the message would be lost as well.
        const RunResult run = RunCommand(std::string(ZUNOCTRL_EXECUTABLE) + " " + args + " 2>&1 >/dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "zunoctrl: cannot write the output: No space left on device\n");
    }
}

TEST(AppOutput, HelpSaysWhichSampleFormatsAreRead) {
    const RunResult run = RunProgram("--help");
    // The parts are searched for separately, so the help may break its lines between them but not
    // inside one.
    for (const char* part : {"PCM of 8, 16,", "24 or 32 bits", "float of 32 or 64 bits", "4000 to 384000 Hz"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

// Runs the program with exactly these arguments (no shell in between); what it
// prints on standard output and standard error together.
RunResult RunDirect(const std::vector<std::string>& args) {
    RunResult run{-1, {}};
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        // The pointers refer to the strings in `args`, which stay alive in the child until execv()
        // replaces it.
        std::vector<char*> argv{const_cast<char*>(ZUNOCTRL_EXECUTABLE)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv() fails. _exit() leaves without flushing the output buffers copied
        // from the test process, which would otherwise be printed twice.
        _exit(127);
    }
    // The parent must give up its own write end, or read() would never report the end of the
    // output.
    close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        run.out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the reading: a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(AppOutput, WhatTheUserGaveIsShownEscapedInErrors) {
    // The argument holds a real newline and escape character; the expected text has them spelled
    // out as a backslash with n and with x1b.
    const RunResult option = RunDirect({"--bad\n\x1b[2J"});
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.out, "zunoctrl: unknown option '--bad\\n\\x1b[2J' (see --help)\n");
    const RunResult file = RunDirect({"--list-midi-outputs", "--audio-input", "/nonexistent/a\nb.wav"});
    EXPECT_EQ(file.status, 2);
    EXPECT_EQ(file.out.find('\n'), file.out.size() - 1) << "one line: " << file.out;
    EXPECT_NE(file.out.find("/nonexistent/a\\nb.wav"), std::string::npos) << file.out;
}

} // namespace
