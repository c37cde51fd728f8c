// The patch document: the bytes written for a canvas, what reading gives back, and
// what reading does with documents that are malformed or carry values outside their
// ranges.
#include "patch/PatchDocument.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "GermanLocale.h"
#include "PatchTestSupport.h"
#include "control/ControlUnitDsp.h"
#include "patch/PatchXmlDocument.h"

namespace ZunoCtrl {
namespace {

using testing::ReadFixture;
using testing::RecordsGuard;
using testing::ReplaceFirst;

// Sets the MIDI side of a unit through its public setters. The unit must have a sender, because
// the pointer is followed unchecked. With the default output of -1 no output is chosen.
void Apply(ControlUnit& unit, MidiMessageType type, int channel, int control, int output = -1)
{
    unit.SetMidiMessageType(type);
    MultiSender& sender = *unit.GetSender();
    sender.SetMidiChannel(channel);
    sender.SetMidiControl(control);
    sender.SetMidiOutIndex(output);
}

// Fills a record from loose values. The record keeps the raw unit pointer, so the unit has to
// outlive it and be released through the patch later; callers here put a RecordsGuard on the
// patch.
SerializableItemData Record(int id, const std::string& name, ControlUnit* unit, float x, float y, int mag,
                            bool vertical, int color, int group, bool master, int octave)
{
    SerializableItemData r;
    r.id = id;
    r.name = name;
    r.unit = unit;
    // The type is asked of the unit and not passed in, so the record cannot name one kind of unit
    // and hold another.
    r.type = unit->GetType();
    r.x = x;
    r.y = y;
    r.magValue = mag;
    r.isVertical = vertical;
    r.color = color;
    r.groupId = group;
    r.isMaster = master;
    r.octave = octave;
    return r;
}

// The canvas of golden/small-canvas.xml, made the way controls make it: two touch
// sliders (one named " Lead <&>"), a blow pad, a snap pad, and a keyboard with octave
// 6 on channel "Any".
SerializablePatchData SmallCanvas()
{
    SerializablePatchData patch;
    patch.patch_x = -640.0f;
    patch.patch_y = 200.5f;

    auto* slider = ControlUnit::Create(ControlUnit::Type::Wire);
    // The touch sets the normalized value that the document stores as normVal.
    slider->OnTouch(ControlUnit::TouchEvent::Moved, 0.3f);
    Apply(*slider, MidiMessageType::ControlChange, 0, 7);
    patch.items.push_back(Record(200, "Slider0", slider, 48, 752, 0, true, 6, -1, false, 0));

    auto* lead = ControlUnit::Create(ControlUnit::Type::Wire);
    lead->OnTouch(ControlUnit::TouchEvent::Moved, 0.5f);
    // No range is set here, yet the golden file has a max of 16384 for this unit, so the change to
    // PitchBend has to widen the range from 127.
    Apply(*lead, MidiMessageType::PitchBend, 15, 0, 1);
    lead->GetSender()->SetOscIp("127.0.0.1");
    lead->GetSender()->SetOscPort(9000);
    // The other units in this canvas get no tag. This one shows that a tag chosen by hand is
    // written as it is.
    lead->GetSender()->SetOscTag("/lead/");
    lead->GetSender()->SetOscEnabled(true);
    // The leading space and the characters < & > in the name check that white space is kept and
    // markup is escaped.
    patch.items.push_back(Record(200, " Lead <&>", lead, 33.3f, 752, 3, true, 2, 2, true, 0));

    auto* blow = static_cast<ControlUnitDsp*>(ControlUnit::Create(ControlUnit::Type::Blow));
    // The value is given while the unit is still enabled, and the unit is switched off afterwards.
    // The record then holds both: a value of 0.75 and isEnabled false.
    blow->TrySendValue(0.75f);
    blow->SetEnabled(false);
    Apply(*blow, MidiMessageType::NoteOn, 9, 36);
    patch.items.push_back(Record(300, "Pad0", blow, 160, 752, 1, false, 0, -1, false, 0));

    auto* snap = ControlUnit::Create(ControlUnit::Type::Snap);
    Apply(*snap, MidiMessageType::NoteOn, 9, 38);
    patch.items.push_back(Record(300, "Pad1", snap, 272, 752, 0, false, 4, -1, false, 0));

    auto* keys = ControlUnit::Create(ControlUnit::Type::Wire);
    // Channel -1 stands for "Any". Output 0 differs from the lead's output 1, so the document
    // names two different outputs.
    Apply(*keys, MidiMessageType::NoteOn, -1, 72, 0);
    patch.items.push_back(Record(600, "Keyboard0", keys, 48, 480, 0, false, 6, -1, false, 6));
    return patch;
}

// Adds a reading helper to the shared fixture. The parameterized suites below derive from it, so
// they get the same setup.
class PatchDocumentTest : public testing::PatchFixture {
protected:
    // Reads a document that must be read.
    SerializablePatchData Read(const std::string& document)
    {
        SerializablePatchData patch;
        std::string error;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
        // failed read the test goes on with the patch as it is, which is why callers assert the
        // number of items before they index.
        EXPECT_TRUE(ReadPatchDocument(document, patch, error)) << error;
        return patch;
    }
};

TEST_F(PatchDocumentTest, TheSmallCanvasIsWrittenByteForByte)
{
    SerializablePatchData patch = SmallCanvas();
    RecordsGuard guard{patch};
    EXPECT_EQ(WritePatchDocument(patch), ReadFixture("golden/small-canvas.xml"));
}

// Random text of the kinds that matter to the printer: the escaped characters,
// white space at either end, control characters, UTF-8, a NUL (which cuts the text).
std::string RandomText(std::mt19937& random)
{
    // The piece "&amp;" checks that the ampersand of something that already looks like an escape
    // is escaped again. The NUL is built with a count and a character, because a plain "\0"
    // literal would give a string of length zero.
    static const std::string pieces[] = {"a", "Slider", " ", "\t", "\n", "\r", "<", ">", "&", "'", "\"", "&amp;",
                                         "\xC3\xA9", "\x01", "]]>", "/", std::string(1, '\0'), "0.5"};
    std::string text;
    // Takes 0 to 5 pieces, so empty text occurs too, and pieces can meet to form longer runs of
    // white space or markup.
    const int n = static_cast<int>(random() % 6);
    for (int i = 0; i < n; ++i)
        text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    return text;
}

// Compares the hand-made writer with cereal's own archive on random patches. Many values lie
// outside the ranges the reader accepts, because the writer has to reproduce what it is given
// without correcting it.
TEST_F(PatchDocumentTest, TheWriterWritesWhatCerealsXmlArchiveWrites)
{
    // The fixed seed repeats the same generator sequence in each run, so a failing round can be
    // run again. The float distribution may turn that sequence into different values with another
    // standard library.
    std::mt19937 random(20240611);
    for (int round = 0; round < 150; ++round) {
        SerializablePatchData patch;
        std::uniform_real_distribution<float> anywhere(-5000.0f, 5000.0f);
        patch.patch_x = anywhere(random);
        // Rounds 0, 7, 14 and so on write a NaN, whose text has to match too. No number is drawn
        // in those rounds.
        patch.patch_y = round % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : anywhere(random);
        const int n = static_cast<int>(random() % 8);
        for (int i = 0; i < n; ++i) {
            SerializableItemData r;
            // The cast from 32 unsigned bits also yields negative ids.
            r.id = static_cast<int32_t>(random());
            r.name = RandomText(random);
            r.type = static_cast<ControlUnit::Type>(random() % 4);
            // About one record in ten keeps a null unit, so both writers must also agree on a
            // record without one.
            if (random() % 10 != 0) {
                r.unit = ControlUnit::Create(r.type);
                // The first bound can be any int and the second lies between 0 and 19999, so the
                // pair may come in the wrong order.
                r.unit->SetRange(static_cast<int>(random()), static_cast<int>(random() % 20000));
                MultiSender* sender = r.unit->GetSender();
                sender->SetOscTag(RandomText(random));
                sender->SetOscIp(RandomText(random) + "1.2.3.4");
                sender->SetOscPort(static_cast<int>(random() % 70000));
                // Gives -2 to 15. The cast comes before the subtraction; otherwise the unsigned
                // remainder would wrap round to a huge number in place of -2.
                sender->SetMidiChannel(static_cast<int>(random() % 18) - 2);
                sender->SetMidiControl(static_cast<int>(random()));
                // Draws 0 to 299, so many of the numbers are no message type that the enum names.
                sender->SetMidiMessageType(static_cast<MidiMessageType>(random() % 300));
                const bool oscEnabled = random() % 2 == 0;
                // The unit takes a value while OSC is still off: the address is made
                // up, and no test sends anywhere but to this machine.
                if (r.type == ControlUnit::Type::Wire)
                    r.unit->OnTouch(ControlUnit::TouchEvent::Moved, anywhere(random));
                else
                    static_cast<ControlUnitDsp*>(r.unit)->TrySendValue(anywhere(random) / 5000.0f);
                // The flag was drawn before the value but is applied after it, which keeps OSC off
                // during the touch or sensor value above.
                sender->SetOscEnabled(oscEnabled);
            }
            r.x = anywhere(random);
            r.y = anywhere(random);
            // Gives -5 to 14, which passes both ends of the range 0 to 8 that the reader keeps.
            // The group below gives -2 to 11 in the same way.
            r.magValue = static_cast<int32_t>(random() % 20) - 5;
            r.isVertical = random() % 2 == 0;
            r.color = static_cast<int32_t>(random() % 12);
            r.groupId = static_cast<int32_t>(random() % 14) - 2;
            r.isMaster = random() % 2 == 0;
            r.octave = static_cast<int32_t>(random() % 12);
            patch.items.push_back(r);
        }
        // The guard belongs to a single round, so the units of one round are not kept until the
        // next. It is declared after the items have been added and before the assertion, which can
        // leave the function early.
        RecordsGuard guard{patch};
        // ASSERT stops at the first difference. The round number together with the fixed seed is
        // enough to find the patch again.
        ASSERT_EQ(WritePatchDocument(patch), WritePatchDocumentWithCerealXml(patch)) << "round " << round;
    }
}

// No RecordsGuard is needed, since the patch holds no units. The oracle test compares with the
// same golden file, so an empty list has to look just as cereal writes it.
TEST_F(PatchDocumentTest, AnEmptyCanvasGivesAnEmptyDynamicList)
{
    SerializablePatchData patch;
    EXPECT_EQ(WritePatchDocument(patch), ReadFixture("golden/empty.xml"));
}

// PatchDocumentTest already brings the test base class, so the parameter is added through
// WithParamInterface and not through TestWithParam, which would bring that base in a second time.
class GoldenRoundTrip : public PatchDocumentTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GoldenRoundTrip, ReadingAndWritingGivesTheSameBytes)
{
    const std::string golden = ReadFixture(std::string("golden/") + GetParam());
    SerializablePatchData patch = Read(golden);
    RecordsGuard guard{patch};
    // The bytes can be equal because the golden files hold values the reader takes unchanged. A
    // value that it clamps, such as an octave of 15, would come back different.
    EXPECT_EQ(WritePatchDocument(patch), golden);
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenRoundTrip,
                         ::testing::Values("small-canvas.xml", "sensor-units.xml", "empty.xml"));

TEST_F(PatchDocumentTest, TheSmallCanvasReadsBackToItsState)
{
    SerializablePatchData patch = Read(ReadFixture("golden/small-canvas.xml"));
    RecordsGuard guard{patch};
    EXPECT_EQ(patch.patch_x, -640.0f);
    EXPECT_EQ(patch.patch_y, 200.5f);
    // An assertion, because the lines below index up to item 4.
    ASSERT_EQ(patch.items.size(), 5u);

    const auto& slider = patch.items[0];
    EXPECT_EQ(slider.id, 200);
    EXPECT_EQ(slider.name, "Slider0");
    EXPECT_EQ(slider.type, ControlUnit::Type::Wire);
    ASSERT_NE(slider.unit, nullptr);
    EXPECT_EQ(slider.unit->GetType(), ControlUnit::Type::Wire);
    // Exact comparison is right here: 17 written digits are more than enough to restore the same
    // float.
    EXPECT_EQ(slider.unit->GetNormalizedValue(), 0.3f);
    // The value follows from the position and the range: 0.3 x 127 is 38.1, which gives 38.
    EXPECT_EQ(slider.unit->GetValue(), 38);
    EXPECT_EQ(slider.unit->GetSender()->GetMidiMessageType(), MidiMessageType::ControlChange);
    EXPECT_EQ(slider.unit->GetSender()->GetMidiControl(), 7);
    EXPECT_EQ(slider.unit->GetSender()->GetMidiOutIndex(), -1);
    EXPECT_EQ(slider.x, 48.0f);
    EXPECT_EQ(slider.y, 752.0f);
    EXPECT_TRUE(slider.isVertical);
    EXPECT_EQ(slider.color, 6);

    const auto& lead = patch.items[1];
    EXPECT_EQ(lead.name, " Lead <&>");
    EXPECT_EQ(lead.x, 33.3f);
    EXPECT_EQ(lead.magValue, 3);
    EXPECT_EQ(lead.color, 2);
    EXPECT_EQ(lead.groupId, 2);
    EXPECT_TRUE(lead.isMaster);
    MultiSender* leadSender = lead.unit->GetSender();
    EXPECT_EQ(lead.unit->GetMax(), 16384);
    // The same calculation over the wider range: 0.5 x 16384 is 8192.
    EXPECT_EQ(lead.unit->GetValue(), 8192);
    EXPECT_EQ(leadSender->GetMidiMessageType(), MidiMessageType::PitchBend);
    EXPECT_EQ(leadSender->GetMidiChannel(), 15);
    EXPECT_TRUE(leadSender->IsOscEnabled());
    EXPECT_EQ(leadSender->GetOscIp(), "127.0.0.1");
    EXPECT_EQ(leadSender->GetOscPort(), 9000);
    EXPECT_EQ(leadSender->GetOscTag(), "/lead/");
    EXPECT_EQ(leadSender->GetMidiOutIndex(), 1);

    const auto& blow = patch.items[2];
    EXPECT_EQ(blow.type, ControlUnit::Type::Blow);
    ASSERT_EQ(blow.unit->GetType(), ControlUnit::Type::Blow);
    EXPECT_FALSE(blow.unit->IsEnabled());
    // The stored value is restored although the unit is disabled, so reading must not drop values
    // for units that are off.
    EXPECT_EQ(blow.unit->GetNormalizedValue(), 0.75f);
    EXPECT_EQ(blow.unit->GetSender()->GetMidiChannel(), 9);
    EXPECT_EQ(blow.unit->GetSender()->GetMidiControl(), 36);
    EXPECT_EQ(blow.magValue, 1);

    const auto& snap = patch.items[3];
    ASSERT_EQ(snap.unit->GetType(), ControlUnit::Type::Snap);
    EXPECT_TRUE(snap.unit->IsEnabled());
    EXPECT_EQ(snap.unit->GetSender()->GetMidiControl(), 38);

    const auto& keys = patch.items[4];
    EXPECT_EQ(keys.id, 600);
    EXPECT_EQ(keys.octave, 6);
    EXPECT_EQ(keys.unit->GetSender()->GetMidiChannel(), -1);
    // The keyboard was given no tag, so this text is made from its message type and its channel of
    // -1.
    EXPECT_EQ(keys.unit->GetSender()->GetOscTag(), "/noteon/Any/");
    EXPECT_EQ(keys.unit->GetSender()->GetMidiOutIndex(), 0);

    // The outputs were reopened by index: two device ports, and values reach them.
    EXPECT_EQ(midi->OpenCount(), 2);
    // Clears what was recorded before, so the count below covers this touch alone.
    midi->Clear();
    keys.unit->OnTouch(ControlUnit::TouchEvent::Began, 1.0f);
    const auto sent = midi->TakeMessages();
    // Channel -1 sends the note to all 16 MIDI channels, one message for each.
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_EQ(sent[0].outputIndex, 0);
    // The status byte is the NoteOn code 0x90 plus the channel, so the messages run from 0x90 for
    // channel 0 to 0x9F for channel 15. A touch at 1.0 with a max of 127 gives the velocity 127.
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{0x90, 72, 127}));
    EXPECT_EQ(sent[15].bytes, (std::vector<uint8_t>{0x9F, 72, 127}));
}

