#pragma once
// Patch files on disk: reading one within the document's size bound, and replacing
// one without ever leaving a half-written patch behind.
#include <string>
#include <string_view>

namespace ZunoCtrl {

// Reads the regular file at path into contents. False, with `error` saying why,
// when it is missing, not a regular file, unreadable, or larger than a patch
// document may be. With followLinks false a symbolic link at path is refused too.
bool ReadPatchFile(const std::string& path, std::string& contents, std::string& error, bool followLinks = true);

// Writes contents to path atomically: to a new temporary file in path's directory
// whose name begins with PatchSaveTempPrefix (which marks it as no patch), flushed
// to the disk, then renamed over path. A crash or a full disk at any moment
// leaves either the old file or the new one. False, with `error` saying why, when
// the file could not be written; the temporary file is removed then.
bool WritePatchFileAtomically(const std::string& path, std::string_view contents, std::string& error);

} // namespace ZunoCtrl
