/*
 * Builds, draws and plays the three controls on one shared skeleton. Create ends in CreateThumb,
 * which sets the unit's range and middle value and lets the virtual DoCreateThumb finish the
 * thumb. A finger's move enters at OnItemTouchMoved, passes through the virtual OnMove to the
 * unit's OnTouch, and returns to the screen through UpdateUI, which reads the value back from the
 * unit. The knob builds no track or bar, so the shared methods test those pointers before use.
 */
#include "items/ItemSlider.h"

#include "items/ItemLayoutManager.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ZunoCtrl {

int ItemSlider::nameCounter = 0;
int ItemKnob::knobNameCounter = 0;
int ItemWheel::wheelNameCounter = 0;

namespace {

float Clamp01(float v)
{
    if (!(v > 0.0f))
        return 0.0f; // also NaN
    return std::min(v, 1.0f);
}

// Whole-texture cap insets, except `ends` pixels at both ends of the long side.
zeng::Rect InsetsOf(zeng::Layout* widget, float ends)
{
    // This reads the size of the picture the widget shows now, so the picture has to be set first.
    // A 20 by 50 texture with ends of 5 gives (0, 5, 20, 40).
    const zeng::Size tex = widget->getBackgroundImageTextureSize();
    return zeng::Rect(0, ends, tex.width, std::max(0.0f, tex.height - 2 * ends));
}

void SetPicture(zeng::Layout* widget, const std::string& picture, float ends)
{
    widget->setBackgroundImage(picture);
    widget->setBackgroundImageScale9Enabled(true);
    widget->setBackgroundImageCapInsets(InsetsOf(widget, ends));
}

} // namespace

// --- Slider -------------------------------------------------------------------------

ItemSlider::~ItemSlider() { ReleasePlaying(); }

void ItemSlider::Init() { SetName(NextDefaultName("Slider", nameCounter)); }

void ItemSlider::SetControlUnitReceiverType()
{
    if (ControlUnit* unit = GetControlUnit())
        unit->SetReceiverType(ControlUnit::ReceiverContinuous);
}

zeng::Size ItemSlider::CalculateNewItemBaseSize(int m)
{
    // Width stays near a fifth of the length, cut to whole cells: m = 0 gives 2 by 10, m = 4 gives
    // 2 by 14 (from 2.8), m = 5 gives 3 by 15.
    const float length = 10.0f + static_cast<float>(m);
    return zeng::Size(std::trunc(2.0f * length / 10.0f), length);
}

void ItemSlider::Create()
{
    Init();
    layoutManager->SetVertical(true);
    const bool wheel = IsPitchWheel();
    const float k = wheel ? 1.0f : 3.0f;
    const float ends = wheel ? 0.0f : 5.0f;
    const zeng::Size cs = controlContent->getContentSize();
    const zeng::Vec2 centre(cs.width / 2, cs.height / 2);

    track = NewItemLayout();
    track->setAnchorPoint(zeng::Vec2::ANCHOR_MIDDLE);
    SetPicture(track, wheel ? "pitchWheelBaseBar.png" : "sliderBARStripe.png", ends);
    track->setContentSize(zeng::Size(cs.width / k, cs.height));
    track->setPosition(centre);
    controlContent->addChild(track);

    bar = NewItemLayout();
    bar->setAnchorPoint(zeng::Vec2::ANCHOR_MIDDLE);
    bar->setBackgroundColorType(zeng::Layout::BackgroundColorType::NONE);
    bar->setBackgroundImage(wheel ? "pitchWheelBase.png" : "sliderBAR.png");
    bar->setBackgroundImageScale9Enabled(true);
    bar->setBackgroundImageCapInsets(InsetsOf(track, ends));
    bar->setContentSize(zeng::Size(track->getContentSize().width, cs.height));
    bar->setPosition(centre);
    controlContent->addChild(bar);

    CreateThumb();
}

void ItemSlider::CreateThumb()
{
    // Building the control overwrites the range and value its unit had, so saved ones have to be
    // restored after Create. UpdateUI below already reads the value set here.
    if (ControlUnit* unit = GetControlUnit()) {
        unit->SetMin(0);
        unit->SetMax(127);
        unit->OnTouch(ControlUnit::TouchEvent::Reset, 0.5f);
    }
    thumb = NewItemLayout();
    controlContent->addChild(thumb, 2);
    thumb->setBackgroundColorType(zeng::Layout::BackgroundColorType::NONE);
    thumb->setAnchorPoint(zeng::Vec2::ANCHOR_MIDDLE);
    DoCreateThumb();
    UpdateUI();
}

void ItemSlider::DoCreateThumb()
{
    thumb->setContentSize(GetThumbSize(controlContent->getContentSize()));
    SetPicture(thumb, IsPitchWheel() ? "pitchWheelHat.png" : "sliderHAT.png", 0.0f);
}

