// The save, save-before-new and load dialogs against a temporary patches
// directory and a callback of the tests' own.
#include "UiTestSupport.h"

#include "engine/Director.h"
#include "patch/PatchesDirectory.h"
#include "ui/Colors.h"
#include "ui/ControlWithBackground.h"
#include "ui/LoadSavePanel.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ZunoCtrl;
using uitest::TempDataDir;
using uitest::UiTest;

namespace {

// Stands in for the program behind the dialogs: it acts on nothing and writes down one string per
// call, prefixed with the kind of call. Comparing the whole vector then checks name, order and
// count at once, and an empty vector proves that a dialog reported nothing. No patch file is
// written here, so a "save" leaves the disk as it was.
class RecordingPanelCallback : public LoadSavePanelBaseCallback {
public:
    void OnLoadPatch(std::string name) override { calls.push_back("load:" + name); }
    void OnSavePatch(std::string name, bool newAfterSave) override
    {
        calls.push_back(std::string(newAfterSave ? "save+new:" : "save:") + name);
    }
    void OnDiscardPatch() override { calls.push_back("discard"); }
    std::string GetCurrentPatchName() override { return currentName; }

    // Handed to the dialog as the open patch. Tests set it before Open(), since the save dialogs
    // are expected to show and check this name as soon as they appear.
    std::string currentName;
    std::vector<std::string> calls;
};

// Drives the dialogs as a user would, with taps, text events and simulated time. GoogleTest builds
// a new fixture for each test, so neither patches nor recorded calls carry over.
class DialogTest : public UiTest {
protected:
    // Nothing here adds the dialog to the scene or keeps ownership of it; the returned pointer is
    // good only while the dialog is up. The callback is set after create(), so the dialog can ask
    // it for the current name only from then on.
    template <typename T>
    T* Open()
    {
        T* dialog = T::create();
        EXPECT_NE(dialog, nullptr);
        // ASSERT_NE returns without a value, which a function returning T* does not allow, so the
        // failure is noted by EXPECT_NE and null is returned by hand. Tests that could crash on
        // null check it again.
        if (!dialog)
            return nullptr;
        dialog->SetCallback(&callback);
        harness->advanceSeconds(0.3f);  // fully shown
        return dialog;
    }

    // Types into the name field the way a user does: tap it, then keys.
    void Type(SavePanel* dialog, const std::string& text)
    {
        zeng::TextField* field = dialog->GetNameField();
        // A field that already has the focus is not tapped again, so repeated calls go on typing
        // at the end of what is there. An empty text still gives the field the focus, which
        // Backspace() relies on.
        if (!field->isAttachedWithIME()) {
            harness->tap(At(field));
            harness->advanceFrames(1);
        }
        // A failed assertion leaves this helper only, not the test that called it; the test goes
        // on with nothing typed.
        ASSERT_TRUE(field->isAttachedWithIME());
        // One event is sent per byte, not per character: the two bytes of "\xC2\x9B" arrive one
        // after the other.
        for (char c : text)
            harness->director()->dispatchTextInput(std::string(1, c));
    }
    // Sends the deletions to whatever has the input focus, so Type() has to come first for the
    // same dialog.
    void Backspace(int times)
    {
        for (int i = 0; i < times; ++i)
            harness->director()->dispatchDeleteBackward();
    }

    // Presses by position, so the button must be on screen and uncovered. Callbacks and status
    // texts are checked right after it; closing needs the wait in Closed().
    void Press(zeng::Widget* button) { harness->tap(At(button)); }

    // Whether the dialog is still up after any closing animation would be over.
    bool StaysOpen(ModalPanel* dialog)
    {
        harness->advanceSeconds(0.3f);
        // The scene check has to come first: a dialog that has left the scene may be destroyed,
        // and the short circuit then keeps IsClosing() from being called on it.
        return InScene(dialog) && !dialog->IsClosing();
    }
    bool Closed(ModalPanel* dialog)
    {
        // The wait lets the closing animation run out; before that a closing dialog may still be
        // in the scene. After it the pointer is only looked up, not dereferenced here.
        harness->advanceSeconds(0.3f);
        return !InScene(dialog);
    }

    // Holds for nodes anchored at their left edge, where the x position is the left side. The
    // result is in the parent's coordinates, so two edges compare only between children of the
    // same parent.
    static float RightEdge(const zeng::Node* n) { return n->getPositionX() + n->getContentSize().width; }

