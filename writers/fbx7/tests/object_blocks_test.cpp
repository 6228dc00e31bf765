#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/alloc.h"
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
#include "scene/scene.h"
#include "testing/fbx_binary_reader.h"
#include "writers/fbx7/writer_fbx7.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

/// What a run of the writer implementation left in its file.
struct Written {
    std::vector<uint8_t> bytes;
    FbxStatus status;
    /// Binary files: the top-level records after the file identity fields.
    std::vector<FbxBinaryRecord> records;
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

class ObjectBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "Scene");
        ASSERT_NE(mScene, nullptr);
        mHolder = FbxObject::Create(mScene, "Holder");
        ASSERT_NE(mHolder, nullptr);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }

    /// Runs `body` with a writer implementation of the scene whose field file
    /// is a new FBX 7.4 file on a memory stream.
    Written Run(bool binary, const std::function<void(FbxWriter7Impl&)>& body) {
        Written out;
        const testing::WrittenFile file = testing::WriteOnStream(
            binary, binary ? testing::Frame::kFile : testing::Frame::kBare,
            [&](FbxFieldFile& f) {
                FbxWriter7Impl impl(mManager, nullptr, nullptr, f.GetStatus());
                impl.mFieldFile = &f;
                impl.mScene = mScene;
                impl.mDocument = mScene;
                if (mPrepare) mPrepare(impl);
                body(impl);
                impl.mFieldFile = nullptr;
            },
            true);
        EXPECT_TRUE(file.created);
        out.bytes = file.bytes;
        out.status = file.status;
        if (binary) {
            const testing::FbxBinaryFile read = testing::ReadBinary(file.bytes);
            if (!read.sections.empty()) {
                bool identity = true;
                for (const FbxBinaryRecord& record : read.sections[0].records) {
                    if (!identity) out.records.push_back(record);
                    if (record.name == "Creator") identity = false;
                }
            }
        }
        return out;
    }

    /// The "P" entries of the holder's "Properties70" block, by name.
    std::vector<FbxBinaryRecord> PropertiesOf(FbxObject* object) {
        const Written out = Run(true, [&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteProperties(object)); });
        EXPECT_FALSE(out.status.Error()) << out.status.GetErrorString();
        if (out.records.empty()) return {};
        EXPECT_EQ(out.records.size(), 1u);
        EXPECT_EQ(out.records[0].name, "Properties70");
        return out.records[0].children;
    }

    static std::string Line(const FbxBinaryRecord& record) { return testing::DumpRecords({record}); }

    static const FbxBinaryRecord* Named(const std::vector<FbxBinaryRecord>& entries, const std::string& name) {
        for (const FbxBinaryRecord& entry : entries)
            if (!entry.values.empty() && entry.values[0].Text() == name) return &entry;
        return nullptr;
    }

    FbxProperty Add(FbxObject* object, const FbxDataType& type, const char* name, uint32_t flags) {
        FbxProperty property = FbxProperty::Create(object->GetRootProperty(), type, name);
        EXPECT_TRUE(property.IsValid()) << name;
        property.ModifyFlag(kFbxPropertyAnimatable, (flags & kFbxPropertyAnimatable) != 0);
        if (flags) property.ModifyFlag(flags, true);
        return property;
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
    FbxObject* mHolder = nullptr;
    std::function<void(FbxWriter7Impl&)> mPrepare;
};