zeng::Size ItemSlider::GetThumbSize(const zeng::Size& size)
{
    const float m = std::min(size.width, size.height);
    return IsPitchWheel() ? zeng::Size(m + 10, m + 20) : zeng::Size(m + 35, m + 5);
}

void ItemSlider::DoSetContentSize(const zeng::Size& size)
{
    const float k = IsPitchWheel() ? 1.0f : 3.0f;
    if (track) {
        // A lying track is an upright one turned by 90 degrees, so its height stays the long side:
        // a 300 by 60 area with k = 3 gives 20 by 300. The bar gets its length in UpdateUI, which
        // also needs the thumb's new size and so comes last.
        const bool vertical = layoutManager->IsVertical();
        track->setContentSize(vertical ? zeng::Size(size.width / k, size.height)
                                       : zeng::Size(size.height / k, size.width));
        if (bar)
            bar->setContentSize(zeng::Size(track->getContentSize().width, bar->getContentSize().height));
    }
    if (thumb)
        thumb->setContentSize(GetThumbSize(size));
    UpdateUI();
}

void ItemSlider::UpdateUI() { SetPositionOfValueDependentComponent(); }

void ItemSlider::SetPositionOfValueDependentComponent()
{
    ControlUnit* unit = GetControlUnit();
    if (!thumb || !unit)
        return;
    const zeng::Size cs = controlContent->getContentSize();
    const float W = cs.width;
    const float H = cs.height;
    const bool vertical = layoutManager->IsVertical();
    const float L = vertical ? H : W;
    const float t = thumb->getContentSize().height;
    const float v = Clamp01(unit->GetNormalizedValue());
    // The centre keeps half a thumb's length from either end. With L = 200 and t = 40 it runs from
    // 20 at v = 0 through 100 at 0.5 to 180 at 1.
    const float p = t / 2 + (L - t) * v;
    const bool wheel = IsPitchWheel();
    if (vertical) {
        thumb->setPosition(zeng::Vec2(W / 2, p));
        if (bar) {
            const float barWidth = bar->getContentSize().width;
            if (wheel) {
                bar->setContentSize(zeng::Size(barWidth, H));
                bar->setPosition(zeng::Vec2(W / 2, H / 2));
            } else {
                // The bar covers the stretch from the thumb's centre to the maximum end, shifted
                // by 2: with H = 200 and p = 100 it is 100 long and centred at 152.
                bar->setContentSize(zeng::Size(barWidth, H - p));
                bar->setPosition(zeng::Vec2(W / 2, 2 + p + (H - p) / 2));
            }
        }
    } else {
        thumb->setPosition(zeng::Vec2(p, H / 2));
        if (bar) {
            const float barWidth = bar->getContentSize().width;
            if (wheel) {
                bar->setContentSize(zeng::Size(barWidth, W));
                bar->setPosition(zeng::Vec2(W / 2, H / 2));
            } else {
                bar->setContentSize(zeng::Size(barWidth, W - p));
                bar->setPosition(zeng::Vec2(2 + p + (W - p) / 2, H / 2));
            }
        }
    }
    if (track)
        track->setPosition(zeng::Vec2(W / 2, H / 2));
}

void ItemSlider::SetColor(ItemsColorsId id)
{
    ItemBase::SetColor(id);
    if (track)
        track->setColor(Colors::Instance()->GetItemsColor(id));
}

void ItemSlider::InitLayoutOrientation(const zeng::Vec2& centre)
{
    if (!track)
        return;
    const bool vertical = layoutManager->IsVertical();
    if (vertical ? track->getRotation() == 0.0f : track->getRotation() != 0.0f)
        return;
    const float rotation = vertical ? 0.0f : 90.0f;
    if (thumb)
        thumb->setRotation(rotation);
    track->setRotation(rotation);
    if (bar)
        bar->setRotation(rotation);
    const zeng::Size size = getContentSize();
    // The position is worked out as the top-left corner with y pointing up: a 100 by 40 control
    // around (200, 300) goes to (150, 320). The size is read as it stands, so it has to be the
    // turned one by now.
    setPosition(zeng::Vec2(centre.x - size.width * 0.5f, centre.y + size.height * 0.5f));
}

float ItemSlider::ThumbLength() const { return thumb ? thumb->getContentSize().height : 0.0f; }

