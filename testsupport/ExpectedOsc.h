#pragma once
// The OSC bundle a sender must send, built here byte by byte on its own (not with the
// encoder under test): the marker, the immediate time tag, the element size, the
// padded address and type tags ",ii", and the two big-endian integers.
#include <cstdint>
#include <string>

#include "testsupport/LoopbackReceiver.h"

namespace ZunoCtrl::testsupport {

inline Bytes ExpectedBundle(const std::string& address, int32_t control, int32_t value)
{
    auto pad = [](Bytes& out, const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        while (out.size() % 4 != 0)
            out.push_back(0);
    };
    auto be32 = [](Bytes& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    };
    Bytes message;
    pad(message, address);
    pad(message, ",ii");
    be32(message, static_cast<uint32_t>(control));
    be32(message, static_cast<uint32_t>(value));
    Bytes bundle;
    pad(bundle, "#bundle");
    be32(bundle, 0);
    be32(bundle, 1); // immediate
    be32(bundle, static_cast<uint32_t>(message.size()));
    bundle.insert(bundle.end(), message.begin(), message.end());
    return bundle;
}

} // namespace ZunoCtrl::testsupport
