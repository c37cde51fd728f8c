// The MIDI settings through touches on the real panel: output, message type,
// note or controller, channel and velocity, each checked on what the next touch
// sends; the captions and menus per message type and per kind of control; the
// output list when devices come and go.
#include "PropertiesTestSupport.h"

#include "platform/UsbHandler.h"

using namespace ZunoCtrl;
using namespace proptest;

namespace {

// Sets up a control's MIDI output through the subpanel's menus, then presses and releases the
// control and compares the recorded messages with the expected bytes. Messages pile up in the test
// MIDI backend until they are taken, so a test empties it before the touch it wants to measure.
// Nothing is sent without an output, which is why the sending tests begin by picking one. The
// device tests change the backend's output list and check that each control keeps its device
// although the indices move.
class MIDIInfoTest : public PropertiesTest {
protected:
    // Returns a selected pad on output 0 with the subpanel expanded. Row 0 of the output menu
    // means no connection, so row 1 is output 0. The checks are EXPECT because GoogleTest's fatal
    // ASSERT macros need a function that returns void.
    ItemPad* DropPadOnFirstOutput()
    {
        ItemPad* pad = Drop<ItemPad>({400, 900});
        EXPECT_NE(pad, nullptr);
        Expand(midiInfo);
        PickRow(midiInfo->GetDevicesMenu(), 1);  // "Synth A"
        EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiOutIndex(), 0);
        // Drops whatever the setup has sent, so the caller's first check sees just its own
        // messages.
        TakeMidi();
        return pad;
    }
    // Gives the text of every row, hidden ones included.
    std::vector<std::string> Rows(DropDownMenu* menu)
    {
        std::vector<std::string> texts;
        for (const DropDownMenuData& row : menu->GetRows())
            texts.push_back(row.rowText);
        return texts;
    }
};

TEST_F(MIDIInfoTest, ChosenOutputTypeNoteChannelAndVelocityAreWhatTheNextTouchSends)
{
    ItemPad* pad = DropPadOnFirstOutput();
    EXPECT_EQ(ShownText(midiInfo->GetDevicesMenu()), "Synth A");
    PickRow(midiInfo->GetDevicesMenu(), 2);  // "Synth B"
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiOutIndex(), 1);
    // Note and velocity rows start at 0, so the row is the value itself. Channel rows are shifted
    // by the "Any" row in front.
    PickRow(midiInfo->GetNoteMenu(), 62);
    PickRow(midiInfo->GetChannelMenu(), 10);  // channel 10 is 9 on the wire
    PickRow(midiInfo->GetVelocityMenu(), 100);
    // The chosen velocity is kept as the upper end of the unit's range, and that is the value a
    // press sends.
    EXPECT_EQ(pad->GetControlUnit()->GetMax(), 100);
    TakeMidi();
    Press(pad);
    // Takes the full records here, since the output index is needed as well as the bytes.
    auto sent = midi->TakeMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].outputIndex, 1);
    EXPECT_EQ(sent[0].bytes, NoteOn(62, 100, 9));
    Release(pad);
    // The release goes out as a Note On with velocity 0, not as a Note Off.
    EXPECT_EQ(TakeMidi(), std::vector<Bytes>{NoteOn(62, 0, 9)});

    // Control change on every channel: sixteen messages.
    PickRow(midiInfo->GetMessageTypeMenu(), 3);
    ASSERT_EQ(pad->GetControlUnit()->GetSender()->GetMidiMessageType(), MidiMessageType::ControlChange);
    PickRow(midiInfo->GetCcMenu(), 7);
    PickRow(midiInfo->GetChannelMenu(), 0);  // "Any"
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiChannel(), -1);
    Press(pad);
    // "Any" is stored as channel -1 and spreads one press over the wire channels 0 to 15 in rising
    // order. The value is 127 and no longer 100, because picking another message type put the
    // range back to full.
    std::vector<Bytes> expected;
    for (int c = 0; c < 16; ++c)
        expected.push_back(ControlChange(7, 127, c));
    EXPECT_EQ(TakeMidi(), expected);
    Release(pad);

    // No MIDI connection: nothing goes out.
    PickRow(midiInfo->GetDevicesMenu(), 0);
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiOutIndex(), -1);
    EXPECT_EQ(ShownText(midiInfo->GetDevicesMenu()), "No MIDI connection");
    // The messages of the last release were not taken above, so they are cleared before checking
    // that a tap stays silent.
    TakeMidi();
    TapControl(pad);
    EXPECT_TRUE(TakeMidi().empty());
}

