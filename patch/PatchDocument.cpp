/*
 * Turns the patch records into XML text and back. Both writers pass the records through the same
 * SavePatchRecords with a different archive, so the order of the elements is decided in one place.
 * Reading goes in two stages: the text is parsed into a tree, then LoadPatchRecords pulls the
 * records out of that tree.
 */
#include "patch/PatchDocument.h"

#include <sstream>

#include <cereal/archives/xml.hpp>

#include "patch/PatchInputArchive.h"
#include "patch/PatchOutputArchive.h"
#include "patch/PatchSerialization.h"
#include "patch/PatchXmlDocument.h"

namespace ZunoCtrl {

std::string WritePatchDocument(const SerializablePatchData& patch)
{
    std::string document;
    // About 1.1 kB per control.
    document.reserve(256 + 1200 * patch.items.size());
    PatchOutputArchive archive(document);
    SavePatchRecords(archive, patch);
    // Closes the open elements now, since the archive's destructor runs only after the return
    // value has been set up.
    archive.Finish();
    return document;
}

std::string WritePatchDocumentWithCerealXml(const SerializablePatchData& patch)
{
    std::ostringstream out;
    {
        // Precision 17, indented, no type attributes. The archive prints the document
        // when it goes out of scope.
        cereal::XMLOutputArchive archive(out, cereal::XMLOutputArchive::Options(17, true, false));
        SavePatchRecords(archive, patch);
    }
    return out.str();
}

bool ReadPatchDocument(std::string_view document, SerializablePatchData& patch, std::string& error)
{
    PatchXmlDocument tree;
    if (!tree.Parse(document, error))
        return false;

    SerializablePatchData read;
    try {
        PatchInputArchive archive(tree);
        LoadPatchRecords(archive, read);
    } catch (const std::exception& e) {
        error = e.what();
        // Records read before the exception may already hold units, and `read` is dropped here
        // without reaching the caller.
        ReleasePatchUnits(read);
        return false;
    } catch (...) {
        error = "the document could not be read";
        ReleasePatchUnits(read);
        return false;
    }
    patch = std::move(read);
    return true;
}

void ReleasePatchUnits(SerializablePatchData& patch)
{
    for (auto& item : patch.items) {
        ControlUnit::Destroy(item.unit);
        item.unit = nullptr;
    }
}

} // namespace ZunoCtrl
