// The FBX 6 writer, driven directly (the registry binds it with the object
// writers): its files of an empty scene byte for byte, the body's sections
// and "Definitions", the property lists, the shared content writers, and
// failed writes and allocations.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/pointer_map.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/character.h"
#include "geometry/cluster.h"
#include "geometry/constraint.h"
#include "geometry/constraint_position.h"
#include "geometry/generic_node.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/nurbs_curve.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "io/exporter.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/data_type_registry.h"
#include "scene/display_layer.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/texture.h"
#include "shading/surface_phong.h"
#include "shading/video.h"
#include "testing/comma_locale.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "testing/fbx_decipher.h"
#include "testing/golden_files.h"
#include "testing/save_check.h"
#include "testing/scene_dump.h"
#include "testing/scratch_folder.h"
#include "writers/common/geometry_fields.h"
#include "writers/common/layer_element_fields.h"
#include "writers/common/object_collectors.h"
#include "writers/common/reference_list.h"
#include "writers/common/writer_options.h"
#include "writers/fbx6/tests/fit_fixture.h"
#include "writers/fbx6/writer_fbx6_impl.h"

namespace orvan {
namespace {

using testing::FailingStream;
using testing::FbxBinaryRecord;

// The order matters as well as the names, because tests cut this list by position. Dropping the
// first four leaves what a body writes into a file whose identity fields are already there, so it
// starts at "Document". Dropping the last two removes "Takes" and "Version5". A name added or
// moved here shifts those cuts.
const std::vector<std::string> kMainSection = {"FBXHeaderExtension", "FileId",  "CreationTime", "Creator",
                                               "Document",           "References", "Definitions", "Objects",
                                               "Connections",        "Takes",      "Version5"};

// There are two ways in. SaveTo and Save run a complete create, write and close onto a memory
// stream. Run and PropertyLines hand the writer's implementation a field file that is already
// open, so that one of its methods can be called alone. The manager, exporter, scene, settings and
// Status() come from the base class.
class Fbx6Writer : public testing::Fbx6SaveTest {
protected:
    /// One whole write of `document` (the scene by default) as FbxExporter
    /// runs it, onto `stream`: create, write, close. False when any step failed.
    bool SaveTo(FailingStream& stream, int mode, const char* version = "", FbxDocument* document = nullptr,
                const std::function<void(FbxWriterFbx6Impl&)>& prepare = nullptr) {
        // The result below reads Status().Error(), so an error left over from an earlier save
        // would make this one count as failed.
        Status().Clear();
        FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
        writer.SetFileMode(mode);
        writer.SetFileExportVersion(FbxString(version));
        if (prepare && writer.GetImpl()) prepare(*writer.GetImpl());
        // Stopping here leaves the mLast members as the save before set them.
        if (!writer.FileCreateStream(&stream, nullptr)) return false;
        const bool written = writer.Write(document ? document : mScene);
        // The close runs even after a failed Write, so a broken save also goes through the file
        // layer's closing steps. The two results are kept apart because a failure in either must
        // fail the save.
        const bool closed = writer.FileClose();
        // The writer is a local and goes away at the end of this method, so what the tests ask
        // about its dialect is copied out first.
        mLastVersion = writer.GetFileExportVersion().Buffer();
        mLastProperties70 = writer.GetImpl()->mProperties70;
        mLastTemplates = writer.GetImpl()->mPropertyTemplates;
        return written && closed && !Status().Error();
    }

    std::vector<uint8_t> Save(int mode, const char* version = "", FbxDocument* document = nullptr) {
        // A stream built without a number injects no failure. The failure sweeps build theirs with
        // the number of the write that is to fail.
        FailingStream stream;
        // This method returns a value, so it can use EXPECT but not ASSERT. After a failed save
        // the caller still gets whatever bytes reached the stream.
        EXPECT_TRUE(SaveTo(stream, mode, version, document)) << Status().GetErrorString();
        return stream.Bytes();
    }

    // Takes the top level alone and keeps its order and duplicates, so comparing two lists checks
    // the sequence of records as well as their presence.
    static std::vector<std::string> Names(const std::vector<FbxBinaryRecord>& records) {
        std::vector<std::string> names;
        for (const FbxBinaryRecord& record : records) names.push_back(record.name);
        return names;
    }

    /// Each child of a block as "name value value ...", one a line.
    static std::string Outline(const FbxBinaryRecord& record) {
        // Meant for blocks of text and whole numbers. A value that is not text is printed from its
        // integer member.
        std::string out;
        for (const FbxBinaryRecord& child : record.children) {
            out += child.name;
            for (const auto& value : child.values)
                out += " " + (value.type == 'S' ? value.Text() : std::to_string(value.integer));
            // A type's number sits one level down, in a "Count" child, and is pulled up onto the
            // parent's line. An "ObjectType" record with the value "Model" and a Count of 2 comes
            // out as "ObjectType Model 2".
            for (const FbxBinaryRecord& grandchild : child.children)
                if (grandchild.name == "Count") out += " " + std::to_string(grandchild.values.at(0).integer);
            out += "\n";
        }
        return out;
    }

    /// Runs `body` on a writer whose field file is a new FBX 6 file on a
    /// memory stream (binary: the records after the identity fields).
    testing::WrittenFile Run(bool binary, const std::function<void(FbxWriterFbx6Impl&)>& body,
                             std::vector<FbxBinaryRecord>* records = nullptr) {
        return testing::RunFbx6Writer(mManager, mExporter, binary, body, records);
    }

    /// The "Property" fields of the object's list block, as dump lines.
    std::vector<std::string> PropertyLines(FbxObject* object, bool properties70 = false, bool templates = false,
                                           std::string* blockName = nullptr) {
        // The two flags are set directly on the implementation rather than by a version name, so a
        // test can choose the block's form without saving a whole file.
        std::vector<FbxBinaryRecord> records;
        const testing::WrittenFile file = Run(
            true,
            [&](FbxWriterFbx6Impl& w) {
                w.mProperties70 = properties70;
                w.mPropertyTemplates = templates;
                w.WritePropertyList(object);
            },
            &records);
        EXPECT_FALSE(file.status.Error()) << file.status.GetErrorString();
        std::vector<std::string> lines;
        // WritePropertyList has to leave exactly one top-level record, the list block. With any
        // other number the records are shown in the failure and the caller gets no lines, and
        // blockName keeps its old text.
        if (records.size() != 1) {
            ADD_FAILURE() << testing::DumpRecords(records);
            return lines;
        }
        if (blockName) *blockName = records[0].name;
        // Each entry is dumped on its own, so its line starts without indentation and LineOf can
        // match it from the first character.
        for (const FbxBinaryRecord& entry : records[0].children) lines.push_back(testing::DumpRecords({entry}));
        return lines;
    }

    // Gives the whole line of the named property, or an empty text when the list has none, which
    // is how tests check that a property was left out.
    static std::string LineOf(const std::vector<std::string>& lines, const std::string& name) {
        // The closing quote is part of the key, so a search for "Tint" cannot stop at a longer
        // name that begins the same way.
        const std::string key = "Property: S\"" + name + "\"";
        for (const std::string& line : lines)
            if (line.compare(0, key.size(), key) == 0) return line;
        return "";
    }

    FbxProperty Add(FbxObject* object, const FbxDataType& type, const char* name, uint32_t flags) {
        FbxProperty property = FbxProperty::Create(object->GetRootProperty(), type, name);
        EXPECT_TRUE(property.IsValid()) << name;
        // This flag is set or cleared outright, so it follows the caller whatever Create left on
        // the property. The next line can only switch flags on, and the type name written for a
        // color or a number depends on this one.
        property.ModifyFlag(kFbxPropertyAnimatable, (flags & kFbxPropertyAnimatable) != 0);
        if (flags) property.ModifyFlag(flags, true);
        return property;
    }

    /// The save check's scene with its textured mesh in a layout the
    /// texture conversion takes (its own direct element lists nothing), so
    /// that the sweeps cover the converted copy.
    bool BuildTexturedSaveCheckScene() {
        if (testing::BuildSaveCheckScene(*mScene) != "") return false;
        FbxNode* body = mScene->FindNodeByName("Body");
        FbxGeometry* mesh = body ? body->GetGeometry() : nullptr;
        // Every step of the search may find nothing, and each such case ends in the false below
        // rather than in a null access.
        FbxLayerElementMaterial* materials = mesh && mesh->GetLayer(0) ? mesh->GetLayer(0)->GetElementType4() : nullptr;
        if (!materials) return false;
        // In this mode the index array picks entries of the direct array, so the one index added
        // next, 0, points at the first material.
        materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        return materials->GetIndexArray().Add(0) >= 0;
    }