TEST_F(MIDIInfoTest, ChangingTheChannelOfAHeldPadReleasesItOnTheOldChannelFirst)
{
    ItemPad* pad = DropPadOnFirstOutput();
    PickRow(midiInfo->GetNoteMenu(), 60);
    // The pad is held with touch id 9, so that the touches that work the menus meanwhile do not
    // count as the same finger.
    Press(pad, 9);
    ASSERT_EQ(TakeMidi(), std::vector<Bytes>{NoteOn(60, 127, 0)});
    // Another finger works the panel while the pad is held.
    PickRow(midiInfo->GetChannelMenu(), 3);
    // The note is ended with the settings it was started with, before the new channel takes
    // effect. Otherwise it would keep sounding on channel 0, where no release would ever reach it.
    EXPECT_EQ(TakeMidi(), std::vector<Bytes>{NoteOn(60, 0, 0)});
    Release(pad, 9);
    EXPECT_TRUE(TakeMidi().empty()) << "the release was sent already";

    // The same for the note and the message type, read in one go at the end. The press uses wire
    // channel 2 from row 3. Picking note 64 ends note 60 at once, so neither the change of type
    // nor lifting the finger adds a message.
    Press(pad, 9);
    PickRow(midiInfo->GetNoteMenu(), 64);
    PickRow(midiInfo->GetMessageTypeMenu(), 3);
    Release(pad, 9);
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{NoteOn(60, 127, 2), NoteOn(60, 0, 2)}));
}

TEST_F(MIDIInfoTest, RepickingTheTypeInUseKeepsTheVelocityAndANewTypeShowsTheVelocityInUse)
{
    ItemPad* pad = DropPadOnFirstOutput();
    PickRow(midiInfo->GetVelocityMenu(), 90);
    ASSERT_EQ(pad->GetControlUnit()->GetMax(), 90);
    // Picking the row already in use must not count as a change of type, which would put the
    // velocity back to 127.
    PickRow(midiInfo->GetMessageTypeMenu(), 0);  // Note On again
    EXPECT_EQ(pad->GetControlUnit()->GetMax(), 90);
    EXPECT_EQ(midiInfo->GetVelocityMenu()->GetSelectedIndex(), 90);

    // The menu has to follow the reset: showing 90 while the unit sends 127 would mislead the
    // user.
    PickRow(midiInfo->GetMessageTypeMenu(), 4);  // Program Change: the range starts anew
    EXPECT_EQ(pad->GetControlUnit()->GetMax(), 127);
    EXPECT_EQ(midiInfo->GetVelocityMenu()->GetSelectedIndex(), 127);
}

// What the subpanel shows for one message type. typeRow is the row in the type menu. The two
// captions are compared just when their shown flag is set, so they are left empty otherwise.
struct CaptionCase {
    const char* name;
    int typeRow;
    bool controlShown;
    const char* controlCaption;
    const char* menuShown;  // "cc", "note" or ""
    bool velocityShown;
    const char* velocityCaption;
};

class CaptionsByType : public MIDIInfoTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionsByType, OfAPad)
{
    const CaptionCase& c = GetParam();
    DropPadOnFirstOutput();
    PickRow(midiInfo->GetMessageTypeMenu(), c.typeRow);
    EXPECT_TRUE(midiInfo->GetDevicesMenu()->isVisible());
    EXPECT_TRUE(midiInfo->GetMessageTypeMenu()->isVisible());
    EXPECT_TRUE(midiInfo->GetChannelMenu()->isVisible());
    EXPECT_EQ(midiInfo->GetControlLabel()->isVisible(), c.controlShown);
    if (c.controlShown) {
        EXPECT_EQ(midiInfo->GetControlLabel()->GetText(), c.controlCaption);
    }
    // menuShown is a plain character pointer; it is wrapped in a string so that the text is
    // compared and not the address.
    EXPECT_EQ(midiInfo->GetCcMenu()->isVisible(), std::string(c.menuShown) == "cc");
    EXPECT_EQ(midiInfo->GetNoteMenu()->isVisible(), std::string(c.menuShown) == "note");
    EXPECT_FALSE(midiInfo->GetOctaveMenu()->isVisible());
    EXPECT_EQ(midiInfo->GetVelocityMenu()->isVisible(), c.velocityShown);
    EXPECT_EQ(midiInfo->GetVelocityLabel()->isVisible(), c.velocityShown);
    if (c.velocityShown) {
        EXPECT_EQ(midiInfo->GetVelocityLabel()->GetText(), c.velocityCaption);
        EXPECT_TRUE(midiInfo->GetVelocityMenu()->isEnabled()) << "a pad sets its velocity";
    }
}

