#pragma once
// The slide-in panel at the left edge that shows and edits the control selected
// on the canvas. It holds three settings sub-panels (OSC, MIDI, item settings,
// from the top), the patch command buttons (new, save, load), the edit/play
// button and the tongue that slides it; the scene's touchEvent is the listener
// of those buttons. It observes every control on the canvas and so knows which
// one is selected; the sub-panels read that control and its sender through it.
// Interface thread only.
#include "engine/Ref.h"
#include "items/SubjectSimple.h"
#include "properties/PanelBase.h"

#include <vector>

namespace zeng {
class Button;
}

namespace ZunoCtrl {

class ItemBase;
class ItemSettings;
class MIDIInfo;
class MultiSender;
class OSCInfo;

class PropertiesPanel : public PanelBase, public ObserverSimple {
public:
    // Z-order of the buttons and the tongue.
    static constexpr int ButtonZOrder = 6;
    // Tags the scene's touchEvent dispatches on.
    static constexpr int TagNew = 101;
    static constexpr int TagSave = 102;
    static constexpr int TagLoad = 103;
    static constexpr int TagEditPlay = 104;
    static constexpr int TagTongue = 106;

    static PropertiesPanel* create();
    ~PropertiesPanel() override;

    // PanelBase.
    // Update() of the OSC, MIDI and item sub-panels, then InitLayout().
    void UpdateSubpanels() override;
    // Builds the background, the scroll area's place, the sub-panels, the
    // tongue and the buttons.
    void InitPanel() override;
    // The tongue shows whether the panel is open.
    void OnHideShow() override;

    // ObserverSimple: a control was attached (0), touched (2), detached (3,
    // no subject) or changed the value the MIDI settings show (4); the scene
    // also passes no subject and 0 to refresh.
    void Update(SubjectSimple* subject, ZUNOC_EVENTS event) override;

    // The edit/play button shows edit mode (true) or play mode (false).
    void UpdateEditButton(bool editMode);
    // The list of MIDI outputs changed.
    void UpdateDevicesMenu();
    // Refreshes the OSC settings (after a patch was reset or loaded).
    void UpdateOSCInfo();

    // The control being edited, or null.
    ItemBase* GetSelectedItem() const { return currentItem; }
    // The sender of the control being edited, or null.
    MultiSender* GetCurrentSender() const;

    // Typing into a field of a sub-panel: the control selected when the
    // keyboard attached receives what is typed, and only while it is still on
    // the canvas. BeginTyping remembers the control; TypingTarget returns it
    // (or null when it has left the canvas or none was selected).
    void BeginTyping();
    ItemBase* TypingTarget() const;
    void EndTyping();

    // Whether the control (or the multipad of a pad) is on the scene's canvas.
    bool IsOnCanvas(const ItemBase* item) const;
    // The controls on the scene's canvas (none without a scene).
    std::vector<ItemBase*> GetCanvasControls() const;

    OSCInfo* GetOSCInfo() const { return oscInfo; }
    MIDIInfo* GetMIDIInfo() const { return midiInfo; }
    ItemSettings* GetItemSettings() const { return itemSettings; }
    zeng::Button* GetTongue() const { return tongue; }
    zeng::Button* GetEditButton() const { return editButton; }

private:
    // Makes item the edited control (selection marks moved); true when it changed.
    bool SetCurrentItem(ItemBase* item);

    OSCInfo* oscInfo = nullptr;
    MIDIInfo* midiInfo = nullptr;
    ItemSettings* itemSettings = nullptr;
    ItemBase* currentItem = nullptr;
    // Held while edited: a multipad rebuilds its pads when its grid changes,
    // and the pad edited must outlive that until the panel has moved on.
    zeng::RefPtr<zeng::Ref> currentItemRef;
    zeng::Button* tongue = nullptr;
    zeng::Button* editButton = nullptr;
    // The control typed for, held so that no other control can take its
    // address while the keyboard is open.
    zeng::RefPtr<zeng::Ref> typingItemRef;
    ItemBase* typingItem = nullptr;
};

} // namespace ZunoCtrl
