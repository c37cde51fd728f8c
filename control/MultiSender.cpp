/*
 * Carries each integer of a control out as an OSC bundle and as MIDI channel messages. SendValue
 * builds the address with GetOscTag, packs and sends the bundle, then calls DoSendValue once per
 * channel, which clamps the numbers and picks the message. The settings it reads are changed by
 * setters under controlUnitItemLock, while the send path itself takes no lock. The MIDI output has
 * three states held in two fields: open (pointer and index set), lost (pointer set, index -1) and
 * closed (pointer null, whatever the index holds).
 */
#include "control/MultiSender.h"

#include <algorithm>

#include "control/ControlUnitItemLock.h"
#include "platform/Alert.h"
#include "platform/ThreadUtils.h"

namespace ZunoCtrl {

namespace {

// The address word of each message type; null for a type without one.
const char* OscWordOf(MidiMessageType type)
{
    // There is no default case: a number outside the enumerators, as a patch file can bring,
    // leaves the switch and gets null just as NoteOff does.
    switch (type) {
    case MidiMessageType::NoteOn: return "noteon/";
    case MidiMessageType::Aftertouch: return "aftertouch/";
    case MidiMessageType::ControlChange: return "control/";
    case MidiMessageType::ProgramChange: return "program/";
    case MidiMessageType::PolyKeyPressure: return "polypressure/";
    case MidiMessageType::PitchBend: return "pitchbend/";
    case MidiMessageType::NoteOff: break;
    }
    return nullptr;
}

// A number of the unit's (any int) brought into 0..top before it becomes the
// connection's unsigned 16 bits.
uint16_t ClampToWire(int value, uint16_t top)
{
    // The clamp works on the int, before the cast. Casting first would keep only the low 16 bits,
    // so 65537 would become 1 instead of top.
    return static_cast<uint16_t>(std::clamp(value, 0, static_cast<int>(top)));
}

} // namespace

MultiSender::MultiSender()
{
    udpSender.InitEndpoints(5555, 1, "192.168.1.100");
}

MultiSender::~MultiSender()
{
    // This takes controlUnitItemLock, so a sender must not be destroyed by code that already holds
    // it.
    DestroyMidiConnection();
}

std::string MultiSender::GetOscIp() const { return udpSender.GetAddress(); }

void MultiSender::SetOscIp(std::string address)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    udpSender.SetAddress(std::move(address));
}

int MultiSender::GetOscPort() const { return udpSender.GetPort(); }

void MultiSender::SetOscPort(int port)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    udpSender.SetPort(port);
}

bool MultiSender::IsOscEnabled() const { return oscEnabled; }

void MultiSender::SetOscEnabled(bool enabled)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    oscEnabled = enabled;
}

MidiMessageType MultiSender::GetMidiMessageType() const { return midiMsgType; }

void MultiSender::SetMidiMessageType(MidiMessageType type)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    midiMsgType = type;
}

int MultiSender::GetMidiChannel() const { return midiChannel; }

void MultiSender::SetMidiChannel(int channel)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    midiChannel = channel;
}

int MultiSender::GetMidiControl() const { return midiControl; }

void MultiSender::SetMidiControl(int control)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    midiControl = control;
}

void MultiSender::SetOscTag(std::string tag)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    // A sensor send may copy oscTag in GetOscTag at the same moment, so the string is replaced
    // only under the lock.
    oscTag = std::move(tag);
}

std::string MultiSender::GetOscTag() const
{
    // An explicit tag wins before type and channel are looked at, so it also serves a type that
    // has no address word.
    if (!oscTag.empty())
        return oscTag;
    const char* word = OscWordOf(midiMsgType);
    if (word == nullptr)
        return "[invalid]";
    // The type was checked first, so an unknown type with channel -5 gives "[invalid]", not this
    // text. ControlChange on channel 3 passes both checks and gives /control/3/.
    if (midiChannel < -1)
        return "[no channel]";
    std::string address = "/";
    address += word;
    if (midiChannel == -1)
        address += "Any";
    else
        address += std::to_string(midiChannel);
    address += "/";
    return address;
}

int MultiSender::GetMidiOutIndex() const
{
    // The pointer has to be tested as well, because CloseConnection leaves lastOpenedMidiOutIndex
    // at its old value.
    return midiOutConnection != nullptr ? lastOpenedMidiOutIndex : -1;
}

void MultiSender::FollowMidiOutput()
{
    // A lost output stays lost here: once the index is -1, a later change of the list does not
    // bring it back.
    if (midiOutConnection == nullptr || lastOpenedMidiOutIndex == -1)
        return;
    const int index = midiOutConnection->FindCurrentOutputIndex();
    // Only the assignment needs the lock; the search for the device runs before it and does not
    // hold up a sensor delivery. If the result is -1, a later OnConnectionLost for this connection
    // returns early and shows no alert.
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    lastOpenedMidiOutIndex = index;
}

