#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/vector.h"
#include "geometry/layer_element_array.h"
#include "object/data_type.h"
#include "object/value_types.h"

namespace orvan {

class FbxLayerContainer;
class FbxStream;
class FbxSurfaceMaterial;
class FbxTexture;

/// The kinds of layer element: 1 to 13 the per-component data, 14 to 30 the
/// seventeen texture channels (14 diffuse).
enum FbxLayerElementType : int32_t {
    eFbxLayerElementUnknown = 0,
    eFbxLayerElementNormal = 1,
    eFbxLayerElementBinormal = 2,
    eFbxLayerElementTangent = 3,
    eFbxLayerElementMaterial = 4,
    eFbxLayerElementPolygonGroup = 5,
    eFbxLayerElementUV = 6,
    eFbxLayerElementVertexColor = 7,
    eFbxLayerElementSmoothing = 8,
    eFbxLayerElementVertexCrease = 9,
    eFbxLayerElementEdgeCrease = 10,
    eFbxLayerElementHole = 11,
    eFbxLayerElementUserData = 12,
    eFbxLayerElementVisibility = 13,
    eFbxLayerElementTextureDiffuse = 14,
    eFbxLayerElementTextureVectorDisplacement = 30
};

constexpr int kFbxLayerElementLastNonTexture = 13;
constexpr int kFbxTextureChannelFirst = 14;
constexpr int kFbxTextureChannelLast = 30;
constexpr int kFbxTextureChannelCount = 17;

inline bool FbxIsTextureChannel(int type) { return type >= kFbxTextureChannelFirst && type <= kFbxTextureChannelLast; }

/// The base of every layer element: how its values map onto the geometry
/// and how they are referenced, a name, a registered data type (borrowed)
/// and the container that owns it. Elements are made by their creation
/// functions and end only through Destroy.
class FbxLayerElement {
public:
    enum MappingInformationType : int32_t {
        eNone = 0,
        eByControlPoint = 1,
        eByPolygonVertex = 2,
        eByPolygon = 3,
        eByEdge = 4,
        eAllSame = 5
    };
    enum ReferenceInformationType : int32_t { eDirect = 0, eIndex = 1, eIndexToDirect = 2 };

    /// The names files use: for types 0 to 13 (0 has none), for the texture
    /// and UV elements of each channel, and the material property and the
    /// data type of each channel.
    static const char* const NonTextureNames[kFbxLayerElementLastNonTexture + 1];
    static const char* const TextureNames[kFbxTextureChannelCount];
    static const char* const TextureUVNames[kFbxTextureChannelCount];
    static const char* const* const TextureChannelNames;
    static const FbxDataType* const TextureDataTypes[kFbxTextureChannelCount];
    /// "NoMappingInformation", "ByVertice", ... and "Direct", "Index",
    /// "IndexToDirect".
    static const char* const MappingNames[6];
    static const char* const ReferenceNames[3];

    virtual bool Clear() { return true; }
    virtual ~FbxLayerElement();
    FbxLayerElement(const FbxLayerElement&) = delete;
    FbxLayerElement& operator=(const FbxLayerElement&) = delete;
    /// Moves the element from its former owner's list of elements to the new
    /// owner's; `instance` matters to material elements only.
    virtual void SetOwner(FbxLayerContainer* owner, int instance = 0);
    /// Bytes of the values and indices.
    virtual int MemorySize() const { return 0; }
    /// The raw record of the element: only meaningful in this process (pointer
    /// values are written as they are).
    virtual bool ContentWriteTo(FbxStream& stream) const;
    virtual bool ContentReadFrom(FbxStream& stream);

    MappingInformationType GetMappingMode() const { return mMappingMode; }
    void SetMappingMode(MappingInformationType mode) { mMappingMode = mode; }
    ReferenceInformationType GetReferenceMode() const { return mReferenceMode; }
    void SetReferenceMode(ReferenceInformationType mode) { mReferenceMode = mode; }
    const char* GetName() const { return mName.Buffer(); }
    void SetName(const char* name) { mName = name; }
    const FbxDataType& GetType() const { return mDataType; }
    void SetType(const FbxDataType& type) { mDataType = type; }
    FbxLayerContainer* GetOwner() const { return mOwner; }

    /// Leaves the owner's list, runs the destructor and frees the element.
    void Destroy();

