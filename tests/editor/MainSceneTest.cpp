// The main scene's panels, toolbar tongues and the canvas's geometry rules,
// through the headless harness.
#include "editor/ItemScrollView.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/TestHarness.h"
#include "ui/LoadSavePanel.h"
#include "ui/ModalPanel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ZunoCtrl;

namespace {

// Expected positions below are written to two decimals, so a hundredth of a point absorbs that
// rounding as well as float error.
constexpr float kTolerance = 0.01f;

// Builds a fresh scene for each test and lets the palette finish sliding in, so tests start with
// it open and at rest. The scene and main pointers are plain observers of what the harness runs.
// The destructor empties the static grid list, which would otherwise carry over into the next test
// in the same process.
class SceneTest : public ::testing::Test {
protected:
    // A 1188 x 668 design, the size start-up gives a 1920 x 1080 screen at 320 dpi.
    SceneTest() : harness(1188, 668, 160, zeng::Size(1188, 668)) {
        scene = MainScene::createScene();
        harness.runScene(scene);
        main = dynamic_cast<MainScene*>(scene->getChildren().front());
        harness.advanceSeconds(0.2f); // the palette slides in
    }
    ~SceneTest() override { MainScene::gridUnity.clear(); }

    // Worked out anew on each call because the tongue moves with the palette: a point kept from
    // before a slide would miss it afterwards.
    zeng::Vec2 TongueCentre() const {
        zeng::Button* tongue = main->GetItemScrollView()->GetTongue();
        const zeng::Size s = tongue->getContentSize();
        return tongue->convertToWorldSpace(zeng::Vec2(s.width * 0.5f, s.height * 0.5f));
    }

    zeng::TestHarness harness;
    zeng::Scene* scene = nullptr;
    MainScene* main = nullptr;
};

TEST_F(SceneTest, BuildsCanvasAndPaletteAndTheGrid) {
    ASSERT_NE(main, nullptr);
    WorkingPanel* canvas = main->GetWorkingPanel();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->getContentSize(), zeng::Size(2376, 1336));
    // The position is the canvas's top-left corner. Twice the screen in each direction, the canvas
    // overhangs by half of the difference: (2376 - 1188) / 2 = 594 to the left, and 668 + (1336 -
    // 668) / 2 = 1002 for the top edge.
    EXPECT_EQ(canvas->getPosition(), zeng::Vec2(-594, 1002));
    EXPECT_TRUE(canvas->IsActive()) << "the program starts in play mode";
    EXPECT_EQ(MainScene::GetGridDistance(), 16) << "2376 x 1336 has no common step from 10 up";
    ItemScrollView* palette = main->GetItemScrollView();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->IsOpen());
    EXPECT_NEAR(palette->getPositionX(), 1188 - 96, kTolerance);
}

TEST_F(SceneTest, PaletteGeometryFollowsItsWidthAndHeight) {
    ItemScrollView* palette = main->GetItemScrollView();
    zeng::ScrollView* area = palette->GetScrollArea();
    EXPECT_NEAR(area->getContentSize().width, 72.81f, kTolerance);
    EXPECT_NEAR(area->getContentSize().height, 553.78f, kTolerance);
    EXPECT_NEAR(area->getPositionX(), 14.09f, kTolerance);
    EXPECT_NEAR(area->getPositionY(), 577.76f, kTolerance);
    zeng::Button* tongue = palette->GetTongue();
    EXPECT_NEAR(tongue->getContentSize().width, 58.29f, kTolerance);
    EXPECT_NEAR(tongue->getContentSize().height, 60.20f, kTolerance);
    // Negative because the tongue sticks out to the left of the palette. With the palette hidden
    // at about x = 1183, the tongue still starts near 1130, so it stays on screen to be tapped.
    EXPECT_NEAR(tongue->getPositionX(), -53.30f, kTolerance);
    EXPECT_NEAR(tongue->getPositionY(), 663.57f, kTolerance);
    EXPECT_EQ(tongue->getTag(), MainScene::TagPaletteTongue);
    zeng::Button* del = palette->GetDeleteButton();
    // Same width and left edge as the scroll area, so the two line up as one column.
    EXPECT_NEAR(del->getContentSize().width, 72.81f, kTolerance);
    EXPECT_NEAR(del->getPositionX(), 14.09f, kTolerance);
    EXPECT_NEAR(del->getPositionY(), 657.85f, kTolerance);
    EXPECT_EQ(del->getTag(), MainScene::TagDelete);
}

TEST_F(SceneTest, TappingTheTongueTogglesThePaletteOncePerSlide) {
    ItemScrollView* palette = main->GetItemScrollView();
    harness.tap(TongueCentre());
    EXPECT_FALSE(palette->IsOpen());
    harness.tap(TongueCentre()); // within the 0.1 s slide: dropped
    EXPECT_FALSE(palette->IsOpen());
    harness.advanceSeconds(0.2f);
    // Hidden does not mean fully off screen: 96 * 0.052 leaves a strip of about 5 points, at x =
    // 1183.01.
    EXPECT_NEAR(palette->getPositionX(), 1188 - 96 * 0.052f, kTolerance);
    harness.tap(TongueCentre());
    harness.advanceSeconds(0.2f);
    EXPECT_TRUE(palette->IsOpen());
    EXPECT_NEAR(palette->getPositionX(), 1188 - 96, kTolerance);
}

