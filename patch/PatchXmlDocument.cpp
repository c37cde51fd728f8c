/*
 * Turns the text of a patch document into the flat element tree of PatchXmlDocument in one forward
 * pass. Parse empties the tree and runs a PatchXmlReader over it, whose position moves through
 * tags, text, comments and CDATA while a stack holds the elements still open. A start tag adds an
 * element and links it to its parent and siblings by index; the matching end tag settles its text.
 * Names, and text that needed no decoding or joining, are views into the caller's document, so
 * that buffer must outlive the tree. The first error stops the pass and leaves the tree empty.
 */
#include "patch/PatchXmlDocument.h"

#include <algorithm>
#include <cstdint>

namespace ZunoCtrl {

namespace {

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True for empty text too, so an empty piece counts as white space.
bool IsAllSpace(std::string_view text)
{
    for (char c : text) {
        if (!IsXmlSpace(c))
            return false;
    }
    return true;
}

// The text without the white space at its ends.
std::string_view TrimSpace(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsXmlSpace(text[first]))
        ++first;
    while (last > first && IsXmlSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Characters that end an element name: white space, '/', '>', '?'.
bool EndsElementName(char c)
{
    return IsXmlSpace(c) || c == '/' || c == '>' || c == '?';
}

// Characters that end an attribute name: those and '='.
bool EndsAttributeName(char c)
{
    return EndsElementName(c) || c == '=';
}

// Expects a code of at most 0x10FFFF, which CharacterReference ensures. The lead byte tells the
// length and each following byte carries six bits: 0x20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 |
// 0x2C, the bytes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code point of "#65" or "#x41", or 0 when it is none a document may hold.
uint32_t CharacterReference(std::string_view ref)
{
    if (ref.size() < 2 || ref[0] != '#')
        return 0;
    const bool hex = ref[1] == 'x';
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    // Eight digits cannot overflow 32 bits in either base (FFFFFFFF just fits), so the range check
    // after the loop sees the true value.
    if (digits.empty() || digits.size() > 8)
        return 0;
    uint32_t code = 0;
    for (char c : digits) {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            return 0;
        // For "#x41" the code goes 4, then 4 * 16 + 1 = 65.
        code = code * (hex ? 16u : 10u) + d;
    }
    // Surrogates are halves of UTF-16 pairs and no characters of their own. A reference to
    // character 0 also ends as 0 and so counts as invalid, in line with the ban on NUL in the
    // document itself.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return code;
}

} // namespace

// Works directly on the tree's own containers through references, so a failed run leaves a
// half-built tree behind, which Parse clears. An instance serves one run: position, line count and
// open stack are not reset.
class PatchXmlReader {
public:
    PatchXmlReader(std::string_view document, PatchXmlDocument& tree, std::string& error)
        : doc(document), elements(tree.elements), texts(tree.texts), root(tree.root), error(error)
    {
    }

    // Each round of the loop starts at a token and its handler must leave pos behind that token,
    // or the loop would not advance. Handlers return false once they have set the error.
    bool Run()
    {
        if (doc.size() > PatchXmlDocument::MaxBytes)
            return Fail("the file is larger than " + std::to_string(PatchXmlDocument::MaxBytes >> 20) + " MB");
        // Checked before any parsing, so that further down '\0' can stand for the end of the
        // document.
        const auto nul = doc.find('\0');
        if (nul != std::string_view::npos)
            return FailAt(nul, "the file holds a NUL character");
        // A UTF-8 byte order mark is skipped; otherwise its bytes would be reported as text before
        // the root element.
        if (doc.substr(0, 3) == "\xEF\xBB\xBF")
            pos = 3;
        // About one element per 24 bytes in a written patch.
        elements.reserve(std::min(doc.size() / 24 + 16, PatchXmlDocument::MaxElements));

        while (pos < doc.size()) {
            if (doc[pos] != '<') {
                if (!Text())
                    return false;
                continue;
            }
            // A '<' as the last character gives '\0' here and goes to StartTag, which reports that
            // it starts no element.
            const char next = pos + 1 < doc.size() ? doc[pos + 1] : '\0';
            bool ok;
            if (next == '?')
                ok = Skip("?>", "unterminated processing instruction");
            else if (next == '/')
                ok = EndTag();
            else if (next != '!')
                ok = StartTag();
            else if (StartsWith("<!--"))
                ok = Skip("-->", "unterminated comment");
            else if (StartsWith("<![CDATA["))
                ok = CData();
            else
                ok = FailAt(pos, "document type declarations are not supported");
            if (!ok)
                return false;
        }
        // The innermost open element is named, with the line of its start tag, since that is where
        // the missing end tag belongs.
        if (!open.empty()) {
            const auto& e = elements[static_cast<std::size_t>(open.back().index)];
            return FailAt(doc.size(), "element <" + std::string(e.name) + "> from line " + std::to_string(e.line) +
                                          " is not closed");
        }
        if (root == PatchXmlDocument::None)
            return Fail(IsAllSpace(doc) ? "the file is empty" : "the document has no element");
        return true;
    }

private:
    // Near the end of the document compare sees fewer characters than the prefix has and reports a
    // difference. pos must not be past the end, or compare throws.
    bool StartsWith(std::string_view prefix) const { return doc.compare(pos, prefix.size(), prefix) == 0; }