    /// Re-expresses the element's index array for `newMapping`; only a
    /// by-polygon element on a mesh going by polygon vertex is supported.
    /// 1 when done (or nothing to do), -1 when not supported, 0 for a missing
    /// element, index array or a non-mesh owner.
    static int RemapIndexArrayTo(FbxLayerElement* element, MappingInformationType newMapping,
                                 FbxLayerElementArrayTemplate<int>* indexArray);

    /// Whether raw direct values read from a stream may be taken: pointer
    /// values must name live objects of the owner's manager of the element's
    /// class. Plain values are always accepted.
    virtual bool AcceptReadValues(const void* values, int count) const {
        (void)values;
        (void)count;
        return true;
    }

protected:
    FbxLayerElement();
    /// SetOwner that answers whether the owner could list the element.
    bool Attach(FbxLayerContainer* owner, int instance);
    /// The mapping, reference and name part of the record.
    bool WriteBase(FbxStream& stream) const;
    bool ReadBase(FbxStream& stream);

    MappingInformationType mMappingMode;
    ReferenceInformationType mReferenceMode;
    FbxString mName;
    FbxDataType mDataType;
    FbxLayerContainer* mOwner;
};

/// Writes and reads the raw bytes of an array as the element records hold
/// them: the count, then the values.
bool FbxLayerArrayWrite(FbxStream& stream, FbxLayerElementArray& array);
/// Reads what FbxLayerArrayWrite wrote; the array takes the values only when
/// all of them were read and `validator` (when given) accepts them. A
/// negative count or one whose bytes do not fit a 32-bit size fails; the
/// values are read in growing pieces, so a large count costs memory only as
/// far as the stream has data.
bool FbxLayerArrayRead(FbxStream& stream, FbxLayerElementArray& array, const FbxLayerElement* validator);

/// A layer element whose direct array holds values of T and whose index
/// array holds ints. Both arrays are owned and exist from AllocateArrays on.
template <typename T>
class FbxLayerElementTemplate : public FbxLayerElement {
public:
    using ArrayType = FbxLayerElementArrayTemplate<T>;

    ~FbxLayerElementTemplate() override {
        FbxDestroyAndFree(mDirectArray);
        FbxDestroyAndFree(mIndexArray);
    }

    ArrayType& GetDirectArray() const { return *mDirectArray; }
    FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return *mIndexArray; }

    /// Empties both arrays; true when either ended with success.
    bool Clear() override {
        mDirectArray->Clear();
        const bool direct = mDirectArray->GetStatus() == eFbxLayerArraySuccess;
        mIndexArray->Clear();
        return direct || mIndexArray->GetStatus() == eFbxLayerArraySuccess;
    }
    int MemorySize() const override {
        return static_cast<int>(mDirectArray->RawCount() * sizeof(T) + mIndexArray->RawCount() * sizeof(int32_t));
    }
    bool ContentWriteTo(FbxStream& stream) const override {
        return FbxLayerArrayWrite(stream, *mDirectArray) && FbxLayerArrayWrite(stream, *mIndexArray) &&
               WriteBase(stream);
    }
    bool ContentReadFrom(FbxStream& stream) override {
        return FbxLayerArrayRead(stream, *mDirectArray, this) && FbxLayerArrayRead(stream, *mIndexArray, nullptr) &&
               ReadBase(stream);
    }

    /// Makes both arrays; false when memory runs out.
    virtual bool AllocateArrays() {
        if (!mDirectArray) mDirectArray = FbxConstructNew<ArrayType>();
        if (!mIndexArray) mIndexArray = FbxConstructNew<FbxLayerElementArrayTemplate<int>>();
        return mDirectArray && mIndexArray && mDirectArray->GetStorage() && mIndexArray->GetStorage();
    }

    /// The other's values when it references them directly, its indices when
    /// it uses them, then its modes; name, type and owner stay.
    void Assign(const FbxLayerElementTemplate& other) {
        if (&other == this) return;
        const ReferenceInformationType reference = other.GetReferenceMode();
        if (reference == eDirect || reference == eIndexToDirect) mDirectArray->Assign(*other.mDirectArray);
        if (reference == eIndex || reference == eIndexToDirect) mIndexArray->Assign(*other.mIndexArray);
        mMappingMode = other.mMappingMode;
        mReferenceMode = other.mReferenceMode;
    }

protected:
    FbxLayerElementTemplate() : mDirectArray(nullptr), mIndexArray(nullptr) {}

    ArrayType* mDirectArray;
    FbxLayerElementArrayTemplate<int>* mIndexArray;
};