    TempDataDir data;
    RecordingPanelCallback callback;
};

// --- Save ------------------------------------------------------------------------

TEST_F(DialogTest, SaveDialogLayout)
{
    SavePanel* dialog = Open<SavePanel>();
    ASSERT_NE(dialog, nullptr);
    zeng::Layout* popup = dialog->GetDialogPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getTag(), ModalPanel::PopupTag);
    EXPECT_EQ(popup->getBackgroundImageName(), "SavePopup.png");
    EXPECT_TRUE(popup->isBackgroundImageScale9Enabled());
    EXPECT_EQ(popup->getContentSize(), zeng::Size(453.6f, 300.0f));

    zeng::TextField* field = dialog->GetNameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(dialog->GetMainControl(), field);
    EXPECT_EQ(field->getPlaceHolder(), "Insert patch name");
    // The field is laid out as shares of the 453.6 by 300 popup: 0.817 * 453.6 = 370.59 wide,
    // 0.198 * 300 = 59.4 high, at a height of 0.603 * 300 = 180.9.
    EXPECT_FLOAT_EQ(field->getContentSize().width, float(0.817 * 453.6));
    EXPECT_FLOAT_EQ(field->getContentSize().height, float(0.198 * 300));
    EXPECT_FLOAT_EQ(field->getPositionY(), float(0.603 * 300));
    EXPECT_EQ(field->getFontSize(), float(Colors::Instance()->GetFontSize(FONT_DIALOG_INPUT)));
    EXPECT_EQ(field->getTextColor(), zeng::Color4B(0, 0, 0, 255));

    zeng::Label* status = dialog->GetMessageLabel();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->getString(), "");
    // The status line goes one field height below the field's position: 180.9 - 59.4 = 121.5.
    EXPECT_EQ(status->getPositionY(), field->getPositionY() - field->getContentSize().height);
    EXPECT_EQ(status->getTextColor(), zeng::Color4B(255, 0, 0, 255));

    zeng::Button* save = dialog->GetControlButton();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->getTag(), LoadSavePanelBase::SaveTag);
    EXPECT_EQ(save->getNormalFile(), "btnSaveDefault.png");
    EXPECT_EQ(save->getPressedFile(), "btnSaveHover.png");
    EXPECT_EQ(save->getContentSize(), zeng::Size(64.4f, 35.0f));
    EXPECT_EQ(save->getPositionY(), 55.0f);
    // The button lines up with the field on the right, so its left side depends on its width; the
    // overwrite test below relies on the same rule.
    EXPECT_FLOAT_EQ(RightEdge(save), RightEdge(field));
    EXPECT_EQ(dialog->GetDiscardButton(), nullptr);
    EXPECT_EQ(dialog->GetDeleteButton(), nullptr);
}

TEST_F(DialogTest, SaveWithAnEmptyNameAsksForOneAndStays)
{
    SavePanel* dialog = Open<SavePanel>();
    // The prompt is an answer to the press: a dialog opened without a name starts with an empty
    // status line.
    Press(dialog->GetControlButton());
    EXPECT_EQ(dialog->GetStatusText(), "Please insert patch name");
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_TRUE(StaysOpen(dialog));
}

TEST_F(DialogTest, SaveHandsTheTypedNameOnAndCloses)
{
    SavePanel* dialog = Open<SavePanel>();
    Type(dialog, "my patch ");
    Press(dialog->GetControlButton());
    // The trailing space is still there, as the name is handed on exactly as typed.
    EXPECT_EQ(callback.calls, std::vector<std::string>{"save:my patch "});
    EXPECT_TRUE(Closed(dialog));
}