// The rows follow the order of the type menu, 0 to 6. Aftertouch and Program Change carry one
// value and no note or controller number, so the control caption and its menus go. Poly key
// pressure is sent for a single note and keeps the note menu. Pitch Bend shows neither part.
INSTANTIATE_TEST_SUITE_P(
    Types, CaptionsByType,
    ::testing::Values(CaptionCase{"NoteOn", 0, true, "NOTE", "note", true, "VELOCITY"},
                      CaptionCase{"NoteOff", 1, true, "NOTE", "note", true, "VELOCITY"},
                      CaptionCase{"Aftertouch", 2, false, "", "", true, "PRESSURE"},
                      CaptionCase{"ControlChange", 3, true, "CONTROL CHANGE", "cc", true, "VALUE"},
                      CaptionCase{"ProgramChange", 4, false, "", "", true, "PROGRAM"},
                      CaptionCase{"PolyKeyPressure", 5, true, "PRESSURE", "note", true, "PRESSURE"},
                      CaptionCase{"PitchBend", 6, false, "", "", false, ""}),
    [](const ::testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

TEST_F(MIDIInfoTest, ASliderOnControlChangeShowsItsLiveValueGreyed)
{
    ItemSlider* slider = Drop<ItemSlider>({400, 900});
    Expand(midiInfo);
    PickRow(midiInfo->GetMessageTypeMenu(), 3);
    EXPECT_EQ(midiInfo->GetControlLabel()->GetText(), "CONTROL CHANGE");
    EXPECT_TRUE(midiInfo->GetCcMenu()->isVisible());
    EXPECT_EQ(midiInfo->GetVelocityLabel()->GetText(), "VALUE");
    // The slider's position sets the value, so the menu merely displays it. Row n stands for value
    // n, which makes the selected index equal to the live value.
    EXPECT_FALSE(midiInfo->GetVelocityMenu()->isEnabled());
    EXPECT_EQ(midiInfo->GetVelocityMenu()->getBackgroundColor(), zeng::Color3B(166, 166, 166));
    EXPECT_EQ(midiInfo->GetVelocityMenu()->GetSelectedIndex(), slider->GetControlUnit()->GetValue());
    // A greyed menu does not open, by itself or by its caption.
    harness->tap(At(midiInfo->GetVelocityMenu()));
    harness->advanceSeconds(0.2f);
    EXPECT_FALSE(midiInfo->GetVelocityMenu()->IsOpen());
    harness->tap(At(midiInfo->GetVelocityLabel()->GetLabel()));
    harness->advanceSeconds(0.2f);
    EXPECT_FALSE(midiInfo->GetVelocityMenu()->IsOpen());
}

TEST_F(MIDIInfoTest, AKeyboardChoosesItsOctaveAndOffersNoMessageType)
{
    ItemKeyboard* keyboard = Drop<ItemKeyboard>({400, 700});
    ASSERT_NE(keyboard, nullptr);
    Expand(midiInfo);
    EXPECT_FALSE(midiInfo->GetMessageTypeMenu()->isVisible());
    EXPECT_FALSE(midiInfo->GetMessageTypeLabel()->isVisible());
    EXPECT_EQ(midiInfo->GetControlLabel()->GetText(), "OCTAVE");
    ASSERT_TRUE(midiInfo->GetOctaveMenu()->isVisible());
    EXPECT_FALSE(midiInfo->GetNoteMenu()->isVisible());
    EXPECT_EQ(Rows(midiInfo->GetOctaveMenu()),
              (std::vector<std::string>{"-1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_FALSE(midiInfo->GetVelocityMenu()->isEnabled());
    // The list starts at "-1", so the stored octave is the row index and one more than the text:
    // row 5 is stored as 5 and reads "4".
    PickRow(midiInfo->GetOctaveMenu(), 5);
    EXPECT_EQ(keyboard->GetOctave(), 5);
    EXPECT_EQ(ShownText(midiInfo->GetOctaveMenu()), "4");
    // The control caption opens the octave menu.
    TapCaption(midiInfo->GetControlLabel());
    EXPECT_TRUE(midiInfo->GetOctaveMenu()->IsOpen());
}

TEST_F(MIDIInfoTest, MenuRowsAndControllerNames)
{
    DropDownMenu* notes = midiInfo->GetNoteMenu();
    ASSERT_EQ(notes->GetRows().size(), 128u) << "every note up to 127";
    // A row's name is its remainder by 12 and its octave is the row divided by 12, minus 1. Row 60
    // gives C and 5 - 1 = 4; row 127 is 10 * 12 + 7, so G and octave 9.
    struct {
        int row;
        const char* text;
    } noteRows[] = {{0, "C-1"}, {11, "B-1"}, {12, "C0"}, {60, "C4"}, {126, "F#9"}, {127, "G9"}};
    for (auto& r : noteRows)
        EXPECT_EQ(notes->GetRows()[size_t(r.row)].rowText, r.text);

    DropDownMenu* cc = midiInfo->GetCcMenu();
    // The list ends at 119 because MIDI reserves the controller numbers from 120 up for channel
    // mode messages.
    ASSERT_EQ(cc->GetRows().size(), 120u);
    EXPECT_EQ(cc->GetRows()[0].rowText, "CC: 0 - Bank");
    EXPECT_EQ(cc->GetRows()[3].rowText, "CC: 3");
    EXPECT_EQ(cc->GetRows()[119].rowText, "CC: 119");
    // The names bring their own " - ", so a controller without one leaves its row ending at the
    // number, as "CC: 3" does. The lookup also has to answer numbers outside the menu, such as 120
    // and -1, with an empty text.
    struct {
        int cc;
        const char* name;
    } names[] = {{0, " - Bank"}, {1, " - Mod Wheel"}, {2, " - Breath"}, {3, ""}, {4, " - Foot"},
                 {5, " - Portamento"}, {7, " - Volume"}, {8, " - Balance"}, {10, " - Pan"},
                 {11, " - Expression"}, {64, " - Damper on/off"}, {65, " - Portamento on/off"},
                 {66, " - Sostenuto on/off"}, {67, " - Soft Pedal on/off"}, {68, " - Legato on/off"},
                 {69, " - Hold on/off"}, {70, ""}, {120, ""}, {-1, ""}};
    for (auto& n : names)
        EXPECT_EQ(MIDIInfo::GetCCName(n.cc), n.name) << n.cc;

    EXPECT_EQ(Rows(midiInfo->GetChannelMenu()).front(), "Any");
    EXPECT_EQ(Rows(midiInfo->GetChannelMenu()).back(), "16");
    // Sixteen channels and "Any".
    EXPECT_EQ(Rows(midiInfo->GetChannelMenu()).size(), 17u);
    EXPECT_EQ(Rows(midiInfo->GetVelocityMenu()).size(), 128u);
    EXPECT_EQ(Rows(midiInfo->GetMessageTypeMenu()),
              (std::vector<std::string>{"Note On", "Note Off", "Aftertouch", "Control Change", "Program Change",
                                        "PolyKeyPressure", "Pitch Bend"}));
    EXPECT_EQ(Rows(midiInfo->GetDevicesMenu()), (std::vector<std::string>{"No MIDI connection", "Synth A", "Synth B"}));
}

TEST_F(MIDIInfoTest, ChannelRowsMapToChannels)
{
    ItemPad* pad = DropPadOnFirstOutput();
    // Both ends of the rule that the channel is the row minus one: row 16 gives 15, the highest on
    // the wire, and row 0 gives -1 for all channels.
    PickRow(midiInfo->GetChannelMenu(), 16);
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiChannel(), 15);
    PickRow(midiInfo->GetChannelMenu(), 0);
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiChannel(), -1);
}

TEST_F(MIDIInfoTest, TheDevicesCaptionLooksForNewDevicesTheListItselfDoesNot)
{
    Drop<ItemPad>({400, 900});
    Expand(midiInfo);
    // Changes just what the backend reports; nothing tells the panel about it.
    midi->SetOutputs({"Synth A", "Synth B", "USB Keys"});
    harness->tap(At(midiInfo->GetDevicesMenu()));
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(midiInfo->GetDevicesMenu()->IsOpen());
    // The "No MIDI connection" row and the two outputs known before.
    EXPECT_EQ(midiInfo->GetDevicesMenu()->GetNumItems(), 3) << "the list itself looks for nothing";
    // The caption looks: the list is rebuilt and shown open again.
    TapCaption(midiInfo->GetDevicesLabel());
    EXPECT_TRUE(midiInfo->GetDevicesMenu()->IsOpen());
    EXPECT_EQ(Rows(midiInfo->GetDevicesMenu()).back(), "USB Keys");
    // Four rows of 32 each: the open list has grown to hold the new device and was not left at its
    // old height.
    EXPECT_FLOAT_EQ(midiInfo->GetDevicesMenu()->getContentSize().height, 4 * 32.0f);
}

TEST_F(MIDIInfoTest, OutputsFollowTheirDevicesWhenTheListChanges)
{
    ItemPad* pad = DropPadOnFirstOutput();
    PickRow(midiInfo->GetDevicesMenu(), 2);  // "Synth B"
    ItemPad* other = Drop<ItemPad>({600, 900});
    other->GetControlUnit()->GetSender()->SetMidiOutIndex(0);  // "Synth A"
    // Dropping the second pad selected it, so the first is selected again; the menu checked below
    // shows the output of the selected control.
    TapControl(pad);
    ASSERT_EQ(panel->GetSelectedItem(), pad);
    // Remembered to show that renumbering the outputs does not close and open a port again.
    const int opened = midi->OpenCount();

    // A device plugged in before the others; the list is rebuilt.
    midi->SetOutputs({"USB Keys", "Synth A", "Synth B"});
    // This call makes the list be read again. Outputs are matched by name: Synth A moves from
    // index 0 to 1 and Synth B from 1 to 2, and the controls on them must move along.
    zuno::UsbHandler::TryOpeningFirstUsbDevice();
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiOutIndex(), 2);
    EXPECT_EQ(other->GetControlUnit()->GetSender()->GetMidiOutIndex(), 1);
    EXPECT_EQ(ShownText(midiInfo->GetDevicesMenu()), "Synth B") << "the output in use";
    EXPECT_EQ(midi->OpenCount(), opened) << "nothing reopened";
    TakeMidi();
    TapControl(pad);
    auto sent = midi->TakeMessages();
    // One message for the press and one for the release.
    ASSERT_EQ(sent.size(), 2u);
    // The backend reports the index the port had when it was opened, so 1 here and 2 in the sender
    // mean the same device.
    EXPECT_EQ(sent[0].outputIndex, 1) << "still the port opened on Synth B";

    // Picking the row in use does not reopen the output.
    PickRow(midiInfo->GetDevicesMenu(), 3);
    EXPECT_EQ(midi->OpenCount(), opened);
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiOutIndex(), 2);

    // Synth B unplugged: its controls have no output; the others follow.
    midi->SetOutputs({"USB Keys", "Synth A"});
    zuno::UsbHandler::TryOpeningFirstUsbDevice();
    // A control whose device is gone must drop to -1. Keeping index 2 would point past the end of
    // the new list, and sliding to a neighbour would send to the wrong device.
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiOutIndex(), -1);
    EXPECT_EQ(other->GetControlUnit()->GetSender()->GetMidiOutIndex(), 1);
    EXPECT_EQ(ShownText(midiInfo->GetDevicesMenu()), "No MIDI connection");
}

