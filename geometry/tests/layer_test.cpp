/*
 * Tests layers from creation to stream and back on a real manager. A container owns the elements,
 * and a layer points at them from its slots, one per kind plus a texture and a UV slot per
 * channel, so one element may sit in several slots. GetOwnedElementCount is therefore the measure
 * for elements left behind or counted twice. Written layers are compared as raw bytes, and the
 * object pointers in them can be read back only while the same manager holds those objects. The
 * last test fails each allocation in turn and expects no memory to be left over.
 */
#include "geometry/layer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/layer_container.h"
#include "geometry/layer_element_user_data.h"
#include "geometry/mesh.h"
#include "nodes/node.h"
#include "object/object.h"
#include "scene/class_registry.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"

namespace orvan {
namespace {

using testing::FailingStream;

// Each test gets a new manager and an empty container, so owned-element counts start at zero. The
// other objects are created in that manager, and TearDown destroys the manager alone.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mContainer = FbxLayerContainer::Create(mManager, "container");
        ASSERT_NE(mContainer, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    /// A real material or texture for the given kit class.
    FbxObject* StandIn(FbxKitClass row, const char* name) {
        FbxObject* object = nullptr;
        if (row == kFbxClassSurfaceMaterial) object = FbxSurfacePhong::Create(mManager, name);
        if (row == kFbxClassTexture) object = FbxFileTexture::Create(mManager, name);
        EXPECT_NE(object, nullptr);
        return object;
    }
    FbxLayer* NewLayer(FbxLayerContainer* container = nullptr) {
        if (!container) container = mContainer;
        return container->GetLayer(container->CreateLayer());
    }

    FbxManager* mManager = nullptr;
    FbxLayerContainer* mContainer = nullptr;
};

std::vector<int> LayerValues(FbxLayerElementArrayTemplate<int>& array) {
    std::vector<int> values;
    for (int i = 0; i < array.RawCount(); ++i) values.push_back(array.GetAt(i));
    return values;
}

// Digits follow the byte order in memory, so a 32-bit 1 reads 01000000 when stored with its low
// byte first.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char byte[4];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof(byte), "%02x", b);
        text += byte;
    }
    return text;
}

/// A readable stream holding `bytes`.
void Load(FailingStream& stream, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(stream.Open(nullptr));
    if (!bytes.empty()) {
        ASSERT_EQ(stream.Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    }
    stream.SetPosition(0);
}

TEST_F(LayerTest, NewElementsHaveTheirKindsDefaults) {
    FbxLayer* layer = NewLayer();
    // Runs over the 13 kinds and then the 17 texture channels, types 1 to 30. The false argument
    // asks for a texture element in a channel; true would ask for a UV set.
    for (int type = 1; type <= kFbxTextureChannelLast; ++type) {
        SCOPED_TRACE(type);
        FbxLayerElement* element = layer->CreateLayerElementOfType(type, false);
        // User data cannot be made from its number alone, as FbxLayerElementUserData::Create also
        // needs an id, the types and the names.
        if (type == eFbxLayerElementUserData) {
            EXPECT_EQ(element, nullptr);
            continue;
        }
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetOwner(), mContainer);
        EXPECT_EQ(element->GetMappingMode(), FbxLayerElement::eNone);
        EXPECT_EQ(element->GetReferenceMode(),
                  FbxIsTextureChannel(type) ? FbxLayerElement::eIndexToDirect : FbxLayerElement::eDirect);
        static const char* const kDataTypes[] = {
            "",          "Normal", "Binormal", "Tangent", "Material", "PolygonGroup", "UV", "VertexColor",
            "Smoothing", "Crease", "Crease",   "Hole",    "",         "Visibility"};
        const std::string expected =
            std::string("LayerElement") + (FbxIsTextureChannel(type) ? "Texture" : kDataTypes[type]);
        EXPECT_EQ(element->GetType().GetName(), expected);
    }
    FbxLayerElementTexture* diffuse = layer->GetTextures(eFbxLayerElementTextureDiffuse);
    EXPECT_EQ(diffuse->GetBlendMode(), eFbxBlendTranslucent);
    EXPECT_EQ(diffuse->GetAlpha(), 1.0);
    // 13 kinds without user data and 17 texture elements; the diffuse UV set
    // of kind 6 is one element in two slots.
    EXPECT_EQ(mContainer->GetOwnedElementCount(), 12 + 17);
    EXPECT_EQ(layer->GetLayerElementOfType(eFbxLayerElementUV),
              layer->GetUVs(eFbxLayerElementTextureDiffuse));

    // 0 and 31 lie just outside the valid types, and 13 is no texture channel. Each gives null,
    // and the unchanged owned count shows that no element was made on the way.
    EXPECT_EQ(layer->CreateLayerElementOfType(0), nullptr);
    EXPECT_EQ(layer->CreateLayerElementOfType(31), nullptr);
    EXPECT_EQ(layer->GetLayerElementOfType(31), nullptr);
    EXPECT_EQ(layer->GetUVs(13), nullptr);
    EXPECT_EQ(layer->GetTextures(31), nullptr);
    EXPECT_EQ(mContainer->GetOwnedElementCount(), 12 + 17);

    // The name tables are separate from the data types checked above: kind 7 has the type name
    // LayerElementVertexColor but the element name LayerElementColor. The texture tables count
    // channels from 0, so index 16 is the last of 17.
    EXPECT_STREQ(FbxLayerElement::NonTextureNames[7], "LayerElementColor");
    EXPECT_STREQ(FbxLayerElement::TextureNames[2], "LayerElementEmissive_Textures");
    EXPECT_STREQ(FbxLayerElement::TextureChannelNames[16], "VectorDisplacementColor");
    EXPECT_STREQ(FbxLayerElement::TextureDataTypes[8]->GetName(), "Shininess");
    EXPECT_STREQ(FbxLayerElementTexture::GetBlendModeName(12), "Screen\t");
    EXPECT_STREQ(FbxLayerElementTexture::GetBlendModeName(32), "Normal");
}

