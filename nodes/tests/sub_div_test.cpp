/*
 * Checks how a subdivision surface hands out borrowed meshes by level, and how its base and finest
 * meshes relate to the level slots.
 */
#include "nodes/sub_div.h"

#include <gtest/gtest.h>

#include "geometry/mesh.h"
#include "scene/manager.h"

namespace orvan {
namespace {

TEST(SubDivTest, LevelsHoldBorrowedMeshes) {
    FbxManager* manager = FbxManager::Create();
    FbxSubDiv* surface = FbxSubDiv::Create(manager, "surface");
    ASSERT_NE(surface, nullptr);
    EXPECT_STREQ(surface->GetTypeName(), "Subdiv");
    EXPECT_EQ(surface->GetFinestOrBaseMesh(), nullptr);
    FbxMesh* meshes[3];
    for (int i = 0; i < 3; ++i) meshes[i] = FbxMesh::CreateInManager(manager, "mesh");

    surface->InitSubdivLevel(3, 1, 2);
    EXPECT_EQ(surface->GetLevelCount(), 3);
    EXPECT_EQ(surface->GetSubdivisionMode(), 1);
    EXPECT_EQ(surface->GetBaseMesh(), nullptr);
    // Levels 3 and -1 lie outside 0 to 2 and are ignored, so the current level stays 0.
    surface->SetSubdivLevelMesh(3, meshes[0]);
    surface->SetSubdivLevelMesh(-1, meshes[0]);
    EXPECT_EQ(surface->GetCurrentLevel(), 0);
    surface->SetSubdivLevelMesh(2, meshes[2]);
    EXPECT_EQ(surface->GetCurrentLevel(), 2);
    EXPECT_EQ(surface->GetFinestMesh(), meshes[2]);
    EXPECT_TRUE(surface->SetBaseMesh(meshes[0]));
    // The base mesh is kept apart from the level slots, so level 0 stays empty.
    EXPECT_EQ(surface->GetMesh(0), nullptr);
    EXPECT_EQ(surface->GetBaseMesh(), meshes[0]);
    EXPECT_EQ(surface->GetFinestOrBaseMesh(), meshes[0]);  // no finest mesh set yet
    EXPECT_TRUE(surface->SetFinestMesh(meshes[1]));
    EXPECT_EQ(surface->GetFinestOrBaseMesh(), meshes[1]);
    EXPECT_EQ(surface->GetMesh(2), meshes[1]);

    // A negative count gives no levels. Setting a finest mesh still reports success, but there is
    // no slot to read it back from.
    surface->InitSubdivLevel(-2);
    EXPECT_EQ(surface->GetLevelCount(), 0);
    EXPECT_TRUE(surface->SetFinestMesh(meshes[1]));
    EXPECT_EQ(surface->GetFinestMesh(), nullptr);
    manager->Destroy();
}

}  // namespace
}  // namespace orvan
