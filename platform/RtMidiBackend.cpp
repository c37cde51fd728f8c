// The system MIDI backend on RtMidi: the ALSA sequencer where it works, else JACK.
// After the system's outputs the list ends with a virtual output port of our own,
// "ZunoCtrl", which a synthesizer or a DAW on the same computer connects to without
// hardware. RtMidi reports problems by printing and throwing; both are kept inside
// this file.
#include "platform/MidiBackend.h"

#include <rtmidi/RtMidi.h>
#include <jack/jack.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>

namespace Zuno {

namespace {

constexpr const char* ClientName = "ZunoCtrl";
constexpr const char* OutputPortName = "ZunoCtrl Output";
// The virtual port: its name in the output list and in the MIDI system.
constexpr const char* VirtualPortName = "ZunoCtrl";
// The JACK client that only lists the outputs; the name "ZunoCtrl" is left to the
// client of the virtual port, which is what a patchbay shows.
constexpr const char* ListerClientName = "ZunoCtrl-lister";

void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}
// Warnings are no failure; errors are.
void NoteRtMidiError(RtMidiError::Type type, const std::string&, void* failed) {
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
        *static_cast<bool*>(failed) = true;
}
void IgnoreJackMessage(const char*) {}

// RtMidi prints to std::cerr before it throws from a constructor, before an error
// callback can be set. This silences std::cerr for that moment.
class QuietCerr {
public:
    QuietCerr() : saved(std::cerr.rdbuf(&sink)) {}
    ~QuietCerr() { std::cerr.rdbuf(saved); }

private:
    struct NullBuf : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
    } sink;
    std::streambuf* saved;
};

// Without a JACK server libjack prints its failed connection attempts; the program
// simply sees no outputs then.
void SilenceJack() {
    static const bool done = [] {
        jack_set_error_function(IgnoreJackMessage);
        jack_set_info_function(IgnoreJackMessage);
        return true;
    }();
    (void)done;
}

std::unique_ptr<RtMidiOut> MakeOut(RtMidi::Api api) {
    if (api == RtMidi::UNIX_JACK)
        SilenceJack();
    try {
        QuietCerr quiet;
        auto out = std::make_unique<RtMidiOut>(api, ClientName);
        out->setErrorCallback(IgnoreRtMidiError, nullptr);
        return out;
    } catch (...) {
        return nullptr;
    }
}

bool Compiled(RtMidi::Api api) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (auto a : apis)
        if (a == api)
            return true;
    return false;
}

// The ALSA sequencer, when this machine has one; else JACK.
RtMidi::Api ChooseApi() {
    if (Compiled(RtMidi::LINUX_ALSA) && access("/dev/snd/seq", R_OK | W_OK) == 0 && MakeOut(RtMidi::LINUX_ALSA))
        return RtMidi::LINUX_ALSA;
    if (Compiled(RtMidi::UNIX_JACK))
        return RtMidi::UNIX_JACK;
    return RtMidi::UNSPECIFIED;
}

// One run of the MIDI system that clients are made on: a JACK server from its start
// to its end (told by the lister's shutdown callback, on a JACK thread). Null for the
// ALSA sequencer, which does not end under a running program.
struct ServerRun {
    std::atomic<bool> ended{false};
};

// Closes a client. A client of a JACK server that has ended is kept for good instead:
// RtMidi's JACK code crashes when it unregisters a port of such a server. Kept clients
// are few (one per port open when a server ended) and stay reachable.
void CloseOut(std::unique_ptr<RtMidiOut> out, const std::shared_ptr<ServerRun>& run) {
    if (!out)
        return;
    if (run && run->ended.load()) {
        static std::mutex keptMutex;
        static auto* kept = new std::vector<std::unique_ptr<RtMidiOut>>();
        std::lock_guard<std::mutex> lock(keptMutex);
        kept->push_back(std::move(out));
        return;
    }
    try {
        out->closePort();
    } catch (...) {
    }
    out.reset();
}

class RtMidiPort : public MidiPort {
public:
    RtMidiPort(std::unique_ptr<RtMidiOut> out, std::shared_ptr<ServerRun> run) : out(std::move(out)), run(std::move(run)) {}
    ~RtMidiPort() override { CloseOut(std::move(out), run); }