TEST_F(MIDIInfoTest, AListChangeWhileTheOutputMenuIsOpenClosesItAndKeepsTheOutput)
{
    ItemPad* pad = DropPadOnFirstOutput();
    harness->tap(At(midiInfo->GetDevicesMenu()));
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(midiInfo->GetDevicesMenu()->IsOpen());
    // The new device comes last, so Synth A keeps index 0 and a changed output could come just
    // from a wrongly applied row.
    midi->SetOutputs({"Synth A", "Synth B", "Synth C"});
    zuno::UsbHandler::TryOpeningFirstUsbDevice();
    harness->advanceSeconds(0.2f);
    EXPECT_FALSE(midiInfo->GetDevicesMenu()->IsOpen());
    // The "No MIDI connection" row and three outputs.
    EXPECT_EQ(midiInfo->GetDevicesMenu()->GetNumItems(), 4);
    EXPECT_EQ(ShownText(midiInfo->GetDevicesMenu()), "Synth A");
    // The next tap opens the new list; it does not apply "No MIDI connection".
    harness->tap(At(midiInfo->GetDevicesMenu()));
    harness->advanceSeconds(0.2f);
    EXPECT_TRUE(midiInfo->GetDevicesMenu()->IsOpen());
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiOutIndex(), 0);
}

TEST_F(MIDIInfoTest, AStoredValueNoRowShowsStaysUntilARowIsPicked)
{
    ItemPad* pad = DropPadOnFirstOutput();
    PickRow(midiInfo->GetMessageTypeMenu(), 3);
    // The controller menu ends at 119, so no row matches 121. The value is set on the sender
    // directly, as the menu could not do it, and the refresh makes the panel read it.
    pad->GetControlUnit()->GetSender()->SetMidiControl(121);
    panel->Update(nullptr, EVENT_REFRESH);
    // The menu shows no text instead of the nearest row, and filling it must not write a row's
    // value back into the sender.
    EXPECT_TRUE(ShownText(midiInfo->GetCcMenu()).empty());
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiControl(), 121);
    PickRow(midiInfo->GetCcMenu(), 1);
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiControl(), 1);
}

} // namespace