bool ItemSlider::OnItemTouchMoved(zeng::Widget* widget, zeng::Widget::TouchEventType)
{
    if (!IsTouchUnit())
        return false;
    Finger* finger = FingerOf(widget);
    if (!finger)
        return false;
    // OnMove measures from lastTouchPosition, which the fingers share, so this finger's state is
    // loaded first and its new point stored back afterwards. Otherwise two fingers would measure
    // from each other's points.
    LoadFinger(*finger);
    lastTouchPosition = OnMove(widget);
    // Looked up again because OnMove runs the unit's code, after which the earlier pointer is not
    // relied on.
    if ((finger = FingerOf(widget)))
        finger->last = lastTouchPosition;
    if (widget->getParent() == controlContent)
        NotifyEvent(EVENT_VALUE_CHANGED);
    return true;
}

zeng::Vec2 ItemSlider::OnMove(zeng::Widget* widget)
{
    zeng::Vec2 q = widget->getTouchMovePosition();
    zeng::Node* parent = widget->getParent();
    ControlUnit* unit = GetControlUnit();
    if (!parent || !unit)
        return q;
    // The travel is measured the way the touched control lies: a slave of another
    // orientation or thickness follows its master's normalised change.
    auto* geometry = dynamic_cast<ItemSlider*>(ItemOfWidget(widget));
    if (!geometry || geometry->IsKnob())
        geometry = this;
    const bool vertical = geometry->layoutManager->IsVertical();
    const zeng::Size ps = parent->getContentSize();
    const zeng::Vec2 o = parent->convertToWorldSpace(zeng::Vec2(0, ps.height));
    float d;
    float L;
    if (vertical) {
        // The clamped point also becomes the finger's last position, so dragging past an end
        // builds up no surplus: the value starts back as soon as the finger returns over the
        // control.
        q.y = std::clamp(q.y, o.y - ps.height, o.y);
        d = q.y - lastTouchPosition.y;
        L = ps.height;
    } else {
        q.x = std::clamp(q.x, o.x, o.x + ps.width);
        d = q.x - lastTouchPosition.x;
        L = ps.width;
    }
    // Dividing by the thumb's own travel keeps it under the finger: with a length of 200 and a
    // thumb of 40, a drag of 16 changes the value by 16 / 160 = 0.1. Without any travel the value
    // stays as it is.
    const float travel = L - geometry->ThumbLength();
    if (travel <= 0.0f)
        return q;
    const float n = Clamp01(unit->GetNormalizedValue() + d / travel);
    unit->OnTouch(ControlUnit::TouchEvent::Moved, n);
    UpdateUI();
    return q;
}

// --- Knob ---------------------------------------------------------------------------

ItemKnob::~ItemKnob() { ReleasePlaying(); }

zeng::Size ItemKnob::CalculateNewItemBaseSize(int m)
{
    const auto side = static_cast<float>(8 + m);
    return zeng::Size(side, side);
}

void ItemKnob::Create()
{
    SetName(NextDefaultName("Knob", knobNameCounter));
    thumb = nullptr;
    track = nullptr;
    layoutManager->SetVertical(true);
    CreateThumb();
}

void ItemKnob::CreateONPoints()
{
    const zeng::Size cs = controlContent->getContentSize();
    // Pictures count from 1 and the vector from 0, so picture i ends up at onPoints[i - 1].
    for (int i = 1; i <= 17; ++i) {
        zeng::Layout* overlay = NewItemLayout();
        overlay->setTouchEnabled(false);
        SetPicture(overlay, "knobVOL" + std::to_string(i) + ".png", 0.0f);
        controlContent->addChild(overlay, 2);
        overlay->setVisible(false);
        overlay->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
        overlay->setContentSize(cs);
        overlay->setPosition(zeng::Vec2(0, cs.height));
        onPoints.push_back(overlay);
    }
}

void ItemKnob::DoCreateThumb()
{
    CreateONPoints();
    const zeng::Size cs = controlContent->getContentSize();
    SetPicture(thumb, "knobVOLPOINT.png", 0.0f);
    thumb->setContentSize(GetThumbSize(cs));

    knobBody = NewItemLayout();
    knobBody->setTouchEnabled(false);
    controlContent->addChild(knobBody, 1);
    knobBody->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    SetPicture(knobBody, "knobVOL0.png", 0.0f);
    knobBody->setContentSize(cs);
    knobBody->setPosition(zeng::Vec2(0, cs.height));
}

zeng::Size ItemKnob::GetThumbSize(const zeng::Size& size)
{
    const float m = std::min(size.width, size.height);
    return zeng::Size(m, m);
}

void ItemKnob::DoSetContentSize(const zeng::Size& size)
{
    const zeng::Size s = GetThumbSize(size);
    if (knobBody) {
        knobBody->setContentSize(s);
        knobBody->setPosition(zeng::Vec2(0, s.height));
    }
    for (zeng::Layout* overlay : onPoints) {
        overlay->setContentSize(s);
        overlay->setPosition(zeng::Vec2(0, s.height));
    }
    ItemSlider::DoSetContentSize(size);
}