TEST_F(LayerTest, TheDiffuseUVSetIsMirroredInTheUVSlot) {
    FbxLayer* layer = NewLayer();
    FbxLayerElementUV* uv = CreateLayerElementType6(mContainer, "uv");
    // The generic setter fills just the slot it is given. SetUVs with the diffuse channel also
    // fills the slot of kind 6, as the checks after it show.
    layer->SetLayerElementOfType(uv, eFbxLayerElementTextureDiffuse, true);
    EXPECT_EQ(layer->GetUVs(), uv);
    EXPECT_EQ(layer->GetLayerElementOfType(eFbxLayerElementUV), nullptr);
    layer->SetUVs(uv, eFbxLayerElementTextureDiffuse);
    EXPECT_EQ(layer->GetLayerElementOfType(eFbxLayerElementUV, false), uv);
    EXPECT_EQ(layer->GetLayerElementOfType(eFbxLayerElementUV, true), uv);
    FbxLayerElementUV* bump = CreateLayerElementType6(mContainer, "bump");
    layer->SetUVs(bump, 24);
    EXPECT_EQ(layer->GetUVSetCount(), 2);
    // The diffuse set counts once although it stands in two slots, so bump makes two. The channels
    // and the sets come in the same order, with channel 24 and bump both at index 1.
    const FbxArray<int> channels = layer->GetUVSetChannels();
    ASSERT_EQ(channels.GetCount(), 2);
    EXPECT_EQ(channels[1], 24);
    EXPECT_EQ(layer->GetUVSets()[1], bump);

    // Clear destroys the shared element once (the sanitizer sees a second
    // destruction) and the owner's list forgets the layer's elements.
    layer->CreateLayerElementOfType(eFbxLayerElementNormal);
    FbxLayerElementTexture* texture = CreateLayerElementTexture(mContainer, "t");
    // Setting the element into a channel also gives it that channel's data type: channels begin at
    // 14, so 22 has table index 8, Shininess.
    layer->SetTextures(22, texture);
    EXPECT_STREQ(texture->GetType().GetName(), "Shininess");
    EXPECT_EQ(mContainer->GetOwnedElementCount(), 4);
    layer->Clear();
    EXPECT_EQ(mContainer->GetOwnedElementCount(), 0);
    for (int type = 1; type <= kFbxTextureChannelLast; ++type) {
        EXPECT_EQ(layer->GetLayerElementOfType(type, false), nullptr);
        EXPECT_EQ(layer->GetLayerElementOfType(type, true), nullptr);
    }
    // Elements no slot holds go with the container's layers.
    CreateLayerElementType1(mContainer, "loose");
    // The container lists an element from its creation, before any slot holds it, so clearing a
    // layer could not reach this one.
    EXPECT_EQ(mContainer->GetOwnedElementCount(), 1);
    mContainer->ClearLayers();
    EXPECT_EQ(mContainer->GetOwnedElementCount(), 0);
    EXPECT_EQ(mContainer->GetLayerCount(), 0);
}

