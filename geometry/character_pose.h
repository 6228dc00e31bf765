#pragma once

#include "object/object.h"

namespace orvan {

class FbxManager;
class FbxScene;

/// A stored pose of a character, kept in a scene of its own. Only what the
/// scene's teardown needs so far: that pose scene, which it owns.
class FbxCharacterPose : public FbxObject {
public:
    FbxCharacterPose(FbxManager* manager, const char* name) : FbxObject(manager, name), mPoseScene(nullptr) {}

    /// The scene that holds the pose's character and nodes, or null.
    FbxScene* GetPoseScene() const { return mPoseScene; }

private:
    FbxScene* mPoseScene;
};

}  // namespace orvan