void ItemKnob::SetPositionOfValueDependentComponent()
{
    ControlUnit* unit = GetControlUnit();
    if (!thumb || !unit)
        return;
    const zeng::Size cs = controlContent->getContentSize();
    thumb->setPosition(zeng::Vec2(cs.width / 2, cs.height / 2));
    // The pointer's drawn arc is 270 degrees, so 0.5 turns it by 135.
    thumb->setRotation(Clamp01(unit->GetNormalizedValue()) * 270.0f);
    UpdateOnPointVisibility();
}

void ItemKnob::UpdateOnPointVisibility()
{
    ControlUnit* unit = GetControlUnit();
    if (onPoints.empty() || !unit)
        return;
    for (zeng::Layout* overlay : onPoints)
        overlay->setVisible(false);
    // Sixteen steps over 17 overlays: 0.5 picks index 8, 0.99 gives 15.84 and picks 15, and the
    // last overlay shows at exactly 1.
    const int index = std::clamp(static_cast<int>(Clamp01(unit->GetNormalizedValue()) * 16.0f), 0,
                                 static_cast<int>(onPoints.size()) - 1);
    onPoints[static_cast<size_t>(index)]->setVisible(true);
}

void ItemKnob::SetColor(ItemsColorsId id)
{
    ItemBase::SetColor(id);
    const zeng::Color3B tint = Colors::Instance()->GetItemsColor(id);
    if (thumb)
        thumb->setColor(tint);
    for (zeng::Layout* overlay : onPoints)
        overlay->setColor(tint);
}

double ItemKnob::AngleToValue(const zeng::Vec2& point, const zeng::Size& area)
{
    const double cx = area.width / 2.0;
    const double cy = area.height / 2.0;
    // Taking y from the centre makes the angle grow clockwise, and the offset puts straight below
    // at 4.27, which the last line maps to 1. Straight above gives 1.13 and so about 0.42;
    // straight right gives 2.70 and about 0.71.
    double theta = std::atan2(cy - point.y, point.x - cx) + 2.699203673205103;
    // This places the seam inside the dead sector, about 25 degrees clockwise from straight below.
    // Points just before it come out slightly above 1 and points just after it slightly below 0,
    // so clamping sends each to the nearer end of the range.
    if (theta > 4.71238898038469)
        theta -= 6.283185307179586;
    if (theta < -1.5707963267948966)
        theta += 6.283185307179586;
    return (4.27 - theta) / -5.410520681182422 + 1.0;
}

void ItemKnob::AngularMode(zeng::Widget* widget)
{
    zeng::Node* parent = widget->getParent();
    ControlUnit* unit = GetControlUnit();
    if (!parent || !unit)
        return;
    const zeng::Vec2 q = parent->convertToNodeSpace(widget->getTouchMovePosition());
    const double v = AngleToValue(q, parent->getContentSize());
    // A change of a whole range or more is the finger crossing the dead sector.
    if (std::trunc(v - static_cast<double>(unit->GetNormalizedValue())) != 0.0)
        return;
    unit->OnTouch(ControlUnit::TouchEvent::Moved, static_cast<float>(std::min(1.0, std::max(v, 0.0))));
    UpdateUI();
}

zeng::Vec2 ItemKnob::OnMove(zeng::Widget* widget)
{
    AngularMode(widget);
    return widget->getTouchMovePosition();
}

// --- Wheel --------------------------------------------------------------------------

ItemWheel::~ItemWheel() { ReleasePlaying(); }

void ItemWheel::Init() { SetName(NextDefaultName("Wheel", wheelNameCounter)); }

bool ItemWheel::OnItemTouchEnded(zeng::Widget* widget, zeng::Widget::TouchEventType)
{
    NotifyTouched(widget);
    Finger finger;
    // The finger leaves the list before the unit is checked, so it is gone even when this returns
    // false, and ReleaseFinger can tell from the list whether other fingers still hold the wheel.
    const bool held = RemoveFinger(widget, &finger);
    if (!IsTouchUnit())
        return false;
    if (held) {
        ReleaseFinger(finger);
        if (widget->getParent() == controlContent)
            NotifyEvent(EVENT_VALUE_CHANGED);
    }
    return true;
}

void ItemWheel::ReleaseFinger(Finger&)
{
    // Back to the middle once the last finger has let go.
    if (fingers.empty())
        SpringBack();
}

void ItemWheel::SpringBack()
{
    ControlUnit* unit = GetControlUnit();
    // A unit of another type keeps the value at which it was let go.
    if (!unit || unit->GetType() != ControlUnit::Type::Wire)
        return;
    unit->OnTouch(ControlUnit::TouchEvent::Moved, 0.5f);
    UpdateUI();
}

} // namespace ZunoCtrl