TEST_F(LayerTest, ClearDestroysAnElementSetIntoSeveralSlotsOnce) {
    // Under the sanitizer a second destruction is a double free.
    FbxLayer* layer = NewLayer();
    FbxLayerElementCrease* crease = CreateLayerElementCrease(mContainer, "crease");
    layer->SetLayerElementOfType(crease, eFbxLayerElementVertexCrease);
    layer->SetLayerElementOfType(crease, eFbxLayerElementEdgeCrease);
    // The calls from here on put uv into four slots: diffuse, kind 6, 24 and 25. With crease in
    // two, Clear meets six filled slots but only two elements.
    FbxLayerElementUV* uv = CreateLayerElementType6(mContainer, "uv");
    layer->SetUVs(uv, eFbxLayerElementTextureDiffuse);
    layer->SetUVs(uv, 24);
    layer->SetLayerElementOfType(uv, 25, true);
    EXPECT_EQ(mContainer->GetOwnedElementCount(), 2);
    layer->Clear();
    EXPECT_EQ(mContainer->GetOwnedElementCount(), 0);
    EXPECT_EQ(layer->GetLayerElementOfType(eFbxLayerElementEdgeCrease), nullptr);
    EXPECT_EQ(layer->GetUVs(24), nullptr);
}

TEST_F(LayerTest, CopyFromCopiesEveryElementAndMirrorsOnlyTheDiffuseSet) {
    FbxLayer* source = NewLayer();
    // Channel 15 is not the diffuse one, so this UV set must not turn up in the copy's slot of
    // kind 6.
    FbxLayerElementUV* uv = static_cast<FbxLayerElementUV*>(source->CreateLayerElementOfType(15, true));
    uv->SetName("factor");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    uv->GetDirectArray().Add(FbxVector2(0.5, 1.5));
    uv->GetIndexArray().Add(0);
    auto* texture = static_cast<FbxLayerElementTexture*>(source->CreateLayerElementOfType(16, false));
    texture->SetBlendMode(static_cast<FbxLayerElementBlendMode>(7));
    texture->SetAlpha(0.25);
    auto* smoothing = static_cast<FbxLayerElementSmoothing*>(source->CreateLayerElementOfType(8));
    smoothing->SetName("smooth");
    smoothing->GetDirectArray().Add(1);
    smoothing->GetIndexArray().Add(5);  // Direct: the indices are not copied

    FbxLayerContainer* other = FbxLayerContainer::Create(mManager, "other");
    FbxLayer* copy = NewLayer(other);
    ASSERT_TRUE(copy->CopyFrom(*source));
    EXPECT_EQ(copy->GetLayerElementOfType(eFbxLayerElementUV), nullptr);
    FbxLayerElementUV* copiedUV = copy->GetUVs(15);
    ASSERT_NE(copiedUV, nullptr);
    EXPECT_NE(copiedUV, uv);
    EXPECT_EQ(copiedUV->GetOwner(), other);
    EXPECT_STREQ(copiedUV->GetName(), "factor");
    EXPECT_EQ(copiedUV->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(copiedUV->GetDirectArray().GetAt(0)[1], 1.5);
    // The UV element is in index-to-direct mode, so its index comes along, unlike the stray 5 of
    // the direct smoothing element.
    EXPECT_EQ(copiedUV->GetIndexArray().RawCount(), 1);
    EXPECT_EQ(copy->GetTextures(16)->GetBlendMode(), 7);
    EXPECT_EQ(copy->GetTextures(16)->GetAlpha(), 0.25);
    EXPECT_STREQ(copy->GetElementType8()->GetName(), "smooth");
    EXPECT_EQ(LayerValues(copy->GetElementType8()->GetIndexArray()), std::vector<int>{});
    EXPECT_EQ(other->GetOwnedElementCount(), 3);

    // Adds an element that fills both UV slots in the source. The copy must clone it once and
    // mirror it again: 3 elements plus this one make 4. It would be 5 if each slot were cloned,
    // and 7 if the first copy's three had stayed.
    source->CreateLayerElementOfType(eFbxLayerElementUV);
    ASSERT_TRUE(copy->CopyFrom(*source));
    EXPECT_NE(copy->GetUVs(), nullptr);
    EXPECT_EQ(copy->GetLayerElementOfType(eFbxLayerElementUV), copy->GetUVs());
    EXPECT_EQ(other->GetOwnedElementCount(), 4);  // the first copy's elements are gone
}

TEST_F(LayerTest, RemappingByPolygonRepeatsEachIndexPerVertex) {
    FbxMesh* mesh = FbxMesh::CreateInManager(mManager, "mesh");
    ASSERT_NE(mesh, nullptr);
    mesh->AddPolygon(9);  // before any polygon: ignored
    // The two polygons have 3 and 4 vertices; different sizes make sure the remap asks the mesh
    // for each size.
    mesh->BeginPolygon();
    for (int v : {0, 1, 2}) mesh->AddPolygon(v);
    mesh->EndPolygon();
    mesh->BeginPolygon();
    for (int v : {0, 2, 3, 4}) mesh->AddPolygon(v);
    mesh->EndPolygon();
    FbxLayerElementMaterial* material = CreateLayerElementType4(mesh, "m");
    material->SetMappingMode(FbxLayerElement::eByPolygon);
    material->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    FbxLayerElementArrayTemplate<int>& indices = material->GetIndexArray();
    indices.Add(0);
    indices.Add(1);
    // The refusal must come before any change, as the next call remaps the same array.
    EXPECT_EQ(FbxLayerElement::RemapIndexArrayTo(material, FbxLayerElement::eByEdge, &indices), -1);
    // The array is rewritten in place, one entry per polygon vertex: index 0 three times and index
    // 1 four times, 7 in all. The element's mapping mode changes with it, so array and mode stay
    // in step.
    EXPECT_EQ(FbxLayerElement::RemapIndexArrayTo(material, FbxLayerElement::eByPolygonVertex, &indices), 1);
    EXPECT_EQ(LayerValues(indices), (std::vector<int>{0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(material->GetMappingMode(), FbxLayerElement::eByPolygonVertex);

    FbxLayerElementMaterial* loose = CreateLayerElementType4(mContainer, "m");
    loose->SetReferenceMode(FbxLayerElement::eIndex);
    // 1 means done or nothing to do, 0 that the element, the array or a mesh to ask is missing,
    // and -1 that this pair of modes cannot be remapped. An unknown mapping also counts as nothing
    // to do.
    const struct {
        const char* what;
        FbxLayerElement* element;
        FbxLayerElement::MappingInformationType from;
        FbxLayerElement::ReferenceInformationType reference;
        bool withArray;
        int expected;
    } kCases[] = {
        {"no element", nullptr, FbxLayerElement::eByPolygon, FbxLayerElement::eIndex, true, 0},
        {"direct", loose, FbxLayerElement::eByPolygon, FbxLayerElement::eDirect, true, -1},
        {"same mapping", loose, FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndex, true, 1},
        {"no index array", loose, FbxLayerElement::eByPolygon, FbxLayerElement::eIndex, false, 0},
        {"unknown mapping", loose, static_cast<FbxLayerElement::MappingInformationType>(9),
         FbxLayerElement::eIndex, true, 1},
        {"by control point", loose, FbxLayerElement::eByControlPoint, FbxLayerElement::eIndex, true, -1},
        {"not on a mesh", loose, FbxLayerElement::eByPolygon, FbxLayerElement::eIndex, true, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        loose->SetMappingMode(c.from);
        loose->SetReferenceMode(c.reference);
        EXPECT_EQ(FbxLayerElement::RemapIndexArrayTo(c.element, FbxLayerElement::eByPolygonVertex,
                                                     c.withArray ? &loose->GetIndexArray() : nullptr),
                  c.expected);
    }
}

TEST_F(LayerTest, ANormalElementWritesItsRawRecord) {
    FbxLayerElementNormal* normal = CreateLayerElementType1(mContainer, "N");
    normal->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    normal->GetDirectArray().Add(FbxVector4(1.0, 0.0, -2.0, 0.5));
    FailingStream out;
    ASSERT_TRUE(out.Open(nullptr));
    ASSERT_TRUE(normal->ContentWriteTo(out));
    // The record is 53 bytes long: a 4-byte value count, four 8-byte doubles, a 4-byte index
    // count, two 4-byte modes, the 4-byte length of the name and its single byte, without a
    // terminator.
    EXPECT_EQ(Hex(out.Bytes()),
              "01000000"  // one value
              "000000000000f03f"
              "0000000000000000"
              "00000000000000c0"
              "000000000000e03f"  // 1, 0, -2, 0.5
              "00000000"          // no index
              "02000000"
              "00000000"  // by polygon vertex, direct
              "01000000"
              "4e");  // the name
    EXPECT_FALSE(normal->GetDirectArray().IsInUse());
}

/// A layer with one element of most kinds, values in each.
void FillLayer(FbxLayer& layer, FbxObject* material, FbxObject* texture) {
    auto* normal =
        static_cast<FbxLayerElementNormal*>(layer.CreateLayerElementOfType(eFbxLayerElementNormal));
    normal->SetName("normals");
    normal->SetMappingMode(FbxLayerElement::eByControlPoint);
    normal->GetDirectArray().Add(FbxVector4(0, 1, 0, 0));
    normal->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    auto* uv = static_cast<FbxLayerElementUV*>(layer.CreateLayerElementOfType(eFbxLayerElementUV));
    uv->SetName("map1");
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    uv->GetDirectArray().Add(FbxVector2(0.25, 0.75));
    // Three indices share the single UV pair, so the counts of the two arrays differ, and a record
    // that mixed them up would not read back the same.
    for (int i : {0, 0, 0}) uv->GetIndexArray().Add(i);
    auto* materials =
        static_cast<FbxLayerElementMaterial*>(layer.CreateLayerElementOfType(eFbxLayerElementMaterial));
    materials->SetMappingMode(FbxLayerElement::eAllSame);
    // The cast from FbxObject is unchecked; the caller must pass a real surface material, as
    // StandIn makes them. The same holds for the texture below.
    materials->GetDirectArray().Add(static_cast<FbxSurfaceMaterial*>(material));
    auto* hole = static_cast<FbxLayerElementHole*>(layer.CreateLayerElementOfType(eFbxLayerElementHole));
    hole->GetDirectArray().Add(true);
    hole->GetDirectArray().Add(false);
    auto* textures = static_cast<FbxLayerElementTexture*>(layer.CreateLayerElementOfType(20, false));
    textures->SetBlendMode(static_cast<FbxLayerElementBlendMode>(3));
    textures->GetDirectArray().Add(static_cast<FbxTexture*>(texture));
    textures->GetIndexArray().Add(0);
    auto* crease =
        static_cast<FbxLayerElementCrease*>(layer.CreateLayerElementOfType(eFbxLayerElementEdgeCrease));
    crease->GetDirectArray().Add(0.125);
}

std::vector<uint8_t> Written(const FbxLayer& layer) {
    FailingStream out;
    EXPECT_TRUE(out.Open(nullptr));
    EXPECT_TRUE(layer.ContentWriteTo(out));
    return out.Bytes();
}

TEST_F(LayerTest, ALayerReadsBackWhatItWrote) {
    FbxObject* material = StandIn(kFbxClassSurfaceMaterial, "material");
    FbxObject* texture = StandIn(kFbxClassTexture, "texture");
    FbxLayer* source = NewLayer();
    FillLayer(*source, material, texture);
    const std::vector<uint8_t> bytes = Written(*source);

    // Another container of the same manager: the record holds material and texture pointers, which
    // have to name objects of this manager.
    FbxLayerContainer* other = FbxLayerContainer::Create(mManager, "other");
    FbxLayer* target = NewLayer(other);
    FailingStream in;
    Load(in, bytes);
    ASSERT_TRUE(target->ContentReadFrom(in));
    EXPECT_EQ(in.GetPosition(), static_cast<int>(bytes.size()));
    EXPECT_EQ(Written(*target), bytes);  // every value, index, mode and name
    EXPECT_EQ(target->GetLayerElementOfType(eFbxLayerElementUV), target->GetUVs());
    EXPECT_EQ(target->GetElementType4()->GetDirectArray().GetAt(0),
              static_cast<FbxSurfaceMaterial*>(material));
    EXPECT_EQ(target->GetTextures(20)->GetBlendMode(), eFbxBlendTranslucent);  // blend modes are not carried
    EXPECT_EQ(other->GetOwnedElementCount(), 6);

    // Cut anywhere, the read fails.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        FbxLayer* cut = NewLayer(other);
        FailingStream part;
        Load(part, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length)));
        EXPECT_FALSE(cut->ContentReadFrom(part));
    }
}

TEST_F(LayerTest, RecordsThatCannotBeReadFailTheRead) {
    FbxLayer* empty = NewLayer();
    const std::vector<uint8_t> bytes = Written(*empty);
    // An empty layer is 13 kinds plus a texture and a UV record for each of 17 channels: 47
    // records of 5 bytes, 235 in all. A record starts with its 4-byte type number, and the fifth
    // byte tells whether an element follows.
    ASSERT_EQ(bytes.size(), (13 + 2 * 17) * 5u);

    // A user-data record, but no user-data element to read it into.
    std::vector<uint8_t> userData = bytes;
    const size_t at = (eFbxLayerElementUserData - 1) * 5;  // every record before it is empty
    // User data is type 12, so its record starts at byte 55 and this sets byte 59.
    userData[at + 4] = 1;
    FailingStream in;
    Load(in, userData);
    EXPECT_FALSE(NewLayer()->ContentReadFrom(in));

    // A present record under another type's number.
    std::vector<uint8_t> misplaced = bytes;
    // Claims type 2 in the place of type 1. The order of the records is fixed, so the reader must
    // reject the number and not follow it.
    misplaced[0] = 2;
    misplaced[4] = 1;
    FailingStream second;
    Load(second, misplaced);
    EXPECT_FALSE(NewLayer()->ContentReadFrom(second));

    // Pointers must name live materials of this manager.
    FbxLayer* layer = NewLayer();
    auto* materials =
        static_cast<FbxLayerElementMaterial*>(layer->CreateLayerElementOfType(eFbxLayerElementMaterial));
    // The address of a local int is no object at all, so the reader may compare it with the
    // manager's objects but must not look behind it. plain is the other case, a live object of the
    // wrong class.
    int notAnObject = 0;
    materials->GetDirectArray().Add(reinterpret_cast<FbxSurfaceMaterial*>(&notAnObject));
    FbxObject* plain = FbxObject::Create(mManager, "plain");
    materials->GetDirectArray().Add(reinterpret_cast<FbxSurfaceMaterial*>(plain));
    for (int keep : {2, 1}) {
        SCOPED_TRACE(keep);
        // The count has to go down: first both pointers are written, then only the address of the
        // int. Going up from 1 to 2 would give a zero in the second place instead of plain.
        materials->GetDirectArray().SetCount(keep);  // only the first bad pointer, then both
        FbxLayer* target = NewLayer();
        FailingStream stream;
        Load(stream, Written(*layer));
        EXPECT_FALSE(target->ContentReadFrom(stream));
    }

    // Negative counts and names fail before anything is allocated.
    FbxLayerElementUV* uv = CreateLayerElementType6(mContainer, "uv");
    // Read as a UV record, the first gives a value count of -1. The second has no values, no
    // indices and two zero modes, then a name length of -2. The third claims 2147483647 values,
    // far more than the stream holds.
    for (const std::vector<uint8_t>& record :
         {std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff},
          std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff},
          std::vector<uint8_t>{0xff, 0xff, 0xff, 0x7f}}) {
        FailingStream stream;
        Load(stream, record);
        EXPECT_FALSE(uv->ContentReadFrom(stream));
    }
}