    // These three describe the latest SaveTo that got its stream open.
    std::string mLastVersion;
    bool mLastProperties70 = false;
    bool mLastTemplates = false;
};

// ---- The file and its body

TEST_F(Fbx6Writer, EmptySceneMatchesItsGoldenFilesAndRepeats) {
    // The files carry a creation time, so without a fixed clock neither the golden comparison nor
    // the comparison of two saves could match.
    testing::ScopedFixedClock clock;
    for (const auto& [golden, mode] : {std::pair<const char*, int>{"empty_scene_ascii.fbx", eFbx6Ascii},
                                       std::pair<const char*, int>{"empty_scene_binary.fbx", eFbx6Binary}}) {
        SCOPED_TRACE(golden);
        const std::vector<uint8_t> first = Save(mode);
        // Comes before the comparison, so that a golden file written anew here is also the one
        // read on the next line.
        testing::MaybeRegenerateGolden(golden, first);
        EXPECT_EQ(testing::HexDiff(testing::ReadGolden(golden), first), "");
        // The second save starts from the scene as the first one left it. Equal bytes show that
        // saving changes nothing in the scene that a later file would reveal.
        EXPECT_EQ(testing::HexDiff(first, Save(mode)), "");
    }
    const std::vector<uint8_t> ascii = Save(eFbx6Ascii);
    EXPECT_EQ(std::string(ascii.begin(), ascii.end()).find("Summary"), std::string::npos);

    // Binary: the body in the main section, the summary in a second one.
    const testing::FbxBinaryFile file = testing::ReadBinary(Save(eFbx6Binary));
    // The version in the binary header is the file format's number, not the version name chosen
    // for the writer.
    EXPECT_EQ(file.headerVersion, 6100u);
    ASSERT_EQ(file.sections.size(), 2u);
    EXPECT_EQ(Names(file.sections[0].records), kMainSection);
    // An ASSERT, because the fourth record is taken by position right after it.
    ASSERT_EQ(Names(file.sections[1].records), (std::vector<std::string>{"FileId", "CreationTime", "Creator", "Summary"}));
    const FbxBinaryRecord& summary = file.sections[1].records[3];
    // "ContentCount" and "Takes" stand bare because they have neither values nor a child named
    // "Count". The numbers inside "ContentCount" are checked separately below.
    EXPECT_EQ(Outline(summary), "Version 101\nTemplate 0\nPasswordProtection 0\nContentCount\nSceneInfo "
                                "SceneInfo::GlobalInfo UserData\nTakes\n");
    const FbxBinaryRecord* count = summary.Find("ContentCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(Outline(*count), "Version 100\nModel 0\nDevice 0\nCharacter 0\nActor 0\nConstraint 0\nMedia 0\n");
}

TEST_F(Fbx6Writer, EncryptedFileHoldsTheBinaryFieldsBehindItsKeyBlock) {
    testing::ScopedFixedClock clock;
    // The reference is an unencrypted save of the same scene under the same fixed clock. The
    // encrypted file is brought into this form step by step and then compared record by record.
    const testing::FbxBinaryFile plain = testing::ReadBinary(Save(eFbx6Binary));
    std::vector<uint8_t> logical;
    std::string error;
    // Ciphered bytes cannot be compared directly, so they are first turned back into a file that
    // the ordinary binary reader can take.
    ASSERT_TRUE(testing::DecipherFbxBinary(Save(eFbx6Encrypted), logical, error)) << error;
    testing::FbxBinaryFile deciphered = testing::ReadBinary(logical);
    ASSERT_EQ(deciphered.sections.size(), 2u);
    std::vector<FbxBinaryRecord>& records = deciphered.sections[0].records;
    ASSERT_GE(records.size(), 2u);
    ASSERT_EQ(records[1].name, testing::DecipheredKeyBlockName());
    // The key block stands second, right after the header extension, and has no counterpart in the
    // plain file. With it removed the two record lists line up.
    records.erase(records.begin() + 1);
    FbxBinaryRecord* type = nullptr;
    for (FbxBinaryRecord& child : records[0].children)
        if (child.name == "EncryptionType") type = &child;
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->values.at(0).integer, 1);
    // The encrypted file records type 1 where the plain one has 0. Once that value is checked it
    // is set to 0, so that the comparison below covers everything else without tripping over this
    // known difference.
    type->values[0].integer = 0;
    for (int s = 0; s < 2; ++s) {
        // Offsets aside, the same records, values and children.
        EXPECT_EQ(testing::DumpRecords(deciphered.sections[s].records), testing::DumpRecords(plain.sections[s].records));
    }
}

TEST_F(Fbx6Writer, VersionNameChoosesTheDialect) {
    // Each row gives the name asked for, the name the writer reports afterwards, and whether both
    // FBX 7 flags are on. An empty request ends as "FBX201000". "FBX200900" and "FBX200900v7"
    // differ only in the suffix, and only the latter switches the flags on.
    const struct {
        const char* asked;
        const char* kept;
        bool v7;
    } kCases[] = {{"", "FBX201000", false},
                  {"FBX201000", "FBX201000", false},
                  {"FBX200900v7", "FBX200900v7", true},
                  {"FBX200900", "FBX200900", false},
                  {"FBX60_KL60", "FBX60_KL60", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.asked);
        FailingStream stream;
        ASSERT_TRUE(SaveTo(stream, eFbx6Binary, c.asked)) << Status().GetErrorString();
        EXPECT_EQ(mLastVersion, c.kept);
        EXPECT_EQ(mLastProperties70, c.v7);
        EXPECT_EQ(mLastTemplates, c.v7);
        // Whatever the dialect, the file itself is a 6100 file.
        EXPECT_EQ(testing::ReadBinary(stream.Bytes()).headerVersion, 6100u);
    }
}

TEST_F(Fbx6Writer, AsciiIgnoresTheHostLocale) {
    testing::ScopedFixedClock clock;
    // Saved before the locale changes, so these bytes hold numbers with a decimal point. A writer
    // that followed the locale would put 0,5 where this file has 0.5.
    const std::vector<uint8_t> plain = Save(eFbx6Ascii);
    testing::ScopedCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    // Copied into a string because the text setlocale returns may be overwritten by a later call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    EXPECT_EQ(testing::HexDiff(plain, Save(eFbx6Ascii)), "");
    // The writer may not leave its own numeric locale behind, as the setting belongs to the whole
    // process.
    EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
}

TEST_F(Fbx6Writer, DefinitionsListTypesInFileOrder) {
    // Created out of file order: the fixed types come first, the
    // constraint last, the others as their first object comes.
    ASSERT_NE(FbxGenericNode::Create(mScene, "generic"), nullptr);
    // Created second but expected last in the list, which shows that the constraint type is moved
    // and does not merely keep its turn.
    ASSERT_NE(FbxConstraintPosition::Create(mScene, "follow"), nullptr);
    ASSERT_NE(FbxVideo::Create(mScene, "clip"), nullptr);
    ASSERT_NE(FbxDisplayLayer::Create(mScene, "layer"), nullptr);
    ASSERT_NE(FbxSurfacePhong::Create(mScene, "shiny"), nullptr);
    ASSERT_NE(FbxCharacter::Create(mScene, "hero"), nullptr);
    AddNode("a");
    AddNode("b");
    ASSERT_NE(FbxFileTexture::Create(mScene, "wood"), nullptr);

    // Saves again on each call, so that the same scene can be listed under different options.
    auto definitions = [&]() {
        const testing::FbxBinaryFile file = testing::ReadBinary(Save(eFbx6Binary));
        const FbxBinaryRecord* block = file.sections.empty() ? nullptr : file.sections[0].Find("Definitions");
        // A missing block becomes a readable text, so the comparison fails with a message instead
        // of a null access.
        return block ? Outline(*block) : std::string("no Definitions");
    };
    // The total of 11 counts objects, not types: two models and one each of the nine other types.
    // The display layer is listed as "CollectionExclusive" and the position constraint as
    // "Constraint". "GenericNode", "CollectionExclusive" and "Character" follow in the order their
    // objects were created.
    EXPECT_EQ(definitions(), "Version 100\nCount 11\n"
                             "ObjectType Model 2\nObjectType Material 1\nObjectType Texture 1\nObjectType Video 1\n"
                             "ObjectType SceneInfo 1\nObjectType GlobalSettings 1\nObjectType GenericNode 1\n"
                             "ObjectType CollectionExclusive 1\nObjectType Character 1\nObjectType Constraint 1\n");
    // Without the character option a character is a constraint like any other.
    mSettings->SetBoolProp(fbx_option::kCharacter, false);
    // The total stays at 11, because the character is not dropped but counted under "Constraint",
    // which goes from 1 to 2.
    EXPECT_EQ(definitions(), "Version 100\nCount 11\n"
                             "ObjectType Model 2\nObjectType Material 1\nObjectType Texture 1\nObjectType Video 1\n"
                             "ObjectType SceneInfo 1\nObjectType GlobalSettings 1\nObjectType GenericNode 1\n"
                             "ObjectType CollectionExclusive 1\nObjectType Constraint 2\n");
}

#if defined(ORVAN_FBX6_PLUGIN_FIXTURE)
// Built only when the build defines the path of a plugin to load.
TEST_F(Fbx6Writer, PluginsAddOneToTheCountAndTheirOwnType) {
    ASSERT_TRUE(mManager->LoadPluginFile(ORVAN_FBX6_PLUGIN_FIXTURE));
    ASSERT_EQ(mManager->GetPluginCount(), 1);
    const testing::FbxBinaryFile file = testing::ReadBinary(Save(eFbx6Binary));
    ASSERT_FALSE(file.sections.empty());
    const FbxBinaryRecord* block = file.sections[0].Find("Definitions");
    ASSERT_NE(block, nullptr);
    // The total of 3 is the scene info, the global settings and one for the plugin.
    EXPECT_EQ(Outline(*block), "Version 100\nCount 3\nObjectType SceneInfo 1\nObjectType GlobalSettings 1\n"
                               "ObjectType PluginParameters 1\n");
    // The plugin was loaded into the fixture's manager, so the test takes it out again while the
    // manager is still at hand.
    EXPECT_TRUE(mManager->UnloadAllPlugins());
}
#endif

TEST_F(Fbx6Writer, SummaryAndVersion5FollowTheOptionsAndTheDocument) {
    // A node named as an export template marks the summary and leaves the
    // option on.
    AddNode("rig:~fbxexport~");
    testing::FbxBinaryFile file = testing::ReadBinary(Save(eFbx6Binary));
    ASSERT_EQ(file.sections.size(), 2u);
    const FbxBinaryRecord* summary = file.sections[1].Find("Summary");
    ASSERT_NE(summary, nullptr);
    // The node's name carries a prefix before the colon, so the marker is recognised behind a
    // namespace too.
    EXPECT_EQ(summary->Find("Template")->values.at(0).integer, 1);
    // False is the answer for an option that is missing, so a true here can only come from the
    // stored value.
    EXPECT_TRUE(mSettings->GetBoolProp(fbx_option::kTemplate, false));
    EXPECT_EQ(summary->Find("ContentCount")->Find("Model")->values.at(0).integer, 1);

    // Each option accounts for one of the two names cut from the list: without global settings
    // there is no "Version5", without animation no "Takes".
    mSettings->SetBoolProp(fbx_option::kGlobalSettings, false);
    mSettings->SetBoolProp(fbx_option::kAnimation, false);
    file = testing::ReadBinary(Save(eFbx6Binary));
    ASSERT_EQ(file.sections.size(), 2u);
    EXPECT_EQ(Names(file.sections[0].records), std::vector<std::string>(kMainSection.begin(), kMainSection.end() - 2));

    // A document that is no scene: no "Version5" and no summary.
    mSettings->SetBoolProp(fbx_option::kGlobalSettings, true);
    FbxDocument* document = FbxDocument::Create(mManager, "Library");
    ASSERT_NE(document, nullptr);
    // The animation option is still off from above, which accounts for the missing "Takes". Global
    // settings are on again, so "Version5" is absent because of the document's type alone.
    file = testing::ReadBinary(Save(eFbx6Binary, "", document));
    // The summary is what opens a second section, so a single section means none was written.
    ASSERT_EQ(file.sections.size(), 1u);
    EXPECT_EQ(Names(file.sections[0].records), std::vector<std::string>(kMainSection.begin(), kMainSection.end() - 2));
    EXPECT_EQ(file.sections[0].Find("Document")->Find("Name")->values.at(0).Text(), "Library");
}

// The writer starts with the exporter's settings; settings handed to it later
// are the ones its body reads.
TEST_F(Fbx6Writer, TheBodyReadsTheSettingsTheWriterHoldsWhenItWrites) {
    // A second settings object, with both options off, while the exporter's own settings keep them
    // on. The expected record list can therefore come only from the object handed to the writer.
    FbxIOSettings* other = FbxIOSettings::Create(mManager, "IOSRoot");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->SetBoolProp(fbx_option::kGlobalSettings, false));
    ASSERT_TRUE(other->SetBoolProp(fbx_option::kAnimation, false));
    Status().Clear();
    FailingStream stream;
    FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
    // Has to come after the constructor, which takes the exporter's settings, and before Write,
    // which reads the options.
    writer.SetIOSettings(other);
    ASSERT_TRUE(writer.FileCreateStream(&stream, nullptr));
    EXPECT_TRUE(writer.Write(mScene)) << Status().GetErrorString();
    EXPECT_TRUE(writer.FileClose());
    const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
    ASSERT_FALSE(file.sections.empty());
    EXPECT_EQ(Names(file.sections[0].records), std::vector<std::string>(kMainSection.begin(), kMainSection.end() - 2));
}

TEST_F(Fbx6Writer, ABodyIntoAFileOpenedElsewhereWritesNoSummary) {
    std::vector<FbxBinaryRecord> records;
    Run(
        true,
        [&](FbxWriterFbx6Impl& w) {
            FbxFieldFile* given = w.mFieldFile;
            // The writer's own file is taken away, so the body can write only to the one passed as
            // an argument.
            w.mFieldFile = nullptr;
            EXPECT_TRUE(w.WriteDocument(mScene, given));
            // The file passed in is used for that one call and not kept.
            EXPECT_EQ(w.mFieldFile, nullptr);
            // Put back, so that Run gets the writer in the state in which it handed it over.
            w.mFieldFile = given;
        },
        &records);
    EXPECT_EQ(Names(records), std::vector<std::string>(kMainSection.begin() + 4, kMainSection.end()));
}

TEST_F(Fbx6Writer, ReferencesNameEachReferencedObjectWithItsDocuments) {
    FbxDocument* library = FbxDocument::Create(mManager, "Library");
    ASSERT_NE(library, nullptr);
    FbxLight* source = FbxLight::Create(library, "Lamp");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(library->GetDocumentInfo(), nullptr);
    library->GetDocumentInfo()->mSrcDocumentUrl.Set(FbxString("/library/lamps.fbx"));
    // Clone with 1 makes a copy that refers to its source instead of standing alone. The source
    // lives in another document, which is why the scene's file needs an entry under "References".
    FbxObject* copy = source->Clone(1, mScene);
    ASSERT_NE(copy, nullptr);
    const testing::FbxBinaryFile file = testing::ReadBinary(Save(eFbx6Binary));
    ASSERT_FALSE(file.sections.empty());
    const FbxBinaryRecord* references = file.sections[0].Find("References");
    ASSERT_NE(references, nullptr);
    // The URL, relative to the folder of the file (the file layer's rule),
    // is left out of the comparison.
    ASSERT_FALSE(references->children.empty());
    // Copied because the parsed file is read through a const pointer and the URL has to be removed
    // before the dump.
    std::vector<FbxBinaryRecord> children = references->children;
    ASSERT_EQ(children[0].values.size(), 1u);
    const std::string url = children[0].values[0].Text();
    // "lamps.fbx" is nine characters long, so just the end of the URL is compared and the folder
    // part may vary.
    EXPECT_EQ(url.substr(url.size() - 9), "lamps.fbx");
    children[0].values.clear();
    EXPECT_EQ(testing::DumpRecords(children),
              "FilePathUrl: {\n"
              "\tObjectType: S\"Document\"\n"
              "\tDocument: S\"Library\" {\n"
              "\t}\n"
              "}\n"
              "Reference: S\"Reference_1\" S\"External\" {\n"
              "\tObject: S\"NodeAttribute::Lamp\" {\n"
              "\t}\n"
              "\tDocument: S\"Library\" {\n"
              "\t}\n"
              "}\n");
}

TEST_F(Fbx6Writer, APasswordGoesIntoTheBinaryFileAndItsSummary) {
    mSettings->SetBoolProp(fbx_option::kPasswordEnable, true);
    FbxProperty password = mSettings->GetProperty(fbx_option::kPassword);
    ASSERT_TRUE(password.IsValid());
    password.Set(FbxString("secret"));
    const testing::FbxBinaryFile file = testing::ReadBinary(Save(eFbx6Binary));
    ASSERT_EQ(file.sections.size(), 2u);
    // With a password the main section gains a "NodeId" record, and the summary in the second
    // section says that the file is protected.
    EXPECT_NE(file.sections[0].Find("NodeId"), nullptr);
    EXPECT_EQ(file.sections[1].Find("Summary")->Find("PasswordProtection")->values.at(0).integer, 1);
    // The password text stays in the settings and only the option is switched off. Both marks then
    // disappear, so it is the option that decides and not the presence of a text.
    mSettings->SetBoolProp(fbx_option::kPasswordEnable, false);
    const testing::FbxBinaryFile off = testing::ReadBinary(Save(eFbx6Binary));
    ASSERT_EQ(off.sections.size(), 2u);
    EXPECT_EQ(off.sections[0].Find("NodeId"), nullptr);
    EXPECT_EQ(off.sections[1].Find("Summary")->Find("PasswordProtection")->values.at(0).integer, 0);
}

TEST_F(Fbx6Writer, AFileTakesItsNameOnlyWhenCommitted) {
    testing::ScopedFixedClock clock;
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string target = scratch.At("scene.fbx");
    // The uncommitted round goes first. Its writer is closed and gone by the time the second round
    // starts, and the target must still hold nothing, or the first check would see bytes there.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
        ASSERT_TRUE(writer.FileCreate(target.c_str())) << Status().GetErrorString();
        ASSERT_TRUE(writer.Write(mScene));
        ASSERT_TRUE(writer.FileClose());
        if (commit) {
            EXPECT_TRUE(writer.FileCommit());
        }
        // Reads as a pair: without a commit the target must be empty or absent, with one it must
        // have content. Write and FileClose have succeeded in both rounds, so the commit is the
        // only difference.
        EXPECT_EQ(testing::ReadFileBytes(target).empty(), !commit);
    }
    // The writer above was never given a file mode, so this also shows that binary is the default
    // and that a file on disk gets the same bytes as a stream.
    EXPECT_EQ(testing::HexDiff(testing::ReadFileBytes(target), Save(eFbx6Binary)), "");
}

