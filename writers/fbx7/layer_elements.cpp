// Layer elements and "Layer" blocks: the per-component data that ends every
// geometry, one block per element and one "Layer" block per non-empty layer
// naming its elements by type and typed index.

#include <cstddef>
#include <cstdint>

#include "core/pointer_map.h"
#include "core/vector.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/deformer.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/layer_element_array.h"
#include "geometry/layer_element_user_data.h"
#include "geometry/mesh.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "object/data_type.h"
#include "object/value_types.h"
#include "writers/common/array_sources.h"
#include "writers/common/layer_element_fields.h"
#include "writers/common/mesh_checks.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {

namespace {

// Writes the elements of a geometry and then its layers, in two steps joined by one pointer map.
// An element writer opens a block, enters the element's address with its typed index in the map,
// and writes the arrays. WriteLayers comes after them and hands the map to FbxWriteLayerBlocks,
// which finds the indices there, so an element written later could not be named. Every kind except
// UVs runs through WriteElementsOfType, with a filter that picks elements and a callback that
// writes their arrays; UVs number their blocks in a loop of their own.
constexpr int kLayerElementVersion = 101;
constexpr int kLayerElementVersionW = 102;  // normals, binormals, tangents with their W arrays
constexpr int kSmoothingVersion = 102;
constexpr int kGeometryVersion = 124;
constexpr int kFirstVersionWithW = 201400;

/// Any array read as ints (a converted copy when it holds another type).
class LockedInts {
public:
    // An empty array is not locked, and a lock that gives no data sets the count back to 0. A
    // count above 0 therefore means Data() is not null, which lets callers test the count alone.
    explicit LockedInts(FbxLayerElementArray& array) : mArray(array) {
        mCount = array.GetCount();
        if (mCount > 0) mData = array.GetLocked(eFbxLayerArrayReadLock, kFbxTypeInteger);
        if (!mData) mCount = 0;
    }
    // Releases with the same type the lock asked for, and does nothing when no lock was obtained.
    // A pointer from Data() to a converted copy must not be used past this point.
    ~LockedInts() {
        if (mData) mArray.Release(&mData, kFbxTypeInteger);
    }
    // A copied object would release the same lock a second time.
    LockedInts(const LockedInts&) = delete;
    LockedInts& operator=(const LockedInts&) = delete;

