// The canvas's patch: real controls on the program's canvas written to the patches
// directory as the golden documents, and read back into controls.
#include "patch/ControlUnitPatch.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PatchTestSupport.h"
#include "control/ControlUnitDsp.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Director.h"
#include "engine/Ref.h"
#include "engine/TestHarness.h"
#include "items/ItemLayoutManager.h"
#include "items/Items.h"
#include "patch/PatchFile.h"
#include "patch/PatchesDirectory.h"
#include "platform/FileUtils.h"
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"

namespace ZunoCtrl {
namespace {

using testing::FixturePath;
using testing::ReadFile;
using testing::ReadFixture;
using testing::WriteFile;

// Each test works on the program's own scene. A control has to be in two places, as a child of the
// canvas and in the patch's list; Place does both for new controls, and AdoptLoaded adds the
// missing parent after a load.
class ControlUnitPatchTest : public testing::PatchFixture {
protected:
    void SetUp() override
    {
        PatchFixture::SetUp();
        // The test sources are installed before the scene is created, so that sensor units
        // attached later are fed from them.
        audio = std::make_shared<zuno::TestSensorSource>(zuno::AudioInput);
        proximity = std::make_shared<zuno::TestSensorSource>(zuno::Proximity);
        zuno::SetSensorSource(zuno::AudioInput, audio);
        zuno::SetSensorSource(zuno::Proximity, proximity);
        harness = std::make_unique<zeng::TestHarness>(1188, 668, 160, zeng::Size(1188, 668));
        zeng::Scene* scene = MainScene::createScene();
        harness->runScene(scene);
        // The scene wraps the MainScene as its first child. The cast gives null if that ever
        // changes, and the assertion then stops the set-up.
        main = dynamic_cast<MainScene*>(scene->getChildren().front());
        ASSERT_NE(main, nullptr);
        canvas = main->GetWorkingPanel();
        ASSERT_NE(canvas, nullptr);
        patch = std::make_unique<ControlUnitPatch>(main);
    }

    void TearDown() override
    {
        // Controls from a load that was not adopted have no parent yet. They are added first, so
        // that all of them leave through the same removal.
        for (ItemBase* control : patch->controls) {
            if (control->getParent() == nullptr)
                canvas->addChild(control);
            control->removeFromParent();
        }
        // The patch was built on the main scene, so it goes before the harness that runs the
        // scene.
        patch.reset();
        harness.reset();
        zeng::AutoreleasePool::getInstance()->clear();
        MainScene::gridUnity.clear();
        // A delivery may still be under way on another thread, so it has to finish before the
        // sources are taken out.
        EXPECT_TRUE(zuno::WaitForSensorDeliveries(5000));
        zuno::SetSensorSource(zuno::AudioInput, nullptr);
        zuno::SetSensorSource(zuno::Proximity, nullptr);
        PatchFixture::TearDown();
    }

    // Puts a control on the canvas as the canvas does: a child, and in the list.
    template <class T>
    T* Place(T* control, float x, float y)
    {
        control->setPosition(zeng::Vec2(x, y));
        canvas->addChild(control, WorkingPanel::ControlZOrder);
        // The order of the calls is the order of the records in the document: in the small canvas
        // Slider0 comes first and Keyboard0 last.
        patch->controls.push_back(control);
        return control;
    }

    // Adds what a load appended to the canvas, as the canvas does after a load.
    void AdoptLoaded()
    {
        // A missing parent marks a control that was just loaded. Those placed earlier already have
        // one and must not be added a second time.
        for (ItemBase* control : patch->controls) {
            if (control->getParent() == nullptr)
                canvas->addChild(control, WorkingPanel::ControlZOrder);
        }
    }

