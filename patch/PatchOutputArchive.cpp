/*
 * Writes the XML text straight into the target string as cereal walks the records, with no tree in
 * between. `open` is the stack of unclosed elements, and its size gives the indentation. A start
 * tag is held back until the element gets text or a child, so attributes can still be added, and
 * an element with neither closes as an empty tag. An attribute therefore has to be appended before
 * the element's text or first child.
 */
#include "patch/PatchOutputArchive.h"

namespace ZunoCtrl {

namespace {

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The five characters XML gives a meaning, as entity references.
void AppendEscaped(std::string& out, std::string_view text)
{
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* reference;
        switch (text[i]) {
        case '<': reference = "&lt;"; break;
        case '>': reference = "&gt;"; break;
        case '\'': reference = "&apos;"; break;
        case '"': reference = "&quot;"; break;
        case '&': reference = "&amp;"; break;
        default: continue;
        }
        // Copies the plain run before the special character in one piece. For a<b that is "a",
        // then the reference, and "b" follows after the loop.
        out.append(text.substr(plain, i - plain));
        out.append(reference);
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

} // namespace

PatchOutputArchive::PatchOutputArchive(std::string& target) : cereal::OutputArchive<PatchOutputArchive>(this), out(target)
{
    out.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    open.emplace_back();
    open.back().name = "cereal";
}

PatchOutputArchive::~PatchOutputArchive() noexcept
{
    Finish();
}

void PatchOutputArchive::Finish()
{
    // A second call, such as the destructor's after an explicit Finish, must not add another empty
    // line.
    if (open.empty())
        return;
    while (!open.empty())
        finishNode();
    // The document ends as cereal's printer ends it: with an empty line.
    out.push_back('\n');
}

void PatchOutputArchive::Indent(std::size_t depth)
{
    out.append(depth, '\t');
}

void PatchOutputArchive::WriteStartTag(Element& element, bool forChildren)
{
    if (!element.started) {
        Indent(open.size() - 1);
        out.push_back('<');
        out.append(element.name);
        out.append(element.attributes);
        out.push_back('>');
        element.started = true;
    }
    if (forChildren && !element.hasChildren) {
        out.push_back('\n');
        element.hasChildren = true;
    }
}

void PatchOutputArchive::startNode()
{
    Element& parent = open.back();
    // Written before the push, while the size of `open` still gives the parent's depth.
    WriteStartTag(parent, true);
    Element child;
    if (parent.nextName != nullptr) {
        child.name = parent.nextName;
        parent.nextName = nullptr;
    } else {
        // Only unnamed children advance the counter, so a named one between value0 and value1
        // leaves no gap.
        child.name = "value" + std::to_string(parent.counter++);
    }
    open.push_back(std::move(child));
}

void PatchOutputArchive::finishNode()
{
    Element& element = open.back();
    if (!element.started) {
        // Neither text nor children: an empty element.
        Indent(open.size() - 1);
        out.push_back('<');
        out.append(element.name);
        out.append(element.attributes);
        out.append("/>\n");
    } else {
        if (element.hasChildren)
            Indent(open.size() - 1);
        out.append("</");
        out.append(element.name);
        out.append(">\n");
    }
    open.pop_back();
}

void PatchOutputArchive::setNextName(const char* name)
{
    open.back().nextName = name;
}

void PatchOutputArchive::appendAttribute(const char* name, const char* value)
{
    // The archive's attributes are fixed words (size="dynamic", xml:space="preserve").
    std::string& attributes = open.back().attributes;
    attributes.push_back(' ');
    attributes.append(name);
    attributes.append("=\"");
    attributes.append(value);
    attributes.push_back('"');
}

void PatchOutputArchive::saveValue(std::string_view text)
{
    // XML cannot hold a NUL character, so the text ends at the first one.
    text = text.substr(0, text.find('\0'));
    if (!text.empty() && (IsXmlSpace(text.front()) || IsXmlSpace(text.back())))
        appendAttribute("xml:space", "preserve");
    Element& element = open.back();
    // Done for empty text too, which gives a start and an end tag rather than an empty tag.
    WriteStartTag(element, false);
    AppendEscaped(out, text);
}

} // namespace ZunoCtrl
