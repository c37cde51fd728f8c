/*
 * Implements a momentary pad and an on/off switch. A pad sends its full value when the first
 * finger lands and its release when the last one leaves; both go through SendWithPadNumber, which
 * gives a pad inside a multipad its own number for the length of one send. A switch flips on the
 * press and reads its state back from the unit's value, so its picture follows the unit through
 * UpdateUI. It is drawn once for the horizontal position and rotated for the vertical one, which
 * is why its sizes are swapped there.
 */
#include "items/ItemPad.h"

#include "engine/Button.h"
#include "items/ItemLayoutManager.h"

#include <cmath>

namespace ZunoCtrl {

int ItemPad::nameCounter = 0;
int ItemSwitch::switchNameCounter = 0;

namespace {

// Message types whose first data byte is the control's controller or note number.
bool CarriesNumber(MidiMessageType type)
{
    switch (type) {
    case MidiMessageType::NoteOff:
    case MidiMessageType::NoteOn:
    case MidiMessageType::ControlChange:
    case MidiMessageType::PolyKeyPressure:
        return true;
    default:
        return false;
    }
}

// The normalised value at which the unit's range gives exactly `target`, when it
// does; computed as ControlUnit::GetValue computes (single precision, truncated).
bool NormalisedFor(ControlUnit* unit, int target, float& out)
{
    const int lo = unit->GetMin();
    const int hi = unit->GetMax();
    if (lo == hi)
        return false;
    // Widened to 64 bits because hi - lo can exceed an int. The span is negative for a reversed
    // range, which still works: from 127 down to 0, target 64 gives -63 / -127, about 0.496.
    const auto span = static_cast<float>(static_cast<int64_t>(hi) - static_cast<int64_t>(lo));
    const float n = static_cast<float>(static_cast<double>(target - static_cast<int64_t>(lo)) / span);
    if (!(n >= 0.0f && n <= 1.0f))
        return false;
    // Rounding can put the product just under the target, and truncation would then lose a whole
    // step: for 64 in 0..127, a result of 63.99999 becomes 63. The nearest floats on both sides
    // are tried as well; stepping towards 1 and 0 keeps them within the range.
    for (float candidate : {n, std::nextafter(n, 1.0f), std::nextafter(n, 0.0f)}) {
        const float v = candidate * span + static_cast<float>(lo);
        if (static_cast<int>(v) == target) {
            out = candidate;
            return true;
        }
    }
    return false;
}

} // namespace

// --- Pad ----------------------------------------------------------------------------

ItemPad::~ItemPad() { ReleasePlaying(); }

void ItemPad::Init()
{
    SetName(NextDefaultName("Pad", nameCounter));
    const zeng::Size cs = controlContent->getContentSize();
    padButton = NewItemButton();
    padButton->loadTextures("padDefault.png", "padDefault.png", "padDefault.png");
    padButton->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    padButton->setPosition(zeng::Vec2(0, cs.height));
    padButton->setContentSize(cs);
    padButton->setCapInsets(zeng::Rect(10, 9, 110, 113));
    controlContent->addChild(padButton, 2);
}

void ItemPad::Create()
{
    Init();
    if (ControlUnit* unit = GetControlUnit()) {
        // With this range the press value 1.0 stands for 127 and the release value 0.0 for 0.
        unit->SetMax(127);
        unit->SetMin(0);
    }
}

zeng::Size ItemPad::CalculateNewItemBaseSize(int m)
{
    const auto side = static_cast<float>(5 + m);
    return zeng::Size(side, side);
}

void ItemPad::SetControlUnitReceiverType()
{
    if (ControlUnit* unit = GetControlUnit())
        unit->SetReceiverType(ControlUnit::ReceiverMomentary);
}

void ItemPad::DoSetContentSize(const zeng::Size& size)
{
    // A size can arrive before Init has made the button.
    if (!padButton)
        return;
    padButton->setContentSize(size);
    padButton->setPosition(zeng::Vec2(0, size.height));
}

void ItemPad::SetColor(ItemsColorsId id)
{
    if (owner) {
        // The owner's SetColor calls ApplyColor on every pad, this one included, so colouring one
        // pad colours the whole multipad.
        owner->SetColor(id);
        return;
    }
    ApplyColor(id);
}

void ItemPad::ApplyColor(ItemsColorsId id)
{
    color = id;
    if (padButton)
        padButton->setColor(Colors::Instance()->GetItemsColor(id));
}

void ItemPad::UpdateUI()
{
    ControlUnit* unit = GetControlUnit();
    if (!unit || !padButton)
        return;
    const char* picture = unit->GetNormalizedValue() > 0.0f ? "padHover.png" : "padDefault.png";
    // The texture is loaded only when the picture changes, since UpdateUI can be called again with
    // the same state.
    if (padButton->getNormalFile() != picture)
        padButton->loadTextureNormal(picture);
}

bool ItemPad::OnItemTouchBegan(zeng::Widget* widget, zeng::Widget::TouchEventType phase)
{
    if (!ItemBase::OnItemTouchBegan(widget, phase))
        return false;
    // Further fingers on a pad already held add nothing.
    if (fingers.size() == 1)
        SendPress();
    return true;
}

void ItemPad::ReleaseFinger(Finger&)
{
    // Needs the lifted finger to have left the list already: with two fingers down, lifting one
    // leaves one and sends nothing, and lifting the second sends the release.
    if (fingers.empty())
        SendRelease();
}

// Calls send with the unit, after putting the pad's own number into the shared sender. A multipad
// with number 60 has its pad 5 send 65, and then 60 is put back. Without an owner the sender's
// number is used as it is.
template <class Send>
void ItemPad::SendWithPadNumber(Send send)
{
    ControlUnit* unit = GetControlUnit();
    if (!unit)
        return;
    if (!owner || padIndex < 0) {
        send(unit);
        return;
    }
    MultiSender* sender = unit->GetSender();
    const int base = sender->GetMidiControl();
    const int64_t number = static_cast<int64_t>(base) + padIndex;
    // Tested for press and release alike, so a pad past the top sends neither: base 125 and pad 3
    // would give 128. Message types without a number are sent whatever the sum.
    if (CarriesNumber(sender->GetMidiMessageType()) && (number < 0 || number > 127))
        return;
    sender->SetMidiControl(static_cast<int>(number));
    send(unit);
    // Put back at once, because the next pad adds its index to this same number.
    sender->SetMidiControl(base);
}

void ItemPad::SendPress()
{
    SendWithPadNumber([](ControlUnit* unit) { unit->OnTouch(ControlUnit::TouchEvent::Began, 1.0f); });
}

// Goes through SendWithPadNumber like the press, so the release carries the pad's number too. What
// it sends depends on the message type.
void ItemPad::SendRelease()
{
    SendWithPadNumber([](ControlUnit* unit) {
        switch (unit->GetSender()->GetMidiMessageType()) {
        case MidiMessageType::ProgramChange:
            // The program chosen by the press stays chosen.
            return;
        case MidiMessageType::PitchBend: {
            float n = 0.0f;
            // Pitch bend rests at its centre, not at the low end of the range, so the normalised
            // value that gives exactly the centre is looked for first.
            if (NormalisedFor(unit, PitchBendCentre, n))
                unit->OnTouch(ControlUnit::TouchEvent::Ended, n);
            else
                unit->GetSender()->SendValue(PitchBendCentre); // a range without the centre
            return;
        }
        default:
            unit->OnTouch(ControlUnit::TouchEvent::Ended, 0.0f);
            return;
        }
    });
}

// --- Switch -------------------------------------------------------------------------

ItemSwitch::~ItemSwitch() { ReleasePlaying(); }

void ItemSwitch::Init()
{
    SetName(NextDefaultName("Swicth", switchNameCounter));
    // Done before the body and button exist, so that DoSetContentSize and InitLayoutOrientation,
    // if the turn calls them, return early.
    layoutManager->SetVertical(false);
    const zeng::Size cs = controlContent->getContentSize();

    switchBody = NewItemLayout();
    switchBody->setTouchEnabled(false);
    controlContent->addChild(switchBody, 1);
    // Anchored in the middle so that the body turns in place and the centre of the area suits both
    // orientations.
    switchBody->setAnchorPoint(zeng::Vec2::ANCHOR_MIDDLE);
    switchBody->setBackgroundImage("switchBase.png");
    switchBody->setBackgroundImageScale9Enabled(true);
    const zeng::Size tex = switchBody->getBackgroundImageTextureSize();
    switchBody->setBackgroundImageCapInsets(zeng::Rect(0, 0, tex.width, tex.height));
    switchBody->setContentSize(cs);
    switchBody->setPosition(zeng::Vec2(cs.width / 2, cs.height / 2));

    padButton = NewItemButton();
    padButton->loadTextures("switchSlider.png", "switchSlider.png", "");
    padButton->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    padButton->setPosition(zeng::Vec2(0, cs.height));
    // The slider covers half of the body; UpdateUI moves it between the two halves.
    padButton->setContentSize(zeng::Size(cs.width / 2, cs.height));
    controlContent->addChild(padButton, 2);
    UpdateUI();
}

zeng::Size ItemSwitch::CalculateNewItemBaseSize(int m)
{
    const auto length = static_cast<float>(6 + m);
    // The width is a third of the length in whole cells, rounded down: 6 x 2 at m = 0, 7 x 2 at 1,
    // 9 x 3 at 3 and 14 x 4 at 8.
    return zeng::Size(length, std::trunc(length * 2.0f / 6.0f));
}

void ItemSwitch::SetControlUnitReceiverType()
{
    if (ControlUnit* unit = GetControlUnit())
        unit->SetReceiverType(ControlUnit::ReceiverToggle);
}

void ItemSwitch::DoSetContentSize(const zeng::Size& size)
{
    if (!padButton)
        return;
    if (layoutManager->IsVertical()) {
        // The parts are rotated by a quarter turn, so their sizes are given as before the
        // rotation. An area of 40 x 120 needs a body of 120 x 40 and a slider of 60 x 40.
        padButton->setContentSize(zeng::Size(size.height / 2, size.width));
        if (switchBody)
            switchBody->setContentSize(zeng::Size(size.height, size.width));
    } else {
        padButton->setContentSize(zeng::Size(size.width / 2, size.height));
        if (switchBody)
            switchBody->setContentSize(size);
    }
    UpdateUI();
}

bool ItemSwitch::IsOn() const
{
    ControlUnit* unit = GetControlUnit();
    return unit && unit->GetValue() >= 1;
}

void ItemSwitch::UpdateUI()
{
    if (!padButton || !controlContent)
        return;
    const zeng::Size cs = controlContent->getContentSize();
    const float W = cs.width;
    const float H = cs.height;
    if (switchBody)
        switchBody->setPosition(zeng::Vec2(W / 2, H / 2));
    const bool on = IsOn();
    if (layoutManager->IsVertical())
        padButton->setPosition(on ? zeng::Vec2(0, 0) : zeng::Vec2(0, H / 2));
    else
        padButton->setPosition(on ? zeng::Vec2(0, H) : zeng::Vec2(W / 2, H));
}

bool ItemSwitch::OnItemTouchBegan(zeng::Widget* widget, zeng::Widget::TouchEventType phase)
{
    bool result = false;
    ControlUnit* unit = GetControlUnit();
    // A press forwarded from the group's master (which has flipped already) sets the
    // master's new state, so a group that got out of step does not flip the other way.
    if (auto* master = dynamic_cast<ItemSwitch*>(ItemOfWidget(widget)); master && !IsOwnWidget(widget)) {
        if (!IsTouchUnit())
            return false;
        // Already in the master's state: the press counts as handled, with no finger added and
        // nothing sent. If the states differ, the flip below brings this switch to the master's.
        if (master->IsOn() == IsOn())
            return true;
    }
    // The press does the flipping in both directions; the value then stays until the next press.
    if (!IsOn()) {
        if (ItemBase::OnItemTouchBegan(widget, phase)) {
            unit->OnTouch(ControlUnit::TouchEvent::Began, 1.0f);
            result = true;
        }
    } else {
        // Switching off does not pass through ItemBase::OnItemTouchBegan, so the notification, the
        // unit check and the finger entry are made here.
        NotifyTouched(widget);
        if (IsTouchUnit()) {
            AddFinger(widget);
            unit->OnTouch(ControlUnit::TouchEvent::Ended, 0.0f);
            result = true;
        }
    }
    UpdateUI();
    return result;
}

void ItemSwitch::InitLayoutOrientation(const zeng::Vec2& centre)
{
    if (!switchBody)
        return;
    const bool vertical = layoutManager->IsVertical();
    // The body's rotation tells which way the switch was last laid out. When it already fits the
    // orientation, nothing is turned and the position is left alone.
    if (vertical ? switchBody->getRotation() != 0.0f : switchBody->getRotation() == 0.0f)
        return;
    const float rotation = vertical ? -90.0f : 0.0f; // counter-clockwise when vertical
    switchBody->setRotation(rotation);
    if (padButton)
        padButton->setRotation(rotation);
    // This is already the size for the new orientation, as SetVertical sets it before calling
    // here; the corner is placed so that the centre stays where it was.
    const zeng::Size size = getContentSize();
    setPosition(zeng::Vec2(centre.x - size.width * 0.5f, centre.y + size.height * 0.5f));
}

} // namespace ZunoCtrl
