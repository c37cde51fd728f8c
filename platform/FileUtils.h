#pragma once
// File utilities of the framework. Paths are plain strings.
#include <string>
#include <vector>

namespace zuno {

// The user's data directory: $ZUNOCTRL_DATA_DIR when set (tests), else
// $XDG_DATA_HOME/zunoctrl, else ~/.local/share/zunoctrl. Not created here.
std::string GetUserDataDirectory();

// Creates the directory and its missing parents; true when it exists afterwards.
bool CreateDirectory(const std::string& path);

// The names (no directory part) of the regular files in dir, sorted; false when the
// directory cannot be read.
bool ListFilesInDirectory(const std::string& dir, std::vector<std::string>& files);

bool DoesFileExist(const std::string& path);

// Removes a regular file; true when it was removed.
bool DeleteFile(const std::string& path);

// The path of the application resource name.extension: looked up in
// $ZUNOCTRL_RESOURCES when set, then, for an installed program (one with
// share/zunoctrl/resources under its prefix, beside its bin/), only there; for a
// program run from the build tree, in the build tree's resources. Returns the
// first candidate that exists, or the path in the first directory when none does.
std::string GetDirectoryForFile(const std::string& name, const std::string& extension);

// The directories searched by GetDirectoryForFile, in order.
std::vector<std::string> GetResourceDirectories();

} // namespace zuno
