#pragma once
// What the palette and the drag from it need of each control type before any
// control of it exists: the button's tag and pictures, and the type's size in
// grid cells at magnification 0 (the type's own BaseCells()).
#include "engine/Geometry.h"
#include "items/Items.h"

namespace ZunoCtrl {

template <class T>
struct PaletteEntry;

#define ZUNO_PALETTE_ENTRY(T, NORMAL, PRESSED)                        \
    template <>                                                       \
    struct PaletteEntry<T> {                                          \
        static constexpr int Tag = T::TypeId;                         \
        static zeng::Size BaseSize() { return T::BaseCells(); }       \
        static const char* NormalPicture() { return NORMAL; }         \
        static const char* PressedPicture() { return PRESSED; }       \
    };

ZUNO_PALETTE_ENTRY(ItemSlider, "iconSliderDefault.png", "iconSliderPressed.png")
ZUNO_PALETTE_ENTRY(ItemPad, "iconPadDefault.png", "iconPadPressed.png")
ZUNO_PALETTE_ENTRY(ItemKnob, "iconKnobDefault.png", "iconKnobPressed.png")
ZUNO_PALETTE_ENTRY(ItemSwitch, "iconSwitchDefault.png", "iconSwitchPressed.png")
ZUNO_PALETTE_ENTRY(ItemWheel, "iconPitchWheelDefaultNew.png", "iconPitchWheelPressedNew.png")
ZUNO_PALETTE_ENTRY(ItemKeyboard, "iconPianoDefault.png", "iconPianoPressed.png")

#undef ZUNO_PALETTE_ENTRY

} // namespace ZunoCtrl
