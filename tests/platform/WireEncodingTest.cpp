// The wire encodings byte for byte, without a socket or a MIDI backend: every MIDI
// channel message at the edges of its numbers, and the OSC bundle with its padding.
#include "platform/WireEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zuno::wire;
using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const MidiMessage& m) { return Bytes(m.Data(), m.Data() + m.Size()); }

Bytes BytesOf(const OscPacket& p)
{
    const auto* data = reinterpret_cast<const uint8_t*>(p.Data());
    return Bytes(data, data + p.Size());
}

struct MidiCase {
    const char* name;
    MidiMessage message;
    Bytes expected; // empty: the numbers do not fit, nothing to send
};

TEST(WireEncoding, MidiChannelMessagesAtTheEdgesOfTheirNumbers)
{
    const MidiCase cases[] = {
        {"note on", NoteOn(60, 127, 0), {0x90, 60, 127}},
        {"note on, channel 16", NoteOn(0, 0, 15), {0x9F, 0, 0}},
        {"note off", NoteOff(60, 64, 3), {0x83, 60, 64}},
        {"poly key pressure", PolyKeyPressure(64, 33, 4), {0xA4, 64, 33}},
        {"control change", ControlChange(7, 100, 9), {0xB9, 7, 100}},
        {"program change", ProgramChange(42, 1), {0xC1, 42}},
        {"channel pressure", ChannelPressure(77, 2), {0xD2, 77}},
        {"pitch bend bottom", PitchBend(0, 0), {0xE0, 0x00, 0x00}},
        {"pitch bend centre", PitchBend(8192, 0), {0xE0, 0x00, 0x40}},
        {"pitch bend low bits first", PitchBend(8193, 5), {0xE5, 0x01, 0x40}},
        {"pitch bend top", PitchBend(MaxPitchBend, 15), {0xEF, 0x7F, 0x7F}},
        // Numbers the message cannot carry give nothing, not other bytes.
        {"note 128", NoteOn(128, 1, 0), {}},
        {"velocity 128", NoteOn(60, 128, 0), {}},
        {"note off velocity 255", NoteOff(60, 255, 0), {}},
        {"controller 128", ControlChange(128, 0, 0), {}},
        {"control value 65535", ControlChange(1, 65535, 0), {}},
        {"poly pressure 128", PolyKeyPressure(1, 128, 0), {}},
        {"program 128", ProgramChange(128, 0), {}},
        {"channel pressure 128", ChannelPressure(128, 0), {}},
        {"channel 16", ControlChange(1, 2, 16), {}},
        {"channel 65535", ProgramChange(1, 65535), {}},
        {"pitch bend 16384", PitchBend(16384, 0), {}},
        {"pitch bend channel 16", PitchBend(0, 16), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BytesOf(c.message), c.expected);
        EXPECT_EQ(c.message.Empty(), c.expected.empty());
    }
}

TEST(WireEncoding, MidiMessagesAreBuiltAtCompileTime)
{
    // Pure functions of their numbers: usable where a constant is needed.
    constexpr MidiMessage centre = PitchBend(8192, 1);
    static_assert(centre.Size() == 3, "a pitch bend is three bytes");
    static_assert(centre.bytes[0] == 0xE1 && centre.bytes[1] == 0 && centre.bytes[2] == 0x40, "centre");
    static_assert(ProgramChange(5, 0).Size() == 2, "a program change is two bytes");
    static_assert(NoteOn(60, 128, 0).Empty(), "velocity 128 does not fit");
}

TEST(WireEncoding, NoteOnBundleIsTheExact44Bytes)
{
    const Bytes expected = {
        '#', 'b', 'u', 'n', 'd', 'l', 'e', 0,           // bundle marker
        0, 0, 0, 0, 0, 0, 0, 1,                         // immediate time tag
        0, 0, 0, 24,                                    // element size
        '/', 'n', 'o', 't', 'e', 'o', 'n', '/', '0', '/', 0, 0,
        ',', 'i', 'i', 0,
        0, 0, 0, 60,
        0, 0, 0, 127,
    };
    EXPECT_EQ(BytesOf(OscBundle("/noteon/0/", 60, 127)), expected);
}

TEST(WireEncoding, OscArgumentsAreBigEndianSigned32Bit)
{
    const Bytes got = BytesOf(OscBundle("/x", -1, 0x01020304));
    ASSERT_EQ(got.size(), 16u + 4 + 4 + 4 + 8);
    EXPECT_EQ(Bytes(got.end() - 8, got.end()), (Bytes{0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4}));
    const Bytes extremes = BytesOf(OscBundle("/x", INT32_MIN, INT32_MAX));
    EXPECT_EQ(Bytes(extremes.end() - 8, extremes.end()), (Bytes{0x80, 0, 0, 0, 0x7f, 0xff, 0xff, 0xff}));
}

TEST(WireEncoding, OscAddressIsTerminatedAndPaddedToFourBytes)
{
    // Each length modulo 4: the terminating zero and the padding that follows, and
    // the element size that counts them.
    for (size_t length = 1; length <= 8; ++length) {
        SCOPED_TRACE(length);
        const std::string address = "/" + std::string(length - 1, 'a');
        const Bytes got = BytesOf(OscBundle(address, 1, 2));
        const size_t padded = (length / 4 + 1) * 4;
        const size_t element = padded + 4 + 8;
        ASSERT_EQ(got.size(), 20 + element);
        EXPECT_EQ(Bytes(got.begin() + 16, got.begin() + 20),
                  (Bytes{0, 0, 0, static_cast<uint8_t>(element)}));
        EXPECT_EQ(std::string(got.begin() + 20, got.begin() + 20 + static_cast<long>(length)), address);
        for (size_t i = 20 + length; i < 20 + padded; ++i)
            EXPECT_EQ(got[i], 0) << "byte " << i;
        EXPECT_EQ(Bytes(got.begin() + 20 + static_cast<long>(padded), got.begin() + 24 + static_cast<long>(padded)),
                  (Bytes{',', 'i', 'i', 0}));
    }
}

TEST(WireEncoding, OscAddressThatDoesNotFitGivesNothing)
{
    // 20 bytes of bundle head, 4 of type tags and 8 of arguments around the padded
    // address: the longest address that fits leaves its terminating zero as the last
    // byte of the address field.
    const size_t longest = OscPacketCapacity - 32 - 1;
    const OscPacket fits = OscBundle("/" + std::string(longest - 1, 'a'), 0, 5);
    EXPECT_EQ(fits.Size(), OscPacketCapacity);
    EXPECT_EQ(OscBundle("/" + std::string(longest, 'a'), 0, 5).Size(), 0u);
    EXPECT_EQ(OscBundle(std::string(5000, '/'), 0, 0).Size(), 0u);
}

TEST(WireEncoding, OscPacketKeepsItsBytesWhenAnotherIsBuilt)
{
    const OscPacket first = OscBundle("/first", 1, 1);
    const Bytes before = BytesOf(first);
    const OscPacket second = OscBundle("/second/longer", 2, 2);
    EXPECT_EQ(BytesOf(first), before);
    EXPECT_NE(BytesOf(second), before);
}

} // namespace