    // The message type belongs to the unit, the rest to its sender. The note argument is the
    // sender's control number, so it holds a controller for Control Change (7 on Slider0) and a
    // key for Note On (36 on Pad0).
    static void SetOutput(ItemBase* control, MidiMessageType type, int channel, int note, int output = -1)
    {
        ControlUnit* unit = control->GetControlUnit();
        unit->SetMidiMessageType(type);
        unit->GetSender()->SetMidiChannel(channel);
        unit->GetSender()->SetMidiControl(note);
        unit->GetSender()->SetMidiOutIndex(output);
    }

    // The canvas of golden/small-canvas.xml, built as a user builds it.
    void BuildSmallCanvas()
    {
        // The position is saved with the controls, and the half checks that its fraction is kept.
        canvas->setPosition(zeng::Vec2(-640.0f, 200.5f));

        auto* slider = Place(ItemBase::CreateItem<ItemSlider>(), 48, 752);
        slider->SetName("Slider0");
        SetOutput(slider, MidiMessageType::ControlChange, 0, 7);
        slider->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, 0.3f);

        // This control holds the awkward values: 33.3 has no exact binary form, and the name has a
        // leading space and characters that XML must escape. All of them have to come back
        // unchanged.
        auto* lead = Place(ItemBase::CreateItem<ItemSlider>(), 33.3f, 752);
        lead->SetName(" Lead <&>");
        lead->SetColor(ITEM_RED);
        lead->GetLayoutManager()->SetMagValue(3);
        lead->SetGroupID(2);
        lead->SetMaster(true);
        lead->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, 0.5f);
        SetOutput(lead, MidiMessageType::PitchBend, 15, 0, 1);
        MultiSender* osc = lead->GetControlUnit()->GetSender();
        osc->SetOscIp("127.0.0.1");
        osc->SetOscPort(9000);
        osc->SetOscTag("/lead/");
        osc->SetOscEnabled(true);

        auto* blow = Place(ItemBase::CreateItem<ItemPad>(), 160, 752);
        blow->SetName("Pad0");
        blow->SetColor(ITEM_VIOLET);
        blow->GetLayoutManager()->SetMagValue(1);
        blow->ChangeControlUnit(ControlUnit::Type::Blow);
        SetOutput(blow, MidiMessageType::NoteOn, 9, 36);
        // Fetched after ChangeControlUnit, because the cast is valid only for the Blow unit that
        // the change brought in.
        auto* blowUnit = static_cast<ControlUnitDsp*>(blow->GetControlUnit());
        // The value is set while the unit is still enabled. The document has to carry both, and
        // the load test expects 0.75 on a disabled unit.
        blowUnit->TrySendValue(0.75f);
        blowUnit->SetEnabled(false);

        auto* snap = Place(ItemBase::CreateItem<ItemPad>(), 272, 752);
        snap->SetName("Pad1");
        snap->SetColor(ITEM_YELLOW);
        snap->ChangeControlUnit(ControlUnit::Type::Snap);
        SetOutput(snap, MidiMessageType::NoteOn, 9, 38);

        auto* keys = Place(ItemBase::CreateItem<ItemKeyboard>(), 48, 480);
        keys->SetName("Keyboard0");
        keys->SetOctave(6);
        // Channel -1 lies outside the 0 to 15 of real channels and has to survive the round trip
        // as it is. Output 0 here and 1 on the lead differ from the default of -1, so a lost index
        // would show.
        SetOutput(keys, MidiMessageType::NoteOn, -1, 72, 0);
    }

    std::string PatchPath(const std::string& name) const { return PatchesDir() + "/" + name; }

    std::shared_ptr<zuno::TestSensorSource> audio;
    std::shared_ptr<zuno::TestSensorSource> proximity;
    std::unique_ptr<zeng::TestHarness> harness;
    // Both point into the scene that the harness runs and are invalid after it is reset.
    MainScene* main = nullptr;
    WorkingPanel* canvas = nullptr;
    std::unique_ptr<ControlUnitPatch> patch;
};

