#pragma once
// The patch records as the XML document of a patch file, and back.
#include <string>
#include <string_view>

#include "patch/SerializablePatchData.h"

namespace ZunoCtrl {

// The document of the patch: what a patch file holds, byte for byte.
std::string WritePatchDocument(const SerializablePatchData& patch);
// The same document written through cereal's own XML output archive (several
// times slower): the reference the tests hold WritePatchDocument to.
std::string WritePatchDocumentWithCerealXml(const SerializablePatchData& patch);

// Reads a document. On success `patch` holds its position and records, each record
// with a new control unit that the caller owns until a control takes it (and whose
// MIDI output, when the file names one, is open). On failure `patch` is unchanged,
// every unit made on the way is freed, and `error` says what is wrong and where.
bool ReadPatchDocument(std::string_view document, SerializablePatchData& patch, std::string& error);

// Frees the units of all records and forgets them.
void ReleasePatchUnits(SerializablePatchData& patch);

} // namespace ZunoCtrl
