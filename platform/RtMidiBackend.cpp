// The system MIDI backend on RtMidi: the ALSA sequencer where it works, else JACK.
// RtMidi reports problems by printing and throwing; both are kept inside this file.
#include "platform/MidiBackend.h"

#include <rtmidi/RtMidi.h>
#include <jack/jack.h>

#include <unistd.h>

#include <atomic>
#include <iostream>
#include <streambuf>

namespace Zuno {

namespace {

constexpr const char* ClientName = "ZunoCtrl";
constexpr const char* OutputPortName = "ZunoCtrl Output";

void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}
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

class RtMidiPort : public MidiPort {
public:
    explicit RtMidiPort(std::unique_ptr<RtMidiOut> out) : out(std::move(out)) {}
    ~RtMidiPort() override {
        try {
            out->closePort();
        } catch (...) {
        }
    }

    bool Send(const uint8_t* bytes, size_t size) override {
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
};

// Lists the JACK MIDI inputs (our outputs) on a client of its own. RtMidi would
// do the same, but while no server runs each of its attempts leaks a buffer, and
// its client never notices a server that went away and came back.
class JackLister {
public:
    ~JackLister() { Close(); }

    bool List(std::vector<std::string>& names) {
        if (client && gone.load())
            Close();
        if (!client && !Open())
            return false;
        const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        if (ports) {
            for (const char** p = ports; *p; ++p)
                names.push_back(*p);
            jack_free(ports);
        }
        return true;
    }

private:
    bool Open() {
        SilenceJack();
        jack_status_t status;
        client = jack_client_open(ClientName, JackNoStartServer, &status);
        if (!client)
            return false;
        gone = false;
        jack_on_shutdown(client, OnShutdown, this);
        // Active, so that the end of the server is reported.
        jack_activate(client);
        return true;
    }
    void Close() {
        if (client)
            jack_client_close(client);
        client = nullptr;
    }
    static void OnShutdown(void* self) { static_cast<JackLister*>(self)->gone = true; }

    jack_client_t* client = nullptr;
    std::atomic<bool> gone{false};
};

class RtMidiBackend : public MidiBackend {
public:
    RtMidiBackend() : api(ChooseApi()) {}

    std::vector<std::string> ListOutputs() override {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> names;
        if (api == RtMidi::UNIX_JACK) {
            jackLister.List(names);
            return names;
        }
        if (!EnsureLister())
            return names;
        try {
            const unsigned count = lister->getPortCount();
            for (unsigned i = 0; i < count; ++i)
                names.push_back(lister->getPortName(i));
        } catch (...) {
            names.clear();
        }
        return names;
    }

    std::unique_ptr<MidiPort> OpenOutput(int index) override {
        if (index < 0 || api == RtMidi::UNSPECIFIED)
            return nullptr;
        const auto outputs = ListOutputs();
        if (static_cast<size_t>(index) >= outputs.size())
            return nullptr;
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
            if (found == count)
                return nullptr;
            out->openPort(found, OutputPortName);
            if (!out->isPortOpen())
                return nullptr;
        } catch (...) {
            return nullptr;
        }
        return std::make_unique<RtMidiPort>(std::move(out));
    }

private:
    bool EnsureLister() {
        if (!lister && api != RtMidi::UNSPECIFIED)
            lister = MakeOut(api);
        return lister != nullptr;
    }

    RtMidi::Api api;
    std::mutex mutex;
    std::unique_ptr<RtMidiOut> lister; // ALSA
    JackLister jackLister;
};

} // namespace

std::shared_ptr<MidiBackend> CreateSystemMidiBackend() { return std::make_shared<RtMidiBackend>(); }

} // namespace Zuno