TEST_F(ObjectBlocks, PropertyEntriesCarryTypeLabelFlagsAndValues) {
    FbxNode* node = FbxNode::Create(mScene, "Node");
    ASSERT_NE(node, nullptr);
    node->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    FbxProperty offset = Add(node, FbxDataTypeLclTranslation, "Offset", kFbxPropertyUserDefined);
    offset.Set(FbxDouble3{{4.0, 5.0, 6.0}});
    FbxProperty count = Add(node, FbxDataTypeInteger, "Count", kFbxPropertyAnimatable | kFbxPropertyUserDefined);
    count.Set(int32_t{5});
    FbxProperty choice = Add(node, FbxDataTypeEnum, "Choice", kFbxPropertyUserDefined);
    for (const char* item : {"a", "b", "c"}) choice.AddEnumValue(item);
    choice.Set(int32_t{1});
    Add(node, FbxDataTypeBool, "Locked", kFbxPropertyLockedMember0 | (kFbxPropertyLockedMember0 << 1));
    Add(node, FbxDataTypeBool, "AllLocked", kFbxPropertyLockedAll | kFbxPropertyHidden);
    Add(node, FbxDataTypeBool, "Muted", kFbxPropertyMutedMember0 << 2);
    Add(node, FbxDataTypeBool, "AllMuted", kFbxPropertyMutedAll);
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
    // The value was given as its own range, and the property keeps it.
    EXPECT_TRUE(count.HasMinLimit() && count.HasMaxLimit());
    EXPECT_EQ(count.GetMinLimit(), 5.0);
    EXPECT_EQ(count.GetMaxLimit(), 5.0);

    node->LclTranslation.ModifyFlag(kFbxPropertyAnimated, true);
    const std::vector<FbxBinaryRecord> again = PropertiesOf(node);
    const FbxBinaryRecord* animated = Named(again, "Lcl Translation");
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(Line(*animated), "P: S\"Lcl Translation\" S\"Lcl Translation\" S\"\" S\"A+\" D1 D2 D3\n");
}

TEST_F(ObjectBlocks, EveryTypeCodeWritesItsValueKinds) {
    FbxBlob bytes("\x01\x02\x03", 3);
    FbxDouble4x4 matrix{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = r * 4 + c;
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
        FbxBinaryRecord first = *entry;
        first.values.resize(4);
        first.hasBlock = false;
        first.children.clear();
        const std::string head = Line(first);
        ASSERT_EQ(line.compare(0, head.size() - 1, head, 0, head.size() - 1), 0) << line;
        EXPECT_EQ(line.substr(head.size() - 1), std::string(c.tail) + "\n");
    }
}

TEST_F(ObjectBlocks, UserLimitsAreTruncatedToTheValueKind) {
    FbxProperty small = Add(mHolder, FbxDataTypeByte, "Small", kFbxPropertyAnimatable | kFbxPropertyUserDefined);
    small.Set(int8_t{3});
    ASSERT_TRUE(small.SetLimits(-3.7, 100.9));
    FbxProperty half = Add(mHolder, FbxDataTypeHalfFloat, "Half", kFbxPropertyAnimatable | kFbxPropertyUserDefined);
    half.Set(0.5);
    ASSERT_TRUE(half.SetLimits(-1.25, 2.5));
    FbxProperty open = Add(mHolder, FbxDataTypeNumber, "Open", kFbxPropertyAnimatable | kFbxPropertyUserDefined);
    open.Set(0.5);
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

TEST_F(ObjectBlocks, TemplateTypesLeaveUntouchedValuesOut) {
    FbxLight* untouched = FbxLight::Create(mScene, "Untouched");
    FbxLight* changed = FbxLight::Create(mScene, "Changed");
    ASSERT_TRUE(untouched && changed);
    changed->Intensity.Set(50.0);
    FbxLight* locked = FbxLight::Create(mScene, "Locked");
    ASSERT_NE(locked, nullptr);
    locked->Intensity.ModifyFlag(kFbxPropertyLockedMember0, true);
    mPrepare = [&](FbxWriter7Impl& w) {
        for (FbxObject* light : {static_cast<FbxObject*>(untouched), static_cast<FbxObject*>(changed)})
            ASSERT_TRUE(w.mDefinitions.AddObject(light));
    };
    EXPECT_EQ(Named(PropertiesOf(untouched), "Intensity"), nullptr);
    const std::vector<FbxBinaryRecord> changedEntries = PropertiesOf(changed);
    const FbxBinaryRecord* entry = Named(changedEntries, "Intensity");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->values.back().real, 50.0);
    // A lock that the class does not have is worth writing, value or not.
    EXPECT_NE(Named(PropertiesOf(locked), "Intensity"), nullptr);

    // Without a template every savable property is written.
    mPrepare = nullptr;
    EXPECT_NE(Named(PropertiesOf(untouched), "Intensity"), nullptr);
}

