#pragma once
// The element tree of a patch document, read without recursion and within fixed
// bounds, so that no file can exhaust the stack or the memory. It accepts what the
// patch writer produces and what people write by hand: the XML declaration,
// comments, processing instructions, CDATA, character and the five predefined
// entity references. Element names are read the way the writer writes them, which
// includes names such as "*((ControlUnitWire*)unit)" that are not XML names: a name
// runs up to white space, '/', '>' or '?'.
//
// The text of an element is the concatenation of its text and CDATA pieces, with
// the white space at both ends removed unless the element carries
// xml:space="preserve", the writer's mark for text that begins or ends with white
// space.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ZunoCtrl {

class PatchXmlDocument {
public:
    // Bounds on what is accepted. A patch of a thousand controls is about 1.6 MB and
    // 45 000 elements nested 12 deep; the bounds leave room for several thousand.
    static constexpr std::size_t MaxBytes = 8u << 20;
    static constexpr std::size_t MaxElements = 400000;
    static constexpr std::size_t MaxDepth = 32;

    static constexpr int None = -1;

    // Names and texts refer into the document given to Parse (which must outlive
    // the tree) or, for text with references or in pieces, into the tree itself.
    struct Element {
        std::string_view name;
        std::string_view text;
        int parent = None;
        int firstChild = None;
        int lastChild = None;
        int nextSibling = None;
        int childCount = 0;
        int line = 0; // line of the start tag, from 1
    };

    PatchXmlDocument() = default;
    PatchXmlDocument(const PatchXmlDocument&) = delete;
    PatchXmlDocument& operator=(const PatchXmlDocument&) = delete;

    // Reads the document, which must stay alive and unchanged as long as the tree is
    // used. On failure `error` says what is wrong and on which line, and the tree is
    // empty.
    bool Parse(std::string_view document, std::string& error);

    // The root element, or None before a successful Parse.
    int Root() const { return root; }
    const Element& At(int index) const { return elements[static_cast<std::size_t>(index)]; }
    std::size_t Size() const { return elements.size(); }

    // The first child of `parent` with that name, or None.
    int FindChild(int parent, std::string_view name) const;
    // "cereal/value0/SerializableItemData/value2": the names from the root down.
    std::string PathOf(int index) const;

private:
    friend class PatchXmlReader;

    std::vector<Element> elements;
    // The texts that differ from the bytes of the document (decoded, or joined from
    // several pieces); a deque, so that they never move.
    std::deque<std::string> texts;
    int root = None;
};

} // namespace ZunoCtrl
