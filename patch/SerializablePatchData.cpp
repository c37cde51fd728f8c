/*
 * Copies live editor objects into plain patch records, one constructor reading a control and the
 * other the working panel's position. Wherever a source object is null, the defaults set in the
 * header stay.
 */
#include "patch/SerializablePatchData.h"

#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "items/ItemBase.h"
#include "items/ItemKeyboard.h"
#include "items/ItemLayoutManager.h"

namespace ZunoCtrl {

SerializableItemData::SerializableItemData(ItemBase* item)
{
    if (item == nullptr)
        return;
    id = item->GetID();
    name = item->GetName();
    x = item->getPositionX();
    y = item->getPositionY();
    // Without a layout manager the record keeps a magnification of 1 and isVertical false.
    if (ItemLayoutManager* layout = item->GetLayoutManager()) {
        magValue = layout->GetMagValue();
        isVertical = layout->IsVertical();
    }
    color = item->GetColor();
    groupId = item->GetGroupID();
    isMaster = item->IsMaster();
    // The id is checked first because the cast itself checks nothing.
    if (id == ITEM_ID_KEYBOARD)
        octave = static_cast<ItemKeyboard*>(item)->GetOctave();
    unit = item->GetControlUnit();
    if (unit != nullptr)
        type = unit->GetType();
}

SerializablePatchData::SerializablePatchData(MainScene* scene)
{
    WorkingPanel* canvas = scene != nullptr ? scene->GetWorkingPanel() : nullptr;
    if (canvas == nullptr)
        return;
    patch_x = canvas->getPositionX();
    patch_y = canvas->getPositionY();
}

} // namespace ZunoCtrl