TEST_F(ControlUnitPatchTest, SavesTheCanvasAsTheGoldenDocument)
{
    BuildSmallCanvas();
    // Makes sure that the save itself has to create the directory.
    ASSERT_FALSE(std::filesystem::exists(PatchesDir()));
    ASSERT_TRUE(patch->SaveToFile("Small canvas")) << patch->GetLastError();
    // The directory is made; the file has exactly the typed name.
    EXPECT_EQ(ReadFile(PatchPath("Small canvas")), ReadFixture("golden/small-canvas.xml"));
    // Listing the whole directory, rather than looking for one name, also catches a temporary file
    // left beside the patch.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PatchesDir()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Small canvas"});
}

TEST_F(ControlUnitPatchTest, AnEmptyCanvasSavesAnEmptyPatch)
{
    // The canvas position is written even when there are no controls, so it has to match the
    // golden document's.
    canvas->setPosition(zeng::Vec2(0, 0));
    ASSERT_TRUE(patch->SaveToFile("Empty"));
    EXPECT_EQ(ReadFile(PatchPath("Empty")), ReadFixture("golden/empty.xml"));
}

TEST_F(ControlUnitPatchTest, SavingTwiceKeepsTheSecondState)
{
    BuildSmallCanvas();
    ASSERT_TRUE(patch->SaveToFile("Twice"));
    // The second state is much shorter than the first, so any remainder of the old file would make
    // the comparison fail.
    canvas->setPosition(zeng::Vec2(0, 0));
    for (ItemBase* control : patch->controls)
        control->removeFromParent();
    // Cleared after the loop, which still needs the pointers. A control left in either place would
    // not be an empty canvas.
    patch->controls.clear();
    ASSERT_TRUE(patch->SaveToFile("Twice"));
    EXPECT_EQ(ReadFile(PatchPath("Twice")), ReadFixture("golden/empty.xml"));
}

