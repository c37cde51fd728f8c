/*
 * Serves the interface its colours and fonts from one shared object, which its constructor fills
 * once and which is only read afterwards. Colours sit in two vectors indexed directly by id, so
 * each push_back must stand at the position its enum value has in the header; a line inserted in
 * the middle shifts the colours after it. Font sizes and file names come from switches, which do
 * not depend on the order of the ids.
 */
#include "ui/Colors.h"

#include "platform/FileUtils.h"

namespace ZunoCtrl {

Colors* Colors::_instance = nullptr;

const zeng::Color3B Colors::NeutralColor{128, 128, 128};

Colors* Colors::Instance() {
    // The check takes no lock, so the first call must not race with another thread.
    if (!_instance)
        _instance = new Colors();
    return _instance;
}

Colors::Colors() {
    uiColors.clear();
    itemsColors.clear();
    InitItemsColors();
    InitUIColors();
}

void Colors::InitItemsColors() {
    itemsColors.push_back({191, 53, 255}); // ITEM_VIOLET
    itemsColors.push_back({243, 80, 172}); // ITEM_PINK
    itemsColors.push_back({231, 0, 76});   // ITEM_RED
    itemsColors.push_back({240, 78, 48});  // ITEM_ORANGE
    itemsColors.push_back({253, 185, 19}); // ITEM_YELLOW
    itemsColors.push_back({233, 252, 76}); // ITEM_LIME
    itemsColors.push_back({166, 206, 57}); // ITEM_GREEN
    itemsColors.push_back({0, 170, 211});  // ITEM_BLUE
    itemsColors.push_back({168, 168, 168}); // ITEM_LIGHT_GREY
    itemsColors.push_back({77, 77, 77});   // ITEM_DARK_GREY
}

void Colors::InitUIColors() {
    uiColors.push_back({50, 50, 50});      // UI_DARK_GREY
    uiColors.push_back({1, 80, 80});       // UI_DARK_TEAL
    uiColors.push_back(zeng::Color3B::WHITE); // UI_MENU_TEXT
    uiColors.push_back(zeng::Color3B::WHITE); // UI_LABEL_TEXT
    uiColors.push_back({165, 204, 47});    // UI_GREEN
    uiColors.push_back({109, 109, 109});   // UI_LABEL_GRADIENT_START
    uiColors.push_back({48, 48, 48});      // UI_LABEL_GRADIENT_END
    uiColors.push_back({171, 171, 171});   // UI_TITLE_BACKGROUND
    uiColors.push_back({165, 204, 47});    // UI_HIGHLIGHT
    uiColors.push_back(zeng::Color3B::WHITE); // UI_WHITE
    uiColors.push_back({100, 100, 100});   // UI_MODAL_TEXT
}

zeng::Color3B Colors::GetUIColor(UIColorsId id) const {
    const int i = static_cast<int>(id);
    if (i < 0 || i >= static_cast<int>(uiColors.size()))
        return NeutralColor;
    return uiColors[static_cast<size_t>(i)];
}

zeng::Color3B Colors::GetItemsColor(ItemsColorsId id) const {
    const int i = static_cast<int>(id);
    // With ten entries, id 9 gives the last colour, while 10 or -1, which a patch file may hold,
    // gives the neutral grey instead of reading outside the vector.
    if (i < 0 || i >= static_cast<int>(itemsColors.size()))
        return NeutralColor;
    return itemsColors[static_cast<size_t>(i)];
}

// A literal, not the vector's size: it has to change together with the list in InitItemsColors.
int Colors::CountItemsColor() const { return 10; }

int Colors::GetFontSize(FontsId id) const {
    switch (id) {
    case FONT_PANEL_TITLE: return 22;
    case FONT_CAPTION: return 20;
    case FONT_VALUE: return 20;
    case FONT_ITEM_NAME: return 15;
    case FONT_DIALOG_INPUT: return 26;
    case FONT_MESSAGE: return 28;
    }
    return 10;
}

std::string Colors::GetFontPath(FontsId id) const {
    const char* baseName = nullptr;
    switch (id) {
    case FONT_PANEL_TITLE:
    case FONT_CAPTION:
    case FONT_ITEM_NAME:
    case FONT_DIALOG_INPUT: baseName = "OpenSans-CondLight"; break;
    case FONT_VALUE: baseName = "Ds_Digi"; break;
    // Leaves baseName null, as an unknown id does, so the caller gets an empty path without a file
    // look-up.
    case FONT_MESSAGE: break;
    }
    if (!baseName)
        return std::string();
    return zuno::GetDirectoryForFile(baseName, "ttf");
}

} // namespace ZunoCtrl
