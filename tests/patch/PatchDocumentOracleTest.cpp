// The golden documents are what cereal itself writes. Plain structs with the
// records' fields are serialised here through cereal's own machinery: class
// versions, base_class parts, a polymorphic std::unique_ptr for the sender, numbers
// through the archive's stream. The bytes must equal the hand-written golden files
// that the patch writer is held to, so the writer's hand-made sender form and number
// texts are cereal's.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cereal/archives/xml.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#include <gtest/gtest.h>

#include "PatchTestSupport.h"

namespace {

// The version argument of serialize, here and in the structs below, makes cereal put a
// cereal_class_version element before the fields the first time a class occurs in an archive, and
// not again. The order of the records therefore decides which of them carry versions.
struct Udp {
    std::string address = "192.168.1.100";
    int portBase = 5555;
    int numEndpoints = 1;
    template <class A>
    void serialize(A& ar, std::uint32_t)
    {
        ar(CEREAL_NVP(address), CEREAL_NVP(portBase), CEREAL_NVP(numEndpoints));
    }
};

// The virtual destructor makes this class polymorphic, and that is why cereal writes a
// polymorphic_id for the pointer held in Unit. The object held is a Sender itself and not a
// derived class, so no type registration is needed.
struct Sender {
    virtual ~Sender() = default;
    std::string oscTag;
    bool oscEnabled = false;
    unsigned midiMsgType = 144;
    int midiChannel = 0;
    int midiControl = 0;
    int val = 0;
    Udp udpSender;
    int lastOpenedMidiOutIndex = -1;
    template <class A>
    void serialize(A& ar, std::uint32_t)
    {
        ar(CEREAL_NVP(oscTag), CEREAL_NVP(oscEnabled), CEREAL_NVP(midiMsgType), CEREAL_NVP(midiChannel),
           CEREAL_NVP(midiControl), CEREAL_NVP(val), CEREAL_NVP(udpSender), CEREAL_NVP(lastOpenedMidiOutIndex));
    }
};

struct Unit {
    virtual ~Unit() = default;
    std::unique_ptr<Sender> sender = std::make_unique<Sender>();
    int min = 0;
    int max = 127;
    template <class A>
    void serialize(A& ar, std::uint32_t)
    {
        ar(CEREAL_NVP(sender), CEREAL_NVP(min), CEREAL_NVP(max));
    }
};

// The base part is passed without a name, so cereal calls it value0. It comes before normVal
// because cereal writes arguments in the order given.
struct Wire : Unit {
    float normVal = 0.0f;
    template <class A>
    void serialize(A& ar, std::uint32_t)
    {
        ar(cereal::base_class<Unit>(this), CEREAL_NVP(normVal));
    }
};

struct Dsp : Unit {
    bool isEnabled = true;
    float lastValue = 0.0f;
    template <class A>
    void serialize(A& ar, std::uint32_t)
    {
        ar(cereal::base_class<Unit>(this), CEREAL_NVP(isEnabled), CEREAL_NVP(lastValue));
    }
};

// It has no fields of its own but still adds a level with its own class version: the Unit part of
// a Blow lies at value0 inside value0.
struct Blow : Dsp {
    template <class A>
    void serialize(A& ar, std::uint32_t)
    {
        ar(cereal::base_class<Dsp>(this));
    }
};
struct Snap : Dsp {
    template <class A>
    void serialize(A& ar, std::uint32_t)
    {
        ar(cereal::base_class<Dsp>(this));
    }
};
struct Proximity : Dsp {
    template <class A>
    void serialize(A& ar, std::uint32_t)
    {
        ar(cereal::base_class<Dsp>(this));
    }
};

struct Item {
    int id = -1;
    std::string name;
    unsigned type = 0;
    std::shared_ptr<Unit> unit;
    float x = 0, y = 0;
    int magValue = 1;
    bool isVertical = false;
    int color = 0;
    int groupId = -1;
    bool isMaster = false;
    int octave = 0;
    template <class A>
    void serialize(A& ar, std::uint32_t)
    {
        ar(CEREAL_NVP(id), CEREAL_NVP(name), CEREAL_NVP(type));
        // The type must agree with the class the unit was made as, because static_cast does not
        // check it. The object is archived and not the pointer, so no pointer wrapper surrounds
        // it. A type outside 0 to 3 writes no unit part.
        switch (type) {
        // These strings become element names as they stand. They are not legal XML names, so a
        // strict XML tool refuses such a document.
        case 0: ar(cereal::make_nvp("*((ControlUnitWire*)unit)", *static_cast<Wire*>(unit.get()))); break;
        case 1: ar(cereal::make_nvp("*((ControlUnitBlow*)unit)", *static_cast<Blow*>(unit.get()))); break;
        case 2: ar(cereal::make_nvp("*((ControlUnitSnap*)unit)", *static_cast<Snap*>(unit.get()))); break;
        case 3: ar(cereal::make_nvp("*((ControlUnitProximity*)unit)", *static_cast<Proximity*>(unit.get()))); break;
        }
        ar(CEREAL_NVP(x), CEREAL_NVP(y), CEREAL_NVP(magValue), CEREAL_NVP(isVertical), CEREAL_NVP(color),
           CEREAL_NVP(groupId), CEREAL_NVP(isMaster), CEREAL_NVP(octave));
    }
};

struct Patch {
    float patch_x = 0, patch_y = 0;
    std::vector<Item> items;
    template <class A>
    void serialize(A& ar, std::uint32_t)
    {
        // The list needs an explicit name, since CEREAL_NVP would call the element items after the
        // member.
        ar(CEREAL_NVP(patch_x), CEREAL_NVP(patch_y), cereal::make_nvp("SerializableItemData", items));
    }
};

std::string Write(const Patch& patch)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    {
        // The options ask for 17 digits, indentation and no type attributes. With 17 digits 0.3f
        // comes out as 0.30000001192092896. The archive prints its document in its destructor, so
        // this block has to end before out.str() is read.
        cereal::XMLOutputArchive ar(out, cereal::XMLOutputArchive::Options(17, true, false));
        ar(patch);
    }
    return out.str();
}