class FbxLayerElementNormal : public FbxLayerElementTemplate<FbxVector4> {};
class FbxLayerElementBinormal : public FbxLayerElementTemplate<FbxVector4> {};
class FbxLayerElementTangent : public FbxLayerElementTemplate<FbxVector4> {};
class FbxLayerElementPolygonGroup : public FbxLayerElementTemplate<int> {};
class FbxLayerElementSmoothing : public FbxLayerElementTemplate<int> {};
class FbxLayerElementUV : public FbxLayerElementTemplate<FbxVector2> {};
class FbxLayerElementVertexColor : public FbxLayerElementTemplate<FbxColor> {};
class FbxLayerElementCrease : public FbxLayerElementTemplate<double> {};
class FbxLayerElementHole : public FbxLayerElementTemplate<bool> {};
class FbxLayerElementVisibility : public FbxLayerElementTemplate<bool> {};

/// The direct array of material elements: its values follow the material
/// connections of the node the element's container is the instance-th
/// attribute of. Locking fills an empty array from the node's materials;
/// ending a write lock makes the node's materials follow the array.
class FbxLayerElementMaterialArray : public FbxLayerElementArrayTemplate<FbxSurfaceMaterial*> {
public:
    FbxLayerElementMaterialArray();
    void SetMirror(FbxLayerContainer* container, int instance);
};

/// Per-polygon material assignments, mirrored into the node's materials.
class FbxLayerElementMaterial : public FbxLayerElementTemplate<FbxSurfaceMaterial*> {
public:
    void SetOwner(FbxLayerContainer* owner, int instance = 0) override;
    bool AllocateArrays() override;
    /// SetOwner with the current owner and the new instance.
    virtual void SetInstance(int instance) { SetOwner(mOwner, instance); }
    bool AcceptReadValues(const void* values, int count) const override;
};

/// How a texture element blends over the layers below it.
enum FbxLayerElementBlendMode : int32_t {
    eFbxBlendTranslucent = 0,
    eFbxBlendNormal = 5,
    eFbxBlendMaxBlend = 31
};

/// The textures of one channel, with a blend mode and an alpha.
class FbxLayerElementTexture : public FbxLayerElementTemplate<FbxTexture*> {
public:
    FbxLayerElementTexture() : mBlendMode(eFbxBlendTranslucent), mAlpha(1.0) { mReferenceMode = eIndexToDirect; }

    int MemorySize() const override { return FbxLayerElementTemplate::MemorySize() + 12; }
    FbxLayerElementBlendMode GetBlendMode() const { return mBlendMode; }
    void SetBlendMode(FbxLayerElementBlendMode mode) { mBlendMode = mode; }
    double GetAlpha() const { return mAlpha; }
    void SetAlpha(double alpha) { mAlpha = alpha; }
    /// The text files store for a blend mode; "Normal" for unknown values.
    static const char* GetBlendModeName(int mode);
    bool AcceptReadValues(const void* values, int count) const override;

private:
    FbxLayerElementBlendMode mBlendMode;
    double mAlpha;
};

/// Creation of each element kind with `owner` and `name`: the kind's data
/// type, both arrays, then listed by the owner. Null when memory runs out.
FbxLayerElementNormal* CreateLayerElementType1(FbxLayerContainer* owner, const char* name);
FbxLayerElementBinormal* CreateLayerElementType2(FbxLayerContainer* owner, const char* name);
FbxLayerElementTangent* CreateLayerElementType3(FbxLayerContainer* owner, const char* name);
FbxLayerElementMaterial* CreateLayerElementType4(FbxLayerContainer* owner, const char* name);
FbxLayerElementPolygonGroup* CreateLayerElementType5(FbxLayerContainer* owner, const char* name);
FbxLayerElementUV* CreateLayerElementType6(FbxLayerContainer* owner, const char* name);
FbxLayerElementVertexColor* CreateLayerElementType7(FbxLayerContainer* owner, const char* name);
FbxLayerElementSmoothing* CreateLayerElementType8(FbxLayerContainer* owner, const char* name);
FbxLayerElementCrease* CreateLayerElementCrease(FbxLayerContainer* owner, const char* name);
FbxLayerElementHole* CreateLayerElementType11(FbxLayerContainer* owner, const char* name);
FbxLayerElementVisibility* CreateLayerElementType13(FbxLayerContainer* owner, const char* name);
FbxLayerElementTexture* CreateLayerElementTexture(FbxLayerContainer* owner, const char* name);

}  // namespace orvan