// ---- Property lists

TEST_F(Fbx6Writer, PropertyFieldsCarryTypeNameFlagsAndValues) {
    FbxObject* holder = FbxObject::Create(mScene, "Holder");
    ASSERT_NE(holder, nullptr);
    // Not animatable, so the type is written as "ColorRGB". The next property has the same data
    // type with the animatable flag and is written as "Color".
    Add(holder, FbxDataTypeColor, "Tint", 0).Set(FbxDouble3{{0.25, 0.5, 1.0}});
    Add(holder, FbxDataTypeColor, "Glow", kFbxPropertyAnimatable | kFbxPropertyAnimated).Set(FbxDouble3{{1, 0, 0}});
    Add(holder, FbxDataTypeBool, "Flags", kFbxPropertyAnimatable | kFbxPropertyAnimated | kFbxPropertyUserDefined |
                                              kFbxPropertyHidden);
    // An animatable number is written as "Number" and the plain one below as "double". The
    // animatable, user-defined one also gets its limits after the value, hence three numbers
    // instead of one.
    Add(holder, FbxDataTypeNumber, "Weight", kFbxPropertyAnimatable | kFbxPropertyUserDefined).Set(2.5);
    Add(holder, FbxDataTypeNumber, "Plain", kFbxPropertyUserDefined).Set(2.5);
    // A user-defined enum writes its items after the index, joined with "~", so 1 with "a~b~c"
    // means "b". The enum without that flag, "Mode", writes the index alone.
    FbxProperty choice = Add(holder, FbxDataTypeEnum, "Choice", kFbxPropertyUserDefined);
    for (const char* item : {"a", "b", "c"}) choice.AddEnumValue(item);
    choice.Set(int32_t{1});
    FbxProperty builtIn = Add(holder, FbxDataTypeEnum, "Mode", 0);
    for (const char* item : {"x", "y"}) builtIn.AddEnumValue(item);
    // A reference has a type name but no value, so its line ends after the empty flags text.
    Add(holder, FbxDataTypeReference, "Link", 0);
    Add(holder, FbxDataTypeLclTranslation, "Offset", 0);
    // Not savable outweighs user-defined here, so the list must not mention this property at all.
    Add(holder, FbxDataTypeNumber, "Secret", kFbxPropertyNotSavable | kFbxPropertyUserDefined);

    // The third text in each line holds the flags: A for animatable, + for animated, U for
    // user-defined and H for hidden. "Flags" has all four and shows "A+UH".
    const struct {
        const char* name;
        const char* line;
    } kCases[] = {
        {"Tint", "Property: S\"Tint\" S\"ColorRGB\" S\"\" D0.25 D0.5 D1\n"},
        {"Glow", "Property: S\"Glow\" S\"Color\" S\"A+\" D1 D0 D0\n"},
        {"Flags", "Property: S\"Flags\" S\"Bool\" S\"A+UH\" I0\n"},
        // No limits set: the value stands for both.
        {"Weight", "Property: S\"Weight\" S\"Number\" S\"AU\" D2.5 D2.5 D2.5\n"},
        {"Plain", "Property: S\"Plain\" S\"double\" S\"U\" D2.5\n"},
        {"Choice", "Property: S\"Choice\" S\"enum\" S\"U\" I1 S\"a~b~c\"\n"},
        {"Mode", "Property: S\"Mode\" S\"enum\" S\"\" I0\n"},
        {"Link", "Property: S\"Link\" S\"ReferenceProperty\" S\"\"\n"},
        {"Offset", "Property: S\"Offset\" S\"ColorRGB\" S\"\" D0 D0 D0\n"},
    };
    std::string block;
    const std::vector<std::string> lines = PropertyLines(holder, false, false, &block);
    EXPECT_EQ(block, "Properties60");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineOf(lines, c.name), c.line);
    }
    EXPECT_EQ(LineOf(lines, "Secret"), "");

    // The limits were worked out for that write alone: none is stored, and
    // the next write follows the new value.
    FbxProperty weight = holder->FindProperty("Weight");
    // Checked on the property itself, since limits stored by the write would change the scene and
    // would also be taken for real ones next time.
    EXPECT_FALSE(weight.HasMinLimit() || weight.HasMaxLimit());
    weight.Set(4.0);
    // Had 2.5 been kept as a limit by the first write, the line would now read D4 D2.5 D2.5.
    EXPECT_EQ(LineOf(PropertyLines(holder), "Weight"), "Property: S\"Weight\" S\"Number\" S\"AU\" D4 D4 D4\n");
    EXPECT_FALSE(weight.HasMinLimit() || weight.HasMaxLimit());

    // "FBX200900v7": "Properties70", with the data type's own name unless
    // it repeats the type name.
    const std::vector<std::string> v7 = PropertyLines(holder, true, false, &block);
    EXPECT_EQ(block, "Properties70");
    // The written type "ColorRGB" differs from the data type's own name "Color", so both appear.
    // For "Glow" the written type is already "Color", and the second text stays empty.
    EXPECT_EQ(LineOf(v7, "Tint"), "Property: S\"Tint\" S\"ColorRGB\" S\"Color\" S\"\" D0.25 D0.5 D1\n");
    EXPECT_EQ(LineOf(v7, "Glow"), "Property: S\"Glow\" S\"Color\" S\"\" S\"A+\" D1 D0 D0\n");
}

