/*
 * Writes objects, properties and whole documents to memory in the FBX 7 format and compares what
 * is read back with expected dumps, names or a golden file. The ObjectBlocks tests build objects
 * in a scene and hand Run a lambda that calls single steps of FbxWriter7Impl. The ObjectSections
 * tests mostly go through the exporter, so they see which sections a save holds, in what order,
 * and what a cancelled or failed save leaves behind. Object ids are given out on first request
 * within one writer, so the ids in expected text follow the order of calls in a lambda.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/file.h"
#include "geometry/layer_element_array.h"
#include "io/exporter.h"
#include "io/io_settings.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/status.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/data_type_registry.h"
#include "scene/document.h"
#include "scene/manager.h"
#include "scene/display_layer.h"
#include "scene/document_info.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/scratch_folder.h"
#include "testing/fbx_binary_reader.h"
#include "testing/golden_files.h"
#include "writers/common/chunk_sources.h"
#include "writers/fbx7/tests/save_fixture.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

/// What a run of the writer implementation left in its file.
struct WrittenBlocks {
    // The whole stream as it was written, in either format. ASCII tests read it through Text(),
    // binary ones mostly use the parsed records.
    std::vector<uint8_t> bytes;
    // The field file's status after the write. Run does not check it, so a test that counts on an
    // error-free write has to look at it.
    FbxStatus status;
    /// Binary files: the top-level records after the file identity fields.
    std::vector<FbxBinaryRecord> records;
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Fixture with a new manager, scene and holder object for each test. One test may call Run several
// times: each call makes a new writer, so object ids, definitions and references start over, while
// the scene, the objects and mPrepare stay as the test left them.
class ObjectBlocks : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests use the three pointers
    // without checking them again.
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "Scene");
        ASSERT_NE(mScene, nullptr);
        // A plain FbxObject adds no entries of its own to "Properties70". Tests such as
        // BlobsGoInPiecesOfTheRawLimit rely on this when they expect exactly the properties they
        // added.
        mHolder = FbxObject::Create(mScene, "Holder");
        ASSERT_NE(mHolder, nullptr);
    }
    // gtest also calls this when SetUp failed, so the manager may still be null.
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }

    /// Runs `body` with a writer implementation of the scene whose field file
    /// is a new FBX 7.4 file on a memory stream.
    WrittenBlocks Run(bool binary, const std::function<void(FbxWriter7Impl&)>& body) {
        WrittenBlocks out;
        // Binary output is parsed further down, so it asks for the whole-file frame; ASCII output
        // is only compared as text and takes the bare one.
        const testing::WrittenFile file = testing::WriteOnStream(
            binary, binary ? testing::Frame::kFile : testing::Frame::kBare,
            [&](FbxFieldFile& f) {
                // ASCII files register their main section too: times inside
                // it are written as ticks, as in every saved body.
                if (!binary) {
                    EXPECT_TRUE(f.BeginEncryptedContent());
                }
                // The writer gets the status object of the field file itself. An error raised on
                // either side therefore ends up in the one status that is copied to out.status.
                FbxWriter7Impl impl(mManager, nullptr, nullptr, f.GetStatus());
                // The members are set by hand because the body calls single steps of the writer
                // and no full export runs that would fill them in. Scene and document are the same
                // object here, which makes an object of a sub-document count as one from another
                // document.
                impl.mFieldFile = &f;
                impl.mScene = mScene;
                impl.mDocument = mScene;
                // Runs once the writer has its file, scene and document but before the body, so a
                // test can register definitions that the body's calls then see.
                if (mPrepare) mPrepare(impl);
                body(impl);
                // The field file belongs to the caller of this lambda. The pointer is taken back
                // before impl is destroyed at the end of the scope.
                impl.mFieldFile = nullptr;
            },
            true);
        EXPECT_TRUE(file.created);
        out.bytes = file.bytes;
        out.status = file.status;
        if (binary) {
            const testing::FbxBinaryFile read = testing::ReadBinary(file.bytes);
            if (!read.sections.empty()) {
                // Stays true up to and including the "Creator" record, so the records kept begin
                // right after it. If a file had no "Creator" record, the list would stay empty and
                // the test's own size checks would fail.
                bool identity = true;
                for (const FbxBinaryRecord& record : read.sections[0].records) {
                    // This test comes before the name check on purpose: "Creator" is still an
                    // identity field, and in the other order it would be kept as the first record.
                    if (!identity) out.records.push_back(record);
                    if (record.name == "Creator") identity = false;
                }
            }
        }
        return out;
    }

    /// The "P" entries of the holder's "Properties70" block, by name.
    std::vector<FbxBinaryRecord> PropertiesOf(FbxObject* object) {
        // Works for whichever object is passed, not just the holder. The write goes through Run,
        // so mPrepare applies here too.
        const WrittenBlocks out =
            Run(true, [&](FbxWriter7Impl& w) { w.WriteProperties(object); });
        EXPECT_FALSE(out.status.Error()) << out.status.GetErrorString();
        // An object with nothing to write gets no "Properties70" block at all, which is a valid
        // answer and gives an empty list. The checks are EXPECTs because gtest's ASSERT macros
        // need a function that returns void.
        if (out.records.empty()) return {};
        EXPECT_EQ(out.records.size(), 1u);
        EXPECT_EQ(out.records[0].name, "Properties70");
        return out.records[0].children;
    }

    // The dump of a single record ends in a newline, which is why the expected lines in the tables
    // end in "\n".
    static std::string Line(const FbxBinaryRecord& record) { return testing::DumpRecords({record}); }

    // Looks for the entry whose first value, the property name, matches, and returns null if there
    // is none. The pointer leads into `entries`, so a caller that reads through it must keep the
    // vector in a local variable; passing a temporary is fine only for a null check within the
    // same expression.
    static const FbxBinaryRecord* Named(const std::vector<FbxBinaryRecord>& entries, const std::string& name) {
        for (const FbxBinaryRecord& entry : entries)
            if (!entry.values.empty() && entry.values[0].Text() == name) return &entry;
        return nullptr;
    }

    // Creates a property directly under the object's root property and gives it the flags. The
    // returned handle refers to the property in the object, so calling Set on it, even on a
    // temporary, changes what a later write puts out.
    FbxProperty Add(FbxObject* object, const FbxDataType& type, const char* name, uint32_t flags) {
        FbxProperty property = FbxProperty::Create(object->GetRootProperty(), type, name);
        EXPECT_TRUE(property.IsValid()) << name;
        // The animatable flag is set or cleared explicitly, so the "A" in an entry depends on the
        // argument and not on the state that Create left. It also matters for the type name: an
        // animatable integer is written as "Integer" with an empty label, one without the flag as
        // "int" with the label "Integer".
        property.ModifyFlag(kFbxPropertyAnimatable, (flags & kFbxPropertyAnimatable) != 0);
        if (flags) property.ModifyFlag(flags, true);
        return property;
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
    FbxObject* mHolder = nullptr;
    // Called by each Run while it is set. A test that wants a later write without it must reset it
    // to null.
    std::function<void(FbxWriter7Impl&)> mPrepare;
};

// An entry is the record "P" with name, type, label and flags as strings, then the values. In the
// flags "A" stands for animatable with "+" for animated, "U" for user-defined, "H" for hidden, "L"
// for locked and "M" for muted. A number after "L" or "M" is the mask of the members concerned;
// the bare letter means all of them.
TEST_F(ObjectBlocks, PropertyEntriesCarryTypeLabelFlagsAndValues) {
    FbxNode* node = FbxNode::Create(mScene, "Node");
    ASSERT_NE(node, nullptr);
    node->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    // The same data type as the node's own translation, but without the animatable flag. The type
    // string is then "ColorRGB" and the name of the data type moves to the label.
    FbxProperty offset = Add(node, FbxDataTypeLclTranslation, "Offset", kFbxPropertyUserDefined);
    offset.Set(FbxDouble3{{4.0, 5.0, 6.0}});
    // Animatable and user-defined together make the entry carry a minimum and a maximum after the
    // value. None are set here, so the value 5 is written three times.
    FbxProperty count = Add(node, FbxDataTypeInteger, "Count", kFbxPropertyAnimatable | kFbxPropertyUserDefined);
    count.Set(int32_t{5});
    FbxProperty choice = Add(node, FbxDataTypeEnum, "Choice", kFbxPropertyUserDefined);
    // The item names of a user-defined enum follow its index as one string joined by "~", giving
    // "a~b~c". The enum in the next test is not user-defined and writes the index alone.
    for (const char* item : {"a", "b", "c"}) choice.AddEnumValue(item);
    choice.Set(int32_t{1});
    // Members 0 and 1 are locked, bits 1 and 2 of the mask, so the flags read "L3". The mute flag
    // moved by two places below is member 2, bit 4, and reads "M4".
    Add(node, FbxDataTypeBool, "Locked", kFbxPropertyLockedMember0 | (kFbxPropertyLockedMember0 << 1));
    Add(node, FbxDataTypeBool, "AllLocked", kFbxPropertyLockedAll | kFbxPropertyHidden);
    Add(node, FbxDataTypeBool, "Muted", kFbxPropertyMutedMember0 << 2);
    Add(node, FbxDataTypeBool, "AllMuted", kFbxPropertyMutedAll);
    // Not savable wins over user-defined: the property must have no entry at all, which the null
    // check after the loop confirms.
    Add(node, FbxDataTypeNumber, "Secret", kFbxPropertyNotSavable | kFbxPropertyUserDefined);

    const struct {
        const char* name;
        const char* line;
    } kCases[] = {
        {"Lcl Translation", "P: S\"Lcl Translation\" S\"Lcl Translation\" S\"\" S\"A\" D1 D2 D3\n"},
        {"Offset", "P: S\"Offset\" S\"ColorRGB\" S\"Lcl Translation\" S\"U\" D4 D5 D6\n"},
        {"Count", "P: S\"Count\" S\"Integer\" S\"\" S\"AU\" I5 I5 I5\n"},
        {"Choice", "P: S\"Choice\" S\"enum\" S\"\" S\"U\" I1 S\"a~b~c\"\n"},
        {"Locked", "P: S\"Locked\" S\"bool\" S\"\" S\"L3\" I0\n"},
        {"AllLocked", "P: S\"AllLocked\" S\"bool\" S\"\" S\"HL\" I0\n"},
        {"Muted", "P: S\"Muted\" S\"bool\" S\"\" S\"M4\" I0\n"},
        {"AllMuted", "P: S\"AllMuted\" S\"bool\" S\"\" S\"M\" I0\n"},
    };
    const std::vector<FbxBinaryRecord> entries = PropertiesOf(node);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const FbxBinaryRecord* entry = Named(entries, c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Line(*entry), c.line);
    }
    EXPECT_EQ(Named(entries, "Secret"), nullptr);
    // The value was written as its own range for this write only: the
    // property keeps no limits, and the next save follows a changed value.
    EXPECT_FALSE(count.HasMinLimit() || count.HasMaxLimit());
    count.Set(int32_t{9});
    const std::vector<FbxBinaryRecord> later = PropertiesOf(node);
    const FbxBinaryRecord* changed = Named(later, "Count");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(Line(*changed), "P: S\"Count\" S\"Integer\" S\"\" S\"AU\" I9 I9 I9\n");
    EXPECT_FALSE(count.HasMinLimit() || count.HasMaxLimit());

    // Setting the animated flag on a property that is already animatable only adds the "+"; type,
    // label and values stay the same.
    node->LclTranslation.ModifyFlag(kFbxPropertyAnimated, true);
    const std::vector<FbxBinaryRecord> again = PropertiesOf(node);
    const FbxBinaryRecord* animated = Named(again, "Lcl Translation");
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(Line(*animated), "P: S\"Lcl Translation\" S\"Lcl Translation\" S\"\" S\"A+\" D1 D2 D3\n");
}

// Puts one property per data type on the holder, writes them together and checks the stored width
// and form of each value. Reference and compound properties have an entry with its four strings
// but no values.
TEST_F(ObjectBlocks, EveryTypeCodeWritesItsValueKinds) {
    FbxBlob bytes("\x01\x02\x03", 3);
    FbxDouble4x4 matrix{};
    // Numbers the elements row by row, so matrix[2][1] is 9. The expected run D0 to D15 thus
    // proves that the matrix is written in this order and not transposed.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = r * 4 + c;
    // Unsigned values are stored in the signed kind of the same width, so large ones show as
    // negative: 200 - 256 is -56, 60000 - 65536 is -5536 and 4000000000 - 4294967296 is
    // -294967296. The bits in the file are unchanged.
    const struct {
        const FbxDataType* type;
        const char* name;
        std::function<void(FbxProperty&)> set;
        // The dump after the name, type, label and flags; the reader shows
        // every integer sign-extended from its stored width.
        const char* tail;
    } kCases[] = {
        {&FbxDataTypeByte, "Byte", [](FbxProperty& p) { p.Set(int8_t{-7}); }, " Z-7"},
        {&FbxDataTypeUByte, "UByte", [](FbxProperty& p) { p.Set(uint8_t{200}); }, " Z-56"},
        {&FbxDataTypeShort, "Short", [](FbxProperty& p) { p.Set(int16_t{-300}); }, " Y-300"},
        {&FbxDataTypeUShort, "UShort", [](FbxProperty& p) { p.Set(uint16_t{60000}); }, " Y-5536"},
        {&FbxDataTypeUInteger, "UInteger", [](FbxProperty& p) { p.Set(uint32_t{4000000000u}); }, " I-294967296"},
        {&FbxDataTypeLongLong, "LongLong", [](FbxProperty& p) { p.Set(int64_t{-5000000000}); }, " L-5000000000"},
        {&FbxDataTypeULongLong, "ULongLong", [](FbxProperty& p) { p.Set(uint64_t{5000000000u}); }, " L5000000000"},
        {&FbxDataTypeHalfFloat, "HalfFloat", [](FbxProperty& p) { p.Set(1.5); }, " F1.5"},
        {&FbxDataTypeBool, "Bool", [](FbxProperty& p) { p.Set(true); }, " I1"},
        {&FbxDataTypeInteger, "Integer", [](FbxProperty& p) { p.Set(int32_t{-12}); }, " I-12"},
        {&FbxDataTypeFloat, "Float", [](FbxProperty& p) { p.Set(0.25f); }, " F0.25"},
        {&FbxDataTypeNumber, "Number", [](FbxProperty& p) { p.Set(0.1); }, " D0.10000000000000001"},
        {&FbxDataTypeVector2, "Vector2", [](FbxProperty& p) { p.Set(FbxDouble2{{1, 2}}); }, " D1 D2"},
        {&FbxDataTypeVector4, "Vector4", [](FbxProperty& p) { p.Set(FbxDouble4{{1, 2, 3, 4}}); }, " D1 D2 D3 D4"},
        {&FbxDataTypeMatrix, "Matrix", [&](FbxProperty& p) { p.Set(matrix); },
         " D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 D10 D11 D12 D13 D14 D15"},
        {&FbxDataTypeEnum, "Enum", [](FbxProperty& p) { p.AddEnumValue("x"); p.AddEnumValue("y"); p.Set(int32_t{1}); },
         " I1"},
        {&FbxDataTypeKString, "KString", [](FbxProperty& p) { p.Set(FbxString("text")); }, " S\"text\""},
        {&FbxDataTypeTime, "Time", [](FbxProperty& p) { p.Set(FbxTime(46186158000LL)); }, " L46186158000"},
        {&FbxDataTypeReference, "Reference", [](FbxProperty&) {}, ""},
        {&FbxDataTypeBlob, "Blob", [&](FbxProperty& p) { p.Set(bytes); }, " I3 {\n\tBinaryData: R010203\n}"},
        {&FbxDataTypeDistance, "Distance", [](FbxProperty& p) { p.Set(FbxDistance(2.5f, "cm")); }, " F2.5 S\"cm\""},
        {&FbxDataTypeDateTime, "DateTime", [](FbxProperty& p) { p.Set(FbxDateTime(9, 3, 2015, 14, 5, 7, 42)); },
         " S\"09/03/2015 14:05:07.042\""},
        {&FbxDataTypeDateTime, "NoDate", [](FbxProperty&) {}, " S\"\""},
        {&FbxDataTypeCompound, "Compound", [](FbxProperty&) {}, ""},
    };
    for (const auto& c : kCases) {
        // The flags are 0, so the fourth string of the entry must be empty, and neither limits nor
        // enum names follow the value.
        FbxProperty property = Add(mHolder, *c.type, c.name, 0);
        c.set(property);
    }
    const std::vector<FbxBinaryRecord> entries = PropertiesOf(mHolder);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const FbxBinaryRecord* entry = Named(entries, c.name);
        ASSERT_NE(entry, nullptr);
        std::string line = Line(*entry);
        // Name, type, label and flags come first: four strings.
        ASSERT_GE(entry->values.size(), 4u);
        EXPECT_EQ(entry->values[3].Text(), "");
        // A copy cut down to the four leading strings, without block or children, gives the text
        // that comes before the values. The table can then list only the part that differs by
        // type, and the check needs no type names or labels.
        FbxBinaryRecord first = *entry;
        first.values.resize(4);
        first.hasBlock = false;
        first.children.clear();
        const std::string head = Line(first);
        // The dump of the head ends in a newline where the full line goes on with values, so its
        // last character is left out. For "Byte" the head stops after the fourth string, and what
        // remains of the line is " Z-7" and the newline.
        ASSERT_EQ(line.compare(0, head.size() - 1, head, 0, head.size() - 1), 0) << line;
        EXPECT_EQ(line.substr(head.size() - 1), std::string(c.tail) + "\n");
    }
}

// Limits are kept as doubles but written in the kind that fits the value. For a byte, -3.7 becomes
// -3 and 100.9 becomes 100, so the fraction is dropped toward zero and not rounded. A half float
// writes its value as a float but its limits as doubles.
TEST_F(ObjectBlocks, UserLimitsAreTruncatedToTheValueKind) {
    // Both flags are needed here, as an entry with "AU" is the one that has places for the limits.
    // A user-defined integer that is not animatable writes its value alone, as
    // GenericObjectIsHeaderBlockAndProperties shows.
    FbxProperty small = Add(mHolder, FbxDataTypeByte, "Small", kFbxPropertyAnimatable | kFbxPropertyUserDefined);
    small.Set(int8_t{3});
    ASSERT_TRUE(small.SetLimits(-3.7, 100.9));
    FbxProperty half = Add(mHolder, FbxDataTypeHalfFloat, "Half", kFbxPropertyAnimatable | kFbxPropertyUserDefined);
    half.Set(0.5);
    ASSERT_TRUE(half.SetLimits(-1.25, 2.5));
    FbxProperty open = Add(mHolder, FbxDataTypeNumber, "Open", kFbxPropertyAnimatable | kFbxPropertyUserDefined);
    open.Set(0.5);
    // SetLimits accepts infinities, so the property does have limits at this point; it is the
    // writer that has to leave them out.
    ASSERT_TRUE(open.SetLimits(-INFINITY, INFINITY));
    const std::vector<FbxBinaryRecord> entries = PropertiesOf(mHolder);
    const struct {
        const char* name;
        const char* line;
    } kCases[] = {
        {"Small", "P: S\"Small\" S\"Byte\" S\"\" S\"AU\" Z3 Z-3 Z100\n"},
        {"Half", "P: S\"Half\" S\"HalfFloat\" S\"\" S\"AU\" F0.5 D-1.25 D2.5\n"},
        // Infinite limits count as none: the value stands for both.
        {"Open", "P: S\"Open\" S\"Number\" S\"\" S\"AU\" D0.5 D0.5 D0.5\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const FbxBinaryRecord* entry = Named(entries, c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Line(*entry), c.line);
    }
}

// Once an object's type is in the writer's definitions, its entries are compared with the template
// of the type and equal ones are dropped, because a reader takes them from the template.
TEST_F(ObjectBlocks, TemplateTypesLeaveUntouchedValuesOut) {
    FbxLight* untouched = FbxLight::Create(mScene, "Untouched");
    FbxLight* changed = FbxLight::Create(mScene, "Changed");
    ASSERT_TRUE(untouched && changed);
    changed->Intensity.Set(50.0);
    FbxLight* locked = FbxLight::Create(mScene, "Locked");
    ASSERT_NE(locked, nullptr);
    locked->Intensity.ModifyFlag(kFbxPropertyLockedMember0, true);
    // Each Run has a new writer with empty definitions, so the types are registered again every
    // time. Only two of the lights are added: the template belongs to the class, so it also covers
    // the locked light.
    mPrepare = [&](FbxWriter7Impl& w) {
        for (FbxObject* light : {static_cast<FbxObject*>(untouched), static_cast<FbxObject*>(changed)})
            ASSERT_TRUE(w.mDefinitions.AddObject(light));
    };
    EXPECT_EQ(Named(PropertiesOf(untouched), "Intensity"), nullptr);
    const std::vector<FbxBinaryRecord> changedEntries = PropertiesOf(changed);
    const FbxBinaryRecord* entry = Named(changedEntries, "Intensity");
    ASSERT_NE(entry, nullptr);
    // The value is the last field of the entry, after the four strings, so back() finds it
    // whatever the flags are.
    EXPECT_EQ(entry->values.back().real, 50.0);
    // A lock that the class does not have is worth writing, value or not.
    EXPECT_NE(Named(PropertiesOf(locked), "Intensity"), nullptr);

    // Without a template every savable property is written.
    mPrepare = nullptr;
    EXPECT_NE(Named(PropertiesOf(untouched), "Intensity"), nullptr);
}

// A clone that refers to its source is written as the difference from it. No definitions are
// registered here, so the comparison with the source alone decides what is left out.
TEST_F(ObjectBlocks, ReferencesWriteOnlyWhatDiffersFromTheirSource) {
    FbxLight* source = FbxLight::Create(mScene, "Source");
    ASSERT_NE(source, nullptr);
    // The argument 1 asks for a clone that keeps a link to its source. The check on
    // GetReferencedObject makes sure of that link, since a plain copy would have its properties
    // written in full.
    FbxLight* copy = static_cast<FbxLight*>(source->Clone(1, mScene));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetReferencedObject(), source);
    // Calls Run directly because PropertiesOf gives an empty list both for a missing block and for
    // an empty one. Here not even an empty "Properties70" may appear.
    const WrittenBlocks same = Run(true, [&](FbxWriter7Impl& w) { w.WriteProperties(copy); });
    EXPECT_TRUE(same.records.empty()) << testing::DumpRecords(same.records);

    copy->Intensity.Set(7.0);
    const std::vector<FbxBinaryRecord> entries = PropertiesOf(copy);
    ASSERT_EQ(entries.size(), 1u) << testing::DumpRecords(entries);
    EXPECT_EQ(entries[0].values[0].Text(), "Intensity");
}

// A header is a field with the object's id, its name with the class prefix and its sub-type. A
// clone adds "ReferenceTo" and the name of its reference; an object from another document adds
// "Doc" and that document's id.
TEST_F(ObjectBlocks, HeadersNameReferenceAndOtherDocument) {
    FbxLight* source = FbxLight::Create(mScene, "Source");
    ASSERT_NE(source, nullptr);
    FbxObject* copy = source->Clone(1, mScene);
    ASSERT_NE(copy, nullptr);
    copy->SetName("Copy");
    FbxDocument* sub = FbxDocument::Create(mScene, "Sub");
    ASSERT_NE(sub, nullptr);
    // Created in the sub-document, while Run makes the scene the writer's document. The two
    // differ, so the header has to name the sub-document.
    FbxObject* inner = FbxObject::Create(sub, "Inner");
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->GetDocument(), sub);

    bool results[3] = {};
    const WrittenBlocks out = Run(true, [&](FbxWriter7Impl& w) {
        // The list of references starts empty in a new writer, so the entry that names the source
        // is added by hand. Without it the header of the copy would be refused.
        FbxWriter7Impl::Reference* reference = FbxConstructNew<FbxWriter7Impl::Reference>();
        ASSERT_NE(reference, nullptr);
        reference->mObject = source;
        reference->mName = "Reference_1";
        ASSERT_GE(w.mReferences.Add(reference), 0);
        // The root node has the fixed id 0. Asking for it first shows that this does not use up a
        // number: the source still gets 1, the copy 2, the inner object 3 and its document 4.
        const FbxObject* firstAsked = w.mScene->GetRootNode();
        EXPECT_EQ(w.GetObjectId(firstAsked), 0);
        // This form takes the sub-type "Light" from the object itself; the next call gets it as an
        // argument.
        results[0] = w.WriteObjectHeaderDefault(source, "NodeAttribute");
        // A header that was written leaves its field open for the object's block. It has to be
        // closed before the next header, or that one would land inside it.
        w.mFieldFile->FieldWriteEnd();
        results[1] = w.WriteObjectHeader(copy, "NodeAttribute", "Light");
        w.mFieldFile->FieldWriteEnd();
        results[2] = w.WriteObjectHeader(inner, "Thing", "");
        w.mFieldFile->FieldWriteEnd();
        // Empties the hand-filled list while the source still exists and before the writer goes
        // out of scope.
        w.ClearReferences();
    });
    EXPECT_TRUE(results[0] && results[1] && results[2]);
    EXPECT_EQ(testing::DumpRecords(out.records),
              "NodeAttribute: L1 S\"NodeAttribute::Source\" S\"Light\"\n"
              "NodeAttribute: L2 S\"NodeAttribute::Copy\" S\"Light\" S\"ReferenceTo\" S\"Reference_1\"\n"
              "Thing: L3 S\"Inner\" S\"\" S\"Doc\" L4\n");
}

// WriteObjectHeader must decide whether it can write before it opens a field. A refusal returns
// false, leaves the status without error and puts nothing in the file, so the caller can go on
// with the next object.
TEST_F(ObjectBlocks, RefusedHeadersWriteNothing) {
    FbxLight* source = FbxLight::Create(mScene, "Source");
    ASSERT_NE(source, nullptr);
    // The clone is a good object in itself. It is refused only because the writer's list of
    // references is empty, so there is no name to put after "ReferenceTo".
    FbxObject* copy = source->Clone(1, mScene);
    ASSERT_NE(copy, nullptr);
    const struct {
        const char* name;
        FbxObject* object;
        const char* field;
        const char* subclass;
    } kCases[] = {
        {"no object", nullptr, "Model", "Mesh"},
        {"no field name", source, nullptr, "Light"},
        {"empty field name", source, "", "Light"},
        {"no sub-type", source, "NodeAttribute", nullptr},
        // The reference list does not name the source.
        {"unnamed reference", copy, "NodeAttribute", "Light"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts as true so that the check below fails if the call never gives its answer.
        bool written = true;
        const WrittenBlocks out = Run(true, [&](FbxWriter7Impl& w) {
            written = w.WriteObjectHeader(c.object, c.field, c.subclass);
            // Were a field left open, this one would fail and set the status.
            w.mFieldFile->FieldWriteNamedInt("After", 1);
        });
        EXPECT_FALSE(written);
        EXPECT_FALSE(out.status.Error()) << out.status.GetErrorString();
        EXPECT_EQ(testing::DumpRecords(out.records), "After: I1\n");
    }
    bool written = true;
    const WrittenBlocks out =
        Run(true, [&](FbxWriter7Impl& w) { written = w.WriteObjectHeaderDefault(source, nullptr); });
    EXPECT_FALSE(written);
    EXPECT_TRUE(out.records.empty());
}

// Covers the ASCII form of the values together with flags, limits and enum names in one object,
// compared byte for byte. Changing a property here, or the order in which they are added, changes
// the golden file too.
TEST_F(ObjectBlocks, AsciiObjectMatchesItsGoldenFile) {
    // This property and the next share a data type and differ in the animatable flag, so the file
    // holds both ways of writing type and label.
    FbxProperty move = Add(mHolder, FbxDataTypeLclTranslation, "Move", kFbxPropertyAnimatable | kFbxPropertyAnimated);
    move.Set(FbxDouble3{{1.5, -2.0, 0.0}});
    Add(mHolder, FbxDataTypeLclTranslation, "Still", 0).Set(FbxDouble3{{0.25, 0.0, 8.0}});
    FbxProperty count = Add(mHolder, FbxDataTypeInteger, "Count", kFbxPropertyAnimatable | kFbxPropertyUserDefined);
    count.Set(int32_t{5});
    FbxProperty choice = Add(mHolder, FbxDataTypeEnum, "Choice", kFbxPropertyUserDefined | kFbxPropertyHidden);
    for (const char* item : {"a", "b", "c"}) choice.AddEnumValue(item);
    choice.Set(int32_t{2});
    // The quotes inside the text must not end the ASCII string early, so they show how the writer
    // escapes them.
    Add(mHolder, FbxDataTypeKString, "Note", kFbxPropertyLockedAll).Set(FbxString("say \"hi\""));
    Add(mHolder, FbxDataTypeTime, "When", kFbxPropertyMutedMember0).Set(FbxTime(46186158000LL));
    // The length is given explicitly because the data starts with a zero byte, at which a length
    // taken from the string would stop.
    Add(mHolder, FbxDataTypeBlob, "Bytes", 0).Set(FbxBlob("\x00\x01\x02\xff", 4));
    Add(mHolder, FbxDataTypeDistance, "Far", 0).Set(FbxDistance(12.5f, "m"));
    Add(mHolder, FbxDataTypeDateTime, "Made", 0).Set(FbxDateTime(1, 2, 2024, 3, 4, 5, 6));
    const WrittenBlocks out =
        Run(false, [&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteGenericObject(mHolder, "Thing")); });
    EXPECT_FALSE(out.status.Error()) << out.status.GetErrorString();
    // Has to come before ReadGolden, so that a golden file written anew in this run is the one
    // that is compared.
    testing::MaybeRegenerateGolden("object_blocks_properties_ascii.fbx", out.bytes);
    EXPECT_EQ(testing::HexDiff(testing::ReadGolden("object_blocks_properties_ascii.fbx"), out.bytes), "") << out.Text();
}

TEST_F(ObjectBlocks, NullDocumentsAndCancelsWriteNoSection) {
    ASSERT_NE(FbxSurfacePhong::Create(mScene, "Shiny"), nullptr);
    // Each result starts as the opposite of what is expected, so a call that did not set it would
    // be noticed.
    bool loops[3] = {true, true, false};
    const WrittenBlocks out = Run(true, [&](FbxWriter7Impl& w) {
        // These two calls return nothing. Their effect is checked through the record count at the
        // end, which leaves room for just the one material.
        w.WriteDefinitions(nullptr);
        w.WriteObjects(nullptr);
        loops[0] = w.WriteMaterials(nullptr);
        // A cancelled writer makes the loop return false before it writes the material, yet the
        // status stays without error. The flag is cleared by hand so that the last call can show
        // the same loop succeeding.
        w.mCancelled = true;
        loops[1] = w.WriteMaterials(mScene);
        w.mCancelled = false;
        loops[2] = w.WriteMaterials(mScene);
    });
    EXPECT_FALSE(out.status.Error()) << out.status.GetErrorString();
    EXPECT_FALSE(loops[0]);
    EXPECT_FALSE(loops[1]);
    EXPECT_TRUE(loops[2]);
    // Only the last loop wrote, its one material.
    ASSERT_EQ(out.records.size(), 1u) << testing::DumpRecords(out.records);
    EXPECT_EQ(out.records[0].name, "Material");
}

// The holder is the first object to ask for an id and gets 1. No definitions are registered, so
// the property is written without comparing it with a template.
TEST_F(ObjectBlocks, GenericObjectIsHeaderBlockAndProperties) {
    FbxProperty value = Add(mHolder, FbxDataTypeInteger, "Value", kFbxPropertyUserDefined);
    value.Set(int32_t{9});
    const WrittenBlocks out =
        Run(true, [&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteGenericObject(mHolder, "Thing")); });
    EXPECT_EQ(testing::DumpRecords(out.records),
              "Thing: L1 S\"Holder\" S\"\" {\n"
              "\tProperties70: {\n"
              "\t\tP: S\"Value\" S\"int\" S\"Integer\" S\"U\" I9\n"
              "\t}\n"
              "}\n");
}

TEST_F(ObjectBlocks, BlobsGoInPiecesOfTheRawLimit) {
    // An empty blob still has an entry with the length 0 and a block, but the block holds no
    // "BinaryData" field.
    FbxProperty empty = Add(mHolder, FbxDataTypeBlob, "Empty", 0);
    (void)empty;
    const WrittenBlocks binary = Run(true, [&](FbxWriter7Impl& w) { w.WriteProperties(mHolder); });
    ASSERT_EQ(binary.records.size(), 1u);
    ASSERT_EQ(binary.records[0].children.size(), 1u);
    EXPECT_EQ(Line(binary.records[0].children[0]), "P: S\"Empty\" S\"Blob\" S\"\" S\"\" I0 {\n}\n");

    // In ASCII files a raw value holds 2688 bytes at most: 6000 bytes take three.
    std::vector<uint8_t> large(6000);
    // Neighbouring bytes differ, so the comparison with the binary file at the end of the test
    // would notice a lost, repeated or swapped stretch.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
    FbxProperty big = Add(mHolder, FbxDataTypeBlob, "Big", 0);
    big.Set(FbxBlob(large.data(), static_cast<int>(large.size())));
    // Leaves "Big" as the only property, so the first "BinaryData: " in the text and children[0]
    // in the binary file both belong to it.
    empty.Destroy();
    const WrittenBlocks ascii = Run(false, [&](FbxWriter7Impl& w) { w.WriteProperties(mHolder); });
    const std::string text = ascii.Text();
    const size_t at = text.find("BinaryData: ");
    ASSERT_NE(at, std::string::npos) << text;
    // Takes the field from its name to the brace that closes the block, so quotes elsewhere in the
    // file are not counted.
    const std::string field = text.substr(at, text.find('}', at) - at);
    size_t quotes = 0;
    // Each piece is one quoted string and adds two quotes. The 6000 bytes split into 2688, 2688
    // and 624, which makes three pieces and six quotes.
    for (char ch : field) quotes += ch == '"';
    EXPECT_EQ(quotes, 6u) << field;
    // The length in the entry is that of the whole blob, not of its first piece.
    EXPECT_NE(text.find("\"Big\", \"Blob\", \"\", \"\",6000 {"), std::string::npos) << text;

    // The same blob in a binary file is one piece.
    const WrittenBlocks whole = Run(true, [&](FbxWriter7Impl& w) { w.WriteProperties(mHolder); });
    ASSERT_EQ(whole.records.size(), 1u);
    const FbxBinaryRecord& entry = whole.records[0].children[0];
    ASSERT_EQ(entry.children.size(), 1u);
    ASSERT_EQ(entry.children[0].values.size(), 1u);
    EXPECT_EQ(entry.children[0].values[0].bytes, large);
}

// ---- Whole files: definitions, objects and their order

class ObjectSections : public testing::Fbx7SaveTest {
protected:
    ObjectSections() : Fbx7SaveTest("Scene") {}

    // Returns null after recording the failure, since a function with a result cannot use ASSERT.
    // The node is created in the scene first and then hung under `parent`, which must not be null.
    FbxNode* AddNode(FbxNode* parent, const char* name) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        if (node) {
            EXPECT_TRUE(parent->AddChild(node));
        }
        return node;
    }

    /// The top-level records of a binary save of the scene; `ok` tells the
    /// export's answer.
    std::vector<FbxBinaryRecord> Save(bool* ok = nullptr, FbxDocument* document = nullptr) {
        // No failure is set on the stream, so it serves as plain memory here.
        testing::FailingStream stream;
        // The exporter is set up again on each call, so a test can save more than once and a
        // change to mSettings counts from the next save on.
        EXPECT_TRUE(mExporter->InitializeStream(&stream, nullptr, 0, mSettings));
        const bool exported = mExporter->Export(document ? document : mScene);
        // Passing `ok` makes a failed export an answer for the caller to judge; without it a
        // failure fails the test. The bytes are read in both cases, so the records of a cancelled
        // save can be looked at too.
        if (ok) {
            *ok = exported;
        } else {
            EXPECT_TRUE(exported) << mExporter->GetStatus().GetErrorString();
        }
        const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
        return file.sections.empty() ? std::vector<FbxBinaryRecord>{} : file.sections[0].records;
    }

    // Gives the first record with the name, or null. The pointer leads into `records`, so the
    // caller has to keep that vector.
    static const FbxBinaryRecord* Top(const std::vector<FbxBinaryRecord>& records, const char* name) {
        for (const FbxBinaryRecord& record : records)
            if (record.name == name) return &record;
        return nullptr;
    }

    /// "Version", "Count", then one line per object type: name, count and
    /// the class of its template.
    static std::string Outline(const FbxBinaryRecord& definitions) {
        // Fields are taken in file order, so the text also fixes the order of the types. "Model 2
        // FbxNode+" means two models with a template of the class FbxNode that has entries; "-"
        // would mean a template with none, and a type without a template ends after its count.
        // values.at(0) throws on a field without values, which fails the test.
        std::string text;
        for (const FbxBinaryRecord& field : definitions.children) {
            if (field.name != "ObjectType") {
                text += field.name + " " + std::to_string(field.values.at(0).integer) + "\n";
                continue;
            }
            text += field.values.at(0).Text();
            for (const FbxBinaryRecord& inner : field.children) {
                if (inner.name == "Count") text += " " + std::to_string(inner.values.at(0).integer);
                if (inner.name == "PropertyTemplate") {
                    text += " " + inner.values.at(0).Text();
                    const FbxBinaryRecord* entries = inner.Find("Properties70");
                    text += entries && !entries->children.empty() ? "+" : "-";
                }
            }
            text += "\n";
        }
        return text;
    }

    /// Each object of "Objects": field name and class-prefixed name.
    static std::vector<std::string> ObjectNames(const FbxBinaryRecord& objects) {
        // A material called "Shiny" gives "Material Material::Shiny": the field's name, then the
        // second value, as the first is the id. A record with fewer than two values gives its
        // field name and a space.
        std::vector<std::string> names;
        for (const FbxBinaryRecord& object : objects.children)
            names.push_back(object.name + " " + (object.values.size() > 1 ? object.values[1].Text() : ""));
        return names;
    }

};

// "Count" is the sum over the types: 1 global settings, 2 models, 1 light, 1 material and 1 scene
// information make 6.
TEST_F(ObjectSections, DefinitionsCountSavableObjectsByTypeWithTemplates) {
    FbxNode* parent = AddNode(mScene->GetRootNode(), "Parent");
    FbxNode* child = AddNode(parent, "Child");
    FbxLight* lamp = FbxLight::Create(mScene, "Lamp");
    ASSERT_NE(lamp, nullptr);
    child->SetNodeAttribute(lamp);
    ASSERT_EQ(child->GetNodeAttribute(), lamp);
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, "Shiny");
    ASSERT_NE(phong, nullptr);
    // Attached like the other nodes but without the save flag, so the same object tests both
    // sides: it is missing from the model count and present in "Objects".
    FbxNode* hidden = AddNode(parent, "Unsaved");
    hidden->SetObjectFlags(FbxObject::kSavable, false);
    FbxDocumentInfo* info = FbxDocumentInfo::Create(mScene, "Info");
    ASSERT_NE(info, nullptr);

    const std::vector<FbxBinaryRecord> records = Save();
    const FbxBinaryRecord* definitions = Top(records, "Definitions");
    ASSERT_NE(definitions, nullptr);
    // The root node and the unsaved node are not counted; document
    // information and global settings have no template.
    EXPECT_EQ(Outline(*definitions),
              "Version 100\n"
              "Count 6\n"
              "GlobalSettings 1\n"
              "Model 2 FbxNode+\n"
              "NodeAttribute 1 FbxLight+\n"
              "Material 1 FbxSurfacePhong+\n"
              "SceneInfo 1\n");
    const FbxBinaryRecord* objects = Top(records, "Objects");
    ASSERT_NE(objects, nullptr);
    // Models are the exception to the save flag: every node under the root
    // is written, counted or not; no other kind shows an unsaved object.
    int unsaved = 0;
    for (const std::string& name : ObjectNames(*objects))
        if (name.find("Unsaved") != std::string::npos) {
            EXPECT_EQ(name, "Model Model::Unsaved");
            ++unsaved;
        }
    EXPECT_EQ(unsaved, 1);
}

TEST_F(ObjectSections, ObjectsComeKindByKindAndGenericOnesLast) {
    // Created first but expected last, so the order in the file cannot come from the order of
    // creation. The same goes for the texture, which is created before the material and written
    // after it.
    FbxDisplayLayer* layer = FbxDisplayLayer::Create(mScene, "Layer");
    ASSERT_NE(layer, nullptr);
    FbxProperty tag = FbxProperty::Create(layer->GetRootProperty(), FbxDataTypeKString, "Tag");
    ASSERT_TRUE(tag.IsValid());
    tag.ModifyFlag(kFbxPropertyUserDefined, true);
    tag.Set(FbxString("front"));
    FbxNode* node = AddNode(mScene->GetRootNode(), "Node");
    FbxLight* lamp = FbxLight::Create(mScene, "Lamp");
    ASSERT_NE(lamp, nullptr);
    // The attribute is connected to a node, yet it is written as an object of its own and not
    // inside the model.
    node->SetNodeAttribute(lamp);
    ASSERT_EQ(node->GetNodeAttribute(), lamp);
    FbxFileTexture* texture = FbxFileTexture::Create(mScene, "Wood");
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, "Shiny");
    ASSERT_TRUE(texture && phong);

    const std::vector<FbxBinaryRecord> records = Save();
    const FbxBinaryRecord* objects = Top(records, "Objects");
    ASSERT_NE(objects, nullptr);
    std::vector<std::string> names = ObjectNames(*objects);
    // Models have no writer in this stage: their loop comes with them.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.rfind("Model ", 0) == 0; }),
                names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NodeAttribute NodeAttribute::Lamp", "Material Material::Shiny",
                                               "Texture Texture::Wood",
                                               "CollectionExclusive DisplayLayer::Layer"}));
    const FbxBinaryRecord& generic = objects->children.back();
    // The three values are the id, the prefixed name and the sub-type.
    ASSERT_EQ(generic.values.size(), 3u);
    EXPECT_EQ(generic.values[2].Text(), "DisplayLayer");
    // Its type has a template, so only the changed property is written.
    const FbxBinaryRecord* entries = generic.Find("Properties70");
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->children.size(), 1u);
    EXPECT_EQ(testing::DumpRecords(entries->children), "P: S\"Tag\" S\"KString\" S\"\" S\"U\" S\"front\"\n");
}

TEST_F(ObjectSections, ClassesRegisteredAtRunTimeAreCountedAndWrittenLast) {
    // The last two strings are the field name and the sub-type of such objects in the file: the
    // record is called "Gadget" and its third value is "Widget".
    const FbxClassId gadget = mManager->RegisterClassAtRuntime("Gadget", FbxObject::ClassId,
                                                               &FbxAllocateObject<FbxObject>, "Gadget", "Widget");
    ASSERT_TRUE(gadget.IsValid());
    FbxObject* object = mManager->CreateObjectOfClass(gadget, "Knob", mScene);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsRuntime(gadget));
    FbxProperty size = FbxProperty::Create(object->GetRootProperty(), FbxDataTypeNumber, "Size");
    ASSERT_TRUE(size.IsValid());
    size.ModifyFlag(kFbxPropertyUserDefined, true);
    size.Set(2.5);
    // Created after the runtime object, yet written before it: objects of classes without a loop
    // of their own come at the end of the section. In the definitions the order is different and
    // "Gadget" precedes "Material".
    ASSERT_NE(FbxSurfacePhong::Create(mScene, "Shiny"), nullptr);

    const std::vector<FbxBinaryRecord> records = Save();
    const FbxBinaryRecord* definitions = Top(records, "Definitions");
    ASSERT_NE(definitions, nullptr);
    // The runtime class has a count but no template, so there is nothing to compare its properties
    // with and "Size" is written because it is savable.
    EXPECT_EQ(Outline(*definitions),
              "Version 100\n"
              "Count 3\n"
              "GlobalSettings 1\n"
              "Gadget 1\n"
              "Material 1 FbxSurfacePhong+\n");
    const FbxBinaryRecord* objects = Top(records, "Objects");
    ASSERT_NE(objects, nullptr);
    ASSERT_FALSE(objects->children.empty());
    const FbxBinaryRecord& last = objects->children.back();
    EXPECT_EQ(last.name, "Gadget");
    ASSERT_EQ(last.values.size(), 3u);
    EXPECT_EQ(last.values[1].Text(), "Knob");
    EXPECT_EQ(last.values[2].Text(), "Widget");
    const FbxBinaryRecord* entries = last.Find("Properties70");
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(testing::DumpRecords(entries->children), "P: S\"Size\" S\"double\" S\"Number\" S\"U\" D2.5\n");
    mManager->UnregisterClass(gadget);
}

// The same scene is saved with the switch on and then off. Only the light may disappear; the
// material must stay in both.
TEST_F(ObjectSections, ModelSwitchLeavesOutNodeAttributesOnly) {
    FbxNode* node = AddNode(mScene->GetRootNode(), "Node");
    FbxLight* lamp = FbxLight::Create(mScene, "Lamp");
    ASSERT_NE(lamp, nullptr);
    node->SetNodeAttribute(lamp);
    ASSERT_NE(FbxSurfacePhong::Create(mScene, "Shiny"), nullptr);
    for (const bool models : {true, false}) {
        SCOPED_TRACE(models);
        mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Model", models);
        const std::vector<FbxBinaryRecord> records = Save();
        const FbxBinaryRecord* objects = Top(records, "Objects");
        ASSERT_NE(objects, nullptr);
        std::vector<std::string> names = ObjectNames(*objects);
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n.rfind("Model ", 0) == 0; }),
                    names.end());
        std::vector<std::string> expected{"Material Material::Shiny"};
        if (models) expected.insert(expected.begin(), "NodeAttribute NodeAttribute::Lamp");
        EXPECT_EQ(names, expected);
    }
}

// A document without a scene has no global settings and no root node. The count is therefore 4,
// one for each object created, and the node needs no parent to be written.
TEST_F(ObjectSections, DocumentsThatAreNoScenesHaveTheirOwnOrder) {
    FbxDocument* library = FbxDocument::Create(mManager, "Library");
    ASSERT_NE(library, nullptr);
    FbxNode* node = FbxNode::Create(library, "Node");
    FbxLight* lamp = FbxLight::Create(library, "Lamp");
    FbxFileTexture* texture = FbxFileTexture::Create(library, "Wood");
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(library, "Shiny");
    ASSERT_TRUE(node && lamp && texture && phong);
    const std::vector<FbxBinaryRecord> records = Save(nullptr, library);
    const FbxBinaryRecord* objects = Top(records, "Objects");
    ASSERT_NE(objects, nullptr);
    // Shading first, then attributes, then nodes through the document's own
    // model loop.
    EXPECT_EQ(ObjectNames(*objects),
              (std::vector<std::string>{"Material Material::Shiny", "Texture Texture::Wood",
                                        "NodeAttribute NodeAttribute::Lamp", "Model Model::Node"}));
    const FbxBinaryRecord* definitions = Top(records, "Definitions");
    ASSERT_NE(definitions, nullptr);
    EXPECT_EQ(Outline(*definitions),
              "Version 100\n"
              "Count 4\n"
              "Model 1 FbxNode+\n"
              "NodeAttribute 1 FbxLight+\n"
              "Texture 1 FbxFileTexture+\n"
              "Material 1 FbxSurfacePhong+\n");
}

// An object that refers to another has to be written after it, whatever their order in the scene.
// The depth list gives this order: 0 for an object without a reference, one more for each step to
// its source.
TEST_F(ObjectSections, ReferencingObjectsFollowTheirSourceAcrossDocuments) {
    FbxFileTexture* base = FbxFileTexture::Create(mScene, "Base");
    ASSERT_NE(base, nullptr);
    FbxObject* derived = base->Clone(1, mScene);
    ASSERT_NE(derived, nullptr);
    derived->SetName("Derived");
    // The referenced texture now comes after the one that refers to it.
    ASSERT_TRUE(mScene->GetRootProperty().DisconnectSrcObject(base));
    // Taking the source out and connecting it again puts it at the end of the scene's list.
    // Walking the list as it stands would now meet "Derived" before "Base".
    ASSERT_TRUE(mScene->GetRootProperty().ConnectSrcObject(base));
    FbxDocument* sub = FbxDocument::Create(mScene, "Sub");
    ASSERT_NE(sub, nullptr);
    FbxFileTexture* inner = FbxFileTexture::Create(sub, "Inner");
    ASSERT_NE(inner, nullptr);
    FbxObject* unsaved = FbxFileTexture::Create(sub, "Unsaved");
    ASSERT_NE(unsaved, nullptr);
    unsaved->SetObjectFlags(FbxObject::kSavable, false);

    FbxObjectDepthList list;
    ASSERT_TRUE(FbxCollectObjectsByDepth<FbxFileTexture>(mScene, list));
    std::vector<std::string> gathered;
    for (int i = 0; i < list.GetCount(); ++i)
        gathered.push_back(std::string(list[i].mObject->GetName()) + ":" + std::to_string(list[i].mDepth));
    // Sub-documents join the one list by depth; the save flag is the loops' test.
    EXPECT_EQ(gathered, (std::vector<std::string>{"Base:0", "Inner:0", "Unsaved:0", "Derived:1"}));

    list.Clear();
    // A null document is an empty one, not an error. The list was cleared before, so the count of
    // 0 is this call's own result.
    ASSERT_TRUE(FbxCollectObjectsByDepth<FbxDocument>(nullptr, list));
    EXPECT_EQ(list.GetCount(), 0);

    // In the file the scene's textures come before the sub-document's. The
    // referencing one needs its reference's name, which the References
    // section gives; without it its header refuses and nothing is written.
    const std::vector<FbxBinaryRecord> records = Save();
    const FbxBinaryRecord* objects = Top(records, "Objects");
    ASSERT_NE(objects, nullptr);
    std::vector<std::string> textures;
    for (const std::string& name : ObjectNames(*objects))
        if (name.rfind("Texture ", 0) == 0) textures.push_back(name);
    // Two are enough because the positions that matter are those of "Base" and "Inner". The test
    // does not say whether "Derived" follows them.
    ASSERT_GE(textures.size(), 2u);
    EXPECT_EQ(textures[0], "Texture Texture::Base");
    EXPECT_EQ(textures[1], "Texture Texture::Inner");
}

/// Cancels the export at its first report.
bool CancelAtOnce(void* calls, float, const char*) {
    // `calls` is the pointer that was given to SetProgressReporter together with this function.
    ++*static_cast<int*>(calls);
    return false;
}

// Twenty materials make sure that some are still to be written when the first progress report
// cancels the export.
TEST_F(ObjectSections, CancelDuringObjectsClosesTheBlockAndFailsTheSave) {
    for (int i = 0; i < 20; ++i) {
        FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, ("Shiny" + std::to_string(i)).c_str());
        ASSERT_NE(phong, nullptr);
    }
    int calls = 0;
    mExporter->SetProgressReporter(&CancelAtOnce, &calls);
    bool ok = true;
    const std::vector<FbxBinaryRecord> records = Save(&ok);
    EXPECT_FALSE(ok);
    EXPECT_GE(calls, 1);
    // The file still walks to its footer: the Objects block was closed, and
    // nothing after it but the section's end was written.
    const FbxBinaryRecord* objects = Top(records, "Objects");
    ASSERT_NE(objects, nullptr);
    EXPECT_TRUE(objects->hasBlock);
    EXPECT_GE(objects->children.size(), 1u);
    // At least one material and fewer than twenty: the cancel takes effect between objects, so
    // those already begun are complete.
    EXPECT_LT(objects->children.size(), 20u);
    EXPECT_EQ(Top(records, "Connections"), nullptr);
}

TEST_F(ObjectSections, FileChunkSourceHandsOutTheFileInBoundedPieces) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("media.bin");
    // 1000000 is no multiple of either piece size, so the last piece has to be shorter: 475712
    // bytes after one of 524288, or 16960 after fifteen of 65536.
    std::vector<uint8_t> content(1000000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 31 + 7);
    {
        FbxFile out;
        // The file is written and closed in its own scope before it is opened for reading, so the
        // source sees its full size.
        ASSERT_TRUE(out.Open(path.c_str(), FbxFile::eCreateWriteOnly, true));
        ASSERT_EQ(out.Write(content.data(), content.size()), content.size());
        ASSERT_TRUE(out.Close());
    }
    for (const int piece : {524288, 65536}) {
        SCOPED_TRACE(piece);
        FbxFile in;
        ASSERT_TRUE(in.Open(path.c_str(), FbxFile::eReadOnly, true));
        FbxFileChunkSource source(&in);
        EXPECT_EQ(source.GetTotalSize(), 1000000);
        std::vector<uint8_t> back;
        std::vector<int> sizes;
        const void* data = nullptr;
        int length = 0;
        // The second round proves that a source can be read again from the start, which needs the
        // file position to be set back.
        for (int round = 0; round < 2; ++round) {
            back.clear();
            sizes.clear();
            data = nullptr;  // starts over from the first byte
            // `data` is both result and state: null asks for the first piece, and a pointer from
            // the last call asks for the next. The loop must therefore not change it between
            // calls.
            while (source.ReadChunk(data, length, piece)) {
                sizes.push_back(length);
                back.insert(back.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
            }
            EXPECT_EQ(back, content);
            for (int size : sizes) EXPECT_LE(size, piece);
            // The upper limit alone would also allow many tiny pieces; the first one has to fill
            // the limit.
            EXPECT_EQ(sizes.front(), piece);
        }
        EXPECT_TRUE(in.Close());
    }
}

TEST_F(ObjectSections, ShortSourceFailsItsBinaryData) {
    /// Announces more than it gives, like a file that shrank after its size was read.
    class ShortSource : public FbxChunkSource {
    public:
        // Ten bytes are announced and four are given, so the writer can only notice the gap after
        // it has read the last piece.
        int GetTotalSize() const override { return 10; }
        bool ReadChunk(const void*& data, int& length, int maxLength) override {
            // A pointer that is not null means the one piece was already handed out, so the source
            // is at its end.
            if (data) return false;
            // Static, because the caller reads through the pointer after this function has
            // returned.
            static const uint8_t bytes[4] = {1, 2, 3, 4};
            data = bytes;
            length = maxLength < 4 ? maxLength : 4;
            return true;
        }
    };
    ShortSource source;
    FbxStatus status;
    testing::FailingStream stream;
    FbxFieldFile file(&status);
    ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, false));
    FbxWriter7Impl impl(mManager, nullptr, nullptr, &status);
    impl.mFieldFile = &file;
    // WriteBinaryData writes into a field that is already open, so one is begun here. The file is
    // given up after the failure and the field is not closed.
    file.FieldWriteBegin("Content");
    EXPECT_FALSE(impl.WriteBinaryData(source));
    EXPECT_TRUE(status.Error());
    // As in Run, the writer does not own the file, so the pointer is taken back before the two are
    // destroyed.
    impl.mFieldFile = nullptr;
}

TEST_F(ObjectSections, FailedAllocationsNeverPassForAWholeSave) {
    // Saves made at different moments have to be equal byte for byte, so the time they record must
    // not move.
    testing::ScopedFixedClock clock;
    FbxNode* node = AddNode(mScene->GetRootNode(), "Node");
    FbxLight* lamp = FbxLight::Create(mScene, "Lamp");
    ASSERT_NE(lamp, nullptr);
    node->SetNodeAttribute(lamp);
    ASSERT_NE(FbxSurfacePhong::Create(mScene, "Shiny"), nullptr);
    ASSERT_NE(FbxDisplayLayer::Create(mScene, "Layer"), nullptr);
    // The sub-document with its texture adds the gathering over several documents to the
    // allocations that are tried.
    FbxDocument* sub = FbxDocument::Create(mScene, "Sub");
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(FbxFileTexture::Create(sub, "Inner"), nullptr);
    testing::FailingStream first;
    ASSERT_TRUE(mExporter->InitializeStream(&first, nullptr, 0, mSettings));
    ASSERT_TRUE(mExporter->Export(mScene));
    const std::vector<uint8_t> good = first.Bytes();
    // Fail the n-th allocation until none is injected: every save either
    // matches the good file byte for byte or reports its failure.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Declared outside the inner scope, so its bytes can still be compared once the counting
        // allocator is gone.
        testing::FailingStream stream;
        bool saved = false;
        bool injected = false;
        {
            // Lives just for the save. The checks below allocate memory as well and must neither
            // be counted nor fail.
            testing::CountingAllocator counting;
            counting.FailAt(n);
            // If the stream cannot even be set up, `saved` stays false and the exporter must
            // report an error just as for a failed export.
            if (mExporter->InitializeStream(&stream, nullptr, 0, mSettings)) saved = mExporter->Export(mScene);
            injected = counting.Injected();
        }
        // Nothing failed, so n is beyond the last allocation of a save and each earlier one has
        // had its turn. This last save must succeed.
        if (!injected) {
            EXPECT_TRUE(saved);
            break;
        }
        // A save may get past a failed allocation, but then it must not have lost anything: its
        // file has to equal the good one.
        if (saved) {
            EXPECT_EQ(testing::HexDiff(good, stream.Bytes()), "");
        } else {
            EXPECT_TRUE(mExporter->GetStatus().Error());
        }
        // Keeps the loop from running forever if a failure were reported as injected for every n.
        ASSERT_LT(n, 100000);
    }
}

#if defined(ORVAN_FBX7_PLUGIN_FIXTURE)
// Built only when the macro gives the path of a plug-in. The one loaded plug-in adds 1 to the
// total, which makes 2 with the global settings.
TEST_F(ObjectSections, PluginsAddOneToTheCountAndTheirOwnType) {
    ASSERT_TRUE(mManager->LoadPluginFile(ORVAN_FBX7_PLUGIN_FIXTURE));
    ASSERT_EQ(mManager->GetPluginCount(), 1);
    const std::vector<FbxBinaryRecord> records = Save();
    const FbxBinaryRecord* definitions = Top(records, "Definitions");
    ASSERT_NE(definitions, nullptr);
    EXPECT_EQ(Outline(*definitions),
              "Version 100\n"
              "Count 2\n"
              "GlobalSettings 1\n"
              "PluginParameters 1\n");
    // The plug-in's parameters open the Objects section.
    const FbxBinaryRecord* objects = Top(records, "Objects");
    ASSERT_NE(objects, nullptr);
    ASSERT_FALSE(objects->children.empty());
    EXPECT_EQ(objects->children[0].name, "PluginParameters");
    EXPECT_TRUE(mManager->UnloadAllPlugins());
}
#endif

// In the dump an array shows its length, its encoding and its size in bytes: three doubles are
// d[3,0,24], one float f[1,0,4] and three bools b[3,0,3].
TEST_F(ObjectBlocks, LayerElementArraysWriteUnderAReadLock) {
    FbxLayerElementArrayTemplate<double> weights;
    for (double w : {0.25, 0.5, 1.0}) ASSERT_GE(weights.Add(w), 0);
    FbxLayerElementArrayTemplate<bool> flags;
    FbxLayerElementArrayTemplate<float> floats;
    ASSERT_GE(floats.Add(2.0f), 0);
    bool written[4] = {};
    const WrittenBlocks out = Run(true, [&](FbxWriter7Impl& w) {
        written[0] = w.WriteLayerElementDoubleArray("Weights", weights);
        // The array is empty, so the call returns false, yet the field "Flags" still appears in
        // the file without a value.
        written[1] = w.WriteLayerElementBoolArray("Flags", flags);
        w.mFieldFile->FieldWriteBegin("Floats");
        // The two calls that end in Values write into the field opened here and do not begin one,
        // which is how "Floats" comes to hold two arrays.
        written[2] = w.WriteLayerElementFloatValues(floats);
        // The same doubles read as bools: a converted copy, given back after.
        written[3] = w.WriteLayerElementBoolValues(weights);
        w.mFieldFile->FieldWriteEnd();
    });
    EXPECT_TRUE(written[0]);
    EXPECT_FALSE(written[1]);
    EXPECT_TRUE(written[2]);
    EXPECT_TRUE(written[3]);
    EXPECT_EQ(testing::DumpRecords(out.records), "Weights: d[3,0,24]\nFlags:\nFloats: f[1,0,4] b[3,0,3]\n");
    ASSERT_EQ(out.records.size(), 3u);
    // Whatever is not zero becomes true. Cutting the doubles to integers first would have given 0,
    // 0, 1.
    EXPECT_EQ(out.records[2].values[1].bytes, (std::vector<uint8_t>{1, 1, 1}));
    // The array was read twice, once as it is and once converted. Both reads must have returned
    // their lock, or later changes to the array would find it in use.
    EXPECT_EQ(weights.GetReadLockCount(), 0);
    EXPECT_FALSE(weights.IsInUse());
}

}  // namespace
}  // namespace orvan
