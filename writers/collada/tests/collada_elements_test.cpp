/*
 * Checks the helpers that build COLLADA elements, along with the text buffer and the file URI
 * conversion, mainly by comparing their output with literal strings. The plain tests need no XML
 * tree; the fixture's tests hang elements under a fresh detached root and read them back through
 * Children(), which runs Dump() on each child in order. Those comparisons are exact, so attribute
 * order, line breaks and the six decimals of reals are all under test, and a change to a helper's
 * layout must be matched here. Other tests use the returned node pointers or read libxml's tree
 * directly.
 */
#include "writers/collada/collada_elements.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "core/affine_matrix.h"
#include "core/string_list.h"
#include "core/vector.h"
#include "object/value_types.h"
#include "writers/collada/collada_text.h"

namespace orvan {
namespace {

// The element as the library serialises it, unformatted.
std::string Dump(xmlNode* node) {
    xmlBuffer* buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node ? node->doc : nullptr, node, 0, 0);
    // The content pointer belongs to the buffer, so the text is copied out before the buffer is
    // freed.
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return text;
}

// A detached root the helpers build under; freed with everything in it.
class ColladaElementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRoot = ColladaNewElement("root");
        ASSERT_NE(mRoot, nullptr);
    }
    // Runs even when the assertion in SetUp() fails; xmlFreeNode() accepts the null root left by
    // that.
    void TearDown() override { xmlFreeNode(mRoot); }
    // Joins the children without the root's own tag, so expected strings list only what the
    // helpers added.
    std::string Children() {
        std::string text;
        for (xmlNode* child = mRoot->children; child; child = child->next) text += Dump(child);
        return text;
    }
    xmlNode* mRoot = nullptr;
};

TEST(ColladaTextTest, LayoutsOfValueLists) {
    std::vector<double> seventeen;
    // Multiples of one half are exact in binary, so the expected text involves no rounding.
    for (int i = 0; i < 17; ++i) seventeen.push_back(i * 0.5);
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += (i ? " " : "") + std::to_string(i * 0.5);
    {
        ColladaText text;
        // One newline opens the text and another precedes each row of sixteen: values 0 to 15
        // follow "\n\n", and the seventeenth, 16 * 0.5 = 8, starts a second row. With no values
        // only the opening newline remains.
        text.AppendLines(seventeen.data(), 17);
        EXPECT_EQ(text.Text(), "\n\n" + sixteen + "\n8.000000");
    }
    {
        ColladaText text;
        text.AppendLines(nullptr, 0);
        EXPECT_STREQ(text.Text(), "\n");
    }
    {
        // Large and negative values keep every digit, never an exponent.
        ColladaText text;
        // Six decimals are fixed: 0.0000004 is less than half of the last one and is written as
        // zero, while 1e20 is exact in a double and prints as a one and twenty zeros.
        const double values[] = {-0.25, 1e20, 0.0000004};
        text.AppendReals(values, 3, ",");
        EXPECT_STREQ(text.Text(), "-0.250000,100000000000000000000.000000,0.000000");
    }
    {
        // Growing past several doublings keeps what came first.
        ColladaText text;
        std::string expected;
        for (int i = 0; i < 500; ++i) {
            text.Append("abc ");
            expected += "abc ";
        }
        EXPECT_FALSE(text.Failed());
        EXPECT_EQ(text.Text(), expected);
    }
}