// Called with controlUnitItemLock held.
void MultiSender::CloseConnection()
{
    if (midiOutConnection == nullptr)
        return;
    // The listener goes first, so that tearing the connection down cannot report a loss to this
    // sender. The pointer is cleared last, which makes a second call do nothing.
    midiOutConnection->DetachConnectionListener();
    Zuno::MidiOutConnection::Destroy(midiOutConnection);
    midiOutConnection = nullptr;
}

bool MultiSender::SetMidiOutIndex(int index)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    // The lock is held from here to the return, so no sensor send can meet a destroyed connection
    // or a half-made change.
    CloseConnection();
    if (index == -1) {
        lastOpenedMidiOutIndex = -1;
        return true;
    }
    midiOutConnection = Zuno::MidiOutConnection::Create(index);
    if (midiOutConnection == nullptr) {
        lastOpenedMidiOutIndex = -1;
        return false;
    }
    midiOutConnection->AttachConnectionListener(this);
    lastOpenedMidiOutIndex = index;
    return true;
}

void MultiSender::DestroyMidiConnection()
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    CloseConnection();
}

zuno::wire::OscPacket MultiSender::PackOSCValue(int control, int value, std::string address)
{
    return zuno::wire::OscBundle(address, control, value);
}

int MultiSender::SendValue(int value)
{
    // No lock is taken here: a sensor delivery already holds controlUnitItemLock, which is not
    // recursive, and touch units send on the same thread that calls the setters.
    if (oscEnabled) {
        // The OSC value is the unit's integer as it is; only MIDI is clamped.
        const zuno::wire::OscPacket packet = PackOSCValue(midiControl, value, GetOscTag());
        if (packet.Size() > 0)
            udpSender.SendData(packet.Data(), static_cast<int>(packet.Size()), 0);
    }
    // The pointer decides, not the index, so a lost connection is still tried.
    if (midiOutConnection == nullptr)
        return 0;
    int result = 0;
    if (midiChannel == -1) {
        for (int channel = 0; channel < 16; ++channel)
            result = DoSendValue(value, channel);
    } else {
        result = DoSendValue(value, midiChannel);
    }
    return result;
}

int MultiSender::DoSendValue(int value, int channel)
{
    if (midiOutConnection == nullptr)
        return 0;
    // Every number is clamped to what the message carries before it is cast to the
    // connection's unsigned 16 bits: -9 from a range -10..10 leaves as 0, not as 119.
    using namespace zuno::wire;
    // Only the value of a pitch bend gets the wide range: 20000 becomes 16383 there, while 300 in
    // a control change becomes 127.
    const uint16_t top = midiMsgType == MidiMessageType::PitchBend ? MaxPitchBend : MaxDataByte;
    const uint16_t v = ClampToWire(value, top);
    const uint16_t c = ClampToWire(channel, MaxChannel);
    const uint16_t control = ClampToWire(midiControl, MaxDataByte);
    // Aftertouch, ProgramChange and PitchBend carry no control number, so midiControl has no
    // effect on them.
    switch (midiMsgType) {
    case MidiMessageType::NoteOff: return midiOutConnection->SendNoteOff(control, v, c);
    case MidiMessageType::NoteOn: return midiOutConnection->SendNoteOn(control, v, c);
    case MidiMessageType::Aftertouch: return midiOutConnection->SendAftertouch(v, c);
    case MidiMessageType::ControlChange: return midiOutConnection->SendControlChange(control, v, c);
    case MidiMessageType::ProgramChange: return midiOutConnection->SendProgramChange(v, c);
    case MidiMessageType::PolyKeyPressure: return midiOutConnection->SendPolyKeyPressure(control, v, c);
    case MidiMessageType::PitchBend: return midiOutConnection->SendPitchBend(v, c);
    }
    return 0;
}

void MultiSender::OnConnectionLost(Zuno::MidiOutConnection* connection)
{
    // Only the open connection, and only on its first report: open -> lost.
    if (connection == nullptr || connection != midiOutConnection || lastOpenedMidiOutIndex == -1)
        return;
    // Only the index changes. The connection is the caller of this method, so it is not destroyed
    // here; SetMidiOutIndex or DestroyMidiConnection closes it later.
    lastOpenedMidiOutIndex = -1;
    zuno::showTestAlert("Multi Sender OnConnectionLost");
}

} // namespace ZunoCtrl
