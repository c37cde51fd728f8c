// The OSC settings through touches on the real panel: the switch, the port and
// address fields, the OSC address shown, and the datagram the next touch sends
// (to a socket on 127.0.0.1 only).
#include "PropertiesTestSupport.h"

#include "testsupport/ExpectedOsc.h"
#include "testsupport/LoopbackReceiver.h"

using namespace ZunoCtrl;
using namespace proptest;

namespace {

// Adds typing to the shared fixture, so that text reaches the OSC fields by the same touches a
// user makes.
class OSCInfoTest : public PropertiesTest {
protected:
    // Goes through the caption because a touch there attaches the keyboard to the matching field.
    // Callers read the sender straight afterwards, so the text has to be committed by the time
    // this returns.
    void TypeInto(TextWithBackground* caption, const std::string& text)
    {
        TapCaption(caption);
        Type(text);
    }
};

TEST_F(OSCInfoTest, TheSwitchTurnsOscOnAndOff)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    MultiSender* sender = pad->GetControlUnit()->GetSender();
    // Never towards the built-in address.
    sender->SetOscIp("127.0.0.1");
    EXPECT_EQ(osc->GetToggle()->getNormalFile(), "btnOFFSimple.png");
    EXPECT_EQ(osc->GetToggle()->getPressedFile(), "btnONSimple.png");
    Tap(osc->GetToggle());
    EXPECT_TRUE(sender->IsOscEnabled());
    EXPECT_EQ(osc->GetToggle()->getNormalFile(), "btnONSimple.png");
    Tap(osc->GetToggle());
    EXPECT_FALSE(sender->IsOscEnabled());
    EXPECT_EQ(osc->GetToggle()->getNormalFile(), "btnOFFSimple.png");
}

TEST_F(OSCInfoTest, TypedAddressAndPortReachTheSocketAndTheAddressShown)
{
    // The receiver comes first because its port is known only at run time and is typed into the
    // port field below.
    ZunoCtrl::testsupport::LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Ok());
    ItemPad* pad = Drop<ItemPad>({400, 900});
    MultiSender* sender = pad->GetControlUnit()->GetSender();
    Expand(osc);
    EXPECT_EQ(osc->GetPortInput()->GetText(), "5555");
    EXPECT_EQ(osc->GetIpInput()->GetText(), "192.168.1.100");
    EXPECT_EQ(osc->GetTagValueLabel()->GetText(), "/noteon/0/");

    // Address and port are both typed while OSC is still off, so nothing is sent towards the
    // default address.
    TypeInto(osc->GetIpLabel(), "127.0.0.1");
    EXPECT_EQ(sender->GetOscIp(), "127.0.0.1");
    TypeInto(osc->GetPortLabel(), std::to_string(receiver.Port()));
    EXPECT_EQ(sender->GetOscPort(), receiver.Port());
    Tap(osc->GetToggle());
    ASSERT_TRUE(sender->IsOscEnabled());

    TapControl(pad);
    auto press = receiver.Receive();
    ASSERT_TRUE(press.has_value());
    EXPECT_EQ(*press, ZunoCtrl::testsupport::ExpectedBundle("/noteon/0/", 0, 127));
    // Drains whatever else the first touch sent. Otherwise the next Receive could return a
    // leftover instead of the datagram of the second touch.
    receiver.ReceiveAll();

    // A MIDI change shows in the OSC address at once.
    Expand(midiInfo);
    PickRow(midiInfo->GetMessageTypeMenu(), 3);
    PickRow(midiInfo->GetChannelMenu(), 0);
    EXPECT_EQ(osc->GetTagValueLabel()->GetText(), "/control/Any/");
    TapControl(pad);
    auto next = receiver.Receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, ZunoCtrl::testsupport::ExpectedBundle("/control/Any/", 0, 127));
}

struct PortCase {
    const char* typed;
    int stored;  // -1: the old port stays
};

