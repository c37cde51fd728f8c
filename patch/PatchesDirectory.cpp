#include "patch/PatchesDirectory.h"

#include "platform/ConsoleText.h"
#include "platform/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace zuno {

std::string GetPatchesDirectory()
{
    return GetUserDataDirectory() + "/patches";
}

} // namespace zuno

namespace ZunoCtrl {

const char* const PatchSaveTempPrefix = ".zunoctrl-save-";

bool IsValidPatchName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    if (name.rfind(PatchSaveTempPrefix, 0) == 0)
        return false;
    return zuno::IsPrintableUtf8(name);
}

std::string GetPatchFilePath(const std::string& name)
{
    if (!IsValidPatchName(name))
        return std::string();
    return zuno::GetPatchesDirectory() + "/" + name;
}

PatchFileState GetPatchFileState(const std::string& name)
{
    const std::string path = GetPatchFilePath(name);
    if (path.empty())
        return PatchFileState::Taken;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? PatchFileState::Free : PatchFileState::Taken;
    return S_ISREG(st.st_mode) ? PatchFileState::Patch : PatchFileState::Taken;
}

bool ListPatchNames(std::vector<std::string>& names)
{
    names.clear();
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(zuno::GetPatchesDirectory(), ec);
    if (ec)
        return ec == std::errc::no_such_file_or_directory;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            names.clear();
            return false;
        }
        // The type of the entry itself: a symbolic link is no patch, whatever it
        // points to.
        std::error_code typeError;
        if (it->symlink_status(typeError).type() != fs::file_type::regular)
            continue;
        std::string name = it->path().filename().string();
        if (IsValidPatchName(name))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool DeletePatchFile(const std::string& name)
{
    if (GetPatchFileState(name) != PatchFileState::Patch)
        return false;
    // unlink removes the entry itself; should it have turned into a link since the
    // check, the link goes and what it points to stays.
    return unlink(GetPatchFilePath(name).c_str()) == 0;
}

} // namespace ZunoCtrl