    bool Send(const uint8_t* bytes, size_t size) override {
        if (run && run->ended.load())
            return false;
        try {
            if (!out->isPortOpen())
                return false;
            out->sendMessage(bytes, size);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    std::unique_ptr<RtMidiOut> out;
    std::shared_ptr<ServerRun> run;
};

// The virtual output port. It lives as long as the MIDI system it was made on, not as
// long as the connections to it, so that what a DAW connected to it stays connected
// while the controls switch their outputs.
class VirtualOutput {
public:
    VirtualOutput(std::unique_ptr<RtMidiOut> out, std::shared_ptr<ServerRun> run)
        : out(std::move(out)), run(std::move(run)) {}
    ~VirtualOutput() { CloseOut(std::move(out), run); }

    bool Send(const uint8_t* bytes, size_t size) {
        if (run && run->ended.load())
            return false;
        std::lock_guard<std::mutex> lock(mutex);
        try {
            out->sendMessage(bytes, size);
            return true;
        } catch (...) {
            return false;
        }
    }

    const std::shared_ptr<ServerRun>& Run() const { return run; }

private:
    std::mutex mutex; // connections made before and after a restart may both send
    std::unique_ptr<RtMidiOut> out;
    std::shared_ptr<ServerRun> run;
};

// What a connection to the virtual port holds: a share of it.
class VirtualPort : public MidiPort {
public:
    explicit VirtualPort(std::shared_ptr<VirtualOutput> output) : output(std::move(output)) {}
    bool Send(const uint8_t* bytes, size_t size) override { return output->Send(bytes, size); }

private:
    std::shared_ptr<VirtualOutput> output;
};

// Lists the JACK MIDI inputs (our outputs) on a client of its own. RtMidi would
// do the same, but while no server runs each of its attempts leaks a buffer, and
// its client never notices a server that went away and came back.
//
// Reaching for a server that is not there costs libjack several milliseconds of
// sleeping, and the lister is asked on every look at the outputs (twice a second,
// on the interface thread, where a touch must never wait). So only the first look
// tries on the caller's thread; while no server runs after that, a thread of the
// lister's own tries again every half second and the next look takes the client it
// made. Contract: List, Run, OurOutputPorts and EnsureConnected on one thread at a
// time (the backend's lock); the attempt thread touches only `pending`.
class JackLister {
public:
    ~JackLister() {
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            stopping = true;
        }
        pendingWake.notify_all();
        if (attempts.joinable())
            attempts.join();
        if (pending.client)
            jack_client_close(pending.client);
        Close();
    }

    bool List(std::vector<std::string>& names) {
        if (client && run->ended.load()) {
            Close();
            StartAttempts();
        }
        if (!client && !triedOnce) {
            triedOnce = true;
            Connection first = Open();
            if (first.client) {
                client = first.client;
                run = std::move(first.run);
            } else {
                StartAttempts();
            }
        }
        if (!client)
            TakePending();
        if (!client)
            return false;
        const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        if (ports) {
            for (const char** p = ports; *p; ++p)
                names.push_back(*p);
            jack_free(ports);
        }
        return true;
    }

    // The run of the server the last List met (null before any).
    const std::shared_ptr<ServerRun>& Run() const { return run; }

    // The full names of this program's device output ports ("ZunoCtrl...:ZunoCtrl
    // Output"), as the server has them now; empty without a server.
    std::vector<std::string> OurOutputPorts() {
        std::vector<std::string> names;
        if (!client || run->ended.load())
            return names;
        const char** ports = jack_get_ports(client, "^ZunoCtrl[^:]*:ZunoCtrl Output$", JACK_DEFAULT_MIDI_TYPE,
                                            JackPortIsOutput);
        if (ports) {
            for (const char** p = ports; *p; ++p)
                names.push_back(*p);
            jack_free(ports);
        }
        return names;
    }

    // Makes sure `from` is connected to `to`. RtMidi connects a port it opens but
    // does not look at the result, and the server refuses a connection to a client
    // that has registered its port but is not active yet (a synthesizer starting at
    // the same moment): the events would go nowhere. So the connection is checked
    // and made again for a short while; false when it never takes.
    bool EnsureConnected(const std::string& from, const std::string& to) {
        if (!client || run->ended.load())
            return false;
        constexpr auto kPatience = std::chrono::milliseconds(500);
        constexpr auto kRetry = std::chrono::milliseconds(10);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            jack_port_t* port = jack_port_by_name(client, from.c_str());
            if (!port)
                return false;
            if (jack_port_connected_to(port, to.c_str()))
                return true;
            const int result = jack_connect(client, from.c_str(), to.c_str());
            if (result == 0 || result == EEXIST)
                return true;
            if (std::chrono::steady_clock::now() >= deadline || run->ended.load())
                return false;
            std::this_thread::sleep_for(kRetry);
        }
    }

private:
    // A client of the server that runs now, with the run it belongs to; no client
    // when no server runs.
    struct Connection {
        jack_client_t* client = nullptr;
        std::shared_ptr<ServerRun> run;
    };

