/*
 * Checks the sections that surround the objects of an FBX 7 file: document list, references,
 * connections and takes. Most tests call one section method of the writer's implementation on an
 * in-memory file, read the bytes back as records and compare a text dump with the expected one;
 * ids are handed out beforehand so that the dumps can name objects by number. Others save a whole
 * scene through the exporter, to compare it with golden files, to make writes and allocations fail
 * at chosen points, and to follow a reference to an object of an outside document.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/fbx_time.h"
#include "geometry/character.h"
#include "geometry/control_set_plug.h"
#include "io/exporter.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/global_settings.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/property.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/library.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/fbx_binary_reader.h"
#include "testing/golden_files.h"
#include "writers/fbx7/tests/save_fixture.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

/// The records as DumpRecords gives them, but blocks that other writers
/// fill show only their name ("SceneInfo", "Thumbnail") or nothing at all
/// ("Properties70").
std::string Outline(const std::vector<FbxBinaryRecord>& records, int depth = 0) {
    // Works one record at a time so that the filter holds at every depth: a childless copy gives
    // the record's own line, and the recursion adds the children between braces, one tab further
    // in.
    std::string text;
    for (const FbxBinaryRecord& record : records) {
        if (record.name == "Properties70") continue;
        if (record.name == "SceneInfo" || record.name == "Thumbnail") {
            text += std::string(static_cast<size_t>(depth), '\t') + record.name + "\n";
            continue;
        }
        // DumpRecords would print the children itself, past the filter above, so it gets a copy
        // with neither children nor block.
        FbxBinaryRecord shallow = record;
        shallow.children.clear();
        shallow.hasBlock = false;
        text += testing::DumpRecords({shallow}, depth);
        if (record.hasBlock) {
            // The dumped line ends in a newline; turning that into a space puts the opening brace
            // on the same line, as in "Takes: {".
            text.back() = ' ';
            text += "{\n" + Outline(record.children, depth + 1) + std::string(static_cast<size_t>(depth), '\t') +
                    "}\n";
        }
    }
    return text;
}

// Fixture that runs single section methods without a full save. It owns a writer built on the base
// fixture's manager and exporter, and Write lends that writer a document and an open file for one
// call. The writer lasts for the whole test, so object ids and reference names carry over from one
// call to the next.
class SectionsTest : public testing::Fbx7SaveTest {
protected:
    SectionsTest() : Fbx7SaveTest("scene") {}
    // The base fixture comes first, since the writer is built from its manager and exporter. A
    // fatal failure in the base returns only from the base's own SetUp, so the macro has to pass
    // it on before those members are used.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Fbx7SaveTest::SetUp());
        mWriter = new FbxWriter7(mManager, mExporter, eFbx7Binary, 0, &mStatus);
        ASSERT_NE(mWriter->GetImpl(), nullptr);
        // The sections read their export options from here, for example the Model and Character
        // switches that tests below turn off.
        Impl().mIOSettings = mSettings;
    }
    // Runs even when SetUp stopped early; deleting a null writer does nothing. The writer goes
    // before the base's teardown because it was built on the base's manager and exporter.
    void TearDown() override {
        delete mWriter;
        Fbx7SaveTest::TearDown();
    }

    FbxWriter7Impl& Impl() { return *mWriter->GetImpl(); }

    /// Runs `body` on the writer's implementation with `document` as the one
    /// written, into a fresh file of its own; the file's bytes.
    testing::WrittenFile Write(bool binary, FbxDocument* document, const std::function<void(FbxWriter7Impl&)>& body) {
        FbxWriter7Impl& impl = Impl();
        impl.mDocument = document;
        // The cast gives null for a document that is not a scene, so mScene is then unset while
        // mDocument still names the document.
        impl.mScene = FbxCast<FbxScene>(document);
        testing::WrittenFile file = testing::WriteOnStream(
            binary, testing::Frame::kFile,
            [&](FbxFieldFile& out) {
                // The field file belongs to WriteOnStream and is lent for this call only, so the
                // pointer is cleared again before the lambda returns.
                impl.mFieldFile = &out;
                body(impl);
                impl.mFieldFile = nullptr;
            },
            true);
        return file;
    }

    /// The top-level records `body` writes into a binary file.
    std::vector<FbxBinaryRecord> Records(FbxDocument* document, const std::function<void(FbxWriter7Impl&)>& body) {
        // The bytes pass through the binary reader, so tests compare parsed records and not
        // offsets. A file without any section gives an empty list, which matches none of the
        // expected texts.
        const testing::WrittenFile written = Write(true, document, body);
        EXPECT_FALSE(written.status.Error()) << written.status.GetErrorString();
        const testing::FbxBinaryFile file = testing::ReadBinary(written.bytes);
        std::vector<FbxBinaryRecord> records;
        if (file.sections.empty()) return records;
        // The file's own frame comes before the body.
        for (const FbxBinaryRecord& record : file.sections[0].records)
            if (record.name != "FBXHeaderExtension" && record.name != "FileId" && record.name != "CreationTime" &&
                record.name != "Creator")
                records.push_back(record);
        return records;
    }

    /// Gives the objects the ids 1, 2, ... in the order given, so that the
    /// expected entries can name them.
    void Number(std::initializer_list<const FbxObject*> objects) {
        // Asking for an id is what assigns one: the first request takes the next number, so the
        // order of the list decides the ids and the returned value is not needed.
        for (const FbxObject* object : objects) Impl().GetObjectId(object);
    }

    // Creates a node in the scene and puts it under the given parent. A function that returns a
    // value cannot use the ASSERT macros, so the checks are non-fatal, and the condition keeps a
    // null node away from AddChild before it is returned as null.
    FbxNode* Node(const char* name, FbxNode* parent) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        if (node) {
            EXPECT_TRUE(parent->AddChild(node));
        }
        return node;
    }

    // The writer is given the address of this status, so an error met in a section shows here,
    // apart from the status of the written file.
    FbxStatus mStatus;
    FbxWriter7* mWriter = nullptr;
};

// ---- Connections

class ConnectionsTest : public SectionsTest {
protected:
    // The order of creation is the member order that the expected entries follow, so adding or
    // moving an object here changes the texts and numbers in the tests below. Number fixes the ids
    // 1 to 12; tests that number further objects go on from 13.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SectionsTest::SetUp());
        FbxNode* root = mScene->GetRootNode();
        mParent = Node("parent", root);
        mChild = Node("child", mParent);
        mLight = FbxLight::Create(mScene, "lamp");
        ASSERT_NE(mLight, nullptr);
        mParent->SetNodeAttribute(mLight);
        mMaterial = FbxSurfacePhong::Create(mScene, "paint");
        mTexture = FbxFileTexture::Create(mScene, "wood");
        ASSERT_TRUE(mMaterial && mTexture);
        // The answer is an index, so 0 is already a success.
        ASSERT_GE(mChild->AddMaterial(mMaterial), 0);
        ASSERT_TRUE(mMaterial->FindProperty("DiffuseColor").ConnectSrcObject(mTexture));
        FbxAnimStack* stack = FbxAnimStack::Create(mScene, "stack");
        ASSERT_NE(stack, nullptr);
        mLayer = FbxAnimLayer::Create(stack, "layer");
        ASSERT_NE(mLayer, nullptr);
        mCurveNode = mLayer->CreateCurveNode(mParent->LclTranslation);
        ASSERT_NE(mCurveNode, nullptr);
        // Not saved: neither it nor its connections reach the file.
        mHidden = Node("hidden", mChild);
        mHidden->SetObjectFlags(FbxObject::kSavable, false);
        mSub = FbxDocument::Create(mScene, "sub");
        ASSERT_NE(mSub, nullptr);
        // Made in the sub-document and not in the scene, so the link between these two belongs to
        // the sub-document's share of the section.
        mSubMaterial = FbxSurfacePhong::Create(mSub, "subPaint");
        mSubTexture = FbxFileTexture::Create(mSub, "subWood");
        ASSERT_TRUE(mSubMaterial && mSubTexture);
        ASSERT_TRUE(mSubMaterial->FindProperty("DiffuseColor").ConnectSrcObject(mSubTexture));
        Number({mScene, mParent, mChild, mLight, mMaterial, mTexture, stack, mLayer, mCurveNode, mSub, mSubMaterial,
                mSubTexture});
    }

    /// The "C" entries of the section, one line each.
    std::string Entries() {
        // Dumps the children of the section and not the section itself, so the text begins
        // directly with the first entry. That lets the tests compare from position 0.
        const std::vector<FbxBinaryRecord> records =
            Records(mScene, [this](FbxWriter7Impl& impl) { impl.WriteConnections(mScene); });
        EXPECT_EQ(records.size(), 1u);
        if (records.empty() || records[0].name != "Connections") return "no section";
        return testing::DumpRecords(records[0].children);
    }

    FbxNode* mParent = nullptr;
    FbxNode* mChild = nullptr;
    FbxNode* mHidden = nullptr;
    FbxLight* mLight = nullptr;
    FbxSurfacePhong* mMaterial = nullptr;
    FbxFileTexture* mTexture = nullptr;
    FbxAnimLayer* mLayer = nullptr;
    FbxAnimCurveNode* mCurveNode = nullptr;
    FbxDocument* mSub = nullptr;
    FbxSurfacePhong* mSubMaterial = nullptr;
    FbxFileTexture* mSubTexture = nullptr;
};

// Ids: scene 1, parent 2, child 3, lamp 4, paint 5, wood 6, stack 7, layer 8,
// curve node 9, sub 10, subPaint 11, subWood 12; the root node is 0.
TEST_F(ConnectionsTest, EntriesInMemberOrderWithTheSubDocumentAfterTheScene) {
    // An entry reads kind, source id, destination id and, for a property end, its name: "OO" 3 2
    // puts child 3 under parent 2. Links into one object stand together: 3, 4 and 9 into parent
    // come before paint 5 into child. The whole section is compared, so an additional entry, such
    // as one for the hidden node, would fail the test as well.
    EXPECT_EQ(Entries(),
              "C: S\"OO\" L2 L0\n"                        // parent under the root
              "C: S\"OO\" L3 L2\n"                        // child under parent
              "C: S\"OO\" L4 L2\n"                        // the lamp on parent
              "C: S\"OP\" L9 L2 S\"Lcl Translation\"\n"   // curve node on parent's translation
              "C: S\"OO\" L5 L3\n"                        // paint on child
              "C: S\"OP\" L6 L5 S\"DiffuseColor\"\n"      // wood on paint's colour
              "C: S\"OO\" L8 L7\n"                        // layer in stack
              "C: S\"OO\" L9 L8\n"                        // curve node in layer
              "C: S\"OO\" L10 L1\n"                       // sub in scene
              "C: S\"OP\" L12 L11 S\"DiffuseColor\"\n");  // the sub-document's own, last

    // Without models no node attribute is joined to its node.
    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Model", false);
    // The same writer runs again and its ids hold, so 4 and 2 still mean the lamp and parent. The
    // child's entry shows that links between nodes stay when the attribute's link goes.
    const std::string withoutModels = Entries();
    EXPECT_EQ(withoutModels.find("C: S\"OO\" L4 L2\n"), std::string::npos) << withoutModels;
    EXPECT_NE(withoutModels.find("C: S\"OO\" L3 L2\n"), std::string::npos) << withoutModels;
}

// Covers the kinds with a property as source, as destination, or both. PP gives the two owners and
// then both property names, source first: far of 13 into own of 2. EP, where the source object
// itself owns the destination property, gives the one id 2 and the name. PO gives 13, 3 and the
// source property's name.
TEST_F(ConnectionsTest, PropertyEntriesOwnPropertiesAndUnsavedEnds) {
    FbxNode* other = Node("other", mScene->GetRootNode());
    Number({other});  // 13
    FbxProperty own = FbxProperty::Create(mParent->GetRootProperty(), FbxDataTypeNumber, "own");
    FbxProperty far = FbxProperty::Create(other->GetRootProperty(), FbxDataTypeNumber, "far");
    // It sits on a node that is saved, so only the flag set on the property itself can keep its
    // connection out of the file.
    FbxProperty hidden = FbxProperty::Create(other->GetRootProperty(), FbxDataTypeNumber, "skipped");
    ASSERT_TRUE(own.IsValid() && far.IsValid() && hidden.IsValid());
    hidden.ModifyFlag(kFbxPropertyNotSavable, true);
    ASSERT_TRUE(own.ConnectSrcProperty(far));                          // PP
    ASSERT_TRUE(own.ConnectSrcObject(mParent));                        // EP
    // The root property stands for the object, so the destination is written as plain node 3 and
    // the kind is PO, not PP.
    ASSERT_TRUE(mChild->GetRootProperty().ConnectSrcProperty(far));    // PO
    ASSERT_TRUE(mChild->GetRootProperty().ConnectSrcProperty(hidden));  // not savable: left out
    ASSERT_TRUE(own.ConnectSrcObject(mHidden));                        // not saved: left out
    const std::string entries = Entries();
    // Every entry names its two ids first, as readers take them.
    for (const char* entry : {"C: S\"PP\" L13 L2 S\"far\" S\"own\"\n", "C: S\"EP\" L2 S\"own\"\n",
                              "C: S\"PO\" L13 L3 S\"far\"\n"}) {
        SCOPED_TRACE(entry);
        EXPECT_NE(entries.find(entry), std::string::npos) << entries;
    }
    EXPECT_EQ(entries.find("skipped"), std::string::npos) << entries;
    EXPECT_EQ(entries.find(" L14"), std::string::npos) << entries;  // the unsaved node never got an id
    // The property entries of a node follow its object entries.
    EXPECT_LT(entries.find("C: S\"OO\" L4 L2\n"), entries.find("C: S\"PP\""));
}

// A source of another scene, connected to a property or by one of its own,
// is not in this file: no entry names it, whatever its kind.
TEST_F(ConnectionsTest, SourcesOfAnotherSceneGiveNoEntry) {
    FbxScene* elsewhere = FbxScene::Create(mManager, "elsewhere");
    ASSERT_NE(elsewhere, nullptr);
    FbxFileTexture* stray = FbxFileTexture::Create(elsewhere, "stray");
    ASSERT_NE(stray, nullptr);
    // Giving the foreign texture an id in advance makes the search below meaningful: an entry that
    // named it as its source would have to contain 13.
    Number({stray});  // 13
    FbxProperty far = FbxProperty::Create(stray->GetRootProperty(), FbxDataTypeNumber, "far");
    FbxProperty own = FbxProperty::Create(mParent->GetRootProperty(), FbxDataTypeNumber, "own");
    ASSERT_TRUE(far.IsValid() && own.IsValid());
    ASSERT_TRUE(mMaterial->FindProperty("SpecularColor").ConnectSrcObject(stray));  // OP
    ASSERT_TRUE(own.ConnectSrcProperty(far));                                        // PP
    ASSERT_TRUE(mChild->GetRootProperty().ConnectSrcProperty(far));                  // PO
    EXPECT_EQ(stray->GetDocument(), elsewhere);  // never moved between documents
    const std::string entries = Entries();
    EXPECT_EQ(entries.find(" L13 "), std::string::npos) << entries;
    // An ordinary entry must still be there, so an empty or broken-off section cannot pass for a
    // filtered one.
    EXPECT_NE(entries.find("C: S\"OP\" L6 L5 S\"DiffuseColor\"\n"), std::string::npos) << entries;
}

TEST_F(ConnectionsTest, ControlSetPlugsThenCharactersComeFirstInAScene) {
    FbxCharacter* character = FbxCharacter::Create(mScene, "hero");
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(mScene, "plug");
    FbxObject* held = FbxObject::Create(mScene, "held");
    FbxObject* worn = FbxObject::Create(mScene, "worn");
    ASSERT_TRUE(plug && character && held && worn);
    // The character is created and numbered before the plug. Finding 16 into 14 ahead of 15 into
    // 13 therefore shows that plugs are written before characters, whatever the member order.
    Number({character, plug, held, worn});  // 13 to 16
    // Connecting to the root property joins object to object, which is why held and worn appear in
    // OO entries without a property name.
    ASSERT_TRUE(character->GetRootProperty().ConnectSrcObject(held));
    ASSERT_TRUE(plug->GetRootProperty().ConnectSrcObject(worn));
    std::string entries = Entries();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the plug's entry, the character's entry, then the first ordinary one.
    EXPECT_EQ(entries.rfind("C: S\"OO\" L16 L14\nC: S\"OO\" L15 L13\nC: S\"OO\" L2 L0\n", 0), 0u) << entries;

    // Without characters every member has its turn in member order.
    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Character", false);
    entries = Entries();
    EXPECT_EQ(entries.rfind("C: S\"OO\" L2 L0\n", 0), 0u) << entries;
    // With the switch off the two entries follow the sub-document's entry in order of creation,
    // character 13 before plug 14.
    EXPECT_NE(entries.find("C: S\"OO\" L10 L1\nC: S\"OO\" L15 L13\nC: S\"OO\" L16 L14\n"), std::string::npos)
        << entries;
}

TEST_F(ConnectionsTest, AsciiEntriesFollowTheirCommentPair) {
    FbxProperty own = FbxProperty::Create(mParent->GetRootProperty(), FbxDataTypeNumber, "own");
    ASSERT_TRUE(own.IsValid() && own.ConnectSrcObject(mParent));
    // The text is taken as written, without the binary reader. The writer was made in binary mode,
    // yet the entries come out as ASCII, because the file lent to it decides their form.
    const std::string text = Write(false, mScene, [this](FbxWriter7Impl& impl) { impl.WriteConnections(mScene); }).Text();
    // Each piece after the banner joins the comment line to its entry, so the two must be
    // neighbours. Ids are plain numbers here, and the root node shows as Model::RootNode with id
    // 0. The EP entry has no source name in its comment, just the comma before the destination.
    for (const char* expected : {
             "\n; Object connections\n;------------------------------------------------------------------\n\n",
             "Connections:  {\n\t\n\t;Model::parent, Model::RootNode\n\tC: \"OO\",2,0\n",
             "\t;NodeAttribute::lamp, Model::parent\n\tC: \"OO\",4,2\n",
             "\t;AnimCurveNode::T, Model::parent\n\tC: \"OP\",9,2, \"Lcl Translation\"\n",
             "\t;, Model::parent\n\tC: \"EP\",2, \"own\"\n",
             "\t;Texture::wood, Material::paint\n\tC: \"OP\",6,5, \"DiffuseColor\"\n",
         }) {
        SCOPED_TRACE(expected);
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

// ---- Takes

std::string Ticks(double seconds) { return std::to_string(testing::Seconds(seconds).Get()); }

/// A "Take" record as Outline shows it.
std::string Take(const char* name, const char* file, double localStart, double localStop, double referenceStart,
                 double referenceStop, const char* comments = nullptr) {
    // The fields have two tabs because a take lies one level down in the section. Seconds are
    // turned into ticks, the unit in which both time fields are written. The Comments line is
    // added only when a text is passed, matching a stack that has no description.
    std::string text = std::string("\tTake: S\"") + name + "\" {\n\t\tFileName: S\"" + file + "\"\n";
    text += "\t\tLocalTime: L" + Ticks(localStart) + " L" + Ticks(localStop) + "\n";
    text += "\t\tReferenceTime: L" + Ticks(referenceStart) + " L" + Ticks(referenceStop) + "\n";
    if (comments) text += std::string("\t\tComments: S\"") + comments + "\"\n";
    return text + "\t}\n";
}

class TakesTest : public SectionsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SectionsTest::SetUp());
        mNode = Node("mover", mScene->GetRootNode());
        // A global span no curve gives, so that its use shows.
        mScene->GetGlobalSettings()->SetTimeSpan(FbxTimeSpan(testing::Seconds(5), testing::Seconds(6)));
        // Current repeats this name whether or not the scene has such a stack; two of the tests
        // below have none called Default.
        mScene->mActiveAnimStackName.Set(FbxString("Default"));
    }

    // Adds a stack with one empty layer and returns the layer, because curves are attached there.
    // If the stack cannot be made, no layer is tried and null comes back.
    FbxAnimLayer* Stack(const char* name) {
        FbxAnimStack* stack = FbxAnimStack::Create(mScene, name);
        EXPECT_NE(stack, nullptr);
        FbxAnimLayer* layer = stack ? FbxAnimLayer::Create(stack, "layer") : nullptr;
        EXPECT_NE(layer, nullptr);
        return layer;
    }

    // Sets two keys on channel 0 of the node's translation, value 0 at the first time and 1 at the
    // second, so the layer's animation spans exactly those seconds.
    void Keyed(FbxAnimLayer* layer, double from, double to) {
        ASSERT_NE(testing::AnimateChannel(layer, mNode->LclTranslation, 0, {{from, 0.0}, {to, 1.0}}), nullptr);
    }

    std::string Takes() {
        // Outline is given the top-level record, so the expected texts include the Takes line
        // itself and its closing brace.
        const std::vector<FbxBinaryRecord> records =
            Records(mScene, [this](FbxWriter7Impl& impl) { impl.WriteTakes(mScene); });
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? std::string() : Outline(records);
    }

    FbxNode* mNode = nullptr;
};

// The stack is animated, so its take is missing because of the stack's name and not for want of a
// time span.
TEST_F(TakesTest, DefaultStackAloneGivesNoTake) {
    Keyed(Stack("Default"), 0, 1);
    EXPECT_EQ(Takes(), "Takes: {\n\tCurrent: S\"Default\"\n}\n");
}

// Without curve nodes both time fields show the global span of 5 to 6 seconds. The space and the
// tab become underscores in the file name, while the take keeps its name as given.
TEST_F(TakesTest, UnanimatedStacksShowTheGlobalSpanUnderTheirFileNames) {
    Stack("Walk Cycle");
    Stack("Run\tFast");
    EXPECT_EQ(Takes(), "Takes: {\n\tCurrent: S\"Default\"\n" + Take("Walk Cycle", "Walk_Cycle.tak", 5, 6, 5, 6) +
                           Take("Run\tFast", "Run_Fast.tak", 5, 6, 5, 6) + "}\n");
}

TEST_F(TakesTest, TheSpanGrowsOverTheTakesAndOwnTimesWin) {
    Keyed(Stack("first"), 0, 1);
    Stack("Default");  // skipped, and it does not touch the span
    // Its keys run from 2 to 3, but the span of 0 to 1 from the first take is still held, so this
    // take is written as 0 to 3. The span is carried from stack to stack and widened, not started
    // afresh.
    FbxAnimLayer* second = Stack("second");
    Keyed(second, 2, 3);
    // Stack returns the layer, so the stack has to be reached through the destination that the
    // layer is connected to.
    FbxAnimStack* third = FbxCast<FbxAnimStack>(Stack("third")->GetRootProperty().GetDstObject());
    ASSERT_NE(third, nullptr);
    // Times set on the stack itself replace the computed ones in LocalTime, giving 0.5 to 0.75.
    // ReferenceTime keeps showing the span, 5 to 6 here.
    third->LocalStart.Set(testing::Seconds(0.5));
    third->LocalStop.Set(testing::Seconds(0.75));
    third->Description.Set(FbxString("slow"));
    EXPECT_EQ(Takes(), "Takes: {\n\tCurrent: S\"Default\"\n" + Take("first", "first.tak", 0, 1, 0, 1) +
                           Take("second", "second.tak", 0, 3, 0, 3) +
                           // No curve nodes: the global span replaces the accumulated one.
                           Take("third", "third.tak", 0.5, 0.75, 5, 6, "slow") + "}\n");
}

TEST_F(TakesTest, CurveNodesWithoutKeysGiveOneSecond) {
    // A curve node is enough to keep the global span of 5 to 6 out, even without a curve. As there
    // is no key to take a range from, both time fields fall back to 0 to 1.
    FbxAnimLayer* layer = Stack("still");
    ASSERT_NE(layer->CreateCurveNode(mNode->LclTranslation), nullptr);
    EXPECT_EQ(Takes(), "Takes: {\n\tCurrent: S\"Default\"\n" + Take("still", "still.tak", 0, 1, 0, 1) + "}\n");
}

// ---- Documents and references

TEST_F(SectionsTest, DocumentsListTheTreeInPreOrder) {
    Number({mScene});
    // A scene by itself: the count includes the written document, and its root node has the fixed
    // id 0.
    EXPECT_EQ(Outline(Records(mScene, [this](FbxWriter7Impl& impl) { EXPECT_TRUE(impl.WriteDocumentsDescription(mScene)); })),
              "Documents: {\n\tCount: I1\n\tDocument: L1 S\"scene\" S\"Scene\" {\n\t\tRootNode: L0\n\t}\n}\n");

    // The inner scene lies in sub, and later follows sub in the outer scene. Listing a document
    // before those it contains gives scene, sub, inner, later, and a count of 4.
    FbxDocument* sub = FbxDocument::Create(mScene, "sub");
    FbxScene* inner = FbxScene::Create(sub, "inner");
    FbxDocument* later = FbxDocument::Create(mScene, "later");
    ASSERT_TRUE(sub && inner && later);
    ASSERT_NE(sub->GetDocumentInfo(), nullptr);
    // Taking the information away shows that the document is still listed and counted, with an
    // empty block in place of a SceneInfo record.
    later->SetDocumentInfo(nullptr);
    // The root node of the nested scene needs a number of its own, 4; the fixed 0 belongs to the
    // root of the scene being written.
    Number({sub, inner, inner->GetRootNode(), later});  // 2 to 5
    EXPECT_EQ(Outline(Records(mScene, [this](FbxWriter7Impl& impl) { EXPECT_TRUE(impl.WriteDocumentsDescription(mScene)); })),
              "Documents: {\n\tCount: I4\n"
              // The written document's information is in the header already.
              "\tDocument: L1 S\"scene\" S\"Scene\" {\n\t\tRootNode: L0\n\t}\n"
              "\tDocument: L2 S\"sub\" S\"Document\" {\n\t\tSceneInfo\n\t}\n"
              "\tDocument: L3 S\"inner\" S\"Scene\" {\n\t\tRootNode: L4\n\t\tSceneInfo\n\t}\n"
              "\tDocument: L5 S\"later\" S\"Document\" {\n\t}\n"
              "}\n");
}

TEST_F(SectionsTest, ReferenceNamesRunOnOverTheReferencedDocuments) {
    // The shelf lies in store and gets a file URL below; loose stands alone without one. This
    // gives a document path of two steps, a path of one step, and a FilePathUrl entry for shelf
    // alone.
    FbxDocument* store = FbxDocument::Create(mManager, "store");
    FbxLibrary* shelf = FbxLibrary::Create(store, "shelf");
    FbxDocument* loose = FbxDocument::Create(mManager, "loose");
    ASSERT_TRUE(store && shelf && loose);
    ASSERT_NE(shelf->GetDocumentInfo(), nullptr);
    shelf->GetDocumentInfo()->mSrcDocumentUrl.Set(FbxString("/outside/shelf.fbx"));
    FbxObject* cup = FbxObject::Create(shelf, "cup");
    FbxObject* jar = FbxObject::Create(shelf, "jar");
    FbxObject* rope = FbxObject::Create(loose, "rope");
    ASSERT_TRUE(cup && jar && rope);
    // Cloning with 1 makes an object that refers back to its original, as GraphTest confirms
    // through GetReferencedObject. The section lists the originals, not the clones.
    FbxObject* cupHere = cup->Clone(1, mScene);
    FbxObject* cupAgain = cup->Clone(1, mScene);  // the same object once more: one entry
    FbxObject* ropeHere = rope->Clone(1, mScene);
    // The jar is cloned after the rope but is listed before it. Numbers are given document by
    // document, so cup and jar of shelf take 1 and 2, and rope of loose takes 3.
    FbxObject* jarHere = jar->Clone(1, mScene);
    ASSERT_TRUE(cupHere && cupAgain && ropeHere && jarHere);
    // An object of a sub-document referenced in the scene lies inside the file.
    FbxDocument* sub = FbxDocument::Create(mScene, "sub");
    ASSERT_NE(sub, nullptr);
    FbxObject* nail = FbxObject::Create(sub, "nail");
    ASSERT_NE(nail, nullptr);
    ASSERT_NE(nail->Clone(1, mScene), nullptr);
    // An internal reference is written with the id of its object, so nail must be the known number
    // 2. The outside objects are written by name alone and need none.
    Number({mScene, nail});

    const std::string text = Outline(Records(mScene, [this](FbxWriter7Impl& impl) {
        EXPECT_TRUE(impl.WriteDocumentReferences(mScene));
    }));
    // A document path starts at the document that holds the object and goes outward: nail gives
    // sub, then scene. The internal reference comes after the external ones and continues their
    // numbering with 4.
    EXPECT_EQ(text,
              "References: {\n"
              // Relative to the folder of the file, which a stream has not.
              "\tFilePathUrl: S\"outside/shelf.fbx\" {\n"
              "\t\tObjectType: S\"Library\"\n"
              "\t\tDocumentPath: S\"shelf\" S\"store\"\n"
              "\t}\n"
              "\tReference: S\"Reference_1\" S\"External\" {\n"
              "\t\tObject: S\"cup\"\n\t\tDocumentPath: S\"shelf\" S\"store\"\n\t}\n"
              "\tReference: S\"Reference_2\" S\"External\" {\n"
              "\t\tObject: S\"jar\"\n\t\tDocumentPath: S\"shelf\" S\"store\"\n\t}\n"
              "\tReference: S\"Reference_3\" S\"External\" {\n"
              "\t\tObject: S\"rope\"\n\t\tDocumentPath: S\"loose\"\n\t}\n"
              "\tReference: S\"Reference_4\" S\"Internal\" {\n"
              "\t\tObject: L2 S\"nail\"\n\t\tDocumentPath: S\"sub\" S\"scene\"\n\t}\n"
              "}\n");
    // Names are looked up by the referenced original once the section has been written. A clone
    // and a null pointer have no name, and the null entries in the table stand for that answer.
    const struct {
        const FbxObject* object;
        const char* name;
    } kNames[] = {{cup, "Reference_1"}, {jar, "Reference_2"}, {rope, "Reference_3"}, {nail, "Reference_4"},
                  {cupHere, nullptr}, {nullptr, nullptr}};
    for (const auto& c : kNames) {
        SCOPED_TRACE(c.name ? c.name : "none");
        const char* found = Impl().FindReferenceName(c.object);
        if (c.name)
            EXPECT_STREQ(found, c.name);
        else
            EXPECT_EQ(found, nullptr);
    }
}

TEST_F(SectionsTest, NothingIsWrittenForANullDocument) {
    // Separate files are compared byte for byte, so the clock is held for the whole test; a time
    // written into the frame would otherwise be able to differ.
    testing::ScopedFixedClock clock;
    FbxDocument* plain = FbxDocument::Create(mManager, "plain");
    ASSERT_NE(plain, nullptr);
    // The body does nothing, so these bytes are the bare frame that each case below has to
    // reproduce.
    const std::vector<uint8_t> empty = Write(false, nullptr, [](FbxWriter7Impl&) {}).bytes;
    const struct {
        const char* name;
        FbxDocument* document;
        // WriteConnections and WriteTakes give no answer, so their rows return true themselves to
        // fit this signature. Only the first two rows test a result of the writer.
        std::function<bool(FbxWriter7Impl&, FbxDocument*)> section;
        bool result;
    } kCases[] = {
        {"Documents", nullptr, [](FbxWriter7Impl& w, FbxDocument* d) { return w.WriteDocumentsDescription(d); }, false},
        {"References", nullptr, [](FbxWriter7Impl& w, FbxDocument* d) { return w.WriteDocumentReferences(d); }, false},
        {"Connections", nullptr, [](FbxWriter7Impl& w, FbxDocument* d) { w.WriteConnections(d); return true; }, true},
        {"Takes", nullptr, [](FbxWriter7Impl& w, FbxDocument* d) { w.WriteTakes(d); return true; }, true},
        {"Takes of a document that is no scene", plain,
         [](FbxWriter7Impl& w, FbxDocument* d) { w.WriteTakes(d); return true; }, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes =
            Write(false, c.document, [&](FbxWriter7Impl& impl) { EXPECT_EQ(c.section(impl, c.document), c.result); }).bytes;
        EXPECT_EQ(testing::HexDiff(empty, bytes), "");
        // Having nothing to write is not an error: the status must stay clear even where the
        // section answers false.
        EXPECT_FALSE(mStatus.Error());
    }
}

// ---- The whole graph

constexpr int kConnectionsBinary = 0;
// These two values go to InitializeStream as the format: 0 gives the binary file, 1 the ASCII one.
constexpr int kConnectionsAscii = 1;

/// A scene with something for every section: parent and child under the
/// root, a user property, two lights of which one has its intensity changed,
/// a material on the child with a texture on its colour, a stack with a
/// layer and a curve on the parent's translation, a sub-document with one
/// object, and a node that is a reference of another.
class GraphTest : public SectionsTest {
protected:
    // Whatever is built here ends up in both golden files, so a change in an object, a name, a
    // value or the order of creation means that those files have to be made anew.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SectionsTest::SetUp());
        FbxNode* parent = Node("parent", mScene->GetRootNode());
        FbxNode* child = Node("child", parent);
        ASSERT_TRUE(parent && child);
        FbxProperty score = FbxProperty::Create(child->GetRootProperty(), FbxDataTypeInteger, "Score");
        ASSERT_TRUE(score.IsValid());
        score.ModifyFlag(kFbxPropertyUserDefined, true);
        ASSERT_TRUE(score.Set(7));
        FbxLight* bright = FbxLight::Create(mScene, "bright");
        FbxLight* plain = FbxLight::Create(mScene, "plain");
        ASSERT_TRUE(bright && plain);
        // The other light is left as created, so the files show a light with a changed value
        // beside one without.
        ASSERT_TRUE(bright->Intensity.Set(250.0));
        parent->SetNodeAttribute(bright);
        child->SetNodeAttribute(plain);
        FbxSurfacePhong* paint = FbxSurfacePhong::Create(mScene, "paint");
        FbxFileTexture* wood = FbxFileTexture::Create(mScene, "wood");
        ASSERT_TRUE(paint && wood);
        ASSERT_GE(child->AddMaterial(paint), 0);
        ASSERT_TRUE(paint->FindProperty("DiffuseColor").ConnectSrcObject(wood));
        FbxAnimStack* stack = FbxAnimStack::Create(mScene, "Walk Cycle");
        ASSERT_NE(stack, nullptr);
        FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
        ASSERT_NE(layer, nullptr);
        // Keys at 0 and 2 seconds give the stack a real curve, and with it a time span for its
        // take.
        ASSERT_NE(testing::AnimateChannel(layer, parent->LclTranslation, 0, {{0.0, 0.0}, {2.0, 10.0}}), nullptr);
        mScene->mActiveAnimStackName.Set(FbxString("Walk Cycle"));
        FbxDocument* sub = FbxDocument::Create(mScene, "props");
        ASSERT_NE(sub, nullptr);
        ASSERT_NE(FbxSurfacePhong::Create(sub, "varnish"), nullptr);
        // Made last, when the child already has its attribute, material and user property. The new
        // name tells the copy from its original in the files.
        FbxObject* copy = child->Clone(1, mScene);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->GetReferencedObject(), child);
        copy->SetName("childCopy");
    }

    std::vector<uint8_t> Save(int format) {
        // Each call sets the fixture's exporter up again on a new stream, so one test can save the
        // same scene several times and compare the results.
        testing::FailingStream stream;
        EXPECT_TRUE(mExporter->InitializeStream(&stream, nullptr, format, mSettings));
        EXPECT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
        return stream.Bytes();
    }


};

// The top-level records in file order. Entries 1 to 3 belong to the binary file alone, and the
// ASCII check removes them by position, so a change near the front of this list must be carried
// over to that check.
const std::vector<std::string> kTopLevel = {"FBXHeaderExtension", "FileId",      "CreationTime", "Creator",
                                            "GlobalSettings",     "Documents",   "References",   "Definitions",
                                            "Objects",            "Connections", "Takes"};

TEST_F(GraphTest, MatchesItsGoldenFilesInSectionOrder) {
    testing::ScopedFixedClock clock;
    for (const auto& c : {std::make_pair("connections_graph_binary.fbx", kConnectionsBinary),
                          std::make_pair("connections_graph_ascii.fbx", kConnectionsAscii)}) {
        SCOPED_TRACE(c.first);
        const std::vector<uint8_t> first = Save(c.second);
        // This has to come before ReadGolden, so that a golden file regenerated in this run is the
        // one compared.
        testing::MaybeRegenerateGolden(c.first, first);
        EXPECT_EQ(testing::HexDiff(testing::ReadGolden(c.first), first), "");
        // Ids count per write: a second save is the same file.
        EXPECT_EQ(testing::HexDiff(first, Save(c.second)), "");
    }

    const testing::FbxBinaryFile file = testing::ReadBinary(Save(kConnectionsBinary));
    ASSERT_EQ(file.sections.size(), 1u);
    std::vector<std::string> names;
    for (const FbxBinaryRecord& record : file.sections[0].records) names.push_back(record.name);
    EXPECT_EQ(names, kTopLevel);

    const std::vector<uint8_t> ascii = Save(kConnectionsAscii);
    const std::string text(ascii.begin(), ascii.end());
    testing::FbxAsciiOutline outline;
    std::string error;
    ASSERT_TRUE(testing::CheckFbxAscii(text, outline, error)) << error;
    std::vector<std::string> expected = kTopLevel;
    expected.erase(expected.begin() + 1, expected.begin() + 4);  // the identity fields are binary only
    EXPECT_EQ(outline.topLevel, expected);
    // Each search starts where the previous banner was found, so the banners must appear in this
    // order and not merely somewhere in the text. The takes banner alone has no space after its
    // semicolon, which is why the space is part of the other strings.
    size_t at = 0;
    for (const char* banner : {" Documents Description", " Document References", " Object definitions",
                               " Object properties", " Object connections", "Takes section"}) {
        SCOPED_TRACE(banner);
        const size_t found = text.find(std::string(";") + banner + "\n", at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
}

// Every allocation inside each section fails in turn: the section either
// leaves a code in the status or writes the same bytes as without the
// failure, never a shortened section that passes for whole.
TEST_F(GraphTest, FailedAllocationsInASectionEndCleanly) {
    testing::ScopedFixedClock clock;
    const struct {
        const char* name;
        std::function<void(FbxWriter7Impl&, FbxScene*)> section;
    } kSections[] = {
        {"Documents", [](FbxWriter7Impl& w, FbxScene* s) { (void)w.WriteDocumentsDescription(s); }},
        {"References", [](FbxWriter7Impl& w, FbxScene* s) { (void)w.WriteDocumentReferences(s); }},
        {"Connections", [](FbxWriter7Impl& w, FbxScene* s) { w.WriteConnections(s); }},
        {"Takes", [](FbxWriter7Impl& w, FbxScene* s) { w.WriteTakes(s); }},
    };
    for (const auto& c : kSections) {
        SCOPED_TRACE(c.name);
        const auto run = [&](long failAt, bool* injected) {
            // The runs share one writer, so the status and the reference names left by the
            // previous run are cleared. Otherwise a run would begin in another state than the good
            // one, and comparing their bytes would say nothing.
            mStatus.Clear();
            Impl().ClearReferences();
            testing::CountingAllocator counting;
            // With 0 nothing fails, which gives the run to compare with; any other number picks
            // the allocation that fails. Counting covers the whole Write call, so the file around
            // the section is exposed as well.
            counting.FailAt(failAt);
            testing::WrittenFile file = Write(true, mScene, [&](FbxWriter7Impl& impl) { c.section(impl, mScene); });
            *injected = counting.Injected();
            // An error can sit in the file's status alone. It is copied over unless the writer has
            // already set a code, so the loop has one status to look at and the writer's own code
            // is kept.
            if (file.status.Error() && !mStatus.Error()) mStatus.SetCode(file.status.GetCode(), "file");
            return file.bytes;
        };
        bool injected = false;
        const std::vector<uint8_t> good = run(0, &injected);
        ASSERT_FALSE(mStatus.Error());
        // The number of allocations is not known beforehand, so n grows until a run ends without
        // an injected failure. That run made fewer than n allocations; it must show no error and
        // equal the good one, and it ends the loop.
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            const std::vector<uint8_t> bytes = run(n, &injected);
            if (!injected) {
                EXPECT_FALSE(mStatus.Error());
                EXPECT_EQ(testing::HexDiff(good, bytes), "");
                break;
            }
            if (!mStatus.Error()) {
                // No code was left although an allocation failed, so the output has to be
                // complete. The fatal check stops at the first n for which it is not.
                ASSERT_EQ(testing::HexDiff(good, bytes), "");
            }
            // An upper bound, so that the loop ends even if failures go on being injected.
            ASSERT_LT(n, 100000);
        }
    }
}

// Every fifth write of a binary save of the graph fails in turn (the empty
// scene's test fails every one): the save answers false with the section's
// message and writes nothing after the failure.
TEST_F(GraphTest, FailedWritesFailTheSave) {
    for (int format : {kConnectionsBinary}) {
        SCOPED_TRACE(format);
        // The failing write is number 1, 6, 11 and so on. The loop ends at the first n that lies
        // beyond the last write of the save; nothing was injected then, and the save must succeed.
        for (long n = 1;; n += 5) {
            SCOPED_TRACE(n);
            testing::FailingStream stream(n);
            ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, format, mSettings));
            const bool saved = mExporter->Export(mScene);
            if (!stream.Injected()) {
                EXPECT_TRUE(saved) << mExporter->GetStatus().GetErrorString();
                break;
            }
            ASSERT_FALSE(saved);
            const std::string message = mExporter->GetStatus().GetErrorString();
            // Either message is accepted, whichever write failed; any other text fails the test.
            ASSERT_TRUE(message == "File is corrupted (or invalid)" || message == "out of disk space") << message;
            // At most 20 further writes may reach the stream once one has failed.
            ASSERT_LE(stream.WritesAfterInjection(), 20);
            ASSERT_LT(n, 100000);
        }
    }
}

// A save that runs out of memory once its file is open says so, in whichever
// section it happens: only a failed write reads "out of disk space".
TEST_F(GraphTest, AFailedAllocationKeepsItsOwnStatus) {
    long requests = 0;
    {
        // This save runs without a failure, just to count allocations. The block ends the life of
        // its allocator before the loop below creates its own.
        testing::FailingStream stream;
        testing::CountingAllocator counting;
        ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, kConnectionsBinary, mSettings));
        ASSERT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
        requests = counting.Requests();
    }
    int failed = 0;
    // The step spreads the failures over the whole save instead of trying each allocation. With
    // 9700 requests it is 1 + 100 = 101, so n runs 1, 102, 203 and so on, which makes 97 saves;
    // with fewer than 97 requests the step is 1.
    for (long n = 1; n <= requests; n += 1 + requests / 97) {
        SCOPED_TRACE(n);
        testing::FailingStream stream;
        ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, kConnectionsBinary, mSettings));
        bool saved = false;
        {
            // The allocator covers Export alone, while the count above included opening the
            // stream. The highest n can therefore lie beyond the last allocation; such a save
            // succeeds and is skipped below.
            testing::CountingAllocator counting;
            counting.FailAt(n);
            saved = mExporter->Export(mScene);
        }
        // A writer or file that cannot be made is reported as such, before
        // anything is written.
        if (saved || std::string(mExporter->GetStatus().GetErrorString()) == "File not created") continue;
        ++failed;
        // An injected failure must keep its own code up to the exporter's status and not turn into
        // the one for a failed write.
        EXPECT_EQ(mExporter->GetStatus().GetCode(), FbxStatus::InsufficientMemory)
            << mExporter->GetStatus().GetErrorString();
    }
    // Skipped saves check nothing, so more than 10 real failures are required for the test to
    // count as passed.
    EXPECT_GT(failed, 10);
}

// An object referencing an object of an outside document: the body moves
// the outside object under the file's "Externals" document for the write, so
// the reference points inside the file and the header can name it.
TEST_F(SectionsTest, AnOutsideReferenceIsWrittenInsideTheFile) {
    // The library hangs on the manager and not on the scene, so cup lies outside the file until
    // the save brings it in.
    FbxLibrary* shelf = FbxLibrary::Create(mManager, "shelf");
    ASSERT_NE(shelf, nullptr);
    FbxSurfacePhong* cup = FbxSurfacePhong::Create(shelf, "cup");
    ASSERT_NE(cup, nullptr);
    ASSERT_NE(cup->Clone(1, mScene), nullptr);
    testing::FailingStream stream;
    ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, 0, mSettings));
    ASSERT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
    const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
    ASSERT_EQ(file.sections.size(), 1u);
    std::string text;
    // Only the sections that show the move are kept, each outlined by itself and joined in file
    // order.
    for (const FbxBinaryRecord& record : file.sections[0].records)
        if (record.name == "Documents" || record.name == "References" || record.name == "Connections")
            text += Outline({record});
    // Ids here are given by the save itself: scene 1, Externals 2, shelf 3 and cup 4. The path
    // leads outward from shelf through Externals to scene, so the reference is Internal and
    // carries an id. The two connections tell the same nesting, 3 into 2 and 2 into 1.
    EXPECT_EQ(text,
              "Documents: {\n\tCount: I3\n"
              "\tDocument: L1 S\"scene\" S\"Scene\" {\n\t\tRootNode: L0\n\t}\n"
              "\tDocument: L2 S\"Externals\" S\"Document\" {\n\t\tSceneInfo\n\t}\n"
              "\tDocument: L3 S\"shelf\" S\"Document\" {\n\t\tSceneInfo\n\t}\n"
              "}\n"
              "References: {\n"
              "\tReference: S\"Reference_1\" S\"Internal\" {\n"
              "\t\tObject: L4 S\"Material::cup\"\n"
              "\t\tDocumentPath: S\"shelf\" S\"Externals\" S\"scene\"\n"
              "\t}\n"
              "}\n"
              "Connections: {\n"
              "\tC: S\"OO\" L2 L1\n"
              "\tC: S\"OO\" L3 L2\n"
              "}\n");
    // The referencing material names the reference in its header.
    const FbxBinaryRecord* objects = file.sections[0].Find("Objects");
    ASSERT_NE(objects, nullptr);
    bool named = false;
    // In an object's record the value at index 3 marks a reference and index 4 holds its name. The
    // size check comes first because a record with fewer values has nothing at those places.
    for (const FbxBinaryRecord& object : objects->children)
        if (object.values.size() >= 5 && object.values[3].Text() == "ReferenceTo")
            named = object.values[4].Text() == "Reference_1";
    EXPECT_TRUE(named) << testing::DumpRecords(objects->children);
    // And the outside document has its object back.
    EXPECT_EQ(cup->GetDocument(), shelf);
}

}  // namespace
}  // namespace orvan
