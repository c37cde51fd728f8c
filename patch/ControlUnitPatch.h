#pragma once
// The patch of the canvas: the list of its controls, and their saving to and loading
// from the patch files. Owned by the working panel. Interface thread only.
#include <string>
#include <vector>

namespace ZunoCtrl {

class ItemBase;
class MainScene;

class ControlUnitPatch {
public:
    explicit ControlUnitPatch(MainScene* scene);

    // The controls on the canvas, not owned, in the order they were added or loaded;
    // the working panel adds and removes entries.
    std::vector<ItemBase*> controls;

    // Writes the canvas (its position and every control) to the patch of that name in
    // the patches directory, creating the directory when needed. The old patch of
    // that name is replaced only once the new one is complete on disk. False, with
    // nothing replaced, for a name that is no plain file name (IsValidPatchName), a
    // name taken by something that is no patch (a directory, a link: the dialogs'
    // rule, GetPatchFileState), or when the file cannot be written.
    bool SaveToFile(std::string name);

    // Reads the patch of that name and appends the controls it describes to
    // `controls`, each with its unit and sender (and its MIDI output reopened), then
    // moves the canvas to the stored position. The new controls are not yet children
    // of the canvas: the caller adds them. A record of a control kind this program
    // does not know makes no control. False, with `controls` and the canvas
    // unchanged, for a name that is no plain file name or names no patch file (a
    // missing file, a directory, a link), an unreadable file, or a document that is
    // not a patch.
    bool LoadFromFile(std::string name);

    // The same for a file anywhere (the patch tool); links are followed.
    bool SaveToPath(const std::string& path);
    bool LoadFromPath(const std::string& path);

    // Why the last save or load failed, with the element or line where a document
    // went wrong; empty after a success.
    const std::string& GetLastError() const { return lastError; }

private:
    bool Fail(const std::string& error);
    bool Load(const std::string& path, bool followLinks);

    MainScene* mainScene;
    std::string lastError;
};

} // namespace ZunoCtrl
