// The rendered look of the properties panel with each sub-panel expanded, and
// with an open menu of 128 rows. Set ZUNO_PROPERTIES_SCREENSHOT_DIR to keep
// the pictures for a look by eye.
#include "PropertiesTestSupport.h"

#include "ui/Colors.h"

#include <cstdlib>

using namespace ZunoCtrl;
using namespace proptest;

namespace {

class PropertiesLookTest : public PropertiesTest {
protected:
    void Shot(const std::string& name)
    {
        harness->renderFrame();
        if (const char* dir = std::getenv("ZUNO_PROPERTIES_SCREENSHOT_DIR")) {
            EXPECT_TRUE(harness->saveScreenshot(std::string(dir) + "/" + name + ".png"));
        }
    }

    // The colour drawn at a point a fraction into a node.
    zeng::Color4B PixelIn(const zeng::Node* node, float fx, float fy) { return harness->pixelAt(At(node, fx, fy), false); }

    static bool Near(const zeng::Color4B& c, const zeng::Color3B& want, int tolerance = 8)
    {
        return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
               std::abs(c.b - want.b) <= tolerance;
    }
};

TEST_F(PropertiesLookTest, EachSubpanelExpanded)
{
    Colors* colors = Colors::Instance();
    ItemPad* pad = Drop<ItemPad>({400, 900});
    ASSERT_NE(pad, nullptr);
    pad->GetControlUnit()->GetSender()->SetOscIp("127.0.0.1");

    Expand(osc);
    Shot("properties-osc");
    // Title on its grey, fields on the highlight, captions on their gradient.
    EXPECT_TRUE(Near(PixelIn(osc->GetTitleLabel(), 0.5f, 0.5f), colors->GetUIColor(UI_TITLE_BACKGROUND)));
    EXPECT_TRUE(Near(PixelIn(osc->GetPortInput(), 0.95f, 0.5f), colors->GetUIColor(UI_HIGHLIGHT)));
    const zeng::Color4B top = PixelIn(osc->GetPortLabel(), 0.95f, 0.9f);
    const zeng::Color4B bottom = PixelIn(osc->GetPortLabel(), 0.95f, 0.1f);
    EXPECT_GT(top.r, bottom.r + 20) << "caption gradient runs from light to dark";

    Expand(midiInfo);
    Shot("properties-midi");
    EXPECT_TRUE(Near(PixelIn(midiInfo->GetChannelMenu(), 0.95f, 0.5f), colors->GetUIColor(UI_HIGHLIGHT)));
    // The OSC sub-panel collapsed to its title and the MIDI one below it.
    EXPECT_FLOAT_EQ(osc->getContentSize().height, 32.0f);

    Expand(settings);
    Shot("properties-item-settings");
    EXPECT_TRUE(Near(PixelIn(settings->GetSizeValueLabel(), 0.5f, 0.1f), colors->GetUIColor(UI_HIGHLIGHT)));
    // The colour menu shows the control's colour as its swatch.
    EXPECT_TRUE(Near(PixelIn(settings->GetColorMenu(), 0.5f, 0.5f), colors->GetItemsColor(pad->GetColor())));
}

TEST_F(PropertiesLookTest, An128RowMenuOpen)
{
    Drop<ItemPad>({400, 900});
    Expand(midiInfo);
    harness->tap(At(midiInfo->GetVelocityMenu()));
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(midiInfo->GetVelocityMenu()->IsOpen());
    EXPECT_FLOAT_EQ(midiInfo->GetVelocityMenu()->getContentSize().height, 200.0f);
    Shot("properties-velocity-open");
    // The open list is drawn on the highlight, below the caption.
    EXPECT_TRUE(Near(PixelIn(midiInfo->GetVelocityMenu(), 0.97f, 0.5f),
                     Colors::Instance()->GetUIColor(UI_HIGHLIGHT)));
}

} // namespace