    int Count() const { return mCount; }
    const int32_t* Data() const { return static_cast<const int32_t*>(mData); }
    /// The array's own values, not a converted copy that the release frees.
    bool InPlace() const {
        // A conversion lands in a buffer of its own, so its address differs from the storage's
        // values. Equal addresses mean that the array already held ints.
        return mData && mArray.GetStorage() && mData == mArray.GetStorage()->Values();
    }

private:
    // Held by reference, so the array has to outlive this object, whose destructor still calls it.
    FbxLayerElementArray& mArray;
    void* mData = nullptr;
    int mCount = 0;
};

/// The values of a typed element array, lent in place: they stay put until
/// the body's objects are written, so the file layer may read them later.
void WriteDoubles(FbxFieldFile& file, const char* name, int count, const double* data, int perElement,
                  int stride = 0) {
    // Returns before the field is begun, so a missing array leaves no name without values behind.
    if (count <= 0 || !data) return;
    file.FieldWriteBegin(name);
    // The stride is the distance in bytes from one element to the next, while perElement says how
    // many doubles to take there. With three doubles and the stride of a four-double vector, the
    // fourth is skipped without a copy being made.
    file.FieldWriteKeptArrayDouble(count, data, perElement, stride);
    file.FieldWriteEnd();
}

/// A named array of bool or double values; no field for an empty array.
void WriteNamedValues(FbxWriter7Impl& writer, const char* name, FbxLayerElementArray& array,
                      bool (FbxWriter7Impl::*write)(const char*, FbxLayerElementArray&)) {
    if (array.GetCount() > 0) (void)(writer.*write)(name, array);  // false only for no values
}

/// The opening of every element block, up to its arrays; the element joins
/// the map under its typed index.
void BeginElementBlock(FbxWriter7Impl& writer, FbxPointerMap& map, const char* blockName, int typedIndex,
                       int version, const FbxLayerElement& element) {
    // Without memory the block is still written; its "Layer" entry reads 0.
    if (!map.Add(reinterpret_cast<uintptr_t>(&element),
                 static_cast<uintptr_t>(static_cast<uint32_t>(typedIndex))))
        writer.ReportOutOfMemory();
    // Leaves the block open: the arrays written next land inside it, and EndElementBlock has to
    // follow on every path.
    FbxBeginLayerElementBlock(*writer.mFieldFile, blockName, typedIndex, version, element);
}

// Closes what BeginElementBlock opened, the inner block before the field that holds it.
void EndElementBlock(FbxFieldFile& file) {
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

/// The common loop of the element kinds 1 to 13: the i-th layer holding an
/// element of `type` gives typed index i, also when `filter` turns the
/// element down and no block is written for it; an element short of its
/// values takes no index at all.
template <typename Element, typename Filter, typename Arrays>
void WriteElementsOfType(FbxWriter7Impl& writer, FbxGeometry* geometry, FbxPointerMap& map, int type,
                         int version, Filter filter, Arrays arrays) {
    FbxVisitWholeLayerElements(*geometry, type, [&](FbxLayerElement& element, int typedIndex) {
        // The typed index was given out before this test, so a refused element leaves a gap and
        // does not enter the map. With three elements of which the second is refused, the blocks
        // carry 0 and 2.
        if (!filter(element)) return;
        BeginElementBlock(writer, map, FbxLayerElement::NonTextureNames[type], typedIndex, version, element);
        // The cast is unchecked: the Element argument must be the class that layers hold for
        // `type`, or the callback reads the wrong members.
        arrays(static_cast<Element&>(element));
        EndElementBlock(*writer.mFieldFile);
    });
}

// For kinds that are written in any reference mode.
bool Always(const FbxLayerElement&) {
    return true;
}
// For materials and polygon groups, whose blocks take their values from the index array; a direct
// element is passed over.
bool NotDirect(const FbxLayerElement& e) {
    return e.GetReferenceMode() != FbxLayerElement::eDirect;
}
// For colors, whose values come from the direct array; an element in plain index mode is passed
// over.
bool NotIndex(const FbxLayerElement& e) {
    return e.GetReferenceMode() != FbxLayerElement::eIndex;
}

/// Normals, binormals and tangents: x, y, z of every vector, with the newer
/// version also their w in an array of its own, then the indices.
template <typename Element>
void WriteVectorElements(FbxWriter7Impl& writer, FbxGeometry* geometry, FbxPointerMap& map, int type,
                         const char* name, const char* nameW, const char* nameIndex) {
    // Decides both the block version and the W arrays, so the two agree: a target of 201100 gives
    // version 101 without W, a target of 201400 gives 102 with it.
    const bool withW = writer.GetTargetVersionNumber() >= kFirstVersionWithW;
    const int version = withW ? kLayerElementVersionW : kLayerElementVersion;
    FbxFieldFile& file = *writer.mFieldFile;
    WriteElementsOfType<Element>(writer, geometry, map, type, version, Always, [&](Element& element) {
        {
            // The inner scope ends the lock on the direct array before the index array gets
            // locked.
            FbxLockedLayerValues<FbxVector4> vectors(element.GetDirectArray());
            const int count = vectors.Count();
            // Takes three doubles and steps over the fourth. Two vectors give x0 y0 z0 x1 y1 z1
            // here, and w0 w1 in the W array. The count is tested first because element 0 of an
            // empty array must not be touched.
            WriteDoubles(file, name, count, count > 0 ? vectors.Data()[0].mData : nullptr, 3,
                         static_cast<int>(sizeof(FbxVector4)));
            // The w values are read in place, one double every vector.
            if (withW && count > 0)
                WriteDoubles(file, nameW, count, &vectors.Data()[0].mData[3], 1,
                             static_cast<int>(sizeof(FbxVector4)));
        }
        // Covers both indexed modes, unlike colors and UVs, which write their indices for
        // eIndexToDirect alone.
        if (element.GetReferenceMode() != FbxLayerElement::eDirect)
            writer.WriteLayerElementIndexArray(nameIndex, element.GetIndexArray());
    });
}

}  // namespace

// Writes nothing for a null geometry. The callers in the NURBS, curve and line writers place this
// call among their own fields, so whatever is added here shows up inside all those objects as
// well.
void FbxWriter7Impl::WriteGeometryLayers(FbxGeometry* geometry) {
    if (!geometry) return;
    mFieldFile->FieldWriteNamedInt("GeometryVersion", kGeometryVersion);
    // Made anew for every geometry, as the typed indices start again from 0 with each.
    FbxPointerMap map(20);
    const FbxNodeAttributeType type = geometry->GetAttributeType();
    // Other geometries get material elements alone. Elements of the remaining kinds on them are
    // neither written nor entered in the map.
    if (type == eFbxAttributeMesh) {
        WriteLayerElementNormals(geometry, map);
        WriteLayerElementBinormals(geometry, map);
        WriteLayerElementTangents(geometry, map);
        WriteLayerElementPolygonGroups(geometry, map);
        WriteLayerElementColors(geometry, map);
        WriteLayerElementUVs(geometry, map);
        WriteLayerElementSmoothing(geometry, map);
        WriteLayerElementUserData(geometry, map);
        WriteLayerElementVisibility(geometry, map);
        WriteLayerElementEdgeCrease(geometry, map);
        WriteLayerElementVertexCrease(geometry, map);
        WriteLayerElementHoles(geometry, map);
    }
    WriteLayerElementMaterials(geometry, map);
    WriteLayers(geometry, map);
    // Files of that version keep the first target shape of every channel
    // inside the geometry.
    if (GetTargetVersionNumber() == 201100 && type != eFbxAttributeTrimNurbsSurface)
        FbxVisitFirstTargetShapes(*geometry, [](void* writer, FbxShape* shape) {
            // The callback captures nothing and gets the writer back through the void pointer
            // passed as `this` below, so the cast has to name this very class.
            static_cast<FbxWriter7Impl*>(writer)->WriteShape(shape);
        }, this);
}

void FbxWriter7Impl::WriteLayerElementNormals(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteVectorElements<FbxLayerElementNormal>(*this, geometry, map, eFbxLayerElementNormal, "Normals",
                                               "NormalsW", "NormalsIndex");
}

void FbxWriter7Impl::WriteLayerElementBinormals(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteVectorElements<FbxLayerElementBinormal>(*this, geometry, map, eFbxLayerElementBinormal, "Binormals",
                                                 "BinormalsW", "BinormalsIndex");
}

void FbxWriter7Impl::WriteLayerElementTangents(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteVectorElements<FbxLayerElementTangent>(*this, geometry, map, eFbxLayerElementTangent, "Tangents",
                                                "TangentsW", "TangentsIndex");
}

void FbxWriter7Impl::WriteLayerElementMaterials(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteElementsOfType<FbxLayerElementMaterial>(
        *this, geometry, map, eFbxLayerElementMaterial, kLayerElementVersion, NotDirect,
        [&](FbxLayerElementMaterial& element) {
            // Stays locked to the end of the callback, because the source made below is built on
            // this data and is read while the array is written.
            LockedInts indices(element.GetIndexArray());
            // This leaves the callback alone. The block is already open and WriteElementsOfType
            // still closes it, so the element keeps its block and its index but has no "Materials"
            // field.
            if (indices.Count() <= 0) return;  // an AllSame element without indices has no value to give
            const bool allSame = element.GetMappingMode() == FbxLayerElement::eAllSame;
            // An index past the node's materials is written as no material.
            const FbxMaterialIndexSource values(indices.Data(), FbxGeometryMaterialCount(*geometry));
            mFieldFile->FieldWriteBegin("Materials");
            // An AllSame element writes one value however many indices it holds: 500 entries still
            // give an array of 1. The test above makes sure that the first entry exists.
            mFieldFile->FieldWriteArrayInt(allSame ? 1 : indices.Count(), values);
            mFieldFile->FieldWriteEnd();
        });
}

void FbxWriter7Impl::WriteLayerElementPolygonGroups(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteElementsOfType<FbxLayerElementPolygonGroup>(
        *this, geometry, map, eFbxLayerElementPolygonGroup, kLayerElementVersion, NotDirect,
        [&](FbxLayerElementPolygonGroup& element) {
            // The group numbers are the index array itself, so no array of values goes with them.
            WriteLayerElementIndexArray("PolygonGroup", element.GetIndexArray());
        });
}

void FbxWriter7Impl::WriteLayerElementColors(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteElementsOfType<FbxLayerElementVertexColor>(
        *this, geometry, map, eFbxLayerElementVertexColor, kLayerElementVersion, NotIndex,
        [&](FbxLayerElementVertexColor& element) {
            {
                // Colors are read as four doubles starting at mRed, which relies on the channels
                // lying next to each other in FbxColor.
                FbxLockedLayerValues<FbxColor> colors(element.GetDirectArray());
                WriteDoubles(*mFieldFile, "Colors", colors.Count(),
                             colors.Count() > 0 ? &colors.Data()[0].mRed : nullptr, 4,
                             static_cast<int>(sizeof(FbxColor)));
            }
            // The filter has turned eIndex down, so what remains is eDirect, which needs no
            // indices, and eIndexToDirect.
            if (element.GetReferenceMode() == FbxLayerElement::eIndexToDirect)
                WriteLayerElementIndexArray("ColorIndex", element.GetIndexArray());
        });
}

void FbxWriter7Impl::WriteLayerElementUVs(FbxGeometry* geometry, FbxPointerMap& map) {
    // One running typed index over every channel, advanced by each block.
    int typedIndex = 0;
    // Channels form the outer loop, so the typed index follows the channel first and the layer
    // second. If two layers hold sets in the first channel and layer 0 also holds one in the next,
    // they get 0, 1 and 2, with layer 0 owning 0 and 2.
    for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel) {
        for (int l = 0; l < geometry->GetLayerCount(); ++l) {
            FbxLayer* layer = geometry->GetLayer(l);
            FbxLayerElementUV* uvs = layer ? layer->GetUVs(channel) : nullptr;
            // A set passed over here takes no index, so UV indices run without gaps, unlike those
            // of elements refused by a filter in WriteElementsOfType.
            if (!uvs || !FbxIsWrittenUVSet(*geometry, channel, *uvs)) continue;
            // The name table starts at the first texture channel, so the channel number is shifted
            // to make that channel entry 0.
            BeginElementBlock(*this, map, FbxLayerElement::TextureUVNames[channel - kFbxTextureChannelFirst],
                              typedIndex, kLayerElementVersion, *uvs);
            {
                FbxLockedLayerValues<FbxVector2> values(uvs->GetDirectArray());
                WriteDoubles(*mFieldFile, "UV", values.Count(),
                             values.Count() > 0 ? values.Data()[0].mData : nullptr, 2,
                             static_cast<int>(sizeof(FbxVector2)));
            }
            if (uvs->GetReferenceMode() == FbxLayerElement::eIndexToDirect)
                WriteLayerElementIndexArray("UVIndex", uvs->GetIndexArray());
            EndElementBlock(*mFieldFile);
            // Advanced after the block, so the map and the block have both used the same number.
            ++typedIndex;
        }
    }
}

