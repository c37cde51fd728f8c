// Actions and tweens advanced frame by frame.
#include "engine/Action.h"
#include "engine/TestHarness.h"
#include "engine/Widget.h"

#include <gtest/gtest.h>

using namespace zeng;

namespace {

// A target that only records: ActionTween calls updateTweenAction through the delegate interface,
// and the key and value are kept in order of arrival. Being a Layout, it can also sit in the scene
// and run actions.
class Tweened : public Layout, public ActionTweenDelegate {
public:
    static Tweened* create() { return createAutoreleased<Tweened>(); }
    void updateTweenAction(float value, const std::string& key) override {
        steps.emplace_back(key, value);
    }
    std::vector<std::pair<std::string, float>> steps;
};

// The node hangs in the running scene, so its actions advance with the harness's frames. The
// harness is a member and thus exists before SetUp uses it. One frame is 1/60 s, so 0.05 s is 3
// frames and 0.1 s is 6.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::create();
        h.runScene(scene);
        node = Node::create();
        scene->addChild(node);
    }
    TestHarness h{100, 100};
    Scene* scene = nullptr;
    Node* node = nullptr;
};

} // namespace

TEST_F(ActionTest, PropertyActionsReachTheirTargetsOnTime) {
    node->setPosition(Vec2(0, 0));
    node->runAction(MoveTo::create(0.5f, Vec2(100, 50)));
    h.advanceSeconds(0.25f);
    // Half the time gives half the way, within one point; the end position below has to be exact.
    EXPECT_NEAR(node->getPositionX(), 50, 1.0);
    EXPECT_NEAR(node->getPositionY(), 25, 1.0);
    h.advanceSeconds(0.25f);
    EXPECT_EQ(node->getPosition(), Vec2(100, 50));
    // A finished action is taken off the node rather than left idle.
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    // Both actions lead up from the current value, so scale and opacity are set to zero first.
    // After 9 frames the scale is done while the fade, which needs 12, is three quarters through.
    node->setScale(0);
    node->runAction(ScaleTo::create(0.15f, 1.0f));
    node->setOpacity(0);
    node->runAction(FadeIn::create(0.2f));
    h.advanceFrames(9); // 0.15 s
    EXPECT_FLOAT_EQ(node->getScale(), 1.0f);
    EXPECT_LT(node->getOpacity(), 255);
    h.advanceFrames(3);
    EXPECT_EQ(node->getOpacity(), 255);

    node->runAction(TintTo::create(0.05f, 180, 20, 20));
    h.advanceFrames(3);
    EXPECT_EQ(node->getColor(), Color3B(180, 20, 20));
    node->runAction(FadeOut::create(0.2f));
    h.advanceSeconds(0.2f);
    EXPECT_EQ(node->getOpacity(), 0);
}

TEST_F(ActionTest, SequenceRunsStepsInOrderAndCallsBackWhenTheIntervalEnds) {
    std::vector<std::string> log;
    // The list is variadic and ends at the nullptr.
    node->runAction(Sequence::create(TintTo::create(0.05f, Color3B(180, 20, 20)),
                                     CallFunc::create([&] { log.push_back("tinted"); }),
                                     MoveTo::create(0.1f, Vec2(10, 0)),
                                     CallFunc::create([&] { log.push_back("moved"); }), nullptr));
    // Two frames are 0.033 s, short of the 0.05 s tint.
    h.advanceFrames(2);
    EXPECT_TRUE(log.empty());
    h.advanceFrames(1); // 0.05 s
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(node->getColor(), Color3B(180, 20, 20));
    // The call-back runs in the frame that ends the tint, and the move has not progressed yet in
    // that frame.
    EXPECT_EQ(node->getPosition(), Vec2::ZERO);
    h.advanceFrames(6);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(node->getPosition(), Vec2(10, 0));
}

