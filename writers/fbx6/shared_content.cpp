// The small writers and look-ups the FBX 6 object writers share: object
// headers, the inline or standalone place of node attributes, the object
// type table, layers, mesh fields, weighted maps, character links and the
// reference depth.
#include "writers/common/allocation_watch.h"
#include "writers/common/array_sources.h"
#include "writers/common/character_fields.h"
#include "writers/common/geometry_fields.h"
#include "writers/common/layer_element_fields.h"
#include "writers/common/shape_offsets.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include <cstring>

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/vector.h"
#include "geometry/character.h"
#include "geometry/geometry.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/patch.h"
#include "io/fbx/array_source.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/criteria.h"
#include "object/object.h"
#include "scene/document.h"
#include "shading/texture.h"

namespace orvan {

namespace {

/// Appends `count` values of a source one value at a time, as FBX 6 files
/// hold them (no array values); the field file makes a long list on its
/// workers straight from the source.
template <typename T>
void Fbx6WriteSourceValues(FbxFieldFile& file, const FbxArraySource& source, int64_t count) {
    // The branch is chosen by size alone, so an 8-byte integer type would also go out as doubles.
    // The callers here use double and int32_t.
    if constexpr (sizeof(T) == sizeof(double))
        file.FieldWriteDoubleValues(count, source);
    else
        file.FieldWriteIntValues(count, source);
}

}  // namespace

// ---- The object type table

bool FbxObjectTypeTable::Add(const char* typeName, const FbxClassId& classId, bool runtime) {
    if (!typeName || !*typeName) return false;
    // A repeated name only raises the counts; the class id and runtime flag of the first call
    // stay. Adding one name twice to an empty table gives one entry and a total of 2.
    if (FbxObjectTypeEntry* known = Find(typeName)) {
        ++known->mCount;
        ++mTotal;
        return true;
    }
    FbxObjectTypeEntry* entry = FbxConstructNew<FbxObjectTypeEntry>();
    if (!entry) return false;
    entry->mTypeName = typeName;
    entry->mClassId = classId;
    entry->mRuntime = runtime;
    // The name's copy failing leaves an empty text, which must not be listed.
    if (std::strcmp(entry->mTypeName.Buffer(), typeName) != 0 || mEntries.Add(entry) < 0) {
        // On either failure the table does not hold the entry, so it is freed here and the total
        // stays as it was.
        FbxDestroyAndFree(entry);
        return false;
    }
    ++mTotal;
    return true;
}

// The position counts in the list after the entry has been taken out. With A, B, C, moving A to 1
// gives B, A, C; moving A to 3 exceeds the two entries left, so it goes last. A negative position
// also means last, and an unknown name changes nothing.
void FbxObjectTypeTable::MoveTo(const char* typeName, int position) {
    FbxObjectTypeEntry* entry = Find(typeName);
    if (!entry) return;
    mEntries.RemoveAt(mEntries.Find(entry));
    // Removing freed a slot, so the insertion below cannot fail.
    if (position < 0 || position > mEntries.GetCount()) position = mEntries.GetCount();
    (void)mEntries.InsertAt(position, entry);
}

// A linear, case-sensitive search. The entry still belongs to the table, so the pointer must not
// be used after Clear.
FbxObjectTypeEntry* FbxObjectTypeTable::Find(const char* typeName) const {
    if (!typeName) return nullptr;
    for (int i = 0; i < mEntries.GetCount(); ++i)
        if (std::strcmp(mEntries[i]->mTypeName.Buffer(), typeName) == 0) return mEntries[i];
    return nullptr;
}

// The table owns its entries: they are freed one by one before the array of pointers is emptied.
void FbxObjectTypeTable::Clear() {
    for (int i = 0; i < mEntries.GetCount(); ++i) FbxDestroyAndFree(mEntries[i]);
    mEntries.Clear();
    mTotal = 0;
}

// ---- Object headers and the place of attributes

bool FbxWriterFbx6Impl::WriteObjectHeader(FbxObject* object, const char* fieldName) {
    // On true the field is left open, and the caller must add any block and then end the field. On
    // false nothing was written, so the caller must not end anything.
    if (!object || !fieldName) return false;
    // The reference name is looked up before anything is written, so that a
    // refused header leaves no half-written field behind.
    const char* referenceName = nullptr;
    if (const FbxObject* referenced = object->GetReferencedObject()) {
        referenceName = FindReferenceName(referenced);
        if (!referenceName) return false;
    }
    // Read before the header's texts are built, so that the check at the end can tell allocations
    // refused in between from earlier ones. The result is true even then, because the field is
    // open and must be closed.
    const uint64_t failures = FbxAllocationFailureCount();
    mFieldFile->FieldWriteBegin(fieldName);
    mFieldFile->FieldWriteFbxString(object->GetClassPrefixedName());
    mFieldFile->FieldWriteString(object->GetTypeName());
    if (referenceName) {
        mFieldFile->FieldWriteString("ReferenceTo");
        mFieldFile->FieldWriteString(referenceName);
    }
    FbxWriterReportRefusedAllocations(mStatus, failures);
    return true;
}

bool FbxWriterFbx6Impl::IsNodeAttribute(const FbxObject* object) {
    return FbxIsA<FbxNodeAttribute>(object);
}

// Covers geometry attributes other than meshes, patches and NURBS; these get an object of their
// own even when a node holds them.
bool FbxWriterFbx6Impl::IsStandaloneGeometry(const FbxObject* object) {
    return IsNodeAttribute(object) && FbxIsA<FbxGeometry>(object) && !FbxIsA<FbxMesh>(object) &&
           !FbxIsA<FbxPatch>(object) && !FbxIsA<FbxNurbs>(object);
}

// A mesh held by a node is not written as an object, while the same mesh without a node is.
// Objects that are not attributes always are.
bool FbxWriterFbx6Impl::IsWrittenAsObject(const FbxObject* object) {
    if (!IsNodeAttribute(object)) return true;
    return !static_cast<const FbxNodeAttribute*>(object)->GetNode(0) || IsStandaloneGeometry(object);
}

// Mirrors IsWrittenAsObject: an attribute that is not written as an object yields its first node,
// and everything else yields itself.
FbxObject* FbxWriterFbx6Impl::GetBlockOwner(FbxObject* object) {
    if (!IsNodeAttribute(object) || IsStandaloneGeometry(object)) return object;
    FbxNode* node = static_cast<FbxNodeAttribute*>(object)->GetNode(0);
    return node ? static_cast<FbxObject*>(node) : object;
}

// ---- Geometry fields

void FbxWriterFbx6Impl::WriteLayers(FbxGeometry* geometry, FbxPointerMap& map) {
    if (geometry) FbxWriteLayerBlocks(*mFieldFile, *geometry, map, true);
}

void FbxWriterFbx6Impl::WriteMeshVertices(FbxGeometry* geometry) {
    if (!geometry) return;
    FbxAffineMatrix pivot;
    geometry->GetPivot(pivot);
    const int count = geometry->GetControlPointsCount();
    // Without control points a null pointer is passed on, and the "Vertices" field is still
    // written, with no values.
    WritePointValues("Vertices", count > 0 ? geometry->GetControlPoints() : nullptr, count, pivot, false);
}

void FbxWriterFbx6Impl::WritePointValues(const char* name, const FbxVector4* points, int count,
                                     const FbxAffineMatrix& pivot, bool withW) {
    mFieldFile->FieldWriteBegin(name);
    if (points && count > 0) {
        static const FbxAffineMatrix kIdentity;
        const int width = withW ? 4 : 3;
        if (pivot.Differs(kIdentity)) {
            // Each point is moved as it is written: no moved copy.
            const FbxPivotPointsSource moved(points, pivot, withW);
            // The width is widened before multiplying: 600,000,000 points of 4 values make
            // 2,400,000,000, which a 32-bit int cannot hold.
            Fbx6WriteSourceValues<double>(*mFieldFile, moved, int64_t{width} * count);
        } else {
            // An identity pivot needs no arithmetic, so the values come straight from the points.
            // The stride is a whole FbxVector4, so a width of 3 steps over each fourth value; 10
            // points then give 30 numbers.
            mFieldFile->FieldWriteDoubleValues(count, points[0].mData, width, static_cast<int>(sizeof(FbxVector4)));
        }
    }
    mFieldFile->FieldWriteEnd();
}

void FbxWriterFbx6Impl::WritePolygonVertexIndex(FbxMesh* mesh) {
    if (!mesh || mesh->GetPolygonCount() <= 0) return;
    const int count = mesh->GetPolygonVertexCount();
    const int32_t* vertices = mesh->GetPolygonVertices();
    if (count <= 0 || !vertices) return;
    FbxMarkedIndexSource marked(vertices, count);
    // Marking comes before the field is begun, so running out of memory leaves no half-written
    // field. An error already in the status is kept, as the first cause.
    if (!FbxMarkPolygonEnds(*mesh, marked)) {
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return;
    }
    mFieldFile->FieldWriteBegin("PolygonVertexIndex");
    Fbx6WriteSourceValues<int32_t>(*mFieldFile, marked, count);
    mFieldFile->FieldWriteEnd();
}

// Unlike "Vertices", the field is left out altogether when there are no edges.
void FbxWriterFbx6Impl::WriteEdges(FbxMesh* mesh) {
    const int count = mesh ? mesh->GetMeshEdgeCount() : 0;
    const int32_t* edges = count > 0 ? mesh->GetMeshEdgeArray() : nullptr;
    if (!edges) return;
    mFieldFile->FieldWriteBegin("Edges");
    mFieldFile->FieldWriteIntValues(count, edges);
    mFieldFile->FieldWriteEnd();
}

void FbxWriterFbx6Impl::WriteMeshSmoothness(FbxMesh* mesh) {
    if (mesh) FbxWriteMeshSmoothnessFields(*mFieldFile, *mesh);
}

void FbxWriterFbx6Impl::WriteWeightedMaps(FbxDocument* document) {
    if (!document) return;
    const FbxCriteria maps = FbxCriteria::ObjectType(FbxGeometryWeightedMap::ClassId);
    // The count is read once, so nothing in the loop may add maps to the document or remove them.
    const int count = document->GetSourceObjectCount(maps);
    for (int i = 0; i < count; ++i) {
        FbxGeometryWeightedMap* map = FbxCast<FbxGeometryWeightedMap>(document->GetSourceObject(maps, i));
        // A refused header has opened no field, so skipping the map leaves the file balanced.
        if (!map || !WriteObjectHeader(map, "GeometryWeightedMap")) continue;
        mFieldFile->FieldWriteBlockBegin();
        WriteWeightedMapContent(map);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

void FbxWriterFbx6Impl::WriteWeightedMapContent(FbxGeometryWeightedMap* map) { FbxWriteWeightedMapContent(*mFieldFile, map); }

// ---- Characters

// ---- Names, depths and look-ups

int FbxWriterFbx6Impl::FindTextureIndex(const FbxNode* node, FbxLayerElementTexture* element, int index) {
    // Turns an element's index into the texture's position among the node's textures, or -1 when
    // any step fails. Say the index array holds 2, 0 and the index is 1: the entry is 0, and if
    // that texture is the node's third, the result is 2.
    if (!node || !element || index < 0) return -1;
    int entry = index;
    // In direct mode the index already points into the texture array; in other modes it first goes
    // through the index array.
    if (element->GetReferenceMode() != FbxLayerElement::eDirect) {
        FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
        if (index >= indices.GetCount()) return -1;
        entry = indices.GetAt(index);
    }
    FbxLayerElementArrayTemplate<FbxTexture*>& textures = element->GetDirectArray();
    // The index array may hold a negative or too large value, so the entry is checked again here,
    // whichever way it was found.
    if (entry < 0 || entry >= textures.GetCount()) return -1;
    const FbxTexture* texture = textures.GetAt(entry);
    if (!texture) return -1;
    const FbxCriteria criteria = FbxCriteria::ObjectType(FbxTexture::ClassId);
    const FbxProperty& sources = node->GetRootProperty();
    const int count = sources.GetSrcObjectCountByCriteria(criteria);
    // Textures are compared by address, not by name or file. Positions count textures only, so
    // other objects connected to the node do not shift them, and the first match wins.
    for (int i = 0; i < count; ++i)
        if (sources.GetSrcObjectByCriteria(criteria, i) == texture) return i;
    return -1;
}

}  // namespace orvan