    static Connection Open() {
        SilenceJack();
        Connection made;
        jack_status_t status;
        made.client = jack_client_open(ListerClientName, JackNoStartServer, &status);
        if (!made.client)
            return made;
        made.run = std::make_shared<ServerRun>();
        // The run outlives the client, so the callback never meets a freed one.
        jack_on_shutdown(made.client, OnShutdown, made.run.get());
        // Active, so that the end of the server is reported.
        jack_activate(made.client);
        return made;
    }
    void Close() {
        if (client)
            jack_client_close(client);
        client = nullptr;
    }
    static void OnShutdown(void* serverRun) { static_cast<ServerRun*>(serverRun)->ended = true; }

    // Starts the attempt thread unless it runs already.
    void StartAttempts() {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (attempting || stopping)
            return;
        if (attempts.joinable())
            attempts.join(); // an earlier thread that has made its client and ended
        attempting = true;
        attempts = std::thread([this] { Attempt(); });
    }
    // The attempt thread: every half second, until a client is made or the lister goes.
    void Attempt() {
        std::unique_lock<std::mutex> lock(pendingMutex);
        while (!stopping) {
            if (pendingWake.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping; }))
                break;
            lock.unlock();
            Connection made = Open();
            lock.lock();
            if (made.client) {
                if (stopping) {
                    jack_client_close(made.client);
                } else {
                    pending = std::move(made);
                }
                break;
            }
        }
        attempting = false;
    }
    // Takes the client the attempt thread made, if it has.
    void TakePending() {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (!pending.client)
            return;
        client = pending.client;
        run = std::move(pending.run);
        pending = Connection();
    }

    bool triedOnce = false;
    std::mutex pendingMutex;
    std::condition_variable pendingWake;
    Connection pending;      // guarded by pendingMutex
    bool attempting = false; // guarded by pendingMutex
    bool stopping = false;   // guarded by pendingMutex
    std::thread attempts;
    jack_client_t* client = nullptr;
    std::shared_ptr<ServerRun> run;
};

class RtMidiBackend : public MidiBackend {
public:
    RtMidiBackend() : api(ChooseApi()) {}

    // The system's outputs, then "ZunoCtrl" while the MIDI system runs.
    std::vector<std::string> ListOutputs() override {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> names;
        if (!ListSystemOutputs(names)) {
            // No MIDI system (a JACK server that went away): the virtual port went
            // with it and is made again when it is back.
            virtualOutput.reset();
            return names;
        }
        if (EnsureVirtualOutput())
            names.push_back(VirtualPortName);
        return names;
    }

