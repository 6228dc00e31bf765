/*
 * Checks that a procedural geometry behaves as an ordinary geometry: its class descends from the
 * geometry classes, it reports the file type name "Geometry", and it has as many properties as a
 * plain one.
 */
#include "shading/procedural_geometry.h"

#include <gtest/gtest.h>

#include "scene/manager.h"

namespace orvan {
namespace {

TEST(ProceduralGeometryTest, IsAPlainGeometry) {
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxProceduralGeometry* procedural = FbxProceduralGeometry::Create(manager, "p");
    FbxGeometry* plain = FbxGeometry::Create(manager, "g");
    ASSERT_TRUE(procedural && plain);
    EXPECT_EQ(procedural->GetClassId(), FbxProceduralGeometry::ClassId);
    for (const FbxClassId& ancestor : {FbxGeometry::ClassId, FbxGeometryBase::ClassId, FbxLayerContainer::ClassId,
                                       FbxNodeAttribute::ClassId, FbxObject::ClassId})
        EXPECT_TRUE(procedural->GetClassId().Is(ancestor)) << ancestor.GetName();
    EXPECT_STREQ(procedural->GetClassId().GetFileTypeName(false), "Geometry");
    // Both objects come from the same manager, so equal counts mean the class adds no property.
    EXPECT_EQ(procedural->GetPropertyCount(), plain->GetPropertyCount());
    EXPECT_TRUE(procedural->FindProperty("Primary Visibility").IsValid());
    // The cast picks the overload that takes an object.
    EXPECT_EQ(FbxProceduralGeometry::Create(static_cast<FbxObject*>(nullptr), "p"), nullptr);
    manager->Destroy();
}

}  // namespace
}  // namespace orvan
