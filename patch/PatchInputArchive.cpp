/*
 * Walks the parsed tree for cereal's load calls. A stack of cursors holds the path from the root
 * to the current element: setNextName records which child is wanted, startNode finds and pushes
 * it, loadValue or loadSize reads the element on top, and finishNode pops it and moves the parent
 * on. Starts and finishes must pair up, because the parent's position advances only on the way
 * out. Bad input leaves by exception.
 */
#include "patch/PatchInputArchive.h"

#include <cmath>
#include <cstring>

#include "patch/PatchNumbers.h"

namespace ZunoCtrl {

namespace {

// Text shown in messages: short, on one line.
std::string Quote(std::string_view text)
{
    std::string shown = text.size() > 40 ? std::string(text.substr(0, 40)) + "..." : std::string(text);
    for (char& c : shown) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    return "'" + shown + "'";
}

} // namespace

PatchInputArchive::PatchInputArchive(const PatchXmlDocument& document)
    : cereal::InputArchive<PatchInputArchive>(this), doc(document)
{
    const int root = doc.Root();
    if (root == PatchXmlDocument::None)
        throw PatchReadError("the document is empty");
    if (doc.At(root).name != "cereal")
        throw PatchReadError("the root element is <" + std::string(doc.At(root).name) + ">, not <cereal> (line " +
                             std::to_string(doc.At(root).line) + ")");
    stack.push_back({root, doc.At(root).firstChild, doc.At(root).childCount, nullptr});
}

std::string PatchInputArchive::Where(int element) const
{
    return doc.PathOf(element) + " (line " + std::to_string(doc.At(element).line) + ")";
}

void PatchInputArchive::Fail(const std::string& what) const
{
    // The place named is the element on top of the stack, so for a missing child it is the parent
    // that was searched.
    throw PatchReadError(what + " in " + Where(stack.back().element));
}

void PatchInputArchive::startNode()
{
    Cursor& top = stack.back();
    int next = top.child;
    const char* expected = top.name;
    if (expected != nullptr && (next == PatchXmlDocument::None || doc.At(next).name != expected)) {
        // Out of order: search all children, and go on in order after the one found.
        next = PatchXmlDocument::None;
        // Counts down in step with the search, so it ends as the number of children from the match
        // on. With children a, b, c and c wanted, it goes 3, 2, 1.
        int remaining = doc.At(top.element).childCount;
        for (int c = doc.At(top.element).firstChild; c != PatchXmlDocument::None; c = doc.At(c).nextSibling) {
            if (doc.At(c).name == expected) {
                next = c;
                top.child = c;
                top.remaining = remaining;
                break;
            }
            --remaining;
        }
        if (next == PatchXmlDocument::None)
            Fail(std::string("missing element <") + expected + ">");
    }
    if (next == PatchXmlDocument::None)
        Fail("missing element after the last child");
    const auto& element = doc.At(next);
    // The push may move the stack's storage, so `top` must not be used after it.
    stack.push_back({next, element.firstChild, element.childCount, nullptr});
}

void PatchInputArchive::finishNode()
{
    stack.pop_back();
    Cursor& top = stack.back();
    if (top.remaining > 0) {
        --top.remaining;
        top.child = doc.At(top.child).nextSibling;
    }
    // A name serves for one child; without this the next unnamed child would be searched for by
    // the old name.
    top.name = nullptr;
}

void PatchInputArchive::setNextName(const char* name)
{
    stack.back().name = name;
}

std::string_view PatchInputArchive::CurrentText() const
{
    return doc.At(stack.back().element).text;
}

long long PatchInputArchive::LoadInteger()
{
    long long value = 0;
    if (!ParsePatchInteger(CurrentText(), value))
        Fail("not an integer: " + Quote(CurrentText()));
    return value;
}

void PatchInputArchive::loadValue(bool& value)
{
    if (!ParsePatchBool(CurrentText(), value))
        Fail("not true or false: " + Quote(CurrentText()));
}

void PatchInputArchive::loadValue(double& value)
{
    if (!ParsePatchReal(CurrentText(), value))
        Fail("not a number: " + Quote(CurrentText()));
}

void PatchInputArchive::loadValue(float& value)
{
    // Text beyond double, such as 1e400, arrives here already as infinity and stays so, while 1e39
    // is finite and is cut to the largest float.
    double v = 0.0;
    loadValue(v);
    // A finite double beyond float's range has no float to convert to: it becomes
    // the largest float of its sign. Infinities and NaN stay what they are.
    constexpr double floatMax = std::numeric_limits<float>::max();
    if (std::isfinite(v) && v > floatMax)
        value = std::numeric_limits<float>::max();
    else if (std::isfinite(v) && v < -floatMax)
        value = std::numeric_limits<float>::lowest();
    else
        value = static_cast<float>(v);
}

void PatchInputArchive::loadValue(std::string& value)
{
    value.assign(CurrentText());
}

void PatchInputArchive::loadSize(cereal::size_type& size)
{
    // The child elements are counted; a size attribute plays no part.
    size = static_cast<cereal::size_type>(doc.At(stack.back().element).childCount);
}

bool PatchInputArchive::HasChild(const char* name) const
{
    return doc.FindChild(stack.back().element, name) != PatchXmlDocument::None;
}

} // namespace ZunoCtrl