// The result keeps the derived type, so a test can set fields such as normVal or lastValue before
// the pointer is converted to the Unit pointer of an Item.
template <class U>
std::shared_ptr<U> MakeUnit(unsigned type, int channel, int control, int output = -1)
{
    auto unit = std::make_shared<U>();
    unit->sender->midiMsgType = type;
    unit->sender->midiChannel = channel;
    unit->sender->midiControl = control;
    unit->sender->lastOpenedMidiOutIndex = output;
    return unit;
}

Item MakeItem(int id, std::string name, unsigned type, std::shared_ptr<Unit> unit, float x, float y, int mag,
              bool vertical, int color, int group, bool master, int octave)
{
    Item item;
    item.id = id;
    item.name = std::move(name);
    item.type = type;
    item.unit = std::move(unit);
    item.x = x;
    item.y = y;
    item.magValue = mag;
    item.isVertical = vertical;
    item.color = color;
    item.groupId = group;
    item.isMaster = master;
    item.octave = octave;
    return item;
}

TEST(PatchDocumentOracle, CerealWritesTheSmallCanvasGoldenFile)
{
    Patch patch;
    patch.patch_x = -640.0f;
    patch.patch_y = 200.5f;
    auto slider = MakeUnit<Wire>(176, 0, 7);
    slider->normVal = 0.3f;
    patch.items.push_back(MakeItem(200, "Slider0", 0, slider, 48, 752, 0, true, 6, -1, false, 0));
    auto lead = MakeUnit<Wire>(224, 15, 0, 1);
    lead->normVal = 0.5f;
    // These structs derive nothing from one another's fields, so the wider range that goes with
    // message type 224 is set by hand.
    lead->max = 16384;
    lead->sender->oscTag = "/lead/";
    lead->sender->oscEnabled = true;
    lead->sender->udpSender = Udp{"127.0.0.1", 9000, 1};
    patch.items.push_back(MakeItem(200, " Lead <&>", 0, lead, 33.3f, 752, 3, true, 2, 2, true, 0));
    // This is the first Blow and the first Dsp in the archive, so it carries the versions of both.
    // The Snap after it adds just its own, and the Unit version already stands in the first
    // slider.
    auto blow = MakeUnit<Blow>(144, 9, 36);
    blow->isEnabled = false;
    blow->lastValue = 0.75f;
    patch.items.push_back(MakeItem(300, "Pad0", 1, blow, 160, 752, 1, false, 0, -1, false, 0));
    patch.items.push_back(MakeItem(300, "Pad1", 2, MakeUnit<Snap>(144, 9, 38), 272, 752, 0, false, 4, -1, false, 0));
    patch.items.push_back(MakeItem(600, "Keyboard0", 0, MakeUnit<Wire>(144, -1, 72, 0), 48, 480, 0, false, 6, -1,
                                   false, 6));
    EXPECT_EQ(Write(patch), ZunoCtrl::testing::ReadFixture("golden/small-canvas.xml"));
}

TEST(PatchDocumentOracle, CerealWritesTheSensorUnitsGoldenFile)
{
    Patch patch;
    patch.patch_x = -12.75f;
    // A value with no exact binary form shows the digits in full: 0.1f is written as
    // 0.10000000149011612, while -12.75 stays short.
    patch.patch_y = 0.1f;
    auto proximity = MakeUnit<Proximity>(176, 0, 64);
    proximity->lastValue = 1.0f;
    patch.items.push_back(MakeItem(500, "Swicth0", 3, proximity, 96, 640, 2, false, 7, 0, false, 0));
    auto snap = MakeUnit<Snap>(144, 1, 40);
    snap->isEnabled = false;
    snap->lastValue = 0.25f;
    // A sender value other than 0 shows that val is written from the field and is not a constant.
    snap->sender->val = 42;
    patch.items.push_back(MakeItem(300, "Pad2", 2, snap, 208, 640, 0, false, 1, 0, true, 0));
    EXPECT_EQ(Write(patch), ZunoCtrl::testing::ReadFixture("golden/sensor-units.xml"));
}

TEST(PatchDocumentOracle, CerealWritesTheEmptyCanvasGoldenFile)
{
    EXPECT_EQ(Write(Patch{}), ZunoCtrl::testing::ReadFixture("golden/empty.xml"));
}

} // namespace