TEST_F(Fbx6Writer, AnEmptyListStillGetsItsBlock) {
    FbxObject* bare = FbxObject::Create(mScene, "Bare");
    ASSERT_NE(bare, nullptr);
    // With every property marked not savable nothing is left to list, yet PropertyLines still
    // demands one block record.
    for (FbxProperty p = bare->GetFirstProperty(); p.IsValid(); p = bare->GetNextProperty(p))
        p.ModifyFlag(kFbxPropertyNotSavable, true);
    std::string block;
    EXPECT_TRUE(PropertyLines(bare, false, false, &block).empty());
    EXPECT_EQ(block, "Properties60");
}

TEST_F(Fbx6Writer, ANodeListsItsInlineAttributeAfterItsOwnProperties) {
    FbxNode* node = AddNode("Eye");
    FbxCamera* camera = FbxCamera::Create(mScene, "EyeCamera");
    ASSERT_TRUE(node && camera);
    // A camera attached to a node has no object block of its own, so its properties have to travel
    // in the node's list.
    node->SetNodeAttribute(camera);
    const std::vector<std::string> lines = PropertyLines(node);
    int own = 0;
    for (FbxProperty p = node->GetFirstProperty(); p.IsValid(); p = node->GetNextProperty(p))
        if (!p.GetFlag(kFbxPropertyNotSavable)) ++own;
    int attribute = 0;
    for (FbxProperty p = camera->GetFirstProperty(); p.IsValid(); p = camera->GetNextProperty(p))
        if (!p.GetFlag(kFbxPropertyNotSavable)) ++attribute;
    // Without this, a camera with nothing to list would let the test pass without checking a
    // single "N".
    ASSERT_GT(attribute, 0);
    // The exact sum shows that nothing is dropped or listed twice, and it makes the index below a
    // dependable border between the two groups.
    ASSERT_EQ(lines.size(), static_cast<size_t>(own + attribute));
    // The flags text is the third value: "N" marks the camera's, the first
    // of them included, and only those.
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const bool fromCamera = i >= static_cast<size_t>(own);
        size_t at = 0;
        // Walks past five quotes. Two enclose the name, two the type, and the fifth opens the
        // flags text, so the position ends on its first character. A capital N in a name or type
        // therefore cannot be mistaken for the flag.
        for (int quote = 0; quote < 5; ++quote) at = lines[i].find('"', at) + 1;
        const size_t end = lines[i].find('"', at);
        EXPECT_EQ(lines[i].substr(at, end - at).find('N') != std::string::npos, fromCamera);
    }
}

