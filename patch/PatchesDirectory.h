#pragma once
// Where patch files live and which names may become patch files.
#include <string>

namespace zuno {

// The directory that holds one file per patch: the user data directory + "/patches".
std::string GetPatchesDirectory();

} // namespace zuno

namespace ZunoCtrl {

// True when the name typed by the user can be used as it stands as the file name
// of a patch inside the patches directory: not empty, no directory separator
// ("/" or "\"), no NUL character, and neither "." nor "..". Any other name would
// leave the patches directory or would not name a plain file in it, so it must
// never reach the file system.
bool IsValidPatchName(const std::string& name);

// The full path of the patch file with that name, or an empty string when the
// name is not a valid patch name.
std::string GetPatchFilePath(const std::string& name);

} // namespace ZunoCtrl