    // The line of a byte offset, counted forward from the last one asked for
    // (offsets are asked for in increasing order).
    int LineAt(std::size_t offset)
    {
        if (offset > doc.size())
            offset = doc.size();
        // Only the stretch since the last call is counted, so all calls together scan the document
        // at most once. An offset behind lineScan gets the line reached so far, not its own.
        if (offset > lineScan) {
            line += static_cast<int>(std::count(doc.begin() + lineScan, doc.begin() + offset, '\n'));
            lineScan = offset;
        }
        return line;
    }

    // Returns false so that callers can set the error and leave in one statement.
    bool Fail(const std::string& message)
    {
        error = message;
        return false;
    }

    bool FailAt(std::size_t offset, const std::string& message)
    {
        error = "line " + std::to_string(LineAt(offset)) + ": " + message;
        return false;
    }

    bool Skip(std::string_view terminator, const char* unterminated)
    {
        // The search starts behind the two opening characters, so the '?' of "<?" is not taken for
        // the start of its own "?>".
        const auto end = doc.find(terminator, pos + 2);
        if (end == std::string_view::npos)
            return FailAt(pos, unterminated);
        pos = end + terminator.size();
        return true;
    }

    // Decodes entity and character references. An '&' that starts no reference
    // stays as it is, as people write it by hand.
    bool Decode(std::string_view raw, std::size_t offset, std::string& out)
    {
        // Appends to out, which may already hold earlier text. With "a&lt;b" it appends "a", then
        // '<', then "b".
        std::size_t i = 0;
        while (i < raw.size()) {
            const auto amp = raw.find('&', i);
            if (amp == std::string_view::npos) {
                out.append(raw.substr(i));
                break;
            }
            out.append(raw.substr(i, amp - i));
            i = amp;
            const auto semi = raw.find(';', i + 1);
            // A ';' more than 12 bytes behind the '&' belongs to ordinary text, not to a
            // reference; an empty ref then takes the last branch. The longest reference accepted,
            // '#x' with eight digits, has its ';' at distance 11.
            const std::string_view ref =
                semi == std::string_view::npos || semi - i > 12 ? std::string_view() : raw.substr(i + 1, semi - i - 1);
            if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "amp")
                out += '&';
            else if (ref == "apos")
                out += '\'';
            else if (ref == "quot")
                out += '"';
            else if (!ref.empty() && ref[0] == '#') {
                // Unlike an unknown name, a malformed character reference is an error.
                const uint32_t code = CharacterReference(ref);
                if (code == 0)
                    return FailAt(offset + i, "invalid character reference &" + std::string(ref) + ";");
                AppendUtf8(out, code);
            } else {
                // Only the '&' is consumed, so what follows is scanned again as plain text:
                // "&nbsp;" comes out unchanged.
                out += '&';
                ++i;
                continue;
            }
            i = semi + 1;
        }
        return true;
    }

    // One element not yet closed, and its text so far: a piece of the document
    // while it is one undecoded piece, else a string of the tree.
    struct Open {
        // An index and not a pointer, because the element vector may move its contents as it
        // grows.
        int index;
        // Set from the element's own xml:space attribute; child elements do not inherit it.
        bool preserve;
        // Becomes true with the first text that counts. From then on white space is kept, as it
        // may lie between two pieces of text.
        bool any = false;
        std::string_view piece;
        std::string* joined = nullptr;
    };

    // Starts the joined string with the piece seen so far, so nothing already collected is lost
    // when the text changes from a view to a string of its own.
    std::string& Joined(Open& o)
    {
        if (o.joined == nullptr) {
            texts.emplace_back(o.piece);
            o.joined = &texts.back();
        }
        return *o.joined;
    }

