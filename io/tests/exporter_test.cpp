#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "core/event_handler_ring.h"
#include "core/file.h"
#include "core/file_stream.h"
#include "core/path.h"
#include "io/export_events.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/exporter.h"
#include "io/io_file_header_info.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "io/writer.h"
#include "scene/document_info.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/plugin.h"
#include "scene/scene.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"

namespace orvan {
namespace {

using testing::FailingStream;

class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        FbxBindBuiltInWriters();
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "My Scene");
        mExporter = FbxExporter::Create(mManager, "");
        ASSERT_TRUE(mScene && mExporter);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
    FbxExporter* mExporter = nullptr;
};

TEST_F(ExporterTest, FormatComesFromTheExtensionWhenNoneIsGiven) {
    struct Case {
        const char* name;
        int given;
        int format;
    } cases[] = {{"a.obj", -1, 7}, {"a.OBJ", -1, 7}, {"a", -1, 0}, {"a.fbx", -1, 0}, {"a.obj", 2, 2}, {"", 99, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(mExporter->Initialize(c.name, c.given, nullptr));
        EXPECT_EQ(mExporter->GetFormatIndex(), c.format);
    }
}

TEST_F(ExporterTest, ExportsThatCannotOpenSayFileNotCreated) {
    // Format 3's writer (FBX 6) unbound for this test; the next set-up binds
    // it again.
    FbxBindBuiltInWriter(eFbxBuiltInWriterFbx6, nullptr);
    testing::ScratchFolder scratch;
    const std::string target = scratch.At("a.fbx");
    struct Case {
        const char* what;
        std::string name;
        int format;
    } cases[] = {
        {"index past the registry", target, 99},
        {"a listed format whose writer is not bound", target, 3},
        {"an empty file name", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(mExporter->Initialize(c.name.c_str(), c.format, nullptr));
        EXPECT_FALSE(mExporter->Export(mScene));
        EXPECT_EQ(mExporter->GetStatus().GetCode(), 1);
        EXPECT_STREQ(mExporter->GetStatus().GetErrorString(), "File not created");
        EXPECT_EQ(mExporter->GetWriter(), nullptr);
    }
    ASSERT_TRUE(mExporter->Initialize(target.c_str(), 99, nullptr));
    EXPECT_FALSE(mExporter->GetExportOptions());
    EXPECT_STREQ(mExporter->GetStatus().GetErrorString(), "File not created");
}

TEST_F(ExporterTest, SuccessfulExportStoresTheCleanedNameAndCompletesProgress) {
    testing::ScratchFolder scratch;
    const std::string target = scratch.Path() + "/sub/../scene.fbx";
    std::string clean = scratch.Path() + "/scene.fbx";
#if defined(_WIN32)
    std::replace(clean.begin(), clean.end(), '/', '\\');  // the kit cleans drive paths to '\\'
#endif
    ASSERT_TRUE(mExporter->Initialize(target.c_str(), -1, nullptr));
    // The path only exists once "sub" does.
    ASSERT_TRUE(FbxPathCreateFolderTree((scratch.Path() + "/sub").c_str()));
    ASSERT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
    FbxDocumentInfo* info = mScene->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mUrl.Get(), FbxString(clean.c_str()));
    EXPECT_EQ(info->mSrcDocumentUrl.Get(), FbxString(clean.c_str()));
    EXPECT_FLOAT_EQ(mExporter->GetProgressPercent(), 100.0f);
    EXPECT_EQ(mExporter->GetWriter(), nullptr);
}

TEST_F(ExporterTest, ExportWithoutADocumentOpensThenFails) {
    FailingStream stream;
    ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, 0, nullptr));
    EXPECT_FALSE(mExporter->Export(nullptr));
    EXPECT_STREQ(mExporter->GetStatus().GetErrorString(), "Invalid document handle");
    EXPECT_EQ(mExporter->GetWriter(), nullptr);
    EXPECT_FLOAT_EQ(mExporter->GetProgressPercent(), 100.0f);
}

