#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "object/object.h"

namespace orvan {

class FbxManager;
class FbxStringList;

/// Creates an object of `classId` in `manager`, connected to nothing; null
/// for a null manager. The deformer, sub-deformer and pose classes share it.
FbxObject* FbxCreateInManager(const FbxClassId& classId, FbxManager* manager, const char* name);
/// Creates an object of `classId` through the container's manager, as a
/// source of the container; null when the container or its manager is missing.
FbxObject* FbxCreateInContainer(const FbxClassId& classId, FbxObject* container, const char* name);

/// Resizes a pair of parallel index and weight arrays to exactly `count`
/// (new entries 0). Room for both is had before either changes, so a false
/// answer (negative count, memory) leaves both as they were.
bool FbxResizeIndicesAndWeights(FbxArray<int>& indices, FbxArray<double>& weights, int count);

/// Makes room for one more element, doubling a full array, so that two
/// parallel arrays can both be sure of their append before either grows.
template <typename T>
bool FbxReserveOneMore(FbxArray<T>& array) {
    if (array.GetCount() < array.GetCapacity()) return true;
    const int64_t grown = array.GetCapacity() > 0 ? int64_t{array.GetCapacity()} * 2 : 1;
    return grown <= INT32_MAX && array.Reserve(static_cast<int>(grown));
}

/// Replaces `object`'s single destination `current` (null when none) by
/// `next`: true with nothing changed when they are the same; a null `next`
/// only detaches (true); else the connection's result.
bool FbxReplaceDestination(FbxObject* object, FbxObject* current, FbxObject* next);

/// A new object of `source`'s runtime class with its name, in `container`,
/// made a copy of `source`; with `derived`, kDerivedFlag is raised during the
/// copy so that it leaves the parts the caller clones itself alone. Null,
/// with nothing left behind, when it cannot be made or is not of `expected`.
FbxObject* FbxCreateCopyForClone(const FbxObject& source, const FbxClassId& expected, FbxObject* container,
                                 bool derived);

/// The base of the objects that deform a geometry, connected to it as its
/// sources: skins, blend shapes and vertex-cache deformers.
class FbxDeformer : public FbxObject {
public:
    enum EDeformerType { eUnknown = 0, eSkin = 1, eBlendShape = 2, eVertexCache = 3 };
    using DeformerType = EDeformerType;

    static FbxClassId ClassId;

    static FbxDeformer* Create(FbxManager* manager, const char* name);
    static FbxDeformer* CreateInManager(FbxManager* manager, const char* name) { return Create(manager, name); }
    static FbxDeformer* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxDeformer(FbxManager* manager, const char* name) : FbxObject(manager, name), mMultiLayer(false) {}

    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    virtual EDeformerType GetDeformerType() const { return eUnknown; }

    /// Set by file readers from the "MultiLayer" field; false after construction.
    void SetMultiLayer(bool multiLayer) { mMultiLayer = multiLayer; }
    bool GetMultiLayer() const { return mMultiLayer; }

private:
    bool mMultiLayer;
};

/// The object when its class is or derives from the deformer class, else
/// null (null for null).
FbxDeformer* FbxCastToDeformer(FbxObject* object);

}  // namespace orvan
