/*
 * Checks how the FBX 7 writer puts materials, textures, thumbnails, videos, selections,
 * containers, document info and animation curves into a file. Most tests build objects in a scene,
 * hand a lambda to the fixture, and look at the records parsed back from the bytes written. The
 * lambda runs against the writer's implementation object, which WriteBytes prepares by hand with
 * stream, header, section, settings and scene, so single blocks can be written without an export.
 * The scene, the settings and the list of referenced originals are shared by the writes of one
 * test, while each write gets a new writer and stream. The last tests cover refused allocations, a
 * save through the exporter, and byte comparison with golden files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "core/alloc.h"
#include "animation/curves/kfcurve_key.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "io/exporter.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "scene/container.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/selection_set.h"
#include "scene/thumbnail.h"
#include "scene/user_notification.h"
#include "nodes/node.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/layered_texture.h"
#include "shading/surface_lambert.h"
#include "shading/surface_phong.h"
#include "shading/video.h"
#include "testing/counting_alloc.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/golden_files.h"
#include "testing/fbx_binary_reader.h"
#include "testing/failing_stream.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;
using Records = std::vector<FbxBinaryRecord>;
using Body = std::function<void(FbxWriter7Impl&)>;

// Keeps file order and repeated names, so comparing the result with a list checks which fields
// exist, how many times, and in what order.
std::vector<std::string> ChildNames(const FbxBinaryRecord& record) {
    std::vector<std::string> names;
    for (const FbxBinaryRecord& child : record.children) names.push_back(child.name);
    return names;
}

// The same as ChildNames for a top-level list, which has no parent record to take the children
// from.
std::vector<std::string> RecordNames(const Records& records) {
    std::vector<std::string> names;
    for (const FbxBinaryRecord& record : records) names.push_back(record.name);
    return names;
}

/// The "P" entry of that name in the object's "Properties70"; null when
/// there is none.
const FbxBinaryRecord* FindP(const FbxBinaryRecord& object, const std::string& name) {
    const FbxBinaryRecord* block = object.Find("Properties70");
    if (!block) return nullptr;
    // A property's name is the first value of its "P" record, not the record's own name. An entry
    // without values is passed over before values[0] is read.
    for (const FbxBinaryRecord& p : block->children)
        if (p.name == "P" && !p.values.empty() && p.values[0].Text() == name) return &p;
    return nullptr;
}

/// The child of that name; an empty record, and a failure, when missing.
const FbxBinaryRecord& Child(const FbxBinaryRecord& record, const std::string& name) {
    // Static, so the reference returned stays valid after the call. Its value list is empty, so a
    // caller that goes on with values.at(0) gets an exception on top of the recorded failure, not
    // a read past the end.
    static const FbxBinaryRecord kMissing;
    const FbxBinaryRecord* found = record.Find(name);
    if (!found) ADD_FAILURE() << "no field " << name << " in " << record.name;
    return found ? *found : kMissing;
}

// Like Child, but looks among the object's properties. In the entry it returns, the numbers start
// at value 4, after the name and three more texts.
const FbxBinaryRecord& PChild(const FbxBinaryRecord& record, const std::string& name) {
    static const FbxBinaryRecord kMissing;
    const FbxBinaryRecord* found = FindP(record, name);
    if (!found) ADD_FAILURE() << "no property " << name << " in " << record.name;
    return found ? *found : kMissing;
}

// The pointers lead into record.children, so the record must outlive the result and stay
// unchanged. Matches come in file order, which the container test relies on.
std::vector<const FbxBinaryRecord*> FindAll(const FbxBinaryRecord& record, const std::string& name) {
    std::vector<const FbxBinaryRecord*> found;
    for (const FbxBinaryRecord& child : record.children)
        if (child.name == name) found.push_back(&child);
    return found;
}

// Copies a raw array value into typed elements. T has to match the stored element size: 3 floats
// need 12 bytes. With any other byte count the elements stay zero, and the caller's comparison has
// to show the mismatch.
template <typename T>
std::vector<T> ArrayOf(const testing::FbxBinaryValue& value) {
    // This check does not stop the function, so the size test below still has to guard the copy
    // when the array turns out to be encoded.
    EXPECT_EQ(value.arrayEncoding, 0u) << "tests keep arrays uncompressed";
    std::vector<T> out(value.arrayCount);
    if (value.bytes.size() == out.size() * sizeof(T) && !out.empty())
        std::memcpy(out.data(), value.bytes.data(), value.bytes.size());
    return out;
}

// The legacy property names that WriteMaterial adds for a file. Tests look for them in the written
// block and also on the material afterwards, where they must be gone unless the host made one
// itself.
const char* const kTemporaryNames[] = {"Emissive", "Ambient", "Diffuse", "Specular",
                                       "Shininess", "Opacity", "Reflectivity"};

// Owns a manager with one scene and one set of settings, and offers writes at three levels:
// WriteBytes gives the raw file, Write its records without the identity fields, and WriteOne the
// single record expected.
class MaterialObjectsTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so tests use mManager, mSettings and
    // mScene without checking them again.
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        mScene = FbxScene::Create(mManager, "Scene");
        ASSERT_TRUE(mSettings && mScene);
        // Exact array bytes are easier to check raw.
        mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", false);
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early, hence the null check. The fixture destroys
        // nothing but the manager, so pointers to the scene and its objects are not to be used
        // after this.
        if (mManager) mManager->Destroy();
    }

    /// The bytes of a file holding what `body` writes through the writer's
    /// own implementation object, for the target version given.
    /// With `failAt`, the allocation of that rank within `body` is refused,
    /// and `failed` and `injected` tell what came of it.
    std::vector<uint8_t> WriteBytes(const Body& body, bool binary = true, const char* version = "FBX201400",
                                    long failAt = 0, bool* failed = nullptr, bool* injected = nullptr) {
        // The status and the stream are declared outside the inner block because the writer keeps
        // using them until its scope ends. Both are read only after that.
        FbxStatus status;
        // No failure is asked of this stream; here it just collects the bytes in memory. Failures
        // come from the counting allocator further down.
        testing::FailingStream stream;
        {
            FbxWriter7 writer(mManager, nullptr, binary ? eFbx7Binary : eFbx7Ascii, 0, &status);
            (void)writer.SetFileExportVersion(FbxString(version));  // always true
            // Going through the implementation object lets a body call a single Write method. The
            // members an export would fill in, such as settings, scene and document, therefore
            // have to be set here before the body runs.
            FbxWriter7Impl& impl = *writer.GetImpl();
            impl.mIOSettings = mSettings;
            // The order is fixed: the stream has to be open before the header goes out, and the
            // header comes before the section that the body's records land in.
            EXPECT_TRUE(writer.FileCreateStream(&stream, nullptr));
            EXPECT_TRUE(impl.mFieldFile->WriteHeader());
            // Binary files need their section for the record offsets; ASCII
            // files have none.
            EXPECT_EQ(impl.mFieldFile->ProjectCreateSection(), binary);
            // Comes after mIOSettings is assigned, so that the array option turned off in SetUp
            // can take effect. ArrayOf fails on arrays that are encoded.
            impl.ReadCompressionOptions();
            impl.mScene = mScene;
            impl.mDocument = mScene;
            // The References section names the originals of references; the
            // object headers need those names.
            for (FbxObject* original : mOriginals) {
                // One entry per original, and an original called "Base" becomes "Library::Base".
                // Object headers of its clones then carry that name after "ReferenceTo".
                FbxWriter7Impl::Reference* reference = FbxConstructNew<FbxWriter7Impl::Reference>();
                // Without memory the entry is left out, and a clone of that original would then
                // miss its expected name in the header.
                if (!reference) continue;
                reference->mObject = original;
                reference->mName = FbxString("Library::") + original->GetName();
                EXPECT_GE(impl.mReferences.Add(reference), 0);
            }
            // Counting starts here, after the writer, header and reference entries exist, so rank
            // 1 is the first allocation the body itself makes.
            if (failAt > 0) {
                // Lives in this branch alone. It is gone before the section and the file are
                // closed, so those steps are not refused memory.
                testing::CountingAllocator counting;
                counting.FailAt(failAt);
                body(impl);
                // Tells whether the body got as far as allocation failAt. False means it made
                // fewer allocations than that, which is how the caller's loop knows to end.
                if (injected) *injected = counting.Injected();
            } else {
                body(impl);
            }
            // Runs after a failed body too, so the file is closed along the same path whether or
            // not memory was refused.
            impl.mFieldFile->ProjectCloseSection();
            if (failAt > 0) {
                (void)writer.FileClose();  // a failed body already set the status
            } else {
                EXPECT_TRUE(writer.FileClose());
            }
        }
        // Taken after the writer's scope, so an error that arises as late as closing the file is
        // still counted.
        if (failed) *failed = status.Error();
        // Without a refused allocation any error fails the test. With one, the caller compares the
        // failed flag with the bytes instead.
        if (failAt == 0) {
            EXPECT_FALSE(status.Error()) << status.GetErrorString();
        }
        return stream.Bytes();
    }

    // Writes a binary file, parses it, and returns the records of the first section with its three
    // identity fields removed. What remains is what the body wrote; a body that writes nothing
    // gives an empty list.
    Records Write(const Body& body, const char* version = "FBX201400") {
        const testing::FbxBinaryFile file = testing::ReadBinary(WriteBytes(body, true, version));
        Records records = file.sections.empty() ? Records() : file.sections[0].records;
        // The section opens with the file's identity fields.
        const std::vector<std::string> identity = {"FileId", "CreationTime", "Creator"};
        // Does not stop on failure, so the length is tested again before the first three records
        // are copied and erased. A shorter list is returned as it stands.
        EXPECT_GE(records.size(), identity.size());
        if (records.size() >= identity.size()) {
            EXPECT_EQ(RecordNames(Records(records.begin(), records.begin() + 3)), identity);
            records.erase(records.begin(), records.begin() + 3);
        }
        return records;
    }

    /// The one record `body` writes.
    FbxBinaryRecord WriteOne(const Body& body, const char* version = "FBX201400") {
        // For bodies that write a single block. With no record at all the caller gets an empty
        // one, so its own checks fail as well; with several it gets the first.
        const Records records = Write(body, version);
        EXPECT_EQ(records.size(), 1u) << testing::DumpRecords(records);
        return records.empty() ? FbxBinaryRecord() : records[0];
    }

    // Each write makes a new writer from the same settings object, so a test may switch this
    // between two writes and see both results.
    void SetEmbedded(bool on) { mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", on); }

    /// A reference clone of `original`, whose name the writer then knows.
    template <typename T>
    T* ReferenceTo(T* original) {
        // Registered before cloning, and kept for the rest of the test: every later WriteBytes
        // call names all originals in this list. Tests that create their reference another way
        // have to add the original themselves.
        mOriginals.push_back(original);
        T* copy = static_cast<T*>(original->Clone(1, mScene));
        EXPECT_TRUE(copy && copy->GetReferencedObject() == original);
        return copy;
    }

    FbxManager* mManager = nullptr;
    FbxIOSettings* mSettings = nullptr;
    FbxScene* mScene = nullptr;
    // Raw pointers to objects of the scene, not owned here. The list starts empty for each test,
    // since GoogleTest makes a new fixture object for every one.
    std::vector<FbxObject*> mOriginals;
};

// ---- Materials

TEST_F(MaterialObjectsTest, LegacyValuesArePremultipliedAndGoAway) {
    // The colours and factors are chosen so that each product below is a number that differs from
    // both of its inputs where possible, which shows that the factor was applied.
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, "Shiny");
    ASSERT_NE(phong, nullptr);
    phong->Diffuse.Set(FbxDouble3{0.5, 0.5, 0.5});
    phong->DiffuseFactor.Set(0.8);
    phong->TransparentColor.Set(FbxDouble3{0.3, 0.6, 0.9});
    phong->TransparencyFactor.Set(0.5);
    phong->Reflection.Set(FbxDouble3{1.0, 1.0, 1.0});
    phong->ReflectionFactor.Set(0.5);
    phong->Shininess.Set(12.0);

    const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteMaterial(phong)); });
    EXPECT_EQ(block.name, "Material");
    ASSERT_GE(block.values.size(), 3u);
    // In an object block, value 1 is the name behind its class prefix and value 2 the sub-type.
    // Clips, containers and selection sets fill in the sub-type.
    EXPECT_EQ(block.values[1].Text(), "Material::Shiny");
    EXPECT_EQ(block.values[2].Text(), "");
    EXPECT_EQ(ChildNames(block), (std::vector<std::string>{"Version", "ShadingModel", "MultiLayer", "Properties70"}));
    EXPECT_EQ(Child(block, "Version").values.at(0).integer, 102);
    EXPECT_EQ(Child(block, "ShadingModel").values.at(0).Text(), "phong");
    EXPECT_EQ(Child(block, "MultiLayer").values.at(0).integer, 0);

    const FbxBinaryRecord* diffuse = FindP(block, "Diffuse");
    ASSERT_NE(diffuse, nullptr);
    // A colour property has seven values: four texts first, then the three channels at 4, 5 and 6.
    // A single number such as Opacity stops at value 4.
    ASSERT_EQ(diffuse->values.size(), 7u);
    // 0.5 * 0.8 = 0.4 in every channel: the colour is written already multiplied by its factor.
    for (int i = 4; i < 7; ++i) EXPECT_DOUBLE_EQ(diffuse->values[i].real, 0.4);
    const FbxBinaryRecord* opacity = FindP(block, "Opacity");
    ASSERT_NE(opacity, nullptr);
    // 0.7 is 1 - 0.6 * 0.5, where 0.6 is the mean of the transparent colour's channels 0.3, 0.6
    // and 0.9, and 0.5 is the transparency factor.
    EXPECT_DOUBLE_EQ(opacity->values.at(4).real, 0.7);
    // The reflection factor counts twice.
    const FbxBinaryRecord* reflectivity = FindP(block, "Reflectivity");
    ASSERT_NE(reflectivity, nullptr);
    // 1.0 * 0.5 * 0.5 = 0.25. A factor applied once would give 0.5.
    EXPECT_DOUBLE_EQ(reflectivity->values.at(4).real, 0.25);
    ASSERT_NE(FindP(block, "Shininess"), nullptr);
    EXPECT_DOUBLE_EQ(PChild(block, "Shininess").values.at(4).real, 12.0);
    for (const char* name : kTemporaryNames) {
        SCOPED_TRACE(name);
        EXPECT_NE(FindP(block, name), nullptr);
        // The property stands in the file but must not be left on the material, or writing would
        // change the host's scene.
        EXPECT_FALSE(phong->FindProperty(name).IsValid());
    }
}

// The host already has a property called "Opacity". The writer must use that one instead of adding
// a second, put the legacy value into it for the write, and give back its old value and flags.
TEST_F(MaterialObjectsTest, HostPropertyOfALegacyNameCarriesTheValueAndComesBack) {
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, "Shiny");
    ASSERT_NE(phong, nullptr);
    // With a white transparent colour the legacy opacity is 1 - 1.0 * 0.25 = 0.75. That is far
    // from the host's own 0.3, so the two cannot be mixed up.
    phong->TransparencyFactor.Set(0.25);
    phong->TransparentColor.Set(FbxDouble3{1.0, 1.0, 1.0});
    FbxProperty own = FbxProperty::CreateOnObject(phong, FbxDataTypeNumber, "Opacity", "", true, nullptr);
    ASSERT_TRUE(own.IsValid());
    ASSERT_TRUE(own.Set(0.3));
    own.ModifyFlag(kFbxPropertyUserDefined | kFbxPropertyAnimatable, true);
    // Taken before the write as the state that has to come back; the comparison covers the whole
    // flag word, not just the two flags set here.
    const uint32_t flags = own.GetFlags();

    const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteMaterial(phong)); });
    // Written where it stands, with its own flags and the legacy value.
    const FbxBinaryRecord* opacity = FindP(block, "Opacity");
    ASSERT_NE(opacity, nullptr);
    // Animatable and user-defined, the two flags set on the host's property, show up as the flag
    // text in value 3.
    EXPECT_EQ(opacity->values.at(3).Text(), "AU");
    EXPECT_DOUBLE_EQ(opacity->values.at(4).real, 0.75);
    // The value written was 0.75, so reading 0.3 here means the host's value was put back after
    // the write.
    EXPECT_EQ(own.Get<double>(), 0.3);
    EXPECT_EQ(own.GetFlags(), flags);
    EXPECT_FALSE(phong->FindProperty("Diffuse").IsValid());
}

// A Lambert material has no specular, shininess or reflection, so their three legacy names must be
// missing from the block, not present with default values.
TEST_F(MaterialObjectsTest, LambertGetsItsFourGroupsOnly) {
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(mScene, "Matte");
    ASSERT_NE(lambert, nullptr);
    lambert->Diffuse.Set(FbxDouble3{0.5, 0.5, 0.5});
    lambert->DiffuseFactor.Set(0.8);
    const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteMaterial(lambert)); });
    EXPECT_EQ(Child(block, "ShadingModel").values.at(0).Text(), "lambert");
    for (const char* name : {"Emissive", "Ambient", "Diffuse", "Opacity"}) EXPECT_NE(FindP(block, name), nullptr) << name;
    for (const char* name : {"Specular", "Shininess", "Reflectivity"}) EXPECT_EQ(FindP(block, name), nullptr) << name;
    // Value 5 is the second channel, 0.5 * 0.8. Lambert colours are multiplied by their factor
    // just as Phong ones are.
    EXPECT_DOUBLE_EQ(PChild(block, "Diffuse").values.at(5).real, 0.4);
}

// A clone that equals its original needs no legacy values in the file, because a reader can take
// them from the reference. The host's own "Opacity" on the clone is held back as well, yet must
// survive the write.
TEST_F(MaterialObjectsTest, EqualReferencedPhongWritesNoTemporaries) {
    FbxSurfacePhong* base = FbxSurfacePhong::Create(mScene, "Base");
    ASSERT_NE(base, nullptr);
    base->Diffuse.Set(FbxDouble3{0.5, 0.5, 0.5});
    FbxSurfacePhong* copy = ReferenceTo(base);
    ASSERT_NE(copy, nullptr);
    // The host's own property of a legacy name sits the block out, since
    // the reference's value is the one that counts, and stays on the copy.
    FbxProperty own = FbxProperty::CreateOnObject(copy, FbxDataTypeNumber, "Opacity", "", true, nullptr);
    ASSERT_TRUE(own.IsValid());
    ASSERT_TRUE(own.Set(0.3));
    own.ModifyFlag(kFbxPropertyUserDefined, true);
    const uint32_t flags = own.GetFlags();

    const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteMaterial(copy)); });
    ASSERT_GE(block.values.size(), 5u);
    // A reference adds two values to the header: the marker, and the name WriteBytes registered
    // for the original.
    EXPECT_EQ(block.values[3].Text(), "ReferenceTo");
    EXPECT_EQ(block.values[4].Text(), "Library::Base");
    // The shading model and the multi-layer flag equal those of the original, so neither field is
    // written.
    EXPECT_EQ(block.Find("ShadingModel"), nullptr);
    EXPECT_EQ(block.Find("MultiLayer"), nullptr);
    for (const char* name : kTemporaryNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindP(block, name), nullptr);
        // After the write the clone has none of the seven properties but the "Opacity" that the
        // host made.
        EXPECT_EQ(copy->FindProperty(name).IsValid(), std::strcmp(name, "Opacity") == 0);
    }
    EXPECT_EQ(own.Get<double>(), 0.3);
    EXPECT_EQ(own.GetFlags(), flags);

    // One differing factor brings back only its own value.
    copy->DiffuseFactor.Set(0.5);
    // The same clone is written a second time, so this also shows that the first write left it in
    // a usable state.
    const FbxBinaryRecord changed = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteMaterial(copy)); });
    for (const char* name : kTemporaryNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindP(changed, name) != nullptr, std::strcmp(name, "Diffuse") == 0);
    }
    // The colour 0.5 still comes from the original and the factor 0.5 is the clone's own: 0.5 *
    // 0.5 = 0.25.
    EXPECT_DOUBLE_EQ(PChild(changed, "Diffuse").values.at(4).real, 0.25);
}

// The original here is of another class than the material that refers to it, so there are no Phong
// values to compare with and all seven legacy names are written.
TEST_F(MaterialObjectsTest, PhongReferringToALambertKeepsItsLegacyValues) {
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(mScene, "Matte");
    ASSERT_NE(lambert, nullptr);
    // Added by hand because ReferenceTo clones and so yields an object of the original's class,
    // while this test needs a Phong that refers to a Lambert.
    mOriginals.push_back(lambert);
    FbxSurfacePhong* phong = static_cast<FbxSurfacePhong*>(
        mManager->CreateObjectOfClass(FbxSurfacePhong::ClassId, "Shiny", mScene, lambert));
    ASSERT_TRUE(FbxIsA<FbxSurfacePhong>(phong));
    ASSERT_EQ(phong->GetReferencedObject(), lambert);
    phong->SetShadingModelName();
    const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteMaterial(phong)); });
    // The model is compared with the reference's whatever its class; the
    // legacy values only with a Phong reference.
    EXPECT_EQ(Child(block, "ShadingModel").values.at(0).Text(), "phong");
    // The flag equals the Lambert's, so it is left out although the classes differ.
    EXPECT_EQ(block.Find("MultiLayer"), nullptr);
    for (const char* name : kTemporaryNames) EXPECT_NE(FindP(block, name), nullptr) << name;
}

// ---- Textures

FbxFileTexture* MakeTexture(FbxScene* scene, const char* name) {
    // Shared set-up for texture tests. It returns a value, so it cannot use ASSERT macros: setters
    // are checked with EXPECT, and a null texture is handed back for the caller to assert on.
    FbxFileTexture* texture = FbxFileTexture::Create(scene, name);
    if (!texture) return nullptr;
    EXPECT_TRUE(texture->SetFileName("/maps/wood.png"));
    EXPECT_TRUE(texture->SetRelativeFileName("maps/wood.png"));
    texture->SetMediaName("Video::wood");
    texture->SetUVTranslation(FbxVector2(0.25, 0.5));
    texture->SetUVScaling(FbxVector2(2.0, 3.0));
    texture->SetAlphaSource(eFbxTextureAlphaBlack);
    texture->SetCropping(1, 2, 3, 4);
    return texture;
}

// Without a reference every field is written, equal to a default or not. The list below fixes
// their order as well as their presence.
TEST_F(MaterialObjectsTest, FileTextureWritesEveryField) {
    FbxFileTexture* texture = MakeTexture(mScene, "Wood");
    ASSERT_NE(texture, nullptr);
    const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteFileTexture(texture)); });
    EXPECT_EQ(block.name, "Texture");
    std::vector<std::string> names = ChildNames(block);
    // The property block is dropped before comparing, so these tests do not depend on whether the
    // object has properties to write.
    names.erase(std::remove(names.begin(), names.end(), "Properties70"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Type", "Version", "TextureName", "Media", "FileName",
                                               "RelativeFilename", "ModelUVTranslation", "ModelUVScaling",
                                               "Texture_Alpha_Source", "Cropping"}));
    EXPECT_EQ(Child(block, "Type").values.at(0).Text(), "TextureVideoClip");
    EXPECT_EQ(Child(block, "Version").values.at(0).integer, 202);
    EXPECT_EQ(Child(block, "TextureName").values.at(0).Text(), "Texture::Wood");
    EXPECT_EQ(Child(block, "FileName").values.at(0).Text(), "/maps/wood.png");
    EXPECT_EQ(Child(block, "RelativeFilename").values.at(0).Text(), "maps/wood.png");
    // Child returns a reference, so this pointer is not null even when the field is missing. The
    // size check below then stops the test.
    const FbxBinaryRecord* translation = &Child(block, "ModelUVTranslation");
    ASSERT_EQ(translation->values.size(), 2u);
    EXPECT_EQ(translation->values[0].real, 0.25);
    EXPECT_EQ(translation->values[1].real, 0.5);
    EXPECT_EQ(Child(block, "ModelUVScaling").values.at(1).real, 3.0);
    EXPECT_EQ(Child(block, "Texture_Alpha_Source").values.at(0).Text(), "Alpha_Black");
    const FbxBinaryRecord* cropping = &Child(block, "Cropping");
    ASSERT_EQ(cropping->values.size(), 4u);
    // Left, top, right, bottom.
    std::vector<int64_t> crop;
    for (const auto& value : cropping->values) crop.push_back(value.integer);
    // Compared with the getters and not with the literals 1 to 4, so the test holds whatever
    // argument order SetCropping has. What it fixes is the order in the file.
    EXPECT_EQ(crop, (std::vector<int64_t>{texture->GetCroppingLeft(), texture->GetCroppingTop(),
                                          texture->GetCroppingRight(), texture->GetCroppingBottom()}));
}

// Each texture field is compared with the original on its own. Equal fields disappear and a
// differing one comes back, while the version is written in both cases.
TEST_F(MaterialObjectsTest, EqualReferencedTextureWritesOnlyItsVersion) {
    FbxFileTexture* base = MakeTexture(mScene, "Wood");
    ASSERT_NE(base, nullptr);
    FbxFileTexture* copy = ReferenceTo(base);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetReferencedObject(), base);
    // The members are set one by one to the original's values, so the test does not rest on which
    // of them a clone takes over.
    ASSERT_TRUE(copy->SetFileName(base->GetFileName()));
    ASSERT_TRUE(copy->SetRelativeFileName(base->GetRelativeFileName()));
    copy->SetMediaName(base->GetMediaName().Buffer());
    copy->SetUVTranslation(base->GetUVTranslation());
    copy->SetUVScaling(base->GetUVScaling());
    copy->SetAlphaSource(base->GetAlphaSource());
    copy->SetCropping(1, 2, 3, 4);
    const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteFileTexture(copy)); });
    std::vector<std::string> names = ChildNames(block);
    names.erase(std::remove(names.begin(), names.end(), "Properties70"), names.end());
    EXPECT_EQ(names, std::vector<std::string>{"Version"});

    // One differing member brings back exactly its field.
    copy->SetAlphaSource(eFbxTextureAlphaNone);
    const FbxBinaryRecord changed = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteFileTexture(copy)); });
    names = ChildNames(changed);
    names.erase(std::remove(names.begin(), names.end(), "Properties70"), names.end());
    // The other eight fields stay away: one difference does not bring back the whole set.
    EXPECT_EQ(names, (std::vector<std::string>{"Version", "Texture_Alpha_Source"}));
}

// Covers the two texture fields whose text is derived and not copied: the media name with its
// prefix, and the name chosen for the alpha source.
TEST_F(MaterialObjectsTest, MediaNamesGetOnePrefixAndAlphaSourcesTheirNames) {
    // A plain name gains the "Video::" prefix, a name that has it is not given a second one, and
    // another prefix is replaced: "Clip::wood" becomes "Video::wood".
    const struct {
        const char* media;
        const char* written;
    } media[] = {{"Video::wood", "Video::wood"}, {"wood", "Video::wood"}, {"", ""}, {"Clip::wood", "Video::wood"}};
    FbxFileTexture* texture = FbxFileTexture::Create(mScene, "T");
    ASSERT_NE(texture, nullptr);
    for (const auto& c : media) {
        SCOPED_TRACE(c.media);
        texture->SetMediaName(c.media);
        const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteFileTexture(texture)); });
        // The field is there in every case, even when there is no name to put in it.
        ASSERT_NE(block.Find("Media"), nullptr);
        EXPECT_EQ(Child(block, "Media").values.at(0).Text(), c.written);
    }
    // Sources 0 to 2 have texts. The values 3 and -1 lie just outside that range on either side
    // and must come out as "None".
    const struct {
        int source;
        const char* written;
    } alpha[] = {{0, "None"}, {1, "RGB_Intensity"}, {2, "Alpha_Black"}, {3, "None"}, {-1, "None"}};
    for (const auto& c : alpha) {
        SCOPED_TRACE(c.source);
        texture->SetAlphaSource(static_cast<FbxTextureAlphaSource>(c.source));
        const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteFileTexture(texture)); });
        EXPECT_EQ(Child(block, "Texture_Alpha_Source").values.at(0).Text(), c.written);
    }
}

// Older targets know the layered texture without alphas. The field version has to match what is
// written: 100 without them, 101 with them.
TEST_F(MaterialObjectsTest, LayeredTextureFieldsFollowTheTargetVersion) {
    FbxLayeredTexture* layered = FbxLayeredTexture::Create(mScene, "Layers");
    FbxFileTexture* a = FbxFileTexture::Create(mScene, "A");
    FbxFileTexture* b = FbxFileTexture::Create(mScene, "B");
    ASSERT_TRUE(layered && a && b);
    FbxLayeredTexture* empty = FbxLayeredTexture::Create(mScene, "Empty");
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(layered->GetRootProperty().ConnectSrcObject(a));
    // Two inputs are connected, so the per-layer lists below must have exactly two values.
    ASSERT_TRUE(layered->GetRootProperty().ConnectSrcObject(b));
    ASSERT_EQ(layered->GetInputs().GetCount(), 2);
    const struct {
        const char* version;
        int64_t field;
        bool alphas;
    } cases[] = {{"FBX201100", 100, false}, {"FBX201400", 101, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const FbxBinaryRecord block =
            WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteLayeredTexture(layered)); }, c.version);
        EXPECT_EQ(Child(block, "LayeredTexture").values.at(0).integer, c.field);
        EXPECT_EQ(Child(block, "BlendModes").values.size(), 2u);
        EXPECT_EQ(block.Find("Alphas") != nullptr, c.alphas);
        if (c.alphas) {
            EXPECT_EQ(Child(block, "Alphas").values.size(), 2u);
        }
        // With no inputs the "BlendModes" field still appears, just without values.
        const FbxBinaryRecord none =
            WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteLayeredTexture(empty)); }, c.version);
        ASSERT_NE(none.Find("BlendModes"), nullptr);
        EXPECT_TRUE(Child(none, "BlendModes").values.empty());
    }
}

// ---- Thumbnails

FbxThumbnail* MakeThumbnail(FbxObject* container, const char* name) {
    // Returns an image of 64 by 64 RGB pixels, which is 64 * 64 * 3 = 12288 bytes. A null
    // thumbnail goes back to the caller to assert on.
    FbxThumbnail* thumbnail = FbxThumbnail::Create(container, name);
    if (!thumbnail) return nullptr;
    thumbnail->SetDataFormat(FbxThumbnail::eRGB_24);
    thumbnail->SetSize(FbxThumbnail::e64x64);
    // The byte count follows from the format and the size, so both are set before it is asked for.
    std::vector<uint8_t> pixels(static_cast<size_t>(thumbnail->GetSizeInBytes()));
    // The product wraps at 256: index 37 gives 259, stored as 3. Neighbouring bytes differ, so
    // shifted or swapped data shows up in a comparison.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    EXPECT_TRUE(thumbnail->SetImageData(pixels.data()));
    return thumbnail;
}

// The same image is written as an object of its own and as a block nested in another. The fields
// must be the same in both; only the header differs.
TEST_F(MaterialObjectsTest, ThumbnailOf64By64RgbCarriesAllItsBytes) {
    FbxThumbnail* thumbnail = MakeThumbnail(mScene, "Thumb");
    ASSERT_NE(thumbnail, nullptr);
    // Has to hold before the next line reads 12288 bytes through the image pointer.
    ASSERT_EQ(thumbnail->GetSizeInBytes(), 12288);
    const std::vector<uint8_t> expected(thumbnail->GetImageData(), thumbnail->GetImageData() + 12288);
    const struct {
        const char* label;
        bool nested;
    } cases[] = {{"object", false}, {"nested block", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) {
            EXPECT_TRUE(c.nested ? w.WriteThumbnailBlock(thumbnail) : w.WriteThumbnailObject(thumbnail));
        });
        EXPECT_EQ(block.name, "Thumbnail");
        // The object form has header values such as its name; the nested form has none, since it
        // belongs to the record around it.
        EXPECT_EQ(block.values.empty(), c.nested);
        std::vector<std::string> names = ChildNames(block);
        names.erase(std::remove(names.begin(), names.end(), "Properties70"), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Version", "Format", "Size", "ImageEncoding", "ImageData"}));
        EXPECT_EQ(Child(block, "Version").values.at(0).integer, 100);
        EXPECT_EQ(Child(block, "Size").values.at(0).integer, 64);
        const testing::FbxBinaryValue& data = Child(block, "ImageData").values.at(0);
        // The image is stored as one array of bytes and not as a list of separate values, so its
        // count equals the byte count.
        EXPECT_EQ(data.type, 'c');
        EXPECT_EQ(data.arrayCount, 12288u);
        EXPECT_EQ(ArrayOf<uint8_t>(data), expected);
    }
}

TEST_F(MaterialObjectsTest, ThumbnailWithoutSizeWritesNothing) {
    FbxThumbnail* thumbnail = FbxThumbnail::Create(mScene, "Unset");
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_EQ(thumbnail->GetSize(), FbxThumbnail::eNotSet);
    // All three calls share one file, and it must stay empty: a refused thumbnail may not leave a
    // started block behind. The nested form also refuses null.
    const Records records = Write([&](FbxWriter7Impl& w) {
        EXPECT_FALSE(w.WriteThumbnailObject(thumbnail));
        EXPECT_FALSE(w.WriteThumbnailBlock(thumbnail));
        EXPECT_FALSE(w.WriteThumbnailBlock(nullptr));
    });
    EXPECT_TRUE(records.empty()) << testing::DumpRecords(records);
}

// The image is compared with the original's by content, since it is the largest part of the block
// and pointless to repeat when equal.
TEST_F(MaterialObjectsTest, ThumbnailEqualToItsReferenceLeavesTheImageOut) {
    FbxThumbnail* base = MakeThumbnail(mScene, "Thumb");
    ASSERT_NE(base, nullptr);
    FbxThumbnail* copy = ReferenceTo(base);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetReferencedObject(), base);
    copy->SetDataFormat(FbxThumbnail::eRGB_24);
    copy->SetSize(FbxThumbnail::e64x64);
    ASSERT_TRUE(copy->SetImageData(base->GetImageData()));
    FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteThumbnailObject(copy)); });
    EXPECT_EQ(block.Find("ImageData"), nullptr);
    EXPECT_EQ(block.Find("Format"), nullptr);
    // The last byte differs: the whole image is written again.
    std::vector<uint8_t> pixels(base->GetImageData(), base->GetImageData() + 12288);
    // One bit of the very last byte changes. A comparison that looked at the size alone, or
    // stopped early, would still take the images for equal.
    pixels.back() ^= 1;
    ASSERT_TRUE(copy->SetImageData(pixels.data()));
    block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteThumbnailObject(copy)); });
    ASSERT_NE(block.Find("ImageData"), nullptr);
    EXPECT_EQ(Child(block, "ImageData").values.at(0).arrayCount, 12288u);
}

// ---- Videos

struct Media {
    // Declared first because members are initialised in this order, and path is built from the
    // folder.
    testing::ScratchFolder folder;
    std::string path;
    std::vector<uint8_t> bytes;

    /// A file whose bytes are its name, a zero and three more bytes, so every
    /// file of a test has content of its own.
    explicit Media(const char* name) : path(folder.At(name)), bytes(name, name + std::strlen(name)) {
        // The zero and 255 are no text, so content that was cut at a zero byte or treated as
        // characters would not match. "clip.png" gives 8 + 4 = 12 bytes.
        for (uint8_t extra : {0, 1, 2, 255}) bytes.push_back(extra);
        // The stream closes when the constructor ends, so the file is complete before a test hands
        // its path to a writer.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// The path need not exist; setting a name is enough for a clip. A null video is returned for the
// caller to assert on.
FbxVideo* MakeVideo(FbxScene* scene, const char* name, const std::string& path) {
    FbxVideo* video = FbxVideo::Create(scene, name);
    if (video) {
        EXPECT_TRUE(video->SetFileName(path.c_str()));
    }
    return video;
}

// Embedding is on but there is nothing to read. The clip must keep its block and file name, go
// without content, and leave a notice for the user.
TEST_F(MaterialObjectsTest, VideoOfAMissingFileIsNamedAndReportedNotEmbedded) {
    testing::ScratchFolder folder;
    // The notification's log folder goes with the scratch folder.
    const testing::ScopedKitTempFolder kitTemp(folder.Path());
    FbxUserNotification* notification = FbxUserNotification::CreateForManager(mManager, "", "");
    ASSERT_NE(notification, nullptr);
    const std::string missing = folder.At("nowhere.png");
    FbxVideo* video = MakeVideo(mScene, "Clip", missing);
    ASSERT_NE(video, nullptr);
    SetEmbedded(true);
    const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { w.WriteVideos(mScene); });
    EXPECT_EQ(block.name, "Video");
    EXPECT_EQ(block.values.at(1).Text(), "Video::Clip");
    EXPECT_EQ(block.values.at(2).Text(), "Clip");
    std::vector<std::string> names = ChildNames(block);
    names.erase(std::remove(names.begin(), names.end(), "Properties70"), names.end());
    // There is no "Content" field, not even an empty one. An empty one marks a file whose bytes
    // are held by an earlier clip, as the next test shows.
    EXPECT_EQ(names, (std::vector<std::string>{"Type", "UseMipMap", "Filename", "RelativeFilename"}));
    EXPECT_EQ(Child(block, "Type").values.at(0).Text(), "Clip");
    EXPECT_EQ(Child(block, "Filename").values.at(0).Text(), missing);
    FbxUserNotificationEntry* entry = notification->GetEntry(FbxUserNotification::kEmbedMedia);
    ASSERT_NE(entry, nullptr);
    // FindDetail gives an index, so zero already means found. The full path must be listed, to
    // tell the user which file is missing.
    EXPECT_GE(entry->FindDetail(missing.c_str()), 0);
    // Done before the function ends, while the scratch folder that holds the notification's log
    // still exists.
    FbxUserNotification::DestroyForManager(mManager);
}

// Three clips name one real file. Whether each gets a "Content" field, and whether that field
// holds the bytes, depends on its place in the order and on its being a sequence.
TEST_F(MaterialObjectsTest, FileOfTwoClipsIsEmbeddedOnce) {
    Media media("clip.png");
    ASSERT_TRUE(media.folder.Ok());
    FbxVideo* first = MakeVideo(mScene, "First", media.path);
    FbxVideo* second = MakeVideo(mScene, "Second", media.path);
    FbxVideo* sequence = MakeVideo(mScene, "Sequence", media.path);
    ASSERT_TRUE(first && second && sequence);
    sequence->SetImageSequence(true);
    const struct {
        bool embedded;
        // Two fields for three clips: one with the bytes and one empty. The sequence adds none,
        // and without embedding there are none at all.
        size_t contents;
    } cases[] = {{true, 2}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.embedded);
        SetEmbedded(c.embedded);
        const Records records = Write([&](FbxWriter7Impl& w) { w.WriteVideos(mScene); });
        ASSERT_EQ(RecordNames(records), (std::vector<std::string>{"Video", "Video", "Video"}));
        size_t contents = 0;
        for (const FbxBinaryRecord& record : records) contents += FindAll(record, "Content").size();
        EXPECT_EQ(contents, c.contents);
        if (!c.embedded) continue;
        // The first clip holds the bytes; the second names the same file,
        // whose content is already in this file; an image sequence is never
        // embedded.
        const FbxBinaryRecord* content = records[0].Find("Content");
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(content->values.size(), 1u);
        EXPECT_EQ(content->values[0].type, 'R');
        EXPECT_EQ(content->values[0].bytes, media.bytes);
        ASSERT_NE(records[1].Find("Content"), nullptr);
        EXPECT_TRUE(Child(records[1], "Content").values.empty());
        EXPECT_EQ(records[2].Find("Content"), nullptr);
    }
}

// ---- Document-level objects

TEST_F(MaterialObjectsTest, SelectionsListMembersAndPlainIndices) {
    // The set gets a selection node with an object, one without, and a plain node, since each kind
    // is named differently in the member list.
    FbxNode* box = FbxNode::Create(mScene, "Box");
    FbxSelectionSet* set = FbxSelectionSet::Create(mScene, "Set");
    FbxSelectionNode* faces = FbxSelectionNode::Create(mScene, "Faces");
    FbxSelectionNode* bare = FbxSelectionNode::Create(mScene, "Bare");
    ASSERT_TRUE(box && set && faces && bare);
    ASSERT_TRUE(faces->SetSelectionObject(box));
    // The indices are out of order on purpose: they must be written as 4, 0, 7 and not sorted.
    for (int index : {4, 0, 7}) ASSERT_GE(faces->mVertexIndexArray.Add(index), 0);
    faces->mIsTheNodeInSet = true;
    ASSERT_TRUE(set->AddMember(faces));
    ASSERT_TRUE(set->AddMember(bare));
    ASSERT_TRUE(set->AddMember(box));

    const Records records = Write([&](FbxWriter7Impl& w) {
        // The order of these two calls decides the order of the records checked below: two
        // selection nodes, then the collection.
        w.WriteSelectionNodes(mScene);
        w.WriteSelectionSets(mScene);
    });
    ASSERT_EQ(RecordNames(records),
              (std::vector<std::string>{"SelectionNode", "SelectionNode", "Collection"}));
    const FbxBinaryRecord& node = records[0];
    EXPECT_EQ(Child(node, "SelectionNode").values.at(0).integer, 100);
    EXPECT_EQ(Child(node, "Node").values.at(0).Text(), "Model::Box");
    EXPECT_EQ(Child(node, "IsTheNodeInSet").values.at(0).integer, 1);
    const FbxBinaryRecord* vertices = node.Find("VertexIndexArray");
    ASSERT_NE(vertices, nullptr);
    std::vector<int64_t> indices;
    for (const auto& value : vertices->values) {
        // Each index is a separate integer value of the field, unlike the arrays of curves and
        // images, so the values are collected one at a time.
        EXPECT_EQ(value.type, 'I');
        indices.push_back(value.integer);
    }
    EXPECT_EQ(indices, (std::vector<int64_t>{4, 0, 7}));
    // Index lists without entries are left out and not written as empty fields.
    EXPECT_EQ(node.Find("EdgeIndexArray"), nullptr);
    EXPECT_EQ(node.Find("PolygonIndexArray"), nullptr);
    // Nothing selected: the node names itself.
    EXPECT_EQ(Child(records[1], "Node").values.at(0).Text(), "Model::Bare");

    const FbxBinaryRecord& collection = records[2];
    EXPECT_EQ(collection.values.at(2).Text(), "SelectionSet");
    EXPECT_EQ(Child(collection, "NbMembers").values.at(0).integer, 3);
    std::vector<std::string> members;
    for (const FbxBinaryRecord* member : FindAll(collection, "Member")) members.push_back(member->values.at(0).Text());
    // Members keep the order in which they were added, each with the prefix of its own class:
    // selection nodes and scene nodes differ.
    EXPECT_EQ(members, (std::vector<std::string>{"SelectionNode::Faces", "SelectionNode::Bare", "Model::Box"}));
}

// A container's template is a file that can name further files. With embedding on, the content of
// all of them goes into the container's block.
TEST_F(MaterialObjectsTest, ContainerEmbedsItsTemplateAndWhatItExtends) {
    Media main("main.xml");
    Media first("first.xml");
    Media second("second.xml");
    FbxContainer* container = FbxContainer::Create(mScene, "Box");
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->GetContainerTemplate(), nullptr);
    container->mTemplatePath.Set(FbxString(main.path.c_str()));
    ASSERT_GE(container->GetContainerTemplate()->AddExtends(first.path.c_str()), 0);
    ASSERT_GE(container->GetContainerTemplate()->AddExtends(second.path.c_str()), 0);
    const struct {
        bool embedded;
        // One template and two extended files make three contents. Each Media has bytes of its
        // own, so the order can be checked below.
        size_t contents;
    } cases[] = {{true, 3}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.embedded);
        SetEmbedded(c.embedded);
        const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteContainer(container)); });
        EXPECT_EQ(block.name, "Container");
        EXPECT_EQ(block.values.at(2).Text(), "Container");
        const auto contents = FindAll(block, "Content");
        ASSERT_EQ(contents.size(), c.contents);
        if (!c.embedded) continue;
        // The template first, then what it extends, in order.
        EXPECT_EQ(contents[0]->values.at(0).bytes, main.bytes);
        EXPECT_EQ(contents[1]->values.at(0).bytes, first.bytes);
        EXPECT_EQ(contents[2]->values.at(0).bytes, second.bytes);
    }
}

// The selection set and the animation stack are collections too, but have writers of their own.
// Taking them here as well would write them twice in a save.
TEST_F(MaterialObjectsTest, CollectionLoopTakesOnlyPlainCollections) {
    ASSERT_NE(FbxCollection::Create(mScene, "Plain"), nullptr);
    ASSERT_NE(FbxSelectionSet::Create(mScene, "Set"), nullptr);
    ASSERT_NE(FbxAnimStack::Create(mScene, "Stack"), nullptr);
    const Records records = Write([&](FbxWriter7Impl& w) {
        w.WriteCollections(mScene);
        // A null document must add nothing; a second "Collection" would break the list below.
        w.WriteCollections(nullptr);
    });
    ASSERT_EQ(RecordNames(records), std::vector<std::string>{"Collection"});
    EXPECT_EQ(records[0].values.at(1).Text(), "Collection::Plain");
}

TEST_F(MaterialObjectsTest, BindingTableWritesOneEntryPerBinding) {
    FbxBindingTable* table = FbxBindingTable::Create(mScene, "Table");
    FbxBindingTable* empty = FbxBindingTable::Create(mScene, "Empty");
    ASSERT_TRUE(table && empty);
    FbxBindingTableEntry* entry = table->AppendEntry();
    ASSERT_NE(entry, nullptr);
    entry->SetSource("DiffuseColor");
    // The flag picks the side: true sets the type of the source, false further down that of the
    // destination.
    entry->SetEntryType("FbxPropertyEntry", true);
    entry->SetDestination("diffuse");
    entry->SetEntryType("FbxSemanticEntry", false);
    const Records records = Write([&](FbxWriter7Impl& w) {
        EXPECT_TRUE(w.WriteBindingTable(table));
        // A table without entries still gets its block, so the records number two.
        EXPECT_TRUE(w.WriteBindingTable(empty));
    });
    ASSERT_EQ(records.size(), 2u);
    const auto entries = FindAll(records[0], "Entry");
    ASSERT_EQ(entries.size(), 1u);
    std::vector<std::string> texts;
    for (const auto& value : entries[0]->values) texts.push_back(value.Text());
    // Both sides are written as name and type in turn, source first.
    EXPECT_EQ(texts, (std::vector<std::string>{"DiffuseColor", "FbxPropertyEntry", "diffuse", "FbxSemanticEntry"}));
    EXPECT_TRUE(FindAll(records[1], "Entry").empty());
}

TEST_F(MaterialObjectsTest, SceneInfoHasItsFixedNameAndMetaData) {
    FbxDocumentInfo* info = mScene->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    // Set to something else on purpose: the block must carry its fixed name whatever the object is
    // called.
    info->SetName("Whatever");
    info->mTitle = "T";
    info->mSubject = "S";
    info->mAuthor = "A";
    info->mKeywords = "K";
    info->mRevision = "R";
    info->mComment = "C";
    const FbxBinaryRecord block = WriteOne([&](FbxWriter7Impl& w) { w.WriteSceneInfo(info); });
    EXPECT_EQ(block.name, "SceneInfo");
    // This header has just two values, so the name is at index 0 and not at 1 as in object blocks.
    ASSERT_EQ(block.values.size(), 2u);
    EXPECT_EQ(block.values[0].Text(), "SceneInfo::GlobalInfo");
    EXPECT_EQ(block.values[1].Text(), "UserData");
    std::vector<std::string> names = ChildNames(block);
    names.erase(std::remove(names.begin(), names.end(), "Properties70"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Type", "Version", "MetaData"}));
    const FbxBinaryRecord* meta = block.Find("MetaData");
    EXPECT_EQ(ChildNames(*meta),
              (std::vector<std::string>{"Version", "Title", "Subject", "Author", "Keywords", "Revision", "Comment"}));
    std::string texts;
    // Starts at 1 to step over "Version". Each text is a different letter, so the joined string
    // shows that no two fields were swapped.
    for (size_t i = 1; i < meta->children.size(); ++i) texts += meta->children[i].values.at(0).Text();
    EXPECT_EQ(texts, "TSAKRC");
    // Nothing at all without an information object.
    EXPECT_TRUE(Write([&](FbxWriter7Impl& w) { w.WriteSceneInfo(nullptr); }).empty());
}

// ---- Animation

/// A curve of three keys at 0, 1 and 2 seconds whose middle key has the
/// clamp-progressive tangent the old key form cannot hold.
FbxAnimCurve* MakeCurve(FbxScene* scene, bool progressiveMiddle) {
    // The caller asserts on null. The argument chooses whether the middle key gets the tangent
    // that forces the conversion for old targets.
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "X");
    if (!curve) return nullptr;
    const float values[] = {0.0f, 4.0f, 1.0f};
    curve->KeyModifyBegin();
    for (int i = 0; i < 3; ++i) {
        FbxTime time;
        time.SetSecondDouble(static_cast<double>(i));
        // KeyAdd tells where the key landed, and that index is used for the value. Times rise, so
        // the middle key ends up at index 1.
        const int index = curve->KeyAdd(time);
        curve->KeySetValue(index, values[i]);
    }
    // Set after all three keys exist, since index 1 is the middle key only then, and still inside
    // the begin and end pair around the changes.
    if (progressiveMiddle) curve->KeySetTangentMode(1, kKFCurveTangentAuto | kKFCurveGenericClampProgressive);
    curve->KeyModifyEnd();
    return curve;
}

// The key form changes between targets: FBX201100 gets 4007, FBX201200 and later cases get 4008.
// This curve has no tangent that the old form lacks.
TEST_F(MaterialObjectsTest, CurveKeyVersionFollowsTheTarget) {
    FbxAnimCurve* curve = MakeCurve(mScene, false);
    ASSERT_NE(curve, nullptr);
    const struct {
        const char* version;
        int64_t keyVersion;
    } cases[] = {{"FBX201100", 4007}, {"FBX201200", 4008}, {"FBX201400", 4008}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const FbxBinaryRecord block =
            WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteAnimCurve(curve)); }, c.version);
        EXPECT_EQ(block.name, "AnimationCurve");
        ASSERT_NE(block.Find("KeyVer"), nullptr);
        EXPECT_EQ(Child(block, "KeyVer").values.at(0).integer, c.keyVersion);
        EXPECT_EQ(Child(block, "KeyTime").values.at(0).arrayCount, 3u);
    }
}

// For an old target the clamp-progressive key is written as a user tangent with its slopes spelled
// out. The conversion must not touch the curve or leave a helper object in the scene.
TEST_F(MaterialObjectsTest, KeyOldFilesCannotHoldBecomesAUserTangent) {
    FbxAnimCurve* curve = MakeCurve(mScene, true);
    ASSERT_NE(curve, nullptr);
    const uint32_t before = curve->KeyGetTangentMode(1, true);
    // Compared with the whole mask and not with zero, so the check holds even if the mode shares
    // some of its bits with others.
    ASSERT_EQ(before & kKFCurveGenericClampProgressive, kKFCurveGenericClampProgressive);
    const int objectsBefore = mScene->GetRootProperty().GetSrcObjectCount();
    FbxTime middle;
    middle.SetSecondDouble(1.0);
    // Both slopes are taken from the curve before writing. They are what the file must hold, so
    // that the shape survives the change of tangent mode.
    const float left = curve->EvaluateLeftDerivative(middle);
    const float right = curve->EvaluateRightDerivative(middle);

    const FbxBinaryRecord block =
        WriteOne([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteAnimCurve(curve)); }, "FBX201100");
    EXPECT_EQ(Child(block, "KeyVer").values.at(0).integer, 4007);
    // Keys with equal attributes share one entry. Flags and reference counts have one element per
    // attribute and the float data has four, so 3 attributes give 12 floats.
    const std::vector<uint32_t> flags = ArrayOf<uint32_t>(Child(block, "KeyAttrFlags").values.at(0));
    const std::vector<float> data = ArrayOf<float>(Child(block, "KeyAttrDataFloat").values.at(0));
    const std::vector<uint32_t> runs = ArrayOf<uint32_t>(Child(block, "KeyAttrRefCount").values.at(0));
    ASSERT_EQ(data.size(), flags.size() * 4);
    ASSERT_EQ(runs.size(), flags.size());
    // The attribute of each key, through the runs.
    std::vector<size_t> attributeOf;
    // Spreads the counts out into one attribute index per key: counts {1, 2} give {0, 1, 1},
    // counts {1, 1, 1} give {0, 1, 2}. Their sum must be the number of keys.
    for (size_t a = 0; a < runs.size(); ++a)
        for (uint32_t k = 0; k < runs[a]; ++k) attributeOf.push_back(a);
    ASSERT_EQ(attributeOf.size(), 3u);
    for (uint32_t flag : flags) EXPECT_NE(flag & kKFCurveGenericClampProgressive, kKFCurveGenericClampProgressive);
    EXPECT_EQ(flags[attributeOf[1]] & kKFCurveTangentModeMask, kKFCurveTangentUser);
    // The middle key's right slope sits in its own attribute, its left slope
    // as the next-left slope of the key before.
    EXPECT_EQ(data[attributeOf[1] * 4 + 0], right);
    // Element 1 of an attribute belongs to the key that follows, which is why the middle key's
    // left slope is looked up under key 0.
    EXPECT_EQ(data[attributeOf[0] * 4 + 1], left);

    // The curve written and the scene are as they were.
    EXPECT_EQ(curve->KeyGetTangentMode(1, true), before);
    // Equal counts mean that any curve made for the conversion was taken out of the scene again.
    EXPECT_EQ(mScene->GetRootProperty().GetSrcObjectCount(), objectsBefore);
}

// A curve without keys counts as success, not as an error: the call returns true and the file
// stays empty.
TEST_F(MaterialObjectsTest, KeylessCurveLeavesNoBlock) {
    FbxAnimCurve* curve = FbxAnimCurve::Create(mScene, "Empty");
    ASSERT_NE(curve, nullptr);
    const Records records = Write([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteAnimCurve(curve)); });
    EXPECT_TRUE(records.empty()) << testing::DumpRecords(records);
}

// Turning the option off drops the whole group and still returns true. With it on, the keyless
// curve is missing from the list while the other one is there.
TEST_F(MaterialObjectsTest, AnimationGroupFollowsItsOption) {
    FbxAnimStack* stack = FbxAnimStack::Create(mScene, "Take");
    ASSERT_NE(stack, nullptr);
    ASSERT_NE(MakeCurve(mScene, false), nullptr);
    ASSERT_NE(FbxAnimCurve::Create(mScene, "Keyless"), nullptr);
    const struct {
        bool on;
        std::vector<std::string> names;
    } cases[] = {{true, {"AnimationStack", "AnimationCurve"}}, {false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on);
        mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Animation", c.on);
        const Records records = Write([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteAnimation(mScene)); });
        EXPECT_EQ(RecordNames(records), c.names);
    }
}

// The thumbnail belongs to the scene's document info, yet each stack carries a full copy as a
// nested block. There is no record of its own beside the stacks.
TEST_F(MaterialObjectsTest, StacksRepeatTheSceneThumbnail) {
    FbxThumbnail* thumbnail = MakeThumbnail(mScene, "Thumb");
    ASSERT_NE(thumbnail, nullptr);
    mScene->GetDocumentInfo()->SetSceneThumbnail(thumbnail);
    ASSERT_NE(FbxAnimStack::Create(mScene, "One"), nullptr);
    ASSERT_NE(FbxAnimStack::Create(mScene, "Two"), nullptr);
    const Records records = Write([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteAnimation(mScene)); });
    ASSERT_EQ(RecordNames(records), (std::vector<std::string>{"AnimationStack", "AnimationStack"}));
    for (const FbxBinaryRecord& stack : records) {
        ASSERT_EQ(FindAll(stack, "Thumbnail").size(), 1u);
        EXPECT_EQ(Child(Child(stack, "Thumbnail"), "ImageData").values.at(0).arrayCount, 12288u);
    }
}

TEST_F(MaterialObjectsTest, RefusedAllocationsNeverPassForAWholeBlock) {
    // The file holds its creation time. Without a fixed clock two writes could differ there and
    // the byte comparisons below would fail by chance.
    testing::ScopedFixedClock clock;
    Media media("clip.png");
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, "Shiny");
    FbxFileTexture* texture = MakeTexture(mScene, "Wood");
    ASSERT_TRUE(phong && texture && MakeVideo(mScene, "Clip", media.path));
    FbxThumbnail* thumbnail = MakeThumbnail(mScene, "Thumb");
    ASSERT_NE(thumbnail, nullptr);
    mScene->GetDocumentInfo()->SetSceneThumbnail(thumbnail);
    ASSERT_NE(FbxAnimStack::Create(mScene, "Take"), nullptr);
    // The progressive tangent, together with the FBX201100 target, takes the writer through the
    // key conversion, so allocations made there are refused in turn as well.
    ASSERT_NE(MakeCurve(mScene, true), nullptr);
    FbxSelectionSet* set = FbxSelectionSet::Create(mScene, "Set");
    ASSERT_TRUE(set && set->AddMember(texture));
    // Makes the clip's content part of the body, so reading and embedding a file is covered too.
    SetEmbedded(true);
    const Body body = [&](FbxWriter7Impl& w) {
        w.WriteSceneInfo(mScene->GetDocumentInfo());
        (void)w.WriteMaterial(phong);  // results are the status's to tell here
        (void)w.WriteVideos(mScene);
        (void)w.WriteFileTexture(texture);
        (void)w.WriteSelectionSets(mScene);
        (void)w.WriteAnimation(mScene);
    };
    // The reference result, written with no allocation refused. Its own errors are checked inside
    // WriteBytes.
    const std::vector<uint8_t> good = WriteBytes(body, true, "FBX201100");
    const int objects = mScene->GetRootProperty().GetSrcObjectCount();
    // Refuse the n-th allocation until none is refused: every write either
    // gives the good bytes or reports its failure, and leaves the scene as
    // it was.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool failed = false;
        bool injected = false;
        const std::vector<uint8_t> bytes = WriteBytes(body, true, "FBX201100", n, &failed, &injected);
        // Allocation n was not reached, so all earlier ones have been refused once. This run went
        // through undisturbed and must equal the reference.
        if (!injected) {
            // Guards against a loop that ends at once, for instance because the body's allocations
            // were not being counted.
            EXPECT_GT(n, 100) << "the writers allocate on the way";
            EXPECT_FALSE(failed);
            EXPECT_EQ(testing::HexDiff(good, bytes), "");
            break;
        }
        // A refusal may be survived, but then the file must be complete: success with differing
        // bytes is what this test is there to catch.
        if (!failed) {
            EXPECT_EQ(testing::HexDiff(good, bytes), "");
        }
        // The legacy properties must be taken off the material on the failing paths too, not just
        // after a complete write.
        for (const char* name : kTemporaryNames) EXPECT_FALSE(phong->FindProperty(name).IsValid()) << name;
        EXPECT_EQ(mScene->GetRootProperty().GetSrcObjectCount(), objects);
        // An ASSERT, so that the loop ends if refusals should go on without limit.
        ASSERT_LT(n, 100000);
    }
}

// A document inside the scene gets a block of its own, while the scene passed in does not list
// itself.
TEST_F(MaterialObjectsTest, SubDocumentsGetDocumentBlocks) {
    FbxDocument* library = FbxDocument::Create(mScene, "Library");
    ASSERT_NE(library, nullptr);
    const Records records = Write([&](FbxWriter7Impl& w) { w.WriteDocuments(mScene); });
    ASSERT_EQ(RecordNames(records), std::vector<std::string>{"Document"});
    EXPECT_EQ(records[0].values.at(1).Text(), "Document::Library");
    EXPECT_EQ(Child(records[0], "Version").values.at(0).integer, 100);
}

TEST_F(MaterialObjectsTest, SavedSceneHoldsTheBlocksInObjectOrder) {
    // The exporter finds its writer among those registered with the library, so they have to be
    // registered first. Other tests make their writer directly.
    FbxBindBuiltInWriters();
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, "Shiny");
    FbxFileTexture* texture = MakeTexture(mScene, "Wood");
    ASSERT_TRUE(phong && texture);
    ASSERT_TRUE(phong->FindProperty("DiffuseColor").ConnectSrcObject(texture));
    ASSERT_NE(MakeVideo(mScene, "Wood", "/maps/wood.png"), nullptr);
    FbxAnimStack* stack = FbxAnimStack::Create(mScene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(mScene, "Base");
    FbxAnimCurveNode* curveNode = FbxAnimCurveNode::Create(mScene, "T");
    FbxAnimCurve* curve = MakeCurve(mScene, false);
    ASSERT_TRUE(stack && layer && curveNode && curve);
    // The layer is put into the stack and the curve node into the layer. The curve is connected to
    // neither here, and still gets its block.
    ASSERT_TRUE(stack->AddMember(layer));
    ASSERT_TRUE(layer->AddMember(curveNode));
    FbxSelectionSet* set = FbxSelectionSet::Create(mScene, "Set");
    ASSERT_TRUE(set && set->AddMember(texture));
    ASSERT_NE(FbxAnimCurve::Create(mScene, "Keyless"), nullptr);

    FbxExporter* exporter = FbxExporter::Create(mManager, "");
    ASSERT_NE(exporter, nullptr);
    testing::FailingStream stream;
    // The stream takes the place of a file, so the save can be parsed from memory.
    ASSERT_TRUE(exporter->InitializeStream(&stream, nullptr, 0, mSettings));
    ASSERT_TRUE(exporter->Export(mScene)) << exporter->GetStatus().GetErrorString();
    const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
    ASSERT_EQ(file.sections.size(), 1u);
    const FbxBinaryRecord* extension = file.sections[0].Find("FBXHeaderExtension");
    ASSERT_NE(extension, nullptr);
    // The document info sits inside the header extension in a full save, while the single-block
    // test above finds it at the top level.
    EXPECT_NE(extension->Find("SceneInfo"), nullptr);
    EXPECT_NE(file.sections[0].Find("GlobalSettings"), nullptr);
    const FbxBinaryRecord* objects = file.sections[0].Find("Objects");
    ASSERT_NE(objects, nullptr);
    // The save gives the texture a clip of its own beside the one made
    // here; the keyless curve leaves no block.
    EXPECT_EQ(ChildNames(*objects),
              (std::vector<std::string>{"Material", "Video", "Video", "Texture", "Collection", "AnimationStack",
                                        "AnimationLayer", "AnimationCurveNode", "AnimationCurve"}));
    // The temporary properties must be gone after a save through the exporter as well as after a
    // direct WriteMaterial call.
    for (const char* name : kTemporaryNames) EXPECT_FALSE(phong->FindProperty(name).IsValid()) << name;
}

// ---- Golden files

class MaterialObjectsGoldenTest : public MaterialObjectsTest {
protected:
};

// Compares whole files byte for byte, in both forms, so any change of layout, order or number
// format shows up, not just the fields the other tests look at.
TEST_F(MaterialObjectsGoldenTest, PhongTextureVideoAndKeyedStackMatchTheirGoldenFiles) {
    // Keeps the creation time in the file equal to the one in the golden file.
    testing::ScopedFixedClock clock;
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, "Shiny");
    FbxFileTexture* texture = FbxFileTexture::Create(mScene, "Wood");
    FbxVideo* video = FbxVideo::Create(mScene, "Wood");
    FbxAnimStack* stack = FbxAnimStack::Create(mScene, "Take 001");
    ASSERT_TRUE(phong && texture && video && stack);
    phong->Diffuse.Set(FbxDouble3{0.5, 0.25, 1.0});
    phong->DiffuseFactor.Set(0.8);
    ASSERT_TRUE(texture->SetFileName("/maps/wood.png"));
    ASSERT_TRUE(texture->SetRelativeFileName("maps/wood.png"));
    texture->SetMediaName("wood");
    ASSERT_TRUE(video->SetFileName("/maps/wood.png"));
    ASSERT_NE(MakeCurve(mScene, false), nullptr);
    // The clip names a path that no test creates. With embedding off its content plays no part in
    // the bytes.
    SetEmbedded(false);

    // One body serves both forms. The order of calls is part of the golden files, so changing it
    // means making them anew.
    const Body body = [&](FbxWriter7Impl& w) {
        EXPECT_TRUE(w.WriteMaterial(phong));
        w.WriteVideos(mScene);
        EXPECT_TRUE(w.WriteFileTexture(texture));
        EXPECT_TRUE(w.WriteAnimation(mScene));
    };
    const struct {
        const char* golden;
        bool binary;
    } cases[] = {{"material_objects_binary.fbx", true}, {"material_objects_ascii.fbx", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::vector<uint8_t> bytes = WriteBytes(body, c.binary);
        // Comes before the comparison, so that a golden file made anew in this run is the one read
        // on the next line.
        testing::MaybeRegenerateGolden(c.golden, bytes);
        EXPECT_EQ(testing::HexDiff(testing::ReadGolden(c.golden), bytes), "");
        if (c.binary) {
            const testing::FbxBinaryFile file = testing::ReadBinary(bytes);
            ASSERT_EQ(file.sections.size(), 1u);
            // The bytes are parsed here without Write, so the three identity fields are still in
            // front of the blocks.
            EXPECT_EQ(RecordNames(file.sections[0].records),
                      (std::vector<std::string>{"FileId", "CreationTime", "Creator", "Material", "Video", "Texture",
                                                "AnimationStack", "AnimationCurve"}));
        } else {
            // The ASCII form is checked for valid structure, and its top level lists the blocks
            // without the identity fields that the binary section has.
            testing::FbxAsciiOutline outline;
            std::string error;
            EXPECT_TRUE(testing::CheckFbxAscii(std::string(bytes.begin(), bytes.end()), outline, error)) << error;
            EXPECT_EQ(outline.topLevel,
                      (std::vector<std::string>{"Material", "Video", "Texture", "AnimationStack", "AnimationCurve"}));
        }
    }
}

}  // namespace
}  // namespace orvan
