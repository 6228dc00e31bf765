#include "scene/library.h"

#include <gtest/gtest.h>

#include "nodes/light.h"
#include "nodes/null.h"
#include "object/property.h"
#include "scene/document_info.h"
#include "scene/localization.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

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
    ASSERT_EQ(root->GetSubLibraryCount(), 2);
    EXPECT_EQ(root->GetSubLibrary(0), mManager->GetSystemLibrary());
    EXPECT_EQ(root->GetSubLibrary(1), mManager->GetUserLibrary());
    EXPECT_EQ(root->GetSubLibrary(2), nullptr);
    EXPECT_STREQ(mManager->GetUserLibrary()->GetName(), "Fbx User   Libraries");
    EXPECT_EQ(mManager->GetSystemLibrary()->GetParentLibrary(), root);

    FbxLibrary* sub = FbxLibrary::Create(static_cast<FbxObject*>(root), "Sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(root->GetSubLibrary(2), sub);
    EXPECT_TRUE(root->RemoveSubLibrary(sub));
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
    EXPECT_STREQ(library->GetLocalizationPrefix(), "");
    library->SetSystemLibrary(true);
    EXPECT_FALSE(library->IsSystemLibrary());
}

TEST_F(Library, Assets) {
    FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
    FbxLight* light = FbxLight::Create(mManager, "Lamp");
    FbxNull* null = FbxNull::Create(mManager, "Null");
    ASSERT_NE(library, nullptr);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(null, nullptr);
    EXPECT_FALSE(FbxLibrary::IsAsset(nullptr));
    EXPECT_FALSE(library->AddAsset(null));
    EXPECT_FALSE(library->IsMember(null));
    EXPECT_TRUE(library->AddMember(null));  // a member, but no asset
    EXPECT_TRUE(library->AddAsset(light));
    EXPECT_EQ(library->GetAssetCount(), 1);
    EXPECT_EQ(library->GetAsset(0), light);
    EXPECT_EQ(library->GetAsset(1), nullptr);
    EXPECT_TRUE(library->RemoveAsset(light));
    EXPECT_EQ(library->GetAssetCount(), 0);
}

TEST_F(Library, LocalizeWithoutFiles) {
    FbxLibrary* library = FbxLibrary::Create(mManager, "Lib");
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library->Localize("Id", "Default"), "Default");
    EXPECT_STREQ(library->Localize("Id"), "Id");
    ASSERT_NE(library->GetLocalization(), nullptr);
    EXPECT_STREQ(library->GetLocalization()->GetPrefix(), "FBXASSET");
}

TEST(LibraryMemory, LocalisationGoesWithTheLibrary) {
    testing::CountingAllocator counting;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxLibrary* library = FbxLibrary::Create(manager, "Lib");
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library->Localize("Id", "Default"), "Default");
    static_cast<FbxObject*>(library)->Destroy();
    manager->Destroy();
    EXPECT_EQ(counting.Live(), 0);
}

}  // namespace
}  // namespace orvan