// The group counts as one running action until its longest member ends: at 6 frames the move is
// finished and the fade is halfway.
TEST_F(ActionTest, SpawnRunsTogether) {
    node->runAction(Spawn::create(MoveTo::create(0.1f, Vec2(10, 10)), FadeTo::create(0.2f, 0)));
    h.advanceFrames(6);
    EXPECT_EQ(node->getPosition(), Vec2(10, 10));
    EXPECT_GT(node->getOpacity(), 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    h.advanceFrames(6);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, TweenCallsTheTargetWithKeyAndValues) {
    Tweened* t = Tweened::create();
    scene->addChild(t);
    t->runAction(ActionTween::create(0.1f, "height", 32.0f, 200.0f));
    // Twice the duration, so the tween surely ends, and its last value has to be exactly 200.
    h.advanceSeconds(0.2f);
    ASSERT_FALSE(t->steps.empty());
    for (auto& s : t->steps) EXPECT_EQ(s.first, "height");
    EXPECT_FLOAT_EQ(t->steps.back().second, 200.0f);
    for (size_t i = 1; i < t->steps.size(); ++i) EXPECT_GE(t->steps[i].second, t->steps[i - 1].second);
    // The first step may still equal the start value, with a small allowance for rounding, but
    // must not already be the end: the tween has to pass through values, not jump.
    EXPECT_GT(t->steps.front().second, 32.0f - 1e-3f);
    EXPECT_LT(t->steps.front().second, 200.0f);
}

TEST_F(ActionTest, StopByTagAndStopAll) {
    Action* a = node->runAction(MoveTo::create(1.0f, Vec2(100, 0)));
    a->setTag(7);
    node->runAction(FadeOut::create(1.0f));
    EXPECT_EQ(node->getActionByTag(7), a);
    // Removes only the tagged move; the fade keeps running.
    node->stopActionByTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    node->stopAllActions();
    h.advanceFrames(5);
    // No frame ran before the stops, so any change here would come from a stopped action.
    EXPECT_EQ(node->getPosition(), Vec2::ZERO);
    EXPECT_EQ(node->getOpacity(), 255);
}

// Removing the target (and its parent) from inside a call-back frees them
// safely once the step is over (checked by the address sanitizer).
TEST_F(ActionTest, CallbackThatRemovesItsOwnTargetIsSafe) {
    Layout* veil = Layout::create();
    Layout* popup = Layout::create();
    veil->addChild(popup);
    scene->addChild(veil);
    bool after = false;
    // The call-back takes veil by value, since it runs long after this statement, while `after` is
    // a local that outlives the frames below.
    veil->runAction(Sequence::create(FadeOut::create(0.2f), CallFunc::create([veil] {
                                         veil->removeAllChildren();
                                         veil->removeFromParentAndCleanup(true);
                                     }),
                                     CallFunc::create([&] { after = true; }), nullptr));
    // Lasts 1 s, so the popup still has a running action when it is removed at 0.2 s.
    popup->runAction(ScaleTo::create(1.0f, 2.0f));
    h.advanceSeconds(0.3f);
    EXPECT_EQ(scene->getChildrenCount(), 1u); // only `node` is left
    EXPECT_FALSE(after) << "the sequence stops with its target's clean-up";
    h.advanceFrames(3);
}

// An action added during a step waits for the next frame. Running it at once would let a call-back
// that restarts itself loop forever within one frame.
TEST_F(ActionTest, ActionsStartedByCallbacksRunFromTheNextFrame) {
    int calls = 0;
    node->runAction(CallFunc::create([&] {
        ++calls;
        node->runAction(CallFunc::create([&] { ++calls; }));
    }));
    h.advanceFrames(1);
    EXPECT_EQ(calls, 1);
    h.advanceFrames(1);
    EXPECT_EQ(calls, 2);
}

TEST_F(ActionTest, StoppedLoopDoesNotAdvance) {
    node->runAction(MoveTo::create(0.1f, Vec2(10, 0)));
    h.director()->stopAnimation();
    // Twice the duration passes without progress because the loop is stopped.
    h.advanceSeconds(0.2f);
    EXPECT_EQ(node->getPosition(), Vec2::ZERO);
    h.director()->startAnimation();
    h.advanceSeconds(0.2f);
    EXPECT_EQ(node->getPosition(), Vec2(10, 0));
}