TEST_F(ObjectBlocks, ReferencesWriteOnlyWhatDiffersFromTheirSource) {
    FbxLight* source = FbxLight::Create(mScene, "Source");
    ASSERT_NE(source, nullptr);
    FbxLight* copy = static_cast<FbxLight*>(source->Clone(1, mScene));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetReferencedObject(), source);
    const Written same = Run(true, [&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteProperties(copy)); });
    EXPECT_TRUE(same.records.empty()) << testing::DumpRecords(same.records);

    copy->Intensity.Set(7.0);
    const std::vector<FbxBinaryRecord> entries = PropertiesOf(copy);
    ASSERT_EQ(entries.size(), 1u) << testing::DumpRecords(entries);
    EXPECT_EQ(entries[0].values[0].Text(), "Intensity");
}

TEST_F(ObjectBlocks, HeadersNameReferenceAndOtherDocument) {
    FbxLight* source = FbxLight::Create(mScene, "Source");
    ASSERT_NE(source, nullptr);
    FbxObject* copy = source->Clone(1, mScene);
    ASSERT_NE(copy, nullptr);
    copy->SetName("Copy");
    FbxDocument* sub = FbxDocument::Create(mScene, "Sub");
    ASSERT_NE(sub, nullptr);
    FbxObject* inner = FbxObject::Create(sub, "Inner");
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->GetDocument(), sub);

    bool results[3] = {};
    const Written out = Run(true, [&](FbxWriter7Impl& w) {
        FbxWriter7Impl::Reference* reference = FbxConstructNew<FbxWriter7Impl::Reference>();
        ASSERT_NE(reference, nullptr);
        reference->mObject = source;
        reference->mName = "Reference_1";
        ASSERT_GE(w.mReferences.Add(reference), 0);
        const FbxObject* firstAsked = w.mScene->GetRootNode();
        EXPECT_EQ(w.GetObjectId(firstAsked), 0);
        results[0] = w.WriteObjectHeaderDefault(source, "NodeAttribute");
        w.mFieldFile->FieldWriteEnd();
        results[1] = w.WriteObjectHeader(copy, "NodeAttribute", "Light");
        w.mFieldFile->FieldWriteEnd();
        results[2] = w.WriteObjectHeader(inner, "Thing", "");
        w.mFieldFile->FieldWriteEnd();
        w.ClearReferences();
    });
    EXPECT_TRUE(results[0] && results[1] && results[2]);
    EXPECT_EQ(testing::DumpRecords(out.records),
              "NodeAttribute: L1 S\"NodeAttribute::Source\" S\"Light\"\n"
              "NodeAttribute: L2 S\"NodeAttribute::Copy\" S\"Light\" S\"ReferenceTo\" S\"Reference_1\"\n"
              "Thing: L3 S\"Inner\" S\"\" S\"Doc\" L4\n");
}

TEST_F(ObjectBlocks, RefusedHeadersWriteNothing) {
    FbxLight* source = FbxLight::Create(mScene, "Source");
    ASSERT_NE(source, nullptr);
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
        bool written = true;
        const Written out = Run(true, [&](FbxWriter7Impl& w) {
            written = w.WriteObjectHeader(c.object, c.field, c.subclass);
            // Were a field left open, this one would fail and set the status.
            w.mFieldFile->FieldWriteNamedInt("After", 1);
        });
        EXPECT_FALSE(written);
        EXPECT_FALSE(out.status.Error()) << out.status.GetErrorString();
        EXPECT_EQ(testing::DumpRecords(out.records), "After: I1\n");
    }
    bool written = true;
    const Written out = Run(true, [&](FbxWriter7Impl& w) { written = w.WriteObjectHeaderDefault(source, nullptr); });
    EXPECT_FALSE(written);
    EXPECT_TRUE(out.records.empty());
}

