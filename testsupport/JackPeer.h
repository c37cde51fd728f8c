#pragma once
// A real MIDI peer for tests: a private JACK server with the dummy driver, started
// under a name of this process's own, and jack_midi_dump, which prints every MIDI
// event its input port receives.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"

namespace ZunoCtrl::testsupport {

class JackServer {
public:
    // Waits (up to 120 s) for the machine-wide JACK peer lock, so that one JACK peer
    // test runs at a time (the plain and the sanitizer builds may run theirs
    // together; servers are few and slow to start in bulk), frees the registry
    // entries of dead servers of ours, and sets JACK_DEFAULT_SERVER to a name unique
    // to this process, which every JACK client of the process then uses. Call it
    // before the first JACK client of the process connects.
    JackServer();
    // Stops the server, removes what its clients left in /dev/shm and lets go of
    // the lock.
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Starts the server (stopping a running one first) and waits until it takes
    // clients. False when it did not come up.
    bool Start();
    void Stop();
    bool Up() const { return up; }
    const std::string& Name() const { return name; }
    // What the server printed when it last failed to come up (for the test's message).
    const std::string& StartLog() const { return startLog; }

private:
    int lockFd = -1;
    std::string name;
    std::unique_ptr<ChildProcess> server;
    bool up = false;
    bool locked = false;
    std::string startLog;
};

// jack_midi_dump with its input port "midi-monitor:input".
class MidiDump {
public:
    static constexpr const char* InputPort = "midi-monitor:input";

    MidiDump();
    bool Started() const { return process && process->Started(); }
    // The events printed so far, each as its MIDI bytes; waits until `count` have
    // arrived or `timeout` has passed.
    std::vector<std::vector<int>> Received(size_t count,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void Stop();

private:
    std::unique_ptr<ChildProcess> process;
    std::string text;
};

// The MIDI bytes of each event line of jack_midi_dump ("   0: 90 3c 7f note on ...").
std::vector<std::vector<int>> ParseMidiDump(const std::string& text);

// The JACK ports whose full name contains `part` (as jack_lsp lists them).
std::vector<std::string> JackPorts(const std::string& part);

// Connects two JACK ports (jack_connect); false when it failed.
bool JackConnect(const std::string& source, const std::string& destination);

} // namespace ZunoCtrl::testsupport
