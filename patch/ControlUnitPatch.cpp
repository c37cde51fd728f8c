/*
 * Writes the list of controls to a patch file and rebuilds controls from one. The calls that take
 * a name check it and turn it into a path, then share SaveToPath or Load with the calls that take
 * a path directly. Failures go through Fail, which keeps the message in lastError and returns
 * false; success clears it.
 */
#include "patch/ControlUnitPatch.h"

#include "editor/MainScene.h"
#include "items/ItemBase.h"
#include "patch/PatchDocument.h"
#include "patch/PatchFile.h"
#include "patch/PatchesDirectory.h"
#include "patch/SerializablePatchData.h"
#include "platform/FileUtils.h"

namespace ZunoCtrl {

ControlUnitPatch::ControlUnitPatch(MainScene* scene) : mainScene(scene) {}

bool ControlUnitPatch::Fail(const std::string& error)
{
    lastError = error;
    return false;
}

bool ControlUnitPatch::SaveToFile(std::string name)
{
    if (!IsValidPatchName(name))
        return Fail("'" + name + "' is not a patch name");
    const std::string directory = zuno::GetPatchesDirectory();
    if (!zuno::CreateDirectory(directory))
        return Fail("cannot create " + directory);
    if (GetPatchFileState(name) == PatchFileState::Taken)
        return Fail("'" + name + "' is taken by something that is no patch");
    return SaveToPath(GetPatchFilePath(name));
}

bool ControlUnitPatch::SaveToPath(const std::string& path)
{
    SerializablePatchData patch(mainScene);
    patch.items.reserve(controls.size());
    for (ItemBase* control : controls)
        patch.items.emplace_back(control);
    // The records only borrow the controls' units.
    const std::string document = WritePatchDocument(patch);
    std::string error;
    if (!WritePatchFileAtomically(path, document, error))
        return Fail(error);
    lastError.clear();
    return true;
}

bool ControlUnitPatch::LoadFromFile(std::string name)
{
    if (!IsValidPatchName(name))
        return Fail("'" + name + "' is not a patch name");
    // Only what the load dialog lists is a patch: no link, whatever it points to.
    return Load(GetPatchFilePath(name), false);
}

bool ControlUnitPatch::LoadFromPath(const std::string& path)
{
    return Load(path, true);
}

bool ControlUnitPatch::Load(const std::string& path, bool followLinks)
{
    std::string document, error;
    if (!ReadPatchFile(path, document, error, followLinks))
        return Fail(path + ": " + error);
    SerializablePatchData patch(mainScene);
    // Reading and parsing finish before the first control is made, so a failure up to here leaves
    // the list of controls unchanged. After that, new controls are appended to those already in
    // it.
    if (!ReadPatchDocument(document, patch, error))
        return Fail(path + ": " + error);
    for (SerializableItemData& record : patch.items) {
        // The control takes the record's unit; a record of an unknown kind leaves it.
        ItemBase* control = ItemBase::DeserializeItem(&record);
        if (control != nullptr)
            controls.push_back(control);
        // This disposes of a unit that no control took over, and the null keeps the record from
        // pointing at it afterwards.
        ControlUnit::Destroy(record.unit);
        record.unit = nullptr;
    }
    // The scene gets its data last, when the controls from the patch are already in the list.
    if (mainScene != nullptr)
        mainScene->Deserialize(&patch);
    lastError.clear();
    return true;
}

} // namespace ZunoCtrl
