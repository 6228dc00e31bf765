#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "geometry/geometry.h"

namespace orvan {

class FbxMesh;

/// A subdivision surface: one mesh per level, level 0 the base mesh. The
/// meshes are borrowed; the manager owns them.
class FbxSubDiv : public FbxGeometry {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxSubDiv* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxSubDiv* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxSubDiv(FbxManager* manager, const char* name);
    ~FbxSubDiv() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeSubDiv; }

    /// Stores the values and makes exactly `levelCount` null level entries
    /// (a negative count counts as 0).
    void InitSubdivLevel(int levelCount, int subdivisionMode = 0, int displayMode = 0);
    /// Stores `mesh` at `level` and makes it the current level; nothing for
    /// a level outside 0..level count-1.
    void SetSubdivLevelMesh(int level, FbxMesh* mesh);
    /// Stores the mesh at level 0 when there is a level; always true.
    bool SetBaseMesh(FbxMesh* mesh);
    /// Stores the mesh at the last level when there is one; always true.
    bool SetFinestMesh(FbxMesh* mesh);
    FbxMesh* GetBaseMesh() const;
    FbxMesh* GetFinestMesh() const;
    /// The mesh of 0 < level < count; level 0 is the base mesh's.
    FbxMesh* GetMesh(int level) const;
    /// The finest entry once a finest mesh was set, else the base entry.
    FbxMesh* GetFinestOrBaseMesh() const;

    int GetLevelCount() const { return mLevelCount; }
    int GetCurrentLevel() const { return mCurrentLevel; }
    void SetCurrentLevel(int level) { mCurrentLevel = level; }
    int GetSubdivisionMode() const { return mSubdivisionMode; }
    void SetSubdivisionMode(int mode) { mSubdivisionMode = mode; }
    int GetDisplayMode() const { return mDisplayMode; }
    void SetDisplayMode(int mode) { mDisplayMode = mode; }
    int GetSmoothness() const { return mSmoothness; }
    void SetSmoothness(int smoothness) { mSmoothness = smoothness; }

private:
    FbxArray<FbxMesh*> mLevelMeshes;
    FbxMesh* mBaseMesh;
    FbxMesh* mFinestMesh;
    int32_t mCurrentLevel;
    int32_t mLevelCount;
    int32_t mSubdivisionMode;
    int32_t mDisplayMode;
    int32_t mSmoothness;
};

}  // namespace orvan