TEST_F(LayerTest, TheMaterialElementMirrorsItsNodesMaterials) {
    FbxNode* node = FbxNode::CreateInManager(mManager, "node");
    FbxMesh* mesh = FbxMesh::CreateInManager(mManager, "mesh");
    ASSERT_TRUE(node && mesh);
    // Joins the mesh to the node. The material element made on the mesh below reaches the node's
    // materials by this path.
    node->SetNodeAttribute(mesh);
    FbxObject* m[3] = {StandIn(kFbxClassSurfaceMaterial, "m0"), StandIn(kFbxClassSurfaceMaterial, "m1"),
                       StandIn(kFbxClassSurfaceMaterial, "m2")};
    for (FbxObject* material : m) ASSERT_GE(node->AddMaterial(static_cast<FbxSurfaceMaterial*>(material)), 0);
    FbxLayerElementMaterial* element = CreateLayerElementType4(mesh, "materials");
    FbxLayerElementArrayTemplate<FbxSurfaceMaterial*>& array = element->GetDirectArray();
    // Counting takes no lock and changes nothing; a lock fills the empty
    // array with the node's materials.
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.RawCount(), 0);
    ASSERT_EQ(array.ReadLock(), 1);
    EXPECT_EQ(array.ReadUnlock(), 0);
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetAt(2), static_cast<FbxSurfaceMaterial*>(m[2]));

    FbxSurfaceMaterial** lent = array.GetLocked(eFbxLayerArrayReadWriteLock);
    ASSERT_NE(lent, nullptr);
    lent[0] = static_cast<FbxSurfaceMaterial*>(m[2]);
    lent[1] = static_cast<FbxSurfaceMaterial*>(m[0]);
    // The array now reads m2, m0, null. On Release the null is passed over and m1, which the array
    // has dropped, goes to the end, so the node reads m2, m0, m1 and loses no material.
    lent[2] = nullptr;
    array.Release(&lent);
    // The node follows the array; the material it no longer names comes last.
    ASSERT_EQ(node->GetMaterialCount(), 3);
    EXPECT_EQ(node->GetMaterial(0), static_cast<FbxSurfaceMaterial*>(m[2]));
    EXPECT_EQ(node->GetMaterial(1), static_cast<FbxSurfaceMaterial*>(m[0]));
    EXPECT_EQ(node->GetMaterial(2), static_cast<FbxSurfaceMaterial*>(m[1]));

    // Another instance names no node: the array keeps to itself.
    element->SetInstance(1);
    array.SetAt(0, static_cast<FbxSurfaceMaterial*>(m[1]));
    EXPECT_EQ(node->GetMaterial(0), static_cast<FbxSurfaceMaterial*>(m[2]));

    // A copy into the mirrored array keeps all its values, however few
    // materials the node has.
    FbxLayer* source = NewLayer();
    auto* many =
        static_cast<FbxLayerElementMaterial*>(source->CreateLayerElementOfType(eFbxLayerElementMaterial));
    for (int i = 0; i < 9; ++i) many->GetDirectArray().Add(static_cast<FbxSurfaceMaterial*>(m[i % 3]));
    // This layer belongs to the mesh, so the array copied into is a mirrored one. Filling it from
    // the node's three materials at the lock must not cut or replace the nine values being copied.
    FbxLayer* target = mesh->GetLayer(mesh->CreateLayer());
    ASSERT_TRUE(target->CopyFrom(*source));
    EXPECT_EQ(target->GetElementType4()->GetDirectArray().RawCount(), 9);
    EXPECT_EQ(target->GetElementType4()->GetDirectArray().GetAt(8), static_cast<FbxSurfaceMaterial*>(m[2]));
}

