// What the controls look like on screen, read back as pixels: the slider's track in
// the item colour below the thumb, the knob's ring lit as far as its value.
#include "ItemsTestSupport.h"

#include <cmath>

using namespace ZunoCtrl;
using itemstest::ItemsTest;

namespace {

constexpr double Pi = 3.14159265358979323846;

class ItemRenderTest : public ItemsTest {
protected:
    // Within a few steps of the colour in every channel.
    static ::testing::AssertionResult Close(zeng::Color4B actual, zeng::Color3B expected, int tolerance)
    {
        if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
            std::abs(actual.b - expected.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel " << int(actual.r) << "," << int(actual.g) << ","
                                             << int(actual.b) << " instead of about " << int(expected.r) << ","
                                             << int(expected.g) << "," << int(expected.b);
    }
    // Dark and without a hue.
    static bool Unlit(zeng::Color4B c) { return c.r < 90 && std::abs(int(c.r) - int(c.b)) < 20; }
};

TEST_F(ItemRenderTest, TheTrackShowsTheItemColourBelowTheThumb)
{
    ItemSlider* slider = canvas->Place(ItemBase::CreateItem<ItemSlider>(), {200, 600});
    for (ItemsColorsId colour : {ITEM_RED, ITEM_BLUE}) {
        SCOPED_TRACE(colour);
        slider->SetColor(colour);
        const zeng::Color3B tint = Colors::Instance()->GetItemsColor(colour);
        // The brightest column of the track is white, so there the tint shows as it is.
        const zeng::Layout* track = slider->GetTrack();
        const float x = At(track, 0.36f).x;
        const float lowY = At(slider->GetControlContent(), 0.5f, 0.12f).y;
        const float highY = At(slider->GetControlContent(), 0.5f, 0.7f).y;
        slider->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, 0.5f);
        slider->UpdateUI();
        EXPECT_TRUE(Close(harness->pixelAt({x, lowY}), tint, 12));
        // Above the thumb the bar covers the track.
        const zeng::Color4B covered = harness->pixelAt({x, highY});
        EXPECT_LT(covered.r + covered.g + covered.b, 200);
        // Push the value up: the colour follows the thumb.
        slider->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, 1.0f);
        slider->UpdateUI();
        EXPECT_TRUE(Close(harness->pixelAt({x, highY}), tint, 12));
    }
}

TEST_F(ItemRenderTest, TheKnobsRingIsLitAsFarAsItsValue)
{
    ItemKnob* knob = canvas->Place(ItemBase::CreateItem<ItemKnob>(), {300, 600});
    knob->SetColor(ITEM_RED);
    const zeng::Color3B red = Colors::Instance()->GetItemsColor(ITEM_RED);
    const zeng::Vec2 centre = At(knob->GetControlContent());
    const float radius = 168.0f / 384.0f * knob->GetControlContentSize().width;
    // A point on the ring `along` degrees clockwise from the minimum (230 degrees
    // clockwise from straight up).
    auto ring = [&](double along) {
        const double rad = (230.0 + along) * Pi / 180.0;
        return centre + zeng::Vec2(float(std::sin(rad)) * radius, float(std::cos(rad)) * radius);
    };
    struct Case {
        float value;
        bool litAt200;
    };
    for (const Case& c : std::vector<Case>{{0.0f, false}, {0.25f, false}, {0.7f, false}, {0.8f, true}, {1.0f, true}}) {
        SCOPED_TRACE(c.value);
        knob->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, c.value);
        knob->UpdateUI();
        // The start of the ring is lit at every value.
        EXPECT_TRUE(Close(harness->pixelAt(ring(6)), red, 40));
        const zeng::Color4B far = harness->pixelAt(ring(200), false);
        if (c.litAt200)
            EXPECT_TRUE(Close(far, red, 40));
        else
            EXPECT_TRUE(Unlit(far)) << int(far.r) << "," << int(far.g) << "," << int(far.b);
    }
}

} // namespace
