/*
 * Exercises the video clip through a real manager: its default properties, the file names it hands
 * to textures, lights and binding tables, what copying carries over, and a name change under
 * failing memory. The fixture supplies one clip and one texture, and the tests differ mainly in
 * what the clip is connected to and from which side. Names to be handed over are set before
 * connecting, since the hand-over happens inside the connect call.
 */
#include "shading/video.h"

#include <gtest/gtest.h>

#include <string>

#include "core/alloc.h"
#include "core/event_handler_ring.h"
#include "nodes/light.h"
#include "nodes/tests/property_dump.h"
#include "scene/manager.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// A fresh manager per test keeps names and connections from leaking between tests. The clip and
// the texture are not deleted here, as destroying the manager ends them.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        mVideo = FbxVideo::Create(mManager, "clip");
        mTexture = FbxFileTexture::Create(mManager, "tex");
        ASSERT_TRUE(mVideo && mTexture);
    }
    void TearDown() override { mManager->Destroy(); }

    FbxManager* mManager = nullptr;
    FbxVideo* mVideo = nullptr;
    FbxFileTexture* mTexture = nullptr;
};

/// Counts the value sets of one property into `count`; the object's ring
/// owns the handler.
class SetCounter : public FbxEventHandler {
public:
    SetCounter(const FbxProperty& property, int* count) : mProperty(property), mCount(count) {}
    int GetHandlerEventType() const override { return FbxObjectPropertyChanged::GetStaticTypeId(); }
    void FunctionCall(const FbxEventBase& event) override {
        if (static_cast<const FbxObjectPropertyChanged&>(event).mProperty == mProperty) ++*mCount;
    }

private:
    FbxProperty mProperty;
    int* mCount;
};

// Returns void because the fatal ASSERT macros need it. The handler keeps the raw pointer, so
// nothing may set the property once the counted int is out of scope.
void CountSets(FbxObject& object, const char* name, int* count) {
    SetCounter* counter = FbxConstructNew<SetCounter>(object.FindProperty(name), count);
    ASSERT_NE(counter, nullptr);
    ASSERT_TRUE(object.GetEventEmitter().AddHandler(counter));
}