TEST_F(ControlUnitPatchTest, LoadsTheGoldenDocumentIntoControls)
{
    // The fixture starts without a patches directory, so the test makes it before writing a file
    // into it.
    ASSERT_TRUE(zuno::CreateDirectory(PatchesDir()));
    WriteFile(PatchPath("Small canvas"), ReadFixture("golden/small-canvas.xml"));
    ASSERT_TRUE(patch->LoadFromFile("Small canvas")) << patch->GetLastError();
    AdoptLoaded();

    EXPECT_EQ(canvas->getPosition(), zeng::Vec2(-640.0f, 200.5f));
    // Stops the test here on a wrong count, since the lines below index the list.
    ASSERT_EQ(patch->controls.size(), 5u);
    auto* slider = dynamic_cast<ItemSlider*>(patch->controls[0]);
    auto* lead = dynamic_cast<ItemSlider*>(patch->controls[1]);
    auto* blow = dynamic_cast<ItemPad*>(patch->controls[2]);
    auto* snap = dynamic_cast<ItemPad*>(patch->controls[3]);
    auto* keys = dynamic_cast<ItemKeyboard*>(patch->controls[4]);
    // A record loaded as another kind gives a null pointer, and the assertion keeps it from being
    // used below.
    ASSERT_TRUE(slider && lead && blow && snap && keys);

    EXPECT_EQ(slider->GetName(), "Slider0");
    EXPECT_EQ(slider->getPosition(), zeng::Vec2(48, 752));
    EXPECT_TRUE(slider->GetLayoutManager()->IsVertical());
    // Compared exactly, not within a tolerance: the text must hold enough digits to give back the
    // same float.
    EXPECT_EQ(slider->GetControlUnit()->GetNormalizedValue(), 0.3f);
    EXPECT_EQ(slider->GetControlUnit()->GetSender()->GetMidiControl(), 7);

    EXPECT_EQ(lead->GetName(), " Lead <&>");
    EXPECT_EQ(lead->getPositionX(), 33.3f);
    EXPECT_EQ(lead->GetLayoutManager()->GetMagValue(), 3);
    EXPECT_EQ(lead->GetColor(), ITEM_RED);
    EXPECT_EQ(lead->GetGroupID(), 2);
    EXPECT_TRUE(lead->IsMaster());
    // The range follows from the message type: Pitch Bend runs to 16384, while 127 would mean the
    // type was lost.
    EXPECT_EQ(lead->GetControlUnit()->GetMax(), 16384);
    EXPECT_EQ(lead->GetControlUnit()->GetSender()->GetOscTag(), "/lead/");
    EXPECT_EQ(lead->GetControlUnit()->GetSender()->GetMidiOutIndex(), 1);

    ASSERT_EQ(blow->GetControlUnit()->GetType(), ControlUnit::Type::Blow);
    EXPECT_FALSE(blow->GetControlUnit()->IsEnabled());
    EXPECT_EQ(blow->GetControlUnit()->GetNormalizedValue(), 0.75f);
    EXPECT_EQ(blow->GetLayoutManager()->GetMagValue(), 1);
    // BuildSmallCanvas sets no orientation, so the slider's vertical and the pad's horizontal
    // layout are those the controls were created with.
    EXPECT_FALSE(blow->GetLayoutManager()->IsVertical());
    EXPECT_EQ(snap->GetControlUnit()->GetType(), ControlUnit::Type::Snap);
    EXPECT_EQ(snap->GetControlUnit()->GetSender()->GetMidiControl(), 38);

    EXPECT_EQ(keys->GetOctave(), 6);
    EXPECT_EQ(keys->GetControlUnit()->GetSender()->GetMidiChannel(), -1);
    EXPECT_EQ(keys->GetControlUnit()->GetSender()->GetMidiOutIndex(), 0);

    // The sensor-driven units are attached to the sensor framework, the touch units
    // too, one entry each.
    EXPECT_EQ(ControlUnit::activeItemsUnits.size(), 5u);
    EXPECT_EQ(ControlUnit::activeUnits.count(ControlUnit::Type::Blow), 1u);
    EXPECT_EQ(ControlUnit::activeUnits.count(ControlUnit::Type::Snap), 1u);

    // And saved again, the controls give the same document.
    ASSERT_TRUE(patch->SaveToFile("Again"));
    // Saving the loaded controls compares the whole document, so it also catches a field that the
    // checks above do not name.
    EXPECT_EQ(ReadFile(PatchPath("Again")), ReadFixture("golden/small-canvas.xml"));
}

TEST_F(ControlUnitPatchTest, ALoadAppendsToTheControlsThere)
{
    // Placed before the load, so it has to stay at index 0 with the two loaded controls after it.
    auto* existing = Place(ItemBase::CreateItem<ItemKnob>(), 500, 500);
    ASSERT_TRUE(zuno::CreateDirectory(PatchesDir()));
    WriteFile(PatchPath("Sensors"), ReadFixture("golden/sensor-units.xml"));
    ASSERT_TRUE(patch->LoadFromFile("Sensors")) << patch->GetLastError();
    AdoptLoaded();
    ASSERT_EQ(patch->controls.size(), 3u);
    EXPECT_EQ(patch->controls[0], existing);
    EXPECT_EQ(patch->controls[1]->GetID(), ITEM_ID_SWITCH);
    EXPECT_EQ(patch->controls[1]->GetControlUnit()->GetType(), ControlUnit::Type::Proximity);
    EXPECT_EQ(patch->controls[2]->GetControlUnit()->GetType(), ControlUnit::Type::Snap);
    // The controls are added to those there, but the canvas position is replaced by the one in the
    // file.
    EXPECT_EQ(canvas->getPosition(), zeng::Vec2(-12.75f, 0.1f));
}

