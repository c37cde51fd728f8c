// The keyboard: which key a finger plays, its velocity, glissando, octaves and
// chords, turned or not.
#include "ItemsTestSupport.h"

#include "engine/Sprite.h"

using namespace ZunoCtrl;
using itemstest::Bytes;
using itemstest::ItemsTest;
using itemstest::NoteOn;
using itemstest::RecordingObserver;

namespace {

using Messages = std::vector<Bytes>;

// Plays a keyboard through simulated touches and compares the MIDI bytes it sends. Each test
// starts from a freshly placed keyboard with MIDI open, aims its touches in the picture's own 400
// x 240 frame and drains the sent messages with TakeMidi, so a later call returns only what came
// after the previous one. Aiming through the picture lets the same helpers work after the control
// is turned.
class ItemKeyboardTest : public ItemsTest {
protected:
    void SetUp() override
    {
        // The base part goes first, because the next line already places the keyboard on the
        // canvas it supplies.
        ItemsTest::SetUp();
        keyboard = canvas->Place(ItemBase::CreateItem<ItemKeyboard>(), {100, 700});
        OpenMidi(keyboard);
        image = keyboard->GetKeyboardImage();
        const zeng::Size picture = image->getBackgroundImageTextureSize();
        // Both values below depend on this width, so a missing picture must stop here rather than
        // divide by zero. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_GT(picture.width, 0) << "the keyboard picture is missing";
        // The picture is drawn 400 points wide, so its margin of 22 pixels has to be scaled to
        // points. A picture 800 pixels wide would give a margin of 11 points and slots of (400 -
        // 22) / 12 = 31.5.
        margin = 400 * 22 / picture.width;
        slot = (400 - 2 * margin) / 12;
    }

    // The world point at x along the keys and `up` above their front edge, both in
    // points of the picture's own frame.
    zeng::Vec2 Key(float x, float up = 60) const { return image->convertToWorldSpace(zeng::Vec2(x, up)); }
    // The half slot keeps the point away from the borders between keys, where rounding could pick
    // the neighbour. The default height of 60 is what gives the velocity 95 seen in most
    // expectations.
    zeng::Vec2 KeyCentre(int key, float up = 60) const { return Key(margin + slot * (key + 0.5f), up); }

    ItemKeyboard* keyboard = nullptr;
    zeng::Layout* image = nullptr;
    float margin = 0;
    float slot = 0;
};

// The margins are equal, so the border between keys 5 and 6 is at x = 200 for any picture width:
// margin + 6 * slot = 200. That point belongs to the upper key, while 190 is still key 5. The
// release is sent as a note-on with velocity 0, and afterwards no key is selected.
TEST_F(ItemKeyboardTest, TheSlotUnderTheFingerPlaysItsNote)
{
    ASSERT_EQ(image->getContentSize(), zeng::Size(400, 240));
    struct Case {
        float x;
        int key;
    };
    // Twelve equal slots between margins of 22 picture pixels; the margins play the end keys.
    for (const Case& c : std::vector<Case>{{10, 0}, {3, 0}, {50, 1}, {395, 11}, {398, 11}, {190, 5}, {200, 6}}) {
        SCOPED_TRACE(c.x);
        harness->touchBegan(Key(c.x), 1);
        EXPECT_EQ(keyboard->GetSelectedKey(), c.key);
        harness->touchEnded(Key(c.x), 1);
        const Messages sent = TakeMidi();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0][1], 48 + c.key);
        EXPECT_EQ(sent[1], NoteOn(48 + c.key, 0));
        EXPECT_EQ(keyboard->GetSelectedKey(), -1);
    }
}

// The velocity is 127 * (1 - up / 240) with the fraction dropped: 60 points up gives 95.25, so 95,
// and the middle gives 63.5, so 63.
TEST_F(ItemKeyboardTest, VelocityGrowsTowardsTheFrontEdge)
{
    for (const auto& [up, velocity] : std::vector<std::pair<float, int>>{{0, 127}, {120, 63}, {240, 0}, {60, 95}}) {
        SCOPED_TRACE(up);
        harness->touchBegan(Key(100, up), 1);
        harness->touchEnded(Key(100, up), 1);
        const Messages sent = TakeMidi();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front()[2], velocity);
    }
}

