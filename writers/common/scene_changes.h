#pragma once

#include <utility>

#include "core/alloc.h"
#include "core/fbx_array.h"
#include "io/name_strategy.h"
#include "nodes/node.h"
#include "object/property.h"

namespace orvan {

class FbxAnimCurveNode;
class FbxGeometry;
class FbxNode;
class FbxObject;
class FbxScene;

/// One change a writer made to the host's scene for a write, kept with what
/// takes it back. A writer's own kinds derive from it.
class FbxSceneChange {
public:
    FbxSceneChange() = default;
    virtual ~FbxSceneChange() = default;
    FbxSceneChange(const FbxSceneChange&) = delete;
    FbxSceneChange& operator=(const FbxSceneChange&) = delete;

    /// Takes the change back; allocates nothing, so a restore cannot fail.
    virtual void Undo() = 0;
    /// Whether the scene is already as the change found it, so that there is
    /// nothing to take back.
    virtual bool ChangedNothing() const { return false; }
    /// A reserved creation takes the object made (true); every other change
    /// answers false.
    virtual bool TakeCreated(FbxObject* object) {
        (void)object;
        return false;
    }
};

/// Every change a writer makes to the host's scene for one write, each kept
/// with what takes it back. Restore undoes them, the last first, without
/// allocating, on success and on failure alike, so a save leaves the scene as
/// it found it. Each Record reserves its entry before the caller changes
/// anything: false or null (nothing recorded) means the change must not be
/// made.
class FbxWriterSceneChanges {
public:
    FbxWriterSceneChanges() = default;
    /// Restores what is still recorded.
    ~FbxWriterSceneChanges();
    FbxWriterSceneChanges(const FbxWriterSceneChanges&) = delete;
    FbxWriterSceneChanges& operator=(const FbxWriterSceneChanges&) = delete;

    /// Records a change of a writer's own kind, made from `arguments`, before
    /// the caller makes it; null when memory runs out.
    template <class Change, class... Arguments>
    [[nodiscard]] Change* Record(Arguments&&... arguments) {
        if (!MakeRoom()) return nullptr;
        Change* change = FbxConstructNew<Change>(std::forward<Arguments>(arguments)...);
        if (change) (void)mChanges.Add(change);  // room was reserved
        return change;
    }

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
    /// (a null object leaves the entry unused). The object is destroyed at
    /// Restore.
    [[nodiscard]] bool ReserveCreated();
    void Created(FbxObject* object);
    /// Sets the property's not-savable flag; an invalid property, or one not
    /// savable already, is left alone (true).
    [[nodiscard]] bool HideProperty(const FbxProperty& property);
    /// Keeps a copy of the property's value, and whether it was its own or
    /// inherited, to be put back at Restore; the caller then sets another.
    /// False, nothing kept, for an invalid property or when memory runs out.
    [[nodiscard]] bool RecordValue(const FbxProperty& property);
    /// Clears the object's save flag; a null object, or one not savable
    /// already, is left alone (true).
    [[nodiscard]] bool UnsaveObject(FbxObject* object);
    /// A property the write made, destroyed at Restore with the curve nodes
    /// and curves that animate it. False when it cannot be recorded: it is
    /// destroyed at once, so it never outlives the write.
    [[nodiscard]] bool RecordAddedProperty(FbxProperty& property);

    /// Notes a node's whole transform state: both pivot sets with their
    /// states, the local translation, rotation and scaling, the active flags
    /// and limits, and the pivot, offset and geometric properties.
    [[nodiscard]] bool RecordNodeTransform(FbxNode& node);
    /// Notes a curve node's channel values, interpolation mode and the first
    /// curve of each channel with a copy of its keys; at Restore the curves
    /// the write added to its channels are destroyed, the noted ones
    /// connected again and their keys put back.
    [[nodiscard]] bool RecordCurveNode(FbxAnimCurveNode& curveNode);
    /// Reserves an entry for a curve node about to be made for `property`;
    /// Created fills it. It is destroyed with its curves at Restore, and the
    /// property's animated flag put back.
    [[nodiscard]] bool ReserveCreatedCurveNode(const FbxProperty& property);
    /// Notes a geometry's pivot, control points, equal-sized target shapes
    /// and layer 0's normals.
    [[nodiscard]] bool RecordGeometry(FbxGeometry& geometry);

    bool IsEmpty() const { return mChanges.GetCount() == 0; }
    int GetCount() const { return mChanges.GetCount(); }
    void Restore();

private:
    /// Room for one more change, the storage doubling as it fills.
    bool MakeRoom();
    /// Forgets the last change without taking it back.
    void DropLast();
    /// Records a change whose Keep copies what it undoes; nothing stays
    /// recorded when the copy fails.
    template <class Change, class Target>
    bool RecordKept(Target&& target);

    FbxArray<FbxSceneChange*> mChanges;
};

/// Keeps, in a writer's record of changes, the name and namespace of each
/// object a renaming changes, before it does: a scene of many objects whose
/// names all stay costs no copy of each.
class FbxRenameChanges : public FbxRenameObserver {
public:
    explicit FbxRenameChanges(FbxWriterSceneChanges& changes) : mChanges(changes) {}
    bool BeforeRename(FbxObject& object) override { return mChanges.RecordName(&object); }

private:
    FbxWriterSceneChanges& mChanges;
};

/// Renames the scene's objects as renaming mode `mode` does, with
/// FbxRenameChanges keeping each change in `changes`. False when one could
/// not be kept: the renaming stopped there, and the caller undoes the rest.
inline bool FbxRenameKeepingChanges(FbxScene& scene, int mode, FbxWriterSceneChanges& changes) {
    FbxRenameChanges kept(changes);
    FbxSceneRenamer renamer(&scene);
    renamer.SetObserver(&kept);
    renamer.ConfigureForMode(mode);
    return !renamer.Stopped();
}

/// Keeps, in a writer's record of changes, the undo of every change a pivot
/// conversion makes. With `nodesKept` the caller already noted every node's
/// transform, and the conversion's notice of a node adds nothing.
class FbxPivotConversionChanges : public FbxPivotConversionUndo {
public:
    FbxPivotConversionChanges(FbxWriterSceneChanges& changes, bool nodesKept)
        : mChanges(changes), mNodesKept(nodesKept) {}
    bool KeepNode(FbxNode& node) override { return mNodesKept || mChanges.RecordNodeTransform(node); }
    bool KeepCurveNode(FbxAnimCurveNode& curveNode) override { return mChanges.RecordCurveNode(curveNode); }
    bool ReserveMade(const FbxProperty& property) override { return mChanges.ReserveCreatedCurveNode(property); }
    void Made(FbxAnimCurveNode* curveNode) override;
    bool KeepGeometry(FbxGeometry& geometry) override { return mChanges.RecordGeometry(geometry); }

private:
    FbxWriterSceneChanges& mChanges;
    bool mNodesKept;
};

}  // namespace orvan
