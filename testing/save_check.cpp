#include "testing/save_check.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/fbx_time.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/character.h"
#include "geometry/constraint_position.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "io/exporter.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "nodes/light.h"
#include "nodes/line.h"
#include "nodes/node.h"
#include "object/property.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/procedural_texture.h"
#include "shading/surface_phong.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/file_limit.h"
#include "testing/scene_dump.h"
#include "testing/scratch_folder.h"

namespace orvan::testing {

namespace {

/// Keys (seconds, value) on channel 0 of the property's new curve node in
/// `layer`; false when any step fails.
bool Animate(FbxAnimLayer& layer, FbxProperty property, double first, double second) {
    FbxAnimCurveNode* node = layer.CreateCurveNode(property);
    FbxAnimCurve* curve = node ? node->CreateCurve(node->GetName(), 0) : nullptr;
    if (!curve) return false;
    curve->KeyModifyBegin();
    for (int k = 0; k < 2; ++k) {
        FbxTime time;
        time.SetSecondDouble(k);
        curve->KeySet(curve->KeyAdd(time), time, static_cast<float>(k ? second : first), kKFCurveInterpolationLinear);
    }
    curve->KeyModifyEnd();
    return true;
}

FbxNode* Child(FbxScene& scene, const char* name, FbxNodeAttribute* attribute) {
    FbxNode* node = FbxNode::Create(&scene, name);
    if (!node || !scene.GetRootNode() || !scene.GetRootNode()->AddChild(node)) return nullptr;
    if (attribute) node->SetNodeAttribute(attribute);
    return node;
}

/// Faults of one kind: the first few in full, then only counted.
class Faults {
public:
    void Add(const std::string& kind, const std::string& text) {
        mAll += kind + '\t' + text + '\n';
        int& seen = mSeen[kind];
        if (++seen <= 3) mText += kind + ": " + text + "\n";
    }
    /// Every fault, one a line, for AddAll in another process.
    const std::string& All() const { return mAll; }
    void AddAll(const std::string& all) {
        for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = all.substr(at, end - at);
            const size_t tab = line.find('\t');
            if (tab != std::string::npos) Add(line.substr(0, tab), line.substr(tab + 1));
        }
    }
    std::string Text() const {
        std::string text = mText;
        for (const auto& [kind, count] : mSeen)
            if (count > 3) text += kind + ": " + std::to_string(count - 3) + " more\n";
        return text;
    }

private:
    std::map<std::string, int> mSeen;
    std::string mText;
    std::string mAll;
};


/// Every entry below `folder`, by its path from there: a file's bytes, or ""
/// for a folder (whose path ends in '/').
using FolderContent = std::map<std::string, std::string>;

FolderContent ReadFolder(const std::string& folder) {
    FolderContent content;
    std::vector<std::string> pending = {""};
    while (!pending.empty()) {
        const std::string relative = pending.back();
        pending.pop_back();
        for (const std::string& name : FolderNames(folder + "/" + relative)) {
            const std::string path = relative + name;
            const std::string full = folder + "/" + path;
            std::error_code error;
            if (std::filesystem::is_directory(std::filesystem::symlink_status(full, error))) {
                content[path + "/"] = "";
                pending.push_back(path + "/");
            } else {
                content[path] = ReadWholeFile(full);
            }
        }
    }
    return content;
}

/// The first difference between two readings of a folder; "" when alike.
/// With `except`, that entry may differ in its bytes.
std::string FolderDifference(const FolderContent& before, const FolderContent& after,
                             const std::string& except = "") {
    for (const auto& [path, bytes] : before) {
        const auto found = after.find(path);
        if (found == after.end()) return "removed " + path;
        if (found->second != bytes && path != except)
            return "changed " + path + " (" + std::to_string(bytes.size()) + " -> " +
                   std::to_string(found->second.size()) + " bytes)";
    }
    for (const auto& entry : after)
        if (!before.count(entry.first)) return "added " + entry.first;
    return "";
}

class Saver {
public:
    Saver(FbxScene& scene, const SaveCheckFormat& format, const SaveCheckSave& save, FbxIOSettings* settings)
        : mScene(scene), mFormat(format), mSave(save), mSettings(settings) {}

