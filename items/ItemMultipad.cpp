/*
 * Fills the control area with a grid of pads and routes touches to them. A touch is first taken by
 * ItemBase, then PadOfWidget finds the pad, which becomes the selected one and gets the touch
 * itself; the finger remembers the pad's index in slot so that ReleaseFinger can end it there.
 * Each pad's padIndex equals its position in pads, and touch routing, layout and the number a pad
 * sends all rest on that. A resize that changes the rows or columns rebuilds the grid, so pointers
 * to pads must not be kept across one.
 */
#include "items/ItemMultipad.h"

#include "editor/MainScene.h"
#include "items/ItemLayoutManager.h"
#include "items/ItemPad.h"
#include "ui/ControlWithBackground.h"

#include <algorithm>
#include <cmath>

namespace ZunoCtrl {

int ItemMultipad::nameCounter = 0;

ItemMultipad::~ItemMultipad()
{
    // Runs while pads is still filled, because ReleaseFinger looks the finger's pad up there. It
    // also has to run in this destructor: from the base destructor a virtual call would no longer
    // reach this class's ReleaseFinger.
    ReleasePlaying();
    for (ItemPad* pad : pads) {
        // Before owner is cleared: a pad adds its index to the number sent only while it has an
        // owner, so a later release would not match the press.
        pad->ReleasePlaying();
        pad->owner = nullptr; // a pad that outlives the multipad plays nothing
    }
    // The pads go with the control area; only the list is ours.
    pads.clear();
}

// The integer division gives a new column at odd steps: 4 at m = 0, 5 at 1 and 2, 6 at 3, and 8 at
// 8.
int ItemMultipad::ColumnsAt(int m) { return 4 + (std::clamp(m, 0, MaxMagnification) + 1) / 2; }

// A new row comes at even steps: 2 at m = 0 and 1, 3 at 2 and 3, and 6 at 8.
int ItemMultipad::RowsAt(int m) { return 2 + std::clamp(m, 0, MaxMagnification) / 2; }

float ItemMultipad::PadPitch() const { return 5.0f * MainScene::GetUnityBase() * static_cast<float>(padScale); }

zeng::Size ItemMultipad::CalculateNewItemBaseSize(int m)
{
    // Whole cells that hold the pads at their pitch, whatever the grid step.
    const auto g = static_cast<float>(MainScene::GetGridDistance());
    const float pitch = PadPitch();
    // Rounded up so that CreatePads, which rounds down, finds room for the full count. With a grid
    // step of 2U, three rows need 15U, or 7.5 cells; 8 cells hold them, while 7 would hold only
    // two.
    return zeng::Size(std::ceil(static_cast<float>(ColumnsAt(m)) * pitch / g),
                      std::ceil(static_cast<float>(RowsAt(m)) * pitch / g));
}

void ItemMultipad::InitLayoutOrientation(const zeng::Vec2& centre)
{
    const zeng::Size size = getContentSize();
    setPosition(zeng::Vec2(centre.x - size.width * 0.5f, centre.y + size.height * 0.5f));
}

void ItemMultipad::Create()
{
    SetName(NextDefaultName("Multipad", nameCounter));
    padScale = 1;
    selectedPadIndex = -1;
    // Until this is set DoSetContentSize returns at once, so a size given before Create builds no
    // pads.
    created = true;
    CreatePads();
}

void ItemMultipad::ClearPads()
{
    for (ItemPad* pad : pads) {
        pad->ReleasePlaying();
        pad->owner = nullptr;
        controlContent->removeChild(pad, true);
    }
    pads.clear();
    // The fingers' slots index the list just emptied. They are dropped here without being
    // released, so a caller with fingers down must call ReleasePlaying first.
    fingers.clear();
    selectedPadIndex = -1;
    gridRows = 0;
    gridColumns = 0;
}

void ItemMultipad::CreatePads()
{
    ClearPads();
    const float pitch = PadPitch();
    const zeng::Size cs = controlContent->getContentSize();
    const int rows = static_cast<int>(cs.height / pitch);
    if (rows <= 0)
        return;
    const int columns = static_cast<int>(cs.width / pitch);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Reached only when there is a place for a pad, so an empty grid keeps the -1 set by
            // ClearPads.
            selectedPadIndex = 0;
            ItemPad* pad = CreateItem<ItemPad>();
            if (!pad)
                continue;
            // The pad plays the multipad's unit: its own is not needed.
            pad->ReplaceUnit(nullptr);
            pad->owner = this;
            // Taken from the list and not from r and c, so a pad that could not be created leaves
            // no gap in the numbering.
            pad->padIndex = static_cast<int>(pads.size());
            pad->itemNameLabel->setVisible(false);
            pad->itemNameLabel->setTouchEnabled(false);
            pad->controlModeIcon->setVisible(false);
            pad->controlModeIcon->setTouchEnabled(false);
            pad->setContentSize(zeng::Size(pitch, pitch));
            // Pads hang from their top-left corner and y grows upwards: with a pitch of 50 and a
            // height of 100, row 0 is at y = 100 and row 1 at y = 50.
            pad->setPosition(zeng::Vec2(pitch * static_cast<float>(c), cs.height - pitch * static_cast<float>(r)));
            pad->ApplyColor(color);
            pad->UpdateUI();
            pads.push_back(pad);
            controlContent->addChild(pad, 1);
        }
    }
    gridRows = rows;
    gridColumns = columns;
}