TEST_F(Fbx6Writer, AReferenceOmitsWhatEqualsItsSource) {
    FbxLight* source = FbxLight::Create(mScene, "Source");
    ASSERT_NE(source, nullptr);
    FbxLight* copy = static_cast<FbxLight*>(source->Clone(1, mScene));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetReferencedObject(), source);
    // An unchanged copy still gets its list block, only without entries, since PropertyLines would
    // report a missing block as a failure.
    EXPECT_TRUE(PropertyLines(copy).empty());
    // A value that differs from the source's is enough to bring back this one property and no
    // other.
    copy->Intensity.Set(7.0);
    const std::vector<std::string> lines = PropertyLines(copy);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(LineOf(lines, "Intensity"), "");
}

TEST_F(Fbx6Writer, BlobsGoInPiecesOfTheFilesRawLimit) {
    FbxObject* holder = FbxObject::Create(mScene, "Holder");
    ASSERT_NE(holder, nullptr);
    FbxProperty blob = Add(holder, FbxDataTypeBlob, "Data", kFbxPropertyUserDefined);
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    blob.Set(FbxBlob(bytes.data(), static_cast<int>(bytes.size())));
    // Leaves the blob as the only entry, so that the text search below and the single-child check
    // on the binary records cannot meet anything else.
    for (FbxProperty p = holder->GetFirstProperty(); p.IsValid(); p = holder->GetNextProperty(p))
        if (p != blob) p.ModifyFlag(kFbxPropertyNotSavable, true);

    // ASCII pieces are base64 text, four characters for each three bytes.
    auto pieces = [&](bool fbx7Features) {
        const testing::WrittenFile file = testing::WriteOnStream(
            false, testing::Frame::kFile,
            [&](FbxFieldFile& f) {
                FbxWriterFbx6 writer(mManager, mExporter, 0, f.GetStatus());
                ASSERT_NE(writer.GetImpl(), nullptr);
                FbxWriterFbx6Impl& impl = *writer.GetImpl();
                impl.mFieldFile = &f;
                impl.WritePropertyList(holder);
                // The field file belongs to the caller, so it is taken away before the local
                // writer is destroyed.
                impl.mFieldFile = nullptr;
            },
            fbx7Features, 6100);
        const std::string text = file.Text();
        std::vector<size_t> lengths;
        size_t at = text.find("BinaryData:");
        if (at == std::string::npos) return lengths;
        // Base64 uses neither braces nor quotes, so the first closing brace ends the block and the
        // quotes mark exactly the pieces.
        const size_t end = text.find('}', at);
        // Starts at an opening quote. Each step goes to that piece's closing quote and on to the
        // next opening one, and the loop stops once that lies beyond the block.
        for (at = text.find('"', at); at < end; at = text.find('"', text.find('"', at + 1) + 1)) {
            const size_t close = text.find('"', at + 1);
            size_t padding = 0;
            while (padding < 2 && text[close - 1 - padding] == '=') ++padding;
            // Four characters stand for three bytes, and each "=" at the end for one byte fewer.
            // The last piece of 428 bytes takes 572 characters with one "=", and 572 / 4 * 3 - 1
            // gives 428 again.
            lengths.push_back((close - at - 1) / 4 * 3 - padding);
        }
        return lengths;
    };
    // FBX 6 files: 762 bytes a piece; with the FBX 7 features 2688.
    EXPECT_EQ(pieces(false), (std::vector<size_t>{762, 762, 762, 762, 762, 762, 428}));
    // Both splits add up to 5000: six pieces of 762 and one of 428, or 2688 and 2312. Each full
    // piece is a multiple of three bytes, so only a last piece can need padding.
    EXPECT_EQ(pieces(true), (std::vector<size_t>{2688, 2312}));

    std::vector<FbxBinaryRecord> records;
    Run(true, [&](FbxWriterFbx6Impl& w) { w.WritePropertyList(holder); }, &records);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].children.size(), 1u);
    const FbxBinaryRecord& entry = records[0].children[0];
    // The entry's last value is the blob's size in bytes, ahead of the data in its child.
    EXPECT_EQ(entry.values.back().integer, 5000);
    ASSERT_EQ(entry.children.size(), 1u);
    EXPECT_EQ(entry.children[0].name, "BinaryData");
    // In binary the 5000 bytes fit into a single value, unlike in ASCII.
    ASSERT_EQ(entry.children[0].values.size(), 1u);
    EXPECT_EQ(entry.children[0].values[0].bytes, bytes);
}

// ---- Shared content

TEST_F(Fbx6Writer, ObjectTypeTableMovesAndCounts) {
    FbxObjectTypeTable table;
    // The second "A" raises the count of the existing entry and adds no row, so the table ends
    // with three entries.
    for (const char* name : {"A", "B", "C", "A"}) ASSERT_TRUE(table.Add(name, FbxObject::ClassId, false));
    EXPECT_FALSE(table.Add("", FbxObject::ClassId, false));
    EXPECT_FALSE(table.Add(nullptr, FbxObject::ClassId, false));
    // The total counts objects over all types, 2 + 1 + 1, and the two refused names have added
    // nothing.
    EXPECT_EQ(table.GetTotal(), 4);
    ASSERT_NE(table.Find("A"), nullptr);
    EXPECT_EQ(table.Find("A")->mCount, 2);
    // Type names are matched with regard to case.
    EXPECT_EQ(table.Find("a"), nullptr);
    auto order = [&]() {
        std::string out;
        for (int i = 0; i < table.GetCount(); ++i) out += table.GetEntry(i)->mTypeName.Buffer();
        return out;
    };
    const struct {
        const char* name;
        int position;
        const char* order;
    } kMoves[] = {{"A", -1, "BCA"}, {"A", 0, "ABC"}, {"C", 1, "ACB"}, {"A", 99, "CBA"}, {"Z", 0, "CBA"}};
    // The moves build on one another from the start order ABC. Position -1 means the end and gives
    // BCA, 0 gives ABC, moving C to 1 gives ACB, and 99 is past the end and so gives CBA. The
    // unknown name Z changes nothing.
    for (const auto& m : kMoves) {
        table.MoveTo(m.name, m.position);
        EXPECT_EQ(order(), m.order) << m.name << " to " << m.position;
    }
}