    std::unique_ptr<MidiPort> OpenOutput(int index) override {
        if (index < 0 || api == RtMidi::UNSPECIFIED)
            return nullptr;
        const auto outputs = ListOutputs();
        if (static_cast<size_t>(index) >= outputs.size())
            return nullptr;
        std::shared_ptr<ServerRun> run;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (virtualOutput && static_cast<size_t>(index) == outputs.size() - 1)
                return std::make_unique<VirtualPort>(virtualOutput);
            if (api == RtMidi::UNIX_JACK)
                run = jackLister.Run();
        }
        const std::string expected = outputs[static_cast<size_t>(index)];
        // Every open port is a client of its own, named after the program.
        auto out = MakeOut(api);
        if (!out)
            return nullptr;
        try {
            // The list may have moved since it was read; open the device by name.
            const unsigned count = out->getPortCount();
            unsigned found = count;
            for (unsigned i = 0; i < count && found == count; ++i)
                if (out->getPortName(i) == expected)
                    found = i;
            std::vector<std::string> before;
            if (found != count) {
                if (run)
                    before = LockedOurOutputPorts();
                out->openPort(found, OutputPortName);
            }
            if (found == count || !out->isPortOpen() || (run && !ConnectedNewPort(before, expected))) {
                CloseOut(std::move(out), run);
                return nullptr;
            }
        } catch (...) {
            CloseOut(std::move(out), run);
            return nullptr;
        }
        return std::make_unique<RtMidiPort>(std::move(out), std::move(run));
    }

private:
    std::vector<std::string> LockedOurOutputPorts() {
        std::lock_guard<std::mutex> lock(mutex);
        return jackLister.OurOutputPorts();
    }

    // After a JACK port was opened to `device`: true when the port that appeared is
    // connected to it (made again for a moment if the server refused it). A port
    // that cannot be told apart from another program's opening at the same time is
    // taken as RtMidi left it.
    bool ConnectedNewPort(const std::vector<std::string>& before, const std::string& device) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> appeared;
        for (const std::string& name : jackLister.OurOutputPorts())
            if (std::find(before.begin(), before.end(), name) == before.end())
                appeared.push_back(name);
        if (appeared.size() != 1)
            return true;
        return jackLister.EnsureConnected(appeared.front(), device);
    }

    // False when there is no MIDI system to list.
    bool ListSystemOutputs(std::vector<std::string>& names) {
        if (api == RtMidi::UNIX_JACK)
            return jackLister.List(names);
        if (!EnsureLister())
            return false;
        try {
            const unsigned count = lister->getPortCount();
            for (unsigned i = 0; i < count; ++i)
                names.push_back(lister->getPortName(i));
        } catch (...) {
            names.clear();
        }
        return true;
    }

    // Makes the virtual port on the MIDI system that runs now (JACK: the server the
    // lister met), once; called with `mutex` held.
    bool EnsureVirtualOutput() {
        std::shared_ptr<ServerRun> run = api == RtMidi::UNIX_JACK ? jackLister.Run() : nullptr;
        if (virtualOutput && virtualOutput->Run() == run)
            return true;
        virtualOutput.reset();
        // A system that refused the port once is not asked again on every look.
        if (virtualRefused && refusedRun == run)
            return false;
        virtualRefused = true;
        refusedRun = run;
        auto out = MakeOut(api);
        if (!out)
            return false;
        // RtMidi reports a failure through the error callback, not by a result.
        bool failed = false;
        try {
            QuietCerr quiet;
            out->setErrorCallback(NoteRtMidiError, &failed);
            out->openVirtualPort(VirtualPortName);
            out->setErrorCallback(IgnoreRtMidiError, nullptr);
        } catch (...) {
            CloseOut(std::move(out), run);
            return false;
        }
        if (failed) {
            CloseOut(std::move(out), run);
            return false;
        }
        virtualOutput = std::make_shared<VirtualOutput>(std::move(out), std::move(run));
        virtualRefused = false;
        refusedRun.reset();
        return true;
    }

    bool EnsureLister() {
        if (!lister && api != RtMidi::UNSPECIFIED)
            lister = MakeOut(api);
        return lister != nullptr;
    }

    RtMidi::Api api;
    std::mutex mutex;
    std::unique_ptr<RtMidiOut> lister; // ALSA
    JackLister jackLister;
    std::shared_ptr<VirtualOutput> virtualOutput;
    bool virtualRefused = false;
    std::shared_ptr<ServerRun> refusedRun; // the run that refused it
};

} // namespace

std::shared_ptr<MidiBackend> CreateSystemMidiBackend() { return std::make_shared<RtMidiBackend>(); }

} // namespace Zuno