TEST_F(ExporterTest, OwnSettingsAreKeptAndCallersAreNeverDestroyed) {
    ASSERT_TRUE(mExporter->Initialize("a.fbx", -1, nullptr));
    FbxIOSettings* own = mExporter->GetIOSettings();
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->GetName(), "IOSRoot");
    ASSERT_TRUE(mExporter->Initialize("a.fbx", -1, nullptr));
    EXPECT_EQ(mExporter->GetIOSettings(), own);

    FbxIOSettings* mine = FbxIOSettings::Create(mManager, "mine");
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mExporter->Initialize("a.fbx", -1, mine));
    EXPECT_EQ(mExporter->GetIOSettings(), mine);
    ASSERT_TRUE(mExporter->Initialize("a.fbx", -1, nullptr));
    EXPECT_NE(mExporter->GetIOSettings(), mine);
    ASSERT_TRUE(mExporter->Initialize("a.fbx", -1, mine));
    mExporter->Destroy();
    mExporter = nullptr;
    // Still the caller's, and whole (the sanitizer sees any use after free).
    EXPECT_STREQ(mine->GetName(), "mine");
    EXPECT_TRUE(mine->GetBoolProp("Export|AdvOptGrp|Fbx|Model", false));
}

TEST_F(ExporterTest, CameraResolutionNeedsAModeAndBothSizes) {
    FbxCameraResolutionInfo& info = mExporter->GetFileHeaderInfo()->mCurrentCameraResolution;
    mExporter->SetCameraResolution("cam", "", 640, 480);
    mExporter->SetCameraResolution("cam", "Fixed", 0, 480);
    EXPECT_FALSE(info.mPresent);
    mExporter->SetCameraResolution("cam", "Fixed", 640, 480);
    EXPECT_TRUE(info.mPresent);
    EXPECT_EQ(info.mResolutionMode, FbxString("Fixed"));
    EXPECT_EQ(info.mWidth, 640.0);
    ASSERT_TRUE(mExporter->Initialize("a.fbx", -1, nullptr));
    EXPECT_FALSE(info.mPresent);
}

// A caller stream whose first write waits until the test opens the gate.
class GatedStream : public FailingStream {
public:
    int Write(const void* data, int size) override {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mReached = true;
            mChanged.notify_all();
            mChanged.wait(lock, [this] { return mOpen; });
        }
        return FailingStream::Write(data, size);
    }
    void WaitUntilReached() {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mReached; });
    }
    void OpenGate() {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mReached = false;
    bool mOpen = false;
};

TEST_F(ExporterTest, NonBlockingExportRunsUntilTheWorkerEnds) {
    GatedStream stream;
    ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, 0, nullptr));
    ASSERT_TRUE(mExporter->Export(mScene, true));
    stream.WaitUntilReached();
    bool result = false;
    EXPECT_TRUE(mExporter->IsExportRunning(result));
    EXPECT_TRUE(mExporter->IsExportRunning(result));
    stream.OpenGate();
    while (mExporter->IsExportRunning(result)) {
    }
    EXPECT_TRUE(result) << mExporter->GetStatus().GetErrorString();
    EXPECT_FALSE(stream.Bytes().empty());
    EXPECT_EQ(mExporter->GetWriter(), nullptr);
}

TEST_F(ExporterTest, DestroyingTheExporterWaitsForItsWorker) {
    GatedStream stream;
    ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, 0, nullptr));
    ASSERT_TRUE(mExporter->Export(mScene, true));
    stream.WaitUntilReached();
    // The gate opens from another thread while the destruction joins.
    std::thread opener([&stream] { stream.OpenGate(); });
    mExporter->Destroy();
    mExporter = nullptr;
    opener.join();
    EXPECT_FALSE(stream.Bytes().empty());
}