// Reads the second golden file, which covers the proximity unit and a disabled snap pad. The
// sender value of 42 is not checked here; the round trip over the same file compares it through
// the bytes.
TEST_F(PatchDocumentTest, SensorUnitsKeepTheirSettings)
{
    SerializablePatchData patch = Read(ReadFixture("golden/sensor-units.xml"));
    RecordsGuard guard{patch};
    ASSERT_EQ(patch.items.size(), 2u);
    EXPECT_EQ(patch.patch_x, -12.75f);
    EXPECT_EQ(patch.patch_y, 0.1f);

    const auto& proximity = patch.items[0];
    ASSERT_EQ(proximity.unit->GetType(), ControlUnit::Type::Proximity);
    EXPECT_EQ(proximity.unit->GetNormalizedValue(), 1.0f);
    EXPECT_TRUE(proximity.unit->IsEnabled());
    EXPECT_EQ(proximity.unit->GetSender()->GetMidiMessageType(), MidiMessageType::ControlChange);
    EXPECT_EQ(proximity.unit->GetSender()->GetMidiControl(), 64);
    // Group 0 is a real group and differs from -1, which means none. The snap pad is in the same
    // group and is its master.
    EXPECT_EQ(proximity.groupId, 0);
    EXPECT_FALSE(proximity.isMaster);

    const auto& snap = patch.items[1];
    ASSERT_EQ(snap.unit->GetType(), ControlUnit::Type::Snap);
    EXPECT_FALSE(snap.unit->IsEnabled());
    EXPECT_EQ(snap.unit->GetNormalizedValue(), 0.25f);
    EXPECT_EQ(snap.unit->GetSender()->GetMidiChannel(), 1);
    EXPECT_EQ(snap.unit->GetSender()->GetMidiControl(), 40);
    EXPECT_TRUE(snap.isMaster);
}

