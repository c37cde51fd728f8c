/*
 * Polls the MIDI device watcher, then reports whether at least one output is present.
 */
#include "platform/UsbHandler.h"

#include "platform/MidiOutConnection.h"

namespace zuno {

bool UsbHandler::TryOpeningFirstUsbDevice()
{
    Zuno::MidiDeviceWatcher::PollNow();
    return Zuno::MidiOutConnection::GetNumAvailableOutputs() > 0;
}

} // namespace zuno
