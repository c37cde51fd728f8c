// New, save and load through the dialogs, and what a failed save or load leaves.
#include "EditorTestSupport.h"

#include "patch/PatchesDirectory.h"
#include "ui/ControlWithBackground.h"

#include <cstdio>
#include <fstream>

using namespace editortest;

namespace {

// In canvas coordinates and on the 16-point grid (63 * 16, 50 * 16). The offsets added to it in
// the tests are multiples of 16 too.
const zeng::Vec2 kFree(1008, 800);

// Drives the patch commands through the toolbar and dialogs, then compares the canvas before and
// after. A failed ASSERT inside a helper returns from that helper only, so the test body goes on
// after it.
class PatchCommandsTest : public EditorTest {
protected:
    // Saves through the save dialog (or the save-before-new dialog when
    // `andNew`) under the name typed into its field.
    void SaveAs(const std::string& name, bool andNew = false) {
        Toolbar(andNew ? MainScene::TagNew : MainScene::TagSave, zeng::Widget::TouchEventType::ENDED);
        auto dialogs = Modals<SavePanel>();
        ASSERT_EQ(dialogs.size(), 1u);
        dialogs.front()->GetNameField()->setString(name);
        dialogs.front()->OnTouchEnded(LoadSavePanelBase::SaveTag);
        // Gives the dialog time to close, so that the next command finds just its own.
        harness->advanceSeconds(0.5f);
    }
    // Loads through the load dialog the row with that name.
    void LoadByDialog(const std::string& name) {
        Toolbar(MainScene::TagLoad, zeng::Widget::TouchEventType::ENDED);
        auto dialogs = Modals<LoadPanel>();
        ASSERT_EQ(dialogs.size(), 1u);
        zeng::ListView* list = dialogs.front()->GetFilesList();
        // Stays -1 when no row carries the name, which the assertion below turns into a readable
        // failure.
        int row = -1;
        for (size_t i = 0; i < list->getItemCount(); ++i)
            if (auto* text = dynamic_cast<TextWithBackground*>(list->getItem(static_cast<int>(i))))
                if (text->GetText() == name)
                    row = static_cast<int>(i);
        ASSERT_GE(row, 0) << name << " is listed";
        // The row must be selected first: the button handler receives only a tag, so the selection
        // is what tells it which patch to load.
        list->setCurSelectedIndex(row);
        dialogs.front()->OnTouchEnded(LoadSavePanelBase::LoadTag);
        harness->advanceSeconds(0.5f);
    }
    // Holds copies rather than control pointers, since new and load remove the controls that a
    // snapshot describes.
    struct Snapshot {
        int id;
        zeng::Vec2 position;
        std::string name;
    };
    std::vector<Snapshot> Controls() const {
        std::vector<Snapshot> out;
        for (ItemBase* item : canvas->GetControls())
            out.push_back({item->GetID(), item->getPosition(), item->GetName()});
        return out;
    }
    // Compares index by index, so the order of the controls has to survive as well. The size check
    // comes first because the loop indexes both lists by the length of one.
    static void ExpectSame(const std::vector<Snapshot>& a, const std::vector<Snapshot>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].id, b[i].id) << i;
            EXPECT_EQ(a[i].position, b[i].position) << i;
            EXPECT_EQ(a[i].name, b[i].name) << i;
        }
    }
    // The canvas children that are controls, which must be the list.
    size_t ControlChildren() const {
        // Counted from the scene graph, apart from GetControls, so a control dropped from the list
        // but still attached to the canvas shows up.
        size_t n = 0;
        for (zeng::Node* child : canvas->getChildren())
            n += dynamic_cast<ItemBase*>(child) != nullptr;
        return n;
    }
};

TEST_F(PatchCommandsTest, SaveNewAndLoadRoundTripRestoresCanvasAndPosition) {
    Place<ItemSlider>(kFree);
    Place<ItemKnob>(kFree + zeng::Vec2(96, 0));
    Place<ItemKeyboard>(kFree + zeng::Vec2(0, -320));
    // Moves the canvas off its start position. Otherwise the position check after loading would
    // pass even if the patch did not store it.
    canvas->setPosition(canvas->getPosition() + zeng::Vec2(-48, 32));
    const zeng::Vec2 panned = canvas->getPosition();
    const auto saved = Controls();

    SaveAs("My patch");
    EXPECT_EQ(canvas->GetCurrentPatchName(), "My patch");
    EXPECT_TRUE(std::filesystem::exists(dataDir / "patches" / "My patch"));
    ExpectSame(Controls(), saved);

    // New, discarding: empty, recentred, no name.
    Toolbar(MainScene::TagNew, zeng::Widget::TouchEventType::ENDED);
    ASSERT_EQ(Modals<SaveAfterNewPanel>().size(), 1u);
    Modals<SaveAfterNewPanel>().front()->OnTouchEnded(LoadSavePanelBase::DiscardTag);
    harness->advanceSeconds(0.5f);
    EXPECT_TRUE(canvas->GetControls().empty());
    EXPECT_EQ(ControlChildren(), 0u);
    // The pan is undone as well, so the load below has to bring it back from the file.
    EXPECT_EQ(canvas->getPosition(), MainScene::CanvasStartPosition(main->getContentSize()));
    EXPECT_EQ(canvas->GetCurrentPatchName(), "");

    LoadByDialog("My patch");
    ExpectSame(Controls(), saved);
    EXPECT_EQ(ControlChildren(), 3u);
    EXPECT_EQ(canvas->getPosition(), panned);
    EXPECT_EQ(canvas->GetCurrentPatchName(), "My patch");
}