// Snap and proximity records may lack their unit part and then get a fresh unit of the right kind.
// Touch and blow records may not: the malformed cases below show that those are refused.
TEST_F(PatchDocumentTest, SensorRecordsWithoutAUnitPartGetDefaultSettings)
{
    SerializablePatchData patch = Read(ReadFixture("legacy/sensor-records-without-units.xml"));
    RecordsGuard guard{patch};
    ASSERT_EQ(patch.items.size(), 2u);
    // The units must come from the type in the record, because there is no unit part to name a
    // class.
    const ControlUnit::Type expected[] = {ControlUnit::Type::Snap, ControlUnit::Type::Proximity};
    for (std::size_t i = 0; i < 2; ++i) {
        ControlUnit* unit = patch.items[i].unit;
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetType(), expected[i]);
        EXPECT_TRUE(unit->IsEnabled());
        EXPECT_EQ(unit->GetNormalizedValue(), 0.0f);
        EXPECT_EQ(unit->GetMin(), 0);
        EXPECT_EQ(unit->GetMax(), 127);
        MultiSender* sender = unit->GetSender();
        EXPECT_EQ(sender->GetMidiMessageType(), MidiMessageType::NoteOn);
        EXPECT_EQ(sender->GetMidiChannel(), 0);
        EXPECT_FALSE(sender->IsOscEnabled());
        EXPECT_EQ(sender->GetOscIp(), "192.168.1.100");
        EXPECT_EQ(sender->GetOscPort(), 5555);
        EXPECT_EQ(sender->GetMidiOutIndex(), -1);
    }
    // The fields after the place where the unit part would stand are still read from the record
    // and do not fall back to defaults.
    EXPECT_EQ(patch.items[1].magValue, 4);
    EXPECT_TRUE(patch.items[1].isVertical);
    // Written again, they carry their unit parts.
    const std::string written = WritePatchDocument(patch);
    EXPECT_NE(written.find("<*((ControlUnitSnap*)unit)>"), std::string::npos);
    EXPECT_NE(written.find("<*((ControlUnitProximity*)unit)>"), std::string::npos);
}