TEST_F(SceneTest, TongueDragsSwitchOnlyPastAQuarterAndStayWithinBounds) {
    ItemScrollView* palette = main->GetItemScrollView();
    struct Case {
        float dx;        // finger travel (positive: toward the edge)
        bool openAfter;  // starting open
    };
    // Pushing an open palette by less than a quarter of its width (24 points)
    // lets it slide back; a quarter or more closes it; dragging far beyond
    // the hidden position stops there.
    const std::vector<Case> cases = {{10, true}, {23, true}, {24, false}, {500, false}};
    // The cases share one palette, so the order matters: the 24 case leaves it closed and the next
    // round has to reopen it. A quarter of 96 is exactly 24, which puts 23 and 24 on either side
    // of the switch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        if (!palette->IsOpen()) {
            palette->HideShow(false);
            harness.advanceSeconds(0.2f);
        }
        const zeng::Vec2 from = TongueCentre();
        harness.touchBegan(from);
        harness.touchMoved(from + zeng::Vec2(c.dx, 0));
        // Checked while the finger is still down. After the release the palette slides to one of
        // its two end positions, which would hide an overshoot during the drag. For 500 points of
        // travel the palette must stop at 1183.01, only 91 points from where it began.
        EXPECT_LE(palette->getPositionX(), 1188 - 96 * 0.052f + kTolerance);
        EXPECT_GE(palette->getPositionX(), 1188 - 96 - kTolerance);
        harness.touchEnded(from + zeng::Vec2(c.dx, 0));
        harness.advanceSeconds(0.2f);
        EXPECT_EQ(palette->IsOpen(), c.openAfter);
    }
}

TEST_F(SceneTest, PullingAClosedPaletteOpensItOnlyBeyondAQuarter) {
    ItemScrollView* palette = main->GetItemScrollView();
    for (float dx : {-20.0f, -40.0f}) {
        SCOPED_TRACE(dx);
        // Closes the open palette in the first round. The second round finds it still closed,
        // since a pull of 20 points was not enough, and the call must leave it that way.
        palette->HideShow(true);
        harness.advanceSeconds(0.2f);
        const zeng::Vec2 from = TongueCentre();
        harness.touchBegan(from);
        harness.touchMoved(from + zeng::Vec2(dx, 0));
        harness.touchEnded(from + zeng::Vec2(dx, 0));
        harness.advanceSeconds(0.2f);
        EXPECT_EQ(palette->IsOpen(), dx < -24.0f) << "opens only when pulled out by more than a quarter";
    }
}

// Edges count as part of a rectangle, so sharing one coordinate is an overlap. In the "below" case
// the second rectangle spans y from -1 to 49 and the first from 50 to 100, which leaves a gap of
// one point. Both argument orders are tried because the result must not depend on which rectangle
// comes first.
TEST(RectIntersectionTest, TouchingEdgesAndCornersOverlap) {
    struct Case {
        zeng::Rect a, b;
        bool overlap;
    };
    // Top-left anchored: (x, y) spans x..x+w and y-h..y.
    const std::vector<Case> cases = {
        {{0, 100, 50, 50}, {50, 100, 50, 50}, true},   // left edge on right edge
        {{0, 100, 50, 50}, {50, 50, 50, 50}, true},    // corner only
        {{0, 100, 50, 50}, {51, 100, 50, 50}, false},  // one point apart
        {{0, 100, 50, 50}, {0, 49, 50, 50}, false},    // below
        {{0, 100, 50, 50}, {10, 90, 10, 10}, true},    // inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RectIntersection(c.a, c.b), c.overlap);
        EXPECT_EQ(RectIntersection(c.b, c.a), c.overlap) << "symmetric";
    }
}

// The limits come from different rectangles. On the left and at the bottom the screen decides,
// although the canvas reaches to x = -594. On the right the canvas decides: its edge is at -594 +
// 2376 = 1782, so 1000 + 782 just fits and 783 does not, far past the screen's 1188. A top of 669
// passes because the canvas goes up to 1002.
TEST_F(SceneTest, VisibleSpaceEndsAtTheScreenAndTheCanvasEdges) {
    WorkingPanel* canvas = main->GetWorkingPanel();
    struct Case {
        zeng::Rect r; // scene coordinates
        bool inside;
    };
    // At the start position the canvas covers the whole screen and beyond.
    const std::vector<Case> cases = {
        {{0, 668, 100, 100}, true},
        {{-1, 668, 100, 100}, false},   // left of the screen
        {{0, 100, 100, 100}, true},     // bottom edge exactly on 0
        {{0, 99, 100, 100}, false},     // below the screen
        {{1000, 300, 782, 10}, true},   // right edge exactly on the canvas's
        {{1000, 300, 783, 10}, false},
        {{0, 669, 10, 10}, true},       // the canvas's top is far above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.origin.x << "," << c.r.origin.y << " " << c.r.size.width);
        EXPECT_EQ(canvas->IsInsideVisibleSpace(c.r), c.inside);
    }
}

