/*
 * Checks libraries as documents that hold assets: their nesting, their settings, localised text,
 * and importing or cloning assets with what these depend on. Dependencies are followed through
 * source connections, so the tests first link objects by their root properties and then look at
 * which ones moved, were cloned or stayed shared. Import cases also check the disk, where a media
 * folder appears beside the library's source document. The cases named LibraryMemory build their
 * own manager under a counting allocator, because counting has to start before the first object is
 * made.
 */
#include "scene/library.h"

#include <gtest/gtest.h>

#include <string>

#include "core/path.h"

#include "nodes/light.h"
#include "scene/collection.h"
#include "nodes/null.h"
#include "object/property.h"
#include "object/criteria.h"
#include "object/data_type.h"
#include "scene/document_info.h"
#include "scene/localization.h"
#include "scene/class_registry.h"
#include "scene/manager.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"
#include "testing/scratch_files.h"
#include "shading/file_texture.h"
#include "shading/video.h"

namespace orvan {
namespace {

// Gives a test a fresh manager, whose destruction releases the libraries, documents and objects
// made through it. TearDown checks for null because googletest runs it even when SetUp stops at
// its assertion.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    FbxManager* mManager = nullptr;
};

TEST_F(Library, ManagerLibraries) {
    FbxLibrary* root = mManager->GetRootLibrary();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "Fbx Libraries");
    EXPECT_EQ(root->GetParentLibrary(), nullptr);
    // The root starts with two libraries in a fixed order, system and then user, so index 2 is the
    // first one past the end.
    ASSERT_EQ(root->GetSubLibraryCount(), 2);
    EXPECT_EQ(root->GetSubLibrary(0), mManager->GetSystemLibrary());
    EXPECT_EQ(root->GetSubLibrary(1), mManager->GetUserLibrary());
    EXPECT_EQ(root->GetSubLibrary(2), nullptr);
    // The run of three spaces is part of the expected name; the comparison is exact.
    EXPECT_STREQ(mManager->GetUserLibrary()->GetName(), "Fbx User   Libraries");
    EXPECT_EQ(mManager->GetSystemLibrary()->GetParentLibrary(), root);

