#pragma once
// A program run by a test or a benchmark as a real peer (jackd, jack_midi_dump,
// oscdump, Xvfb, the program itself). It is stopped and reaped when the object
// goes, and dies with the test process should the test itself crash.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ZunoCtrl::testsupport {

class ChildProcess {
public:
    // Starts argv[0] (searched on the PATH) with stdin and stderr on /dev/null; stdout
    // is captured when asked, else it goes to /dev/null too (with stderr when both
    // are wanted), or stdout and stderr go to the file `logPath` (for a peer that
    // prints while nobody reads). The child gets none of the test's other file
    // descriptors. `environment` holds NAME=value entries the child gets on top of
    // the test's own environment (replacing a variable of the same name).
    enum class Output { Discard, Capture, CaptureWithErrors, LogFile };
    ChildProcess(std::vector<std::string> argv, Output output, const std::string& logPath = "",
                 const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid > 0; }
    // Whether it still runs (false once it has ended and was reaped).
    bool Running();

    // Waits for the child to end by itself; its exit status (128 when killed by a
    // signal), or -1 on timeout.
    int Wait(std::chrono::milliseconds timeout);

    // Asks the child to end (SIGTERM); kills it when it has not ended within the
    // grace time. False when it had to be killed.
    bool Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

    // Appends what the child has written so far to `text`, waiting up to `timeout`
    // for something to arrive.
    void ReadInto(std::string& text, std::chrono::milliseconds timeout);
    // Reads into `text` until it holds `needle` or the time is up; whether it does.
    bool ReadUntil(std::string& text, const std::string& needle, std::chrono::milliseconds timeout);

private:
    pid_t pid = -1;
    int out = -1;
};

// Runs argv to its end (killed after `timeout`) with the environment additions, and
// returns what it wrote on standard output. Its exit status goes to *status when
// given (-1 when it did not end in time).
std::string RunToEnd(std::vector<std::string> argv, const std::vector<std::string>& environment = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(5), int* status = nullptr);

} // namespace ZunoCtrl::testsupport
