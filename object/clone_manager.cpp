/*
 * Clones an object together with the objects it depends on. CloneWithSet first gathers originals
 * into a map, leaves out those that belong to a geometry, then hands the map to CloneSet, which
 * fills in the clones and afterwards rebuilds connections between them. Gathering must be complete
 * before connecting, because links are redirected by looking up each original's clone in that map.
 * The flag mSameDocument, set at the start of each run, decides whether animation layers and
 * stacks are gathered too.
 */
#include "object/clone_manager.h"

#include <cstring>

#include "object/criteria.h"
#include "object/property.h"
#include "nodes/node.h"
#include "scene/class_registry.h"
#include "scene/document.h"
#include "scene/scene.h"

namespace orvan {

namespace {

// Shared by every clone manager. Without the first hook a character is gathered without its linked
// object; without the second the layer reference pass does nothing.
FbxCloneManagerHooks gHooks = {nullptr, nullptr};

// The property flags a clone takes over from its original, in this order.
constexpr uint32_t kCopiedPropertyFlags[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x20};

// Whether the object's runtime class is the built-in class `row` or derives
// from it; false while the class is not registered.
bool IsOfClass(const FbxObject* object, FbxKitClass row) {
    if (!object) return false;
    const FbxClassId classId = FbxGetKitClassId(row);
    return classId.IsValid() && object->GetRuntimeClassId().Is(classId);
}

// The index-th destination object of the root whose class is `row` (or
// derived), or null.
FbxObject* DestinationOfClass(const FbxObject* object, FbxKitClass row, int index = 0) {
    const FbxClassId classId = FbxGetKitClassId(row);
    if (!object || !classId.IsValid()) return nullptr;
    return object->GetRootProperty().GetDstObjectOfClass(classId, index);
}

bool HasDestinationOfClass(const FbxObject* object, FbxKitClass row) {
    return DestinationOfClass(object, row) != nullptr;
}

// Whether the blend shape has at least one geometry among its destinations.
bool DeformsGeometry(const FbxObject* blendShape) {
    return blendShape && HasDestinationOfClass(blendShape, kFbxClassGeometry);
}

bool Contains(const FbxArray<FbxObject*>& list, const FbxObject* object) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (list[i] == object) return true;
    return false;
}

// The entry's clone of `object` when the set holds it; `inSet` tells
// whether it does.
FbxObject* CloneOf(const FbxObjectMap& cloneSet, FbxObject* object, bool& inSet) {
    const auto* record = cloneSet.Find(object);
    // Separates an object outside the set from one inside it whose clone is missing.
    // CopyPropertyConnections may share or skip the former but treats the latter as a failure.
    inSet = record != nullptr;
    return record ? record->GetValue().mClone : nullptr;
}

// Whether `document` is one of the documents above `object`.
bool SharesDocument(const FbxObject* object, const FbxDocument* document) {
    for (int i = 0; FbxDocument* candidate = object->GetDocument(i); ++i)
        if (candidate == document) return true;
    return false;
}

// The walk of an object's properties: the root first, then every property
// in creation order.
FbxProperty NextInWalk(const FbxObject& object, const FbxProperty& property) {
    return property == object.GetRootProperty() ? object.GetFirstProperty() : object.GetNextProperty(property);
}

// Whether two properties have the same names level by level up to their
// roots (whose own names do not count). Compared without building texts,
// so that a lack of memory cannot make two pairs look unrelated.
bool SameHierarchicalName(FbxProperty a, FbxProperty b) {
    while (a.IsValid() && b.IsValid()) {
        const bool aIsRoot = !a.GetParent().IsValid();
        const bool bIsRoot = !b.GetParent().IsValid();
        // Both must reach their root at the same step. A property nested two levels deep never
        // matches one directly below its root, even when the last names agree.
        if (aIsRoot || bIsRoot) return aIsRoot && bIsRoot;
        if (std::strcmp(a.GetNameAsText(), b.GetNameAsText()) != 0) return false;
        a = a.GetParent();
        b = b.GetParent();
    }
    return false;
}

}  // namespace

void FbxSetCloneManagerHooks(const FbxCloneManagerHooks& hooks) { gHooks = hooks; }

FbxCloneManagerHooks FbxGetCloneManagerHooks() { return gHooks; }

FbxObject* FbxCloneManager::Clone(FbxObject* object, FbxObject* container) {
    if (!object) return nullptr;
    // The map ends with this call. A caller that needs to know which clone belongs to which
    // original passes its own map to CloneWithSet.
    FbxObjectMap cloneSet;
    return CloneWithSet(object, &cloneSet, container);
}