class PortField : public OSCInfoTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortField, AcceptsUdpPortsOnly)
{
    const PortCase& c = GetParam();
    ItemPad* pad = Drop<ItemPad>({400, 900});
    MultiSender* sender = pad->GetControlUnit()->GetSender();
    // 6000 is none of the accepted values in the table, so a kept port can't be mistaken for a
    // newly stored one. The default 5555 would hide a failure in the "5555x" case.
    sender->SetOscPort(6000);
    // SetOscPort goes past the panel, so the refresh lets the fields pick up 6000 before anything
    // is typed.
    panel->Update(nullptr, EVENT_REFRESH);
    Expand(osc);
    TypeInto(osc->GetPortLabel(), c.typed);
    // A rejected text such as "65536" has stored = -1, so 6000 is expected in both the sender and
    // the field.
    const int expected = c.stored < 0 ? 6000 : c.stored;
    EXPECT_EQ(sender->GetOscPort(), expected);
    EXPECT_EQ(osc->GetPortInput()->GetText(), std::to_string(expected)) << "the field shows the port in use";
}

// Leading blanks and a plus sign are skipped and reading stops at the first non-digit: "  42abc"
// gives 42. The result must lie in 1 to 65535. Test names use the index because the texts hold
// characters that a test name can't.
INSTANTIATE_TEST_SUITE_P(Texts, PortField,
                         ::testing::Values(PortCase{"9000", 9000}, PortCase{"  42abc", 42}, PortCase{"5555x", 5555},
                                           PortCase{"+80", 80}, PortCase{"1", 1}, PortCase{"65535", 65535},
                                           PortCase{"65536", -1}, PortCase{"99999999999999", -1},
                                           PortCase{"0", -1}, PortCase{"-5", -1}, PortCase{"", -1},
                                           PortCase{"abc", -1}, PortCase{" ", -1}),
                         [](const ::testing::TestParamInfo<PortCase>& info) { return "Text" + std::to_string(info.index); });

TEST_F(OSCInfoTest, AnEmptyAddressIsStoredAsTyped)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    Expand(osc);
    // Unlike the port, the address has no fallback: empty text replaces the old value.
    TypeInto(osc->GetIpLabel(), "");
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetOscIp(), "");
}

TEST_F(OSCInfoTest, CaptionsOpenTheKeyboardOnTheirFieldsTheTagCaptionDoesNothing)
{
    Drop<ItemPad>({400, 900});
    Expand(osc);
    TapCaption(osc->GetIpLabel());
    EXPECT_EQ(zeng::TextField::getAttachedField(), osc->GetIpInput()->GetTextField());
    TapCaption(osc->GetPortLabel());
    EXPECT_EQ(zeng::TextField::getAttachedField(), osc->GetPortInput()->GetTextField());
    TapCaption(osc->GetTagLabel());
    // The port field was attached a moment before, so null shows that this tap also closed the
    // keyboard.
    EXPECT_EQ(zeng::TextField::getAttachedField(), nullptr);
}

TEST_F(OSCInfoTest, HiddenWithoutASelectedControl)
{
    EXPECT_FALSE(osc->isVisible());
    ItemPad* pad = Drop<ItemPad>({400, 900});
    EXPECT_TRUE(osc->isVisible());
    // Removing the selected control leaves nothing selected, which hides the sub-panel again and
    // leaves its switch showing off.
    canvas->RemoveControl(pad);
    EXPECT_FALSE(osc->isVisible());
    EXPECT_EQ(osc->GetToggle()->getNormalFile(), "btnOFFSimple.png");
}

TEST_F(OSCInfoTest, ParsePortRule)
{
    EXPECT_EQ(OSCInfo::ParsePort("\t\n 7"), 7);
    EXPECT_EQ(OSCInfo::ParsePort("12 34"), 12);
    // One sign is accepted, so the second minus is a non-digit with no number before it. A lone
    // "+" fails for the same lack of digits.
    EXPECT_EQ(OSCInfo::ParsePort("--1"), std::nullopt);
    EXPECT_EQ(OSCInfo::ParsePort("+"), std::nullopt);
}

} // namespace
