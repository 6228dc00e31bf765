// The objects of a class gathered by reference depth over a document and its
// sub-documents, and the test of a document tree.
#include "writers/common/object_collectors.h"

#include <cstdint>
#include <cstring>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "caches/cache.h"
#include "core/alloc.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/generic_node.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/pose.h"
#include "geometry/skin.h"
#include "geometry/vertex_cache_deformer.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/object.h"
#include "scene/container.h"
#include "scene/document.h"
#include "scene/scene_reference.h"
#include "scene/thumbnail.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/implementation.h"
#include "shading/layered_texture.h"
#include "shading/procedural_texture.h"
#include "shading/surface_material.h"
#include "shading/video.h"

namespace orvan {

namespace {

/// References are made from objects that existed before them, and documents
/// cannot contain themselves, so both walks end; the bound only guards
/// against a graph broken by hand.
constexpr int kMaxSteps = 4096;

// What one walk looks for, passed unchanged through the recursion. It borrows the class id and the
// pointers, so it must not outlive the call that built it.
struct CollectRequest {
    const FbxClassId& mClassId;
    const FbxObject* mExcept;
    FbxObjectFilter mFilter;
    const void* mContext;
};

/// Inserts after the last element of at most the object's depth, so the list
/// stays sorted and equal depths keep the order they were met in.
bool InsertByDepth(FbxObjectDepthList& list, FbxObject* object) {
    // The search runs from the end, which is short when sources are met in rising depth. Into
    // depths 0, 1, 1, 2 a new 1 goes at position 3, after its equals.
    const FbxObjectDepthPair pair{object, FbxGetReferenceDepth(object)};
    int position = list.GetCount();
    while (position > 0 && list[position - 1].mDepth > pair.mDepth) --position;
    return list.InsertAt(position, pair);
}

// Takes the document's own matching sources before entering its sub-documents, so within one walk
// a parent's objects precede its children's at equal depth. A null document counts as complete and
// adds nothing.
bool CollectDocument(FbxDocument* document, FbxObjectDepthList& list, const CollectRequest& request,
                     int depth) {
    if (!document) return true;
    bool whole = true;
    const FbxProperty& root = document->GetRootProperty();
    const int count = root.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        FbxObject* object = root.GetSrcObject(i);
        // The class is tested before the filter runs, so a filter sees only non-null objects of
        // the requested class.
        if (!object || object == request.mExcept || !object->IsRuntime(request.mClassId)) continue;
        if (request.mFilter && !request.mFilter(request.mContext, object)) continue;
        // A failed insertion is remembered but does not stop the walk: later objects are still
        // tried, and the false result tells the caller that the list has gaps.
        if (!InsertByDepth(list, object)) whole = false;
    }
    if (depth >= kFbxWriterMaxDocumentDepth) return whole;
    for (int i = 0; i < count; ++i) {
        // Sub-documents are followed whatever the class id and filter say, so a search for nodes
        // still enters a document it does not collect. When the exception is itself a
        // sub-document, its contents are left out along with it.
        FbxDocument* child = FbxCast<FbxDocument>(root.GetSrcObject(i));
        if (child && child != request.mExcept && !CollectDocument(child, list, request, depth + 1))
            whole = false;
    }
    return whole;
}

}  // namespace

bool FbxObjectDepthList::Reserve(int needed) {
    if (needed < 0) return false;
    if (needed <= mCapacity) return true;
    // Growing by half keeps a run of single insertions linear overall.
    int64_t capacity = int64_t{mCapacity} + mCapacity / 2;
    // From capacity 4, a need of 5 gives 6 and a need of 20 gives 20. From 0 or 1, half adds
    // nothing, so the need itself decides.
    if (capacity < needed) capacity = needed;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    // Where size_t has 32 bits, the byte count could wrap and yield a block too small for the
    // pairs.
    if (static_cast<uint64_t>(capacity) > SIZE_MAX / sizeof(FbxObjectDepthPair)) return false;
    void* block = FbxMalloc(static_cast<size_t>(capacity) * sizeof(FbxObjectDepthPair));
    if (!block) return false;
    auto* grown = static_cast<FbxObjectDepthPair*>(block);
    // An empty list may have no block yet, and memcpy must not be given a null source.
    if (mCount > 0)
        std::memcpy(static_cast<void*>(grown), mArray,
                    static_cast<size_t>(mCount) * sizeof(FbxObjectDepthPair));
    FbxFree(mArray);
    mArray = grown;
    mCapacity = static_cast<int32_t>(capacity);
    return true;
}

bool FbxObjectDepthList::Append(const FbxObjectDepthPair& pair, int count) {
    return InsertAt(mCount, pair, count);
}

bool FbxObjectDepthList::InsertAt(int position, const FbxObjectDepthPair& pair, int count) {
    // The room left is found by subtraction, as mCount + count could overflow before a comparison
    // saw it.
    if (position < 0 || count < 0 || count > INT32_MAX - mCount) return false;
    if (count == 0) return true;
    // The pair may be one of this list's: keep it before the storage moves.
    const FbxObjectDepthPair copy = pair;
    if (!Reserve(mCount + count)) return false;
    // The ranges can overlap, hence memmove. With 5 pairs, inserting 2 at position 2 moves pairs 2
    // to 4 up to 4 to 6. A position past the end is pulled back to mCount, so no gap of unset
    // pairs appears.
    if (position < mCount)
        std::memmove(static_cast<void*>(mArray + position + count), mArray + position,
                     static_cast<size_t>(mCount - position) * sizeof(FbxObjectDepthPair));
    else
        position = mCount;
    for (int i = 0; i < count; ++i) mArray[position + i] = copy;
    mCount += count;
    return true;
}

