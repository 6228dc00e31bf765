/*
 * Tests a layer over libxml2 that parses documents, reads attributes with fallbacks, walks trees
 * and writes files. Reading returns the root node, or null on failure, and the tests free the
 * whole tree through root->doc. The writer keeps track of open elements, and once a call breaks
 * the nesting it stays invalid and refuses to save.
 */
#include "scene/xml.h"

#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "testing/comma_locale.h"
#include "testing/counting_alloc.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

std::string ReadWrittenXml(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Asks libxml2 which allocation functions it holds, then parses a document to see them at work.
TEST(XmlSetUp, LibxmlAllocatesThroughTheKitHooks) {
    ASSERT_TRUE(FbxXmlSetUp());
    xmlFreeFunc freeFunc = nullptr;
    xmlMallocFunc mallocFunc = nullptr, atomicFunc = nullptr;
    xmlReallocFunc reallocFunc = nullptr;
    xmlStrdupFunc strdupFunc = nullptr;
    xmlGcMemGet(&freeFunc, &mallocFunc, &atomicFunc, &reallocFunc, &strdupFunc);
    EXPECT_EQ(freeFunc, &FbxFree);
    EXPECT_EQ(mallocFunc, &FbxMalloc);
    EXPECT_EQ(atomicFunc, &FbxMalloc);
    EXPECT_EQ(reallocFunc, &FbxRealloc);
    EXPECT_EQ(strdupFunc, &FbxStrDup);

    testing::CountingAllocator counter;
    // Taken after the set-up, so that what the set-up keeps is not counted against the document.
    const long before = counter.Live();
    xmlNode* root = FbxXmlReadMemory("<a x='1'><b/></a>", 0);
    ASSERT_NE(root, nullptr);
    // Without this check the balance below would also hold if libxml2 had bypassed the counter.
    EXPECT_GT(counter.Requests(), 0);
    FbxXmlFreeDocument(root->doc);
    EXPECT_EQ(counter.Live(), before);
}

// The file exists and the flags ask for entities to be substituted, so its text can be absent only
// because loading was refused. The document must still parse.
TEST(XmlRead, ExternalEntitiesAreNeverLoaded) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    {
        std::ofstream secret(scratch.At("secret.txt"));
        secret << "SECRET";
    }
    const std::string text = "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + scratch.At("secret.txt") +
                             "\">]><a>&e;</a>";
    xmlNode* root = FbxXmlReadMemory(text.c_str(), XML_PARSE_NOENT | XML_PARSE_DTDLOAD);
    ASSERT_NE(root, nullptr);
    xmlChar* content = xmlNodeGetContent(root);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content)).find("SECRET"), std::string::npos);
    // The content is a copy that belongs to the caller, separate from the document.
    xmlFree(content);
    FbxXmlFreeDocument(root->doc);
}

// The message is expected on standard output, which is captured around the call. The second read
// fails on a mismatched tag, and its flag keeps libxml2 from reporting that.
TEST(XmlRead, MissingFilePrintsTheErrorLine) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(FbxXmlReadFile("/nonexistent/orvan.xml", 0), nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error: Cannot read file /nonexistent/orvan.xml\n");
    EXPECT_EQ(FbxXmlReadMemory("<a><b></a>", XML_PARSE_NOERROR), nullptr);
}

TEST(XmlAttributes, ConversionsAndDefaults) {
    // In a locale with a decimal comma, a locale-dependent conversion would stop at the point and
    // read "2.5" as 2.
    const testing::ScopedCommaLocale comma;
    xmlNode* root = FbxXmlReadMemory(
        "<a yes='YES' dis='Disabled' one='1' n='12ab' letters='ab' f='2.5' big='99999999999'/>", 0);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(FbxXmlGetAttributeBool(root, "yes", false));
    EXPECT_FALSE(FbxXmlGetAttributeBool(root, "dis", true));
    // "1" is not taken as a boolean word, so both calls return their default.
    EXPECT_TRUE(FbxXmlGetAttributeBool(root, "one", true));
    EXPECT_FALSE(FbxXmlGetAttributeBool(root, "one", false));
    EXPECT_FALSE(FbxXmlGetAttributeBool(root, "absent", false));
    // Leading digits are enough, so "12ab" gives 12. Text without any gives the default, and a
    // value too large for an int is capped at INT32_MAX.
    EXPECT_EQ(FbxXmlGetAttributeInt(root, "n", -1), 12);
    EXPECT_EQ(FbxXmlGetAttributeInt(root, "letters", -1), -1);
    EXPECT_EQ(FbxXmlGetAttributeInt(root, "big", -1), INT32_MAX);
    EXPECT_FLOAT_EQ(FbxXmlGetAttributeFloat(root, "f", 0.0f), 2.5f);
    EXPECT_FLOAT_EQ(FbxXmlGetAttributeFloat(root, "letters", 7.0f), 7.0f);
    EXPECT_STREQ(FbxXmlGetAttribute(root, "absent", "dflt").Buffer(), "dflt");
    EXPECT_STREQ(FbxXmlGetAttribute(root, "absent").Buffer(), "");
    EXPECT_TRUE(FbxXmlSetAttribute(root, "absent", "now"));
    EXPECT_STREQ(FbxXmlGetAttribute(root, "absent").Buffer(), "now");
    EXPECT_FALSE(FbxXmlHasAttribute(nullptr, "yes"));
    FbxXmlFreeDocument(root->doc);
}

