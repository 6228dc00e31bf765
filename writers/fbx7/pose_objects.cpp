// Bind, rest and character poses.
#include "writers/fbx7/writer_fbx7.h"

#include "geometry/pose.h"

namespace orvan {

bool FbxWriter7Impl::WritePose(FbxPose* object) { return WriteGenericObject(object, "Pose"); }
bool FbxWriter7Impl::WriteCharacterPoses(FbxScene*) { return true; }

}  // namespace orvan