// A move sends something only when it reaches another key. The first move would change the
// velocity but stays on key 0, so the held note is not struck again.
TEST_F(ItemKeyboardTest, SlidingReleasesTheKeyLeftBeforeTheNewOneSounds)
{
    RecordingObserver observer;
    keyboard->Attach(&observer);
    harness->touchBegan(KeyCentre(0), 1);
    harness->touchMoved(KeyCentre(0) + zeng::Vec2(5, 10), 1); // still on key 0: nothing
    harness->touchMoved(KeyCentre(1), 1);
    harness->touchMoved(KeyCentre(2), 1);
    harness->touchEnded(KeyCentre(2), 1);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(48, 95), NoteOn(48, 0), NoteOn(49, 95), NoteOn(49, 0), NoteOn(50, 95),
                                    NoteOn(50, 0)}));
    EXPECT_EQ(observer.Count(EVENT_VALUE_CHANGED), 3); // the press and two key changes
    // The sender keeps the note played last.
    EXPECT_EQ(keyboard->GetControlUnit()->GetSender()->GetMidiControl(), 50);
    // The observer is a local and goes away before the fixture's keyboard does, so it is detached
    // while both exist.
    keyboard->Detach(&observer);
}

// A gesture that began on the keys goes on outside them, with x still choosing the key. At 50
// points below the edge the formula gives about 153, held to 127; at 400 points up it gives about
// -85, held to 0. The press of note 53 then has velocity 0, which makes its bytes equal to those
// of its release, and both messages are expected.
TEST_F(ItemKeyboardTest, AFingerOffTheKeysPlaysAtTheEndsOfTheVelocityRange)
{
    ControlUnit* unit = keyboard->GetControlUnit();
    harness->touchBegan(KeyCentre(3), 1);
    harness->touchMoved(KeyCentre(4, -50), 1); // below the front edge
    EXPECT_EQ(unit->GetValue(), 127) << "the value OSC carries stays within the range too";
    harness->touchMoved(KeyCentre(5, 400), 1); // above the keys
    EXPECT_EQ(unit->GetValue(), 0);
    harness->touchEnded(KeyCentre(5, 400), 1);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(51, 95), NoteOn(51, 0), NoteOn(52, 127), NoteOn(52, 0), NoteOn(53, 0),
                                    NoteOn(53, 0)}));
}

TEST_F(ItemKeyboardTest, OctavesShiftTheNotesAndTheTopOfTheRangeIsSilent)
{
    struct Case {
        int octave;
        int key;
        int note; // -1: nothing
    };
    // The note is octave * 12 + key, so octave 10 ends at key 7: 120 + 7 = 127. Key 8 would be
    // 128, outside the MIDI range, and then neither the press nor the release is sent.
    for (const Case& c : std::vector<Case>{{0, 0, 0}, {0, 11, 11}, {9, 0, 108}, {9, 11, 119}, {10, 7, 127}, {10, 8, -1},
                                           {10, 11, -1}}) {
        SCOPED_TRACE(testing::Message() << "octave " << c.octave << " key " << c.key);
        keyboard->SetOctave(c.octave);
        harness->tap(KeyCentre(c.key), 1);
        const Messages sent = TakeMidi();
        if (c.note < 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            EXPECT_EQ(sent, (Messages{NoteOn(c.note, 95), NoteOn(c.note, 0)}));
        }
    }
}

// Each release has to match the key its own finger holds. Finger 3 slides from key 7 to key 9, so
// 55 ends and 57 starts while finger 1 keeps 48 sounding.
TEST_F(ItemKeyboardTest, EveryFingerPlaysAKeyOfItsOwn)
{
    harness->touchBegan(KeyCentre(0), 1);
    harness->touchBegan(KeyCentre(4), 2);
    harness->touchBegan(KeyCentre(7), 3);
    harness->touchEnded(KeyCentre(4), 2);
    harness->touchMoved(KeyCentre(9), 3);
    harness->touchEnded(KeyCentre(0), 1);
    harness->touchEnded(KeyCentre(9), 3);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(48, 95), NoteOn(52, 95), NoteOn(55, 95), NoteOn(52, 0), NoteOn(55, 0),
                                    NoteOn(57, 95), NoteOn(48, 0), NoteOn(57, 0)}));
}

// The second finger on key 2 sends no note-on; at 100 points up it would have shown as velocity
// 74. When finger 1 slides away, 51 starts without a release of 50, which comes only when finger 2
// lifts.
TEST_F(ItemKeyboardTest, AKeyHeldByTwoFingersSoundsUntilTheLastLetsGo)
{
    harness->touchBegan(KeyCentre(2), 1);
    harness->touchBegan(KeyCentre(2, 100), 2);
    harness->touchMoved(KeyCentre(3), 1); // one finger slides on: key 2 still held by the other
    harness->touchEnded(KeyCentre(3), 1);
    harness->touchEnded(KeyCentre(2, 100), 2);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(50, 95), NoteOn(51, 95), NoteOn(51, 0), NoteOn(50, 0)}));
}