// A German locale writes a decimal comma. A writer that followed it would turn 200.5 into 200,5,
// and a reader that followed it could stop at the point, so both have to ignore the locale.
TEST_F(PatchDocumentTest, WritingAndReadingUnderAGermanLocaleChangesNothing)
{
    const std::string golden = ReadFixture("golden/small-canvas.xml");
    // The fixture is loaded before the locale changes. The scope then lasts to the end of the
    // test, so making, writing and reading all happen under it.
    testing::GermanLocaleScope german;
    SerializablePatchData made = SmallCanvas();
    RecordsGuard madeGuard{made};
    EXPECT_EQ(WritePatchDocument(made), golden);

    SerializablePatchData read = Read(golden);
    RecordsGuard readGuard{read};
    ASSERT_EQ(read.items.size(), 5u);
    // This value and the ones after it have fractions on purpose. If parsing stopped at the point,
    // 200.5 would become 200 and 0.3 would become 0.
    EXPECT_EQ(read.patch_y, 200.5f);
    EXPECT_EQ(read.items[0].unit->GetNormalizedValue(), 0.3f);
    EXPECT_EQ(read.items[1].x, 33.3f);
    EXPECT_EQ(read.items[2].unit->GetNormalizedValue(), 0.75f);
    EXPECT_EQ(WritePatchDocument(read), golden);
}

// Fields are found by name and not by position. The writer then puts them back in its own order,
// which is why the result can equal the untouched golden file.
TEST_F(PatchDocumentTest, NamedElementsMayComeInAnyOrder)
{
    const std::string golden = ReadFixture("golden/small-canvas.xml");
    // The first record's fields in reverse order, and the first sender's too.
    std::string shuffled = golden;
    shuffled = ReplaceFirst(shuffled, "\t\t\t\t<id>200</id>\n\t\t\t\t<name>Slider0</name>\n\t\t\t\t<type>0</type>\n", "");
    // The first octave element belongs to the first record, so the three fields land at the end of
    // that record. The type now comes after the unit part whose kind it selects, so the reader has
    // to find it before it reads the unit.
    shuffled = ReplaceFirst(shuffled, "\t\t\t\t<octave>0</octave>\n",
                            "\t\t\t\t<octave>0</octave>\n\t\t\t\t<type>0</type>\n\t\t\t\t<name>Slider0</name>\n"
                            "\t\t\t\t<id>200</id>\n");
    shuffled = ReplaceFirst(shuffled, "<midiControl>7</midiControl>", "<val>0</val>");
    shuffled = ReplaceFirst(shuffled, "<val>0</val>\n", "<midiControl>7</midiControl>\n");
    ASSERT_NE(shuffled, golden);
    SerializablePatchData patch = Read(shuffled);
    RecordsGuard guard{patch};
    EXPECT_EQ(WritePatchDocument(patch), golden);
}