TEST_F(SceneTest, EditModePansWithinLimitsPlayModeDoesNot) {
    WorkingPanel* canvas = main->GetWorkingPanel();
    const zeng::Vec2 start = canvas->getPosition();
    harness.drag({600, 300}, {700, 350}, 5);
    EXPECT_EQ(canvas->getPosition(), start) << "play mode does not pan";

    // Inactive means edit mode. The same drag that did nothing above now moves the canvas by the
    // finger's full travel.
    canvas->SetActive(false);
    harness.drag({600, 300}, {700, 350}, 5);
    EXPECT_NEAR(canvas->getPositionX(), start.x + 100, kTolerance);
    EXPECT_NEAR(canvas->getPositionY(), start.y + 50, kTolerance);
    // Far beyond the limits: x stays within [0.5 S - C, 0.5 S], the top edge within
    // [0.5 S_h, 0.5 S_h + C_h].
    for (int i = 0; i < 3; ++i)
        harness.drag({600, 340}, {1000, 600}, 5); // the start stays on the canvas
    // Unlimited, three drags of (400, 260) would take the canvas from (-494, 1052) to (706, 1832).
    // At the limit its left edge is at 594 and its bottom edge at 1670 - 1336 = 334, so a drag
    // starting at (600, 340) still lands just inside it.
    EXPECT_NEAR(canvas->getPositionX(), 594, kTolerance);
    EXPECT_NEAR(canvas->getPositionY(), 334 + 1336, kTolerance);
    for (int i = 0; i < 3; ++i)
        harness.drag({1000, 600}, {100, 100}, 5);
    // Three drags of (-900, -500) would reach (-2106, 170), so both coordinates are stopped by
    // their lower limits, 594 - 2376 = -1782 and 334.
    EXPECT_NEAR(canvas->getPositionX(), 594 - 2376, kTolerance);
    EXPECT_NEAR(canvas->getPositionY(), 334, kTolerance);
}

// The load command finds patches as the load dialog lists them: links, pipes and
// names no one could type are no patches.
TEST_F(SceneTest, LoadCommandOffersOnlyWhatTheLoadDialogLists) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // picked.
    char pattern[] = "/tmp/zuno-scene-XXXXXX";
    const std::string root = mkdtemp(pattern) ? pattern : "/tmp/zuno-scene";
    // The fixture has already built the scene by now, so the test relies on the directory being
    // looked up when load is pressed.
    setenv("ZUNOCTRL_DATA_DIR", root.c_str(), 1);
    const std::string patches = root + "/patches";
    std::filesystem::create_directories(patches);
    // A regular file outside the patches directory, so the link to it resolves and only being a
    // link can rule it out.
    std::ofstream(root + "/elsewhere") << "<patch/>";
    std::filesystem::create_symlink(root + "/elsewhere", patches + "/link");
    ASSERT_EQ(mkfifo((patches + "/pipe").c_str(), 0600), 0);
    std::ofstream(patches + "/new\nline") << "<patch/>";

    auto press = [&] {
        zeng::RefPtr<zeng::Widget> load(zeng::Widget::create());
        load->setTag(MainScene::TagLoad);
        main->touchEvent(load.get(), zeng::Widget::TouchEventType::ENDED);
        harness.advanceSeconds(0.3f);
    };
    // Returns the first modal panel whether or not it is closing. That is why each panel is closed
    // and given 0.3 s to go before the next press.
    auto opened = [&]() -> ModalPanel* {
        for (zeng::Node* n : scene->getChildren())
            if (auto* modal = dynamic_cast<ModalPanel*>(n))
                return modal;
        return nullptr;
    };
    press();
    ModalPanel* message = opened();
    ASSERT_NE(message, nullptr);
    // A plain message box, not an empty load dialog.
    EXPECT_EQ(dynamic_cast<LoadPanel*>(message), nullptr);
    EXPECT_EQ(message->GetMessageLabel()->getString(), "No patches to load");
    message->Close();
    harness.advanceSeconds(0.3f);

    std::ofstream(patches + "/Real") << "<patch/>";
    press();
    auto* dialog = dynamic_cast<LoadPanel*>(opened());
    ASSERT_NE(dialog, nullptr);
    // The link, the pipe and the name with a line break are still in the directory, so a count of
    // one shows that they are left out of the list too.
    EXPECT_EQ(dialog->GetFilesList()->getItemCount(), 1u);
    dialog->Close();
    harness.advanceSeconds(0.3f);

    unsetenv("ZUNOCTRL_DATA_DIR");
    // With an error code, remove_all reports a failed cleanup there instead of throwing out of the
    // test.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

} // namespace