    /// One save to a file or, with `stream`, to that stream.
    bool Save(const std::string& path, FbxStream* stream = nullptr) {
        mError.clear();
        if (mSave) return mSave(mScene, path, stream, mError);
        FbxExporter* exporter = FbxExporter::Create(mScene.GetManager(), "");
        if (!exporter) return false;
        const bool ready = stream ? exporter->InitializeStream(stream, nullptr, mFormat.format, mSettings)
                                  : exporter->Initialize(path.c_str(), mFormat.format, mSettings);
        if (ready && mFormat.version && *mFormat.version) (void)exporter->SetFileExportVersion(mFormat.version);
        const bool saved = ready && exporter->Export(&mScene);
        mError = exporter->GetStatus().GetErrorString() ? exporter->GetStatus().GetErrorString() : "";
        exporter->Destroy();
        return saved;
    }
    const std::string& Error() const { return mError; }

private:
    FbxScene& mScene;
    const SaveCheckFormat& mFormat;
    const SaveCheckSave& mSave;
    FbxIOSettings* mSettings;
    std::string mError;
};

std::string Step(const char* what, long n) { return std::string(what) + " " + std::to_string(n); }

/// The steps of a sweep over `total` writes or allocations: each of the
/// first ones (opening the target and preparing the scene), points spread
/// evenly over the rest (every part of the file), each of the last ones (the
/// end of the file and its close), and one past the last, which fails none.
/// About fifty saves, so that a sweep takes seconds under the sanitizers.
std::vector<long> SweepSteps(long total) {
    constexpr long kEdge = 16, kSpread = 32, kTail = 4;
    std::vector<long> steps;
    const auto add = [&steps](long n) {
        if (n > 0 && (steps.empty() || n > steps.back())) steps.push_back(n);
    };
    for (long n = 1; n <= total && n <= kEdge; ++n) add(n);
    for (long k = 1; k <= kSpread; ++k)
        if (total > kEdge + kTail) add(kEdge + (total - kEdge - kTail) * k / (kSpread + 1));
    for (long n = total - kTail + 1; n <= total + 1; ++n) add(n);
    return steps;
}

}  // namespace

std::string BuildSaveCheckScene(FbxScene& scene) {
    FbxAnimStack* stack = FbxAnimStack::Create(&scene, "Take");
    FbxAnimLayer* layer = stack ? FbxAnimLayer::Create(stack, "Base") : nullptr;
    if (!layer) return "the animation stack";

    // A mesh whose direct material element lists its node's material, which
    // has a file texture on its colour.
    FbxMesh* mesh = FbxMesh::Create(&scene, "BodyMesh");
    FbxNode* body = Child(scene, "Body", mesh);
    FbxSurfacePhong* skin = FbxSurfacePhong::Create(&scene, "Skin");
    FbxFileTexture* map = FbxFileTexture::Create(&scene, "SkinMap");
    if (!mesh || !body || !skin || !map || !mesh->InitControlPoints(3)) return "the mesh";
    for (int i = 0; i < 3; ++i) mesh->SetControlPointAt(FbxVector4(i == 1, i == 2, 0, 1), i);
    mesh->BeginPolygon(-1, -1, -1, true);
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i, -1);
    mesh->EndPolygon();
    FbxLayer* layer0 = mesh->GetLayer(0) ? mesh->GetLayer(0) : mesh->GetLayer(mesh->CreateLayer());
    auto* materials = layer0 ? static_cast<FbxLayerElementMaterial*>(
                                   layer0->CreateLayerElementOfType(eFbxLayerElementMaterial))
                             : nullptr;
    if (!materials || body->AddMaterial(skin) < 0) return "the material";
    materials->SetMappingMode(FbxLayerElement::eAllSame);
    materials->SetReferenceMode(FbxLayerElement::eDirect);
    if (!map->SetFileName("skin.png") || !skin->FindProperty("DiffuseColor").ConnectSrcObject(map))
        return "the texture";

    // A blend shape whose weight is animated.
    FbxBlendShape* blend = FbxBlendShape::Create(&scene, "Blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(&scene, "SmileChannel");
    FbxShape* smile = FbxShape::Create(&scene, "Smile");
    if (!blend || !channel || !smile || mesh->AddDeformer(blend) < 0 || !blend->AddChannel(channel) ||
        !channel->AddTargetShape(smile) || !smile->InitControlPoints(3))
        return "the blend shape";
    FbxProperty percent = channel->FindProperty("DeformPercent");
    percent.Set(40.0);
    if (!Animate(*layer, percent, 0.0, 100.0)) return "the blend shape's animation";

    // An area light with animated angles and barn doors.
    FbxLight* lamp = FbxLight::Create(&scene, "Lamp");
    if (!lamp || !Child(scene, "LampNode", lamp)) return "the light";
    lamp->LightType.Set(eFbxLightArea);
    lamp->InnerAngle.Set(30.0);
    lamp->OuterAngle.Set(45.0);
    if (!Animate(*layer, lamp->FindProperty("InnerAngle"), 10.0, 20.0)) return "the light's animation";

    // Kinds a 2011 file does not know, a constraint and a character.
    FbxLine* line = FbxLine::Create(&scene, "Path");
    FbxProceduralTexture* noise = FbxProceduralTexture::Create(&scene, "Noise");
    FbxNode* target = Child(scene, "Target", nullptr);
    FbxConstraintPosition* follow = FbxConstraintPosition::Create(&scene, "Follow");
    FbxCharacter* hero = FbxCharacter::Create(&scene, "Hero");
    if (!line || !Child(scene, "PathNode", line) || !noise || !target || !follow || !hero) return "the other kinds";
    follow->AddConstraintSource(target);
    if (!follow->SetConstrainedObject(body)) return "the constraint";
    hero->FindProperty("LeftLegRoll").Set(30.0);
    return "";
}

