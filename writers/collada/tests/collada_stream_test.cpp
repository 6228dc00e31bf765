#include "writers/collada/collada_stream.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/file.h"
#include "testing/scratch_files.h"
#include "writers/collada/collada_text.h"

namespace orvan {
namespace {

// A text that writes its fixed bytes.
class FixedText final : public ColladaStreamedText {
public:
    explicit FixedText(const char* text) : mText(text) {}
    bool Write(ColladaStreamOutput& out) const override {
        out.Put(mText.data(), mText.size());
        return !out.Failed();
    }

private:
    std::string mText;
};

// The bytes of `input` passed through `streams` cut at `cut` (none when
// past the end), as the file gets them; "FAILED" when a pass failed.
std::string Passed(ColladaStreams& streams, const std::string& input, size_t cut) {
    testing::ScratchTree folder;
    const std::string path = folder.At("out.txt");
    FbxFile file;
    if (!file.Open(path.c_str(), FbxFile::eCreateWriteOnly)) return "NOT OPENED";
    bool passed;
    {
        ColladaStreamOutput out(&file);
        const size_t first = cut < input.size() ? cut : input.size();
        passed = streams.Pass(out, input.data(), first) &&
                 streams.Pass(out, input.data() + first, input.size() - first) && out.Flush() && streams.Finished();
    }
    if (!file.Close()) return "NOT CLOSED";
    return passed ? testing::ScratchTree::ReadAbsolute(path) : "FAILED";
}

TEST(ColladaStreamsTest, ReferencesBecomeTheirTextsWhereverTheOutputIsCut) {
    ColladaStreams streams;
    xmlNode* first = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("p"));
    xmlNode* second = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("v"));
    ASSERT_EQ(streams.Place(first, FbxConstructNew<FixedText>("1 2 3")), first);
    ASSERT_EQ(streams.Place(second, FbxConstructNew<FixedText>("\n4.500000")), second);
    // The tree holds the references the output is scanned for.
    ASSERT_TRUE(first->children && first->children->type == XML_ENTITY_REF_NODE);
    EXPECT_STREQ(reinterpret_cast<const char*>(first->children->name), "_0");
    EXPECT_STREQ(reinterpret_cast<const char*>(second->children->name), "_1");
    xmlFreeNode(first);
    xmlFreeNode(second);

    // The library's own escapes go through as they are.
    const std::string input = "<a n=\"&amp;&#10;\">&lt;&_0;</a><b>&_1;&gt;&#x9;</b>";
    const std::string expected = "<a n=\"&amp;&#10;\">&lt;1 2 3</a><b>\n4.500000&gt;&#x9;</b>";
    for (size_t cut = 0; cut <= input.size(); ++cut) EXPECT_EQ(Passed(streams, input, cut), expected) << cut;
}

TEST(ColladaStreamsTest, AReferenceToNoTextOrCutShortFailsTheOutput) {
    for (const char* input : {"<a>&_1;</a>", "<a>&_0x;</a>", "<a>&_0"}) {
        ColladaStreams streams;
        xmlNode* element = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("p"));
        ASSERT_EQ(streams.Place(element, FbxConstructNew<FixedText>("x")), element);
        xmlFreeNode(element);
        EXPECT_EQ(Passed(streams, input, 100), "FAILED") << input;
        // A null element frees the text and places nothing.
        EXPECT_EQ(streams.Place(nullptr, FbxConstructNew<FixedText>("y")), nullptr);
    }
}

// Every real as "%f" through the kit's formatter, the road of the document's
// small texts, against the streamed texts' own formatter.
TEST(ColladaStreamsTest, RealsAreWrittenAsTheFormatterWritesThem) {
    const double values[] = {0.0,     -0.0,   1.0,       -1.5,          0.0000005, 0.0000015, 123456.7890125,
                             1e15,    -1e16,  1e20,      1.7976931348623157e308, 5e-324, 2.5e-7, 999999.9999995};
    for (double value : values) {
        ColladaText text;
        text.AppendReal(value);
        char out[kColladaRealRoom];
        const std::string streamed(out, ColladaFormatReal(out, value));
        EXPECT_EQ(streamed, text.Text()) << value;
    }
}

}  // namespace
}  // namespace orvan
