/*
 * Checks how an option tree is written to an XML preset and read back. The fixture builds two
 * like-named trees under one manager: tests change and write the source tree, then read a file
 * into the target tree and inspect the result there. Some tests parse the written file directly,
 * and others feed the reader text typed by hand. Files live in a scratch folder owned by the
 * fixture. Several checks depend on what an earlier read in the same test left in the target, so
 * the order of reads matters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/scratch_folder.h"
#include "io/io_settings.h"
#include "scene/manager.h"
#include "scene/xml.h"
#include "testing/comma_locale.h"

namespace orvan {
namespace {

// The flags compared after a round trip. Other flag bits are masked off, so a difference between
// the trees there does not fail the comparison.
constexpr uint32_t kPresetFlags = kFbxPropertyUIHidden | kFbxPropertyUIDisabled | kFbxPropertyUIGroup |
                                  kFbxPropertyUIBoolGroup | kFbxPropertyUIX | kFbxPropertyUIP;

class Presets : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, so tests may use both trees without checking them.
    // TearDown still runs in that case, which is why it checks the manager for null.
    void SetUp() override {
        ASSERT_NE(mManager, nullptr);
        ASSERT_TRUE(mScratch.Ok());
        // The shared root name matters: the writer uses it as the name of the document's root
        // element.
        mSource = FbxIOSettings::Create(mManager, "IOSRoot");
        mTarget = FbxIOSettings::Create(mManager, "IOSRoot");
        ASSERT_NE(mSource, nullptr);
        ASSERT_NE(mTarget, nullptr);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = mScratch.At(name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a caller reads it.
        std::ofstream(path) << text;
        return path;
    }
    /// The element at `path` below the document's root, by element names.
    static xmlNode* Element(xmlNode* root, const std::vector<std::string>& path) {
        xmlNode* node = root;
        for (const std::string& name : path) {
            // Once a name is not found, node stays null for the rest of the path, so a missing
            // ancestor and a missing last element both give null.
            node = node ? FbxXmlFindChildElement(node, name.c_str()) : nullptr;
        }
        return node;
    }
    /// The element's attributes in file order, as name=value lines.
    static std::string Attributes(const xmlNode* node) {
        // A marker in place of an empty string lets a missing element fail as a readable text
        // mismatch, distinct from an element without attributes.
        if (!node) return "<no element>";
        std::string text;
        // Follows the parser's linked list, so comparing the result checks the order of the
        // attributes as well as their values.
        for (const xmlAttr* a = node->properties; a; a = a->next)
            text += std::string(reinterpret_cast<const char*>(a->name)) + "=" +
                    FbxXmlGetAttribute(node, reinterpret_cast<const char*>(a->name)).Buffer() + "\n";
        return text;
    }

    FbxManager* mManager = FbxManager::Create();
    testing::ScratchFolder mScratch;
    FbxIOSettings* mSource = nullptr;
    FbxIOSettings* mTarget = nullptr;
};

TEST_F(Presets, ElementAttributesByKind) {
    const FbxProperty ui = mSource->GetProperty("Export|AdvOptGrp|UI");
    const int32_t level = 5;
    const double low = 1.0, high = 9.75;
    // The upper limit has a fraction on purpose: for an Integer option 9.75 is written as max=9,
    // as the table below expects.
    mSource->AddPropertyWithMinMax(ui, "Level", FbxDataTypeInteger, "Level", &level, &low, &high);
    // The file-format groups are kept out of presets, so a time option of our own.
    FbxTime time;
    time.SetTime(0, 0, 2, 5);
    mSource->AddPropertyWithValue(ui, "When", FbxDataTypeTime, "Frame Start", &time);
    const double tenth = 0.1;
    // 0.1 has no exact binary form. The expected text 0.10000000000000001 has 17 significant
    // digits, enough to give back the same double when read.
    ASSERT_TRUE(mSource->GetProperty("Export|AdvOptGrp|Collada|FrameRate").Set(&tenth, kFbxTypeNumber, true));

    const std::string path = mScratch.At("tree.xml");
    ASSERT_TRUE(mSource->WriteXmlFile(path.c_str()));
    xmlNode* root = FbxXmlReadFile(path.c_str(), 0);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "IOSRoot");
    EXPECT_EQ(Attributes(root), "UIH=1\nUID=0\nUIG=1\nUIX=0\nUIP=0\nlbENU=IOSRoot\n");
    // The attribute set depends on the kind of option. Groups carry UIX and UIP but no dt or v; a
    // Bool adds UIBG, and UIX too when UIBG is 1; an Enum lists its items along with the selected
    // text and index; the Presets option has a dt but no v.
    const struct {
        std::vector<std::string> path;
        const char* attributes;
    } kCases[] = {
        {{"Export", "IncludeGrp", "BindPose"}, "UIH=1\nUID=0\nUIG=0\nUIBG=0\nlbENU=Bind Pose\ndt=Bool\nv=1\n"},
        {{"Export", "IncludeGrp", "Animation"},
         "UIH=0\nUID=0\nUIG=0\nUIBG=1\nUIX=0\nlbENU=Animation\ndt=Bool\nv=1\n"},
        {{"Export", "AdvOptGrp", "UI", "Level"}, "UIH=0\nUID=0\nUIG=0\nlbENU=Level\ndt=Integer\nv=5\nmin=1\nmax=9\n"},
        {{"Export", "AdvOptGrp", "Collada", "FrameRate"},
         "UIH=0\nUID=0\nUIG=0\nlbENU=Frame Rate\ndt=Number\nv=0.10000000000000001\n"},
        {{"Export", "AdvOptGrp", "Fbx", "AsciiFbx"},
         "UIH=0\nUID=0\nUIG=0\nlbENU=Type\ndt=Enum\nenumSelected=Binary\nv=0\nenumItem_0=Binary\nenumItem_1=ASCII\n"},
        {{"Export", "AdvOptGrp", "Collada"}, "UIH=1\nUID=0\nUIG=1\nUIX=0\nUIP=0\nlbENU=Collada\n"},
        {{"Export", "PresetsGrp"}, "UIH=0\nUID=0\nUIG=1\nUIX=0\nUIP=1\nlbENU=Presets\n"},
        {{"Export", "PresetsGrp", "Presets"}, "UIH=0\nUID=0\nUIG=0\nlbENU=Current Preset\ndt=Presets\n"},
        {{"Export", "FBXExtentionsKit", "FBXExtentionsKitWarning"},
         "UIH=0\nUID=0\nUIG=0\nlbENU=FBX Extensions Kit Warning\ndt=Warning\nv=Add your custom properties here.\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path.back());
        EXPECT_EQ(Attributes(Element(root, c.path)), c.attributes);
    }
    char expectedTime[100];
    // The expected text is made by the same formatting call instead of being spelled out, so this
    // case checks which time is written, not how a time looks.
    time.GetTimeString(expectedTime, sizeof(expectedTime), 5, 0, 0);
    EXPECT_EQ(Attributes(Element(root, {"Export", "AdvOptGrp", "UI", "When"})),
              std::string("UIH=0\nUID=0\nUIG=0\nlbENU=Frame Start\ndt=Time\nv=") + expectedTime + "\n");
    // Options kept out of presets, with everything below them.
    for (const std::vector<std::string>& missing :
         {std::vector<std::string>{"Export", "AdvOptGrp", "Fbx", "Password"},
          std::vector<std::string>{"Export", "AdvOptGrp", "Fbx", "VersionsUIAlias"},
          std::vector<std::string>{"Export", "FirstTimeRunNotice"},
          std::vector<std::string>{"Export", "AdvOptGrp", "FileFormat"},
          std::vector<std::string>{"Import", "AdvOptGrp", "AxisConvGrp"}}) {
        SCOPED_TRACE(missing.back());
        EXPECT_EQ(Element(root, missing), nullptr);
    }
    // Shows that the Fbx group itself was written, so the nulls for Password and VersionsUIAlias
    // above come from those options and not from a missing parent.
    EXPECT_NE(Element(root, {"Export", "AdvOptGrp", "Fbx", "ExportFileVersion"}), nullptr);
    // The elements found above belong to this document, so it is freed after the last lookup.
    FbxXmlFreeDocument(root->doc);
}

/// Every savable leaf below `option` (through savable groups only) with
/// `visit`, in tree order.
template <typename Visit>
void ForSavableLeaves(const FbxProperty& option, Visit visit) {
    for (FbxProperty child = option.GetChild(); child.IsValid(); child = child.GetSibling()) {
        // Skips the children too, since the recursion below is not reached.
        if (child.GetFlag(kFbxPropertyNotSavable)) continue;
        if (!child.GetFlag(kFbxPropertyUIGroup)) visit(child);
        // Runs for groups and other options alike: an option without the group flag is visited and
        // then searched for children of its own.
        ForSavableLeaves(child, visit);
    }
}

TEST_F(Presets, EverySavableOptionComesBack) {
    testing::ScopedCommaLocale comma;  // numbers never follow the host's locale
    // Options of kinds the default tree keeps only in groups left out of presets.
    for (FbxIOSettings* settings : {mSource, mTarget}) {
        const FbxProperty ui = settings->GetProperty("Export|AdvOptGrp|UI");
        const FbxTime zero(0);
        const double low = -2.0, high = 2.0;
        const double half = 0.5;
        settings->AddPropertyWithValue(ui, "When", FbxDataTypeTime, "When", &zero);
        settings->AddPropertyWithMinMax(ui, "Ranged", FbxDataTypeNumber, "Ranged", &half, &low, &high);
    }
    int changed = 0;
    ForSavableLeaves(mSource->GetRootProperty(), [&](FbxProperty option) {
        // Flipped before the type is looked at, so even options whose value is left alone below
        // differ from the target in one flag.
        option.ModifyFlag(kFbxPropertyUIDisabled, !option.GetFlag(kFbxPropertyUIDisabled));
        const char* type = option.GetPropertyDataType().GetName();
        const std::string name = type ? type : "";
        bool ok = true;
        if (name == "Bool") {
            ok = option.Set(!FbxPropertyGetBool(option));
        } else if (name == "Integer") {
            // No whole number maps to itself here (0 gives -7, 5 gives 8), so the new value
            // differs from the old one.
            ok = FbxPropertySetInt(option, FbxPropertyGetInt(option) * 3 - 7);
        } else if (name == "Number") {
            const double tenth = 0.1;
            ok = option.Set(&tenth, kFbxTypeNumber, true);
        } else if (name == "KString" || name == "Warning") {
            // Quotes, angle brackets and the ampersand must be escaped in an XML attribute, so
            // this text returns intact only if writer and reader agree on that.
            const FbxString text("a \"quoted\" <text> & more");
            ok = option.Set(&text, kFbxTypeKString, true);
        } else if (name == "Time") {
            FbxTime time;
            time.SetTime(0, 1, 2, 3);
            ok = FbxPropertySetTime(option, time);
        } else if (name == "Enum" || name == "Alias") {
            // The count is read after the item is added, so the new last item becomes the selected
            // one. The target lacks this item and has to gain it from the file.
            ok = option.AddEnumValue("Preset item") >= 0 && FbxPropertySetInt(option, option.GetEnumCount() - 1);
        } else {
            // Other kinds keep their value and are not counted, but the second walk still compares
            // them.
            return;
        }
        EXPECT_TRUE(ok) << option.GetHierarchicalName().Buffer();
        ++changed;
    });
    // Guards against a walk that finds few options, which would let the comparisons below pass
    // with little checked.
    EXPECT_GT(changed, 60);
    FbxProperty password = mSource->GetProperty("Export|AdvOptGrp|Fbx|Password");
    ASSERT_TRUE(password.Set(FbxString("secret")));
    mSource->SetOptionLabel(mSource->GetProperty("Export|AdvOptGrp|UI|GenerateLogData"), "Log it");

    const std::string path = mScratch.At("all.xml");
    ASSERT_TRUE(mSource->WriteXmlFile(path.c_str()));
    ASSERT_TRUE(mTarget->ReadXmlFile(path.c_str()));
    ForSavableLeaves(mSource->GetRootProperty(), [&](const FbxProperty& option) {
        const FbxString where = option.GetHierarchicalName();
        SCOPED_TRACE(where.Buffer());
        const FbxProperty read = mTarget->GetProperty(where);
        // Inside a lambda a failed ASSERT returns from the lambda alone, so the walk goes on with
        // the next option.
        ASSERT_TRUE(read.IsValid());
        EXPECT_EQ(read.GetFlags() & kPresetFlags, option.GetFlags() & kPresetFlags);
        const std::string name = option.GetPropertyDataType().GetName();
        if (name == "Number") {
            // Compared without a tolerance: the written digits must restore the very same double.
            EXPECT_EQ(FbxPropertyGetDouble(read), FbxPropertyGetDouble(option));
        } else if (name == "Time") {
            EXPECT_EQ(FbxPropertyGetTime(read), FbxPropertyGetTime(option));
        } else if (name == "Enum" || name == "Alias") {
            // Must hold before the loop, which uses the source's count to index the target's
            // items.
            ASSERT_EQ(read.GetEnumCount(), option.GetEnumCount());
            for (int i = 0; i < option.GetEnumCount(); ++i) EXPECT_STREQ(read.GetEnumValue(i), option.GetEnumValue(i));
            EXPECT_EQ(FbxPropertyGetInt(read), FbxPropertyGetInt(option));
        } else {
            // The remaining kinds, Bool and Integer among them, are compared by their text form.
            FbxString a, b;
            option.Get(&a, kFbxTypeKString);
            read.Get(&b, kFbxTypeKString);
            EXPECT_STREQ(b, a);
        }
        EXPECT_EQ(mTarget->GetLocalizedLabel(read), mSource->GetLocalizedLabel(option));
    });
    EXPECT_EQ(mTarget->GetLocalizedLabel(mTarget->GetProperty("Export|AdvOptGrp|UI|GenerateLogData")), "Log it");
    // The fallback "?" differs from the expected empty text, so a lookup that failed could not
    // pass. The same trick is used with the fallbacks in the tests below.
    EXPECT_EQ(mTarget->GetStringProp("Export|AdvOptGrp|Fbx|Password", "?"), "");
    EXPECT_EQ(mTarget->GetDoubleProp("Export|AdvOptGrp|Collada|FrameRate", 0.0), 0.1);
}

TEST_F(Presets, HandWrittenPresets) {
    const std::string preset = Write("hand.xml",
                                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                     "<IOSRoot lbENU=\"Root label\" UIH=\"0\">\n"
                                     "  <Export UIG=\"true\">\n"
                                     "    <AdvOptGrp>\n"
                                     "      <Fbx>\n"
                                     "        <AsciiFbx dt=\"Enum\" v=\"0\" enumSelected=\"ASCII\" enumItem_0=\"binary\""
                                     " enumItem_1=\"ASCII\" enumItem_2=\"Text\"/>\n"
                                     "        <Password dt=\"KString\" v=\"planted\"/>\n"
                                     "        <Password_Enable dt=\"Bool\" v=\"1\"/>\n"
                                     "        <Missing dt=\"Bool\" v=\"1\"><Deeper/></Missing>\n"
                                     "      </Fbx>\n"
                                     "      <UI UIH=\"1\" UIP=\"yes\">\n"
                                     "        <GenerateLogData dt=\"Bool\" v=\"true\"/>\n"
                                     "      </UI>\n"
                                     "    </AdvOptGrp>\n"
                                     "    <PlugInGrp><PlugInUIWidth dt=\"Integer\" v=\" +12x\" min=\"2.9\"/>"
                                     "<PluginProductFamily v=\"undeclared type is text\"/></PlugInGrp>\n"
                                     "  </Export>\n"
                                     "</IOSRoot>\n");
    ASSERT_TRUE(mTarget->ReadXmlFile(preset.c_str()));
    EXPECT_FALSE(mTarget->GetProperty("Export").GetFlag(kFbxPropertyUIGroup));  // only "1" sets a flag
    const FbxProperty ascii = mTarget->GetProperty("Export|AdvOptGrp|Fbx|AsciiFbx");
    ASSERT_EQ(ascii.GetEnumCount(), 3);  // "binary" is "Binary" in another case
    // The list starts as Binary and ASCII. The first two items of the file match those, so just
    // "Text" is appended, at index 2.
    EXPECT_STREQ(ascii.GetEnumValue(2), "Text");
    EXPECT_EQ(FbxPropertyGetInt(ascii), 1);  // the selected text wins over "v"
    // The file gives values for both options, yet neither is applied: options kept out of presets
    // are skipped when reading as well as when writing.
    EXPECT_EQ(mTarget->GetStringProp("Export|AdvOptGrp|Fbx|Password", "?"), "");
    EXPECT_FALSE(mTarget->GetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", true));
    // An unknown element adds no option and does not stop the read, as the UI group after it is
    // still applied.
    EXPECT_FALSE(mTarget->GetProperty("Export|AdvOptGrp|Fbx|Missing").IsValid());
    EXPECT_TRUE(mTarget->GetProperty("Export|AdvOptGrp|UI").GetFlag(kFbxPropertyUIHidden));
    EXPECT_FALSE(mTarget->GetProperty("Export|AdvOptGrp|UI").GetFlag(kFbxPropertyUIP));
    // This option starts out true, so the unrecognised text switches it off instead of being
    // ignored.
    EXPECT_FALSE(mTarget->GetBoolProp("Export|AdvOptGrp|UI|GenerateLogData", true));  // "true" is not "1"
    const FbxProperty width = mTarget->GetProperty("Export|PlugInGrp|PlugInUIWidth");
    // Leading space and a plus sign are accepted and reading stops at the first non-digit, so "
    // +12x" gives 12. The limit "2.9" loses its fraction in the same integer option.
    EXPECT_EQ(FbxPropertyGetInt(width), 12);
    EXPECT_EQ(width.GetMinLimit(), 2.0);
    EXPECT_EQ(mTarget->GetStringProp("Export|PlugInGrp|PluginProductFamily", "?"), "undeclared type is text");
    EXPECT_TRUE(mTarget->GetRootProperty().GetFlag(kFbxPropertyUIHidden));  // the root element's flags are not read
    // A branch preset's top element gives its option the English label, and nothing else.
    const std::string top = Write("top.xml", "<Export lbENU=\"Exports\" UIG=\"0\" UIH=\"1\"/>");
    ASSERT_TRUE(mTarget->ReadXmlFile(top.c_str()));
    EXPECT_EQ(mTarget->GetLocalizedLabel(mTarget->GetProperty("Export")), "Exports");
    EXPECT_FALSE(mTarget->GetProperty("Export").GetFlag(kFbxPropertyUIHidden));

    // Entities are never expanded: a declared one stays a reference, and an
    // external one makes the preset unreadable.
    const std::string entities = Write(
        "entities.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE IOSRoot [<!ENTITY x \"expanded\">]>\n"
                        "<IOSRoot><Export><PlugInGrp><PluginProductFamily dt=\"KString\" v=\"&x;\"/>"
                        "</PlugInGrp></Export></IOSRoot>\n");
    ASSERT_TRUE(mTarget->ReadXmlFile(entities.c_str()));
    EXPECT_EQ(mTarget->GetStringProp("Export|PlugInGrp|PluginProductFamily", "?"), "&x;");
    // The external entity points at a file that exists, so the refusal below cannot be put down to
    // a missing file.
    const std::string secret = Write("secret.txt", "do not read");
    const std::string external = Write(
        "external.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE IOSRoot [<!ENTITY file SYSTEM \"file://" + secret +
                            "\">]>\n<IOSRoot><Export><PlugInGrp><PresetSelected dt=\"KString\" v=\"a&file;b\"/>"
                            "<PluginProductFamily dt=\"KString\" v=\"changed\"/></PlugInGrp></Export></IOSRoot>\n");
    EXPECT_FALSE(mTarget->ReadXmlFile(external.c_str()));
    EXPECT_EQ(mTarget->GetStringProp("Export|PlugInGrp|PresetSelected", "?"), "");
    // Still the text from the previous preset. This element has no entity in it, so its old value
    // shows that the file was refused as a whole, not applied in part.
    EXPECT_EQ(mTarget->GetStringProp("Export|PlugInGrp|PluginProductFamily", "?"), "&x;");
}

TEST_F(Presets, BranchesApplyFromTheirTopGroupOnly) {
    ASSERT_TRUE(mSource->SetBoolProp("Export|IncludeGrp|EmbedTextureGrp|EmbedTexture", true));
    const std::string branch = mScratch.At("export.xml");
    const std::string deeper = mScratch.At("deeper.xml");
    ASSERT_TRUE(mSource->WriteXmlFileBranch(branch.c_str(), "Export"));
    // A branch path may also begin with the root's name; the call above leaves it out.
    ASSERT_TRUE(mSource->WriteXmlFileBranch(deeper.c_str(), "IOSRoot|Export|IncludeGrp"));
    EXPECT_FALSE(mSource->WriteXmlFileBranch(mScratch.At("none.xml").c_str(), "Export|Nothing"));
    // This option exists but is kept out of presets, so it cannot be written as a branch either.
    EXPECT_FALSE(mSource->WriteXmlFileBranch(mScratch.At("none.xml").c_str(), "Export|FirstTimeRunNotice"));

    // Reading succeeds although the file begins below a top group. The option stays false in the
    // target, while the source had it true.
    ASSERT_TRUE(mTarget->ReadXmlFile(deeper.c_str()));
    EXPECT_FALSE(mTarget->GetBoolProp("Export|IncludeGrp|EmbedTextureGrp|EmbedTexture", true));
    ASSERT_TRUE(mTarget->ReadXmlFile(branch.c_str()));
    EXPECT_TRUE(mTarget->GetBoolProp("Export|IncludeGrp|EmbedTextureGrp|EmbedTexture", false));
}

TEST_F(Presets, BadFilesChangeNothing) {
    // Used as if it were a folder, this gives a path that can be neither read nor written.
    const std::string regular = Write("regular", "a file, not a folder");
    const std::string broken = Write("broken.xml", "<IOSRoot><Export><IncludeGrp>");
    const std::string empty = Write("empty.xml", "");
    const std::string big = mScratch.At("big.xml");
    {
        std::ofstream out(big);
        // Apart from its size this is a well-formed preset. It would switch GenerateLogData off,
        // so the check after the loop notices if any of it is applied.
        out << "<IOSRoot><Export><AdvOptGrp><UI><GenerateLogData dt=\"Bool\" v=\"0\"/></UI></AdvOptGrp></Export>";
        // The padding alone is 16 MiB (16,777,216 bytes), so with the elements the file is larger
        // than that. The enclosing block closes the stream before the file is read.
        out << std::string(16 * 1024 * 1024, ' ') << "</IOSRoot>";
    }
    const std::string kBad[] = {"", regular + "/preset.xml", broken, empty, big, mScratch.Path(),
                                mScratch.At("missing.xml")};
    for (const std::string& path : kBad) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(mTarget->ReadXmlFile(path.c_str()));
    }
    EXPECT_FALSE(mTarget->ReadXmlFile(nullptr));
    // Checked once after all the failed reads; the fallback is false, so true has to come from the
    // tree itself.
    EXPECT_TRUE(mTarget->GetBoolProp("Export|AdvOptGrp|UI|GenerateLogData", false));
    EXPECT_FALSE(mSource->WriteXmlFile((regular + "/preset.xml").c_str()));
    EXPECT_FALSE(mSource->WriteXmlFile(""));
    EXPECT_FALSE(mSource->WriteXmlFile(nullptr));
    // The file name is usable here, so the null branch path alone causes the failure.
    EXPECT_FALSE(mSource->WriteXmlFileBranch(mScratch.At("x.xml").c_str(), nullptr));
}

}  // namespace
}  // namespace orvan
