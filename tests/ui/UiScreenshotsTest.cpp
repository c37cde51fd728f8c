// Rendered look of the message box, an open drop-down menu and the dialogs.
// Set ZUNO_UI_SCREENSHOT_DIR to also keep the pictures for a look by eye.
#include "UiTestSupport.h"

#include "engine/Director.h"
#include "ui/Colors.h"
#include "ui/DropDownMenu.h"
#include "ui/LoadSavePanel.h"

#include <cstdlib>
#include <string>

using namespace ZunoCtrl;
using uitest::TempDataDir;
using uitest::UiTest;

namespace {

// Ignores what the menu reports: the test below judges the open menu by its pixels and IsOpen()
// alone.
class NoMenuCallback : public DropDownMenuCallback {
public:
    void OnSizeChanged(float, float) override {}
    void OnSelectItem(DropDownMenu*) override {}
};

// Only GetCurrentPatchName() gives an answer, taken from the name that the test fills in; loads,
// saves and discards are dropped.
class NoPanelCallback : public LoadSavePanelBaseCallback {
public:
    void OnLoadPatch(std::string) override {}
    void OnSavePatch(std::string, bool) override {}
    void OnDiscardPatch() override {}
    std::string GetCurrentPatchName() override { return name; }
    std::string name;
};

// The data member points ZUNOCTRL_DATA_DIR at a fresh directory when the fixture is constructed,
// so before SetUp() and before a dialog can look for patches.
class UiLookTest : public UiTest {
protected:
    void SetUp() override
    {
        // Must run first: it makes the scene that the backdrop is added to.
        UiTest::SetUp();
        // A light grey backdrop, so that the veil's darkening shows.
        backdrop = zeng::Layout::create();
        backdrop->setContentSize(zeng::Size(float(ScreenW), float(ScreenH)));
        backdrop->setBackgroundColor(zeng::Color3B(200, 200, 200));
        scene->addChild(backdrop);
    }

    // Draws a frame whether or not a directory is set, so the pixel checks after it have one to
    // read. A picture that can't be saved fails the test but doesn't stop it.
    void Shot(const std::string& name)
    {
        harness->renderFrame();
        if (const char* dir = std::getenv("ZUNO_UI_SCREENSHOT_DIR")) {
            EXPECT_TRUE(harness->saveScreenshot(std::string(dir) + "/" + name + ".png"));
        }
    }

    static int Brightness(const zeng::Color4B& c) { return (c.r + c.g + c.b) / 3; }