TEST_F(ObjectBlocks, GenericObjectIsHeaderBlockAndProperties) {
    FbxProperty value = Add(mHolder, FbxDataTypeInteger, "Value", kFbxPropertyUserDefined);
    value.Set(int32_t{9});
    const Written out = Run(true, [&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteGenericObject(mHolder, "Thing")); });
    EXPECT_EQ(testing::DumpRecords(out.records),
              "Thing: L1 S\"Holder\" S\"\" {\n"
              "\tProperties70: {\n"
              "\t\tP: S\"Value\" S\"int\" S\"Integer\" S\"U\" I9\n"
              "\t}\n"
              "}\n");
}

TEST_F(ObjectBlocks, BlobsGoInPiecesOfTheRawLimit) {
    FbxProperty empty = Add(mHolder, FbxDataTypeBlob, "Empty", 0);
    (void)empty;
    const Written binary = Run(true, [&](FbxWriter7Impl& w) { w.WriteProperties(mHolder); });
    ASSERT_EQ(binary.records.size(), 1u);
    ASSERT_EQ(binary.records[0].children.size(), 1u);
    EXPECT_EQ(Line(binary.records[0].children[0]), "P: S\"Empty\" S\"Blob\" S\"\" S\"\" I0 {\n}\n");

    // In ASCII files a raw value holds 2688 bytes at most: 6000 bytes take three.
    std::vector<uint8_t> large(6000);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
    FbxProperty big = Add(mHolder, FbxDataTypeBlob, "Big", 0);
    big.Set(FbxBlob(large.data(), static_cast<int>(large.size())));
    empty.Destroy();
    const Written ascii = Run(false, [&](FbxWriter7Impl& w) { w.WriteProperties(mHolder); });
    const std::string text = ascii.Text();
    const size_t at = text.find("BinaryData: ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string field = text.substr(at, text.find('}', at) - at);
    size_t quotes = 0;
    for (char ch : field) quotes += ch == '"';
    EXPECT_EQ(quotes, 6u) << field;
    EXPECT_NE(text.find("\"Big\", \"Blob\", \"\", \"\",6000 {"), std::string::npos) << text;

    // The same blob in a binary file is one piece.
    const Written whole = Run(true, [&](FbxWriter7Impl& w) { w.WriteProperties(mHolder); });
    ASSERT_EQ(whole.records.size(), 1u);
    const FbxBinaryRecord& entry = whole.records[0].children[0];
    ASSERT_EQ(entry.children.size(), 1u);
    ASSERT_EQ(entry.children[0].values.size(), 1u);
    EXPECT_EQ(entry.children[0].values[0].bytes, large);
}

TEST_F(ObjectBlocks, ArrayWritersSkipEmptyArrays) {
    const double doubles[] = {0.5, 1.5};
    const int32_t ints[] = {1, -2, 3};
    const Written out = Run(true, [&](FbxWriter7Impl& w) {
        w.mFieldFile->FieldWriteBegin("Arrays");
        w.WriteArrayDouble(2, doubles);
        w.WriteArrayInt(3, ints);
        w.WriteArrayFloat(0, nullptr);
        w.WriteArrayBool(-1, nullptr);
        w.WriteArrayUByte(0, nullptr);
        w.mFieldFile->FieldWriteEnd();
    });
    EXPECT_FALSE(out.status.Error()) << out.status.GetErrorString();
    EXPECT_EQ(testing::DumpRecords(out.records), "Arrays: d[2,0,16] i[3,0,12]\n");
}

}  // namespace
}  // namespace orvan
