#pragma once
// What the palette and the drag from it need of each control type before any
// control of it exists: the button's tag and pictures, and the type's size in
// grid cells at magnification 0 (the same as the type's GetStaticBaseSize()).
#include "engine/Geometry.h"
#include "items/Items.h"

namespace ZunoCtrl {

template <class T>
struct PaletteEntry;

#define ZUNO_PALETTE_ENTRY(T, W, H, NORMAL, PRESSED)                  \
    template <>                                                       \
    struct PaletteEntry<T> {                                          \
        static constexpr int Tag = T::TypeId;                         \
        static zeng::Size BaseSize() { return zeng::Size(W, H); }     \
        static const char* NormalPicture() { return NORMAL; }         \
        static const char* PressedPicture() { return PRESSED; }       \
    };

ZUNO_PALETTE_ENTRY(ItemSlider, 2, 10, "iconSliderDefault.png", "iconSliderPressed.png")
ZUNO_PALETTE_ENTRY(ItemPad, 5, 5, "iconPadDefault.png", "iconPadPressed.png")
ZUNO_PALETTE_ENTRY(ItemKnob, 8, 8, "iconKnobDefault.png", "iconKnobPressed.png")
ZUNO_PALETTE_ENTRY(ItemSwitch, 6, 2, "iconSwitchDefault.png", "iconSwitchPressed.png")
ZUNO_PALETTE_ENTRY(ItemWheel, 2, 10, "iconPitchWheelDefaultNew.png", "iconPitchWheelPressedNew.png")
ZUNO_PALETTE_ENTRY(ItemKeyboard, 25, 15, "iconPianoDefault.png", "iconPianoPressed.png")

#undef ZUNO_PALETTE_ENTRY

} // namespace ZunoCtrl