TEST_F(LayerTest, UserDataHoldsOneArrayPerScalarType) {
    // Types and names are matched by index, so both lists need the same order and length.
    FbxArray<FbxDataType> types;
    for (const FbxDataType* type :
         {&FbxDataTypeBool, &FbxDataTypeInteger, &FbxDataTypeFloat, &FbxDataTypeNumber, &FbxDataTypeVector})
        EXPECT_GE(types.Add(*type), 0);
    FbxArray<const char*> names;
    for (const char* name : {"Bool", "Integer", "Float", "Number", "Vector"}) EXPECT_GE(names.Add(name), 0);
    FbxLayerElementUserData* data = FbxLayerElementUserData::Create(mContainer, "user", 7, types, names);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetDirectArrayCount(), 5);
    bool status = false;
    // The four scalar types have an array. Index 4 is valid but its vector type gets none, so null
    // alone is no error: the status is true there and false for an index out of range.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(data->GetDirectArrayVoid(i, &status), nullptr);
        EXPECT_TRUE(status);
    }
    EXPECT_EQ(data->GetDirectArrayVoid(4, &status), nullptr);
    EXPECT_TRUE(status);
    for (int index : {-1, 5}) {
        status = true;
        EXPECT_EQ(data->GetDirectArrayVoid(index, &status), nullptr);
        EXPECT_FALSE(status);
    }
    EXPECT_STREQ(data->GetDataName(3), "Number");
    EXPECT_FALSE(data->GetDataType(5).IsValid());
    EXPECT_EQ(data->GetDirectArrayInt(0), nullptr);  // the bool array is no int array
    data->GetDirectArrayInt(1)->Add(42);
    data->GetDirectArrayDouble(3)->Add(0.5);
    data->SetMappingMode(FbxLayerElement::eByPolygon);
    data->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    data->GetIndexArray().Add(0);

    // The layer copy clones it, modes and indices included.
    FbxLayer* layer = NewLayer();
    layer->SetElementType12(data);
    FbxLayer* copy = NewLayer();
    ASSERT_TRUE(copy->CopyFrom(*layer));
    FbxLayerElementUserData* clone = copy->GetElementType12();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, data);
    EXPECT_EQ(clone->GetId(), 7);
    EXPECT_STREQ(clone->GetName(), "user");
    EXPECT_STREQ(clone->GetDataName(4), "Vector");
    EXPECT_EQ(clone->GetDataType(2), FbxDataTypeFloat);
    EXPECT_NE(clone->GetDirectArrayInt(1), data->GetDirectArrayInt(1));
    EXPECT_EQ(clone->GetDirectArrayInt(1)->GetAt(0), 42);
    EXPECT_EQ(clone->GetDirectArrayDouble(3)->GetAt(0), 0.5);
    EXPECT_EQ(clone->GetMappingMode(), FbxLayerElement::eByPolygon);
    EXPECT_EQ(clone->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    EXPECT_EQ(LayerValues(clone->GetIndexArray()), std::vector<int>{0});

    // A record read into the element must carry its own arrays.
    FailingStream out;
    ASSERT_TRUE(out.Open(nullptr));
    ASSERT_TRUE(data->ContentWriteTo(out));
    FailingStream in;
    // The element accepts its own record. The clone has equal types and names but other arrays, so
    // the same bytes are refused there, and its 42 is still in place.
    Load(in, out.Bytes());
    EXPECT_TRUE(data->ContentReadFrom(in));
    FailingStream foreign;
    Load(foreign, out.Bytes());
    EXPECT_FALSE(clone->ContentReadFrom(foreign));
    EXPECT_EQ(clone->GetDirectArrayInt(1)->GetAt(0), 42);

    EXPECT_TRUE(clone->Clear());
    EXPECT_EQ(clone->GetDirectArrayCount(), 0);
    EXPECT_FALSE(clone->GetDataType(0).IsValid());
}

