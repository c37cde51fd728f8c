#pragma once
// The palette: a narrow panel at the right edge of the screen that slides in
// and out. It holds a scrolling column of one button per control type, the
// delete button of the toolbar and the tongue that opens and closes it.
// Dragging a type button out onto the canvas shows a ghost of the new control
// there and, on release, creates the control if the place is free and visible;
// a tap on a button without a drag runs the same check. Interface thread only.
#include "engine/Geometry.h"
#include "engine/ScrollView.h"
#include "engine/Widget.h"

namespace zeng {
class Button;
}

namespace ZunoCtrl {

class MainScene;

class ItemScrollView : public zeng::Layout {
public:
    static constexpr int TongueTag = 105;
    static constexpr int DeleteTag = 107;
    static constexpr int ZOrder = 7;
    static constexpr int ButtonZOrder = 6;
    static constexpr float SlideDuration = 0.1f;

    static ItemScrollView* create();
    // create, then InitWithContent.
    static ItemScrollView* CreateCustomScrollView(MainScene* scene, const zeng::Rect& rect);
    // rect: top-left corner in the scene and size. Adds itself to the scene.
    bool InitWithContent(MainScene* scene, const zeng::Rect& rect);
    // Stores the scene, sizes and places the palette, creates the scroll area.
    void DoInit(MainScene* scene, const zeng::Rect& rect);

    // Scrolling of the column: none or vertical.
    void SetDirection(zeng::ScrollView::Direction direction);
    // Slides the palette out (true) or in (false); ignored while a slide runs.
    void HideShow(bool hide);
    bool IsOpen() const { return open; }
    bool IsReady() const { return ready; }

    // With drag true, the button's touches drive the drag protocol.
    virtual void SubscribeButton(zeng::Button* button, bool drag);
    // Appends the button of control type T to the column (the six palette types).
    template <class T>
    void AddButtonToScrollView();
    // The button's top edge in the scroll area's own coordinates, scrolling included.
    float RetrieveButtonYCoordInScrollview(zeng::Widget* button);

    // Touch listener of every type button: filters and dispatches by tag.
    void DragItemOnTouchEvent(zeng::Ref* sender, zeng::Widget::TouchEventType type);
    // The drag protocol with the main scene for control type T.
    template <class T>
    void DoDragItemOnTouchEvent(zeng::Widget::TouchEventType type, zeng::Button* button);

    zeng::ScrollView* GetScrollArea() const { return scrollArea; }
    zeng::Button* GetTongue() const { return tongue; }
    zeng::Button* GetDeleteButton() const { return deleteButton; }
    // The type button with that tag (the control type's id); null when none.
    zeng::Button* GetTypeButton(int tag) const;

    // Where the ghost of the current drag starts (scene coordinates); one drag
    // runs at a time.
    static zeng::Vec2 dragStartPoint;

private:
    bool open = false;
    bool ready = true;
    MainScene* mainScene = nullptr;
    zeng::ScrollView* scrollArea = nullptr;
    zeng::Button* tongue = nullptr;
    zeng::Button* deleteButton = nullptr;
    // Whether the current drag has left the column (the ghost was shown).
    bool dragLeftColumn = false;
};

} // namespace ZunoCtrl
