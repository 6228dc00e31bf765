#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "object/connected_sources.h"
#include "object/object.h"

namespace orvan {

class FbxCriteria;

/// One entry of a clone set: how the original is cloned, how the clone's
/// connections are rebuilt, and the clone once it is made. The clone is
/// owned by its manager, not by the entry.
struct FbxCloneEntry {
    /// Source mode: a source outside the set is connected to the clone as it is.
    static constexpr uint32_t kSourceShare = 0x01;
    /// Source mode: a source in the set is replaced by its clone.
    static constexpr uint32_t kSourceClone = 0x02;
    /// Destination mode: the clone joins the original's destinations that
    /// lie outside the set.
    static constexpr uint32_t kDestinationShare = 0x01;

    FbxCloneEntry() : mCloneType(0), mSourceMode(0), mDestinationMode(0), mClone(nullptr) {}
    /// The arguments in the order the geometry classes pass them: source
    /// mode, destination mode, clone type; no clone yet.
    FbxCloneEntry(uint32_t sourceMode, uint32_t destinationMode, int32_t cloneType)
        : mCloneType(cloneType), mSourceMode(sourceMode), mDestinationMode(destinationMode), mClone(nullptr) {}

    /// Handed to FbxObject::Clone.
    int32_t mCloneType;
    uint32_t mSourceMode;
    uint32_t mDestinationMode;
    FbxObject* mClone;
};

/// What the clone manager needs from classes of the geometry and character
/// code. Each service may be null while its classes do not exist; the
/// subsystem that builds them fills its slot at start-up.
struct FbxCloneManagerHooks {
    /// The first source object of a character's link property, or null.
    FbxObject* (*mCharacterLinkedObject)(FbxObject* character);
    /// Replaces, in the layers of `clone` (a layer container), every
    /// material and texture reference by the clone that `set` records for
    /// the original's reference at the same place; false when the clone's
    /// layers do not match the original's.
    bool (*mRemapLayerReferences)(const FbxObject& original, FbxObject& clone, const FbxObjectMap& set);
};

/// Installs the services above (the previous ones are replaced).
void FbxSetCloneManagerHooks(const FbxCloneManagerHooks& hooks);
/// The services installed now, so one subsystem can fill its slot and keep
/// the others'.
FbxCloneManagerHooks FbxGetCloneManagerHooks();

/// Copies an object with everything it depends on, so that the copy is a
/// working graph: clones point to clones and what lies outside the set is
/// shared. A manager lives for one clone operation; the clones belong to the
/// manager of the originals.
class FbxCloneManager {
public:
    /// The depth limit of the dependents' collection.
    static constexpr int32_t kMaximumDepth = 255;

    FbxCloneManager() : mSameDocument(false) {}
    virtual ~FbxCloneManager() = default;
    FbxCloneManager(const FbxCloneManager&) = delete;
    FbxCloneManager& operator=(const FbxCloneManager&) = delete;

    /// The clone of `object` made with a set of its own; null for a null
    /// object or when any clone or connection fails.
    FbxObject* Clone(FbxObject* object, FbxObject* container = nullptr);
    /// Gathers `object`, its dependents and the objects a character needs
    /// into `cloneSet` (a local set when null), leaves out what a geometry
    /// brings along itself, clones the set into `container` and answers the
    /// clone of `object`. Null when anything fails; the clones made so far
    /// then stay in their manager with the connections already made.
    FbxObject* CloneWithSet(FbxObject* object, FbxObjectMap* cloneSet, FbxObject* container = nullptr);

    /// Clones every entry without a clone, then remaps layer references and
    /// rebuilds connections and property flags; true only when every step
    /// succeeded (the pass goes on after a failure).
    virtual bool CloneSet(FbxObjectMap& cloneSet, FbxObject* container);
    /// Inserts into the set, each with a copy of `entry`, every object that
    /// `criteria` accepts among the sources of `object`'s properties, down to
    /// `depth` levels (at most 255); outside one document also the first
    /// layer and stack above each curve node. False when memory runs out.
    virtual bool AddDependents(FbxObjectMap& cloneSet, FbxObject* object, const FbxCloneEntry& entry,
                               const FbxCriteria& criteria, int32_t depth = kMaximumDepth);
    /// Appends to `list`, for every character that one of `object`'s
    /// destination properties belongs to, the character's linked object and
    /// then the character, each unless the set or the list has it already.
    /// False when memory runs out.
    virtual bool LookForIndirectDependencies(const FbxObject* object, const FbxObjectMap& cloneSet,
                                             FbxArray<FbxObject*>& list);
    /// True for deformers, clusters, shapes and blend-shape channels that a
    /// geometry in their destinations clones along with itself.
    virtual bool IsGeometryDependency(const FbxObject* object) const;

    /// Whether the last CloneWithSet clones within the original's document
    /// (animation stacks and layers are then shared, not cloned).
    bool IsSameDocument() const { return mSameDocument; }
    /// Sets the same-document flag for a clone of `object` made into
    /// `container` (none counts as the same document); CloneWithSet does
    /// this itself, callers that gather their own set call it first.
    void DecideSameDocument(const FbxObject* object, const FbxObject* container);

private:
    bool CopyConnections(FbxObject& original, const FbxCloneEntry& entry, const FbxObjectMap& cloneSet);
    bool CopyPropertyConnections(const FbxProperty& original, FbxProperty& clone, const FbxCloneEntry& entry,
                                 const FbxObjectMap& cloneSet);

    bool mSameDocument;
};

}  // namespace orvan