// The example patch the README shows and the screenshots are made from: every
// control loads, and one on Pitch Bend rests at the centre as a wheel chosen in the
// settings does (a range of 0..127 would hold the synthesizer's pitch far down).
TEST_F(ControlUnitPatchTest, TheExamplePatchLoadsAndItsPitchWheelRestsAtTheCentre)
{
    // Takes a full path from the build, unlike LoadFromFile, which takes a bare name inside the
    // patches directory.
    ASSERT_TRUE(patch->LoadFromPath(ZUNO_EXAMPLE_PATCH)) << patch->GetLastError();
    AdoptLoaded();
    EXPECT_EQ(patch->controls.size(), 12u);
    int pitchBend = 0;
    for (ItemBase* control : patch->controls) {
        ControlUnit* unit = control->GetControlUnit();
        if (unit->GetSender()->GetMidiMessageType() != MidiMessageType::PitchBend)
            continue;
        // Adds the control's name to a failure message, since the loop checks several controls
        // with the same lines.
        SCOPED_TRACE(control->GetName());
        ++pitchBend;
        EXPECT_EQ(unit->GetMin(), 0);
        EXPECT_EQ(unit->GetMax(), 16384);
        // The centre is half the range, 16384 / 2 = 8192. Only a wheel is held to it; other
        // controls on Pitch Bend may rest elsewhere.
        if (control->GetID() == ITEM_ID_WHEEL) {
            EXPECT_EQ(unit->GetValue(), 8192);
        }
    }
    // Without this the test would pass even if the loop had found no control on Pitch Bend.
    EXPECT_GE(pitchBend, 1);
}

TEST_F(ControlUnitPatchTest, ARecordOfAnUnknownKindMakesNoControl)
{
    std::string document = ReadFixture("golden/sensor-units.xml");
    // Only the first match changes, so the switch's record gets an ID that no control has while
    // the pad's record stays intact.
    document = testing::ReplaceFirst(document, "<id>500</id>", "<id>501</id>");
    ASSERT_TRUE(zuno::CreateDirectory(PatchesDir()));
    WriteFile(PatchPath("Unknown"), document);
    ASSERT_TRUE(patch->LoadFromFile("Unknown")) << patch->GetLastError();
    AdoptLoaded();
    // The switch's record is skipped and its unit freed (the leak checker of the
    // sanitizer build sees to that); the pad after it loads.
    ASSERT_EQ(patch->controls.size(), 1u);
    // A skipped record must not leave an empty entry in the list either.
    ASSERT_NE(patch->controls[0], nullptr);
    EXPECT_EQ(patch->controls[0]->GetName(), "Pad2");
    // One unit for the one pad: the skipped record's Proximity unit must not stay registered
    // without a control.
    EXPECT_EQ(ControlUnit::activeItemsUnits.size(), 1u);
    EXPECT_EQ(ControlUnit::activeUnits.count(ControlUnit::Type::Proximity), 0u);
}

