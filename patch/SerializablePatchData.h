#pragma once
// The patch records: one for the whole canvas, one per control. They are what a
// patch file holds; the document's layout is fixed because existing patch files
// must keep loading.
#include "control/ControlUnit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZunoCtrl {

class ItemBase;
class MainScene;

// One control.
struct SerializableItemData {
    int32_t id = -1;          // the control's type id (200 slider ... 800 wheel)
    std::string name;
    float x = 0.0f;           // position on the canvas (top-left corner)
    float y = 0.0f;
    int32_t magValue = 1;     // magnification of its layout manager
    int32_t color = 0;        // ItemsColorsId
    int32_t groupId = -1;     // -1: no group
    bool isVertical = false;
    bool isMaster = false;
    int32_t octave = 0;       // keyboards only; 0 for every other control
    ControlUnit::Type type = ControlUnit::Type::Wire;
    // Not owned. Borrowed from the control while saving; created by the reader
    // while loading and handed to the control that DeserializeItem builds.
    ControlUnit* unit = nullptr;

    SerializableItemData() = default;
    // Filled from the control; borrows its unit.
    explicit SerializableItemData(ItemBase* item);
};

// The whole canvas.
struct SerializablePatchData {
    float patch_x = 0.0f; // position of the working panel
    float patch_y = 0.0f;
    std::vector<SerializableItemData> items; // in the order of the control list

    SerializablePatchData() = default;
    // Takes the working panel's position; items starts empty.
    explicit SerializablePatchData(MainScene* scene);
};

} // namespace ZunoCtrl