class ExportEventLog : public FbxEventHandler {
public:
    ExportEventLog(int type, std::string* log, const char* tag) : mType(type), mLog(log), mTag(tag) {}
    int GetHandlerEventType() const override { return mType; }
    void FunctionCall(const FbxEventBase&) override { *mLog += mTag; }

private:
    int mType;
    std::string* mLog;
    const char* mTag;
};

#if !defined(_WIN32)  // the fixture writer module is a POSIX shared object
// The export events come in pairs around every write the FBX writer starts:
// a scene, a plain document, and a file that fails in its header.
TEST_F(ExporterTest, ExportEventsComeInPairs) {
    ASSERT_TRUE(mManager->LoadPluginFile((std::string(ORVAN_WRITER_FIXTURE_DIR) + "/orvan_writer_full.so").c_str()));
    FbxArray<FbxPlugin*> plugins;
    mManager->CollectPlugins(plugins);
    ASSERT_EQ(plugins.GetCount(), 1);
    FbxOwnedList* emitter = plugins[0]->GetData().mEmitter;
    ASSERT_NE(emitter, nullptr);
    std::string log;
    ASSERT_TRUE(emitter->AddHandler(FbxConstructNew<ExportEventLog>(FbxEventPreExport::StaticTypeId(), &log, "(")));
    ASSERT_TRUE(emitter->AddHandler(FbxConstructNew<ExportEventLog>(FbxEventPostExport::StaticTypeId(), &log, ")")));
    FbxDocument* document = FbxDocument::Create(mManager, "plain");
    ASSERT_NE(document, nullptr);
    struct Case {
        FbxDocument* document;
        long failAt;
        bool saved;
    } cases[] = {{mScene, 0, true}, {document, 0, true}, {mScene, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        log.clear();
        FailingStream stream(c.failAt);
        ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, 0, nullptr));
        EXPECT_EQ(mExporter->Export(c.document), c.saved);
        EXPECT_EQ(log, "()");
    }
}
#endif

// A writer of the kind every coming format writer is: it writes one core
// file through the writer's safe output, and answers as the table says.
struct SafeWriterAnswers {
    bool written = true;
    bool statusError = false;
    bool closed = true;
};
SafeWriterAnswers gSafeWriterAnswers;

class SafeOutputWriter : public FbxWriter {
public:
    SafeOutputWriter(FbxManager* manager, int writerId, FbxStatus* status) : FbxWriter(manager, writerId, status) {}
    bool FileCreate(const char* fileName) override { return mOutput.Open(mFile, fileName); }
    bool FileClose() override { return mFile.Close() && gSafeWriterAnswers.closed; }
    bool IsFileOpen() override { return mFile.IsOpen(); }
    void GetWriteOptions() override {}
    bool Write(FbxDocument*) override {
        const bool wrote = mFile.Write("new", 3) == 3;
        if (gSafeWriterAnswers.statusError) mStatus->SetCode(FbxStatus::InvalidParameter, "a value the format lacks");
        return wrote && gSafeWriterAnswers.written;
    }
    bool PreprocessScene(FbxScene&) override { return true; }
    bool PostprocessScene(FbxScene&) override { return true; }

private:
    FbxBufferedFile mFile;
};

FbxWriter* MakeSafeOutputWriter(FbxManager* manager, FbxExporter* exporter, int, int registryIndex) {
    return FbxConstructNew<SafeOutputWriter>(manager, registryIndex, &exporter->GetStatus());
}