TEST_F(VideoTest, NewVideoMatchesGolden) {
    const std::string golden = testing::ReadGolden("video_properties.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(testing::DumpProperties(*mVideo), golden);
    FbxVideo* second = FbxVideo::Create(mManager, "second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(testing::DumpProperties(*second), golden);
    EXPECT_EQ(testing::TypeFlags(*second), "Clip");
    EXPECT_FALSE(second->GetUseMipMap());
    EXPECT_TRUE(second->GetReadFileNameFlag());
    EXPECT_STREQ(second->GetReadFileName(), "");
    EXPECT_STREQ(second->GetRelativeFileName(), "");
    EXPECT_EQ(second->GetOffset().Get(), 0);
    EXPECT_STREQ(FbxVideo::ClassId.GetFileTypeName(), "Video");
    EXPECT_STREQ(FbxVideo::ClassId.GetFileSubTypeName(), "Clip");
    // A bare nullptr would fit both Create overloads; the cast picks the container one.
    EXPECT_EQ(FbxVideo::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
}

TEST_F(VideoTest, ConnectingToATextureHandsOverTheNamesOnce) {
    ASSERT_TRUE(mTexture->SetFileName("old.png"));
    ASSERT_TRUE(mVideo->SetFileName("C:\\clips\\wood.png"));
    ASSERT_TRUE(mVideo->SetRelativeFileName("clips\\wood.png"));
    ASSERT_TRUE(mTexture->GetRootProperty().ConnectSrcObject(mVideo));
    EXPECT_STREQ(mTexture->GetFileName(), "C:\\clips\\wood.png");
    EXPECT_STREQ(mTexture->GetRelativeFileName(), "clips\\wood.png");
    EXPECT_STREQ(mTexture->GetMediaName().Buffer(), "clip");
    EXPECT_EQ(mVideo->GetFileTexture(0), mTexture);
    EXPECT_EQ(mVideo->GetFileTexture(1), nullptr);

    // Each side passes a changed name on once; the same name again moves nothing.
    int paths = 0;
    CountSets(*mVideo, "Path", &paths);
    ASSERT_TRUE(mTexture->SetFileName("new.png"));
    // The texture changed the clip's "Path" once. The clip then passes the name to its texture in
    // turn, and the count of one shows that the exchange ends there.
    EXPECT_EQ(paths, 1);
    FbxString name;
    EXPECT_STREQ(mVideo->GetFileName(name).Buffer(), "new.png");
    ASSERT_TRUE(mTexture->SetFileName("new.png"));
    // The clip finds the name equal to its "Path" and answers true before any set, so the count
    // stays at 1.
    ASSERT_TRUE(mVideo->SetFileName("new.png"));
    EXPECT_EQ(paths, 1);
    ASSERT_TRUE(mVideo->SetFileName("third.png"));
    EXPECT_EQ(paths, 2);
    EXPECT_STREQ(mTexture->GetFileName(), "third.png");
    ASSERT_TRUE(mVideo->SetRelativeFileName("r.png"));
    EXPECT_STREQ(mTexture->GetRelativeFileName(), "r.png");
    ASSERT_TRUE(mTexture->SetRelativeFileName("s.png"));
    EXPECT_STREQ(mVideo->GetRelativeFileName(), "s.png");

    EXPECT_FALSE(mVideo->SetFileName(""));
    EXPECT_FALSE(mVideo->SetRelativeFileName(nullptr));
    EXPECT_STREQ(mTexture->GetFileName(), "third.png");
    EXPECT_STREQ(mVideo->GetFileName(name).Buffer(), "third.png");
}

TEST_F(VideoTest, AnEmptyPathOrAVideoSideConnectionKeepsTheTextureNames) {
    ASSERT_TRUE(mTexture->SetFileName("keep.png"));
    // The clip has no path yet. The texture refuses the empty name but still takes the media name,
    // which does not depend on the path.
    ASSERT_TRUE(mTexture->GetRootProperty().ConnectSrcObject(mVideo));
    EXPECT_STREQ(mTexture->GetFileName(), "keep.png");
    EXPECT_STREQ(mTexture->GetMediaName().Buffer(), "clip");

    FbxFileTexture* other = FbxFileTexture::Create(mManager, "other");
    FbxVideo* named = FbxVideo::Create(mManager, "named");
    ASSERT_TRUE(other && named);
    ASSERT_TRUE(named->SetFileName("named.png"));
    // The call starts at the clip's root here, whereas the other tests start at the receiving
    // object. No name may cross, although the clip has one to give.
    ASSERT_TRUE(named->GetRootProperty().ConnectDstObject(other));
    EXPECT_STREQ(other->GetFileName(), "");
    EXPECT_STREQ(other->GetMediaName().Buffer(), "");
}

TEST_F(VideoTest, ConnectingToALightSetsItsFileName) {
    FbxLight* light = FbxLight::Create(mManager, "gobo");
    ASSERT_NE(light, nullptr);
    // Set before connecting because a light gets the path at that moment only; the clip passes
    // later name changes to a texture alone.
    ASSERT_TRUE(mVideo->SetFileName("gobo.png"));
    ASSERT_TRUE(light->GetRootProperty().ConnectSrcObject(mVideo));
    EXPECT_STREQ(light->FileName.Get().Buffer(), "gobo.png");
}

TEST_F(VideoTest, OnlyTheTableDescriptionAddressTakesTheNames) {
    FbxBindingTable* table = FbxBindingTable::Create(mManager, "table");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(mVideo->SetFileName("shader.xml"));
    ASSERT_TRUE(mVideo->SetRelativeFileName("rel/shader.xml"));
    // Neither the code address nor the table's root is the property the clip looks for, so both
    // connections succeed without filling any address.
    ASSERT_TRUE(table->FindProperty("CodeAbsoluteURL").ConnectSrcObject(mVideo));
    ASSERT_TRUE(table->GetRootProperty().ConnectSrcObject(mVideo));
    EXPECT_STREQ(table->FindProperty("DescAbsoluteURL").Get<FbxString>().Buffer(), "");
    EXPECT_STREQ(table->FindProperty("CodeAbsoluteURL").Get<FbxString>().Buffer(), "");
    ASSERT_TRUE(table->FindProperty("DescAbsoluteURL").ConnectSrcObject(mVideo));
    EXPECT_STREQ(table->FindProperty("DescAbsoluteURL").Get<FbxString>().Buffer(), "shader.xml");
    EXPECT_STREQ(table->FindProperty("DescRelativeURL").Get<FbxString>().Buffer(), "rel/shader.xml");
}

TEST_F(VideoTest, CopyTakesFlagsAndNamesFromTheSameClassOnly) {
    FbxVideo* source = FbxVideo::Create(mManager, "source");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->SetFileName("a.avi"));
    ASSERT_TRUE(source->SetRelativeFileName("rel.avi"));
    // These values differ from a new clip's defaults, so a member that Copy skipped would show up
    // below.
    source->SetUseMipMap(true);
    source->SetReadFileNameFlag(false);
    source->SetReadFileName("read.avi");
    source->SetStartFrame(4);
    mVideo->Copy(*source);
    FbxString name;
    EXPECT_STREQ(mVideo->GetFileName(name).Buffer(), "a.avi");
    EXPECT_STREQ(mVideo->GetRelativeFileName(), "rel.avi");
    EXPECT_TRUE(mVideo->GetUseMipMap());
    EXPECT_FALSE(mVideo->GetReadFileNameFlag());
    EXPECT_STREQ(mVideo->GetReadFileName(), "read.avi");
    EXPECT_EQ(mVideo->GetStartFrame(), 4);
    mVideo->ResetMembers();
    EXPECT_FALSE(mVideo->GetUseMipMap());
    EXPECT_TRUE(mVideo->GetReadFileNameFlag());
    EXPECT_STREQ(mVideo->GetReadFileName(), "");

    // A clip is not a texture, so Copy must leave even the object name alone.
    mTexture->Copy(*source);
    EXPECT_STREQ(mTexture->GetName(), "tex");
    EXPECT_STREQ(mTexture->GetFileName(), "");
}

// Failing the n-th allocation of a name change: the texture and its clip
// either both take the new name or the setter answers false, and nothing leaks.
TEST(VideoMemoryTest, AFailedNameChangeAnswersFalseOrReachesBothSides) {
    // Each round fails a later allocation on a completely new scene. The loop ends with the first
    // n that the name change no longer reaches: if it makes three allocations, rounds 1 to 3
    // inject a failure and round 4 completes.
    for (long n = 1;; ++n) {
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxVideo* video = FbxVideo::Create(manager, "clip");
        FbxFileTexture* texture = FbxFileTexture::Create(manager, "tex");
        ASSERT_TRUE(video && texture);
        ASSERT_TRUE(texture->GetRootProperty().ConnectSrcObject(video));
        ASSERT_TRUE(texture->SetFileName("old/name/of/the/image.png"));
        // Armed only after the scene is built and the old name stored, so that n counts from the
        // start of the tested call.
        counter.FailAt(n);
        const bool set = texture->SetFileName("a/much/longer/new/name/of/the/image.png");
        const bool injected = counter.Injected();
        counter.FailAt(0);
        std::string path;
        {
            // The inner block releases this string before the live count is taken; otherwise its
            // memory could pass for a leak.
            FbxString name;
            path = video->GetFileName(name).Buffer();
        }
        if (set) {
            EXPECT_STREQ(texture->GetFileName(), "a/much/longer/new/name/of/the/image.png") << "allocation " << n;
        } else {
            EXPECT_STREQ(texture->GetFileName(), "old/name/of/the/image.png") << "allocation " << n;
        }
        EXPECT_FALSE(path.empty()) << "allocation " << n;
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0) << "allocation " << n;
        if (!injected) {
            EXPECT_TRUE(set);
            EXPECT_EQ(path, "a/much/longer/new/name/of/the/image.png");
            break;
        }
    }
}

}  // namespace
}  // namespace orvan
