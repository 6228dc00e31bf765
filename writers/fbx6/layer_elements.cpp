// The layer data that ends every FBX 6 geometry block: one block per layer
// element, its values appended one by one, then the "Layer" blocks and the
// blend-shape targets.
#include "writers/common/array_sources.h"
#include "writers/common/layer_element_fields.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/pointer_map.h"
#include "core/vector.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/deformer.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_container.h"
#include "geometry/layer_element.h"
#include "geometry/layer_element_array.h"
#include "geometry/layer_element_user_data.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "object/data_type.h"
#include "object/value_types.h"

namespace orvan {

namespace {

// These numbers go into the blocks through LayerFbx6Begin: 100 for creases and holes, 102 for
// smoothing in its newer form, 101 for the other elements and for smoothing in its older form.
constexpr int kLayerFbx6Version = 101;
constexpr int kLayerFbx6CreaseVersion = 100;
constexpr int kLayerFbx6NewerSmoothingVersion = 102;

// The first error wins: a status already in error keeps its code, and a null status is accepted
// and ignored. Callers decide for themselves whether to go on writing or to drop the block.
void LayerFbx6OutOfMemory(FbxStatus* status) {
    if (status && !status->Error()) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

/// Opens the element's block; the element joins the map under its typed
/// index first, so that its "Layer" entry names the block.
void LayerFbx6Begin(FbxFieldFile& file, FbxStatus* status, FbxPointerMap& map, const FbxLayerElement& key,
                    const char* blockName, int typedIndex, int version, const FbxLayerElement& shown) {
    // Without memory the block is still written; its "Layer" entry reads 0
    // and the save fails on the status.
    if (!map.Add(reinterpret_cast<uintptr_t>(&key), static_cast<uintptr_t>(static_cast<uint32_t>(typedIndex))))
        LayerFbx6OutOfMemory(status);
    // `key` is the address that goes into the map, while `shown` supplies what the block says of
    // the element. They differ when smoothing is written from a converted copy. The block stays
    // open here, so a LayerFbx6End must follow on the same path.
    FbxBeginLayerElementBlock(file, blockName, typedIndex, version, shown);
}

// Closes what LayerFbx6Begin opened, the inner block before the field that holds it.
void LayerFbx6End(FbxFieldFile& file) {
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

/// A field holding each value of an int array (an empty field for none).
void LayerFbx6Ints(FbxFieldFile& file, const char* name, FbxLayerElementArrayTemplate<int>& array) {
    FbxLockedLayerValues<int> values(array);
    file.FieldWriteBegin(name);
    file.FieldWriteIntValues(values.Count(), values.Data());
    file.FieldWriteEnd();
}

/// A field holding each bool of an array as 0 or 1.
void LayerFbx6Bools(FbxFieldFile& file, const char* name, FbxLayerElementArrayTemplate<bool>& array) {
    FbxLockedLayerValues<bool> values(array);
    file.FieldWriteBegin(name);
    // Bools go out one by one, as the bulk call used for ints needs an int array. The values
    // {true, false, true} are written as 1, 0, 1.
    for (int i = 0; i < values.Count(); ++i) file.FieldWriteInt(values.Data()[i] ? 1 : 0);
    file.FieldWriteEnd();
}

// The whole array goes out in one call, and an array without values leaves a field with nothing in
// it. Both crease writers use this.
void LayerFbx6Doubles(FbxFieldFile& file, const char* name, FbxLayerElementArrayTemplate<double>& array) {
    FbxLockedLayerValues<double> values(array);
    file.FieldWriteBegin(name);
    file.FieldWriteDoubleValues(values.Count(), values.Data());
    file.FieldWriteEnd();
}

/// Visits the layers holding an element of `type` that holds its values:
/// the i-th gives typed index i whether or not `filter` lets it be written,
/// so refused elements leave gaps in the numbers; an element short of its
/// values, which strict readers refuse the whole file for, takes none.
template <typename Element, typename Filter, typename Body>
void LayerFbx6EachOfType(FbxWriterFbx6Impl& writer, FbxStatus* status, FbxLayerContainer* geometry, FbxPointerMap& map,
                         int type, int version, Filter filter, Body body) {
    // The visitor needs a geometry, so a container of another class gets no blocks and no map
    // entries.
    FbxGeometry* shown = FbxCast<FbxGeometry>(geometry);
    if (!shown) return;
    FbxVisitWholeLayerElements(*shown, type, [&](FbxLayerElement& element, int typedIndex) {
        // With elements 0, 1 and 2 and element 1 refused, the blocks are numbered 0 and 2.
        // Returning before LayerFbx6Begin also keeps the refused element out of the map.
        if (!filter(element)) return;
        LayerFbx6Begin(*writer.mFieldFile, status, map, element, FbxLayerElement::NonTextureNames[type], typedIndex,
                       version, element);
        // The cast is unchecked: the caller has to name an Element class that matches `type`,
        // since the visitor finds elements by the constant alone.
        body(static_cast<Element&>(element));
        LayerFbx6End(*writer.mFieldFile);
    });
}

// The filters choose by reference mode, according to the array the body writes. This one takes any
// mode and serves vectors, user data, visibility, creases and holes.
bool LayerFbx6Always(const FbxLayerElement&) { return true; }
// For bodies that write the index array alone, as with materials and polygon groups: a direct
// element is passed over, while eIndex and eIndexToDirect go through.
bool LayerFbx6NotDirect(const FbxLayerElement& e) { return e.GetReferenceMode() != FbxLayerElement::eDirect; }
// For vertex colors, whose body starts with the direct array: an eIndex element is passed over,
// while eDirect and eIndexToDirect go through.
bool LayerFbx6NotIndex(const FbxLayerElement& e) { return e.GetReferenceMode() != FbxLayerElement::eIndex; }

/// Normals, binormals and tangents: x, y and z of every vector (w is not
/// kept), then the indices when there are any and the mode uses them.
template <typename Element>
void LayerFbx6Vectors(FbxWriterFbx6Impl& writer, FbxStatus* status, FbxLayerContainer* geometry, FbxPointerMap& map,
                      int type, const char* name, const char* indexName) {
    FbxFieldFile& file = *writer.mFieldFile;
    LayerFbx6EachOfType<Element>(writer, status, geometry, map, type, kLayerFbx6Version, LayerFbx6Always,
                                 [&](Element& element) {
                                     {
                                         // The inner scope destroys this view of the direct array
                                         // before LayerFbx6Ints makes a view of the index array.
                                         FbxLockedLayerValues<FbxVector4> vectors(element.GetDirectArray());
                                         file.FieldWriteBegin(name);
                                         // An empty array has no element 0 to take an address
                                         // from, hence the test; the field is then left empty.
                                         // Otherwise three doubles are taken from each vector and
                                         // the pointer steps by a whole FbxVector4, so two vectors
                                         // give six values: x, y, z, x, y, z.
                                         if (vectors.Count() > 0)
                                             file.FieldWriteDoubleValues(vectors.Count(), vectors.Data()[0].mData, 3,
                                                                         static_cast<int>(sizeof(FbxVector4)));
                                         file.FieldWriteEnd();
                                     }
                                     // An indexed element with an empty index array gets no index
                                     // field at all. Colors and UVs differ: their index field is
                                     // written for eIndexToDirect even when it is empty.
                                     if (element.GetReferenceMode() != FbxLayerElement::eDirect &&
                                         element.GetIndexArray().GetCount() > 0)
                                         LayerFbx6Ints(file, indexName, element.GetIndexArray());
                                 });
}

/// Values in a user-data array: -1 for an index outside the arrays or a
/// data type files carry no values of.
int LayerFbx6UserDataCount(FbxLayerElementUserData& element, int index) {
    // The range is checked first because the data type and the typed array are both looked up by
    // this index. A typed array that is null also counts as -1, so a result of 0 or more tells the
    // caller that the array can be dereferenced.
    if (index < 0 || index >= element.GetDirectArrayCount()) return -1;
    switch (element.GetDataType(index).GetType()) {
        case kFbxTypeBool: {
            FbxLayerElementArrayTemplate<bool>* values = element.GetDirectArrayBool(index);
            return values ? values->GetCount() : -1;
        }
        case kFbxTypeInteger: {
            FbxLayerElementArrayTemplate<int>* values = element.GetDirectArrayInt(index);
            return values ? values->GetCount() : -1;
        }
        case kFbxTypeFloat: {
            FbxLayerElementArrayTemplate<float>* values = element.GetDirectArrayFloat(index);
            return values ? values->GetCount() : -1;
        }
        case kFbxTypeNumber: {
            FbxLayerElementArrayTemplate<double>* values = element.GetDirectArrayDouble(index);
            return values ? values->GetCount() : -1;
        }
        default:
            return -1;
    }
}

/// The "UserData" values of array `index`, by its data type.
void LayerFbx6UserDataValues(FbxFieldFile& file, FbxLayerElementUserData& element, int index) {
    // An empty array (0) and an unusable one (-1) both leave the caller's field without values.
    // Past this line the count has already found the typed array non-null, which is why the
    // getters below are dereferenced without a test.
    if (LayerFbx6UserDataCount(element, index) <= 0) return;
    switch (element.GetDataType(index).GetType()) {
        case kFbxTypeBool: {
            FbxLockedLayerValues<bool> values(*element.GetDirectArrayBool(index));
            for (int i = 0; i < values.Count(); ++i) file.FieldWriteInt(values.Data()[i] ? 1 : 0);
            break;
        }
        case kFbxTypeInteger: {
            FbxLockedLayerValues<int> values(*element.GetDirectArrayInt(index));
            file.FieldWriteIntValues(values.Count(), values.Data());
            break;
        }
        case kFbxTypeFloat: {
            FbxLockedLayerValues<float> values(*element.GetDirectArrayFloat(index));
            // The bulk calls used here take ints and doubles, so floats are passed one at a time.
            for (int i = 0; i < values.Count(); ++i) file.FieldWriteFloat(values.Data()[i]);
            break;
        }
        case kFbxTypeNumber: {
            FbxLockedLayerValues<double> values(*element.GetDirectArrayDouble(index));
            file.FieldWriteDoubleValues(values.Count(), values.Data());
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Gives a copy that the caller owns and must destroy, or null when no complete copy could be made.
// Smoothing uses it to convert groups without touching the scene's mesh.
FbxGeometry* FbxWriterFbx6Impl::MakeScratchCopy(const FbxGeometry& geometry) {
    // A copy cannot say it fell short, so any refused allocation while it is
    // made discards it: a mesh missing its polygons would mislead the
    // conversion.
    const uint64_t failures = FbxAllocationFailureCount();
    auto* copy = static_cast<FbxGeometry*>(FbxCreateCopyForClone(geometry, FbxGeometry::ClassId, nullptr, true));
    // The failure count from before the copy is compared with the one after it: 4 and 4 keep the
    // copy, 4 and 5 discard it, even though a pointer came back.
    if (copy && FbxAllocationFailureCount() != failures) {
        copy->Destroy();
        copy = nullptr;
    }
    return copy;
}

// Tells whether the export version is one of the names below. The answer decides the version
// number of the smoothing blocks, the form of their values and whether polygon groups are first
// turned into edge flags.
bool FbxWriterFbx6Impl::UsesOlderSmoothing() const {
    static const char* const kOlder[] = {"FBX60_KL60", "FBX200508_KL70", "FBX200602_KL75", "FBX200608", "FBX200611"};
    // The whole name has to match, so a version name missing from the list selects the newer form.
    for (const char* name : kOlder)
        if (mWriter->GetFileExportVersion() == name) return true;
    return false;
}

// The order of the calls matters: the element writers record their typed indices in the map, and
// WriteLayers is then given that map to name the blocks. An element written after WriteLayers
// would come too late for its entry.
void FbxWriterFbx6Impl::WriteGeometryLayersAndShapes(FbxGeometry* geometry) {
    if (!geometry) return;
    mFieldFile->FieldWriteNamedInt("GeometryVersion", 124);
    // One map serves one geometry, since typed indices start again with the next. Its keys are
    // element addresses, so the elements must stay in place until WriteLayers is done.
    FbxPointerMap map(20);
    const FbxNodeAttributeType type = geometry->GetAttributeType();
    FbxGeometry* layers = geometry;
    // The kinds in this branch are written for meshes alone; other geometries go straight on to
    // materials and textures.
    if (type == eFbxAttributeMesh) {
        WriteLayerElementNormal(layers, map);
        WriteLayerElementBinormal(layers, map);
        WriteLayerElementTangent(layers, map);
        WriteLayerElementPolygonGroup(layers, map);
        WriteLayerElementVertexColor(layers, map);
        WriteLayerElementUVs(layers, map);
        WriteLayerElementSmoothing(layers, map);
        WriteLayerElementUserData(layers, map);
        WriteLayerElementVisibility(layers, map);
        WriteLayerElementEdgeCrease(layers, map);
        WriteLayerElementVertexCrease(layers, map);
        WriteLayerElementHole(layers, map);
    }
    (void)WriteLayerElementMaterial(layers, map);  // false only with no node to take materials from
    // Gets the same map as the element writers above and so belongs before WriteLayers.
    WriteTextureLayerElements(layers, &map);
    WriteLayers(layers, map);
    if (type != eFbxAttributeTrimNurbsSurface) {
        // The visitor takes a callback with a context pointer, so the lambda captures nothing and
        // reaches the writer and the geometry through this struct.
        struct Target {
            FbxWriterFbx6Impl* writer;
            FbxGeometry* geometry;
        } target{this, geometry};
        FbxVisitFirstTargetShapes(*geometry, [](void* context, FbxShape* shape) {
            const Target& t = *static_cast<Target*>(context);
            t.writer->WriteShape(shape, shape->GetName(), t.geometry);
        }, &target);
    }
    map.Clear();
}

void FbxWriterFbx6Impl::WriteLayerElementNormal(FbxLayerContainer* geometry, FbxPointerMap& map) {
    LayerFbx6Vectors<FbxLayerElementNormal>(*this, mStatus, geometry, map, eFbxLayerElementNormal, "Normals",
                                            "NormalsIndex");
}

void FbxWriterFbx6Impl::WriteLayerElementBinormal(FbxLayerContainer* geometry, FbxPointerMap& map) {
    LayerFbx6Vectors<FbxLayerElementBinormal>(*this, mStatus, geometry, map, eFbxLayerElementBinormal, "Binormals",
                                              "BinormalsIndex");
}

void FbxWriterFbx6Impl::WriteLayerElementTangent(FbxLayerContainer* geometry, FbxPointerMap& map) {
    LayerFbx6Vectors<FbxLayerElementTangent>(*this, mStatus, geometry, map, eFbxLayerElementTangent, "Tangents",
                                             "TangentsIndex");
}

// Returns false for a missing geometry, or when there is neither a node being written nor a first
// node of the geometry. mCurrentNode is set while WriteNodeContent writes an attribute inside a
// "Model" block. True says nothing of how many elements were written, which may be none.
bool FbxWriterFbx6Impl::WriteLayerElementMaterial(FbxLayerContainer* geometry, FbxPointerMap& map) {
    if (!geometry || (!mCurrentNode && !geometry->GetNode(0))) return false;
    FbxFieldFile& file = *mFieldFile;
    LayerFbx6EachOfType<FbxLayerElementMaterial>(
        *this, mStatus, geometry, map, eFbxLayerElementMaterial, kLayerFbx6Version, LayerFbx6NotDirect,
        [&](FbxLayerElementMaterial& element) {
            // Any mapping but eAllSame writes the index array in full. With eAllSame the array {2,
            // 0, 1} shrinks to the single value 2.
            if (element.GetMappingMode() != FbxLayerElement::eAllSame) {
                LayerFbx6Ints(file, "Materials", element.GetIndexArray());
                return;
            }
            // One material for everything: the first index, 0 without one.
            FbxLayerElementArrayTemplate<int>& indices = element.GetIndexArray();
            file.FieldWriteBegin("Materials");
            file.FieldWriteInt(indices.GetCount() > 0 ? indices.GetAt(0) : 0);
            file.FieldWriteEnd();
        });
    return true;
}

// The written values are the index array, and the direct array is not touched. Direct elements are
// therefore refused by the filter and leave a gap in the numbers.
void FbxWriterFbx6Impl::WriteLayerElementPolygonGroup(FbxLayerContainer* geometry, FbxPointerMap& map) {
    LayerFbx6EachOfType<FbxLayerElementPolygonGroup>(
        *this, mStatus, geometry, map, eFbxLayerElementPolygonGroup, kLayerFbx6Version, LayerFbx6NotDirect,
        [&](FbxLayerElementPolygonGroup& element) { LayerFbx6Ints(*mFieldFile, "PolygonGroup", element.GetIndexArray()); });
}

void FbxWriterFbx6Impl::WriteLayerElementVertexColor(FbxLayerContainer* geometry, FbxPointerMap& map) {
    FbxFieldFile& file = *mFieldFile;
    LayerFbx6EachOfType<FbxLayerElementVertexColor>(
        *this, mStatus, geometry, map, eFbxLayerElementVertexColor, kLayerFbx6Version, LayerFbx6NotIndex,
        [&](FbxLayerElementVertexColor& element) {
            {
                // Four doubles are taken per color, with a step of one FbxColor, so three colors
                // give twelve values. This view ends with its scope, before the indices are read.
                FbxLockedLayerValues<FbxColor> colors(element.GetDirectArray());
                file.FieldWriteBegin("Colors");
                if (colors.Count() > 0)
                    file.FieldWriteDoubleValues(colors.Count(), &colors.Data()[0].mRed, 4,
                                                static_cast<int>(sizeof(FbxColor)));
                file.FieldWriteEnd();
            }
            if (element.GetReferenceMode() == FbxLayerElement::eIndexToDirect)
                LayerFbx6Ints(file, "ColorIndex", element.GetIndexArray());
        });
}

// Writes the UV sets of one texture channel, one block per layer with a set to write. It walks the
// layers itself because LayerFbx6EachOfType would number the refused sets too.
void FbxWriterFbx6Impl::WriteLayerElementUV(FbxLayerContainer* geometry, int channel, FbxPointerMap& map) {
    // The channel becomes an index into TextureUVNames below, so a value outside the first and
    // last channel is refused here.
    if (!geometry || channel < kFbxTextureChannelFirst || channel > kFbxTextureChannelLast) return;
    FbxFieldFile& file = *mFieldFile;
    // Numbered over the elements written, unlike the other kinds.
    int typedIndex = 0;
    for (int l = 0; l < geometry->GetLayerCount(); ++l) {
        FbxLayer* layer = geometry->GetLayer(l);
        FbxLayerElementUV* uvs = layer ? layer->GetUVs(channel) : nullptr;
        FbxGeometry* shown = FbxCast<FbxGeometry>(geometry);
        // A skipped layer does not advance typedIndex: with sets on layers 0 and 2 and none on
        // layer 1, the blocks are numbered 0 and 1.
        if (!uvs || !shown || !FbxIsWrittenUVSet(*shown, channel, *uvs)) continue;
        LayerFbx6Begin(file, mStatus, map, *uvs, FbxLayerElement::TextureUVNames[channel - kFbxTextureChannelFirst],
                       typedIndex, kLayerFbx6Version, *uvs);
        const int reference = uvs->GetReferenceMode();
        // An element in eIndex mode passes neither this test nor the one for "UVIndex"; its block
        // then holds just what LayerFbx6Begin put there.
        if (reference == FbxLayerElement::eDirect || reference == FbxLayerElement::eIndexToDirect) {
            FbxLockedLayerValues<FbxVector2> values(uvs->GetDirectArray());
            file.FieldWriteBegin("UV");
            if (values.Count() > 0)
                file.FieldWriteDoubleValues(values.Count(), values.Data()[0].mData, 2,
                                            static_cast<int>(sizeof(FbxVector2)));
            file.FieldWriteEnd();
        }
        if (reference == FbxLayerElement::eIndexToDirect) LayerFbx6Ints(file, "UVIndex", uvs->GetIndexArray());
        LayerFbx6End(file);
        ++typedIndex;
    }
}

// The numbers start at 0 again in every channel, and the block name, taken from the channel, goes
// with them. The last channel is included.
void FbxWriterFbx6Impl::WriteLayerElementUVs(FbxLayerContainer* geometry, FbxPointerMap& map) {
    for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel)
        WriteLayerElementUV(geometry, channel, map);
}

// Does by hand what LayerFbx6EachOfType does for other kinds, because a block may show a converted
// copy under the original's map key, and its version depends on the export version.
void FbxWriterFbx6Impl::WriteLayerElementSmoothing(FbxLayerContainer* geometry, FbxPointerMap& map) {
    if (!geometry) return;
    FbxFieldFile& file = *mFieldFile;
    const bool older = UsesOlderSmoothing();
    FbxMesh* mesh = FbxCast<FbxMesh>(geometry);
    FbxGeometry* whole = FbxCast<FbxGeometry>(geometry);
    if (!whole) return;
    FbxVisitWholeLayerElements(*whole, eFbxLayerElementSmoothing, [&](FbxLayerElement& found, int typedIndex) {
        auto* element = static_cast<FbxLayerElementSmoothing*>(&found);
        // The element's place among the layers holding smoothing, which its
        // typed index leaves out when an earlier one is short.
        int i = 0;
        // Counts the layers that hold smoothing until it meets this element. With three such
        // layers and the first one short of values, the second is visited as typed index 0, but i
        // ends at 1. The copy's layer and the converter are both addressed by i, so typedIndex
        // would pick the wrong layer there.
        for (const FbxLayer* layer = whole->GetLayerOfType(i, eFbxLayerElementSmoothing, false);
             layer && layer->GetLayerElementOfType(eFbxLayerElementSmoothing) != element;
             layer = whole->GetLayerOfType(++i, eFbxLayerElementSmoothing, false)) {
        }
        const int mapping = element->GetMappingMode();
        // Other mappings, and values reached through an index, get no block and no map entry. The
        // visitor has already numbered them, so a gap remains.
        if ((mapping != FbxLayerElement::eByPolygon && mapping != FbxLayerElement::eByEdge) ||
            element->GetReferenceMode() != FbxLayerElement::eDirect)
            return;
        // The older form keeps smoothing by edge. The groups are turned into
        // edge flags on a copy of the mesh, so the scene keeps its own.
        FbxMesh* scratch = nullptr;
        FbxLayerElementSmoothing* shown = element;
        // Smoothing already by edge needs no conversion, the newer form keeps the groups as they
        // are, and the converter is given meshes alone.
        if (older && mapping == FbxLayerElement::eByPolygon && mesh) {
            scratch = static_cast<FbxMesh*>(MakeScratchCopy(*mesh));
            // The element to show is the copy's own, found at the same place i as in the original.
            // A failed copy, a missing layer and a missing element all end as a null `copied`.
            FbxLayer* copyLayer = scratch ? scratch->GetLayerOfType(i, eFbxLayerElementSmoothing, false) : nullptr;
            auto* copied = copyLayer ? static_cast<FbxLayerElementSmoothing*>(
                                           copyLayer->GetLayerElementOfType(eFbxLayerElementSmoothing))
                                     : nullptr;
            if (!copied) {
                // Written unconverted the block would say the wrong thing.
                if (scratch) scratch->Destroy();
                LayerFbx6OutOfMemory(mStatus);
                return;
            }
            FbxGeometryConverter converter(mManager);
            // More than 32 groups, or no room: the copy keeps the groups, and
            // the flags say smooth wherever a group is set.
            (void)converter.ComputeEdgeSmoothingFromSmoothingGroups(scratch, i);
            // `shown` now points into the copy, which therefore has to live until the block is
            // written.
            shown = copied;
        }
        // The map gets the scene's element and not the copy's, since WriteLayers is given the
        // scene's geometry and never sees the copy.
        LayerFbx6Begin(file, mStatus, map, *element, FbxLayerElement::NonTextureNames[eFbxLayerElementSmoothing],
                       typedIndex, older ? kLayerFbx6Version : kLayerFbx6NewerSmoothingVersion, *shown);
        {
            FbxLockedLayerValues<int> values(shown->GetDirectArray());
            file.FieldWriteBegin("Smoothing");
            for (int v = 0; v < values.Count(); ++v) {
                const int value = values.Data()[v];
                // In the older form a value counts just as set or not set: 6 is written as 1, and
                // 0 stays 0. The newer form writes 6 unchanged.
                file.FieldWriteInt(older ? (value != 0 ? 1 : 0) : value);
            }
            file.FieldWriteEnd();
        }
        LayerFbx6End(file);
        // The view of the copy's values ended with the scope above, so nothing still reads the
        // copy when it is destroyed. Without a conversion the pointer is null.
        if (scratch) scratch->Destroy();
    });
}

// One element can carry several arrays, each with its own data type and name. Each becomes a
// "UserDataArray" block, and they share the one index array written after them.
void FbxWriterFbx6Impl::WriteLayerElementUserData(FbxLayerContainer* geometry, FbxPointerMap& map) {
    FbxFieldFile& file = *mFieldFile;
    LayerFbx6EachOfType<FbxLayerElementUserData>(
        *this, mStatus, geometry, map, eFbxLayerElementUserData, kLayerFbx6Version, LayerFbx6Always,
        [&](FbxLayerElementUserData& element) {
            file.FieldWriteNamedInt("UserDataId", element.GetId());
            for (int j = 0; j < element.GetDirectArrayCount(); ++j) {
                // Either name may be null and is then written as an empty string, so both fields
                // are present for each array.
                const char* typeName = element.GetDataType(j).GetName();
                const char* dataName = element.GetDataName(j);
                file.FieldWriteBegin("UserDataArray");
                file.FieldWriteBlockBegin();
                file.FieldWriteNamedString("UserDataType", typeName ? typeName : "");
                file.FieldWriteNamedString("UserDataName", dataName ? dataName : "");
                // The field is opened even when LayerFbx6UserDataValues adds nothing, as for a
                // data type it has no case for. The type and name of such an array are still kept.
                file.FieldWriteBegin("UserData");
                LayerFbx6UserDataValues(file, element, j);
                file.FieldWriteEnd();
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            }
            if (element.GetReferenceMode() == FbxLayerElement::eIndexToDirect)
                LayerFbx6Ints(file, "UserDataIndex", element.GetIndexArray());
        });
}

// The flags come from the direct array in any reference mode, and no index field is written.
void FbxWriterFbx6Impl::WriteLayerElementVisibility(FbxLayerContainer* geometry, FbxPointerMap& map) {
    LayerFbx6EachOfType<FbxLayerElementVisibility>(
        *this, mStatus, geometry, map, eFbxLayerElementVisibility, kLayerFbx6Version, LayerFbx6Always,
        [&](FbxLayerElementVisibility& element) { LayerFbx6Bools(*mFieldFile, "Visibility", element.GetDirectArray()); });
}

// Edge and vertex creases share one element class and are told apart by the type constant, which
// also picks the block name and the run of typed indices.
void FbxWriterFbx6Impl::WriteLayerElementEdgeCrease(FbxLayerContainer* geometry, FbxPointerMap& map) {
    LayerFbx6EachOfType<FbxLayerElementCrease>(
        *this, mStatus, geometry, map, eFbxLayerElementEdgeCrease, kLayerFbx6CreaseVersion, LayerFbx6Always,
        [&](FbxLayerElementCrease& element) { LayerFbx6Doubles(*mFieldFile, "EdgeCrease", element.GetDirectArray()); });
}

void FbxWriterFbx6Impl::WriteLayerElementVertexCrease(FbxLayerContainer* geometry, FbxPointerMap& map) {
    LayerFbx6EachOfType<FbxLayerElementCrease>(
        *this, mStatus, geometry, map, eFbxLayerElementVertexCrease, kLayerFbx6CreaseVersion, LayerFbx6Always,
        [&](FbxLayerElementCrease& element) {
            LayerFbx6Doubles(*mFieldFile, "VertexCrease", element.GetDirectArray());
        });
}

// Holes carry version 100 like the creases and, like visibility, write a 0 or 1 per direct value.
void FbxWriterFbx6Impl::WriteLayerElementHole(FbxLayerContainer* geometry, FbxPointerMap& map) {
    LayerFbx6EachOfType<FbxLayerElementHole>(
        *this, mStatus, geometry, map, eFbxLayerElementHole, kLayerFbx6CreaseVersion, LayerFbx6Always,
        [&](FbxLayerElementHole& element) { LayerFbx6Bools(*mFieldFile, "Hole", element.GetDirectArray()); });
}

}  // namespace orvan