// Texture files as URI references, as readers resolve them.
TEST(ColladaFileUriTest, PathsBecomeUriReferences) {
    // Both drive spellings, "C|" and "C:", end as "C:", and the letter keeps its case. A server
    // share becomes the URI's host, and relative paths stay relative. Escaping works on bytes, so
    // the two bytes of an accented letter give two escapes, and a bar that does not follow a drive
    // letter is escaped as %7C.
    const struct {
        const char* file;
        const char* uri;
    } kCases[] = {
        {"C|/maps/a.png", "file:///C:/maps/a.png"},
        {"C:\\maps\\a.png", "file:///C:/maps/a.png"},
        {"d:/My Maps/a b.png", "file:///d:/My%20Maps/a%20b.png"},
        {"\\\\server\\share\\a.png", "file://server/share/a.png"},
        {"/maps/grain.png", "file:///maps/grain.png"},
        {"maps\\body\\tattoo.png", "maps/body/tattoo.png"},
        {"wood.png", "wood.png"},
        {"ab:c.png", "./ab:c.png"},  // not the scheme "ab"
        {"tex#1 50%.png", "tex%231%2050%25.png"},
        {"caf\xc3\xa9|x.png", "caf%C3%A9%7Cx.png"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        EXPECT_STREQ(ColladaFileUri(c.file).Buffer(), c.uri);
    }
}

TEST_F(ColladaElementsTest, TextChildrenAttributesAndParams) {
    ColladaAddTextChild(mRoot, "author", "A & B <x>");
    ColladaAddTextChild(mRoot, "empty", "");
    // The double, float and int overloads are each exercised: reals get six decimals, integers
    // none.
    ColladaAddTextChild(mRoot, "real", 0.1);
    ColladaAddTextChild(mRoot, "single", 2.5f);
    ColladaAddTextChild(mRoot, "integer", -12);
    ColladaAddAttribute(ColladaAddEmptyChild(mRoot, "a"), "count", 3);
    ColladaAddFloatParam(mRoot, "intensity", 1.5);
    FbxDouble3 color;
    color.Set(0.5, 0.25, 1.0);
    // Three components go in and four come out: the helper adds 1.000000 as the last.
    ColladaAddColorParam(mRoot, "diffuse", color);
    // An offset of -1 leaves that attribute out while set 0 is still written. The next call has
    // offset 0 and leaves the set to its default, which writes none; a null source drops the
    // source attribute.
    ColladaAddInput(mRoot, "POSITION", "mesh-POSITION", -1, 0);
    ColladaAddInput(mRoot, "VERTEX", "mesh-VERTEX", 0);
    ColladaAddInput(mRoot, "NORMAL", nullptr);
    EXPECT_EQ(Children(),
              "<author>A &amp; B &lt;x&gt;</author><empty/><real>0.100000</real><single>2.500000</single>"
              "<integer>-12</integer><a count=\"3\"/>"
              "<intensity><float sid=\"intensity\">1.500000</float></intensity>"
              "<diffuse><color sid=\"diffuse\">0.500000 0.250000 1.000000 1.000000</color></diffuse>"
              "<input semantic=\"POSITION\" set=\"0\" source=\"#mesh-POSITION\"/>"
              "<input semantic=\"VERTEX\" offset=\"0\" source=\"#mesh-VERTEX\"/>"
              "<input semantic=\"NORMAL\"/>");
    // The text is kept literally: the entity appears only when saved.
    EXPECT_STREQ(reinterpret_cast<const char*>(mRoot->children->children->content), "A & B <x>");
}

// A host's names are not always UTF-8: the document stays well-formed.
TEST_F(ColladaElementsTest, BytesXmlCannotHoldBecomeQuestionMarks) {
    const struct {
        const char* text;
        const char* written;
    } kCases[] = {
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xff\xfe\xc3\x28.fbx",
         "???"
         "(.fbx"},                // broken sequences
        {"latin\xe9", "latin?"},  // Latin-1, cut short at the end
        {"a\x01"
         "b\tc\x1f",
         "a?b\tc?"},                                  // controls XML forbids even escaped
        {"\xc0\xaf\xed\xa0\x80", "?????"},            // an overlong slash, a surrogate
        {"\xef\xbf\xbf\xf4\x90\x80\x80", "???????"},  // U+FFFF, past U+10FFFF
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.written);
        // Children pile up under the one root, so each case is checked through the returned
        // pointer. The same text goes in as content and as an attribute, since both must be
        // filtered alike.
        xmlNode* child = ColladaAddTextChild(mRoot, "t", c.text);
        ASSERT_NE(ColladaAddAttribute(child, "id", c.text), nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(child->children->content), c.written);
        EXPECT_STREQ(ColladaGetAttribute(child, "id").Buffer(), c.written);
    }
}

