// The bounded, non-recursive reader of patch documents: the tree it builds from what
// the writer produces, and the documents it refuses, with where it says they fail.
#include "patch/PatchXmlDocument.h"

#include <string>

#include <gtest/gtest.h>

namespace ZunoCtrl {
namespace {

// The writer uses C++ expressions such as *((ControlUnitWire*)unit) as element names. XML does not
// allow them, yet the reader has to take them literally and find them again by the same string.
TEST(PatchXmlDocument, ReadsTheWritersElementNamesTextAndNesting)
{
    const std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<cereal>\n"
                            "\t<value0>\n"
                            "\t\t<*((ControlUnitWire*)unit)>\n"
                            "\t\t\t<normVal>0.5</normVal>\n"
                            "\t\t</*((ControlUnitWire*)unit)>\n"
                            "\t\t<oscTag></oscTag>\n"
                            "\t\t<SerializableItemData size=\"dynamic\"/>\n"
                            "\t</value0>\n"
                            "</cereal>\n\n";
    PatchXmlDocument tree;
    std::string error;
    ASSERT_TRUE(tree.Parse(doc, error)) << error;
    const int root = tree.Root();
    ASSERT_EQ(tree.At(root).name, "cereal");
    const int patch = tree.At(root).firstChild;
    EXPECT_EQ(tree.At(patch).name, "value0");
    // Only direct children count: the unit, oscTag and SerializableItemData, while normVal belongs
    // to the unit. The line breaks and tabs between them are trimmed, which leaves the text empty.
    EXPECT_EQ(tree.At(patch).childCount, 3);
    EXPECT_EQ(tree.At(patch).text, "");
    const int unit = tree.FindChild(patch, "*((ControlUnitWire*)unit)");
    ASSERT_NE(unit, PatchXmlDocument::None);
    // Lines count from 1, and the XML declaration is the first.
    EXPECT_EQ(tree.At(unit).line, 4);
    const int normVal = tree.FindChild(unit, "normVal");
    ASSERT_NE(normVal, PatchXmlDocument::None);
    EXPECT_EQ(tree.At(normVal).text, "0.5");
    EXPECT_EQ(tree.PathOf(normVal), "cereal/value0/*((ControlUnitWire*)unit)/normVal");
    const int items = tree.FindChild(patch, "SerializableItemData");
    EXPECT_EQ(tree.At(items).childCount, 0);
    EXPECT_EQ(tree.FindChild(patch, "missing"), PatchXmlDocument::None);
}

struct TextCase {
    const char* element;
    const char* text;
};

// Blanks are trimmed at both ends but kept inside, and xml:space="preserve" keeps them at the ends
// too. &#xe9; becomes the UTF-8 bytes C3 A9, while a bare & and an unknown entity stay as written.
// A comment vanishes without splitting the text, so "one" and "two" join, and a leading byte order
// mark is skipped.
TEST(PatchXmlDocument, TextIsDecodedAndTrimmedUnlessPreserved)
{
    const TextCase cases[] = {
        {"<a>  x y \n</a>", "x y"},
        {"<a xml:space=\"preserve\"> Lead &lt;&amp;&gt;</a>", " Lead <&>"},
        {"<a xml:space='preserve'>tail  </a>", "tail  "},
        {"<a>&quot;&apos;&#65;&#x42;&#xe9;</a>", "\"'AB\xC3\xA9"},
        {"<a>Rock & Roll &unknown;</a>", "Rock & Roll &unknown;"},
        {"<a><![CDATA[<raw> & ]]>ok</a>", "<raw> & ok"},
        {"<a>one<!-- note -->two</a>", "onetwo"},
        {"\xEF\xBB\xBF<a>bom</a>", "bom"},
    };
    for (const auto& c : cases) {
        PatchXmlDocument tree;
        std::string error;
        ASSERT_TRUE(tree.Parse(c.element, error)) << c.element << ": " << error;
        EXPECT_EQ(tree.At(tree.Root()).text, c.text) << c.element;
    }
}

// document is a std::string so that one case can carry a NUL byte, where a C string would end.
struct RefusedCase {
    std::string document;
    std::string message; // part of the error
};

// Puts depth elements one inside another, the outermost included, at 7 bytes a level.
std::string Nested(int depth)
{
    std::string doc;
    for (int i = 0; i < depth; ++i)
        doc += "<a>";
    for (int i = 0; i < depth; ++i)
        doc += "</a>";
    return doc;
}

// Nested(100000) takes 700,000 bytes and 100,000 elements, which the size and element bounds
// allow, so the depth bound has to stop it; a reader that recursed for each level could exhaust
// the stack. The oversized document is all blanks, so getting the size message and not the
// empty-file one shows that the length is tested first.
TEST(PatchXmlDocument, RefusesWhatIsNotAWellFormedBoundedDocument)
{
    const RefusedCase cases[] = {
        {"", "the file is empty"},
        {" \n\t ", "the file is empty"},
        {"<?xml version=\"1.0\"?>", "the document has no element"},
        {"<cereal><value0></cereal>", "line 1: end tag </cereal> closes <value0>"},
        {"<cereal>\n<value0>\n", "line 3: element <value0> from line 2 is not closed"},
        {"<cereal></cereal>\n</extra>", "line 2: end tag </extra> without a start tag"},
        {"<cereal/><cereal/>", "a second root element"},
        {"junk<cereal/>", "text before the root element"},
        {"<cereal/>junk", "text after the root element"},
        {"<cereal a=1/>", "not quoted"},
        {"<cereal a/>", "attribute a has no value"},
        {"<cereal a=\"1/>", "unterminated value"},
        {"<cereal", "unterminated tag <cereal>"},
        {"< cereal/>", "'<' starts no element"},
        {"<cereal>&#0;</cereal>", "invalid character reference &#0;"},
        {"<cereal>&#xD800;</cereal>", "invalid character reference"},
        {"<cereal>&#x110000;</cereal>", "invalid character reference"},
        {"<cereal><!-- open </cereal>", "unterminated comment"},
        {"<cereal><![CDATA[ open </cereal>", "unterminated CDATA"},
        {"<!DOCTYPE cereal [<!ENTITY x \"y\">]><cereal/>", "document type declarations are not supported"},
        {std::string("<cereal>a\0b</cereal>", 20), "NUL character"},
        {"<?xml version=\"1.0\"", "unterminated processing instruction"},
        {Nested(PatchXmlDocument::MaxDepth + 1), "nested deeper than 32 levels"},
        {Nested(100000), "nested deeper than 32 levels"},
        {std::string(PatchXmlDocument::MaxBytes + 1, ' '), "larger than 8 MB"},
    };
    for (const auto& c : cases) {
        PatchXmlDocument tree;
        std::string error;
        // Cut to 60 bytes because one of the documents is larger than 8 MB.
        EXPECT_FALSE(tree.Parse(c.document, error)) << c.document.substr(0, 60);
        EXPECT_NE(error.find(c.message), std::string::npos) << "'" << c.document.substr(0, 60) << "' gave '" << error
                                                           << "'";
        // A refusal leaves no partial tree, even where elements were read before the error, as
        // with the second root.
        EXPECT_EQ(tree.Root(), PatchXmlDocument::None);
        EXPECT_EQ(tree.Size(), 0u);
    }
}

// The bound is inclusive: 32 levels parse, while the 33 in the test above are refused.
TEST(PatchXmlDocument, AcceptsTheDeepestNestingAllowed)
{
    PatchXmlDocument tree;
    std::string error;
    EXPECT_TRUE(tree.Parse(Nested(PatchXmlDocument::MaxDepth), error)) << error;
}

// The root and its MaxElements children make 400,001 elements, one too many. At 4 bytes a child
// the document is about 1.6 MB and two levels deep, so neither the size nor the depth bound can
// refuse it first.
TEST(PatchXmlDocument, RefusesMoreElementsThanTheBound)
{
    std::string doc = "<cereal>";
    for (std::size_t i = 0; i < PatchXmlDocument::MaxElements; ++i)
        doc += "<a/>";
    doc += "</cereal>";
    PatchXmlDocument tree;
    std::string error;
    EXPECT_FALSE(tree.Parse(doc, error));
    EXPECT_NE(error.find("more than 400000 elements"), std::string::npos) << error;
}

} // namespace
} // namespace ZunoCtrl