void FbxWriter7Impl::WriteLayerElementSmoothing(FbxGeometry* geometry, FbxPointerMap& map) {
    // Smoothing goes by polygon or by edge, with the flags themselves.
    auto filter = [](const FbxLayerElement& e) {
        // An element with another mapping, or with a reference mode other than direct, gets no
        // block but still uses up its typed index.
        const auto mapping = e.GetMappingMode();
        return (mapping == FbxLayerElement::eByPolygon || mapping == FbxLayerElement::eByEdge) &&
               e.GetReferenceMode() == FbxLayerElement::eDirect;
    };
    WriteElementsOfType<FbxLayerElementSmoothing>(
        *this, geometry, map, eFbxLayerElementSmoothing, kSmoothingVersion, filter,
        [&](FbxLayerElementSmoothing& element) {
            // Passes the direct array to the function otherwise used for indices: it writes any
            // array as ints, converting where the type differs.
            WriteLayerElementIndexArray("Smoothing", element.GetDirectArray());
        });
}

void FbxWriter7Impl::WriteLayerElementUserData(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteElementsOfType<FbxLayerElementUserData>(
        *this, geometry, map, eFbxLayerElementUserData, kLayerElementVersion, Always,
        [&](FbxLayerElementUserData& element) {
            FbxFieldFile& file = *mFieldFile;
            file.FieldWriteNamedInt("UserDataId", element.GetId());
            // One element can carry several value arrays of different types. Each becomes a
            // "UserDataArray" block with its type, its name and, where there are values, its data.
            const int channels = element.GetDirectArrayCount();
            for (int k = 0; k < channels; ++k) {
                const FbxDataType dataType = element.GetDataType(k);
                const char* typeName = dataType.GetName();
                file.FieldWriteBegin("UserDataArray");
                file.FieldWriteBlockBegin();
                file.FieldWriteNamedString("UserDataType", typeName ? typeName : "");
                file.FieldWriteNamedString("UserDataName", element.GetDataName(k));
                // The data type selects the typed getter. When that returns null or the array is
                // empty, the block still stands with type and name but without "UserData".
                switch (dataType.GetType()) {
                    case kFbxTypeBool:
                        if (FbxLayerElementArrayTemplate<bool>* values = element.GetDirectArrayBool(k))
                            WriteNamedValues(*this, "UserData", *values,
                                             &FbxWriter7Impl::WriteLayerElementBoolArray);
                        break;
                    case kFbxTypeInteger:
                        // Needs no count test here, since WriteLayerElementIndexArray skips an
                        // empty array itself.
                        if (FbxLayerElementArrayTemplate<int>* values = element.GetDirectArrayInt(k))
                            WriteLayerElementIndexArray("UserData", *values);
                        break;
                    case kFbxTypeFloat:
                        if (FbxLayerElementArrayTemplate<float>* values = element.GetDirectArrayFloat(k)) {
                            // The float function writes values without a field name, so the field
                            // is opened here, and the test keeps an empty array from leaving a
                            // bare "UserData" field.
                            if (values->GetCount() > 0) {
                                file.FieldWriteBegin("UserData");
                                (void)WriteLayerElementFloatValues(*values);  // false only for no values
                                file.FieldWriteEnd();
                            }
                        }
                        break;
                    case kFbxTypeNumber:
                        if (FbxLayerElementArrayTemplate<double>* values = element.GetDirectArrayDouble(k))
                            WriteNamedValues(*this, "UserData", *values,
                                             &FbxWriter7Impl::WriteLayerElementDoubleArray);
                        break;
                    default:
                        break;  // other data types carry no values in files
                }
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            }
            // Written once, after the channel blocks and outside them: a single index array serves
            // all channels of the element.
            if (element.GetReferenceMode() == FbxLayerElement::eIndexToDirect)
                WriteLayerElementIndexArray("UserDataIndex", element.GetIndexArray());
        });
}