TEST_F(ControlUnitPatchTest, AFailedLoadChangesNothing)
{
    auto* existing = Place(ItemBase::CreateItem<ItemKnob>(), 500, 500);
    // A position unlike those in the files, so a load that moved the canvas before failing would
    // show.
    canvas->setPosition(zeng::Vec2(-100, 300));
    ASSERT_TRUE(zuno::CreateDirectory(PatchesDir()));
    WriteFile(PatchPath("Broken"),
              testing::ReplaceFirst(ReadFixture("golden/small-canvas.xml"), "<octave>6</octave>", "<octave>6</oct>"));
    // Well-formed XML this time; the failure comes from converting the text to a number, and the
    // message names the path to the element.
    WriteFile(PatchPath("Bad value"),
              testing::ReplaceFirst(ReadFixture("golden/small-canvas.xml"), "<octave>6</octave>", "<octave>six</octave>"));
    WriteFile(PatchPath("Not a patch"), "Just some notes\n");
    // The link leads to a valid document, so the refusal has to come from the link and not from
    // the content.
    std::filesystem::create_symlink(FixturePath("golden/small-canvas.xml"), PatchPath("Link"));
    // Each name is paired with a part of the expected message, which is searched for, so the text
    // around it may vary.
    const std::pair<std::string, std::string> cases[] = {
        {"Link", "a symbolic link, not a patch"},
        {"Broken", "line 220: end tag </oct> closes <octave>"},
        {"Bad value", "not an integer: 'six' in cereal/value0/SerializableItemData/value4/octave (line 220)"},
        {"Not a patch", "text before the root element"},
        {"Missing", "no such file"},
        {"../Broken", "is not a patch name"},
        {"", "is not a patch name"},
    };
    for (const auto& [name, message] : cases) {
        EXPECT_FALSE(patch->LoadFromFile(name)) << name;
        EXPECT_NE(patch->GetLastError().find(message), std::string::npos) << name << ": " << patch->GetLastError();
        // An assertion rather than an expectation, because the next line reads the first entry.
        ASSERT_EQ(patch->controls.size(), 1u) << name;
        EXPECT_EQ(patch->controls[0], existing);
        EXPECT_EQ(canvas->getPosition(), zeng::Vec2(-100, 300)) << name;
        // The one unit left is the existing knob's; units made for records before the error must
        // be gone again.
        EXPECT_EQ(ControlUnit::activeItemsUnits.size(), 1u) << name;
    }
}

TEST_F(ControlUnitPatchTest, NamesThatAreNoPlainFileNamesAreRefused)
{
    BuildSmallCanvas();
    // The list holds a parent path, a subdirectory, the empty name, both dot entries, a backslash
    // and a hidden name. Saving and loading have to agree on refusing each of them.
    for (const std::string name : {"../outside", "a/b", "", ".", "..", "back\\slash", ".zunoctrl-save-1-2-3"}) {
        EXPECT_FALSE(patch->SaveToFile(name)) << name;
        EXPECT_FALSE(patch->LoadFromFile(name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/outside"));
    // The refusal comes before any writing, so not even the patches directory is made.
    EXPECT_FALSE(std::filesystem::exists(PatchesDir()));
}

TEST_F(ControlUnitPatchTest, ASaveThatCannotBeWrittenFails)
{
    BuildSmallCanvas();
    // The patches directory cannot be made: a file stands in its place.
    WriteFile(PatchesDir(), "a file");
    EXPECT_FALSE(patch->SaveToFile("Small canvas"));
    EXPECT_NE(patch->GetLastError().find("cannot create"), std::string::npos) << patch->GetLastError();
    // Clears the way, so that the directory can be made for the cases below.
    std::filesystem::remove(PatchesDir());
    // A directory or a link of the patch's name is not replaced.
    ASSERT_TRUE(zuno::CreateDirectory(PatchPath("Small canvas") + "/inside"));
    // The name now belongs to a directory with something inside it, which a save must leave alone.
    EXPECT_FALSE(patch->SaveToFile("Small canvas"));
    EXPECT_NE(patch->GetLastError().find("is taken by something that is no patch"), std::string::npos)
        << patch->GetLastError();
    WriteFile(dataDir + "/elsewhere", "kept");
    std::filesystem::create_symlink(dataDir + "/elsewhere", PatchPath("Linked"));
    EXPECT_FALSE(patch->SaveToFile("Linked"));
    // The two checks cover two ways of going wrong: writing through the link would change the
    // target's text, and replacing the link would leave a plain file in its place.
    EXPECT_EQ(ReadFile(dataDir + "/elsewhere"), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(PatchPath("Linked")));
    // A refused save must also clean up after itself. Searching backwards from position 0 can only
    // match at the start, so this tests for names that begin with the temporary prefix.
    for (const auto& entry : std::filesystem::directory_iterator(PatchesDir()))
        EXPECT_EQ(entry.path().filename().string().rfind(PatchSaveTempPrefix, 0), std::string::npos)
            << "stray " << entry.path();
}

} // namespace
} // namespace ZunoCtrl