TEST_F(Fbx6Writer, MeshFieldsAreSingleValues) {
    FbxMesh* mesh = FbxMesh::Create(mScene, "Mesh");
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->InitControlPoints(5));
    for (int i = 0; i < 5; ++i) mesh->SetControlPointAt(FbxVector4(i, -0.0, 0.5 * i, 1), i);
    // A triangle and a quad. The last corner of each polygon is written as minus the index less
    // one, which marks where the polygon ends: 2 becomes -3 and 4 becomes -5. The shift by one
    // lets index 0 end a polygon too.
    for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 3, 4}}) {
        mesh->BeginPolygon();
        for (int v : polygon) mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    // A smoothness of 1 adds no record, so the dump below holds only the indices and the vertices.
    mesh->SetSmoothness(1);
    std::vector<FbxBinaryRecord> records;
    Run(
        true,
        [&](FbxWriterFbx6Impl& w) {
            w.WritePolygonVertexIndex(mesh);
            w.WriteMeshVertices(mesh);
            w.WriteMeshSmoothness(mesh);
        },
        &records);
    // The y values are negative zero and must keep their sign when no pivot is applied.
    EXPECT_EQ(testing::DumpRecords(records),
              "PolygonVertexIndex: I0 I1 I-3 I2 I1 I3 I-5\n"
              "Vertices: D0 D-0 D0 D1 D-0 D0.5 D2 D-0 D1 D3 D-0 D1.5 D4 D-0 D2\n");

    // Through a pivot each point is moved as it is written.
    mesh->SetPivot(FbxAffineMatrix(FbxVector4(10.0, 0.0, 0.0, 1.0), FbxVector4(), FbxVector4(1.0, 1.0, 1.0, 1.0)));
    records.clear();
    Run(true, [&](FbxWriterFbx6Impl& w) { w.WriteMeshVertices(mesh); }, &records);
    // The pivot moves x by 10, so point 4 goes from 4, -0, 2 to 14, 0, 2. The sign of the zero is
    // lost in the addition. The mesh's own points are not what is compared here, only the written
    // values.
    EXPECT_EQ(testing::DumpRecords(records), "Vertices: D10 D0 D0 D11 D0 D0.5 D12 D0 D1 D13 D0 D1.5 D14 D0 D2\n");
}

// A grid of triangles with normals by polygon vertex, a skin cluster over
// every point and a blend target moving every other point: lists long
// enough to go to the workers, in one piece and in several. Binary and
// ASCII files come out the same on one worker and on eight, and so does
// what an encrypted file holds behind its key block (a fresh key a save).
TEST_F(Fbx6Writer, TheBytesOfASaveDoNotDependOnTheWorkerCount) {
    testing::ScopedFixedClock clock;
    // Gives 6400 points and 79 * 79 * 2 = 12482 triangles, so 37446 polygon vertices and as many
    // normals.
    constexpr int kSide = 80;
    FbxNode* node = FbxNode::Create(mScene, "grid");
    FbxMesh* mesh = FbxMesh::Create(mScene, "gridMesh");
    FbxShape* shape = FbxShape::Create(mScene, "bulge");
    ASSERT_TRUE(node && mesh && shape && mScene->GetRootNode()->AddChild(node));
    (void)node->SetNodeAttribute(mesh);  // a first attribute replaces nothing
    ASSERT_TRUE(mesh->InitControlPoints(kSide * kSide) && shape->InitControlPoints(kSide * kSide));
    for (int k = 0; k < kSide * kSide; ++k) {
        const FbxVector4 point(k % kSide, k / kSide, 0.001 * (k % 7), 1);
        mesh->SetControlPointAt(point, k);
        // Odd points stay where the mesh has them. Even ones get a height of 1, 1/2 or 1/3, well
        // above the mesh's highest 0.006, so each of them really moves. The thirds also bring
        // numbers with long decimal forms into the ASCII file.
        shape->SetControlPointAt(k % 2 ? point : FbxVector4(point[0], point[1], 1.0 / (1 + k % 3), 1), k);
    }
    for (int r = 0; r + 1 < kSide; ++r)
        for (int c = 0; c + 1 < kSide; ++c) {
            // The corner of the cell with the lowest index. For a = 0 the two triangles are 0, 1,
            // 81 and 0, 81, 80, sharing the diagonal from 0 to 81.
            const int a = r * kSide + c;
            for (const auto& triangle : {std::vector<int>{a, a + 1, a + kSide + 1}, {a, a + kSide + 1, a + kSide}}) {
                mesh->BeginPolygon();
                for (int v : triangle) mesh->AddPolygon(v);
                mesh->EndPolygon();
            }
        }
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    ASSERT_NE(normals, nullptr);
    // One normal for each polygon vertex, so the loop below has to add exactly as many as there
    // are polygon vertices.
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    for (int i = 0; i < mesh->GetPolygonVertexCount(); ++i) {
        const int v = mesh->GetPolygonVertices()[i];
        normals->GetDirectArray().Add(FbxVector4(0.01 * (v % kSide), -0.3 / (1 + v / kSide), 1, 0));
    }
    FbxSkin* skin = FbxSkin::Create(mScene, "skin");
    FbxNode* bone = FbxNode::Create(mScene, "bone");
    FbxCluster* cluster = FbxCluster::Create(mScene, "cluster");
    ASSERT_TRUE(skin && bone && cluster && mScene->GetRootNode()->AddChild(bone));
    cluster->SetLink(bone);
    // Weights run from 0.25 in the first column to 0.74375 in the last, so no point has weight
    // zero.
    for (int k = 0; k < kSide * kSide; ++k) cluster->AddControlPointIndex(k, 0.25 + 0.5 * (k % kSide) / kSide);
    ASSERT_TRUE(skin->AddCluster(cluster));
    ASSERT_GE(mesh->AddDeformer(skin), 0);
    FbxBlendShape* blend = FbxBlendShape::Create(mScene, "blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "channel");
    ASSERT_TRUE(blend && channel);
    ASSERT_GE(mesh->AddDeformer(blend), 0);
    ASSERT_TRUE(blend->AddChannel(channel));
    ASSERT_TRUE(channel->AddTargetShape(shape));

    for (const int mode : {eFbx6Binary, eFbx6Ascii, eFbx6Encrypted}) {
        SCOPED_TRACE(mode);
        std::vector<uint8_t> one, eight;
        for (const int workers : {1, 8}) {
            // The count is not a property of the writer but applies to the saves that follow, so
            // it is set before each one.
            FbxSetArrayCompressWorkers(workers);
            const std::vector<uint8_t> saved = Save(mode);
            std::vector<uint8_t>& bytes = workers == 1 ? one : eight;
            std::string error;
            // Two encrypted saves never share a key here, so their raw bytes would differ whatever
            // the workers did. The deciphered contents are compared instead.
            if (mode != eFbx6Encrypted)
                bytes = saved;
            else
                ASSERT_TRUE(testing::DecipherFbxBinary(saved, bytes, error)) << error;
        }
        // More than a mebibyte must have been written. Otherwise two small or empty results could
        // agree without the lists having been worth sharing out.
        EXPECT_GT(one.size(), size_t{1} << 20);
        EXPECT_EQ(testing::HexDiff(one, eight), "");
    }
    // The count outlives this test, so it is not left at 8 for the tests that follow.
    FbxSetArrayCompressWorkers(0);
}

TEST_F(Fbx6Writer, LayersSkipEmptyOnesInTheirNumbers) {
    FbxMesh* mesh = FbxMesh::Create(mScene, "Mesh");
    ASSERT_NE(mesh, nullptr);
    while (mesh->GetLayerCount() < 3) ASSERT_GE(mesh->CreateLayer(), 0);
    FbxLayerElement* first = mesh->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementNormal);
    FbxLayerElement* third = mesh->GetLayer(2)->CreateLayerElementOfType(eFbxLayerElementNormal);
    // The true asks for the UV element of the diffuse channel, listed as "LayerElementUV", and not
    // for its texture element.
    FbxLayerElement* uvs = mesh->GetLayer(2)->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse, true);
    // Short of its one value, the binormal is not listed, and its layer
    // lists nothing.
    FbxLayerElement* shortOne = mesh->GetLayer(1)->CreateLayerElementOfType(eFbxLayerElementBinormal);
    ASSERT_TRUE(first && third && uvs && shortOne);
    // Each normal element gets its one value here. Without it the element would be passed over as
    // the binormal is.
    for (FbxLayerElement* normals : {first, third})
        ASSERT_GE(static_cast<FbxLayerElementNormal*>(normals)->GetDirectArray().Add(FbxVector4(0, 0, 1, 0)), 0);
    ASSERT_GE(static_cast<FbxLayerElementUV*>(uvs)->GetDirectArray().Add(FbxVector2(0, 1)), 0);
    FbxPointerMap map;
    // Only the normals of the third layer are entered, with index 1. The written "TypedIndex" is
    // looked up by the element's address, so the first normals and the UVs come out as 0.
    ASSERT_TRUE(map.Add(reinterpret_cast<uintptr_t>(third), 1));
    std::vector<FbxBinaryRecord> records;
    // The mesh's layers are 0, 1 and 2, but the middle one lists nothing. The third is therefore
    // written as "Layer" 1, so the numbers in the file have no gap.
    Run(true, [&](FbxWriterFbx6Impl& w) { w.WriteLayers(mesh, map); }, &records);
    // An element the map does not know lists as 0.
    EXPECT_EQ(testing::DumpRecords(records),
              "Layer: I0 {\n"
              "\tVersion: I100\n"
              "\tLayerElement: {\n"
              "\t\tType: S\"LayerElementNormal\"\n"
              "\t\tTypedIndex: I0\n"
              "\t}\n"
              "}\n"
              "Layer: I1 {\n"
              "\tVersion: I100\n"
              "\tLayerElement: {\n"
              "\t\tType: S\"LayerElementNormal\"\n"
              "\t\tTypedIndex: I1\n"
              "\t}\n"
              "\tLayerElement: {\n"
              "\t\tType: S\"LayerElementUV\"\n"
              "\t\tTypedIndex: I0\n"
              "\t}\n"
              "}\n");
}

