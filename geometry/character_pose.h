#pragma once

#include "core/affine_matrix.h"
#include "core/vector.h"
#include "object/object.h"

namespace orvan {

class FbxCharacter;
class FbxManager;
class FbxNode;
class FbxScene;

/// A stored pose of a character, kept in a private scene that holds a
/// character named "PoseCharacter" and the nodes it links. The pose owns
/// that scene and everything in it.
class FbxCharacterPose : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxCharacterPose* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxCharacterPose* Create(FbxObject* container, const char* name);
    /// Null, with nothing left behind, when the pose scene or its character
    /// cannot be made.
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Memory and the constructor only (FbxAllocateBareObject).
    static FbxCharacterPose* AllocateBare(FbxManager& manager, const char* name);

    FbxCharacterPose(FbxManager* manager, const char* name);
    ~FbxCharacterPose() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// Only from another pose: the property values. The pose's own scene
    /// and character are destroyed and the pose is left without a scene;
    /// Clone brings one.
    FbxObject& Copy(const FbxObject& other) override;
    /// Type 0: a pose with a clone of this pose's scene (none when this
    /// pose has none). Other types as the object's.
    FbxObject* Clone(int cloneType = 0, FbxObject* container = nullptr,
                     FbxObjectMap* cloneSet = nullptr) const override;
    /// The object construction, then a new cleared scene holding the
    /// "PoseCharacter".
    void Construct(const FbxObject* from) override;
    /// Destroys the scene's members and the scene (unless the global
    /// destruction flag is set: their owner destroys them then), then the
    /// object's destruction.
    void Destruct(bool recursive) override;

    /// The scene that holds the pose's character and nodes, or null.
    FbxScene* GetPoseScene() const { return mPoseScene; }
    /// The first character of the pose scene, or null.
    FbxCharacter* GetCharacter() const;
    /// The pose scene's root node, or null without a scene.
    FbxNode* GetRootNode() const;

    /// The offset matrix of the id's link. False, with `out` untouched,
    /// without character or for an id whose link is empty or out of range.
    [[nodiscard]] bool GetOffset(int nodeId, FbxAffineMatrix& out) const;
    /// The linked node's local transform at the infinite time; false also
    /// for a link that has a name but no node.
    [[nodiscard]] bool GetLocalPosition(int nodeId, FbxVector4& translation, FbxVector4& rotation,
                                        FbxVector4& scaling) const;
    /// The linked node's global transform at the infinite time; false as
    /// GetLocalPosition.
    [[nodiscard]] bool GetGlobalPosition(int nodeId, FbxAffineMatrix& out) const;

    /// Clears the pose scene and creates a new "PoseCharacter" in it.
    void Reset();

private:
    /// The node the id's link of the pose character holds, or null.
    FbxNode* LinkedNode(int nodeId) const;
    /// Destroys the present scene, if any, and takes `scene` in its place.
    void ReplacePoseScene(FbxScene* scene);
    /// Destroys every member of the pose scene, then the scene.
    void DestroyPoseScene();

    FbxScene* mPoseScene;
};

}  // namespace orvan