    // The common case, one run of text without '&', is kept as a view and copies nothing. Text
    // split by a comment, a child or CDATA is joined: "a<!-- x -->b" first stores the view "a",
    // then copies it and appends "b", giving "ab". CDATA passes decode as false, so its '&' stays
    // literal.
    bool AddText(Open& o, std::string_view raw, std::size_t offset, bool decode)
    {
        // White space before the first text is trimmed anyway: the indentation
        // between child elements costs nothing.
        if (!o.any && !o.preserve && IsAllSpace(raw))
            return true;
        if (decode && raw.find('&') != std::string_view::npos) {
            o.any = true;
            return Decode(raw, offset, Joined(o));
        }
        if (!o.any && o.joined == nullptr) {
            o.piece = raw;
            o.any = true;
            return true;
        }
        o.any = true;
        Joined(o).append(raw);
        return true;
    }

    // Takes everything up to the next '<' or the end of the document. Outside the root only white
    // space may stand, and the error points at the first character that is something else.
    bool Text()
    {
        const auto end = std::min(doc.find('<', pos), doc.size());
        const std::string_view raw = doc.substr(pos, end - pos);
        if (open.empty()) {
            if (!IsAllSpace(raw))
                return FailAt(pos + static_cast<std::size_t>(TrimSpace(raw).data() - raw.data()),
                              root == PatchXmlDocument::None ? "text before the root element"
                                                             : "text after the root element");
        } else if (!AddText(open.back(), raw, pos, true)) {
            return false;
        }
        pos = end;
        return true;
    }

    bool CData()
    {
        const auto end = doc.find("]]>", pos + 9);
        if (end == std::string_view::npos)
            return FailAt(pos, "unterminated CDATA section");
        if (open.empty())
            return FailAt(pos, "CDATA outside the root element");
        // The result can be ignored: without decoding AddText has no way to fail. The 9 is the
        // length of "<![CDATA[".
        AddText(open.back(), doc.substr(pos + 9, end - pos - 9), pos, false);
        pos = end + 3;
        return true;
    }

    // Limits and the single root are checked before anything is added. The element enters the tree
    // only once its whole tag has been read, so its attributes can decide how its text is treated.
    bool StartTag()
    {
        const std::size_t tagStart = pos;
        ++pos; // '<'
        const std::size_t nameStart = pos;
        while (pos < doc.size() && !EndsElementName(doc[pos]))
            ++pos;
        if (pos == nameStart)
            return FailAt(tagStart, "'<' starts no element");
        if (elements.size() >= PatchXmlDocument::MaxElements)
            return FailAt(tagStart, "more than " + std::to_string(PatchXmlDocument::MaxElements) + " elements");
        // open holds the ancestors of the new element, so a self-closing one at the limit is
        // refused too.
        if (open.size() >= PatchXmlDocument::MaxDepth)
            return FailAt(tagStart, "elements nested deeper than " + std::to_string(PatchXmlDocument::MaxDepth) +
                                        " levels");
        if (open.empty() && root != PatchXmlDocument::None)
            return FailAt(tagStart, "a second root element");

        PatchXmlDocument::Element element;
        element.name = doc.substr(nameStart, pos - nameStart);
        element.line = LineAt(tagStart);
        element.parent = open.empty() ? PatchXmlDocument::None : open.back().index;

        bool preserve = false;
        bool selfClosing = false;
        for (;;) {
            while (pos < doc.size() && IsXmlSpace(doc[pos]))
                ++pos;
            if (pos >= doc.size())
                return FailAt(tagStart, "unterminated tag <" + std::string(element.name) + ">");
            // Tested before attribute names: a '/' not followed by '>' falls through, yields an
            // empty name and is reported as unexpected.
            if (StartsWith("/>")) {
                pos += 2;
                selfClosing = true;
                break;
            }
            if (doc[pos] == '>') {
                ++pos;
                break;
            }
            const std::size_t attrStart = pos;
            while (pos < doc.size() && !EndsAttributeName(doc[pos]))
                ++pos;
            if (pos == attrStart)
                return FailAt(pos, "unexpected '" + std::string(1, doc[pos]) + "' in tag <" + std::string(element.name) +
                                       ">");
            const std::string_view attrName = doc.substr(attrStart, pos - attrStart);
            while (pos < doc.size() && IsXmlSpace(doc[pos]))
                ++pos;
            if (pos >= doc.size() || doc[pos] != '=')
                return FailAt(pos, "attribute " + std::string(attrName) + " has no value");
            ++pos;
            while (pos < doc.size() && IsXmlSpace(doc[pos]))
                ++pos;
            if (pos >= doc.size() || (doc[pos] != '"' && doc[pos] != '\''))
                return FailAt(pos, "the value of attribute " + std::string(attrName) + " is not quoted");
            const char quote = doc[pos++];
            // Only the same quote ends the value, so the other quote and '>' may stand inside it.
            const auto close = doc.find(quote, pos);
            if (close == std::string_view::npos)
                return FailAt(attrStart, "unterminated value of attribute " + std::string(attrName));
            std::string value;
            // Each value is decoded, though only xml:space has an effect, so a bad character
            // reference in any attribute fails the document.
            if (!Decode(doc.substr(pos, close - pos), pos, value))
                return false;
            pos = close + 1;
            if (attrName == "xml:space")
                preserve = value == "preserve";
        }

        // The position the element is about to take in the vector. Links are set before the
        // push_back below, because that call may reallocate and leave the parent reference
        // dangling.
        const int index = static_cast<int>(elements.size());
        if (element.parent != PatchXmlDocument::None) {
            auto& parent = elements[static_cast<std::size_t>(element.parent)];
            // lastChild lets a child be appended without walking its siblings. For a second child
            // 5 after child 3, element 3 gets nextSibling 5 and the parent's lastChild becomes 5,
            // while firstChild stays 3.
            if (parent.lastChild != PatchXmlDocument::None)
                elements[static_cast<std::size_t>(parent.lastChild)].nextSibling = index;
            else
                parent.firstChild = index;
            parent.lastChild = index;
            ++parent.childCount;
        } else {
            root = index;
        }
        elements.push_back(std::move(element));
        // A self-closing element has no end tag to pop it, so it is not pushed and gets no text
        // here.
        if (!selfClosing)
            open.push_back(Open{index, preserve, false, std::string_view(), nullptr});
        return true;
    }