// No container counts as the same document. A document container must itself be above the object;
// for another container, one document common to both is enough.
void FbxCloneManager::DecideSameDocument(const FbxObject* object, const FbxObject* container) {
    mSameDocument = false;
    if (!container) {
        mSameDocument = true;
        return;
    }
    if (IsOfClass(container, kFbxClassDocument)) {
        mSameDocument = SharesDocument(object, static_cast<const FbxDocument*>(container));
        return;
    }
    for (int i = 0; FbxDocument* document = object->GetDocument(i); ++i) {
        if (SharesDocument(container, document)) {
            mSameDocument = true;
            return;
        }
    }
}

FbxObject* FbxCloneManager::CloneWithSet(FbxObject* object, FbxObjectMap* cloneSet, FbxObject* container) {
    if (!object) return nullptr;
    FbxObjectMap localSet;
    FbxObjectMap& set = cloneSet ? *cloneSet : localSet;
    // Has to come before the first AddDependents, which reads the flag.
    DecideSameDocument(object, container);

    const FbxCloneEntry entry(FbxCloneEntry::kSourceClone, FbxCloneEntry::kDestinationShare, 0);
    const FbxCriteria anyObject = FbxCriteria::ObjectType(FbxObject::ClassId);
    if (!anyObject.IsValid() || !AddDependents(set, object, entry, anyObject, kMaximumDepth)) return nullptr;
    // The dependents are the object's sources, so the object itself may still be missing. An entry
    // the caller already made for it is kept, with its modes and its clone.
    if (!set.Find(object) && !set.Insert(object, entry).first) return nullptr;

    FbxArray<FbxObject*> leftOut;
    FbxArray<FbxObject*> indirect;
    for (auto& record : set) {
        FbxObject* original = record.GetKey();
        if (IsGeometryDependency(original)) {
            // Only noted here, since the set is being walked; the removal follows once the
            // gathering is finished.
            if (leftOut.Add(original) < 0) return nullptr;
        } else if (!LookForIndirectDependencies(original, set, indirect)) {
            return nullptr;
        }
    }
    // Characters and their linked objects bring dependents of their own, added after the walk so
    // that the set does not grow under it.
    for (int i = 0; i < indirect.GetCount(); ++i) {
        FbxObject* extra = indirect[i];
        if (!AddDependents(set, extra, entry, anyObject, kMaximumDepth)) return nullptr;
        if (!set.Find(extra) && !set.Insert(extra, entry).first) return nullptr;
    }
    for (int i = 0; i < leftOut.GetCount(); ++i) set.Remove(leftOut[i]);

    // A failed pass answers null, never the original: a caller that went on
    // to edit "the clone" would otherwise change the original object.
    if (!CloneSet(set, container)) return nullptr;
    const auto* record = set.Find(object);
    // The requested object may have been left out itself, as a deformer bound to a geometry is;
    // the answer is then null although the pass succeeded.
    return record ? record->GetValue().mClone : nullptr;
}

bool FbxCloneManager::AddDependents(FbxObjectMap& cloneSet, FbxObject* object, const FbxCloneEntry& entry,
                                    const FbxCriteria& criteria, int32_t depth) {
    if (!object) return true;
    FbxObjectSet dependents;
    // A negative count reports that collecting failed, which is different from finding no
    // dependents.
    if (FbxCollectConnectedSources(dependents, object, criteria, depth) < 0) return false;
    for (const auto& node : dependents) {
        FbxObject* dependent = node.GetKey();
        if (!cloneSet.Find(dependent) && !cloneSet.Insert(dependent, entry).first) return false;
        // Within the same document the clone of a curve node can join the original's layer through
        // its shared destinations, so neither layer nor stack is gathered.
        if (mSameDocument || !IsOfClass(dependent, kFbxClassAnimCurveNode)) continue;
        // Outside its document a curve node needs its own layer and stack.
        FbxObject* layer = DestinationOfClass(dependent, kFbxClassAnimLayer);
        if (!layer) continue;
        if (!cloneSet.Find(layer) && !cloneSet.Insert(layer, entry).first) return false;
        FbxObject* stack = DestinationOfClass(layer, kFbxClassAnimStack);
        if (stack && !cloneSet.Find(stack) && !cloneSet.Insert(stack, entry).first) return false;
    }
    return true;
}