    zeng::Layout* backdrop = nullptr;
    TempDataDir data;
};

TEST_F(UiLookTest, MessageBoxDarkensTheWindowAndShowsItsPopup)
{
    const zeng::Vec2 corner(20, 20);
    // Taken before the panel opens, while the corner still shows the bare backdrop: (200 + 200 +
    // 200) / 3 = 200.
    const int before = Brightness(harness->pixelAt(corner));
    ModalPanel::CreateModalPanel("No patches to load");
    harness->advanceSeconds(0.3f);
    Shot("modal_panel");
    // With 200 before, the veil should leave 200 * 155 / 255 = 121 in whole numbers, so 118 to 124
    // passes.
    const int after = Brightness(harness->pixelAt(corner, false));
    // Black at 100 of 255 over the backdrop.
    EXPECT_NEAR(after, before * (255 - 100) / 255, 3);
    // The pop-up picture covers the centre of the pop-up.
    zeng::Vec2 centre(ScreenW * 0.5f, ScreenH * 2.0f / 3.0f);
    // (512 + 150, 512 + 100) = (662, 612) is inside the pop-up but off its middle; the corner
    // shows only veil over backdrop.
    EXPECT_NE(harness->pixelAt(centre + zeng::Vec2(150, 100), false), harness->pixelAt(corner, false));
}

TEST_F(UiLookTest, OpenMenuShowsItsRowsOnTheHighlight)
{
    NoMenuCallback callback;
    zeng::Layout* panel = zeng::Layout::create();
    // With the top-left anchor the panel covers x 40 to 276 and y 400 to 700. Its grey of 60 can't
    // be mistaken for the backdrop's 200.
    panel->setAnchorPoint(zeng::Vec2(0, 1));
    panel->setContentSize(zeng::Size(236, 300));
    panel->setPosition(zeng::Vec2(40, 700));
    panel->setBackgroundColor(zeng::Color3B(60, 60, 60));
    scene->addChild(panel);
    DropDownMenu* menu = DropDownMenu::CreateMenu<DropDownMenu>(zeng::Size(216, 32), &callback);
    panel->addChild(menu);
    menu->setPosition(zeng::Vec2(10, 290));
    std::vector<DropDownMenuData> rows;
    for (const char* text : {"No Group", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})
        rows.push_back({Colors::Instance()->GetUIColor(UI_MENU_TEXT), text, false});
    menu->InitData(rows, 32);
    menu->SetSelectedIndex(1);
    harness->advanceSeconds(0.2f);
    // At() reads the node's size when called: here that of the closed menu, in the pixel checks
    // that of the open one.
    harness->tap(At(menu, 0.5f, 0.5f));
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(menu->IsOpen());
    Shot("drop_down_open");
    // The menu's own background, left of the text.
    EXPECT_EQ(harness->pixelAt(At(menu, 0.9f, 0.05f), false),
              zeng::Color4B(Colors::Instance()->GetUIColor(UI_HIGHLIGHT), 255));
    // Below the open menu, the panel shows again.
    EXPECT_EQ(harness->pixelAt(At(menu, 0.5f, 0.0f) + zeng::Vec2(0, -3), false), zeng::Color4B(60, 60, 60, 255));
}

// The name serves as both test name suffix and picture file name, so it must be unique and hold
// only letters, digits and underscores. A kind other than 0 or 1 opens the load dialog.
struct DialogCase {
    const char* name;
    int kind;
};

class DialogLook : public UiLookTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogLook, DialogPopupIsDrawnWithItsButtons)
{
    // Written before the dialog is created, so the files are there whenever it reads the
    // directory; the load case needs a second row to tap.
    for (const char* name : {"Alpha", "Beta", "Drum kit", "Strings"})
        data.AddPatch(name);
    NoPanelCallback callback;
    callback.name = "Alpha";
    LoadSavePanelBase* dialog = nullptr;
    switch (GetParam().kind) {
    case 0: dialog = SavePanel::create(); break;
    case 1: dialog = SaveAfterNewPanel::create(); break;
    default: dialog = LoadPanel::create(); break;
    }
    ASSERT_NE(dialog, nullptr);
    dialog->SetCallback(&callback);
    harness->advanceSeconds(0.3f);
    // The cast gives null for the two save dialogs, which skip the tap. It comes before Shot() so
    // that the frame shows the chosen row.
    if (auto* load = dynamic_cast<LoadPanel*>(dialog))
        harness->tap(At(load->GetFilesList()->getItem(1)));
    Shot(GetParam().name);

    // Each button draws its picture: its centre differs from the pop-up just above it.
    for (zeng::Widget* button : {static_cast<zeng::Widget*>(dialog->GetControlButton()),
                                 static_cast<zeng::Widget*>(dialog->GetDiscardButton()),
                                 static_cast<zeng::Widget*>(dialog->GetDeleteButton())}) {
        // A getter may return null for a button the dialog doesn't have.
        if (!button)
            continue;
        EXPECT_NE(harness->pixelAt(At(button), false), harness->pixelAt(At(button, 0.5f, 1.0f) + zeng::Vec2(0, 6), false));
    }
    if (auto* load = dynamic_cast<LoadPanel*>(dialog)) {
        // Sampled near the row's left end, because the match is exact and a pixel of text would
        // fail it.
        EXPECT_EQ(harness->pixelAt(At(load->GetFilesList()->getItem(1), 0.02f, 0.5f), false),
                  zeng::Color4B(Colors::Instance()->GetUIColor(UI_HIGHLIGHT), 255));
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogLook,
                         ::testing::Values(DialogCase{"save_dialog", 0}, DialogCase{"save_after_new_dialog", 1},
                                           DialogCase{"load_dialog", 2}),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

} // namespace