TEST_F(Fbx6Writer, NamesOfModesAndTypes) {
    // The tab is part of the expected text here and in "Hardlight", so trimming these names would
    // change the files.
    EXPECT_STREQ(FbxBlendModeName(12), "Screen\t");
    EXPECT_STREQ(FbxBlendModeName(17), "Hardlight\t");
    EXPECT_STREQ(FbxBlendModeName(31), "MaxBlend");
    // A value after the last blend mode falls back to "Normal". The mapping mode 9 and the
    // reference mode -1 have fallbacks of their own in the same way.
    EXPECT_STREQ(FbxBlendModeName(32), "Normal");
    EXPECT_STREQ(FbxMappingModeName(2), "ByPolygonVertex");
    EXPECT_STREQ(FbxMappingModeName(9), "NoMappingInformation");
    EXPECT_STREQ(FbxReferenceModeName(-1), "Direct");
    std::vector<FbxBinaryRecord> records;
    Run(
        true,
        [&](FbxWriterFbx6Impl& w) {
            w.mFieldFile->FieldWriteBegin("Types");
            // Types 0 and 4 have names. For 5 and -1 nothing is written, so the field ends with
            // two values and not four.
            for (int type : {0, 4, 5, -1}) FbxWriteCurveTypeName(*w.mFieldFile, type);
            w.mFieldFile->FieldWriteEnd();
        },
        &records);
    EXPECT_EQ(testing::DumpRecords(records), "Types: S\"Bezier\" S\"Linear\"\n");
}

TEST_F(Fbx6Writer, AttributesAreInlineOrStandalone) {
    FbxNode* node = AddNode("Holder");
    FbxMesh* mesh = FbxMesh::Create(mScene, "Mesh");
    FbxNurbsCurve* curve = FbxNurbsCurve::Create(mScene, "Curve");
    FbxCamera* loose = FbxCamera::Create(mScene, "Loose");
    ASSERT_TRUE(node && mesh && curve && loose);
    node->SetNodeAttribute(mesh);
    FbxNode* other = AddNode("CurveHolder");
    other->SetNodeAttribute(curve);
    // A mesh attached to a node is written inside that node's block, so the node is its block
    // owner. Callers that need the place where an attribute's fields stand have to go through
    // GetBlockOwner.
    EXPECT_FALSE(FbxWriterFbx6Impl::IsWrittenAsObject(mesh));
    EXPECT_EQ(FbxWriterFbx6Impl::GetBlockOwner(mesh), node);
    // A curve keeps a block of its own even while it is attached to a node, and so it is its own
    // owner.
    EXPECT_TRUE(FbxWriterFbx6Impl::IsStandaloneGeometry(curve));
    EXPECT_TRUE(FbxWriterFbx6Impl::IsWrittenAsObject(curve));
    EXPECT_EQ(FbxWriterFbx6Impl::GetBlockOwner(curve), curve);
    // A camera without a node has no block to go into, so it is written as an object by itself.
    EXPECT_TRUE(FbxWriterFbx6Impl::IsWrittenAsObject(loose));
    EXPECT_TRUE(FbxWriterFbx6Impl::IsWrittenAsObject(node));
    EXPECT_TRUE(FbxWriterFbx6Impl::IsWrittenAsObject(nullptr));
    EXPECT_EQ(FbxWriterFbx6Impl::GetBlockOwner(nullptr), nullptr);
}

TEST_F(Fbx6Writer, TextureIndexIsThePositionAmongTheNodesTextures) {
    FbxNode* node = AddNode("Holder");
    FbxMesh* mesh = FbxMesh::Create(mScene, "Mesh");
    FbxFileTexture* wood = FbxFileTexture::Create(mScene, "wood");
    FbxFileTexture* stone = FbxFileTexture::Create(mScene, "stone");
    FbxFileTexture* loose = FbxFileTexture::Create(mScene, "loose");
    ASSERT_TRUE(node && mesh && wood && stone && loose);
    // The order of these connections gives the positions the test expects: wood is 0 and stone is
    // 1. The third texture is never connected to the node.
    ASSERT_TRUE(node->GetRootProperty().ConnectSrcObject(wood));
    ASSERT_TRUE(node->GetRootProperty().ConnectSrcObject(stone));
    ASSERT_GE(mesh->CreateLayer(), 0);
    auto* element = static_cast<FbxLayerElementTexture*>(
        mesh->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse));
    ASSERT_NE(element, nullptr);
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // The element's own order differs on purpose: stone, loose, wood. Returning the element's
    // index instead of the node's position would therefore give wrong answers below.
    for (FbxTexture* texture : {static_cast<FbxTexture*>(stone), static_cast<FbxTexture*>(loose),
                                static_cast<FbxTexture*>(wood)})
        element->GetDirectArray().Add(texture);
    for (int index : {2, 0, 1, 7}) element->GetIndexArray().Add(index);
    // Index 2 is wood, at position 0 on the node, and index 0 is stone, at position 1. Index 1 is
    // the unconnected texture, 7 lies outside the direct array, and the fifth question is past the
    // end of the index array, so all three give -1.
    const int kExpected[] = {0, 1, -1, -1, -1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(FbxWriterFbx6Impl::FindTextureIndex(node, element, i), kExpected[i]) << i;
    element->SetReferenceMode(FbxLayerElement::eDirect);
    // In direct mode the index array is ignored, and 2 picks wood straight from the direct array.
    EXPECT_EQ(FbxWriterFbx6Impl::FindTextureIndex(node, element, 2), 0);
    EXPECT_EQ(FbxWriterFbx6Impl::FindTextureIndex(nullptr, element, 0), -1);
}