    bool EndTag()
    {
        const std::size_t tagStart = pos;
        pos += 2;
        const std::size_t nameStart = pos;
        while (pos < doc.size() && !IsXmlSpace(doc[pos]) && doc[pos] != '>')
            ++pos;
        const std::string_view name = doc.substr(nameStart, pos - nameStart);
        while (pos < doc.size() && IsXmlSpace(doc[pos]))
            ++pos;
        if (pos >= doc.size() || doc[pos] != '>')
            return FailAt(tagStart, "unterminated end tag </" + std::string(name) + ">");
        ++pos;
        if (open.empty())
            return FailAt(tagStart, "end tag </" + std::string(name) + "> without a start tag");
        Open& o = open.back();
        auto& element = elements[static_cast<std::size_t>(o.index)];
        // Names must match exactly, and only the innermost open element can be closed, so
        // overlapping elements are refused.
        if (name != element.name)
            return FailAt(tagStart, "end tag </" + std::string(name) + "> closes <" + std::string(element.name) +
                                        "> from line " + std::to_string(element.line));
        // The joined string, once made, already contains the piece. It no longer changes after
        // this element is closed, so the view stored in the element stays valid.
        std::string_view text = o.joined != nullptr ? std::string_view(*o.joined) : o.piece;
        // Trimming comes after decoding and joining, so white space written as a character
        // reference is cut at the ends as well, unless the element preserves it.
        if (!o.preserve)
            text = TrimSpace(text);
        element.text = text;
        open.pop_back();
        return true;
    }

    std::string_view doc;
    std::vector<PatchXmlDocument::Element>& elements;
    // A deque, because adding at its end does not move the strings already there, to which element
    // texts and open entries point.
    std::deque<std::string>& texts;
    int& root;
    std::string& error;
    std::size_t pos = 0;
    // line is the number of the line that holds offset lineScan; the two change together in
    // LineAt.
    std::size_t lineScan = 0;
    int line = 1;
    std::vector<Open> open;
};

// Discards the result of an earlier call first. error is written only on failure, so the return
// value is what tells success, not an empty error.
bool PatchXmlDocument::Parse(std::string_view document, std::string& error)
{
    elements.clear();
    texts.clear();
    root = None;
    PatchXmlReader reader(document, *this, error);
    if (!reader.Run()) {
        elements.clear();
        texts.clear();
        root = None;
        return false;
    }
    return true;
}

// Walks the sibling chain in document order and returns the first match, so later children of the
// same name are not found this way. A parent of None gives None, which lets lookups be chained
// without a check after each step.
int PatchXmlDocument::FindChild(int parent, std::string_view name) const
{
    if (parent == None)
        return None;
    for (int child = At(parent).firstChild; child != None; child = At(child).nextSibling) {
        if (At(child).name == name)
            return child;
    }
    return None;
}

// Climbs the parent links to the root, then joins the names in reverse, as in
// "cereal/value0/patch_x". An index of None gives an empty path.
std::string PatchXmlDocument::PathOf(int index) const
{
    std::vector<int> chain;
    for (int e = index; e != None; e = At(e).parent)
        chain.push_back(e);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path.append(At(*it).name);
    }
    return path;
}

} // namespace ZunoCtrl
