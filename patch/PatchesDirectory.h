#pragma once
// Where patch files live, which names may become patch files, and what the patches
// directory holds under a name.
#include <string>
#include <vector>

namespace zuno {

// The directory that holds one file per patch: the user data directory + "/patches".
std::string GetPatchesDirectory();

} // namespace zuno

namespace ZunoCtrl {

// A save writes the new patch to a temporary file in the patches directory whose name
// starts with this, then renames it over the patch. Such a file is never a patch: it
// is not listed, and no patch may be named so.
extern const char* const PatchSaveTempPrefix;

// True when the name typed by the user can be used as it stands as the file name
// of a patch inside the patches directory: not empty, no directory separator
// ("/" or "\"), neither "." nor "..", valid UTF-8 without control characters (no
// NUL, tab, newline, escape or DEL, nor the U+0080..U+009F controls), and not
// starting with PatchSaveTempPrefix. Any other name would leave the patches
// directory, would not name a plain file in it, or could not have been typed, so it
// must never reach the file system.
bool IsValidPatchName(const std::string& name);

// The full path of the patch file with that name, or an empty string when the
// name is not a valid patch name.
std::string GetPatchFilePath(const std::string& name);

// What the patches directory holds under a name. Symbolic links are not followed.
enum class PatchFileState {
    Free,   // nothing: a save creates the patch
    Patch,  // a regular file: it can be loaded, and a save replaces it
    Taken,  // anything else (directory, pipe, device, socket, symbolic link, even a
            // dangling one), or a name that is not valid: neither loaded nor replaced
};
PatchFileState GetPatchFileState(const std::string& name);

// The names of the patches in the patches directory, in byte order: the regular
// files that are not symbolic links and whose names pass IsValidPatchName. False
// (with no names) when the directory cannot be read; a missing directory holds no
// patches and gives true.
bool ListPatchNames(std::vector<std::string>& names);

// Deletes the named patch when it is a regular file (a symbolic link or anything
// else of that name is left alone); true when it was deleted.
bool DeletePatchFile(const std::string& name);

} // namespace ZunoCtrl