// A change to the small canvas's document that must be refused, and a word of the
// message that says why.
struct MalformedCase {
    // Also serves as the test name through MalformedName, so two cases must still differ once
    // their spaces and signs have become underscores.
    const char* what;
    // Receives the golden text and returns the document to read. It may ignore its argument, as
    // the empty file does.
    std::function<std::string(const std::string&)> change;
    // Searched for as a part of the error, so a case can leave out the path or line number where
    // they do not matter.
    const char* message;
};

// GoogleTest finds this function by argument lookup and prints the case by its description.
// Otherwise it would show the raw bytes of the struct.
void PrintTo(const MalformedCase& c, std::ostream* out)
{
    *out << c.what;
}

// Removes just the first occurrence. For an element that recurs, such as min, the later records
// keep theirs.
std::string Without(const std::string& doc, const std::string& element)
{
    return ReplaceFirst(doc, element, "");
}

// Nests 200000 elements, far beyond the limit of 32, which would exhaust the stack of a reader
// that recursed without a limit. The tags are balanced and add about 1.4 MB, so neither the syntax
// nor the size limit of 8 MB can be the reason for the refusal.
std::string DeepNesting(const std::string& doc)
{
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<n>";
    for (int i = 0; i < 200000; ++i)
        deep += "</n>";
    return ReplaceFirst(doc, "<name>Slider0</name>", "<name>Slider0</name>" + deep);
}

// The loop runs until the filler alone is longer than MaxBytes, so the document exceeds the limit
// whatever the length of the rest. Comments are used as filler because they leave the document
// well formed, and size is then its one fault.
std::string Huge(const std::string& doc)
{
    std::string filler;
    while (filler.size() <= PatchXmlDocument::MaxBytes)
        filler += "<!-- padding padding padding padding padding padding padding padding -->\n";
    return ReplaceFirst(doc, "<cereal>", "<cereal>" + filler);
}

class MalformedDocument : public PatchDocumentTest, public ::testing::WithParamInterface<MalformedCase> {};