TEST_F(DialogTest, OverwriteSwitchFollowsTheTextWhileTyping)
{
    data.AddPatch("Alpha");
    SavePanel* dialog = Open<SavePanel>();
    zeng::Button* button = dialog->GetControlButton();
    // Taken once, before any switch. When the button grows from 64.4 to 96.25 its left side must
    // move by 31.85 to keep this edge in place.
    const float right = RightEdge(dialog->GetNameField());

    struct Step {
        const char* type;
        int erase;
        bool overwrite;
    } steps[] = {
        {"Alph", 0, false}, {"a", 0, true}, {"b", 0, false}, {"", 1, true}, {"", 1, false}, {"", 4, false},
    };
    // The steps build on each other, each typing first and erasing after. The field goes through
    // "Alph", "Alpha", "Alphab", "Alpha", "Alph" and "", so only the full name counts as taken,
    // neither a beginning of it nor a longer one.
    for (const Step& s : steps) {
        Type(dialog, s.type);
        Backspace(s.erase);
        const std::string text = dialog->GetNameField()->getString();
        EXPECT_EQ(dialog->IsOverwriting(), s.overwrite) << text;
        EXPECT_EQ(dialog->GetStatusText(), s.overwrite ? "This file already exists" : "") << text;
        EXPECT_EQ(button->getNormalFile(), s.overwrite ? "overwriteDefault.png" : "btnSaveDefault.png") << text;
        EXPECT_EQ(button->getPressedFile(), s.overwrite ? "overwriteHover.png" : "btnSaveHover.png") << text;
        EXPECT_EQ(button->getContentSize(), s.overwrite ? zeng::Size(96.25f, 35) : zeng::Size(64.4f, 35)) << text;
        EXPECT_FLOAT_EQ(RightEdge(button), right) << text;
    }
    EXPECT_EQ(dialog->GetNameField()->getString(), "");
}

TEST_F(DialogTest, OpeningAfterALoadShowsTheCurrentNameAsOverwrite)
{
    data.AddPatch("Alpha");
    callback.currentName = "Alpha";
    SavePanel* dialog = Open<SavePanel>();
    EXPECT_EQ(dialog->GetNameField()->getString(), "Alpha");
    EXPECT_EQ(dialog->GetStatusText(), "This file already exists");
    EXPECT_EQ(dialog->GetControlButton()->getNormalFile(), "overwriteDefault.png");

    // Overwriting is saving under that name.
    Press(dialog->GetControlButton());
    // The callback gets the same call as for a new name; it is not told that a patch is being
    // replaced.
    EXPECT_EQ(callback.calls, std::vector<std::string>{"save:Alpha"});
}

