#pragma once
// The layout of the patch document: the save and load functions of the patch
// records, the control units, the multi sender and the UDP sender. Writing goes
// through PatchOutputArchive, or through cereal's XML output archive, which writes
// the same bytes; reading through PatchInputArchive, which finds elements as
// cereal's XML input archive does.
//
// Every number is written and read as text of its own making, so the document does
// not depend on the locale. Values that a hand-edited file may carry outside their
// ranges are brought back into them while reading (see PatchSerialization.cpp).
namespace cereal {
class XMLOutputArchive;
}

namespace ZunoCtrl {

class PatchInputArchive;
class PatchOutputArchive;
struct SerializablePatchData;

// Writes the patch as the next element of the archive (value0 under <cereal>).
void SavePatchRecords(PatchOutputArchive& ar, const SerializablePatchData& patch);
void SavePatchRecords(cereal::XMLOutputArchive& ar, const SerializablePatchData& patch);

// Reads the patch from the next element. Throws PatchReadError (or another
// cereal::Exception) when the document does not have the layout; the units created
// until then stay in patch.items for the caller to free.
void LoadPatchRecords(PatchInputArchive& ar, SerializablePatchData& patch);

} // namespace ZunoCtrl