// Checks that a refused document changes nothing for the caller: the reader may hand over its
// result only once the whole document has been read.
TEST_P(MalformedDocument, IsRefusedAndLeavesThePatchAsItWas)
{
    const MalformedCase& c = GetParam();
    const std::string document = c.change(ReadFixture("golden/small-canvas.xml"));
    SerializablePatchData patch;
    // Marks the patch with values that the document does not hold, so a partial overwrite shows.
    // In the golden file patch_x is -640 and there are five items.
    patch.patch_x = 7.0f;
    patch.items.resize(1);
    patch.items[0].name = "kept";
    std::string error;
    EXPECT_FALSE(ReadPatchDocument(document, patch, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": '" << error << "'";
    EXPECT_EQ(patch.patch_x, 7.0f);
    ASSERT_EQ(patch.items.size(), 1u);
    EXPECT_EQ(patch.items[0].name, "kept");
    EXPECT_EQ(patch.items[0].unit, nullptr);
    // Units made for the records read before the fault are gone (the leak checker
    // of the sanitizer build sees to the rest); outputs they opened are closed.
    EXPECT_TRUE(ControlUnit::activeItemsUnits.empty());
}

// GoogleTest test names may hold only letters, digits and underscores, so "no cereal root" becomes
// no_cereal_root. The cast to unsigned char is needed because isalnum is undefined for negative
// values.
std::string MalformedName(const ::testing::TestParamInfo<MalformedCase>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, MalformedDocument,
    ::testing::Values(
        MalformedCase{"empty file", [](const std::string&) { return std::string(); }, "the file is empty"},
        MalformedCase{"not well formed", [](const std::string& d) { return ReplaceFirst(d, "</patch_y>", "</patch_x>"); },
                      "closes <patch_y>"},
        MalformedCase{"cut short", [](const std::string& d) { return d.substr(0, d.rfind("</cereal>")); },
                      "element <cereal> from line 2 is not closed"},
        MalformedCase{"no cereal root",
                      [](const std::string& d) {
                          // Both root tags are renamed, so the document stays well formed and the
                          // name of the root is its one fault. The search for <cereal> does not
                          // match <cereal_class_version>.
                          return ReplaceFirst(ReplaceFirst(d, "<cereal>", "<patch>"), "</cereal>", "</patch>");
                      },
                      "not <cereal>"},
        MalformedCase{"root without a patch", [](const std::string&) { return std::string("<cereal/>"); },
                      "missing element"},
        MalformedCase{"missing patch_y", [](const std::string& d) { return Without(d, "<patch_y>200.5</patch_y>"); },
                      "missing element <patch_y> in cereal/value0 (line 3)"},
        MalformedCase{"missing class version of the patch",
                      [](const std::string& d) { return Without(d, "<cereal_class_version>0</cereal_class_version>"); },
                      "missing element <cereal_class_version>"},
        MalformedCase{"missing item list",
                      [](const std::string& d) {
                          // The opening tag carries an attribute and the closing tag does not, so
                          // each is replaced by itself. The records inside remain, under a name
                          // the reader does not look for.
                          return ReplaceFirst(ReplaceFirst(d, "<SerializableItemData size=\"dynamic\">", "<Items>"),
                                              "</SerializableItemData>", "</Items>");
                      },
                      "missing element <SerializableItemData>"},
        MalformedCase{"touch record without its unit",
                      [](const std::string& d) {
                          // Cuts the first touch unit out with its tags, while the record still
                          // says type 0.
                          const auto from = d.find("<*((ControlUnitWire*)unit)>");
                          const std::string close = "</*((ControlUnitWire*)unit)>";
                          const auto to = d.find(close) + close.size();
                          return d.substr(0, from) + d.substr(to);
                      },
                      "missing element <*((ControlUnitWire*)unit)> in cereal/value0/SerializableItemData/value0"},
        MalformedCase{"blow record without its unit",
                      [](const std::string& d) {
                          // Renaming the element has the same effect as removing it, because the
                          // unit part is looked up by name.
                          return ReplaceFirst(ReplaceFirst(d, "<*((ControlUnitBlow*)unit)>", "<blow>"),
                                              "</*((ControlUnitBlow*)unit)>", "</blow>");
                      },
                      "missing element <*((ControlUnitBlow*)unit)>"},
        MalformedCase{"missing min", [](const std::string& d) { return Without(d, "<min>0</min>"); },
                      "missing element <min>"},
        MalformedCase{"missing address", [](const std::string& d) { return Without(d, "<address>192.168.1.100</address>"); },
                      "missing element <address>"},
        MalformedCase{"unit holding only its class version",
                      [](const std::string& d) {
                          const std::string open = "<*((ControlUnitWire*)unit)>";
                          const std::string close = "</*((ControlUnitWire*)unit)>";
                          const auto from = d.find(open) + open.size();
                          return d.substr(0, from) + "<cereal_class_version>0</cereal_class_version>" +
                                 d.substr(d.find(close, from));
                      },
                      "missing element after the last child in cereal/value0/SerializableItemData/value0/"
                      "*((ControlUnitWire*)unit) (line 13)"},
        MalformedCase{"unit part without its control unit part",
                      [](const std::string& d) {
                          // Removes the nested control unit part, up to the first closing value0
                          // tag after its start. That part is read by position and not by name, so
                          // the next element, normVal, is taken for it. The error therefore
                          // reports a class version missing inside normVal.
                          const std::string open = "<*((ControlUnitWire*)unit)>";
                          const auto from = d.find("<value0>", d.find(open));
                          const std::string end = "</value0>\n";
                          const auto to = d.find(end, from) + end.size();
                          return d.substr(0, from) + d.substr(to);
                      },
                      "missing element <cereal_class_version> in cereal/value0/SerializableItemData/value0/"
                      "*((ControlUnitWire*)unit)/normVal"},
        MalformedCase{"letters for a number", [](const std::string& d) { return ReplaceFirst(d, "<x>48</x>", "<x>forty</x>"); },
                      "not a number: 'forty' in cereal/value0/SerializableItemData/value0/x"},
        MalformedCase{"empty number", [](const std::string& d) { return ReplaceFirst(d, "<min>0</min>", "<min></min>"); },
                      "not an integer: ''"},
        MalformedCase{"decimal comma", [](const std::string& d) { return ReplaceFirst(d, "<patch_y>200.5</patch_y>", "<patch_y>200,5</patch_y>"); },
                      "not a number: '200,5'"},
        MalformedCase{"bad bool",
                      [](const std::string& d) { return ReplaceFirst(d, "<isVertical>true</isVertical>", "<isVertical>yes</isVertical>"); },
                      "not true or false: 'yes'"},
        MalformedCase{"sender of another class",
                      [](const std::string& d) { return ReplaceFirst(d, "<polymorphic_id>1073741824</polymorphic_id>", "<polymorphic_id>2147483649</polymorphic_id>"); },
                      "sender of an unknown kind"},
        MalformedCase{"deep nesting", DeepNesting, "nested deeper than 32 levels"},
        MalformedCase{"huge file", Huge, "larger than 8 MB"},
        MalformedCase{"text after the root", [](const std::string& d) { return d + "trailing"; }, "text after the root"}),
    MalformedName);

// A change to the small canvas's document that reads, and what the record or unit
// that it touches then holds.
struct AcceptedCase {
    const char* what;
    // The text has to occur in the golden document. Its first occurrence is replaced, so the text
    // also decides which record changes when no record number is given: <color>2</color> is found
    // in the lead.
    std::string from;
    std::string to;
    // An ASSERT inside this function leaves the function and not the test that calls it.
    std::function<void(const SerializablePatchData&)> check;
    int record = -1; // the change is made inside this item record; -1: anywhere
};

void PrintTo(const AcceptedCase& c, std::ostream* out)
{
    *out << c.what;
}

class AcceptedDocument : public PatchDocumentTest, public ::testing::WithParamInterface<AcceptedCase> {};

// Unlike the malformed cases, these values are repaired and the document is read. Each case makes
// one change, and its check looks at what came of it.
TEST_P(AcceptedDocument, ReadsWithSafeValues)
{
    const AcceptedCase& c = GetParam();
    std::string document = ReadFixture("golden/small-canvas.xml");
    if (c.record < 0) {
        document = ReplaceFirst(document, c.from, c.to);
    } else {
        // The search starts at the item list because the patch element is itself called value0.
        // Record 4 is then found as <value4>.
        const auto at = document.find("<value" + std::to_string(c.record) + ">", document.find("<SerializableItemData"));
        ASSERT_NE(at, std::string::npos);
        // Only the text from the record onwards is searched, so a match in an earlier record stays
        // as it was. The part before it is joined on again unchanged.
        document = document.substr(0, at) + ReplaceFirst(document.substr(at), c.from, c.to);
    }
    SerializablePatchData patch = Read(document);
    RecordsGuard guard{patch};
    // A repaired value must not cost a record, and the checks index up to item 4.
    ASSERT_EQ(patch.items.size(), 5u) << c.what;
    c.check(patch);
}

// Needs a first item with a unit, and the count checked before each case runs covers the item.
MultiSender& FirstSender(const SerializablePatchData& p)
{
    return *p.items[0].unit->GetSender();
}

std::string AcceptedName(const ::testing::TestParamInfo<AcceptedCase>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Values are repaired in two ways. Some move to the nearest limit: channel 20 becomes 15,
// magnification 12 becomes 8, position 1e30 becomes 1e6. Others fall back to a default: colour 99
// becomes 6 and port 70000 becomes 5555. Positions that are not finite become 0, while -1e300,
// finite but beyond float, ends at -1e6.
INSTANTIATE_TEST_SUITE_P(
    Values, AcceptedDocument,
    ::testing::Values(
        AcceptedCase{"unknown colour", "<color>6</color>", "<color>99</color>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[0].color, 6); }},
        AcceptedCase{"negative colour", "<color>2</color>", "<color>-4</color>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[1].color, 6); }},
        AcceptedCase{"magnification above 8", "<magValue>3</magValue>", "<magValue>12</magValue>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[1].magValue, 8); }},
        AcceptedCase{"negative magnification", "<magValue>0</magValue>", "<magValue>-3</magValue>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[0].magValue, 0); }},
        AcceptedCase{"channel above 15", "<midiChannel>0</midiChannel>", "<midiChannel>20</midiChannel>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(FirstSender(p).GetMidiChannel(), 15); }},
        AcceptedCase{"channel below Any", "<midiChannel>0</midiChannel>", "<midiChannel>-7</midiChannel>",
                     [](const SerializablePatchData& p) {
                         EXPECT_EQ(FirstSender(p).GetMidiChannel(), -1);
                         // The tag is made from the channel after its repair, so it says Any and
                         // not -7.
                         EXPECT_EQ(FirstSender(p).GetOscTag(), "/control/Any/");
                     }},
        AcceptedCase{"message type of no kind", "<midiMsgType>176</midiMsgType>", "<midiMsgType>999</midiMsgType>",
                     [](const SerializablePatchData& p) {
                         // A number that names no type is replaced by NoteOn and not by the
                         // nearest type.
                         EXPECT_EQ(FirstSender(p).GetMidiMessageType(), MidiMessageType::NoteOn);
                     }},
        AcceptedCase{"controller above 127", "<midiControl>7</midiControl>", "<midiControl>300</midiControl>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(FirstSender(p).GetMidiControl(), 127); }},
        AcceptedCase{"port 0", "<portBase>5555</portBase>", "<portBase>0</portBase>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(FirstSender(p).GetOscPort(), 5555); }},
        AcceptedCase{"port above 65535", "<portBase>9000</portBase>", "<portBase>70000</portBase>",
                     [](const SerializablePatchData& p) {
                         // A port that is too large goes back to the default and is not cut to
                         // 65535. The next case shows that 65535 itself is accepted.
                         EXPECT_EQ(p.items[1].unit->GetSender()->GetOscPort(), 5555);
                     }},
        AcceptedCase{"port of 65535", "<portBase>9000</portBase>", "<portBase>65535</portBase>",
                     [](const SerializablePatchData& p) {
                         EXPECT_EQ(p.items[1].unit->GetSender()->GetOscPort(), 65535);
                     }},
        AcceptedCase{"group the settings cannot show", "<groupId>2</groupId>", "<groupId>42</groupId>",
                     [](const SerializablePatchData& p) {
                         EXPECT_EQ(p.items[1].groupId, -1);
                         // The golden record is a master. Once its group has been dropped to -1 it
                         // has nothing to lead, so the flag goes too.
                         EXPECT_FALSE(p.items[1].isMaster);
                     }},
        AcceptedCase{"master without a group", "<groupId>2</groupId>", "<groupId>-1</groupId>",
                     [](const SerializablePatchData& p) { EXPECT_FALSE(p.items[1].isMaster); }},
        AcceptedCase{"octave above 10", "<octave>6</octave>", "<octave>15</octave>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[4].octave, 10); }},
        AcceptedCase{"touch position above 1", "<normVal>0.30000001192092896</normVal>", "<normVal>1.5</normVal>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[0].unit->GetNormalizedValue(), 1.0f); }},
        AcceptedCase{"touch position not a number", "<normVal>0.30000001192092896</normVal>", "<normVal>nan</normVal>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[0].unit->GetNormalizedValue(), 0.0f); }},
        AcceptedCase{"sensor value below 0", "<lastValue>0.75</lastValue>", "<lastValue>-2</lastValue>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[2].unit->GetNormalizedValue(), 0.0f); }},
        AcceptedCase{"position far away", "<x>48</x>", "<x>1e30</x>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[0].x, 1.0e6f); }},
        AcceptedCase{"position beyond float", "<x>48</x>", "<x>-1e300</x>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[0].x, -1.0e6f); }},
        AcceptedCase{"infinite position", "<patch_x>-640</patch_x>", "<patch_x>inf</patch_x>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.patch_x, 0.0f); }},
        AcceptedCase{"range beyond 32 bits", "<max>127</max>", "<max>99999999999</max>",
                     [](const SerializablePatchData& p) {
                         // 99999999999 does not fit in 32 bits, so it stops at 2147483647 and does
                         // not wrap round to another number.
                         EXPECT_EQ(p.items[0].unit->GetMax(), std::numeric_limits<int32_t>::max());
                     }},
        AcceptedCase{"output index below -1", "<lastOpenedMidiOutIndex>1</lastOpenedMidiOutIndex>",
                     "<lastOpenedMidiOutIndex>-9</lastOpenedMidiOutIndex>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[1].unit->GetSender()->GetMidiOutIndex(), -1); }},
        AcceptedCase{"output that no longer exists", "<lastOpenedMidiOutIndex>1</lastOpenedMidiOutIndex>",
                     "<lastOpenedMidiOutIndex>7</lastOpenedMidiOutIndex>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[1].unit->GetSender()->GetMidiOutIndex(), -1); }},
        // The writer puts the class versions on the first part of each class; these
        // changes keep them readable by touching the keyboard, the last record, whose
        // parts carry none.
        AcceptedCase{"unit type outside 0 to 3", "<type>0</type>", "<type>9</type>",
                     [](const SerializablePatchData& p) {
                         // A touch unit with default settings; the unit part is not read.
                         const auto& keys = p.items[4];
                         EXPECT_EQ(keys.type, ControlUnit::Type::Wire);
                         ASSERT_EQ(keys.unit->GetType(), ControlUnit::Type::Wire);
                         // The keyboard's own unit part has channel -1 and output 0. Finding the
                         // defaults 0 and -1 shows that the part was skipped, while the name and
                         // octave below still come from the record.
                         EXPECT_EQ(keys.unit->GetSender()->GetMidiChannel(), 0);
                         EXPECT_EQ(keys.unit->GetSender()->GetMidiOutIndex(), -1);
                         EXPECT_EQ(keys.name, "Keyboard0");
                         EXPECT_EQ(keys.octave, 6);
                     },
                     4},
        AcceptedCase{"negative unit type", "<type>0</type>", "<type>-1</type>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[4].unit->GetSender()->GetMidiChannel(), 0); },
                     4},
        AcceptedCase{"empty sender entry", "<polymorphic_id>1073741824</polymorphic_id>", "<polymorphic_id>0</polymorphic_id>",
                     [](const SerializablePatchData& p) {
                         // The unit keeps its type and range, with a default sender.
                         MultiSender& sender = *p.items[4].unit->GetSender();
                         // The stored sender has channel -1, control 72 and output 0, so these
                         // defaults show that none of its values were taken over.
                         EXPECT_EQ(sender.GetMidiChannel(), 0);
                         EXPECT_EQ(sender.GetMidiControl(), 0);
                         EXPECT_EQ(sender.GetOscPort(), 5555);
                         EXPECT_EQ(sender.GetMidiOutIndex(), -1);
                         EXPECT_EQ(p.items[4].unit->GetType(), ControlUnit::Type::Wire);
                         // The range belongs to the unit and not to the sender, so losing the
                         // sender leaves it in place.
                         EXPECT_EQ(p.items[4].unit->GetMax(), 127);
                     },
                     4},
        AcceptedCase{"sender marked not valid", "<valid>1</valid>", "<valid>0</valid>",
                     [](const SerializablePatchData& p) {
                         // An entry marked as not valid is treated like an empty one, even though
                         // its data still follows in the document.
                         EXPECT_EQ(p.items[4].unit->GetSender()->GetMidiChannel(), 0);
                         EXPECT_EQ(p.items[4].unit->GetSender()->GetMidiOutIndex(), -1);
                     },
                     4},
        AcceptedCase{"unknown control id", "<id>600</id>", "<id>901</id>",
                     [](const SerializablePatchData& p) {
                         // The reader keeps it; no control is made of it.
                         EXPECT_EQ(p.items[4].id, 901);
                         // Even with an id that no control has, the record gets its unit, which
                         // has to be released with the others.
                         EXPECT_NE(p.items[4].unit, nullptr);
                     }},
        AcceptedCase{"unknown elements", "<octave>6</octave>", "<octave>6</octave><comment>by hand</comment>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[4].octave, 6); }},
        AcceptedCase{"numbers with spaces and plus", "<x>48</x>", "<x> +48 </x>",
                     [](const SerializablePatchData& p) { EXPECT_EQ(p.items[0].x, 48.0f); }}),
    AcceptedName);

// Documents that broke readers before (inputs the fuzz target found, and forms known
// to crash an XML reader that trusts its input): each is read or refused, and leaves
// nothing behind.
TEST_F(PatchDocumentTest, RegressionDocumentsAreReadOrRefusedWithoutHarm)
{
    // The macro gives the fixture directory. Each file found there is tried, so a new regression
    // is added by placing a file and without changing this code.
    const auto dir = std::filesystem::path(ZUNO_PATCH_FIXTURES) / "regressions";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Names the file in the failures of this pass, since the loop runs over many documents in
        // no fixed order.
        SCOPED_TRACE(entry.path().filename().string());
        SerializablePatchData patch;
        std::string error;
        // Either outcome passes, but each has a duty: a document that is read gives each item a
        // unit, and one that is refused gives a reason.
        if (ReadPatchDocument(testing::ReadFile(entry.path().string()), patch, error)) {
            for (const auto& item : patch.items)
                EXPECT_NE(item.unit, nullptr);
            // The units are released by hand here, since no RecordsGuard is declared. A refused
            // document leaves no units in the patch to release.
            ReleasePatchUnits(patch);
        } else {
            EXPECT_FALSE(error.empty());
        }
        ++count;
    }
    // An empty directory would otherwise let the test pass without reading a single document.
    EXPECT_GT(count, 0);
}

} // namespace
} // namespace ZunoCtrl