TEST_F(ColladaElementsTest, NullParentsAndNamesMakeNothing) {
    EXPECT_EQ(ColladaAddTextChild(nullptr, "a", "b"), nullptr);
    EXPECT_EQ(ColladaAddTextChild(mRoot, nullptr, "b"), nullptr);
    EXPECT_EQ(ColladaAddAttribute(nullptr, "a", "b"), nullptr);
    EXPECT_EQ(ColladaAddEmptyChild(nullptr, "a"), nullptr);
    EXPECT_EQ(ColladaAddFloatParam(nullptr, "a", 1.0), nullptr);
    EXPECT_EQ(ColladaAddArray(nullptr, "float", "", "x", 0), nullptr);
    // A positive count with no data is refused, unlike a count of 0 with valid data, which still
    // yields a complete source in ArraysAndSources.
    EXPECT_EQ(ColladaAddVector3Source(mRoot, "v", nullptr, 2), nullptr);
    EXPECT_EQ(ColladaAddFloatSource(mRoot, "f", FbxStringList(), nullptr, -1, true), nullptr);
    // Three of the calls had a valid parent, so this also shows that a refused call leaves no
    // half-built element behind.
    EXPECT_EQ(mRoot->children, nullptr);
}

TEST_F(ColladaElementsTest, MatrixIsWrittenColumnByColumn) {
    FbxAffineMatrix matrix;
    // The translation sits in the last row; written by columns, its 1, 2 and 3 become the 4th, 8th
    // and 12th numbers.
    matrix.SetRow(3, FbxVector4(1.0, 2.0, 3.0, 1.0));
    const FbxString text = ColladaMatrixToText(matrix);
    EXPECT_STREQ(text.Buffer(),
                 "1.000000 0.000000 0.000000 1.000000 0.000000 1.000000 0.000000 2.000000 "
                 "0.000000 0.000000 1.000000 3.000000 0.000000 0.000000 0.000000 1.000000\n");
    // The source lays its numbers out differently from ColladaMatrixToText(): two newlines in
    // front and none at the end. One matrix counts as 16 reals in the array but as 1 item of
    // stride 16 in the accessor.
    ColladaAddMatrixSource(mRoot, "m", &matrix, 1);
    EXPECT_EQ(Children(),
              "<source id=\"m\"><float_array id=\"m-array\" count=\"16\">\n\n"
              "1.000000 0.000000 0.000000 1.000000 0.000000 1.000000 0.000000 2.000000 "
              "0.000000 0.000000 1.000000 3.000000 0.000000 0.000000 0.000000 1.000000</float_array>"
              "<technique_common><accessor source=\"#m-array\" count=\"1\" stride=\"16\">"
              "<param type=\"float4x4\"/></accessor></technique_common></source>");
}

TEST_F(ColladaElementsTest, ArraysAndSources) {
    ColladaAddArray(mRoot, "int", "1 2", "i", 2);
    // A type without an array element of its own falls back to a plain "array" that carries the
    // type as an attribute.
    ColladaAddArray(mRoot, "foo", "x", "f", 1);
    // The fourth component is dropped, so two vectors make 2 * 3 = 6 reals, one vector a line.
    const FbxVector4 vectors[] = {FbxVector4(1.0, 2.0, 3.0, 0.0), FbxVector4(-1.0, 0.5, 0.0, 0.0)};
    ColladaAddVector3Source(mRoot, "p", vectors, 2);
    ColladaAddVector3Source(mRoot, "none", vectors, 0);
    EXPECT_EQ(Children(),
              "<int_array id=\"i\" count=\"2\">1 2</int_array>"
              "<array type=\"foo\" id=\"f\" count=\"1\">x</array>"
              "<source id=\"p\"><float_array id=\"p-array\" count=\"6\">\n"
              "1.000000 2.000000 3.000000\n-1.000000 0.500000 0.000000\n</float_array>"
              "<technique_common><accessor source=\"#p-array\" count=\"2\" stride=\"3\">"
              "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
              "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
              "<source id=\"none\"><float_array id=\"none-array\" count=\"0\">\n</float_array>"
              "<technique_common><accessor source=\"#none-array\" count=\"0\" stride=\"3\">"
              "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
              "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>");
}

