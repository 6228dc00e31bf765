#include "scene/kit_setup.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cmath>
#include <cstring>

#include "object/data_type.h"
#include "scene/class_registry.h"
#include "scene/data_type_registry.h"
#include "scene/display_layer.h"
#include "scene/library.h"
#include "scene/manager.h"
#include "scene/thumbnail.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace orvan {
namespace {

TEST(KitSetup, Constants) {
    FbxKitLoad();
    const FbxGeometryTolerances& t = FbxGetGeometryTolerances();
    EXPECT_EQ(t.mDistance, 1e-12);
    EXPECT_EQ(t.mDistanceSquared, 1e-24);
    EXPECT_EQ(t.mFloat, 1e-6f);
    EXPECT_EQ(t.mFloatSquared, 1e-12f);
    EXPECT_EQ(t.mCoarse, 1e-5);
    EXPECT_EQ(t.mSinAngle, std::sin(1.7453292519943297e-7));
    EXPECT_EQ(t.mSinAngleSquared, t.mSinAngle * t.mSinAngle);
    EXPECT_EQ(t.mCosAngle, std::cos(1.7453292519943297e-7));
    EXPECT_EQ(t.mCosAngleSquared, t.mCosAngle * t.mCosAngle);
    EXPECT_STREQ(kFbxMaterialChannelNames[0], "DiffuseColor");
    EXPECT_STREQ(kFbxMaterialChannelNames[8], "ShininessExponent");
    EXPECT_STREQ(kFbxMaterialChannelNames[kFbxMaterialChannelCount - 1], "VectorDisplacementColor");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FbxGetVectorOne()[i], 1.0);
        EXPECT_EQ(FbxGetVectorOrigin()[i], i == 3 ? 1.0 : 0.0);
        EXPECT_EQ(FbxGetVectorZero()[i], 0.0);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(FbxGetMatrixIdentity().Get(i, j), i == j ? 1.0 : 0.0);
    }
    // With no manager alive, no class can be created.
    EXPECT_FALSE(FbxGetKitClassId(kFbxClassObject).IsValid());
}

// Before the first manager and again after the last one, the class-id and
// data-type statics are empty: nothing reaches a registry that is not there.
TEST(KitSetup, StaticsAreEmptyWithoutAManager) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const FbxClassId* id : {&FbxObject::ClassId, &FbxDocument::ClassId, &FbxLibrary::ClassId,
                                     &FbxThumbnail::ClassId, &FbxDisplayLayer::ClassId}) {
            EXPECT_FALSE(id->IsValid());
        }
        for (const FbxDataType* type :
             {&FbxDataTypeBool, &FbxDataTypeKString, &FbxDataTypeObject, &FbxDataTypeUrl}) {
            EXPECT_FALSE(type->IsValid());
            EXPECT_EQ(type->GetType(), kFbxTypeUndefined);
        }
        EXPECT_EQ(FbxDocument::Create(static_cast<FbxManager*>(nullptr), "D"), nullptr);
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(FbxDocument::ClassId.IsValid());
        EXPECT_EQ(FbxDataTypeBool.GetType(), kFbxTypeBool);
        manager->Destroy();
    }
}

// The kit in a module of its own, loaded and unloaded without any manager
// after it built process-wide statics: nothing may stay allocated, and
// libxml2 must not be left with routines of the unmapped module.
TEST(KitSetup, LoadAndUnloadLeaveNothingBehind) {
    void* module = dlopen(ORVAN_KIT_FIXTURE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using TouchProc = int (*)();
    TouchProc touch = reinterpret_cast<TouchProc>(dlsym(module, "OrvanKitFixtureTouch"));
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch(), 1);
    EXPECT_EQ(dlclose(module), 0);
    EXPECT_EQ(dlopen(ORVAN_KIT_FIXTURE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), nullptr);

    xmlDoc* document = xmlReadMemory("<a b='c'/>", 10, "memory.xml", nullptr, XML_PARSE_NONET);
    EXPECT_NE(document, nullptr);
    xmlFreeDoc(document);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace orvan
