// A real OSC receiver (oscdump) gets the bundle a sender sends to loopback.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "control/MultiSender.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/LoopbackReceiver.h"

namespace ZunoCtrl::testing {
namespace {

using testsupport::ChildProcess;

TEST(OscPeerTest, OscDumpReceivesTheNoteOnBundle)
{
    const std::string expected = "/noteon/0/ ii 60 127";
    std::string printed;
    bool received = false;
    // A port can be taken between the look and oscdump's bind: try a few.
    for (int attempt = 0; attempt < 3 && !received; ++attempt) {
        const int port = testsupport::FreeUdpPort();
        ASSERT_GT(port, 0);
        ChildProcess dump({"oscdump", "-L", std::to_string(port)}, ChildProcess::Output::CaptureWithErrors);
        ASSERT_TRUE(dump.Started());

        MultiSender sender;
        sender.SetMidiControl(60);
        sender.SetOscIp("127.0.0.1");
        sender.SetOscPort(port);
        sender.SetOscEnabled(true);

        // oscdump gives no sign when it listens: send until it prints, for a few seconds.
        printed.clear();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline && dump.Running()) {
            sender.SendValue(127);
            dump.ReadInto(printed, std::chrono::milliseconds(100));
            if (printed.find('\n') != std::string::npos)
                break;
        }
        dump.ReadInto(printed, std::chrono::milliseconds(100));
        received = printed.find(expected) != std::string::npos;
        // Another try only when oscdump could not take the port.
        if (!received && dump.Running())
            break;
    }
    ASSERT_TRUE(received) << "oscdump printed: " << printed;
    // Each line is the bundle's time tag and then the message, nothing else.
    const std::string firstLine = printed.substr(0, printed.find('\n'));
    ASSERT_GE(firstLine.size(), expected.size());
    EXPECT_EQ(firstLine.substr(firstLine.size() - expected.size()), expected) << firstLine;
}

} // namespace
} // namespace ZunoCtrl::testing
