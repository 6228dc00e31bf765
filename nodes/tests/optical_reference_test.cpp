/*
 * Runs a table of node attribute classes through one set of checks: each row creates an attribute
 * and lists the class name, type name, type value and type flag it must report. The loop below the
 * table makes the comparisons, so a further class needs only another row.
 */
#include "nodes/optical_reference.h"

#include <gtest/gtest.h>

#include "core/string_list.h"
#include "nodes/cached_effect.h"
#include "nodes/camera_stereo.h"
#include "nodes/camera_switcher.h"
#include "nodes/light.h"
#include "nodes/lod_group.h"
#include "scene/manager.h"

namespace orvan {
namespace {

// Every attribute class of the folder's second half: how it is registered,
// what it answers and what it writes as type flags.
TEST(AttributeClassesTest, RegistrationAndTypeAnswers) {
    FbxManager* manager = FbxManager::Create();
    // The explicit return type matters: a lambda converts to this function pointer only when its
    // return type is exactly the base pointer.
    const struct {
        FbxNodeAttribute* (*create)(FbxManager*);
        const char* className;
        const char* subType;
        FbxNodeAttributeType type;
        const char* flag;
    } kCases[] = {
        {[](FbxManager* m) -> FbxNodeAttribute* { return FbxLight::Create(m, "a"); }, "FbxLight", "Light",
         eFbxAttributeLight, "Light"},
        {[](FbxManager* m) -> FbxNodeAttribute* { return FbxCamera::Create(m, "a"); }, "FbxCamera", "Camera",
         eFbxAttributeCamera, "Camera"},
        {[](FbxManager* m) -> FbxNodeAttribute* { return FbxCameraStereo::Create(m, "a"); },
         "FbxCameraStereo", "CameraStereo", eFbxAttributeCameraStereo, "CameraStereo"},
        {[](FbxManager* m) -> FbxNodeAttribute* { return FbxCameraSwitcher::Create(m, "a"); },
         "FbxCameraSwitcher", "CameraSwitcher", eFbxAttributeCameraSwitcher, nullptr},
        {[](FbxManager* m) -> FbxNodeAttribute* { return FbxLODGroup::Create(m, "a"); }, "FbxLODGroup",
         "LodGroup", eFbxAttributeLODGroup, "LodGroup"},
        {[](FbxManager* m) -> FbxNodeAttribute* { return FbxOpticalReference::Create(m, "a"); },
         "FbxOpticalReference", "Optical", eFbxAttributeOpticalReference, "Marker"},
        {[](FbxManager* m) -> FbxNodeAttribute* { return FbxCachedEffect::Create(m, "a"); },
         "FbxCachedEffect", "CachedEffect", eFbxAttributeCachedEffect, "Cached_Effect"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.className);
        FbxNodeAttribute* attribute = c.create(manager);
        ASSERT_NE(attribute, nullptr);
        EXPECT_STREQ(attribute->GetClassId().GetName(), c.className);
        EXPECT_TRUE(attribute->GetClassId().Is(FbxNodeAttribute::ClassId));
        EXPECT_STREQ(attribute->GetTypeName(), c.subType);
        EXPECT_EQ(attribute->GetAttributeType(), c.type);
        EXPECT_EQ(attribute->GetNodeCount(), 0);
        FbxStringList flags;
        attribute->GetTypeFlags(flags);
        // A null flag in the table means that the class writes no type flag at all, as with the
        // switcher. The ASSERT also keeps the string lookup below within the list.
        ASSERT_EQ(flags.GetCount(), c.flag ? 1 : 0);
        if (c.flag) {
            EXPECT_STREQ(flags.GetStringAt(0), c.flag);
        }
    }
    // The cast selects the overload that takes a containing object; a null one yields no
    // attribute.
    EXPECT_EQ(FbxLight::Create(static_cast<FbxObject*>(nullptr), "none"), nullptr);
    // Ends the life of the attributes made in the loop, which are not destroyed singly.
    manager->Destroy();
}

}  // namespace
}  // namespace orvan
