#pragma once
// Touch dispatch. A touch belongs to the topmost widget under it that can
// take it (visible, touch-enabled, enabled, inside its clipping ancestors) and
// whose onTouchBegan accepts it. That widget then gets every phase of the
// touch; the release arrives as ended when it happens on the widget and as
// cancelled otherwise. A press on a touch id that is still down (its release
// was lost) first cancels the old touch. The widget under a press is found
// through the bounds every subtree keeps of its touchable area, so a press
// looks only at the branches under the finger. Interface thread only.
#include "engine/Geometry.h"
#include "engine/Ref.h"
#include "engine/Touch.h"

#include <cstdint>
#include <map>
#include <vector>

namespace zeng {

class Node;
class Scene;
class Widget;

class TouchDispatcher {
public:
    void began(Scene* scene, int id, const Vec2& p);
    void moved(int id, const Vec2& p);
    void ended(int id, const Vec2& p, bool cancelled);
    void cancelAll();
    size_t count() const { return _touches.size(); }

    // Platform fingers (any 64-bit id) get touch ids from 1 on; a finger that
    // goes down again while still known starts a new touch.
    void fingerBegan(Scene* scene, int64_t finger, const Vec2& p);
    void fingerMoved(int64_t finger, const Vec2& p);
    void fingerEnded(int64_t finger, const Vec2& p);
    size_t fingerCount() const { return _fingers.size(); }

private:
    struct State {
        RefPtr<Touch> touch;
        RefPtr<Widget> target;
    };
    // The widgets under world point `p` that could take it, topmost first;
    // `inParent` is the point in the coordinates of the node's parent.
    void collect(Node* node, const Vec2& p, const Vec2& inParent, std::vector<RefPtr<Widget>>& out) const;
    // The same for a node already known to be near the point.
    void collectChildren(Node* node, const Vec2& p, const Vec2& inParent, std::vector<RefPtr<Widget>>& out) const;
    static constexpr float kMargin = 0.01f;

    std::map<int, State> _touches;
    std::map<int64_t, int> _fingers;
    int _nextFinger = 1;
};

} // namespace zeng
