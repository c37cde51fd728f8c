#pragma once
// The fixture of the control tests: it installs the recording MIDI backend and a host
// resolver of the tests' own, captures alerts, gives the sensor API test sources
// instead of the microphone, and checks that every attached unit was detached.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/ControlUnit.h"
#include "platform/Alert.h"
#include "platform/MidiBackend.h"
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"
#include "testsupport/ExpectedOsc.h"
#include "testsupport/LoopbackReceiver.h"
#include "testsupport/TestHostResolver.h"

namespace ZunoCtrl::testing {

using testsupport::Bytes;
using testsupport::ExpectedBundle;
using testsupport::LoopbackReceiver;

// Points a sender's OSC at the receiver and enables it (never the built-in address).
inline void EnableOscTo(MultiSender& sender, const LoopbackReceiver& receiver)
{
    sender.SetOscIp(receiver.Address());
    sender.SetOscPort(receiver.Port());
    sender.SetOscEnabled(true);
}

class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        midi = std::make_shared<Zuno::RecordingMidiBackend>();
        Zuno::SetMidiBackend(midi);
        zuno::SetAlertHandler([this](const std::string& text) { alerts.push_back(text); });
        audio = std::make_shared<zuno::TestSensorSource>(zuno::AudioInput);
        proximity = std::make_shared<zuno::TestSensorSource>(zuno::Proximity);
        zuno::SetSensorSource(zuno::AudioInput, audio);
        zuno::SetSensorSource(zuno::Proximity, proximity);
        // Readings an earlier test left with the harvester would reach this test's
        // listeners; tests that feed a listener themselves stand in for the harvester.
        EXPECT_TRUE(zuno::WaitForSensorDeliveries(5000));
    }

    void TearDown() override
    {
        // Every test detaches what it attached.
        EXPECT_TRUE(ControlUnit::activeItemsUnits.empty());
        EXPECT_TRUE(ControlUnit::activeUnits.empty());
        EXPECT_TRUE(zuno::WaitForSensorDeliveries(5000));
        zuno::SetAlertHandler({});
        zuno::SetSensorSource(zuno::AudioInput, nullptr);
        zuno::SetSensorSource(zuno::Proximity, nullptr);
    }

    // The bytes of every recorded MIDI message, in order, and then forgets them.
    std::vector<Bytes> TakeMidi()
    {
        std::vector<Bytes> out;
        for (auto& m : midi->TakeMessages())
            out.push_back(m.bytes);
        return out;
    }

    std::shared_ptr<Zuno::RecordingMidiBackend> midi;
    std::shared_ptr<zuno::TestSensorSource> audio;
    std::shared_ptr<zuno::TestSensorSource> proximity;
    std::vector<std::string> alerts;
    // Host names a test gives its senders are answered here, never by a name server.
    testsupport::ScopedTestHostResolver resolver;
};

} // namespace ZunoCtrl::testing