// Returning false keeps the walk out of the children of b. Nodes that are not elements are passed
// over without being recorded.
bool RecordAndPruneB(xmlNode* node, void* user) {
    auto& visited = *static_cast<std::vector<std::string>*>(user);
    if (node->type != XML_ELEMENT_NODE) return true;
    visited.push_back(reinterpret_cast<const char*>(node->name));
    return !FbxXmlIsElementNamed(node, "b");
}

TEST(XmlWalk, FalsePrunesOnlyTheSubtree) {
    xmlNode* root = FbxXmlReadMemory("<a><b><inner/></b><c><d/></c></a>", 0);
    ASSERT_NE(root, nullptr);
    std::vector<std::string> visited;
    // The walk reports success although the callback returned false at b. Only "inner" is missing;
    // the sibling c and its child are still visited.
    EXPECT_TRUE(FbxXmlWalk(root, &RecordAndPruneB, &visited));
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c", "d"}));
    // FindElement includes the starting node itself, while FindChildElement looks at direct
    // children alone and so misses d.
    EXPECT_EQ(FbxXmlFindElement(root, "c"), FbxXmlFindChildElement(root, "c"));
    EXPECT_EQ(FbxXmlFindElement(root, "a"), root);
    EXPECT_EQ(FbxXmlFindChildElement(root, "d"), nullptr);
    EXPECT_FALSE(FbxXmlWalk(nullptr, &RecordAndPruneB, &visited));
    FbxXmlFreeDocument(root->doc);
}

// AddElement opens and closes b in one call, so the two EndElement calls close c and a. Quotes are
// escaped in the attribute, and the two-byte UTF-8 character is written unchanged.
TEST(XmlWriter, SavesEscapedIndentedUtf8) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    FbxXmlWriter writer;
    EXPECT_TRUE(writer.BeginElement("a"));
    EXPECT_TRUE(writer.AddAttribute("x", "1 & \"2\""));
    EXPECT_TRUE(writer.AddElement("b", "t & u < v \xC3\xA9"));
    EXPECT_TRUE(writer.BeginElement("c"));
    EXPECT_TRUE(writer.AddText("w<"));
    EXPECT_TRUE(writer.EndElement());
    EXPECT_TRUE(writer.EndElement());
    const std::string path = scratch.At("out.xml");
    ASSERT_TRUE(writer.Save(path.c_str()));
    EXPECT_EQ(ReadWrittenXml(path),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<a x=\"1 &amp; &quot;2&quot;\">\n"
              "  <b>t &amp; u &lt; v \xC3\xA9</b>\n"
              "  <c>w&lt;</c>\n"
              "</a>\n");
}

TEST(XmlWriter, InvalidSequencesStayInvalid) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string path = scratch.At("never.xml");
    {
        FbxXmlWriter writer;
        EXPECT_TRUE(writer.BeginElement("a"));
        EXPECT_TRUE(writer.BeginElement("b"));
        EXPECT_TRUE(writer.EndElement());
        EXPECT_TRUE(writer.EndElement());
        // Nothing is open any more, so this call makes the writer invalid for good, and later
        // calls fail as well.
        EXPECT_FALSE(writer.EndElement());
        EXPECT_FALSE(writer.IsValid());
        EXPECT_FALSE(writer.BeginElement("c"));
        EXPECT_FALSE(writer.Save(path.c_str()));
    }
    {
        FbxXmlWriter writer;
        EXPECT_FALSE(writer.AddAttribute("x", "1"));
        EXPECT_FALSE(writer.IsValid());
    }
    {
        FbxXmlWriter writer;
        // Saving too early fails without making the writer invalid.
        EXPECT_FALSE(writer.Save(path.c_str()));  // no root yet
        EXPECT_TRUE(writer.IsValid());
    }
    // Both failed saves used this path, and neither may have left a file behind.
    std::ifstream in(path);
    EXPECT_FALSE(in.good());
}

}  // namespace
}  // namespace orvan
