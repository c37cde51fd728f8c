// Text field: attachment to the input method, the four events, maximum length.
#include "engine/TestHarness.h"
#include "engine/TextField.h"
#include "engine/Widget.h"

#include <gtest/gtest.h>

using namespace zeng;

namespace {

using Ev = TextField::EventType;

// The returned strings are what the fixture logs and the tests compare against. The switch has no
// default label, so a compiler can warn about an unhandled enumerator; "?" covers a value outside
// the enum.
const char* name(Ev e) {
    switch (e) {
    case Ev::ATTACH_WITH_IME: return "attach";
    case Ev::DETACH_WITH_IME: return "detach";
    case Ev::INSERT_TEXT: return "insert";
    case Ev::DELETE_BACKWARD: return "delete";
    }
    return "?";
}

class TextFieldTest : public ::testing::Test {
protected:
    // Turning content adaptation off keeps the field at 200 x 30 whatever its text, so the taps at
    // (50, 20) and (20, 20) land on it even while it is empty.
    void SetUp() override {
        scene = Scene::create();
        h.runScene(scene);
        field = TextField::create("Insert patch name", TestHarness::testFontPath(), 16);
        field->ignoreContentAdaptWithSize(false);
        field->setContentSize(Size(200, 30));
        field->setPosition(Vec2(10, 10));
        field->addEventListener([this](Ref*, Ev e) { events.push_back(name(e)); });
        scene->addChild(field);
    }
    // Declared first: the harness's shutdown detaches the field, which still reports it.
    std::vector<std::string> events;
    TestHarness h{400, 200};
    Scene* scene = nullptr;
    TextField* field = nullptr;
};

using Events = std::vector<std::string>;

} // namespace

TEST_F(TextFieldTest, TapAttachesOnTheNextUpdateAndTypingRaisesEvents) {
    h.tap({50, 20});
    EXPECT_FALSE(field->isAttachedWithIME()) << "attachment waits for the field's update";
    EXPECT_TRUE(field->getAttachWithIME());
    h.advanceFrames(1);
    EXPECT_TRUE(field->isAttachedWithIME());
    EXPECT_TRUE(h.director()->isKeyboardVisible());
    // One dispatch raises one insert event however many characters it carries: "ab" and "c" give
    // two events, and the deletion then turns "abc" into "ab".
    h.director()->dispatchTextInput("ab");
    h.director()->dispatchTextInput("c");
    h.director()->dispatchDeleteBackward();
    EXPECT_EQ(field->getString(), "ab");
    h.director()->dispatchReturn();
    EXPECT_FALSE(field->isAttachedWithIME());
    EXPECT_FALSE(h.director()->isKeyboardVisible());
    EXPECT_EQ(events, (Events{"attach", "insert", "insert", "delete", "detach"}));
    h.director()->dispatchTextInput("x"); // nobody is attached
    EXPECT_EQ(field->getString(), "ab");
}

TEST_F(TextFieldTest, ImmediateAttachThroughUpdateAndDetachByTouchElsewhere) {
    Layout* other = Layout::create();
    other->setContentSize(Size(50, 50));
    other->setPosition(Vec2(300, 100));
    other->setTouchEnabled(true);
    scene->addChild(other);
    field->setAttachWithIME(true);
    // Calling update directly carries out the pending request without running a frame.
    field->update(0);
    EXPECT_TRUE(field->isAttachedWithIME());
    h.tap({20, 20}); // on the field itself: stays attached
    EXPECT_TRUE(field->isAttachedWithIME());
    // Here another touchable widget takes the press, whereas the later tap at (390, 190) hits no
    // widget; both must detach the field.
    h.tap({320, 120});
    EXPECT_FALSE(field->isAttachedWithIME());
    field->attachWithIME();
    h.tap({390, 190}); // on nothing at all
    EXPECT_FALSE(field->isAttachedWithIME());
    field->attachWithIME();
    h.director()->setKeyboardVisible(false); // closing the keyboard detaches
    EXPECT_FALSE(field->isAttachedWithIME());
    // Three pairs only: the tap on the field itself added neither a detach nor a second attach.
    EXPECT_EQ(events, (Events{"attach", "detach", "attach", "detach", "attach", "detach"}));
}

TEST_F(TextFieldTest, MaximumLengthIsEnforcedInCharacters) {
    field->setMaxLengthEnabled(true);
    field->setMaxLength(5);
    field->attachWithIME();
    struct Case { const char* input; const char* result; };
    // The inputs build on each other in one field: after "abc" there is room for two of "defgh",
    // and then none for "z".
    const Case cases[] = {
        {"abc", "abc"},
        {"defgh", "abcde"},  // cut at the limit
        {"z", "abcde"},      // full: nothing inserted
    };
    for (const Case& c : cases) {
        h.director()->dispatchTextInput(c.input);
        EXPECT_EQ(field->getString(), c.result) << c.input;
    }
    EXPECT_EQ(std::count(events.begin(), events.end(), "insert"), 2) << "no event when nothing fits";
    // Three deletions take "abcde" back to "ab", leaving room for three characters.
    h.director()->dispatchDeleteBackward();
    h.director()->dispatchDeleteBackward();
    h.director()->dispatchDeleteBackward();
    // Multi-byte characters count as one each.
    h.director()->dispatchTextInput("\xC3\xA9\xC3\xA9\xE2\x82\xAC\xC3\xA9");
    // The input holds four characters and three fit. The result is five characters but nine bytes,
    // so a limit counted in bytes would fail here.
    EXPECT_EQ(field->getString(), "ab\xC3\xA9\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(field->getStringLength(), 5u);
    // Deleting must remove all three bytes of the last character, or a broken sequence would
    // remain.
    h.director()->dispatchDeleteBackward();
    EXPECT_EQ(field->getString(), "ab\xC3\xA9\xC3\xA9");
    // The limit also applies to text set from code, and lowering it shortens the text already
    // there.
    field->setString("0123456789");
    EXPECT_EQ(field->getString(), "01234");
    field->setMaxLength(3);
    EXPECT_EQ(field->getString(), "012");
}

TEST_F(TextFieldTest, NewlineInTypedTextDetaches) {
    field->attachWithIME();
    // Text before the newline is kept, and the rest is dropped.
    h.director()->dispatchTextInput("name\nrest");
    EXPECT_EQ(field->getString(), "name");
    EXPECT_FALSE(field->isAttachedWithIME());
}

TEST_F(TextFieldTest, RemovingTheAttachedFieldDetachesIt) {
    field->attachWithIME();
    field->removeFromParent();
    h.advanceFrames(1);
    // The check goes through the static accessor because the field may already be freed after the
    // frame.
    EXPECT_EQ(TextField::getAttachedField(), nullptr);
    EXPECT_FALSE(h.director()->isKeyboardVisible());
    // Nothing is expected of this input except that it does not reach the removed field and crash.
    h.director()->dispatchTextInput("x");
}

TEST_F(TextFieldTest, PlaceholderShowsWhileEmptyAndAdaptedSizeFollowsText) {
    // Unlike the fixture's field, this one keeps content adaptation on: it measures the
    // placeholder while empty, then the much shorter "a".
    TextField* f = TextField::create("placeholder", TestHarness::testFontPath(), 16);
    Size empty = f->getContentSize();
    EXPECT_GT(empty.width, 0.0f);
    f->setString("a");
    EXPECT_LT(f->getContentSize().width, empty.width);
}
