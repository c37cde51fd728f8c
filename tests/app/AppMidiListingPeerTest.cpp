// The program's list of MIDI outputs against a real JACK server: a device name that
// holds a newline stays on its line, and a listing that cannot be written fails the
// run.
#include "testsupport/ChildProcess.h"
#include "testsupport/JackPeer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace ZunoCtrl::testsupport;

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome Shell(const std::string& command) {
    Outcome run;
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

TEST(AppMidiListing, ANameWithANewlineStaysOnItsLineAndAFullDiskFailsTheRun) {
    JackServer server;  // the program started below inherits JACK_DEFAULT_SERVER
    ASSERT_TRUE(server.Start()) << server.StartLog();
    // A MIDI input whose client name holds a newline and an escape sequence.
    ChildProcess peer({"jack_midi_dump", "two\nlines\x1b[2J"}, ChildProcess::Output::Discard);
    const std::string list = std::string(ZUNOCTRL_EXECUTABLE) + " --list-midi-outputs";
    Outcome run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        run = Shell(list + " 2>/dev/null");
        if (run.out.find("two") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(run.status, 0);
    const size_t at = run.out.find("two");
    ASSERT_NE(at, std::string::npos) << run.out;
    const size_t lineStart = run.out.rfind('\n', at) == std::string::npos ? 0 : run.out.rfind('\n', at) + 1;
    const std::string line = run.out.substr(lineStart, run.out.find('\n', at) - lineStart);
    EXPECT_NE(line.find(": two\\nlines\\x1b[2J:input"), std::string::npos) << line;

    const Outcome full = Shell(list + " 2>&1 >/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out, "zunoctrl: cannot write the output: No space left on device\n");
    peer.Stop();
}

} // namespace