    // The cast picks the overload that takes a container, which makes the new library a
    // sub-library of the root, at index 2 that was empty before.
    FbxLibrary* sub = FbxLibrary::Create(static_cast<FbxObject*>(root), "Sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(root->GetSubLibrary(2), sub);
    EXPECT_TRUE(root->RemoveSubLibrary(sub));
    // Removal only detaches: the library has no parent but lives on and can be added to another
    // one.
    EXPECT_EQ(sub->GetParentLibrary(), nullptr);
    EXPECT_TRUE(mManager->GetUserLibrary()->AddSubLibrary(sub));
    EXPECT_EQ(sub->GetParentLibrary(), mManager->GetUserLibrary());
    EXPECT_EQ(FbxLibrary::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
}

TEST_F(Library, Settings) {
    FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(library->IsSystemLibrary());
    EXPECT_STREQ(library->GetLocalizationPrefix(), "FBXASSET");
    // The settings are stored as properties of the information object, which explains why they
    // vanish with it further down.
    const FbxProperty flag = library->GetDocumentInfo()->FindProperty("SystemLibrary", true);
    ASSERT_TRUE(flag.IsValid());
    EXPECT_EQ(flag.GetPropertyDataType().GetType(), kFbxTypeBool);
    EXPECT_TRUE(library->GetDocumentInfo()->FindProperty("LocalizationPrefix", true).IsValid());

    library->SetSystemLibrary(true);
    library->SetLocalizationPrefix("MyLib");
    EXPECT_TRUE(library->IsSystemLibrary());
    EXPECT_STREQ(library->GetLocalizationPrefix(), "MyLib");

    // Without an information object the settings are gone and stay unset.
    library->Clear();
    ASSERT_EQ(library->GetDocumentInfo(), nullptr);
    // The empty string differs from the default: "FBXASSET" is the value stored at creation, not a
    // fallback for a missing setting.
    EXPECT_STREQ(library->GetLocalizationPrefix(), "");
    // The setter does not make a new information object, so the flag still reads false afterwards.
    library->SetSystemLibrary(true);
    EXPECT_FALSE(library->IsSystemLibrary());
}

TEST_F(Library, Assets) {
    FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
    FbxLight* light = FbxLight::Create(mManager, "Lamp");
    // A light qualifies as an asset and a null node does not, so the pair separates asset handling
    // from plain membership.
    FbxNull* null = FbxNull::Create(mManager, "Null");
    ASSERT_NE(library, nullptr);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(null, nullptr);
    EXPECT_FALSE(FbxLibrary::IsAsset(nullptr));
    // The class is checked before anything is connected; after the refusal the node is not a
    // member either.
    EXPECT_FALSE(library->AddAsset(null));
    EXPECT_FALSE(library->IsMember(null));
    EXPECT_TRUE(library->AddMember(null));  // a member, but no asset
    EXPECT_TRUE(library->AddAsset(light));
    // The library has two members by now, but the count and the index cover assets alone, so the
    // light is number 0 of 1.
    EXPECT_EQ(library->GetAssetCount(), 1);
    EXPECT_EQ(library->GetAsset(0), light);
    EXPECT_EQ(library->GetAsset(1), nullptr);
    EXPECT_TRUE(library->RemoveAsset(light));
    EXPECT_EQ(library->GetAssetCount(), 0);
}

TEST_F(Library, LocalizeWithoutFiles) {
    FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
    ASSERT_NE(library, nullptr);
    // With no translation to be found, the given default is returned; without a default the
    // identifier itself is the answer.
    EXPECT_STREQ(library->Localize("Id", "Default"), "Default");
    EXPECT_STREQ(library->Localize("Id"), "Id");
    ASSERT_NE(library->GetLocalization(), nullptr);
    // The localisation takes over the library's prefix, here the default one.
    EXPECT_STREQ(library->GetLocalization()->GetPrefix(), "FBXASSET");
}

TEST_F(Library, LocalisationFilesAreFoundThroughTheReferenceResolver) {
    testing::ScratchTree tree;
    ASSERT_TRUE(tree.Ok());
    // The file has no content, so it is found by its name alone: the library's prefix, a dash and
    // the language.
    ASSERT_TRUE(tree.Write("texts/MyLib-en.xlf", ""));
    ASSERT_TRUE(mManager->GetXRefManager()->AddSearchFolder("texts", tree.At("texts").c_str()));
    FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
    ASSERT_NE(library, nullptr);
    // The prefix is set before the localisation is asked for, since it has to match the start of
    // the file name.
    library->SetLocalizationPrefix("MyLib");
    ASSERT_NE(library->GetLocalization(), nullptr);
    EXPECT_STREQ(library->GetLocalization()->GetFolder(), tree.At("texts").c_str());
    // One matching file in the folder makes one language.
    EXPECT_EQ(library->GetLocalization()->GetLanguageCount(), 1);
}

TEST(LibraryMemory, LocalisationGoesWithTheLibrary) {
    // Created before the manager, so that every later request is counted and zero at the end means
    // that everything was given back.
    testing::CountingAllocator counting;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxLibrary* library = FbxLibrary::Create(manager, "Lib");
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library->Localize("Id", "Default"), "Default");
    // The library goes ahead of its manager, so its localisation has to be released here or by the
    // manager's teardown, and not by both.
    static_cast<FbxObject*>(library)->Destroy();
    manager->Destroy();
    EXPECT_EQ(counting.Live(), 0);
}

TEST_F(Library, ImportAssetsMovesSourcesWithWhatTheyDependOn) {
    FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
    FbxDocument* document = FbxDocument::Create(mManager, "Doc");
    FbxLight* lamp = FbxLight::Create(static_cast<FbxObject*>(document), "Lamp");
    FbxObject* texture = FbxObject::Create(static_cast<FbxObject*>(document), "Tex");
    FbxCollection* group = FbxCollection::Create(static_cast<FbxObject*>(document), "Group");
    // Made by the manager and placed in no document: the import can reach it only through the
    // chain lamp, texture, Deep.
    FbxObject* deep = FbxObject::Create(mManager, "Deep");
    // In a document of its own, the implementation does not follow the lamp.
    FbxDocument* elsewhere = FbxDocument::Create(mManager, "Elsewhere");
    FbxObject* implementation =
        mManager->CreateObjectOfClass(FbxGetKitClassId(kFbxClassImplementation), "Impl", elsewhere);
    ASSERT_TRUE(library && document && lamp && texture && group && deep && elsewhere && implementation);
    ASSERT_TRUE(lamp->GetRootProperty().ConnectSrcObject(texture));
    ASSERT_TRUE(texture->GetRootProperty().ConnectSrcObject(deep));
    ASSERT_TRUE(lamp->GetRootProperty().ConnectSrcObject(implementation));

    EXPECT_FALSE(library->ImportAssets(nullptr));
    // Importing from itself must not strip the library of what it holds.
    ASSERT_TRUE(library->AddAsset(lamp));
    // The lamp was added first so that there is something to lose: a self-import must be refused
    // with the library's content intact.
    EXPECT_FALSE(library->ImportAssets(library));
    EXPECT_TRUE(library->IsMember(lamp));
    ASSERT_TRUE(library->RemoveAsset(lamp));
    EXPECT_TRUE(library->ImportAssets(document));
    // The plain collection stays; every other member moved, with the object
    // only reached through the texture; the implementation source did not.
    ASSERT_EQ(document->GetMemberCount(), 1);
    EXPECT_EQ(document->GetMember(0), group);
    EXPECT_TRUE(library->IsMember(lamp));
    EXPECT_TRUE(library->IsMember(texture));
    EXPECT_TRUE(library->IsMember(deep));
    EXPECT_FALSE(library->IsMember(implementation));
    EXPECT_TRUE(elsewhere->IsMember(implementation));
    EXPECT_FALSE(library->IsMember(group));
    // Being left behind does not cut the link: the moved lamp still has the implementation as a
    // source, now across two documents.
    EXPECT_TRUE(lamp->GetRootProperty().IsConnectedSrcObject(implementation));
    // The library gained three members, but the texture and Deep are plain objects, so the lamp is
    // the single asset.
    EXPECT_EQ(library->GetAssetCount(), 1);
    // Nothing is left to move.
    EXPECT_TRUE(library->ImportAssets(document));
    EXPECT_EQ(document->GetMemberCount(), 1);
}

TEST_F(Library, ImportAssetsMakesTheMediaFolderBesideTheSourceDocument) {
    const FbxString root = FbxPathGetTempFileName(FbxPathGetTempFolder(), "orvanlib");
    ASSERT_FALSE(root.IsEmpty());
    ASSERT_TRUE(FbxPathCreateFolderTree(root));
    const std::string base = std::string(root.Buffer()) + "/";
    // The folder name is the document's URL with its extension replaced by ".fbm", or with ".fbm"
    // added if there is none: "a/b/scene.fbx" gives "a/b/scene.fbm" and "noext" gives "noext.fbm".
    // The last row shows that a backslash counts as a separator when looking for "..".
    const struct {
        const char* url;
        const char* folder;  // what must exist afterwards, relative to `base`
        const char* absent;  // what must not
    } kCases[] = {
        {"", nullptr, "scene.fbm"},
        {"a/b/scene.fbx", "a/b/scene.fbm", nullptr},
        {"noext", "noext.fbm", nullptr},
        {"c/../escape.fbx", nullptr, "escape.fbm"},  // climbing is refused
        {"d\\..\\escape2.fbx", nullptr, "escape2.fbm"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        // A new library and document for each row, because the import empties the document of its
        // lamp.
        FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
        FbxDocument* document = FbxDocument::Create(mManager, "Doc");
        ASSERT_TRUE(library && document);
        ASSERT_NE(FbxLight::Create(static_cast<FbxObject*>(document), "Lamp"), nullptr);
        // The empty row must stay empty; putting the base in front would turn it into a real
        // location and miss the case of a library without a URL.
        const std::string url = *c.url ? base + c.url : std::string();
        library->GetDocumentInfo()->mSrcDocumentUrl.Set(FbxString(url.c_str()));
        // The import succeeds even where no folder is made: a missing or refused URL affects the
        // media folder and not the move of the assets.
        EXPECT_TRUE(library->ImportAssets(document));
        EXPECT_EQ(library->GetAssetCount(), 1);
        if (c.folder) {
            EXPECT_TRUE(FbxPathIsDirectory((base + c.folder).c_str()));
        }
        if (c.absent) {
            // Looks where the path would lead once resolved: "c/../escape.fbx" would otherwise
            // have made "escape.fbm" directly in the base folder.
            EXPECT_FALSE(FbxPathFileExists((base + c.absent).c_str()));
        }
    }
    EXPECT_TRUE(FbxPathRemoveFolderTree(root));
}

TEST_F(Library, ImportAssetsCopiesTheFilesOfTheAssetsIntoTheMediaFolder) {
    testing::ScratchTree tree;
    ASSERT_TRUE(tree.Ok());
    ASSERT_TRUE(tree.Write("src/wood.png", "wood"));
    FbxDocument* document = FbxDocument::Create(mManager, "Doc");
    FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
    ASSERT_TRUE(document && library);
    // The two URLs set both ends of the copy: relative paths are read from the source document's
    // folder, "src", while the media folder is made beside the library's URL, as "lib/assets.fbm".
    document->GetDocumentInfo()->mUrl.Set(FbxString(tree.At("src/scene.fbx").c_str()));
    library->GetDocumentInfo()->mSrcDocumentUrl.Set(FbxString(tree.At("lib/assets.fbx").c_str()));
    FbxFileTexture* texture = FbxFileTexture::Create(static_cast<FbxObject*>(document), "Wood");
    FbxVideo* video = FbxVideo::Create(static_cast<FbxObject*>(document), "WoodClip");
    ASSERT_TRUE(texture && video);
    // The file hangs on the video, not on the texture, so the import has to take the video along
    // to find it.
    ASSERT_TRUE(texture->GetRootProperty().ConnectSrcObject(video));
    ASSERT_TRUE(video->Path.Set(FbxString("wood.png")));

    EXPECT_TRUE(library->ImportAssets(document));
    EXPECT_TRUE(library->IsMember(texture));
    EXPECT_TRUE(library->IsMember(video));
    EXPECT_EQ(tree.Read("lib/assets.fbm/wood.png"), "wood");
    // The stored path stays relative and unchanged; it now names the copy in the media folder.
    EXPECT_STREQ(video->Path.Get(), "wood.png");
}

TEST_F(Library, CloneAssetClonesTheDependentsButSharesImplementations) {
    FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
    FbxLight* lamp = FbxLight::Create(mManager, "Lamp");
    FbxObject* texture = FbxObject::Create(mManager, "Tex");
    FbxObject* implementation =
        mManager->CreateObjectOfClass(FbxGetKitClassId(kFbxClassImplementation), "Impl");
    // Two implementations tell the directions apart: "Inner" becomes a source of the lamp and
    // "Impl" a destination.
    FbxObject* table = mManager->CreateObjectOfClass(FbxGetKitClassId(kFbxClassImplementation), "Inner");
    ASSERT_TRUE(library && lamp && texture && implementation && table);
    ASSERT_TRUE(lamp->GetRootProperty().ConnectSrcObject(texture));
    ASSERT_TRUE(lamp->GetRootProperty().ConnectSrcObject(table));  // an implementation as a source
    ASSERT_TRUE(lamp->GetRootProperty().ConnectDstObject(implementation));
    FbxProperty intensity = lamp->FindProperty("Intensity");
    ASSERT_TRUE(intensity.IsValid());
    // A value set on the original shows that the clone takes over property values as well as the
    // class and name.
    ASSERT_TRUE(intensity.Set(42.0));

    EXPECT_EQ(library->CloneAsset(nullptr, library), nullptr);
    FbxObject* clone = library->CloneAsset(lamp, library);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, lamp);
    EXPECT_TRUE(clone->GetClassId().Is(FbxLight::ClassId));
    EXPECT_STREQ(clone->GetName(), "Lamp");
    EXPECT_EQ(clone->FindProperty("Intensity").Get<double>(), 42.0);
    EXPECT_TRUE(library->IsMember(clone));
    // The texture is cloned; the implementation source is neither cloned
    // nor linked; the implementation destination is shared.
    ASSERT_EQ(clone->GetRootProperty().GetSrcObjectCount(), 1);
    FbxObject* textureClone = clone->GetRootProperty().GetSrcObject(0);
    EXPECT_NE(textureClone, texture);
    EXPECT_STREQ(textureClone->GetName(), "Tex");
    EXPECT_TRUE(clone->GetRootProperty().IsConnectedDstObject(implementation));
    // Cloning must leave the original's connections alone: still two sources, with the texture
    // first.
    EXPECT_EQ(lamp->GetRootProperty().GetSrcObjectCount(), 2);
    EXPECT_EQ(lamp->GetRootProperty().GetSrcObject(0), texture);
}

TEST_F(Library, CloneAssetInItsOwnSceneSharesTheAnimationStack) {
    FbxScene* scene = FbxScene::Create(mManager, "Scene");
    FbxScene* other = FbxScene::Create(mManager, "Other");
    FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
    ASSERT_TRUE(scene && other && library);
    FbxLight* lamp = FbxLight::Create(static_cast<FbxObject*>(scene), "Lamp");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    // The layer is null when the stack is, so asserting the layer covers both.
    FbxAnimLayer* layer = stack ? FbxAnimLayer::Create(stack, "Base") : nullptr;
    ASSERT_TRUE(lamp && layer);
    FbxProperty intensity = lamp->FindProperty("Intensity");
    ASSERT_NE(testing::AnimateChannel(layer, intensity, 0, {{0.0, 1.0}, {1.0, 2.0}}), nullptr);
    const FbxCriteria curveNodes = FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId);
    // Animating the property puts one curve node into the layer. This number is the baseline: a
    // clone that shares the layer raises it to 2.
    ASSERT_EQ(layer->GetMemberCount(curveNodes), 1);

