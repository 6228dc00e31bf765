/*
 * Exercises what a file writer inherits from its base: settings, the search for the end of a node
 * chain, the check of node names, and the plug-in records and notifications around an export. It
 * also covers event delivery through the manager. The fixture gives each test a fresh manager and
 * a scene inside it. The plug-in tests first have the manager load a shared library, then read
 * back the log kept by that library or attach handlers to the emitter in its plug-in data.
 */
#include "io/writer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/event_handler_ring.h"
#include "io/event_ids.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/plugin.h"
#include "scene/scene.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "testing/test_writer.h"

namespace orvan {

// Declared in orvan itself, because inside the unnamed namespace below it would be a different
// type from an orvan::FbxManagerInspector named elsewhere. The object count lets a test notice
// objects left behind.
class FbxManagerInspector {
public:
    static int ObjectCount(const FbxManager& manager) { return manager.mObjects.GetCount(); }
};

namespace {

std::string WriterFixture(const char* name) { return std::string(ORVAN_WRITER_FIXTURE_DIR) + "/" + name; }

class WriterBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "scene");
        ASSERT_NE(mScene, nullptr);
    }
    void TearDown() override {
        // TearDown runs even after a fatal failure in SetUp, so the manager can be null here.
        if (mManager) mManager->Destroy();
    }
    // Uses EXPECT because the ASSERT macros need a function returning void. A failed Create is
    // therefore reported, but does not end this helper.
    FbxNode* Add(FbxNode* parent, const char* name, bool flagged = false) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        EXPECT_TRUE(parent->AddChild(node));
        node->SetFlag08(flagged);
        return node;
    }

    FbxManager* mManager = FbxManager::Create();
    FbxScene* mScene = nullptr;
    FbxStatus mStatus;
};

TEST_F(WriterBase, DefaultsAndTheBaseOperations) {
    testing::FbxTestWriter writer(mManager, 6, &mStatus);
    EXPECT_EQ(writer.GetManager(), mManager);
    EXPECT_EQ(writer.GetStatus(), &mStatus);
    EXPECT_EQ(writer.GetWriterId(), 6);
    EXPECT_STREQ(writer.GetFileExportVersion(), "");
    EXPECT_EQ(writer.GetResamplingRate(), 0.0);
    EXPECT_EQ(writer.GetExportMode(), 0);
    EXPECT_EQ(writer.GetIOSettings(), nullptr);
    // This writer does not support streams, so the request is refused. The refusal is not recorded
    // as an error: the shared status is still clear at the end of the test.
    EXPECT_FALSE(writer.FileCreateStream(nullptr, nullptr));
    EXPECT_FALSE(writer.SupportsStreams());
    EXPECT_TRUE(writer.SetFileExportVersion("FBX201300"));
    EXPECT_STREQ(writer.GetFileExportVersion(), "FBX201300");
    EXPECT_TRUE(writer.IsBuiltIn());
    testing::FbxTestWriter unknown(mManager, 40, &mStatus);
    EXPECT_FALSE(unknown.IsBuiltIn());  // no such format in the registry
    EXPECT_FALSE(mStatus.Error());
}

TEST_F(WriterBase, ChainEndNode) {
    testing::FbxTestWriter writer(mManager, 9, &mStatus);
    FbxNode* root = mScene->GetRootNode();
    EXPECT_EQ(writer.FindChainEndNode(*mScene), nullptr);  // no child
    FbxNode* a = Add(root, "A");
    EXPECT_EQ(writer.FindChainEndNode(*mScene), nullptr);  // nothing flagged
    FbxNode* b = Add(a, "B", true);
    Add(b, "C", true);
    // B and C are both flagged and lie on one unforked chain; the one nearer to the root is
    // returned. Once A is flagged as well, it takes B's place.
    EXPECT_EQ(writer.FindChainEndNode(*mScene), b);
    a->SetFlag08(true);
    EXPECT_EQ(writer.FindChainEndNode(*mScene), a);
    a->SetFlag08(false);
    Add(a, "B2", true);  // the chain forks below A
    // B and B2 are both flagged, but neither is chosen once the way down has two branches.
    EXPECT_EQ(writer.FindChainEndNode(*mScene), nullptr);
    Add(root, "Second", true);  // two children of the root
    // With A flagged as well as Second, the null result cannot come from a missing flag.
    a->SetFlag08(true);
    EXPECT_EQ(writer.FindChainEndNode(*mScene), nullptr);
}