std::string CheckSaveLeavesScene(FbxScene& scene, const SaveCheckFormat& format, SaveSweep sweep,
                                 const std::vector<KeptChange>& kept, const std::string& folder,
                                 const SaveCheckSave& save) {
    Faults faults;
    FbxIOSettings* settings = format.settings;
    FbxIOSettings* ownSettings = nullptr;
    if (!settings) settings = ownSettings = FbxIOSettings::Create(scene.GetManager(), "IOSRoot");
    if (!settings) return "the check's IO settings could not be made\n";
    struct Destroy {
        FbxIOSettings* settings;
        ~Destroy() {
            if (settings) settings->Destroy();
        }
    } destroy{ownSettings};
    Saver saver(scene, format, save, settings);
    const auto dump = [&scene, settings] { return DumpScene(scene, settings); };
    const FbxIOPluginRegistry* registry = scene.GetManager()->GetIOPluginRegistry();
    const char* extension = registry ? registry->GetWriterFormatExtension(format.format) : nullptr;
    const std::string target = folder + "/check." + (extension ? extension : "out");
    const std::string targetName = target.substr(folder.size() + 1);
    // The first save: only the listed changes may stay.
    const FolderContent empty = ReadFolder(folder);
    const std::vector<std::string> original = dump();
    if (!saver.Save(target)) return "the first save failed: " + saver.Error() + "\n";
    const std::vector<std::string> reference = dump();
    const auto listed = [&kept](const std::string& line, bool recurring) {
        for (const KeptChange& change : kept)
            for (const std::string& mark : change.marks)
                if ((change.recurs || !recurring) && line.find(mark) != std::string::npos) return true;
        return false;
    };
    for (const std::string& line : DumpDifference(original, reference))
        if (!listed(line, false)) faults.Add("a change no writer keeps", line);
    const std::string firstBytes = ReadWholeFile(target);
    const FolderContent firstFolder = ReadFolder(folder);
    if (!firstFolder.count(targetName)) faults.Add("a good save wrote no target", targetName);
    // What the first save left besides the target are its side files: each
    // failed save must leave them too.
    for (const auto& entry : empty)
        if (!firstFolder.count(entry.first)) faults.Add("a good save removed a file", entry.first);

    // Each later save leaves the scene as the first one did.
    const auto compare = [&](Faults& into, const std::string& step) {
        std::vector<std::string> difference;
        for (const std::string& line : DumpDifference(reference, dump()))
            if (!listed(line, true)) difference.push_back(line);
        // The first two lines: a value that changed shows what it was and
        // what it became.
        if (!difference.empty())
            into.Add("the scene changed", step + ": " + difference[0] +
                                              (difference.size() > 1 ? " / " + difference[1] : std::string()) + " (" +
                                              std::to_string(difference.size()) + " lines)");
    };

    if (!saver.Save(target)) faults.Add("a good save failed", saver.Error());
    compare(faults, "the second save");
    if (format.sameBytes && ReadWholeFile(target) != firstBytes)
        faults.Add("two good saves differ", "the second file has " + std::to_string(ReadWholeFile(target).size()) +
                                                " bytes, the first " + std::to_string(firstBytes.size()));
    // A good save over its own files writes the same files again: every
    // other entry of the folder, side files included, is as it was.
    const std::string changed = FolderDifference(firstFolder, ReadFolder(folder), format.sameBytes ? "" : targetName);
    if (!changed.empty()) faults.Add("a good save changed the folder", changed);

    if (sweep == SaveSweep::eNone) return faults.Text();
    // The size of the sweep: the writes, allocations or bytes of a good save.
    long total = 0;
    if (sweep == SaveSweep::eFileWrites) {
        // The largest file of the save, its side files included.
        for (const auto& entry : firstFolder) total = std::max(total, static_cast<long>(entry.second.size()));
    } else {
        FailingStream stream;
        CountingAllocator counter;
        const bool saved = sweep == SaveSweep::eWrites ? saver.Save("", &stream) : saver.Save(target);
        if (!saved) faults.Add("a good save failed", saver.Error());
        total = sweep == SaveSweep::eWrites ? stream.Writes() : counter.Requests();
    }
    const char* const unit = sweep == SaveSweep::eWrites        ? "write"
                             : sweep == SaveSweep::eAllocations ? "allocation"
                                                                : "byte";
    if (total == 0) faults.Add("the sweep has no step", std::string("no ") + unit);
    for (long n : SweepSteps(total)) {
        const std::string step = Step(unit, n);
        // One failing save and what it must leave; `into` takes the faults.
        const auto failingSave = [&](Faults& into) {
            bool saved = false, injected = false;
            const FolderContent previous = ReadFolder(folder);
            if (sweep == SaveSweep::eWrites) {
                FailingStream stream(n);
                stream.FailEveryWriteFromThen();
                saved = saver.Save("", &stream);
                injected = stream.Injected();
            } else if (sweep == SaveSweep::eAllocations) {
                CountingAllocator counter;
                counter.FailAt(n);
                saved = saver.Save(target);
                injected = counter.Injected();
            } else {
                saved = saver.Save(target);
                injected = n <= total;
            }
            if (!injected && !saved) into.Add("a good save failed", step + ": " + saver.Error());
            // A save may pass an allocation failure it works around, never a
            // failed write.
            if (injected && saved && sweep != SaveSweep::eAllocations) into.Add("a failed write answered true", step);
            // A failed save leaves every file as it was; a good one writes
            // only its own files, with their names.
            const FolderContent after = ReadFolder(folder);
            const std::string difference =
                saved ? FolderDifference(previous, after, targetName) : FolderDifference(previous, after);
            if (!difference.empty())
                into.Add(saved ? "a good save changed the folder" : "a failed save changed the folder",
                         step + ": " + difference);
            compare(into, step);
        };
        if (sweep != SaveSweep::eFileWrites) {
            failingSave(faults);
            continue;
        }
#if defined(_WIN32)
        faults.Add("the sweep could not run", "no limit on the file size here");
        break;
#else
        int status = 0;
        const std::string found = InChildWithFileLimit(
            n - 1,
            [&failingSave] {
                Faults inChild;
                failingSave(inChild);
                return inChild.All();
            },
            status);
        if (status != 0) faults.Add("the save's process stopped", step);
        faults.AddAll(found);
#endif
    }
    return faults.Text();
}

}  // namespace orvan::testing
