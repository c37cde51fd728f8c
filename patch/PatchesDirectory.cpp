#include "patch/PatchesDirectory.h"

#include "platform/ConsoleText.h"
#include "platform/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
    DIR* dir = opendir(zuno::GetPatchesDirectory().c_str());
    if (!dir)
        return errno == ENOENT;
    const int dirFd = dirfd(dir);
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        // The type of the entry itself: a symbolic link is no patch, whatever it
        // points to. Most file systems tell the type with the entry; the others
        // are asked without following links.
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular)
            continue;
        std::string name = entry->d_name;
        if (IsValidPatchName(name))
            names.push_back(std::move(name));
    }
    closedir(dir);
    if (!ok) {
        names.clear();
        return false;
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