TEST_F(PatchCommandsTest, LoadReplacesTheCanvasInsteadOfAddingToIt) {
    Place<ItemPad>(kFree);
    SaveAs("one pad");
    Place<ItemSlider>(kFree + zeng::Vec2(160, 0));
    Place<ItemSlider>(kFree + zeng::Vec2(256, 0));
    ASSERT_EQ(canvas->GetControls().size(), 3u);
    // The file was written with one pad, before the sliders were placed. Adding to the canvas
    // would give four controls, replacing it gives one.
    canvas->OnLoadPatch("one pad");
    ASSERT_EQ(canvas->GetControls().size(), 1u);
    EXPECT_EQ(canvas->GetControls().front()->GetID(), ItemPad::TypeId);
    EXPECT_EQ(ControlChildren(), 1u);
}

TEST_F(PatchCommandsTest, AFailedLoadKeepsCanvasPositionAndNameAndSaysSo) {
    Place<ItemSlider>(kFree);
    SaveAs("kept");
    Place<ItemPad>(kFree + zeng::Vec2(160, 0));
    const auto before = Controls();
    // Neither this position nor the second control is in the saved patch, so falling back to the
    // "kept" file would be noticed just like a half-applied load.
    const zeng::Vec2 position = canvas->getPosition() + zeng::Vec2(16, 16);
    canvas->setPosition(position);
    {
        // XML that breaks off inside its first value. The enclosing block closes the stream, which
        // writes the text out before the load reads it.
        std::ofstream broken(dataDir / "patches" / "broken");
        broken << "<?xml version=\"1.0\"?><cereal><value0><patch_x>1";
    }
    for (const char* name : {"broken", "missing"}) {
        SCOPED_TRACE(name);
        canvas->OnLoadPatch(name);
        ExpectSame(Controls(), before);
        EXPECT_EQ(ControlChildren(), 2u);
        EXPECT_EQ(canvas->getPosition(), position);
        EXPECT_EQ(canvas->GetCurrentPatchName(), "kept");
        EXPECT_EQ(LastMessage(), WorkingPanel::LoadFailedMessage(name));
        // LastMessage reads the newest open panel, so the box is closed before the next name is
        // tried.
        Modals().back()->Close();
        harness->advanceSeconds(0.5f);
    }
}

TEST_F(PatchCommandsTest, AFailedSaveBeforeNewKeepsTheCanvasAndSaysSo) {
    Place<ItemSlider>(kFree);
    SaveAs("first");
    // A directory stands where the patch file would go, so the save cannot
    // complete (the dialogs refuse such a name; the canvas must hold even so).
    std::filesystem::create_directories(dataDir / "patches" / "second");
    const auto before = Controls();
    // The second argument asks for a new patch after saving. Since the save fails, that step must
    // not happen and the slider has to stay.
    canvas->OnSavePatch("second", true);
    ExpectSame(Controls(), before);
    EXPECT_EQ(canvas->GetCurrentPatchName(), "first") << "the name of the last patch on disk";
    EXPECT_EQ(LastMessage(), WorkingPanel::SaveFailedMessage("second"));
}

TEST_F(PatchCommandsTest, NewAndLoadReleaseAHeldPadFirst) {
    Place<ItemPad>(kFree);
    SaveAs("pad");
    ItemPad* pad = nullptr;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The first round uses the pad placed above. NewPatch leaves the canvas empty, so the
        // second round places another one.
        pad = dynamic_cast<ItemPad*>(canvas->GetControls().empty() ? Place<ItemPad>(kFree) : canvas->GetControls().front());
        ASSERT_NE(pad, nullptr);
        ASSERT_TRUE(pad->GetControlUnit()->GetSender()->SetMidiOutIndex(0));
        pad->GetControlUnit()->SetMidiMessageType(MidiMessageType::NoteOn);
        // Discards whatever the setup sent, so the counts below cover the touch alone.
        midi->TakeMessages();
        // Taken while the pad exists: the lift further down needs the point after the pad has been
        // removed.
        const zeng::Vec2 at = At(pad->GetControlContent());
        harness->touchBegan(at, 5);
        ASSERT_EQ(midi->TakeMessages().size(), 1u);
        if (round == 0)
            canvas->NewPatch();
        else
            canvas->OnLoadPatch("pad");
        // One message, sent by the command itself while the finger is still down. Without it the
        // note would go on sounding, because the pad that could end it is gone.
        const auto sent = midi->TakeMessages();
        ASSERT_EQ(sent.size(), 1u) << "the release of the held pad";
        // The pad is gone; the finger lifting there sends nothing more.
        harness->touchEnded(at, 5);
        EXPECT_TRUE(midi->TakeMessages().empty());
        harness->advanceFrames(1);
    }
}

} // namespace
