#pragma once
// Widgets: nodes that receive touches. `Widget` is the base (touch enabling,
// enabled flag, listeners with began / moved / ended / cancelled phases, the
// touch positions of the current gesture); `Layout` is the container widget
// with an optional background and clipping.
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Touch.h"

#include <functional>
#include <string>

namespace zeng {

class Widget : public Node {
public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;

    static Widget* create();
    bool init() override;

    // A widget takes touches only when touch-enabled, enabled, visible and
    // inside its visible, clipping ancestors.
    virtual void setTouchEnabled(bool enabled) { _touchEnabled = enabled; }
    bool isTouchEnabled() const { return _touchEnabled; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    // Shown pressed (buttons show their pressed picture).
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }

    // One listener (a new one replaces the old); called with the widget as sender.
    void addTouchEventListener(TouchCallback callback) { _touchCallback = std::move(callback); }

    // When on (the default), every phase of a touch on this widget is also
    // offered to the enclosing widgets (`interceptTouchEvent`), which lets
    // scroll views and list views scroll under a touched child.
    void setPropagateTouchEvents(bool on) { _propagateTouchEvents = on; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }

    // World positions of the current (or last) touch on this widget.
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    // Whether a world point lies on the widget's content rectangle, edges
    // included. A touch exactly on the edge two widgets share still goes to
    // one of them only: the topmost (the later in drawing order).
    virtual bool hitTest(const Vec2& worldPoint) const;
    // Whether every clipping ancestor contains the world point.
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;
    // Whether the widget, its ancestors and the point make a touch possible.
    bool canTakeTouchAt(const Vec2& worldPoint) const;

    // When true (the widget's default varies), the content size follows the
    // widget's own content (picture or text) and setContentSize is ignored
    // until adaptation is switched off.
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreContentAdapt; }
    void setContentSize(const Size& size) override;

    // The nearest ancestor that is a widget (null when none).
    Widget* getWidgetParent() const;

    // --- Touch handling, called by the dispatcher ------------------------------
    // Returns whether the widget takes the touch. The default records the
    // position, highlights, calls the listener and offers the phase upward.
    virtual bool onTouchBegan(Touch* touch, EventTouch* event);
    virtual void onTouchMoved(Touch* touch, EventTouch* event);
    // Released on the widget.
    virtual void onTouchEnded(Touch* touch, EventTouch* event);
    // Released outside the widget, or cancelled by the system.
    virtual void onTouchCancelled(Touch* touch, EventTouch* event);

    // Offered a phase of a touch that a descendant (`sender`) received. The
    // default passes it on to the enclosing widget; scroll views scroll.
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);

protected:
    bool getHitArea(Rect* area) const override;
    bool drawsOnlyTrackedState() const override;
    // Offers the phase to the enclosing widget, when propagation is on.
    void propagateTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
    // Calls the listener (the widget is kept alive during the call).
    void fireTouchEvent(TouchEventType type);
    virtual void onPressStateChanged() {}
    // The size the widget's own content asks for, used while adapting.
    virtual Size getAdaptedSize() const { return getContentSize(); }
    void adaptSize();

    bool _touchEnabled = false;
    bool _enabled = true;
    bool _highlighted = false;
    bool _propagateTouchEvents = true;
    bool _ignoreContentAdapt = false;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    TouchCallback _touchCallback;
};

// Container widget with an optional background colour (solid or two-colour
// gradient), an optional background picture (plain or nine-slice) and clipping
// of its children to its rectangle.
class Layout : public Widget {
public:
    enum class BackgroundColorType { NONE, SOLID, GRADIENT };

    static Layout* create();
    bool init() override;

    void setBackgroundColorType(BackgroundColorType type) {
        _colorType = type;
        markDirty();
    }
    BackgroundColorType getBackgroundColorType() const { return _colorType; }
    // Sets the solid colour (and the type to SOLID).
    void setBackgroundColor(const Color3B& color);
    // Sets the gradient colours (and the type to GRADIENT).
    void setBackgroundColor(const Color3B& start, const Color3B& end);
    const Color3B& getBackgroundColor() const { return _bgColor; }
    const Color3B& getBackgroundStartColor() const { return _bgStart; }
    const Color3B& getBackgroundEndColor() const { return _bgEnd; }
    // Gradient direction; (0, -1) (the default) runs from top to bottom.
    void setBackgroundColorVector(const Vec2& direction) {
        _bgVector = direction;
        markDirty();
    }
    void setBackgroundColorOpacity(uint8_t opacity) {
        _bgOpacity = opacity;
        markDirty();
    }
    uint8_t getBackgroundColorOpacity() const { return _bgOpacity; }

    // A picture by file name, drawn over the background colour. Without
    // nine-slice it keeps its size, centred; with it, it stretches to the
    // content size keeping the cap insets' borders.
    void setBackgroundImage(const std::string& fileName);
    void removeBackgroundImage();
    const std::string& getBackgroundImageName() const { return _bgImageName; }
    void setBackgroundImageScale9Enabled(bool enabled) {
        _bgScale9 = enabled;
        markDirty();
    }
    bool isBackgroundImageScale9Enabled() const { return _bgScale9; }
    // The stretchable centre in picture pixels (x, y from the top-left corner).
    void setBackgroundImageCapInsets(const Rect& capInsets) {
        _bgCapInsets = capInsets;
        _bgCapInsetsSet = true;
        markDirty();
    }
    const Rect& getBackgroundImageCapInsets() const { return _bgCapInsets; }
    // Size in pixels of the background picture; zero when none or missing.
    Size getBackgroundImageTextureSize() const;

    void setClippingEnabled(bool enabled) {
        _clipping = enabled;
        invalidateBounds();
    }
    bool isClippingEnabled() const { return _clipping; }

    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;
    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    bool getClipRect(Rect* rect) const override;
    bool drawsOnlyTrackedState() const override;

    BackgroundColorType _colorType = BackgroundColorType::NONE;
    Color3B _bgColor = Color3B::WHITE;
    Color3B _bgStart = Color3B::WHITE;
    Color3B _bgEnd = Color3B::WHITE;
    Vec2 _bgVector{0.0f, -1.0f};
    uint8_t _bgOpacity = 255;
    std::string _bgImageName;
    RefPtr<Texture> _bgTexture;
    bool _bgScale9 = false;
    Rect _bgCapInsets;
    bool _bgCapInsetsSet = false;
    bool _clipping = false;
};

} // namespace zeng
