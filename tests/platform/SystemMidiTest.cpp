// The system MIDI backend on a machine where no MIDI service runs.
#include "platform/MidiBackend.h"
#include "platform/MidiOutConnection.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace Zuno;

namespace {

TEST(SystemMidi, WithoutServiceThereAreNoOutputsAndNothingIsPrinted) {
    // No JACK server by this name runs; these machines have no ALSA sequencer.
    const std::string server = "zuno-absent-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    SetMidiBackend(nullptr);

    struct Menu : MidiDeviceMenuListener {
        int calls = 0;
        void UpdateMIDIDevicesMenu() override { ++calls; }
    } menu;

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    MidiOutConnection::AttachMidiDeviceMenuListener(&menu);
    // The watcher keeps looking; a leak per look would show under the leak checker.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(MidiOutConnection::GetNumAvailableOutputs(), 0);
        MidiDeviceWatcher::PollNow();
    }
    EXPECT_EQ(MidiOutConnection::GetOutputName(0), "");
    EXPECT_EQ(MidiOutConnection::Create(0), nullptr);
    MidiOutConnection::AttachMidiDeviceMenuListener(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(menu.calls, 0);
}

} // namespace
