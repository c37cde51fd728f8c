#include "platform/WireEncoding.h"

#include <osc/OscOutboundPacketStream.h>

namespace zuno::wire {

OscPacket OscBundle(const std::string& address, int32_t first, int32_t second)
{
    OscPacket packet;
    // oscpack reports a full buffer by throwing; that stays inside this function.
    try {
        osc::OutboundPacketStream stream(packet.buffer.data(), packet.buffer.size());
        stream << osc::BeginBundleImmediate << osc::BeginMessage(address.c_str())
               << static_cast<osc::int32>(first) << static_cast<osc::int32>(second) << osc::EndMessage
               << osc::EndBundle;
        packet.size = stream.Size();
    } catch (const osc::Exception&) {
        // The address does not fit: nothing rather than a cut packet.
        packet.size = 0;
    }
    return packet;
}

} // namespace zuno::wire