bool FbxCloneManager::LookForIndirectDependencies(const FbxObject* object, const FbxObjectMap& cloneSet,
                                                  FbxArray<FbxObject*>& list) {
    if (!object) return true;
    for (int i = 0;; ++i) {
        // Follows the properties this object feeds. Characters are reached this way because they
        // are destinations, which the walk over sources does not visit.
        const FbxProperty destination = object->GetConnectedProperty(i);
        if (!destination.IsValid()) break;
        FbxObject* owner = destination.GetFbxObject();
        if (!owner || cloneSet.Find(owner) || Contains(list, owner)) continue;
        if (!IsOfClass(owner, kFbxClassCharacter)) continue;
        FbxObject* linked = gHooks.mCharacterLinkedObject ? gHooks.mCharacterLinkedObject(owner) : nullptr;
        // The linked object goes into the list ahead of its character. Checking both the set and
        // the list keeps an object reached by several routes from being added twice.
        if (linked && !cloneSet.Find(linked) && !Contains(list, linked) && list.Add(linked) < 0) return false;
        if (list.Add(owner) < 0) return false;
    }
    return true;
}

// Follows destinations up to a geometry: a deformer directly, a cluster through its deformer, a
// channel through its blend shape, and a shape through channel and blend shape. A shape whose
// channels lead to no geometry is not a dependency and is cloned like other objects.
bool FbxCloneManager::IsGeometryDependency(const FbxObject* object) const {
    if (!object) return false;
    if (IsOfClass(object, kFbxClassDeformer)) return HasDestinationOfClass(object, kFbxClassGeometry);
    if (IsOfClass(object, kFbxClassCluster)) return HasDestinationOfClass(object, kFbxClassDeformer);
    if (IsOfClass(object, kFbxClassShape)) {
        for (int i = 0; FbxObject* channel = DestinationOfClass(object, kFbxClassBlendShapeChannel, i); ++i)
            if (DeformsGeometry(DestinationOfClass(channel, kFbxClassBlendShape))) return true;
        return false;
    }
    if (IsOfClass(object, kFbxClassBlendShapeChannel))
        return DeformsGeometry(DestinationOfClass(object, kFbxClassBlendShape));
    return false;
}

// Runs three passes: clones, layer references, connections. The later ones look up clones in the
// set, so they must all have been attempted by then. A failure does not stop the work; it is
// remembered and makes the result false.
bool FbxCloneManager::CloneSet(FbxObjectMap& cloneSet, FbxObject* container) {
    bool ok = true;
    // Clone types of derived classes may record further entries (their
    // owned parts) while this walk runs; those arrive with their clone.
    for (auto& record : cloneSet) {
        // This reference is held while Clone may insert into the same set, so the map must keep
        // its records in place as it grows.
        FbxCloneEntry& entry = record.GetValue();
        // Entries can arrive with a clone, from the caller or from an owner that cloned its parts;
        // cloning them again would leave two copies.
        if (entry.mClone) continue;
        entry.mClone = record.GetKey()->Clone(entry.mCloneType, container, &cloneSet);
        if (!entry.mClone) ok = false;
    }
    for (auto& record : cloneSet) {
        FbxObject* clone = record.GetValue().mClone;
        if (!clone || !IsOfClass(record.GetKey(), kFbxClassLayerContainer) || !gHooks.mRemapLayerReferences)
            continue;
        if (!gHooks.mRemapLayerReferences(*record.GetKey(), *clone, cloneSet)) ok = false;
    }
    for (auto& record : cloneSet) {
        const FbxCloneEntry& entry = record.GetValue();
        // With both modes zero the entry asks for a bare clone without connections.
        if (!entry.mClone || (entry.mSourceMode == 0 && entry.mDestinationMode == 0)) continue;
        if (!CopyConnections(*record.GetKey(), entry, cloneSet)) ok = false;
    }
    return ok;
}

bool FbxCloneManager::CopyConnections(FbxObject& original, const FbxCloneEntry& entry,
                                      const FbxObjectMap& cloneSet) {
    bool ok = true;
    FbxProperty from = original.GetRootProperty();
    FbxProperty to = entry.mClone->GetRootProperty();
    // Walks both objects in step and stops when either runs out, so it relies on the clone listing
    // its properties in the original's order. The two roots come first and always match, which
    // carries over the connections made to the objects themselves.
    while (from.IsValid() && to.IsValid()) {
        if (SameHierarchicalName(from, to) && !CopyPropertyConnections(from, to, entry, cloneSet))
            ok = false;
        from = NextInWalk(original, from);
        to = NextInWalk(*entry.mClone, to);
    }
    return ok;
}

