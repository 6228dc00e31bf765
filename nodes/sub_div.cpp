/*
 * Keeps an array of borrowed mesh pointers, one per subdivision level, with shortcuts to the first
 * and last entries. InitSubdivLevel has to run first, since the array starts empty and the setters
 * store nothing without a level. The cached base and finest pointers are refreshed by
 * InitSubdivLevel and by their own setters, not by SetSubdivLevelMesh.
 */
#include "nodes/sub_div.h"

namespace orvan {

FbxClassId FbxSubDiv::ClassId;

FbxSubDiv* FbxSubDiv::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxSubDiv*>(CreateOfClass(ClassId, manager, name));
}

FbxSubDiv* FbxSubDiv::Create(FbxObject* container, const char* name) {
    return static_cast<FbxSubDiv*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxSubDiv::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxSubDiv>(manager, name, from);
}

FbxSubDiv::FbxSubDiv(FbxManager* manager, const char* name)
    : FbxGeometry(manager, name),
      mBaseMesh(nullptr),
      mFinestMesh(nullptr),
      mCurrentLevel(0),
      mLevelCount(0),
      mSubdivisionMode(0),
      mDisplayMode(0),
      mSmoothness(0) {}

FbxSubDiv::~FbxSubDiv() = default;

void FbxSubDiv::InitSubdivLevel(int levelCount, int subdivisionMode, int displayMode) {
    // A negative count would index the level array before its start.
    if (levelCount < 0) levelCount = 0;
    // If the array cannot grow, the count follows its real size so that later indices stay inside
    // it.
    if (!mLevelMeshes.Resize(levelCount)) levelCount = mLevelMeshes.GetCount();
    mLevelCount = levelCount;
    mSubdivisionMode = subdivisionMode;
    mDisplayMode = displayMode;
    // Read after mLevelCount is stored, because GetFinestMesh depends on it.
    mBaseMesh = GetBaseMesh();
    mFinestMesh = GetFinestMesh();
}

void FbxSubDiv::SetSubdivLevelMesh(int level, FbxMesh* mesh) {
    if (level < 0 || level >= mLevelCount || level >= mLevelMeshes.GetCount()) return;
    mLevelMeshes[level] = mesh;
    mCurrentLevel = level;
}

bool FbxSubDiv::SetBaseMesh(FbxMesh* mesh) {
    // Without levels the mesh is dropped and the cached pointer becomes null.
    if (mLevelMeshes.GetCount() >= 1) mLevelMeshes[0] = mesh;
    mBaseMesh = GetBaseMesh();
    return true;
}

bool FbxSubDiv::SetFinestMesh(FbxMesh* mesh) {
    // With three levels this writes index 2; with one level, base and finest share entry 0.
    if (mLevelCount > 0 && mLevelCount <= mLevelMeshes.GetCount()) mLevelMeshes[mLevelCount - 1] = mesh;
    mFinestMesh = GetFinestMesh();
    return true;
}

FbxMesh* FbxSubDiv::GetBaseMesh() const {
    return mLevelMeshes.GetCount() > 0 ? mLevelMeshes[0] : nullptr;
}

FbxMesh* FbxSubDiv::GetFinestMesh() const {
    if (mLevelCount <= 0 || mLevelCount > mLevelMeshes.GetCount()) return nullptr;
    return mLevelMeshes[mLevelCount - 1];
}

FbxMesh* FbxSubDiv::GetMesh(int level) const {
    if (level <= 0 || level >= mLevelMeshes.GetCount()) return nullptr;
    return mLevelMeshes[level];
}

FbxMesh* FbxSubDiv::GetFinestOrBaseMesh() const {
    if (mLevelMeshes.GetCount() == 0) return nullptr;
    // The cached pointer serves only as a test; the mesh returned is read from the array again.
    return mFinestMesh ? GetFinestMesh() : GetBaseMesh();
}

}  // namespace orvan