// Takes the direct array in every reference mode and writes no index array; creases and holes do
// the same.
void FbxWriter7Impl::WriteLayerElementVisibility(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteElementsOfType<FbxLayerElementVisibility>(
        *this, geometry, map, eFbxLayerElementVisibility, kLayerElementVersion, Always,
        [&](FbxLayerElementVisibility& element) {
            WriteNamedValues(*this, "Visibility", element.GetDirectArray(),
                             &FbxWriter7Impl::WriteLayerElementBoolArray);
        });
}

// Edge and vertex creases share one element class. The type constant and the field name tell them
// apart, and each type is numbered on its own.
void FbxWriter7Impl::WriteLayerElementEdgeCrease(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteElementsOfType<FbxLayerElementCrease>(
        *this, geometry, map, eFbxLayerElementEdgeCrease, kLayerElementVersion, Always,
        [&](FbxLayerElementCrease& element) {
            WriteNamedValues(*this, "EdgeCrease", element.GetDirectArray(),
                             &FbxWriter7Impl::WriteLayerElementDoubleArray);
        });
}

void FbxWriter7Impl::WriteLayerElementVertexCrease(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteElementsOfType<FbxLayerElementCrease>(
        *this, geometry, map, eFbxLayerElementVertexCrease, kLayerElementVersion, Always,
        [&](FbxLayerElementCrease& element) {
            WriteNamedValues(*this, "VertexCrease", element.GetDirectArray(),
                             &FbxWriter7Impl::WriteLayerElementDoubleArray);
        });
}

