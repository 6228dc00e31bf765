/*
 * Gives layer elements their names, ownership, binary records and creation, and lets a material
 * element share its materials with a scene node. Creation, attaching and Destroy keep one rule
 * together: an element with an owner is in that owner's list of owned elements. A record is a base
 * part with modes and name, or an array of raw values that is buffered before it reaches its
 * target. The direct array of a material element has its own storage, whose Lock and Unlock
 * exchange materials with the node, so locking has effects outside the array. RemapIndexArrayTo
 * spreads per-polygon indices over polygon corners.
 */
#include "geometry/layer_element.h"

#include <cstring>
#include <limits>

#include "core/alloc.h"
#include "core/file.h"
#include "geometry/layer_container.h"
#include "geometry/mesh.h"
#include "nodes/node.h"
#include "object/object.h"
#include "scene/class_registry.h"
#include "scene/data_type_registry.h"
#include "scene/kit_setup.h"
#include "scene/manager.h"

namespace orvan {

// ---- Tables

const char* const FbxLayerElement::NonTextureNames[kFbxLayerElementLastNonTexture + 1] = {
    "",
    "LayerElementNormal",
    "LayerElementBinormal",
    "LayerElementTangent",
    "LayerElementMaterial",
    "LayerElementPolygonGroup",
    "LayerElementUV",
    "LayerElementColor",
    "LayerElementSmoothing",
    "LayerElementVertexCrease",
    "LayerElementEdgeCrease",
    "LayerElementHole",
    "LayerElementUserData",
    "LayerElementVisibility"};

// The 17 entries stand in the same channel order as TextureUVNames and TextureDataTypes: entry 0
// is diffuse, entry 16 vector displacement. A channel added or moved in one table has to be added
// or moved in the others too.
const char* const FbxLayerElement::TextureNames[kFbxTextureChannelCount] = {
    "LayerElementTexture",
    "LayerElementDiffuseFactorTextures",
    "LayerElementEmissive_Textures",
    "LayerElementEmissiveFactorTextures",
    "LayerElementAmbientTextures",
    "LayerElementAmbientFactorTextures",
    "LayerElementSpecularTextures",
    "LayerElementSpecularFactorTextures",
    "LayerElementShininessTextures",
    "LayerElementNormalMapTextures",
    "LayerElementBumpTextures",
    "LayerElementTransparentTextures",
    "LayerElementTransparencyFactorTextures",
    "LayerElementReflectionTextures",
    "LayerElementReflectionFactorTextures",
    "LayerElementDisplacementTextures",
    "LayerElementVectorDisplacementTextures"};

const char* const FbxLayerElement::TextureUVNames[kFbxTextureChannelCount] = {
    "LayerElementUV",
    "LayerElementDiffuseFactorUV",
    "LayerElementEmissiveUV",
    "LayerElementEmissiveFactorUV",
    "LayerElementAmbientUV",
    "LayerElementAmbientFactorUV",
    "LayerElementSpecularUV",
    "LayerElementSpecularFactorUV",
    "LayerElementShininessUV",
    "LayerElementNormalMapUV",
    "LayerElementBumpUV",
    "LayerElementTransparentUV",
    "LayerElementTransparencyFactorUV",
    "LayerElementReflectionUV",
    "LayerElementReflectionFactorUV",
    "LayerElementDisplacementUV",
    "LayerElementVectorDisplacementUV"};

// TextureChannelNames is another name for the material table, not a copy. The assertion compares
// the lengths only; that both tables keep the same channel order is up to whoever edits them.
static_assert(kFbxMaterialChannelCount == kFbxTextureChannelCount,
              "one material property per texture channel");
const char* const* const FbxLayerElement::TextureChannelNames = kFbxMaterialChannelNames;

// Holds addresses, not copies, so the table does not depend on the data types being initialized
// before it.
const FbxDataType* const FbxLayerElement::TextureDataTypes[kFbxTextureChannelCount] = {
    &FbxDataTypeDiffuse,
    &FbxDataTypeDiffuseFactor,
    &FbxDataTypeEmissive,
    &FbxDataTypeEmissiveFactor,
    &FbxDataTypeAmbient,
    &FbxDataTypeAmbientFactor,
    &FbxDataTypeSpecular,
    &FbxDataTypeSpecularFactor,
    &FbxDataTypeShininess,
    &FbxDataTypeNormalMap,
    &FbxDataTypeBump,
    &FbxDataTypeTransparent,
    &FbxDataTypeTransparencyFactor,
    &FbxDataTypeReflection,
    &FbxDataTypeReflectionFactor,
    &FbxDataTypeDisplacement,
    &FbxDataTypeVectorDisplacement};

const char* const FbxLayerElement::MappingNames[6] = {
    "NoMappingInformation", "ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
const char* const FbxLayerElement::ReferenceNames[3] = {"Direct", "Index", "IndexToDirect"};

const char* FbxLayerElementTexture::GetBlendModeName(int mode) {
    // "Screen" and "Hardlight" carry a tab: files store them that way.
    static const char* const kNames[] = {
        "Translucent", "Add",          "Modulate",   "Modulate2",   "Over",       "Normal",      "Dissolve",
        "Darken",      "Colorburn",    "Linearburn", "Darkercolor", "Lighten",    "Screen\t",    "Colordodge",
        "Lineardodge", "Lightercolor", "Softlight",  "Hardlight\t", "Vividlight", "Linearlight", "Pinlight",
        "Hardmix",     "Difference",   "Exclusion",  "Subtract",    "Divide",     "Hue",         "Saturation",
        "Color",       "Luminosity",   "Overlay",    "MaxBlend"};
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == eFbxBlendMaxBlend + 1, "one text per blend mode");
    // Modes are used as table positions: 0 gives "Translucent" and 31 "MaxBlend", while -1 or 32
    // falls back to "Normal".
    return mode >= 0 && mode <= eFbxBlendMaxBlend ? kNames[mode] : "Normal";
}

// ---- Base element

FbxLayerElement::FbxLayerElement() : mMappingMode(eNone), mReferenceMode(eDirect), mOwner(nullptr) {}

FbxLayerElement::~FbxLayerElement() = default;

// Leaves the old list before entering the new one, even for the same owner, so the element is not
// listed twice. When the new list cannot grow, mOwner is already set, and the caller has to reset
// it as SetOwner does.
bool FbxLayerElement::Attach(FbxLayerContainer* owner, int instance) {
    (void)instance;
    if (mOwner) mOwner->RemoveOwnedElement(this);
    mOwner = owner;
    return !owner || owner->AddOwnedElement(this) >= 0;
}

// There is no result to test: a caller learns of a failure by comparing GetOwner() with the owner
// it passed, as CreateElement does.
void FbxLayerElement::SetOwner(FbxLayerContainer* owner, int instance) {
    if (!Attach(owner, instance)) mOwner = nullptr;  // unlisted: nobody may think it owns the element
}

// Unlists the element but empties no layer slot, so a slot that still points here must be emptied
// by the caller. The element is gone on return.
void FbxLayerElement::Destroy() {
    if (mOwner) mOwner->RemoveOwnedElement(this);
    mOwner = nullptr;
    FbxDestroyAndFree(this);
}

namespace {

bool WriteInt(FbxStream& stream, int32_t value) {
    return stream.Write(&value, 4) == 4;
}
bool ReadInt(FbxStream& stream, int32_t& value) {
    return stream.Read(&value, 4) == 4;
}

}  // namespace

// Writes three 4-byte integers, then the name without a terminator: a four-letter name makes a
// record of 16 bytes, an empty one 12.
bool FbxLayerElement::WriteBase(FbxStream& stream) const {
    const int32_t length = static_cast<int32_t>(mName.GetLen());
    if (!WriteInt(stream, mMappingMode) || !WriteInt(stream, mReferenceMode) || !WriteInt(stream, length))
        return false;
    return length <= 0 || stream.Write(mName.Buffer(), length) == length;
}

bool FbxLayerElement::ReadBase(FbxStream& stream) {
    int32_t mapping = 0, reference = 0, length = 0;
    if (!ReadInt(stream, mapping) || !ReadInt(stream, reference) || !ReadInt(stream, length)) return false;
    if (length < 0) return false;
    mMappingMode = static_cast<MappingInformationType>(mapping);
    mReferenceMode = static_cast<ReferenceInformationType>(reference);
    // The name arrives in pieces, so a huge length costs memory only as far
    // as the stream really has the bytes.
    FbxString name;
    char piece[256];
    // A length of 600 is read as 256, 256 and 88 bytes. The name is assigned only when complete,
    // so a short read leaves the old one in place.
    for (int32_t left = length; left > 0;) {
        const int32_t chunk =
            left < static_cast<int32_t>(sizeof(piece)) ? left : static_cast<int32_t>(sizeof(piece));
        if (stream.Read(piece, chunk) != chunk) return false;
        const int before = name.GetLen();
        name.AppendBuffer(static_cast<size_t>(chunk), piece);
        // The length is the test for whether the append worked: running out of memory shows as a
        // string that did not grow by the whole piece.
        if (name.GetLen() != before + chunk) return false;
        left -= chunk;
    }
    mName = name;
    return true;
}

bool FbxLayerElement::ContentWriteTo(FbxStream& stream) const {
    return WriteBase(stream);
}
bool FbxLayerElement::ContentReadFrom(FbxStream& stream) {
    return ReadBase(stream);
}

// ---- Array records

bool FbxLayerArrayWrite(FbxStream& stream, FbxLayerElementArray& array) {
    const int32_t count = array.RawCount();
    if (!WriteInt(stream, count)) return false;
    // An empty array is a record of just the count. Returning before the lock also keeps a
    // material array from being filled by its mirror after 0 was written.
    if (count <= 0) return true;
    const size_t bytes = static_cast<size_t>(count) * array.GetStorage()->GetValueSize();
    if (bytes > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    void* values = array.GetLocked(eFbxLayerArrayReadWriteLock, array.GetDataType());
    if (!values) return false;
    const bool written = stream.Write(values, static_cast<int>(bytes)) == static_cast<int>(bytes);
    array.Release(&values, array.GetDataType());
    return written;
}

bool FbxLayerArrayRead(FbxStream& stream, FbxLayerElementArray& array, const FbxLayerElement* validator) {
    int32_t count = 0;
    if (!ReadInt(stream, count) || count < 0 || !array.GetStorage()) return false;
    const size_t size = array.GetStorage()->GetValueSize();
    if (static_cast<size_t>(count) * size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    const size_t total = static_cast<size_t>(count) * size;
    FbxArray<uint8_t> bytes;
    size_t have = 0;
    // The buffer grows only as data arrives, in doubling pieces, so a false count cannot claim all
    // its memory at once. For 20000 bytes the pieces are 4096, 8192 and the remaining 7712.
    for (size_t piece = 4096; have < total; piece *= 2) {
        const size_t chunk = total - have < piece ? total - have : piece;
        if (!bytes.Resize(static_cast<int>(have + chunk))) return false;
        if (stream.Read(bytes.GetArray() + have, static_cast<int>(chunk)) != static_cast<int>(chunk))
            return false;
        have += chunk;
    }
    // The validator sees the buffered bytes before the array is resized, so neither a short stream
    // nor refused values change the array's content.
    if (validator && !validator->AcceptReadValues(bytes.GetArray(), count)) return false;
    array.SetCount(count);
    if (array.GetStatus() != eFbxLayerArraySuccess || array.RawCount() != count) return false;
    if (count == 0) return true;
    void* values = array.GetLocked(eFbxLayerArrayReadWriteLock, array.GetDataType());
    if (!values) return false;
    std::memcpy(values, bytes.GetArray(), total);
    array.Release(&values, array.GetDataType());
    return true;
}

namespace {

/// Pointers read back are taken only when each is null or a live object of
/// the owner's manager whose class is `row` or derives from it.
bool AcceptObjects(const FbxLayerElement& element, const void* values, int count, FbxKitClass row) {
    // Without an owner there is no manager to look pointers up in, so an array with a pointer
    // other than null is refused. One bad entry refuses the whole array.
    FbxManager* manager = element.GetOwner() ? element.GetOwner()->GetManager() : nullptr;
    const FbxClassId classId = FbxGetKitClassId(row);
    for (int i = 0; i < count; ++i) {
        void* pointer = nullptr;
        std::memcpy(&pointer, static_cast<const uint8_t*>(values) + static_cast<size_t>(i) * sizeof(void*),
                    sizeof(void*));
        if (!pointer) continue;
        FbxObject* object = manager ? manager->FindListedObject(pointer) : nullptr;
        if (!object || !object->IsRuntime(classId)) return false;
    }
    return true;
}

}  // namespace

bool FbxLayerElementMaterial::AcceptReadValues(const void* values, int count) const {
    return AcceptObjects(*this, values, count, kFbxClassSurfaceMaterial);
}

bool FbxLayerElementTexture::AcceptReadValues(const void* values, int count) const {
    return AcceptObjects(*this, values, count, kFbxClassTexture);
}

// ---- Material mirror

namespace {

// Storage that ties a material array to the materials of one node. Lock pulls them in when the
// array is empty, Unlock pushes the array's content back. The container and instance pick the
// node, and MirroredNode looks it up afresh each time, so no node pointer is kept here.
class MaterialMirrorStorage : public FbxLayerElementArrayStorage {
public:
    MaterialMirrorStorage() : FbxLayerElementArrayStorage(sizeof(FbxSurfaceMaterial*)) {}
    ~MaterialMirrorStorage() override { mInstance = -1; }

    FbxNode* MirroredNode() const {
        // A null answer turns both Lock and Unlock into no-ops, so the array then behaves as plain
        // storage.
        if (FbxGetObjectGlobalFlag() || !mContainer) return nullptr;
        return mContainer->GetNode(mInstance);
    }

    /// An empty array takes the node's materials.
    void Lock() override {
        // Values already in the array win over the node's; refilling here would drop changes not
        // yet pushed back by Unlock.
        if (GetCount() > 0) return;
        FbxNode* node = MirroredNode();
        if (!node) return;
        const int count = node->GetMaterialCount();
        // The room only grows: the operation that took the lock may have
        // reserved more than the materials need.
        const int units = (count + 3) / 4;
        // Capacity is counted in units of four values, rounded up: 5 materials need (5 + 3) / 4 =
        // 2 units, 4 need 1. If the room cannot be had, the array stays empty.
        if (count <= 0 || (units > GetCapacity() && !SetCapacity(units))) return;
        for (int i = 0; i < count; ++i) {
            FbxSurfaceMaterial* material = node->GetMaterial(i);
            std::memcpy(ValueAt(i), &material, sizeof(material));
        }
        SetCount(count);
    }

    /// The node's materials follow the array; materials the array does not
    /// name are connected again after them, in their former order.
    void Unlock() override {
        FbxNode* node = MirroredNode();
        if (!node) return;
        FbxArray<FbxSurfaceMaterial*> former;
        const int formerCount = node->GetMaterialCount();
        // Room for the former materials is secured before any is removed; afterwards a failure
        // could cost the node its connections.
        if (!former.Reserve(formerCount)) return;  // nothing changed yet
        for (int i = 0; i < formerCount; ++i)
            (void)former.Add(node->GetMaterial(i));  // void interface: short when memory runs out
        // Everything is taken off and connected again so that the order follows the array. With A,
        // B, C on the node and C, A in the array, the node ends up with C, A, B. Dropping a
        // material from the array thus moves it back but does not take it off the node.
        node->RemoveAllMaterials();
        const FbxClassId materialClass = FbxGetKitClassId(kFbxClassSurfaceMaterial);
        for (int i = 0; i < GetCount(); ++i) {
            FbxSurfaceMaterial* material = nullptr;
            std::memcpy(&material, ValueAt(i), sizeof(material));
            FbxObject* object = reinterpret_cast<FbxObject*>(material);
            // Only materials that are still objects of this manager are
            // connected; a stale or foreign entry is left out.
            if (!object || !node->GetManager() || node->GetManager()->FindListedObject(object) != object ||
                !object->IsRuntime(materialClass))
                continue;
            (void)node->GetRootProperty().ConnectSrcObject(
                object);  // best effort: a refused material stays off the node
        }
        // The connection test skips materials the array has already put back, so none is connected
        // a second time.
        for (int i = 0; i < former.GetCount(); ++i) {
            FbxObject* object = reinterpret_cast<FbxObject*>(former[i]);
            if (object && !node->GetRootProperty().IsConnectedSrcObject(object))
                (void)node->GetRootProperty().ConnectSrcObject(
                    object);  // best effort: a refused material stays off the node
        }
    }

    FbxLayerContainer* mContainer = nullptr;
    int mInstance = 0;
};

}  // namespace

FbxLayerElementMaterialArray::FbxLayerElementMaterialArray()
    : FbxLayerElementArrayTemplate<FbxSurfaceMaterial*>(FbxConstructNew<MaterialMirrorStorage>()) {}

// The storage is missing when its allocation failed in the constructor; the mirror is then simply
// not set. The container is borrowed, not owned.
void FbxLayerElementMaterialArray::SetMirror(FbxLayerContainer* container, int instance) {
    if (auto* storage = static_cast<MaterialMirrorStorage*>(GetStorage())) {
        storage->mContainer = container;
        storage->mInstance = instance;
    }
}

bool FbxLayerElementMaterial::AllocateArrays() {
    // SetMirror is reached through a cast of mDirectArray to this array class, so the array has to
    // be created here, before the base class allocates.
    if (!mDirectArray) mDirectArray = FbxConstructNew<FbxLayerElementMaterialArray>();
    return mDirectArray && FbxLayerElementTemplate::AllocateArrays();
}

void FbxLayerElementMaterial::SetOwner(FbxLayerContainer* owner, int instance) {
    FbxLayerElement::SetOwner(owner, instance);
    // Passes mOwner rather than the argument: if the new owner could not list the element, mOwner
    // is null and the mirror is switched off with it.
    if (mDirectArray) static_cast<FbxLayerElementMaterialArray*>(mDirectArray)->SetMirror(mOwner, instance);
}

// ---- Creation

namespace {

// Builds an element completely or answers null. The arrays come before the owner because a
// material element hooks up its mirror in SetOwner only if its direct array exists. Destroying
// after a failed allocation needs no unlisting, as there is no owner yet. A null owner is allowed;
// the element is then in no list, and the caller must destroy it or give it an owner.
template <typename E>
E* CreateElement(FbxLayerContainer* owner, const char* name, const FbxDataType& type) {
    E* element = FbxConstructNew<E>();
    if (!element) return nullptr;
    element->SetName(name);
    element->SetType(type);
    if (!element->AllocateArrays()) {
        element->Destroy();
        return nullptr;
    }
    element->SetOwner(owner, 0);
    if (owner && element->GetOwner() != owner) {  // the owner could not list it
        element->Destroy();
        return nullptr;
    }
    return element;
}

}  // namespace

FbxLayerElementNormal* CreateLayerElementType1(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementNormal>(owner, name, FbxDataTypeLayerElementNormal);
}
FbxLayerElementBinormal* CreateLayerElementType2(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementBinormal>(owner, name, FbxDataTypeLayerElementBinormal);
}
FbxLayerElementTangent* CreateLayerElementType3(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementTangent>(owner, name, FbxDataTypeLayerElementTangent);
}
FbxLayerElementMaterial* CreateLayerElementType4(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementMaterial>(owner, name, FbxDataTypeLayerElementMaterial);
}
FbxLayerElementPolygonGroup* CreateLayerElementType5(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementPolygonGroup>(owner, name, FbxDataTypeLayerElementPolygonGroup);
}
FbxLayerElementUV* CreateLayerElementType6(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementUV>(owner, name, FbxDataTypeLayerElementUV);
}
FbxLayerElementVertexColor* CreateLayerElementType7(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementVertexColor>(owner, name, FbxDataTypeLayerElementVertexColor);
}
FbxLayerElementSmoothing* CreateLayerElementType8(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementSmoothing>(owner, name, FbxDataTypeLayerElementSmoothing);
}
// Serves both crease kinds, 9 for vertices and 10 for edges: they share one class and data type,
// and only the slot tells them apart.
FbxLayerElementCrease* CreateLayerElementCrease(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementCrease>(owner, name, FbxDataTypeLayerElementCrease);
}
FbxLayerElementHole* CreateLayerElementType11(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementHole>(owner, name, FbxDataTypeLayerElementHole);
}
FbxLayerElementVisibility* CreateLayerElementType13(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementVisibility>(owner, name, FbxDataTypeLayerElementVisibility);
}
// The element starts with the general texture type; FbxLayer::SetTextures replaces it with the
// data type of the channel it is stored in.
FbxLayerElementTexture* CreateLayerElementTexture(FbxLayerContainer* owner, const char* name) {
    return CreateElement<FbxLayerElementTexture>(owner, name, FbxDataTypeLayerElementTexture);
}

// ---- Index remapping

int FbxLayerElement::RemapIndexArrayTo(FbxLayerElement* element, MappingInformationType newMapping,
                                       FbxLayerElementArrayTemplate<int>* indexArray) {
    // Answers 1 when the mapping already matches or was converted, 0 when an argument, the mesh or
    // memory is missing, and -1 for a conversion it does not do. The one conversion carried out is
    // from by-polygon to by-polygon-vertex; direct elements have no indices to spread and get -1.
    if (!element) return 0;
    if (element->GetReferenceMode() == eDirect) return -1;
    if (newMapping == element->GetMappingMode()) return 1;
    if (!indexArray) return 0;
    if (element->GetMappingMode() < eNone || element->GetMappingMode() > eAllSame) return 1;
    if (element->GetMappingMode() != eByPolygon) return -1;
    FbxMesh* mesh = FbxCastToMesh(element->GetOwner());
    if (!mesh) return 0;
    if (newMapping != eByPolygonVertex) return -1;

    const int oldCount = indexArray->RawCount();
    FbxArray<int> old;
    if (!old.Resize(oldCount)) return 0;
    for (int i = 0; i < oldCount; ++i) old[i] = indexArray->GetAt(i);
    // The new values are gathered first, so running out of memory leaves the
    // index array as it was.
    FbxArray<int> remapped;
    const int polygons = mesh->GetPolygonCount();
    // Each polygon's index is repeated once per corner. Indices 2, 5 on polygons with 4 and 3
    // corners become 2, 2, 2, 2, 5, 5, 5. Polygons beyond the old index count add nothing, and
    // indices beyond the last polygon are dropped.
    for (int p = 0; p < polygons && p < oldCount; ++p) {
        const int size = mesh->GetPolygonSize(p);
        for (int v = 0; v < size; ++v)
            if (remapped.Add(old[p]) < 0) return 0;
    }
    indexArray->SetCount(remapped.GetCount());
    if (indexArray->GetStatus() != eFbxLayerArraySuccess) return 0;
    for (int i = 0; i < remapped.GetCount(); ++i) indexArray->SetAt(i, remapped[i]);
    // The mode changes only after the new values are stored, so a failure above leaves the element
    // marked by-polygon.
    element->SetMappingMode(eByPolygonVertex);
    return 1;
}

}  // namespace orvan
