#pragma once
// A full-height side panel that slides in from and out to the left edge of the
// screen and holds a vertical scrolling stack of collapsible sub-panels
// (SubpanelBase). Sub-panels stack from the top with one base unit between
// them; expanding one collapses the others. The concrete panel builds its
// contents in InitPanel. Interface thread only.
#include "engine/Geometry.h"
#include "engine/Widget.h"

namespace zeng {
class ScrollView;
}

namespace ZunoCtrl {

class MainScene;
class SubpanelBase;

class PanelBase : public zeng::Layout {
public:
    // Length of a slide in or out.
    static constexpr float SlideDuration = 0.1f;
    // Part of the panel's width that goes off screen when it is hidden (0.085
    // of it stays on screen).
    static constexpr float HiddenFraction = 0.915f;
    // Tag of the running slide.
    static constexpr int SlideActionTag = 0x5b1d;

    // Creates a panel of type T (two-phase construction), then
    // InitWithContent(scene, rect); null when the panel cannot be created.
    template <class T>
    static PanelBase* CreatePanel(MainScene* scene, const zeng::Rect& rect)
    {
        T* panel = T::create();
        if (!panel)
            return nullptr;
        panel->InitWithContent(scene, rect);
        return panel;
    }

    // rect: the panel's top-left corner in the scene and its size. Closed and
    // ready afterwards; adds itself to the scene (when given), then InitPanel().
    virtual void InitWithContent(MainScene* scene, const zeng::Rect& rect);

    // CalculateInnerHeight(), then PlaceSubPanels().
    void InitLayout();
    // Sizes the scroll area's content to the visible sub-panels, with one base
    // unit above each and one more below the last.
    void CalculateInnerHeight();
    // Stacks the visible children of the scroll area from its top, one base
    // unit apart.
    void PlaceSubPanels();

    // Slides the panel out (hide) or in over SlideDuration; a request made while
    // a slide runs is dropped. When `other` is given, it is slid the same way
    // once this panel's slide has finished. Returns the open state.
    bool HideShow(bool hide, PanelBase* other);

    // Collapses every expanded sub-panel of the scroll area but `keep`.
    void CollapseAllSubpanelsButThis(SubpanelBase* keep);

    bool IsOpen() const { return open; }
    bool IsReady() const { return ready; }
    zeng::ScrollView* GetScrollArea() const { return scrollArea; }
    MainScene* GetMainScene() const { return mainScene; }

    // Supplied by the concrete panel: refresh the sub-panels; build the panel's
    // contents (once, at the end of InitWithContent); react to a slide (called
    // right after a slide starts, with the new open state set).
    virtual void UpdateSubpanels() = 0;
    virtual void InitPanel() = 0;
    virtual void OnHideShow() = 0;

protected:
    bool ready = false;
    bool open = false;
    zeng::ScrollView* scrollArea = nullptr;
    MainScene* mainScene = nullptr;
};

} // namespace ZunoCtrl