TEST_F(DialogTest, NameFieldTakesAtMost25Characters)
{
    SavePanel* dialog = Open<SavePanel>();
    Type(dialog, "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(dialog->GetNameField()->getStringLength(), 25u);
    // The field is full at 25 characters, so the 26th is dropped and the text before it stays
    // unchanged.
    Type(dialog, "z");
    EXPECT_EQ(dialog->GetNameField()->getString(), "abcdefghijklmnopqrstuvwxy");
    Press(dialog->GetControlButton());
    EXPECT_EQ(callback.calls, std::vector<std::string>{"save:abcdefghijklmnopqrstuvwxy"});
}

TEST_F(DialogTest, NamesThatAreNotPlainFileNamesAreRefused)
{
    // An existing file outside the patches directory must not be reported, nor
    // written over.
    data.AddPatch("inside");
    // "../patches/inside" leads back to the patch just added, so a mere test for existence would
    // offer to overwrite it. The name has to be refused for its form, before the disk is asked.
    for (const std::string name : {"../patches/inside", "a/b", "..", ".", "back\\slash"}) {
        SavePanel* dialog = Open<SavePanel>();
        Type(dialog, name);
        // The refusal shows while typing, before any press; the press below must leave it standing
        // and not report a save.
        EXPECT_EQ(dialog->GetStatusText(), "Invalid patch name") << name;
        EXPECT_FALSE(dialog->IsOverwriting()) << name;
        Press(dialog->GetControlButton());
        EXPECT_EQ(dialog->GetStatusText(), "Invalid patch name") << name;
        EXPECT_TRUE(callback.calls.empty()) << name;
        EXPECT_TRUE(StaysOpen(dialog)) << name;
        // A refused name leaves the dialog up, so it is closed by hand and waited for before the
        // next round opens another.
        dialog->Close();
        harness->advanceSeconds(0.3f);
    }
    // The current patch name goes through the same check as typed text: the message is there on
    // opening, without a key pressed.
    callback.currentName = "../escape";
    SaveAfterNewPanel* dialog = Open<SaveAfterNewPanel>();
    EXPECT_EQ(dialog->GetStatusText(), "Invalid patch name");
    Press(dialog->GetControlButton());
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_TRUE(StaysOpen(dialog));
}

// The names hold a tab, an escape, a delete and U+009B, which is the two bytes C2 9B in UTF-8. The
// last one has no control character and is refused all the same; the load dialog leaves out a name
// of that kind too.
TEST_F(DialogTest, NamesWithControlCharactersAreRefused)
{
    // Typed through the input method, which hands over whatever it is given.
    for (const std::string& name : {std::string("tab\there"), std::string("esc\x1B[2J"), std::string("del\x7F"),
                                   std::string("c1\xC2\x9B"), std::string(".zunoctrl-save-1")}) {
        SCOPED_TRACE(name);
        SavePanel* dialog = Open<SavePanel>();
        Type(dialog, name);
        // Shows that the field took every byte. Without this, a field that silently dropped
        // control characters would make the refusal below mean something else.
        ASSERT_EQ(dialog->GetNameField()->getString(), name);
        EXPECT_EQ(dialog->GetStatusText(), "Invalid patch name");
        Press(dialog->GetControlButton());
        EXPECT_EQ(dialog->GetStatusText(), "Invalid patch name");
        EXPECT_TRUE(callback.calls.empty());
        dialog->Close();
        harness->advanceSeconds(0.3f);
    }
}

// Only a patch file is offered for overwriting. Anything else of that name (a
// directory, a pipe, a link, even one that points nowhere) is neither overwritten
// nor saved to: a save there would write through the link or replace what is not a
// patch.
TEST_F(DialogTest, NamesTakenByWhatIsNoPatchAreNeitherOverwrittenNorSavedTo)
{
    // Lies beside the patches directory, so that links inside it have somewhere to point that a
    // save must not reach.
    const std::string outside = data.root + "/outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/target") << "keep";
    data.AddPatch("patch");
    std::filesystem::create_directories(data.Patches() + "/folder");
    // Opening a pipe for reading blocks until a writer comes, so the dialog has to judge the name
    // by file type without opening it.
    ASSERT_EQ(mkfifo((data.Patches() + "/pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(outside + "/target", data.Patches() + "/link");
    std::filesystem::create_symlink(outside, data.Patches() + "/dirlink");
    // The target does not exist, and a check that follows links would call this name free. Saving
    // to it would then create the target outside the patches directory.
    std::filesystem::create_symlink(outside + "/created", data.Patches() + "/dangling");
    // Even a link to a real patch in the same directory is refused: what counts is the entry
    // itself, not what it points to.
    std::filesystem::create_symlink(data.Patches() + "/patch", data.Patches() + "/patchlink");
    for (const char* name : {"folder", "pipe", "link", "dirlink", "dangling", "patchlink"}) {
        SCOPED_TRACE(name);
        SavePanel* dialog = Open<SavePanel>();
        Type(dialog, name);
        EXPECT_EQ(dialog->GetStatusText(), "This name is taken by a non-patch file");
        EXPECT_FALSE(dialog->IsOverwriting());
        EXPECT_EQ(dialog->GetControlButton()->getNormalFile(), "btnSaveDefault.png");
        Press(dialog->GetControlButton());
        EXPECT_EQ(dialog->GetStatusText(), "This name is taken by a non-patch file");
        EXPECT_TRUE(callback.calls.empty());
        EXPECT_TRUE(StaysOpen(dialog));
        dialog->Close();
        harness->advanceSeconds(0.3f);
    }
    // The same when the dialog opens with such a name as the current patch.
    callback.currentName = "dangling";
    SaveAfterNewPanel* dialog = Open<SaveAfterNewPanel>();
    EXPECT_EQ(dialog->GetStatusText(), "This name is taken by a non-patch file");
    Press(dialog->GetControlButton());
    EXPECT_TRUE(callback.calls.empty());
    // This is the file that a write through the dangling link would have made.
    EXPECT_FALSE(std::filesystem::exists(outside + "/created"));
}

TEST_F(DialogTest, ALongCurrentNameIsKeptWholeAndTypingStaysWithinIt)
{
    // Longer than the typing limit of 25. The limit holds back typed characters only; a name that
    // comes from the current patch is shown uncut.
    const std::string longName = "a patch name of thirty chars";  // 28 characters
    ASSERT_GT(longName.size(), size_t(SavePanel::MaxNameLength));
    data.AddPatch(longName);
    callback.currentName = longName;
    SavePanel* dialog = Open<SavePanel>();
    zeng::TextField* field = dialog->GetNameField();
    EXPECT_EQ(field->getString(), longName);
    EXPECT_EQ(dialog->GetStatusText(), "This file already exists");
    EXPECT_TRUE(dialog->IsOverwriting());

    // The name does not grow by typing; once shortened, it grows back no further
    // than the limit allows.
    Type(dialog, "X");
    EXPECT_EQ(field->getString(), longName);
    Backspace(1);
    EXPECT_EQ(field->getString(), longName.substr(0, 27));
    EXPECT_FALSE(dialog->IsOverwriting());
    // At 27 characters the field is still over the limit, so even the "s" that would restore the
    // original name is not taken.
    Type(dialog, "s");
    EXPECT_EQ(field->getString(), longName.substr(0, 27));
    // 27 - 5 leaves 22 characters, so of the eight typed next only "ABC" fits before the limit of
    // 25.
    Backspace(5);
    Type(dialog, "ABCDEFGH");
    EXPECT_EQ(field->getStringLength(), size_t(SavePanel::MaxNameLength));
    EXPECT_EQ(field->getString(), longName.substr(0, 22) + "ABC");

    // Opened again, the whole name is saved over the patch of that name.
    dialog->Close();
    harness->advanceSeconds(0.3f);
    dialog = Open<SavePanel>();
    Press(dialog->GetControlButton());
    // All 28 characters come through, so saving an overlong patch again does not create a second
    // one under a cut name.
    EXPECT_EQ(callback.calls, std::vector<std::string>{"save:" + longName});
}

TEST_F(DialogTest, TouchOnThePopupKeepsTheDialogOpen)
{
    SavePanel* dialog = Open<SavePanel>();
    // The popup has to keep this touch for itself; a touch that fell through to the veil behind it
    // would cancel the dialog.
    harness->tap(At(dialog->GetDialogPopup(), 0.5f, 0.95f));
    EXPECT_TRUE(StaysOpen(dialog));
}

// --- Save before new ---------------------------------------------------------------

TEST_F(DialogTest, SaveAfterNewPlacesDiscardAndSaveAtTheFieldEdges)
{
    SaveAfterNewPanel* dialog = Open<SaveAfterNewPanel>();
    zeng::Button* discard = dialog->GetDiscardButton();
    ASSERT_NE(discard, nullptr);
    EXPECT_EQ(discard->getTag(), LoadSavePanelBase::DiscardTag);
    EXPECT_EQ(discard->getNormalFile(), "discardDefault.png");
    EXPECT_EQ(discard->getContentSize(), zeng::Size(96.25f, 35));
    EXPECT_EQ(discard->getAnchorPoint(), zeng::Vec2(0, 1));
    // With the anchor at (0, 1) the position is the top left corner: the button's left side meets
    // the field's, and at 35 high it reaches from 55 down to 20.
    EXPECT_EQ(discard->getPosition(), zeng::Vec2(dialog->GetNameField()->getPositionX(), 55));
    EXPECT_FLOAT_EQ(RightEdge(dialog->GetControlButton()), RightEdge(dialog->GetNameField()));
}

TEST_F(DialogTest, DiscardStartsANewPatchAndCloses)
{
    SaveAfterNewPanel* dialog = Open<SaveAfterNewPanel>();
    Press(dialog->GetDiscardButton());
    EXPECT_EQ(callback.calls, std::vector<std::string>{"discard"});
    EXPECT_TRUE(Closed(dialog));
}

TEST_F(DialogTest, SaveAfterNewSavesWithTheNewFlag)
{
    SaveAfterNewPanel* dialog = Open<SaveAfterNewPanel>();
    // The first press finds no name and is turned down as in the plain save dialog. The same
    // dialog must remain usable, as the rest of the test types into it.
    Press(dialog->GetControlButton());
    EXPECT_EQ(dialog->GetStatusText(), "Please insert patch name");
    EXPECT_TRUE(callback.calls.empty());
    Type(dialog, "Beta");
    Press(dialog->GetControlButton());
    EXPECT_EQ(callback.calls, std::vector<std::string>{"save+new:Beta"});
    EXPECT_TRUE(Closed(dialog));
}

// --- Veil -----------------------------------------------------------------------------

class DialogVeil : public DialogTest, public ::testing::WithParamInterface<int> {};

// Runs once per dialog kind. An existing patch that is also the current one gives the save dialogs
// a name they could save, so an empty call list shows that the touch cancelled and did not save.
TEST_P(DialogVeil, TouchOnTheVeilCancelsWithoutCallingBack)
{
    data.AddPatch("Gamma");
    callback.currentName = "Gamma";
    LoadSavePanelBase* dialog = nullptr;
    switch (GetParam()) {
    case 0: dialog = Open<SavePanel>(); break;
    case 1: dialog = Open<SaveAfterNewPanel>(); break;
    default: dialog = Open<LoadPanel>(); break;
    }
    ASSERT_NE(dialog, nullptr);
    // A point near the scene's corner, outside the popup, so that the veil gets the touch.
    harness->tap(zeng::Vec2(10, 10));
    EXPECT_TRUE(Closed(dialog));
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_TRUE(data.HasPatch("Gamma"));
}

// 2 reaches the default branch of the switch, the load dialog. Another dialog needs both a case
// there and a value here.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogVeil, ::testing::Values(0, 1, 2));

TEST_F(DialogTest, ButtonsDoNothingOnceTheDialogIsClosing)
{
    SavePanel* dialog = Open<SavePanel>();
    Type(dialog, "late");
    // Worked out while the dialog is fully up, since the button may move or go once closing
    // starts.
    zeng::Vec2 save = At(dialog->GetControlButton());
    harness->tap(zeng::Vec2(10, 10));  // cancel
    // Calls the handler directly, past any hit test, while the tap below takes the usual way. Both
    // must be ignored, so the handler itself has to check for closing and cannot rely on touches
    // being blocked.
    dialog->OnTouchEvent(dialog->GetControlButton(), zeng::Widget::TouchEventType::ENDED);
    harness->tap(save);
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_TRUE(Closed(dialog));
}

// --- Load -------------------------------------------------------------------------------

class LoadDialogTest : public DialogTest {
protected:
    // Names in list order, as the rows show them. The cast is not checked, so each item of the
    // list must be a TextWithBackground.
    std::vector<std::string> RowNames(LoadPanel* dialog)
    {
        std::vector<std::string> names;
        for (zeng::Widget* row : dialog->GetFilesList()->getItems())
            names.push_back(dynamic_cast<TextWithBackground*>(row)->GetText());
        return names;
    }
    void PickRow(LoadPanel* dialog, int index) { harness->tap(At(dialog->GetFilesList()->getItem(index))); }
    bool Highlighted(LoadPanel* dialog, int index)
    {
        // The fill type is checked along with the colour, because a colour set on a row that draws
        // no solid fill is not visible as a highlight.
        auto* row = dynamic_cast<zeng::Layout*>(dialog->GetFilesList()->getItem(index));
        return row->getBackgroundColorType() == zeng::Layout::BackgroundColorType::SOLID &&
               row->getBackgroundColor() == Colors::Instance()->GetUIColor(UI_HIGHLIGHT);
    }
};

TEST_F(LoadDialogTest, ListsThePatchFilesAndNothingElse)
{
    // Added out of order to show that the list sorts them. The name with a backslash is a regular
    // file but must be missing below, just as the save dialog refuses such a name.
    for (const char* name : {"Beta", "Alpha", "with space", "odd\\name"})
        data.AddPatch(name);
    std::filesystem::create_directories(data.Patches() + "/folder");
    callback.currentName = "Alpha";
    LoadPanel* dialog = Open<LoadPanel>();
    ASSERT_NE(dialog, nullptr);

    zeng::Layout* popup = dialog->GetDialogPopup();
    EXPECT_EQ(popup->getBackgroundImageName(), "loadPopup.png");
    EXPECT_EQ(popup->getContentSize(), zeng::Size(364.2f, 300.0f));
    zeng::ListView* list = dialog->GetFilesList();
    EXPECT_EQ(dialog->GetMainControl(), list);
    EXPECT_FLOAT_EQ(list->getContentSize().width, float(0.788 * 364.2));
    EXPECT_EQ(dialog->GetControlButton()->getTag(), LoadSavePanelBase::LoadTag);
    EXPECT_EQ(dialog->GetDeleteButton()->getTag(), LoadSavePanelBase::DeleteTag);
    EXPECT_EQ(dialog->GetDeleteButton()->getPosition(), zeng::Vec2(list->getPositionX(), 55));
    EXPECT_FLOAT_EQ(RightEdge(dialog->GetControlButton()), RightEdge(list));

    // Directory order, plain file names only; the open patch is not preselected.
    EXPECT_EQ(RowNames(dialog), (std::vector<std::string>{"Alpha", "Beta", "with space"}));
    // -1 means no row is selected, although "Alpha" is the current patch and is in the list.
    EXPECT_EQ(list->getCurSelectedIndex(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Highlighted(dialog, i));
    auto* row = dynamic_cast<TextWithBackground*>(list->getItem(0));
    EXPECT_EQ(row->getContentSize(), zeng::Size(list->getContentSize().width - 6, 35));
    EXPECT_EQ(row->GetLabel()->getTextColor(), zeng::Color4B(0, 0, 0, 255));
}

TEST_F(LoadDialogTest, ListsNoLinksSpecialFilesOrUntypableNames)
{
    const std::string outside = data.root + "/outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/passwd") << "root:x:0:0";
    data.AddPatch("Real");
    std::filesystem::create_symlink(outside + "/passwd", data.Patches() + "/passwd");
    // A link to a listed patch is left out as well, so no patch appears under two names.
    std::filesystem::create_symlink(data.Patches() + "/Real", data.Patches() + "/Real too");
    std::filesystem::create_symlink(outside + "/none", data.Patches() + "/nowhere");
    ASSERT_EQ(mkfifo((data.Patches() + "/pipe").c_str(), 0600), 0);
    // This name and the two after it belong to regular files; they are left out for their line
    // feed, their control characters and their ".zunoctrl-save-" form, which the save dialog would
    // not accept either.
    data.AddPatch("two\nlines");
    data.AddPatch("\x1B]0;title\x07");
    data.AddPatch(".zunoctrl-save-99");
    LoadPanel* dialog = Open<LoadPanel>();
    EXPECT_EQ(RowNames(dialog), std::vector<std::string>{"Real"});
}

TEST_F(LoadDialogTest, PickingARowHighlightsOnlyIt)
{
    for (const char* name : {"A", "B", "C"})
        data.AddPatch(name);
    LoadPanel* dialog = Open<LoadPanel>();
    PickRow(dialog, 1);
    EXPECT_EQ(dialog->GetSelectedName(), "B");
    EXPECT_TRUE(Highlighted(dialog, 1));
    EXPECT_FALSE(Highlighted(dialog, 0));
    // Picking another row moves the selection: the highlight of the row before has to be taken
    // off.
    PickRow(dialog, 2);
    EXPECT_TRUE(Highlighted(dialog, 2));
    EXPECT_FALSE(Highlighted(dialog, 1));
    EXPECT_TRUE(StaysOpen(dialog));
}

TEST_F(LoadDialogTest, LoadWithASelectedRowLoadsItAndCloses)
{
    for (const char* name : {"A", "B"})
        data.AddPatch(name);
    LoadPanel* dialog = Open<LoadPanel>();
    PickRow(dialog, 1);
    Press(dialog->GetControlButton());
    EXPECT_EQ(callback.calls, std::vector<std::string>{"load:B"});
    EXPECT_TRUE(Closed(dialog));
}

TEST_F(LoadDialogTest, LoadWithoutASelectedRowClosesWithoutLoading)
{
    data.AddPatch("A");
    LoadPanel* dialog = Open<LoadPanel>();
    // With nothing picked, the load button acts like a cancel. The delete button differs: without
    // a selection it leaves the dialog open.
    Press(dialog->GetControlButton());
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_TRUE(Closed(dialog));
}

TEST_F(LoadDialogTest, DeleteWithoutASelectedRowDoesNothing)
{
    data.AddPatch("A");
    LoadPanel* dialog = Open<LoadPanel>();
    Press(dialog->GetDeleteButton());
    EXPECT_TRUE(data.HasPatch("A"));
    EXPECT_EQ(RowNames(dialog), std::vector<std::string>{"A"});
    EXPECT_TRUE(StaysOpen(dialog));
}

TEST_F(LoadDialogTest, DeleteRemovesTheFileAndItsRow)
{
    for (const char* name : {"A", "B", "C"})
        data.AddPatch(name);
    LoadPanel* dialog = Open<LoadPanel>();
    PickRow(dialog, 1);
    Press(dialog->GetDeleteButton());
    EXPECT_FALSE(data.HasPatch("B"));
    EXPECT_TRUE(data.HasPatch("A"));
    EXPECT_EQ(RowNames(dialog), (std::vector<std::string>{"A", "C"}));
    // Nothing stays selected, so a second press deletes nothing by surprise.
    EXPECT_EQ(dialog->GetSelectedName(), "");
    // "C" has moved up to index 1, where "B" was. A selection kept by index would delete it now.
    Press(dialog->GetDeleteButton());
    EXPECT_TRUE(data.HasPatch("C"));
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_TRUE(StaysOpen(dialog));
}

TEST_F(LoadDialogTest, DeletingTheLastFileClosesTheDialog)
{
    data.AddPatch("Only");
    LoadPanel* dialog = Open<LoadPanel>();
    PickRow(dialog, 0);
    Press(dialog->GetDeleteButton());
    EXPECT_FALSE(data.HasPatch("Only"));
    // An empty list leaves nothing to load or delete, so the dialog goes by itself, without
    // reporting a load or a discard.
    EXPECT_TRUE(Closed(dialog));
    EXPECT_TRUE(callback.calls.empty());
}

TEST_F(LoadDialogTest, DeleteOfAnEntryThatIsNoPatchAnyMoreRemovesOnlyItsRow)
{
    for (const char* name : {"A", "B"})
        data.AddPatch(name);
    LoadPanel* dialog = Open<LoadPanel>();
    PickRow(dialog, 0);
    // "A" turns into a directory behind the dialog's back: it is left alone, and
    // its row goes, as it names no patch any more. The other rows are not read
    // again (a delete does not rebuild the list).
    std::filesystem::remove(data.Patches() + "/A");
    // The inner directory keeps "A" from being empty, since a plain remove call would delete an
    // empty directory without complaint.
    std::filesystem::create_directories(data.Patches() + "/A/inner");
    // Made after the dialog read the directory. Were the list built again after the delete, "C"
    // would show up in the rows below.
    data.AddPatch("C");
    Press(dialog->GetDeleteButton());
    EXPECT_TRUE(std::filesystem::exists(data.Patches() + "/A/inner"));
    EXPECT_EQ(RowNames(dialog), std::vector<std::string>{"B"});
    EXPECT_EQ(dialog->GetSelectedName(), "");
    EXPECT_TRUE(StaysOpen(dialog));
}

// Makes a file undeletable (even for root) while it lives.
class ImmutableFile {
public:
    explicit ImmutableFile(const std::string& path) : path(path)
    {
        // Sets the immutable attribute, which needs a file system that supports it and enough
        // rights. The command's exit status tells whether it worked; its error text is discarded.
        made = std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
    }
    // The attribute must come off again, or the temporary directory could not be removed. An
    // object local to a test is destroyed before the fixture's members, so this runs ahead of the
    // cleanup by `data`, also when the test returns early.
    ~ImmutableFile()
    {
        if (made)
            (void)std::system(("chattr -i '" + path + "' 2>/dev/null").c_str());
    }
    // False when the file could not be locked; the test then has nothing to show and skips.
    bool made = false;

private:
    std::string path;
};

TEST_F(LoadDialogTest, FailedDeleteOfAFileThatStaysKeepsItsRow)
{
    for (const char* name : {"A", "B"})
        data.AddPatch(name);
    ImmutableFile locked(data.Patches() + "/B");
    if (!locked.made)
        GTEST_SKIP() << "cannot make a file undeletable here";
    LoadPanel* dialog = Open<LoadPanel>();
    PickRow(dialog, 1);
    Press(dialog->GetDeleteButton());
    EXPECT_TRUE(data.HasPatch("B"));
    // Unlike an entry that stopped being a patch, "B" is still one after the failed delete, so its
    // row, selection and highlight all stay and the user can try again.
    EXPECT_EQ(RowNames(dialog), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(dialog->GetSelectedName(), "B");
    EXPECT_TRUE(Highlighted(dialog, 1));
    EXPECT_TRUE(StaysOpen(dialog));
}

} // namespace