TEST_F(LayerTest, RunningOutOfMemoryLeavesNoElementBehind) {
    FbxObject* material = StandIn(kFbxClassSurfaceMaterial, "material");
    FbxObject* texture = StandIn(kFbxClassTexture, "texture");
    FbxLayer* source = NewLayer();
    FillLayer(*source, material, texture);
    const std::vector<uint8_t> bytes = Written(*source);  // read into an empty layer, so no user data
    FbxArray<FbxDataType> types;
    EXPECT_GE(types.Add(FbxDataTypeInteger), 0);
    FbxArray<const char*> names;
    EXPECT_GE(names.Add("i"), 0);
    source->SetElementType12(FbxLayerElementUserData::Create(mContainer, "data", 1, types, names));
    ASSERT_NE(source->GetElementType12(), nullptr);
    // Created before the counting starts. If the list grew inside the loop, its new block would
    // outlive the target container and count as live.
    FbxLayerContainer::Create(mManager, "warm-up")->Destroy();  // the manager's list has room

    // Round n fails the n-th request. The rounds go on until n is larger than the number of
    // requests, so each point of failure is reached, and the last round must complete.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        testing::CountingAllocator counter;
        counter.FailAt(n);
        bool complete = false;
        if (FbxLayerContainer* container = FbxLayerContainer::Create(mManager, "target")) {
            const bool created = CreateLayerElementType1(container, "n") != nullptr;
            const int layer = container->CreateLayer();
            // The index is tested first because CreateLayer may have failed, and GetLayer needs a
            // valid index.
            const bool copied = layer >= 0 && container->GetLayer(layer)->CopyFrom(*source);
            const int read = container->CreateLayer();
            FailingStream in;
            Load(in, bytes);
            const bool loaded = read >= 0 && container->GetLayer(read)->ContentReadFrom(in);
            complete = created && copied && loaded;
            // Has to come before the balance is read: destroying the container gives back its
            // layers and elements, those of a failed copy or read too.
            container->Destroy();
        }
        EXPECT_EQ(counter.Live(), 0);
        if (!counter.Injected()) {
            EXPECT_TRUE(complete);
            break;
        }
    }
}

}  // namespace
}  // namespace orvan