bool FbxCloneManager::CopyPropertyConnections(const FbxProperty& original, FbxProperty& clone,
                                              const FbxCloneEntry& entry, const FbxObjectMap& cloneSet) {
    bool ok = true;
    const bool cloneSources = (entry.mSourceMode & FbxCloneEntry::kSourceClone) != 0;
    const bool shareSources = (entry.mSourceMode & FbxCloneEntry::kSourceShare) != 0;

    for (int i = 0; i < original.GetSrcObjectCount(); ++i) {
        FbxObject* source = original.GetSrcObject(i);
        // Shapes and blend shapes come with the clone of their geometry.
        if (!source || IsOfClass(source, kFbxClassShape) || IsOfClass(source, kFbxClassBlendShape) ||
            IsOfClass(source, kFbxClassBlendShapeChannel))
            continue;
        bool inSet = false;
        FbxObject* sourceClone = CloneOf(cloneSet, source, inSet);
        FbxObject* connect = nullptr;
        // Redirecting wins over sharing when both bits are set. A source in the set without a
        // clone is an error rather than a reason to share, and one outside the set is dropped
        // unless sharing is asked for.
        if (cloneSources && inSet) {
            if (!sourceClone) {
                ok = false;
                continue;
            }
            connect = sourceClone;
        } else if (shareSources) {
            connect = source;
        }
        // Cloning may already have made this link, so it is tested first to avoid a duplicate.
        if (connect && !clone.IsConnectedSrcObject(connect) && !clone.ConnectSrcObject(connect)) ok = false;
    }

    for (int i = 0; i < original.GetSrcPropertyCount(); ++i) {
        const FbxProperty source = original.GetSrcProperty(i);
        bool inSet = false;
        FbxObject* ownerClone = CloneOf(cloneSet, source.GetFbxObject(), inSet);
        FbxProperty connect;
        if (cloneSources && inSet) {
            // The clone links to the same property of the owner's clone, so
            // that it never keeps feeding from the original.
            if (ownerClone) connect = ownerClone->GetRootProperty().FindHierarchical(source.GetHierarchicalName());
            if (!connect.IsValid()) {
                ok = false;
                continue;
            }
        } else if (shareSources) {
            connect = source;
        }
        if (connect.IsValid() && !clone.IsConnectedSrcProperty(connect) && !clone.ConnectSrcProperty(connect))
            ok = false;
    }

    if (entry.mDestinationMode & FbxCloneEntry::kDestinationShare) {
        // A scene and its root node are left to the container the clone was
        // made in.
        FbxArray<FbxObject*> skipped;
        // The scenes are collected in a walk of their own because the root node may be listed
        // before its scene; a single walk would have linked it by then.
        for (int i = 0; i < original.GetDstObjectCount(); ++i) {
            FbxObject* destination = original.GetDstObject(i);
            if (!IsOfClass(destination, kFbxClassScene)) continue;
            FbxNode* rootNode = static_cast<FbxScene*>(destination)->GetRootNode();
            if (skipped.Add(destination) < 0 || (rootNode && skipped.Add(rootNode) < 0)) ok = false;
        }
        for (int i = 0; i < original.GetDstObjectCount(); ++i) {
            FbxObject* destination = original.GetDstObject(i);
            // A destination in the set has a clone of its own, whose source pass is the place for
            // this link; connecting here would tie the new object to the original destination.
            // Other destinations gain the clone as a further source beside the original.
            if (!destination || Contains(skipped, destination) || clone.IsConnectedDstObject(destination) ||
                cloneSet.Find(destination))
                continue;
            if (!clone.ConnectDstObject(destination)) ok = false;
        }
        for (int i = 0; i < original.GetDstPropertyCount(); ++i) {
            const FbxProperty destination = original.GetDstProperty(i);
            if (cloneSet.Find(destination.GetFbxObject())) continue;
            bool named = false;
            for (int j = 0; j < clone.GetDstPropertyCount() && !named; ++j)
                named = std::strcmp(clone.GetDstProperty(j).GetNameAsText(), destination.GetNameAsText()) == 0;
            if (!named && !clone.ConnectDstProperty(destination)) ok = false;
        }
    }

    // Flags are copied last and only when every connection of this property succeeded. Each listed
    // flag is set or cleared to match the original, and other flags of the clone stay as they are.
    if (ok)
        for (uint32_t flag : kCopiedPropertyFlags) clone.ModifyFlag(flag, original.GetFlag(flag));
    return ok;
}

}  // namespace orvan