// Only a save that was written, left no error and closed well replaces the
// old file; any other leaves the old bytes and no temporary beside them.
TEST_F(ExporterTest, OnlyAWholeSaveReplacesTheOldFile) {
    FbxBindBuiltInWriter(eFbxBuiltInWriterDxf, &MakeSafeOutputWriter);
    const int format = mManager->GetIOPluginRegistry()->FindWriterByExtension("dxf");
    ASSERT_GE(format, 0);
    const struct Case {
        SafeWriterAnswers answers;
        const char* error;  // null: the save passes
    } cases[] = {
        {{true, false, true}, nullptr},
        {{false, false, true}, nullptr},  // the writer's own status, here none
        {{true, true, true}, "a value the format lacks"},
        {{true, false, false}, "File not written"},
        {{false, true, false}, "a value the format lacks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.answers.written << c.answers.statusError << c.answers.closed);
        testing::ScratchFolder scratch;
        const std::string target = scratch.At("scene.dxf");
        std::ofstream(target, std::ios::binary) << "old";
        gSafeWriterAnswers = c.answers;
        ASSERT_TRUE(mExporter->Initialize(target.c_str(), format, nullptr));
        const bool whole = c.answers.written && !c.answers.statusError && c.answers.closed;
        EXPECT_EQ(mExporter->Export(mScene), whole);
        EXPECT_EQ(testing::ReadWholeFile(target), whole ? "new" : "old");
        if (c.error) {
            EXPECT_STREQ(mExporter->GetStatus().GetErrorString(), c.error);
        }
        EXPECT_EQ(scratch.Names(), std::vector<std::string>{"scene.dxf"});
    }
    gSafeWriterAnswers = {};
    FbxBindBuiltInWriter(eFbxBuiltInWriterDxf, nullptr);
}

// A save refused an allocation anywhere leaves the document's two URLs as it
// found them, whether the document held them itself (an earlier save) or
// inherited them; an allocation refused while the URLs are recorded fails the
// save as out of memory.
TEST_F(ExporterTest, AFailedSaveLeavesTheDocumentUrlsAsTheyWere) {
    FbxBindBuiltInWriter(eFbxBuiltInWriterDxf, &MakeSafeOutputWriter);
    const int format = mManager->GetIOPluginRegistry()->FindWriterByExtension("dxf");
    ASSERT_GE(format, 0);
    testing::ScratchFolder scratch;
    const std::string first = scratch.At("first.dxf");
    const std::string second = scratch.At("second.dxf");
    FbxDocumentInfo* info = mScene->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    for (const bool savedBefore : {false, true}) {
        SCOPED_TRACE(savedBefore ? "URLs of an earlier save" : "inherited URLs");
        if (savedBefore) {
            ASSERT_TRUE(mExporter->Initialize(first.c_str(), format, nullptr));
            ASSERT_TRUE(mExporter->Export(mScene));
        }
        FbxString url = info->mUrl.Get();
        FbxString source = info->mSrcDocumentUrl.Get();
        FbxInheritType urlInherit = info->mUrl.GetValueInheritType();
        FbxInheritType sourceInherit = info->mSrcDocumentUrl.GetValueInheritType();
        ASSERT_EQ(url == FbxPathClean(first.c_str()), savedBefore);
        bool outOfMemory = false;
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(mExporter->Initialize(second.c_str(), format, nullptr));
            bool saved = false;
            bool injected = false;
            {
                testing::CountingAllocator counting;
                counting.FailAt(n);
                saved = mExporter->Export(mScene);
                injected = counting.Injected();
            }
            if (!injected) {
                ASSERT_TRUE(saved) << mExporter->GetStatus().GetErrorString();
                break;
            }
            if (saved) {
                // A refusal the save got over (where a run differs, as under
                // Windows): the save recorded its path, which the next
                // failed save must leave as it is.
                url = info->mUrl.Get();
                source = info->mSrcDocumentUrl.Get();
                urlInherit = info->mUrl.GetValueInheritType();
                sourceInherit = info->mSrcDocumentUrl.GetValueInheritType();
                continue;
            }
            outOfMemory |= std::string(mExporter->GetStatus().GetErrorString()) == "Out of memory";
            ASSERT_EQ(info->mUrl.Get(), url);
            ASSERT_EQ(info->mSrcDocumentUrl.Get(), source);
            ASSERT_EQ(info->mUrl.GetValueInheritType(), urlInherit);
            ASSERT_EQ(info->mSrcDocumentUrl.GetValueInheritType(), sourceInherit);
        }
        EXPECT_TRUE(outOfMemory);
        EXPECT_EQ(info->mUrl.Get(), FbxPathClean(second.c_str()));
        EXPECT_EQ(info->mSrcDocumentUrl.Get(), FbxPathClean(second.c_str()));
    }
    FbxBindBuiltInWriter(eFbxBuiltInWriterDxf, nullptr);
}

