#pragma once
// The USB side of the MIDI outputs. On a tablet a USB MIDI interface has to be
// opened before it shows among the outputs; on the desktop the system's MIDI
// services list every device themselves, and opening the first device means
// looking at the outputs again at once, so that a device plugged in since the
// last look appears in the output list now. Interface thread only.
namespace zuno {

class UsbHandler {
public:
    // Looks at the MIDI outputs now; when the list changed since the last look,
    // the device-list listener is told before this returns (on this thread).
    // True when at least one output is present.
    static bool TryOpeningFirstUsbDevice();
};

} // namespace zuno
