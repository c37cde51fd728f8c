// Fuzz target of the patch reader (libFuzzer). Any bytes are read as a patch
// document; nothing may crash, leak or touch memory it does not own. What reads is
// then written and read again, which must succeed and give the same document: a
// patch the program saves is always one it can load.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "patch/PatchDocument.h"
#include "platform/MidiBackend.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Outputs named in a document open on the recording backend, never on the
    // system's MIDI.
    Zuno::SetMidiBackend(std::make_shared<Zuno::RecordingMidiBackend>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZunoCtrl;
    SerializablePatchData patch;
    std::string error;
    if (!ReadPatchDocument(std::string_view(reinterpret_cast<const char*>(data), size), patch, error)) {
        if (error.empty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    const std::string written = WritePatchDocument(patch);
    ReleasePatchUnits(patch);

    SerializablePatchData again;
    if (!ReadPatchDocument(written, again, error))
        __builtin_trap(); // the program could not load what it saved
    const std::string rewritten = WritePatchDocument(again);
    ReleasePatchUnits(again);
    if (rewritten != written)
        __builtin_trap(); // saving what was loaded changed it
    return 0;
}
