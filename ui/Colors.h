#pragma once
// The theme of the interface: the colours of the editor's chrome, the colours a
// control can be given, and the font file and size of each kind of text, by id.
#include "engine/Geometry.h"

#include <string>
#include <vector>

namespace ZunoCtrl {

enum UIColorsId : int {
    UI_DARK_GREY = 0,
    UI_DARK_TEAL,
    UI_MENU_TEXT,
    UI_LABEL_TEXT,
    UI_GREEN,
    UI_LABEL_GRADIENT_START,
    UI_LABEL_GRADIENT_END,
    UI_TITLE_BACKGROUND,
    UI_HIGHLIGHT,
    UI_WHITE,
    UI_MODAL_TEXT,
};

// Stored in controls and patch files as the number: the order is part of the format.
// The ids are ints underneath, so a number read from a file is a valid value even
// when no entry has it.
enum ItemsColorsId : int {
    ITEM_VIOLET = 0,
    ITEM_PINK,
    ITEM_RED,
    ITEM_ORANGE,
    ITEM_YELLOW,
    ITEM_LIME,
    ITEM_GREEN,
    ITEM_BLUE,
    ITEM_LIGHT_GREY,
    ITEM_DARK_GREY,
};

enum FontsId : int {
    FONT_PANEL_TITLE = 0,
    FONT_CAPTION,
    FONT_VALUE,
    FONT_ITEM_NAME,
    FONT_DIALOG_INPUT,
    FONT_MESSAGE,
};

class Colors {
public:
    // The one instance, made on the first call (from the interface thread) and kept
    // until the process ends.
    static Colors* Instance();

    // Ids outside the tables give a neutral grey.
    zeng::Color3B GetUIColor(UIColorsId id) const;
    zeng::Color3B GetItemsColor(ItemsColorsId id) const;
    int CountItemsColor() const;

    // Point size of the kind of text; 10 for an unknown id.
    int GetFontSize(FontsId id) const;
    // Path of the font file among the resources, or empty when the kind of text has
    // no font file of its own.
    std::string GetFontPath(FontsId id) const;

    static const zeng::Color3B NeutralColor;

private:
    Colors();
    Colors(const Colors&) = delete;
    Colors& operator=(const Colors&) = delete;

    void InitItemsColors();
    void InitUIColors();

    std::vector<zeng::Color3B> uiColors;
    std::vector<zeng::Color3B> itemsColors;

    static Colors* _instance;
};

} // namespace ZunoCtrl
