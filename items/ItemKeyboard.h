#pragma once
// A one-octave piano keyboard (C to B) drawn as one picture. A finger on a key sets
// the sender's note number to that key's note and sends a velocity that grows
// towards the front edge of the keys; sliding to another key releases the key left
// and plays the new one; lifting the finger releases its key. Every finger plays a
// key of its own (chords), and a note sounds while any finger holds it. Notes
// beyond 0..127 (the top keys of octave 10) send nothing.
#include "items/ItemBase.h"

namespace zeng {
class Sprite;
}

namespace ZunoCtrl {

class ItemKeyboard : public ItemBase {
public:
    static constexpr int TypeId = ITEM_ID_KEYBOARD;
    static constexpr int KeyCount = 12;
    static ItemKeyboard* create() { return zeng::createAutoreleased<ItemKeyboard>(); }
    ~ItemKeyboard() override;

    // Always 25 x 15 cells.
    zeng::Size CalculateNewItemBaseSize(int m) override;
    void InitLayoutOrientation(const zeng::Vec2& centre) override;

    // Finds the key under the widget's touch (the finger's last position) and plays
    // it; false when onlyIfChanged is set and the finger is still on the same key.
    bool UpdateSelectedKey(zeng::Widget* widget, bool onlyIfChanged);

    void DoSetContentSize(const zeng::Size& size) override;
    bool OnItemTouchBegan(zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;
    bool OnItemTouchMoved(zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;
    void Create() override;
    // The size in grid cells at magnification 0, known before any control of the
    // class exists (the palette's drag ghost); GetStaticBaseSize returns it.
    static zeng::Size BaseCells() { return zeng::Size(25, 15); }
    zeng::Size GetStaticBaseSize() override { return BaseCells(); }
    int GetID() override { return TypeId; }
    void UpdateUI() override {}

    // The note of the first key divided by 12 (0 to 10 in the settings). Setting it
    // releases the keys held first.
    int GetOctave() const { return octave; }
    void SetOctave(int value);
    // The key (0..11) the last finger down is on, -1 when no key is held.
    int GetSelectedKey() const { return selectedKey; }
    static bool IsBlackKey(int key);

    zeng::Layout* GetKeyboardImage() const { return keyboardImage; }
    zeng::Sprite* GetBlackKeyHighlight() const { return blackKeyHighlight; }
    zeng::Sprite* GetWhiteKeyHighlight() const { return whiteKeyHighlight; }

protected:
    void ReleaseFinger(Finger& finger) override;
    // Sounds note for the finger unless another finger holds it already.
    void PressNote(Finger& finger, int note, float velocity);
    // Silences the finger's note unless another finger still holds it.
    void ReleaseNote(Finger& finger);
    bool NoteHeldByOthers(const Finger& finger, int note) const;
    void ShowHighlight(int key, float keySlot, float margin, float depth);
    void HideHighlights();

    zeng::Layout* keyboardImage = nullptr;
    zeng::Sprite* blackKeyHighlight = nullptr;
    zeng::Sprite* whiteKeyHighlight = nullptr;
    int selectedKey = -1;
    int octave = 4;
    float keyTopRatio = 0.0f;
    float keyMarginRatio = 0.0f;
    // The note pressed last, which the sender shows between touches.
    int lastPlayedNote = -1;

    static int nameCounter;
};

} // namespace ZunoCtrl