void ItemMultipad::DoSetContentSize(const zeng::Size& size)
{
    if (!created)
        return;
    const float pitch = PadPitch();
    const int rows = std::max(0, static_cast<int>(size.height / pitch));
    // No rows means no columns either, which matches the 0 x 0 grid CreatePads leaves when it
    // returns early.
    const int columns = rows > 0 ? std::max(0, static_cast<int>(size.width / pitch)) : 0;
    if (rows == gridRows && columns == gridColumns) {
        for (ItemPad* pad : pads) {
            // Same grid, but the rows are measured from the top, so a new height moves them. With
            // 4 columns pad 6 is in row 1, column 2.
            const int r = columns > 0 ? pad->padIndex / columns : 0;
            const int c = columns > 0 ? pad->padIndex % columns : 0;
            pad->setPosition(zeng::Vec2(pitch * static_cast<float>(c), size.height - pitch * static_cast<float>(r)));
        }
        return;
    }
    // Another grid: the pads hold nothing of their own, so they are rebuilt; the
    // selection keeps its index where it still exists.
    const int previous = selectedPadIndex;
    // The fingers must be released while their pads exist; CreatePads clears both lists.
    ReleasePlaying();
    CreatePads();
    if (previous >= 0 && previous < static_cast<int>(pads.size()))
        selectedPadIndex = previous;
    // The properties panel may be editing a pad that is gone: have it read the
    // selection again.
    if (!observers.empty())
        Notify();
}

void ItemMultipad::SetColor(ItemsColorsId id)
{
    ItemBase::SetColor(id);
    for (ItemPad* pad : pads)
        pad->ApplyColor(id);
}

void ItemMultipad::UpdateUI()
{
    for (ItemPad* pad : pads)
        pad->UpdateUI();
}

void ItemMultipad::UpdateSelectedPadIndex(ItemPad* pad)
{
    auto it = std::find(pads.begin(), pads.end(), pad);
    selectedPadIndex = it == pads.end() ? -1 : static_cast<int>(it - pads.begin());
}

ItemPad* ItemMultipad::GetSelectedPad() const
{
    if (selectedPadIndex < 0 || selectedPadIndex >= static_cast<int>(pads.size()))
        return nullptr;
    return pads[static_cast<size_t>(selectedPadIndex)];
}

ItemPad* ItemMultipad::PadOfWidget(zeng::Node* widget) const
{
    for (zeng::Node* node = widget; node && node != this; node = node->getParent()) {
        auto it = std::find(pads.begin(), pads.end(), node);
        if (it != pads.end())
            return *it;
    }
    // A widget of another multipad's pad (a touch forwarded by the group's master):
    // the pad at the same place here.
    for (zeng::Node* node = widget; node; node = node->getParent()) {
        auto* pad = dynamic_cast<ItemPad*>(node);
        if (pad && pad->owner && pad->owner != this) {
            // The other multipad may have a larger grid; an index beyond this one finds no pad.
            if (pad->padIndex >= 0 && pad->padIndex < static_cast<int>(pads.size()))
                return pads[static_cast<size_t>(pad->padIndex)];
            return nullptr;
        }
    }
    return nullptr;
}

bool ItemMultipad::OnItemTouchBegan(zeng::Widget* widget, zeng::Widget::TouchEventType phase)
{
    if (!ItemBase::OnItemTouchBegan(widget, phase))
        return false;
    ItemPad* pad = PadOfWidget(widget);
    if (!pad) {
        // The touch was accepted but hit no pad, so its finger must not stay in the list.
        RemoveFinger(widget);
        return false;
    }
    UpdateSelectedPadIndex(pad);
    if (Finger* finger = FingerOf(widget))
        finger->slot = selectedPadIndex;
    // Told again, now with the touched pad selected.
    NotifyTouched(widget);
    pad->OnItemTouchBegan(widget, phase);
    return true;
}

bool ItemMultipad::OnItemTouchEnded(zeng::Widget* widget, zeng::Widget::TouchEventType phase)
{
    NotifyTouched(widget);
    // Dropped before the unit is asked, so the finger leaves the list even when the method then
    // returns false.
    RemoveFinger(widget);
    if (!IsTouchUnit())
        return false;
    ItemPad* pad = PadOfWidget(widget);
    if (!pad)
        return false;
    pad->OnItemTouchEnded(widget, phase);
    return true;
}

void ItemMultipad::ReleaseFinger(Finger& finger)
{
    if (finger.slot >= 0 && finger.slot < static_cast<int>(pads.size()))
        pads[static_cast<size_t>(finger.slot)]->EndFinger(finger.id);
}

} // namespace ZunoCtrl