TEST_F(Fbx6Writer, HeadersNameTheirReferenceOrAreRefused) {
    FbxLight* source = FbxLight::Create(mScene, "Source");
    ASSERT_NE(source, nullptr);
    FbxObject* copy = source->Clone(1, mScene);
    ASSERT_NE(copy, nullptr);
    copy->SetName("Copy");
    std::vector<FbxBinaryRecord> records;
    const testing::WrittenFile file = Run(
        true,
        [&](FbxWriterFbx6Impl& w) {
            EXPECT_FALSE(w.WriteObjectHeader(copy, "NodeAttribute"));  // no name for its source yet
            EXPECT_FALSE(w.WriteObjectHeader(nullptr, "NodeAttribute"));
            EXPECT_FALSE(w.WriteObjectHeader(source, nullptr));
            // A reference gets its name from the writer's reference list. With this entry in place
            // the header that was refused above can be written.
            auto* entry = FbxConstructNew<FbxWriterReference>();
            ASSERT_NE(entry, nullptr);
            entry->mObject = source;
            entry->mName = "Reference_1";
            ASSERT_GE(w.mReferences.Add(entry), 0);
            ASSERT_TRUE(w.WriteObjectHeader(copy, "NodeAttribute"));
            // A header leaves its field open for the object's content, so each successful call
            // needs this end. The refused calls opened nothing and need none.
            w.mFieldFile->FieldWriteEnd();
            ASSERT_TRUE(w.WriteObjectHeader(source, "NodeAttribute"));
            w.mFieldFile->FieldWriteEnd();
        },
        &records);
    // The three refusals are reported only by their return value and leave no error on the file.
    EXPECT_FALSE(file.status.Error()) << file.status.GetErrorString();
    // The copy carries two extra values, "ReferenceTo" and the name from the list. The source has
    // just its name and type.
    EXPECT_EQ(testing::DumpRecords(records),
              "NodeAttribute: S\"NodeAttribute::Copy\" S\"Light\" S\"ReferenceTo\" S\"Reference_1\"\n"
              "NodeAttribute: S\"NodeAttribute::Source\" S\"Light\"\n");
    EXPECT_EQ(FbxGetReferenceDepth(copy), 1);
    EXPECT_EQ(FbxGetReferenceDepth(source), 0);
}

// ---- Failures and bad input

// With the save check's scene, which comes out of every failed save as the
// first good save left it.
TEST_F(Fbx6Writer, EveryFailedWriteFailsTheSave) {
    ASSERT_TRUE(BuildTexturedSaveCheckScene());
    (void)Save(eFbx6Binary);  // its lasting changes: materials, textures and videos joined, pivots refreshed
    // Taken after the first save, because that save's lasting changes would otherwise show up as
    // damage done by a failed one.
    const std::vector<std::string> scene = testing::DumpScene(*mScene);
    const std::string locale = std::setlocale(LC_NUMERIC, nullptr);
    for (int mode : {eFbx6Binary, eFbx6Ascii, eFbx6Encrypted}) {
        SCOPED_TRACE(mode);
        // Lets the first write fail, then the second, and so on. The sweep ends when n exceeds the
        // number of writes in a save, so no count has to be kept up to date here.
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            FailingStream stream(n);
            const bool saved = SaveTo(stream, mode);
            if (!stream.Injected()) {
                EXPECT_TRUE(saved) << Status().GetErrorString();
                // At least one failing write must have been tried before the sweep may end.
                EXPECT_GT(n, 1);
                break;
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(Status().GetCode(), 1);
            const std::string message = Status().GetErrorString();
            EXPECT_EQ(message, "Out of disk space");
            // The file layer still closes what it had open; no later
            // section follows the failure.
            EXPECT_LE(stream.WritesAfterInjection(), 20);
            // A failed save must put the numeric locale back as well, not only one that runs to
            // its end.
            EXPECT_EQ(locale, std::setlocale(LC_NUMERIC, nullptr));
            // The dump is the slow part: the binary form's first failures
            // and then every tenth.
            if (mode == eFbx6Binary && (n <= 16 || n % 10 == 0)) {
                EXPECT_EQ(testing::DumpDifference(scene, testing::DumpScene(*mScene)), std::vector<std::string>{});
            }
            // Stops the test if the injected failures never run out.
            ASSERT_LT(n, 10000);
        }
    }
}

TEST_F(Fbx6Writer, FailedAllocationsNeverPassForAWholeSave) {
    testing::ScopedFixedClock clock;
    ASSERT_TRUE(BuildTexturedSaveCheckScene());
    const std::vector<uint8_t> good = Save(eFbx6Binary);
    // Confirms that the converted textures are really in the file. Without them the sweep would
    // pass over the allocations it is meant to cover.
    ASSERT_NE(std::string(good.begin(), good.end()).find("LayerElementTexture"), std::string::npos);
    const std::vector<std::string> scene = testing::DumpScene(*mScene);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        FailingStream stream;
        bool saved = false;
        bool injected = false;
        {
            // Lives only as long as the save itself. The comparisons below allocate too, and under
            // this allocator they would be counted or made to fail.
            testing::CountingAllocator counting;
            counting.FailAt(n);
            saved = SaveTo(stream, eFbx6Binary);
            injected = counting.Injected();
        }
        if (!injected) {
            EXPECT_TRUE(saved);
            break;
        }
        // Two outcomes are allowed. A save may get by without the failed allocation, but then its
        // bytes must equal the good file's, and otherwise it must report an error. A success with
        // a different file is what this rules out.
        if (saved)
            EXPECT_EQ(testing::HexDiff(good, stream.Bytes()), "");
        else
            EXPECT_TRUE(Status().Error());
        EXPECT_EQ(testing::DumpDifference(scene, testing::DumpScene(*mScene)), std::vector<std::string>{});
        ASSERT_LT(n, 100000);
    }
}

TEST_F(Fbx6Writer, BadInputIsRefusedWithItsMessage) {
    FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_STREQ(Status().GetErrorString(), "Invalid document handle");
    Status().Clear();
    // With both arguments null the document is named, so it is checked before the file.
    EXPECT_FALSE(writer.WriteDocument(nullptr, nullptr));
    EXPECT_STREQ(Status().GetErrorString(), "Invalid document handle");
    // Cleared between calls, so that each message can only come from the call just made.
    Status().Clear();
    EXPECT_FALSE(writer.WriteDocument(mScene, nullptr));
    EXPECT_STREQ(Status().GetErrorString(), "File not created");
    Status().Clear();
    EXPECT_FALSE(writer.FileClose());
    EXPECT_STREQ(Status().GetErrorString(), "File not opened");

    FailingStream stream;
    Status().Clear();
    ASSERT_TRUE(writer.FileCreateStream(&stream, nullptr));
    EXPECT_TRUE(writer.IsFileOpen());
    EXPECT_TRUE(writer.FileClose());
    EXPECT_FALSE(writer.IsFileOpen());
    // The first close ends the file, so a second is refused with the same message as a close
    // before any create.
    EXPECT_FALSE(writer.FileClose());
    EXPECT_STREQ(Status().GetErrorString(), "File not opened");
}

TEST_F(Fbx6Writer, FactoryMakesTheThreeFormats) {
    // A mode of -1 marks a sub-index for which no writer may be made. That covers one past the
    // last format and a negative one.
    const struct {
        int subIndex;
        int mode;
    } kCases[] = {{0, eFbx6Binary}, {1, eFbx6Ascii}, {2, eFbx6Encrypted}, {3, -1}, {-1, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.subIndex);
        FbxWriter* made = FbxWriterFbx6Create(mManager, mExporter, c.subIndex, 7);
        if (c.mode < 0) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        // The file mode is already set by the factory, so a caller need not call SetFileMode.
        EXPECT_EQ(static_cast<FbxWriterFbx6*>(made)->GetFileMode(), c.mode);
        EXPECT_EQ(made->GetWriterId(), 7);
        // The factory takes no status argument, yet the writer reports to the same status the
        // tests read.
        EXPECT_EQ(made->GetStatus(), &Status());
        EXPECT_TRUE(made->SupportsStreams());
        // The writer is handed to the caller, who has to destroy it.
        FbxDestroyAndFree(made);
    }
    EXPECT_EQ(FbxWriterFbx6Create(mManager, nullptr, 0, 7), nullptr);
}

}  // namespace
}  // namespace orvan