void FbxWriter7Impl::WriteLayerElementHoles(FbxGeometry* geometry, FbxPointerMap& map) {
    WriteElementsOfType<FbxLayerElementHole>(*this, geometry, map, eFbxLayerElementHole, kLayerElementVersion,
                                             Always, [&](FbxLayerElementHole& element) {
                                                 WriteNamedValues(
                                                     *this, "Hole", element.GetDirectArray(),
                                                     &FbxWriter7Impl::WriteLayerElementBoolArray);
                                             });
}

// Writes any element array as ints under the given name. Values that already lie in the array as
// ints are lent to the file layer; converted ones go through the plain call, because their buffer
// ends with the lock when this function returns.
void FbxWriter7Impl::WriteLayerElementIndexArray(const char* name, FbxLayerElementArray& array) {
    LockedInts values(array);
    if (values.Count() <= 0) return;
    mFieldFile->FieldWriteBegin(name);
    if (values.InPlace())
        mFieldFile->FieldWriteKeptArrayInt(values.Count(), values.Data());
    else
        mFieldFile->FieldWriteArrayInt(values.Count(), values.Data());
    mFieldFile->FieldWriteEnd();
}

void FbxWriter7Impl::WriteLayers(FbxGeometry* geometry, FbxPointerMap& map) {
    FbxWriteLayerBlocks(*mFieldFile, *geometry, map, true);
}

}  // namespace orvan