// Blanks, control characters and braces would break a motion file's lines
// or blocks; other bytes (UTF-8 included) pass.
TEST_F(WriterBase, NodeNamesWithWhiteSpace) {
    testing::FbxTestWriter writer(mManager, 9, &mStatus);
    FbxNode* top = Add(mScene->GetRootNode(), "Hips");
    // The two bytes of the accented letter are negative where char is signed, so a plain
    // comparison with the blank would wrongly reject them.
    Add(top, "Spine_1:\xC3\xA9()[]#");
    FbxNode* blank = Add(top, "Left Arm");
    Add(blank, "Hand\tL");
    Add(top, "Right\nLeg");
    Add(top, "Toe\r");
    Add(top, "Sp{ine");
    Add(top, "Neck}");
    Add(top, "Bell\a");
    // The delete character lies above the blank in ASCII, so a check for codes below 0x20 would
    // miss it.
    Add(top, "Rub\x7F");
    FbxString clean = "Spaces:";
    // A check without findings leaves the caller's message untouched.
    EXPECT_TRUE(writer.CheckNodeNamesForSpaces(top->GetChild(0), clean));
    EXPECT_STREQ(clean, "Spaces:");
    FbxString message = "Spaces:";
    // Offending names are appended to the message, each on a new line after four blanks. A parent
    // comes before its children and these before its next sibling: the hand is listed right after
    // the arm that holds it. Hips and the spine node do not appear.
    EXPECT_FALSE(writer.CheckNodeNamesForSpaces(top, message));
    EXPECT_STREQ(message,
                 "Spaces:\n    Left Arm\n    Hand\tL\n    Right\nLeg\n    Toe\r\n    Sp{ine\n    Neck}\n    Bell\a"
                 "\n    Rub\x7F");
    EXPECT_TRUE(writer.CheckNodeNamesForSpaces(nullptr, message));
}

// Replaces the writing of properties with a single field holding the object's name, so the dump
// shows where in the record the base calls back. The fixed file id of 42 makes that record
// comparable as text.
class RecordingWriter : public testing::FbxTestWriter {
public:
    using FbxTestWriter::FbxTestWriter;
    // Borrowed: WriteParameters points it at its own local file, which must happen before the
    // parameters are written.
    FbxFieldFile* mFile = nullptr;

    void WriteObjectProperties(FbxObject* object) override {
        mFile->FieldWriteBegin("Seen");
        mFile->FieldWriteString(object->GetName());
        mFile->FieldWriteEnd();
    }

protected:
    int64_t GetObjectFileId(const FbxObject*) override { return 42; }
};

// Writes a file into a memory stream, parses the bytes again and returns the plug-in records as
// text. The inner block closes and destroys the file before the bytes and the status are examined.
std::string WriteParameters(RecordingWriter& writer, bool withId) {
    testing::FailingStream stream;
    FbxStatus status;
    {
        FbxFieldFile file(&status);
        EXPECT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, false));
        EXPECT_TRUE(file.WriteHeader());
        EXPECT_TRUE(file.ProjectCreateSection());
        writer.mFile = &file;
        writer.WritePluginParameters(&file, withId);
        EXPECT_TRUE(file.ProjectClose());
    }
    EXPECT_FALSE(status.Error()) << status.GetErrorString();
    const testing::FbxBinaryFile read = testing::ReadBinary(stream.Bytes());
    if (read.sections.empty()) return "<no section>";
    // The section starts with the file identity; only the parameters count.
    std::vector<testing::FbxBinaryRecord> parameters;
    for (const testing::FbxBinaryRecord& record : read.sections[0].records)
        if (record.name == "PluginParameters") parameters.push_back(record);
    return testing::DumpRecords(parameters);
}