TEST_F(ItemKeyboardTest, HeldKeysAreReleasedWhenTheSetupChanges)
{
    harness->touchBegan(KeyCentre(0), 1);
    harness->touchBegan(KeyCentre(1), 2);
    // The releases must carry the notes that were started, 48 and 49. Had the octave changed
    // first, they would go out as 60 and 61 and the old notes would hang. The key pressed last is
    // released first.
    keyboard->SetOctave(5);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(48, 95), NoteOn(49, 95), NoteOn(49, 0), NoteOn(48, 0)}));
    harness->touchMoved(KeyCentre(2), 1); // the gesture is over
    harness->touchEnded(KeyCentre(2), 1);
    harness->touchEnded(KeyCentre(1), 2);
    EXPECT_TRUE(TakeMidi().empty());
    EXPECT_FALSE(keyboard->GetBlackKeyHighlight()->isVisible());
    EXPECT_FALSE(keyboard->GetWhiteKeyHighlight()->isVisible());
}

TEST_F(ItemKeyboardTest, TheHighlightMarksTheHeldKey)
{
    zeng::Sprite* black = keyboard->GetBlackKeyHighlight();
    zeng::Sprite* white = keyboard->GetWhiteKeyHighlight();
    harness->touchBegan(KeyCentre(1), 1);
    EXPECT_TRUE(black->isVisible());
    EXPECT_FALSE(white->isVisible());
    // The highlight sits at the left end of its slot, key * slot + margin, not at the centre where
    // the finger is. The height is counted down from the top of the 240 point frame, with picture
    // pixels scaled to points.
    EXPECT_NEAR(black->getPositionX(), slot + margin, 1e-3);
    EXPECT_NEAR(black->getPositionY(), 240 - 240 * 50.0f / image->getBackgroundImageTextureSize().height, 1e-3);
    harness->touchMoved(KeyCentre(4), 1);
    EXPECT_FALSE(black->isVisible());
    EXPECT_TRUE(white->isVisible());
    EXPECT_NEAR(white->getPositionX(), 4 * slot + margin, 1e-3);
    harness->touchEnded(KeyCentre(4), 1);
    EXPECT_FALSE(white->isVisible());

    // A glissando over the octave lights the black highlight on C#, D#, F#, G#, A#.
    harness->touchBegan(KeyCentre(0), 2);
    // The first step moves to the key already held, so the highlight set by the press has to
    // survive a move that changes nothing.
    for (int key = 0; key < 12; ++key) {
        SCOPED_TRACE(key);
        harness->touchMoved(KeyCentre(key), 2);
        const bool isBlack = key == 1 || key == 3 || key == 6 || key == 8 || key == 10;
        EXPECT_EQ(black->isVisible(), isBlack);
        EXPECT_EQ(white->isVisible(), !isBlack);
    }
    harness->touchEnded(KeyCentre(11), 2);
}

TEST_F(ItemKeyboardTest, TurnedItMeasuresAlongItsHeight)
{
    keyboard->setPosition(zeng::Vec2(300, 650));
    keyboard->GetLayoutManager()->SetVertical(true);
    // A turn can be refused for lack of room, and then none of the measurements below would mean
    // anything, so the test stops here.
    ASSERT_TRUE(keyboard->GetLayoutManager()->IsVertical());
    EXPECT_EQ(keyboard->GetControlContentSize(), zeng::Size(240, 400));
    EXPECT_EQ(image->getRotation(), -90.0f);
    // The area is in world coordinates, so these taps check the turned geometry without relying on
    // the picture's conversion. The first is 1 point from the front edge and 10 along the keys:
    // key 0, 127 * 239 / 240 = 126. The second is 120 from the edge and 390 along: key 11,
    // velocity 63.
    const zeng::Rect area(At(keyboard->GetControlContent(), 0, 0), keyboard->GetControlContentSize());
    // The keys run up the control from key 0; their front edge is on the right.
    harness->tap({area.getMaxX() - 1, area.getMinY() + 10}, 1);
    harness->tap({area.getMinX() + 120, area.getMaxY() - 10}, 1);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(48, 126), NoteOn(48, 0), NoteOn(59, 63), NoteOn(59, 0)}));
    // Same highlight place in the picture's own frame.
    harness->touchBegan(KeyCentre(1), 1);
    EXPECT_NEAR(keyboard->GetBlackKeyHighlight()->getPositionX(), slot + margin, 1e-3);
    harness->touchEnded(KeyCentre(1), 1);
}

TEST_F(ItemKeyboardTest, ASensorDrivenKeyboardIgnoresTheFingers)
{
    keyboard->ChangeControlUnit(ControlUnit::Type::Blow);
    // The direct call shows that the touch is refused at its very start; the tap then checks the
    // whole path from the finger to the MIDI output.
    EXPECT_FALSE(keyboard->OnItemTouchBegan(image, zeng::Widget::TouchEventType::BEGAN));
    harness->tap(KeyCentre(3), 1);
    EXPECT_TRUE(TakeMidi().empty());
}

} // namespace