// Saves of an unchanged scene, one after another, need the same memory each
// time: what a save sets on the scene and puts back after it leaves nothing
// for the next save to make again. (A sweep of refused allocations counts on
// it: the one past the last that a save asked for must go through.)
TEST_F(ExporterTest, SavesOfAnUnchangedSceneNeedTheSameAllocations) {
    FbxNode* node = FbxNode::Create(mScene, "Hips");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(mScene->GetRootNode()->AddChild(node));
    // Pivots the node's properties do not hold yet: each save writes them
    // into the properties and takes them back after.
    const FbxVector4 pivot(1.0, 2.0, 3.0, 1.0);
    node->SetRotationOffset(eFbxSourcePivot, pivot);
    node->SetRotationPivot(eFbxSourcePivot, pivot);
    node->SetPreRotation(eFbxSourcePivot, pivot);
    node->SetPostRotation(eFbxSourcePivot, pivot);
    node->SetScalingOffset(eFbxSourcePivot, pivot);
    node->SetScalingPivot(eFbxSourcePivot, pivot);
    node->SetGeometricTranslation(eFbxSourcePivot, pivot);
    testing::ScratchFolder scratch;
    const std::string target = scratch.At("scene.fbx");
    std::vector<long> requests;
    for (int save = 0; save < 8; ++save) {
        ASSERT_TRUE(mExporter->Initialize(target.c_str(), 0, nullptr));
        testing::CountingAllocator counting;
        ASSERT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
        requests.push_back(counting.Requests());
    }
    // The first save makes what every save keeps (settings, caches).
    requests.erase(requests.begin());
    EXPECT_EQ(std::count(requests.begin(), requests.end(), requests.front()), static_cast<long>(requests.size()))
        << ::testing::PrintToString(requests);
}

TEST_F(ExporterTest, OlderLayoutWritesIntoAnOpenFile) {
    EXPECT_FALSE(mExporter->WriteWithOlderLayout(mScene, nullptr));
    EXPECT_STREQ(mExporter->GetStatus().GetErrorString(), "File not created");

    // The scene's one node as a flat "Model" block of the older layout, in
    // the block the caller has open; no summary.
    FbxNode* node = FbxNode::Create(mScene, "Lone");
    ASSERT_TRUE(node && mScene->GetRootNode()->AddChild(node));
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound);
        if (!bound) FbxSetOlderLayoutWriteHook(nullptr);
        mExporter->GetStatus().Clear();
        bool written = !bound;
        const testing::WrittenFile file = testing::WriteOnStream(false, testing::Frame::kBare, [&](FbxFieldFile& f) {
            f.SetLegacyLayoutFlag(true);
            f.FieldWriteBegin("PoseScene");
            f.FieldWriteBlockBegin();
            written = mExporter->WriteWithOlderLayout(mScene, &f);
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        });
        const std::string text = file.Text();
        if (bound) {
            EXPECT_TRUE(written) << mExporter->GetStatus().GetErrorString();
            EXPECT_NE(text.find("Model: \"Model::Lone\" {"), std::string::npos) << text;
            EXPECT_EQ(text.find("Summary"), std::string::npos);
        } else {
            // Without the older layout's writer nothing is written.
            EXPECT_FALSE(written);
            EXPECT_STREQ(mExporter->GetStatus().GetErrorString(), "Out of disk space");
            EXPECT_EQ(text.find("Model"), std::string::npos);
        }
    }
    FbxBindBuiltInWriters();
}

}  // namespace
}  // namespace orvan
