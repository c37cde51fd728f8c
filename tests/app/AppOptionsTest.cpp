// The desktop program's command-line options.
#include "platform/SensorSource.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RunResult {
    int status;
    std::string out;
};

// Runs the program with the arguments; standard output only unless standard error
// is wanted too. `env` goes in front of the command ("NAME=value").
RunResult RunProgram(const std::string& args, const std::string& env = "", bool withStderr = false) {
    const std::string command =
        env + " " + std::string(ZUNOCTRL_EXECUTABLE) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
    RunResult run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        run.out.append(buf, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// No display at all: neither X11 nor Wayland nor a chosen video driver.
const char* const kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";

TEST(AppOptions, AnswersEachOption) {
    struct Case {
        std::string args;
        int status;
        std::string outputStartsWith;
    };
    const std::vector<Case> cases = {
        {"--help", 0, "Usage: zunoctrl"},
        {"--version", 0, "zunoctrl 0."},
        {"--no-such-option", 2, ""},
        {"--help --version", 2, ""},
        {"--audio-input", 2, ""},
        {"--audio-input /nonexistent/take.wav", 2, ""},
        {"--version --audio-input", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult run = RunProgram(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.substr(0, c.outputStartsWith.size()), c.outputStartsWith);
        if (c.outputStartsWith.empty()) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(AppOptions, BadValuesGetOneClearLineAndStatusTwo) {
    const std::vector<std::string> cases = {
        "--size 800", "--size 800x", "--size x600", "--size 0x600", "--size 800x600x2", "--size -800x600",
        "--size 99999x600", "--size", "--dpi 0", "--dpi abc", "--dpi 12.5", "--dpi 1e3", "--dpi",
        "--frames 5", "--headless --frames 0", "--headless --frames -1", "--screenshot a.png",
        "--headless --screenshot shot.jpg", "--patch ../escape", "--patch a/b", "--patch ''",
        "--size 800x600 --size 800x600", "--headless --headless", "--patch",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const RunResult run = RunProgram(args, kNoDisplay, true);
        EXPECT_EQ(run.status, 2);
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.rfind("zunoctrl: ", 0), 0u) << run.out;
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
    }
}

TEST(AppOptions, WithoutADisplayItSaysSoAndNamesHeadless) {
    const RunResult run = RunProgram("", kNoDisplay, true);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
    EXPECT_NE(run.out.find("--headless"), std::string::npos) << run.out;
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
    const RunResult list = RunProgram("--list-midi-outputs", env, true);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "");
}

TEST(AppOptions, AudioInputFileStandsInForTheMicrophone) {
    const std::string wav = testing::TempDir() + "zunoctrl-app-" + std::to_string(getpid()) + ".wav";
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
    const RunResult bad = RunProgram("--list-midi-outputs --audio-input " + notWav, "", true);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out.rfind("zunoctrl: ", 0), 0u) << bad.out;
    std::remove(wav.c_str());
    std::remove(notWav.c_str());
}

} // namespace