std::string FixtureLog() {
    // RTLD_NOLOAD returns a handle just when the library is already in the process, so the log
    // read is that of the copy the manager loaded, not of a fresh one.
    void* handle = dlopen(WriterFixture("orvan_writer_full.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) return "<not loaded>";
    auto log = reinterpret_cast<const char* (*)()>(dlsym(handle, "OrvanFixtureLog"));
    std::string text = log ? log() : "<no log>";
    // Gives back the reference taken by dlopen above; the text has been copied before that.
    dlclose(handle);
    return text;
}

TEST_F(WriterBase, PluginParametersAndNotifications) {
    RecordingWriter writer(mManager, 0, &mStatus);
    EXPECT_EQ(WriteParameters(writer, true), "");  // no plug-in: nothing

    ASSERT_TRUE(mManager->LoadPluginFile(WriterFixture("orvan_writer_full.so").c_str()));
    ASSERT_EQ(mManager->GetPluginCount(), 1);
    // Counted after loading, so that objects brought in by the plug-in itself belong to the
    // baseline.
    const int objects = FbxManagerInspector::ObjectCount(*mManager);
    writer.PluginsWriteBegin(mScene);
    EXPECT_EQ(WriteParameters(writer, true),
              "PluginParameters: L42 S\"IOFixture\" S\"2.5\" {\n"
              "\tSeen: S\"IOFixture Parameters\"\n"
              "}\n");
    // Without the id the leading 42 is missing, while name, version and contents stay the same.
    EXPECT_EQ(WriteParameters(writer, false),
              "PluginParameters: S\"IOFixture\" S\"2.5\" {\n"
              "\tSeen: S\"IOFixture Parameters\"\n"
              "}\n");
    writer.PluginsWriteEnd(mScene);
    // Two parameter entries stand between begin and end, one for each WriteParameters call since
    // the plug-in was loaded.
    EXPECT_EQ(FixtureLog(), "begin;IOFixture Parameters;IOFixture Parameters;end;");
    EXPECT_EQ(FbxManagerInspector::ObjectCount(*mManager), objects);  // parameter objects destroyed
    // A null file has to be tolerated; the test passes here if the call returns.
    writer.WritePluginParameters(nullptr, true);
}

// ---- Events through the manager

class ExportEventA : public FbxEvent<ExportEventA> {
public:
    static const char* FbxEventName() { return "WriterTestEventA"; }
};

class ExportEventB : public FbxEvent<ExportEventB> {
public:
    static const char* FbxEventName() { return "WriterTestEventB"; }
};

// Notes each call as its tag and the event's type name, so a test can check both which handlers
// ran and in what order. The vector is borrowed and must exist whenever an event is emitted.
class CountingHandler : public FbxEventHandler {
public:
    CountingHandler(int type, std::vector<std::string>* seen, const char* tag) : mType(type), mSeen(seen), mTag(tag) {}
    int GetHandlerEventType() const override { return mType; }
    void FunctionCall(const FbxEventBase& event) override { mSeen->push_back(mTag + ":" + event.TypeName()); }

private:
    int mType;
    std::vector<std::string>* mSeen;
    std::string mTag;
};

TEST_F(WriterBase, EmitEventReachesTheHandlersOfItsTypeOnly) {
    const ExportEventA a;
    const ExportEventB b;
    EXPECT_NE(a.TypeId(), b.TypeId());
    // An event class has the id registered for its name, so asking by that name yields the same
    // number.
    EXPECT_EQ(a.TypeId(), FbxEventTypeIdFromName("WriterTestEventA"));
    EXPECT_TRUE(mManager->EmitEvent(a));  // no loader: nothing to call

    ASSERT_TRUE(mManager->LoadPluginFile(WriterFixture("orvan_writer_full.so").c_str()));
    FbxArray<FbxPlugin*> plugins;
    mManager->CollectPlugins(plugins);
    ASSERT_EQ(plugins.GetCount(), 1);
    FbxOwnedList* emitter = plugins[0]->GetData().mEmitter;
    ASSERT_NE(emitter, nullptr);
    std::vector<std::string> seen;
    ASSERT_TRUE(emitter->AddHandler(FbxConstructNew<CountingHandler>(a.TypeId(), &seen, "first")));
    ASSERT_TRUE(emitter->AddHandler(FbxConstructNew<CountingHandler>(b.TypeId(), &seen, "other")));
    ASSERT_TRUE(emitter->AddHandler(FbxConstructNew<CountingHandler>(a.TypeId(), &seen, "second")));
    EXPECT_TRUE(mManager->EmitEvent(a));
    // Handlers run in the order they were added. The one between these two is passed over because
    // it asks for the other type.
    EXPECT_EQ(seen, (std::vector<std::string>{"first:WriterTestEventA", "second:WriterTestEventA"}));
    seen.clear();
    EXPECT_TRUE(mManager->EmitEvent(b));
    EXPECT_EQ(seen, (std::vector<std::string>{"other:WriterTestEventB"}));
}

}  // namespace
}  // namespace orvan