void FbxObjectDepthList::Clear() {
    FbxFree(mArray);
    mArray = nullptr;
    mCapacity = 0;
    mCount = 0;
}

// An object referring to nothing has depth 0; one referring to a second that refers to a third has
// depth 2. A chain that loops stops at kMaxSteps instead of running on.
int FbxGetReferenceDepth(const FbxObject* object) {
    int depth = 0;
    for (const FbxObject* current = object ? object->GetReferencedObject() : nullptr;
         current && depth < kMaxSteps; current = current->GetReferencedObject())
        ++depth;
    return depth;
}

// The list is not emptied first: pairs from an earlier call stay, and the new ones are merged in
// by depth.
bool FbxCollectObjectsOfClassByDepth(FbxDocument* document, FbxObjectDepthList& list,
                                     const FbxClassId& classId, const FbxObject* except,
                                     FbxObjectFilter filter, const void* context) {
    const CollectRequest request{classId, except, filter, context};
    return CollectDocument(document, list, request, 0);
}

bool FbxCollectOwnObjectsByDepth(FbxDocument* document, FbxObjectDepthList& list, const FbxClassId& classId) {
    const CollectRequest request{classId, nullptr, nullptr, nullptr};
    // At the depth bound the walk takes the document's own sources only.
    return CollectDocument(document, list, request, kFbxWriterMaxDocumentDepth);
}

bool FbxCollectObjectsByDepthExcept(FbxDocument* document, FbxObjectDepthList& list,
                                    const FbxObject* except) {
    return FbxCollectObjectsOfClassByDepth(document, list, FbxNode::ClassId, except);
}

// Starts at the object's own document and climbs through the owners. The object itself is not
// compared, so a document does not count as lying in its own tree unless a loop of owners leads
// back to it.
bool FbxIsInDocumentTree(const FbxObject* object, const FbxDocument* document) {
    if (!object || !document) return false;
    const FbxObject* current = object;
    for (int depth = 0; depth < kMaxSteps; ++depth) {
        FbxDocument* owner = current->GetDocument();
        if (!owner) return false;
        if (owner == document) return true;
        current = owner;
    }
    return false;
}

// One collector per kind the FBX 7 writer walks, each with its forwarding
// form, built here once.
#define ORVAN_COLLECTOR_INSTANCES(T)                                                                        \
    template bool FbxCollectObjectsByDepth<T>(FbxDocument*, FbxObjectDepthList&, const void*, const void*); \
    template bool FbxCollectObjectsByDepth<T>(FbxDocument*, FbxObjectDepthList*, const void*, const void*);

// Each line builds the reference and the pointer form for one class. T::ClassId needs the full
// class definition, which is why the class headers are included above.
ORVAN_COLLECTOR_INSTANCES(FbxVideo)
ORVAN_COLLECTOR_INSTANCES(FbxGeometryWeightedMap)
ORVAN_COLLECTOR_INSTANCES(FbxSkin)
ORVAN_COLLECTOR_INSTANCES(FbxCluster)
ORVAN_COLLECTOR_INSTANCES(FbxVertexCacheDeformer)
ORVAN_COLLECTOR_INSTANCES(FbxBlendShape)
ORVAN_COLLECTOR_INSTANCES(FbxBlendShapeChannel)
ORVAN_COLLECTOR_INSTANCES(FbxNode)
ORVAN_COLLECTOR_INSTANCES(FbxNodeAttribute)
ORVAN_COLLECTOR_INSTANCES(FbxGenericNode)
ORVAN_COLLECTOR_INSTANCES(FbxPose)
ORVAN_COLLECTOR_INSTANCES(FbxSurfaceMaterial)
ORVAN_COLLECTOR_INSTANCES(FbxFileTexture)
ORVAN_COLLECTOR_INSTANCES(FbxCache)
ORVAN_COLLECTOR_INSTANCES(FbxImplementation)
ORVAN_COLLECTOR_INSTANCES(FbxBindingTable)
ORVAN_COLLECTOR_INSTANCES(FbxBindingOperator)
ORVAN_COLLECTOR_INSTANCES(FbxLayeredTexture)
ORVAN_COLLECTOR_INSTANCES(FbxProceduralTexture)
ORVAN_COLLECTOR_INSTANCES(FbxContainer)
ORVAN_COLLECTOR_INSTANCES(FbxSceneReference)
ORVAN_COLLECTOR_INSTANCES(FbxThumbnail)
ORVAN_COLLECTOR_INSTANCES(FbxAnimStack)
ORVAN_COLLECTOR_INSTANCES(FbxAnimLayer)
ORVAN_COLLECTOR_INSTANCES(FbxAnimCurveNode)
ORVAN_COLLECTOR_INSTANCES(FbxAnimCurve)

#undef ORVAN_COLLECTOR_INSTANCES

}  // namespace orvan
