#pragma once

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/vector.h"

namespace orvan {

class FbxNode;
class FbxObject;
class FbxScene;

/// Every change a writer makes to the host's scene for one write, each kept
/// with what takes it back. Restore undoes them, the last first, without
/// allocating, on success and on failure alike, so a save leaves the scene as
/// it found it. Each Record reserves its entry before the caller changes
/// anything: false (nothing recorded) means the change must not be made.
class FbxWriterSceneChanges {
public:
    FbxWriterSceneChanges() = default;
    /// Restores what is still recorded.
    ~FbxWriterSceneChanges();
    FbxWriterSceneChanges(const FbxWriterSceneChanges&) = delete;
    FbxWriterSceneChanges& operator=(const FbxWriterSceneChanges&) = delete;

    /// Notes the name and name space of the scene and of every object in it,
    /// before a renaming; DropUnchangedNames forgets those it left alone.
    [[nodiscard]] bool RecordNames(FbxScene& scene);
    void DropUnchangedNames();
    /// Notes one object's name and name space.
    [[nodiscard]] bool RecordName(FbxObject* object);
    /// Notes the node's post-rotation of the source pivot set and whether its
    /// rotation space is active (without which the post-rotation is not
    /// evaluated).
    [[nodiscard]] bool RecordPostRotation(FbxNode* node);
    /// Reserves an entry for an object about to be made; Created fills it
    /// (a null object leaves the entry unused).
    [[nodiscard]] bool ReserveCreated();
    void Created(FbxObject* object);

    bool IsEmpty() const { return mChanges.GetCount() == 0; }
    void Restore();

private:
    struct Change {
        enum Kind { kName, kPostRotation, kCreated } mKind;
        FbxObject* mObject;
        FbxString mName;
        FbxString mNameSpace;
        FbxVector4 mVector;
        bool mFlag;
    };
    Change* Add(Change::Kind kind, FbxObject* object);

    FbxArray<Change*> mChanges;
};

}  // namespace orvan
