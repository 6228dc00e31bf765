// Fields of nulls, markers, skeletons, cameras and lights.
#include "writers/fbx7/writer_fbx7.h"


namespace orvan {

bool FbxWriter7Impl::WriteTypeFlags(FbxObject*) { return true; }
bool FbxWriter7Impl::WriteNullAttribute(FbxNull*) { return true; }
bool FbxWriter7Impl::WriteSkeletonAttribute(FbxSkeleton*) { return true; }
bool FbxWriter7Impl::WriteCameraAttribute(FbxCamera*) { return true; }
bool FbxWriter7Impl::WriteCameraStereoAttribute(FbxCameraStereo*) { return true; }
bool FbxWriter7Impl::WriteCameraSwitcherAttribute(FbxCameraSwitcher*) { return true; }
bool FbxWriter7Impl::WriteLightAttribute(FbxLight*) { return true; }

}  // namespace orvan
