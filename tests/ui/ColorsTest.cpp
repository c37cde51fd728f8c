#include "ui/Colors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace ZunoCtrl;
using zeng::Color3B;

namespace {

TEST(Colors, InstanceIsOneObject) {
    Colors* first = Colors::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Colors::Instance(), first);
    EXPECT_EQ(first->GetItemsColor(ITEM_VIOLET), Color3B(191, 53, 255)) << "tables filled once, not twice";
}

TEST(Colors, InterfaceColoursByIdInTableOrder) {
    const std::vector<Color3B> expected = {
        {50, 50, 50},    {1, 80, 80},     {255, 255, 255}, {255, 255, 255},
        {165, 204, 47},  {109, 109, 109}, {48, 48, 48},    {171, 171, 171},
        {165, 204, 47},  {255, 255, 255}, {100, 100, 100},
    };
    auto* colors = Colors::Instance();
    for (size_t id = 0; id < expected.size(); ++id) {
        SCOPED_TRACE(id);
        // The position in the list is the id, so an enum value or table row that moves fails here
        // with its number in the trace.
        EXPECT_EQ(colors->GetUIColor(static_cast<UIColorsId>(id)), expected[id]);
    }
    EXPECT_EQ(colors->GetUIColor(UI_HIGHLIGHT), colors->GetUIColor(UI_GREEN));
    EXPECT_EQ(colors->GetUIColor(UI_MENU_TEXT), Color3B::WHITE);
    EXPECT_EQ(colors->GetUIColor(UI_LABEL_TEXT), Color3B::WHITE);
    EXPECT_EQ(colors->GetUIColor(UI_WHITE), Color3B::WHITE);
    // The last id of the table, as the list above has eleven rows, 0 to 10.
    EXPECT_EQ(UI_MODAL_TEXT, 10);
}

TEST(Colors, ItemColoursByIdInFileOrder) {
    const std::vector<Color3B> expected = {
        {191, 53, 255}, {243, 80, 172}, {231, 0, 76},    {240, 78, 48}, {253, 185, 19},
        {233, 252, 76}, {166, 206, 57}, {0, 170, 211},   {168, 168, 168}, {77, 77, 77},
    };
    auto* colors = Colors::Instance();
    // Asserted before the loop, which runs to the table's own count and would read past the end of
    // expected if the table were longer.
    ASSERT_EQ(colors->CountItemsColor(), static_cast<int>(expected.size()));
    for (int id = 0; id < colors->CountItemsColor(); ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(colors->GetItemsColor(static_cast<ItemsColorsId>(id)), expected[static_cast<size_t>(id)]);
    }
    EXPECT_EQ(ITEM_BLUE, 7);
    EXPECT_EQ(colors->GetItemsColor(ITEM_DARK_GREY), Color3B(77, 77, 77));
}

// 11 and 10 are the first ids past the two tables, and the negative ones lie before them, so both
// bounds are tested.
TEST(Colors, IdsOutsideTheTablesGiveNeutralGrey) {
    auto* colors = Colors::Instance();
    EXPECT_EQ(colors->GetUIColor(static_cast<UIColorsId>(11)), Colors::NeutralColor);
    EXPECT_EQ(colors->GetUIColor(static_cast<UIColorsId>(-1)), Colors::NeutralColor);
    EXPECT_EQ(colors->GetItemsColor(static_cast<ItemsColorsId>(10)), Colors::NeutralColor);
    EXPECT_EQ(colors->GetItemsColor(static_cast<ItemsColorsId>(-3)), Colors::NeutralColor);
}

TEST(Colors, FontSizes) {
    struct Case {
        int id;
        int size;
    };
    // Ids 0 to 5 have the sizes listed; 6, 99 and -1 all give 10.
    const std::vector<Case> cases = {{0, 22}, {1, 20}, {2, 20}, {3, 15}, {4, 26}, {5, 28}, {6, 10}, {99, 10}, {-1, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Colors::Instance()->GetFontSize(static_cast<FontsId>(c.id)), c.size);
    }
}

class FontPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
        char pattern[] = "/tmp/zuno-fonts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The content does not matter, as the tests ask only for paths and load no font.
        std::ofstream(dir / "OpenSans-CondLight.ttf") << "font";
        std::ofstream(dir / "Ds_Digi.ttf") << "font";
        if (const char* old = std::getenv("ZUNOCTRL_RESOURCES"))
            saved = old;
        setenv("ZUNOCTRL_RESOURCES", dir.c_str(), 1);
    }
    void TearDown() override {
        // An empty string stands for a variable that was not set before the test.
        if (saved.empty())
            unsetenv("ZUNOCTRL_RESOURCES");
        else
            setenv("ZUNOCTRL_RESOURCES", saved.c_str(), 1);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string saved;
};

TEST_F(FontPathTest, FontFilesComeFromTheResources) {
    const std::string condensed = (dir / "OpenSans-CondLight.ttf").string();
    const std::string digital = (dir / "Ds_Digi.ttf").string();
    struct Case {
        int id;
        std::string path;
    };
    const std::vector<Case> cases = {
        {FONT_PANEL_TITLE, condensed}, {FONT_CAPTION, condensed},     {FONT_VALUE, digital},
        {FONT_ITEM_NAME, condensed},   {FONT_DIALOG_INPUT, condensed},
        // No font file of its own: empty, and the resources are not asked (they
        // would answer with a path like ".../.ttf").
        {FONT_MESSAGE, ""}, {6, ""}, {-1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // An earlier test may already have created the Colors object, so the path has to follow
        // the variable as it is at this call.
        EXPECT_EQ(Colors::Instance()->GetFontPath(static_cast<FontsId>(c.id)), c.path);
    }
}

} // namespace