TEST_F(ColladaElementsTest, FloatSourceHasOneAccessorPerName) {
    const double values[] = {1, 2, 3, 4, 5, 6};
    FbxStringList names;
    ASSERT_GE(names.Add("A"), 0);
    ASSERT_GE(names.Add("B"), 0);
    // Six values shared by two names give each accessor a count of 6 / 2 = 3 and a stride of 2.
    ColladaAddFloatSource(mRoot, "s", names, values, 6, true);
    FbxStringList single;
    ASSERT_GE(single.Add(""), 0);
    // The last argument chooses between technique_common and a technique with a profile. With a
    // single name the stride is left out.
    ColladaAddFloatSource(mRoot, "t", single, values, 2, false);
    // An empty name list still gets one accessor, with an unnamed parameter.
    ColladaAddFloatSource(mRoot, "u", FbxStringList(), values, 1, true);
    EXPECT_EQ(
        Children(),
        "<source id=\"s\"><float_array id=\"s-array\" count=\"6\">\n\n"
        "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000</float_array><technique_common>"
        "<accessor source=\"#s-array\" count=\"3\" stride=\"2\"><param name=\"A\" type=\"float\"/></accessor>"
        "<accessor source=\"#s-array\" count=\"3\" stride=\"2\"><param name=\"B\" type=\"float\"/></accessor>"
        "</technique_common></source>"
        "<source id=\"t\"><float_array id=\"t-array\" count=\"2\">\n\n1.000000 2.000000</float_array>"
        "<technique profile=\"SORN\"><accessor source=\"#t-array\" count=\"2\"><param type=\"float\"/>"
        "</accessor></technique></source>"
        "<source id=\"u\"><float_array id=\"u-array\" count=\"1\">\n\n1.000000</float_array>"
        "<technique_common><accessor source=\"#u-array\" count=\"1\"><param type=\"float\"/></accessor>"
        "</technique_common></source>");
}

TEST_F(ColladaElementsTest, NameSourceWrapsPastSeventyCharacters) {
    // " LINEAR STEP" takes 12 characters, and a space with the 62 x's would make 75, so a newline
    // replaces that space. The new line then holds 62 + 7 = 69 characters with " BEZIER" and stays
    // whole.
    FbxString names[] = {"LINEAR", "STEP", FbxString('x', 62), "BEZIER"};
    ColladaAddNameSource(mRoot, "n", names, 4, "name", true);
    EXPECT_EQ(Children(),
              "<source id=\"n\"><Name_array id=\"n-array\" count=\"4\">\n LINEAR STEP\n" +
                  std::string(62, 'x') +
                  " BEZIER</Name_array><technique_common><accessor source=\"#n-array\" count=\"4\">"
                  "<param type=\"name\"/></accessor></technique_common></source>");
}

TEST_F(ColladaElementsTest, Lookups) {
    // ColladaAddAttribute() returns the element it was given, not the attribute, which lets the
    // calls nest.
    xmlNode* first = ColladaAddAttribute(ColladaAddEmptyChild(mRoot, "node"), "id", "a");
    ColladaAddTextChild(mRoot, "other", "x");
    xmlNode* second = ColladaAddAttribute(ColladaAddEmptyChild(mRoot, "node"), "sid", "b");
    xmlNode* third = ColladaAddEmptyChild(mRoot, "node");
    EXPECT_EQ(ColladaFindChild(mRoot, "node"), first);
    // The search resumes after the given child, and passes over "other" on its way to the second
    // match.
    EXPECT_EQ(ColladaFindChild(mRoot, "node", first), second);
    EXPECT_EQ(ColladaFindChild(mRoot, "missing"), nullptr);
    EXPECT_EQ(ColladaFindChild(nullptr, "node"), nullptr);
    FbxArray<xmlNode*> nodes;
    ASSERT_TRUE(ColladaFindChildren(mRoot, "node", nodes));
    ASSERT_EQ(nodes.GetCount(), 3);
    EXPECT_EQ(nodes[2], third);
    EXPECT_EQ(ColladaFindChildByAttribute(mRoot, "id", "a"), first);
    // Children without the attribute are compared through the fallback only.
    EXPECT_EQ(ColladaFindChildByAttribute(mRoot, "id", "b"), nullptr);
    // The first node's id is "a", so it does not match. "other" has no id, takes the fallback "z"
    // and wins as the earliest such child, although the later nodes lack an id too.
    EXPECT_EQ(ColladaFindChildByAttribute(mRoot, "id", "z", "z"), ColladaFindChild(mRoot, "other"));
    EXPECT_STREQ(ColladaGetAttribute(second, "sid").Buffer(), "b");
    // A missing attribute and a null element both read as empty text, so callers cannot tell them
    // from an attribute that is present but empty.
    EXPECT_STREQ(ColladaGetAttribute(second, "id").Buffer(), "");
    EXPECT_STREQ(ColladaGetAttribute(nullptr, "id").Buffer(), "");
}

}  // namespace
}  // namespace orvan