    // Within the scene the clone is animated in the same layer of the same stack.
    ASSERT_NE(library->CloneAsset(lamp, scene), nullptr);
    EXPECT_EQ(scene->GetAnimStackCount(), 1);
    EXPECT_EQ(layer->GetMemberCount(curveNodes), 2);
    // Another scene gets a stack and layer of its own.
    ASSERT_NE(library->CloneAsset(lamp, other), nullptr);
    EXPECT_EQ(other->GetAnimStackCount(), 1);
    EXPECT_EQ(scene->GetAnimStackCount(), 1);
    // The clone in the other scene must not add its curve node here, so the count stays where the
    // first clone left it.
    EXPECT_EQ(layer->GetMemberCount(curveNodes), 2);
}

TEST(LibraryMemory, AFailedAssetCloneAnswersNullAndLeaksNothing) {
    testing::CountingAllocator counting;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxLibrary* library = FbxLibrary::Create(manager, "Lib");
    FbxLight* lamp = FbxLight::Create(manager, "Lamp");
    FbxObject* texture = FbxObject::Create(manager, "Tex");
    ASSERT_TRUE(library && lamp && texture);
    ASSERT_TRUE(lamp->GetRootProperty().ConnectSrcObject(texture));
    // Fails one allocation after another inside CloneAsset. The manager, library and lamp are made
    // once and reused, so a failed attempt must leave them fit for the next one.
    for (long n = 1;; ++n) {
        counting.FailAt(n);
        FbxObject* clone = library->CloneAsset(lamp, library);
        const bool injected = counting.Injected();
        counting.FailAt(0);
        // A failure may give null, but handing back the original would let the caller change the
        // lamp while believing it to be a copy.
        EXPECT_NE(clone, lamp) << "request " << n;
        if (clone) {
            // If a clone is returned in spite of a failed request, it has to be complete, with its
            // texture attached.
            EXPECT_EQ(clone->GetRootProperty().GetSrcObjectCount(), 1) << "request " << n;
        }
        // The chosen request was not reached, so this run had no failure and must deliver a clone;
        // the loop ends here.
        if (!injected) {
            EXPECT_NE(clone, nullptr);
            break;
        }
    }
    manager->Destroy();
    // Measured once, after the manager is gone, so it adds up the remains of all attempts, failed
    // and successful.
    EXPECT_EQ(counting.Live(), 0);
}

}  // namespace
}  // namespace orvan
