// Opening the first USB device on the desktop: the outputs are looked at again
// at once, so a device plugged in since the last look is listed and the
// device-list listener hears of it before the call returns.
#include "platform/MidiBackend.h"
#include "platform/MidiOutConnection.h"
#include "platform/UsbHandler.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct CountingMenuListener : Zuno::MidiDeviceMenuListener {
    int calls = 0;
    int outputsSeen = -1;
    void UpdateMIDIDevicesMenu() override
    {
        ++calls;
        outputsSeen = Zuno::MidiOutConnection::GetNumAvailableOutputs();
    }
};

class UsbHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = std::make_shared<Zuno::RecordingMidiBackend>(std::vector<std::string>{"Synth A"});
        Zuno::SetMidiBackend(backend);
        Zuno::MidiOutConnection::AttachMidiDeviceMenuListener(&listener);
        Zuno::MidiDeviceWatcher::PollNow();
        listener.calls = 0;
    }
    void TearDown() override
    {
        Zuno::MidiOutConnection::AttachMidiDeviceMenuListener(nullptr);
        Zuno::SetMidiBackend(nullptr);
    }

    std::shared_ptr<Zuno::RecordingMidiBackend> backend;
    CountingMenuListener listener;
};

TEST_F(UsbHandlerTest, ADevicePluggedInSinceTheLastLookIsListedAtOnce)
{
    backend->SetOutputs({"Synth A", "USB Keys"});
    EXPECT_TRUE(zuno::UsbHandler::TryOpeningFirstUsbDevice());
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.outputsSeen, 2);
    EXPECT_EQ(Zuno::MidiOutConnection::GetOutputName(1), "USB Keys");
}

TEST_F(UsbHandlerTest, NoChangeTellsNobodyAndNoOutputReportsFalse)
{
    EXPECT_TRUE(zuno::UsbHandler::TryOpeningFirstUsbDevice());
    EXPECT_EQ(listener.calls, 0);
    backend->SetOutputs({});
    EXPECT_FALSE(zuno::UsbHandler::TryOpeningFirstUsbDevice());
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.outputsSeen, 0);
}

} // namespace
