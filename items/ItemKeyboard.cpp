/*
 * Plays one octave of twelve keys, turning each finger's position into a note and a velocity for
 * the control unit. A touch phase first updates the finger's record, then UpdateSelectedKey finds
 * the key, lets go of the note left behind, sounds the new one and moves the highlight. Each
 * finger remembers its own key and note, while the sender holds a single note number, so that
 * number is set before each press or release. Two fingers on one note share one press and one
 * release.
 */
#include "items/ItemKeyboard.h"

#include "engine/Sprite.h"
#include "items/ItemLayoutManager.h"

#include <algorithm>
#include <cmath>

namespace ZunoCtrl {

int ItemKeyboard::nameCounter = 0;

// Released here because once this destructor has finished, the virtual ReleaseFinger would reach
// the base version, which sends nothing and would leave held notes sounding.
ItemKeyboard::~ItemKeyboard() { ReleasePlaying(); }

bool ItemKeyboard::IsBlackKey(int key)
{
    switch (key) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

// Magnification is ignored: the keyboard has one size in grid cells.
zeng::Size ItemKeyboard::CalculateNewItemBaseSize(int) { return zeng::Size(25, 15); }

void ItemKeyboard::Create()
{
    SetName(NextDefaultName("Keyboard", nameCounter));
    layoutManager->SetVertical(false);
    selectedKey = -1;
    // Octave 4 puts the keys on notes 48 to 59.
    octave = 4;
    const zeng::Size cs = controlContent->getContentSize();

    keyboardImage = NewItemLayout();
    controlContent->addChild(keyboardImage);
    keyboardImage->setAnchorPoint(zeng::Vec2::ANCHOR_MIDDLE);
    keyboardImage->setContentSize(cs);
    keyboardImage->setPosition(zeng::Vec2(cs.width / 2, cs.height / 2));
    keyboardImage->setBackgroundImage("pianoDefault.png");
    const zeng::Size picture = keyboardImage->getBackgroundImageTextureSize();
    // The key layout is measured in the picture's pixels.
    keyTopRatio = picture.height > 0 ? 50.0f / picture.height : 0.0f;
    // Kept as a share of the picture so that the layout holds at any size: in a picture 1100
    // pixels wide the margin is 0.02 of the width. A picture without size gives 0 instead of a
    // division by zero.
    keyMarginRatio = picture.width > 0 ? 22.0f / picture.width : 0.0f;
    keyboardImage->setBackgroundImageScale9Enabled(true);
    keyboardImage->setBackgroundImageCapInsets(zeng::Rect(0, 0, picture.width, picture.height));

    blackKeyHighlight = zeng::Sprite::create("pianoBlackPressed.png");
    whiteKeyHighlight = zeng::Sprite::create("pianoWhitePressed.png");
    for (zeng::Sprite* highlight : {blackKeyHighlight, whiteKeyHighlight}) {
        if (!highlight)
            continue;
        // As children of the picture the highlights turn with it, so their positions need no
        // vertical case.
        keyboardImage->addChild(highlight, 1);
        highlight->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
        if (picture.width > 0 && picture.height > 0)
            highlight->setScale(cs.width / picture.width, cs.height / picture.height);
        highlight->setVisible(false);
    }
}

void ItemKeyboard::DoSetContentSize(const zeng::Size& size)
{
    if (!keyboardImage)
        return;
    // The picture is turned by 90 degrees when vertical, so its own width runs along the control's
    // height: an area of 150 by 250 needs a picture of 250 by 150.
    keyboardImage->setContentSize(layoutManager->IsVertical() ? zeng::Size(size.height, size.width) : size);
    keyboardImage->setPosition(zeng::Vec2(size.width / 2, size.height / 2));
}

void ItemKeyboard::InitLayoutOrientation(const zeng::Vec2& centre)
{
    if (!keyboardImage)
        return;
    const bool vertical = layoutManager->IsVertical();
    if (vertical ? keyboardImage->getRotation() != 0.0f : keyboardImage->getRotation() == 0.0f)
        return;
    keyboardImage->setRotation(vertical ? -90.0f : 0.0f); // counter-clockwise when vertical
    const zeng::Size size = getContentSize();
    // The control is anchored at its top left corner, hence half a width left of the centre and
    // half a height above it.
    setPosition(zeng::Vec2(centre.x - size.width * 0.5f, centre.y + size.height * 0.5f));
}

void ItemKeyboard::SetOctave(int value)
{
    if (value == octave)
        return;
    // Held notes end before the octave changes; their fingers must touch again to play in the new
    // one.
    ReleasePlaying();
    octave = value;
}

bool ItemKeyboard::NoteHeldByOthers(const Finger& finger, int note) const
{
    return std::any_of(fingers.begin(), fingers.end(),
                       [&](const Finger& other) { return other.id != finger.id && other.note == note; });
}

void ItemKeyboard::PressNote(Finger& finger, int note, float velocity)
{
    finger.note = -1;
    ControlUnit* unit = GetControlUnit();
    // Beyond the MIDI note range a key plays nothing.
    if (!unit || note < 0 || note > 127)
        return;
    // Recorded even when another finger already sounds this note, so that the note ends with the
    // last finger holding it.
    finger.note = note;
    lastPlayedNote = note;
    unit->GetSender()->SetMidiControl(note);
    if (!NoteHeldByOthers(finger, note))
        unit->OnTouch(ControlUnit::TouchEvent::Began, velocity);
}

void ItemKeyboard::ReleaseNote(Finger& finger)
{
    const int note = finger.note;
    finger.note = -1;
    ControlUnit* unit = GetControlUnit();
    if (note < 0 || !unit || NoteHeldByOthers(finger, note))
        return;
    MultiSender* sender = unit->GetSender();
    // The unit's release goes out for the sender's current note, which may be another finger's.
    // With 48 held and 52 pressed later, lifting 48 sets 48, sends the release, then puts 52 back.
    sender->SetMidiControl(note);
    unit->OnTouch(ControlUnit::TouchEvent::Ended, 0.0f);
    // Between touches the sender keeps the note pressed last.
    if (lastPlayedNote >= 0 && lastPlayedNote != note)
        sender->SetMidiControl(lastPlayedNote);
}

void ItemKeyboard::ReleaseFinger(Finger& finger)
{
    ReleaseNote(finger);
    // The highlight goes to the key of the finger that is still down, if any.
    selectedKey = -1;
    HideHighlights();
    // The lifted finger's record must already be out of the list, or its key could light up again.
    for (auto it = fingers.rbegin(); it != fingers.rend(); ++it) {
        if (it->slot >= 0) {
            selectedKey = it->slot;
            const zeng::Size p = keyboardImage ? keyboardImage->getContentSize() : zeng::Size::ZERO;
            const float margin = p.width * keyMarginRatio;
            ShowHighlight(selectedKey, (p.width - 2 * margin) / KeyCount, margin, p.height);
            break;
        }
    }
}

void ItemKeyboard::HideHighlights()
{
    if (blackKeyHighlight)
        blackKeyHighlight->setVisible(false);
    if (whiteKeyHighlight)
        whiteKeyHighlight->setVisible(false);
}

void ItemKeyboard::ShowHighlight(int key, float keySlot, float margin, float depth)
{
    zeng::Sprite* shown = IsBlackKey(key) ? blackKeyHighlight : whiteKeyHighlight;
    zeng::Sprite* hidden = IsBlackKey(key) ? whiteKeyHighlight : blackKeyHighlight;
    if (hidden)
        hidden->setVisible(false);
    if (!shown)
        return;
    // Coordinates are those of the unturned picture. With a margin of 20 and slots of 80, key 3
    // starts at 260.
    shown->setPosition(zeng::Vec2(keySlot * static_cast<float>(key) + margin, depth - depth * keyTopRatio));
    shown->setVisible(true);
}

// Returns true when the finger was given a key to press, false when nothing changed or the
// position cannot be measured.
bool ItemKeyboard::UpdateSelectedKey(zeng::Widget* widget, bool onlyIfChanged)
{
    Finger* finger = FingerOf(widget);
    zeng::Node* parent = widget->getParent();
    if (!finger || !parent)
        return false;
    // Measured the way the touched keyboard lies (a slave follows its master's keys).
    auto* geometry = dynamic_cast<ItemKeyboard*>(ItemOfWidget(widget));
    if (!geometry)
        geometry = this;
    const bool vertical = geometry->layoutManager->IsVertical();
    const zeng::Size ps = parent->getContentSize();
    const float L = vertical ? ps.height : ps.width;
    const float T = vertical ? ps.width : ps.height;
    // Conversion to the widget's own space undoes its rotation, so x runs along the keys in both
    // orientations.
    const zeng::Vec2 q = widget->convertToNodeSpace(lastTouchPosition);
    const float m = geometry->keyMarginRatio;
    const float w = (L - 2 * L * m) / KeyCount;
    if (!(w > 0.0f) || !(T > 0.0f))
        return false;
    // With L 1000 and m 0.02, w is 80, and x 270 gives 250 / 80 = 3.125, key 3. Touches in the
    // margins count as the first or last key.
    const int k = static_cast<int>(std::trunc(std::min(11.0f, std::max(0.0f, (q.x - L * m) / w))));
    const int previous = finger->slot;
    finger->slot = k;
    selectedKey = k;
    if (k == previous && onlyIfChanged)
        return false;
    // Sliding onto another key lets go of the key left before the new one sounds.
    if (previous >= 0)
        ReleaseNote(*finger);
    // Lower on the key is louder, in steps of 1/127: with T 200 and y 50, 95.25 is cut to 95/127.
    float v = std::trunc((T - q.y) * 127.0f / T) / 127.0f;
    v = std::clamp(v, 0.0f, 1.0f); // a finger above or below the keys
    // A forwarded touch takes its key from the master's layout but its octave from this keyboard.
    PressNote(*finger, octave * 12 + k, v);
    const zeng::Size p = keyboardImage ? keyboardImage->getContentSize() : zeng::Size::ZERO;
    const float margin = p.width * keyMarginRatio;
    ShowHighlight(k, (p.width - 2 * margin) / KeyCount, margin, p.height);
    return true;
}

bool ItemKeyboard::OnItemTouchBegan(zeng::Widget* widget, zeng::Widget::TouchEventType phase)
{
    if (!ItemBase::OnItemTouchBegan(widget, phase))
        return false;
    // Needs the finger's record, so the base has to accept the touch first.
    UpdateSelectedKey(widget, false);
    if (widget->getParent() == controlContent)
        NotifyEvent(EVENT_VALUE_CHANGED);
    return true;
}

bool ItemKeyboard::OnItemTouchMoved(zeng::Widget* widget, zeng::Widget::TouchEventType)
{
    if (!IsTouchUnit())
        return false;
    Finger* finger = FingerOf(widget);
    if (!finger)
        return false;
    finger->last = widget->getTouchMovePosition();
    // The position fields are shared by all fingers, so this finger's must be loaded before the
    // key is looked up.
    LoadFinger(*finger);
    if (UpdateSelectedKey(widget, true) && widget->getParent() == controlContent)
        NotifyEvent(EVENT_VALUE_CHANGED);
    return true;
}

} // namespace ZunoCtrl
