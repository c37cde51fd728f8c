#include "patch/PatchesDirectory.h"

#include "platform/FileUtils.h"

namespace zuno {

std::string GetPatchesDirectory()
{
    return GetUserDataDirectory() + "/patches";
}

} // namespace zuno

namespace ZunoCtrl {

bool IsValidPatchName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}

std::string GetPatchFilePath(const std::string& name)
{
    if (!IsValidPatchName(name))
        return std::string();
    return zuno::GetPatchesDirectory() + "/" + name;
}

} // namespace ZunoCtrl
