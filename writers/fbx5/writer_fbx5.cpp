// The writer of the older FBX 5 layout: its files, the body's order of
// sections, and the hook through which the exporter nests it in the files
// of the newer writers.
#include "writers/fbx5/writer_fbx5.h"

#include "animation/evaluation/anim_curve_node.h"
#include "core/alloc.h"
#include "io/exporter.h"
#include "io/fbx/field_file.h"
#include "io/io_file_header_info.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/property.h"
#include "object/criteria.h"
#include "scene/document.h"
#include "scene/scene.h"
#include "shading/surface_material.h"
#include "shading/texture.h"
#include "writers/common/allocation_watch.h"
#include "writers/common/channel_conversion.h"
#include "writers/common/clash_renaming.h"
#include "writers/common/fbx_write_road.h"
#include "writers/common/mesh_checks.h"
#include "writers/common/scene_changes.h"
#include "writers/common/writer_options.h"

namespace orvan {

namespace {

constexpr char kFbx5FittedVersion[] = "FBX53_KL55";
constexpr int kFbx5HeaderVersion = 5800;

/// The nested write: a writer on the stack for the exporter, writing into
/// the file another writer has open.
bool Fbx5WriteNested(FbxExporter& exporter, FbxDocument* document, FbxFieldFile& fieldFile) {
    FbxWriterFbx5 writer(exporter.GetManager(), &exporter, exporter.GetFormatIndex(), &exporter.GetStatus());
    return writer.WriteDocument(document, &fieldFile);
}

}  // namespace

void FbxBindFbx5Layout() { FbxSetOlderLayoutWriteHook(&Fbx5WriteNested); }

FbxWriterFbx5::FbxWriterFbx5(FbxManager* manager, FbxExporter* exporter, int writerId, FbxStatus* status)
    : FbxWriter(manager, writerId, status), mExporter(exporter), mTextureFlags(20), mMaterialFlags(20) {
    SetIOSettings(exporter ? exporter->GetIOSettings() : nullptr);
}

FbxWriterFbx5::~FbxWriterFbx5() {
    if (mFieldFile) (void)FileClose();  // a file still open at destruction was not saved whole
    FreeAnimatedChannelFlags();
}

bool FbxWriterFbx5::SectionFailed() {
    // A value that memory refused would pass for the scene's own.
    FbxWriterReportRefusedAllocations(mStatus, mAllocationFailures);
    return FbxWriterPartFailed(*mStatus, mFieldFile && mFieldFile->HasWriteFailed(), kFbx5WriteFailedText);
}

bool FbxWriterFbx5::PrepareFieldFile() {
    if (mFieldFile) return true;
    mFieldFile = FbxConstructNew<FbxFieldFile>(mStatus);
    if (!mFieldFile) {
        mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    mFieldFile->SetCacheSize(FbxWriterIntOption(mIOSettings, fbx_option::kCacheSize, 8));
    mFieldFile->SetLegacyLayoutFlag(true);
    return true;
}

FbxIOFileHeaderInfo* FbxWriterFbx5::PrepareHeaderInfo() {
    FbxIOFileHeaderInfo* info = mExporter ? mExporter->GetFileHeaderInfo() : nullptr;
    if (info) {
        info->mFileVersion = kFbx5HeaderVersion;
        info->mCreationTimePresent = false;
    }
    return info;
}

bool FbxWriterFbx5::CreateFailed(bool created) {
    if (!created) FbxWriterPartFailed(*mStatus, mFieldFile->HasWriteFailed(), kFbx5WriteFailedText);
    return created;
}

bool FbxWriterFbx5::FileCreate(const char* fileName) {
    if (!PrepareFieldFile()) return false;
    const FbxIOFileHeaderInfo* info = PrepareHeaderInfo();
    const FbxString fullPath = FbxWriterFullPath(fileName, mStatus);
    if (fullPath.IsEmpty()) return false;
    FbxIOFileHeaderInfo own;
    own.mFileVersion = kFbx5HeaderVersion;
    return CreateFailed(mFieldFile->ProjectCreateWithHeader(fullPath.Buffer(), this, mFileMode != 0, mFileMode == 2,
                                                            info ? info : &own, &mOutput));
}

bool FbxWriterFbx5::FileCreateStream(FbxStream* stream, void* streamData) {
    if (!PrepareFieldFile()) return false;
    const FbxIOFileHeaderInfo* info = PrepareHeaderInfo();
    FbxIOFileHeaderInfo own;
    own.mFileVersion = kFbx5HeaderVersion;
    return CreateFailed(mFieldFile->ProjectCreateStreamWithHeader(stream, streamData, this, mFileMode != 0,
                                                                  mFileMode == 2, info ? info : &own));
}

bool FbxWriterFbx5::FileClose() {
    if (!mFieldFile) {
        mStatus->SetCode(FbxStatus::UnknownError, "File not opened");
        return false;
    }
    const bool hadError = mStatus->Error();
    const bool closed = mFieldFile->ProjectClose();
    if (!closed && !hadError) FbxWriterPartFailed(*mStatus, mFieldFile->HasWriteFailed(), kFbx5WriteFailedText);
    FbxDestroyAndFree(mFieldFile);
    mFieldFile = nullptr;
    return closed;
}

bool FbxWriterFbx5::FileCommit() {
    FbxStatus unreported;
    return FbxFieldFileCommit(mOutput, mStatus ? *mStatus : unreported);
}

bool FbxWriterFbx5::Write(FbxDocument* document) {
    if (!document) {
        mStatus->SetCode(FbxStatus::UnknownError, "Invalid document handle");
        return false;
    }
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) {
        mStatus->SetCode(FbxStatus::UnknownError, "Document not supported");
        return false;
    }
    // Numbers are written by the file layer's locale-free formatting, so the
    // host's numeric locale is never touched. The names the fitting changed
    // are put back after the write, whatever its result.
    FbxWriterSceneChanges changes;
    if (mFileVersion == kFbx5FittedVersion) {
        if (!changes.RecordNames(*scene)) {
            if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
            return false;
        }
        (void)PreprocessScene(*scene);
        changes.DropUnchangedNames();
    }
    const bool result = WriteDocument(document, nullptr);
    (void)PostprocessScene(*scene);
    changes.Restore();
    mFitChanges.Restore();
    mFitNurbsSurfaces = false;
    return result;
}

bool FbxWriterFbx5::PreprocessScene(FbxScene& scene) {
    if (mFileVersion != kFbx5FittedVersion) return false;
    // Every node's transform gets a curve node in the current layer, so that
    // each take lists its channels; the nodes made go again after the write.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxArray<FbxNode*> nodes;
    const bool whole = CollectTree(scene.GetRootNode(), nodes);
    for (int i = 0; i < nodes.GetCount(); ++i) {
        FbxNode* node = nodes[i];
        for (FbxProperty* property : {static_cast<FbxProperty*>(&node->LclTranslation),
                                      static_cast<FbxProperty*>(&node->LclRotation),
                                      static_cast<FbxProperty*>(&node->LclScaling)}) {
            if (property->GetCurveNodeInCurrentLayer(false)) continue;
            if (!mFitChanges.ReserveCreatedCurveNode(*property)) continue;
            mFitChanges.Created(property->GetCurveNodeInCurrentLayer(true));
        }
    }
    // The pivots go into the animation: both sets of every node become
    // active and the tree is converted to the neutral set, each change kept
    // first so that the write takes it back.
    bool kept = whole;
    for (int i = 0; kept && i < nodes.GetCount(); ++i) {
        kept = mFitChanges.RecordNodeTransform(*nodes[i]);
        if (!kept) break;
        nodes[i]->SetPivotState(eFbxSourcePivot, eFbxPivotActive);
        nodes[i]->SetPivotState(eFbxDestinationPivot, eFbxPivotActive);
    }
    FbxPivotConversionChanges undo(mFitChanges, true);
    if (kept && scene.GetRootNode())
        kept = scene.GetRootNode()->ConvertPivotAnimationRecursive(nullptr, 1, GetResamplingRate(), true, &undo);
    if (!kept) {
        // A conversion whose undo could not be kept is taken back whole at
        // once; the write then fails for want of memory.
        mFitChanges.Restore();
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    // NURBS surfaces are written as NURBS from a converted copy, which
    // leaves the host's surfaces in their nodes.
    mFitNurbsSurfaces = true;
    // Objects of one kind are told apart by name in this layout.
    FbxClashRenamingStrategy strategy;
    (void)strategy.EncodeScene(&scene);
    // A node, curve node, converted value or name memory refused would
    // leave the file wrong.
    FbxWriterReportRefusedAllocations(mStatus, failures);
    return false;
}

bool FbxWriterFbx5::PostprocessScene(FbxScene&) { return mFileVersion == kFbx5FittedVersion; }

void FbxWriterFbx5::CollectAnimatedChannelFlags(FbxScene* scene) {
    if (!scene) return;
    const uint64_t failures = FbxAllocationFailureCount();
    static const char* const kTextureChannels[] = {"Translation", "Rotation", "Scaling"};
    const int textures = scene->GetMemberCount(FbxCriteria::ObjectType(FbxTexture::ClassId));
    for (int i = 0; i < textures; ++i) {
        FbxObject* texture = scene->GetMember(FbxCriteria::ObjectType(FbxTexture::ClassId), i);
        uint8_t* flags = static_cast<uint8_t*>(FbxMalloc(4));
        if (!flags) break;
        for (int c = 0; c < 3; ++c)
            flags[c] = FbxIsChannelAnimated(texture, kTextureChannels[c], "X") ||
                       FbxIsChannelAnimated(texture, kTextureChannels[c], "Y") ||
                       FbxIsChannelAnimated(texture, kTextureChannels[c], "Z");
        flags[3] = FbxIsChannelAnimated(texture, "Alpha", "Alpha");
        if (!mTextureFlags.Add(reinterpret_cast<uintptr_t>(texture), reinterpret_cast<uintptr_t>(flags))) {
            FbxFree(flags);
            break;
        }
    }
    static const char* const kColors[] = {"Ambient", "Diffuse", "Specular", "Emissive"};
    static const char* const kValues[] = {"Opacity", "Reflectivity", "Shininess"};
    const int materials = scene->GetMemberCount(FbxCriteria::ObjectType(FbxSurfaceMaterial::ClassId));
    for (int i = 0; i < materials; ++i) {
        FbxObject* material = scene->GetMember(FbxCriteria::ObjectType(FbxSurfaceMaterial::ClassId), i);
        uint8_t* flags = static_cast<uint8_t*>(FbxMalloc(7));
        if (!flags) break;
        for (int c = 0; c < 4; ++c)
            flags[c] = FbxIsChannelAnimated(material, kColors[c], "X") ||
                       FbxIsChannelAnimated(material, kColors[c], "Y") ||
                       FbxIsChannelAnimated(material, kColors[c], "Z");
        for (int c = 0; c < 3; ++c) flags[4 + c] = FbxIsChannelAnimated(material, kValues[c], kValues[c]);
        if (!mMaterialFlags.Add(reinterpret_cast<uintptr_t>(material), reinterpret_cast<uintptr_t>(flags))) {
            FbxFree(flags);
            break;
        }
    }
    // Flags that could not be kept would leave the media section wrong.
    FbxWriterReportRefusedAllocations(mStatus, failures);
}

void FbxWriterFbx5::FreeAnimatedChannelFlags() {
    for (FbxPointerMap* map : {&mTextureFlags, &mMaterialFlags}) {
        for (int i = map->GetCount() - 1; i >= 0; --i) FbxFree(reinterpret_cast<void*>(map->GetAt(i)));
        map->Clear();
    }
}

bool FbxWriterFbx5::WriteDocument(FbxDocument* document, FbxFieldFile* fieldFile) {
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) return false;
    FbxFieldFile* ownFile = mFieldFile;
    bool ok = true;
    if (fieldFile) {
        mFieldFile = fieldFile;
    } else if (!mFieldFile) {
        mStatus->SetCode(FbxStatus::UnknownError, "File not created");
        ok = false;
    }
    if (ok) ok = FbxMeshPointsChecked(*scene, mStatus);
    mDocument = document;
    mAllocationFailures = FbxAllocationFailureCount();
    FbxNode* root = scene->GetRootNode();
    PrepareShapeAnimations(root);
    int mediaCount = 0;
    if (ok && FbxWriterBoolOption(mIOSettings, fbx_option::kTexture, true)) {
        mediaCount = WriteMedia(scene, FbxWriterBoolOption(mIOSettings, fbx_option::kEmbedded, false));
        ok = !SectionFailed();
    }
    if (ok) {
        WriteCameraSwitcherSection(scene);
        ok = !SectionFailed();
    }
    if (ok) {
        CollectAnimatedChannelFlags(scene);
        (void)WriteModels(root);
        ok = !SectionFailed();
    }
    if (ok) {
        WritePassword();
        ok = !SectionFailed();
    }
    if (ok && FbxWriterBoolOption(mIOSettings, fbx_option::kAnimation, true)) {
        WriteTakes(document);
        ok = !SectionFailed();
    }
    FreeAnimatedChannelFlags();
    if (ok && FbxWriterBoolOption(mIOSettings, fbx_option::kGobo, true)) {
        WriteGoboManager(scene);
        ok = !SectionFailed();
    }
    if (ok && FbxWriterBoolOption(mIOSettings, fbx_option::kCharacter, true)) WriteCharacters(document);
    if (ok) {
        WriteSceneGenericPersistence(document);
        ok = !SectionFailed();
    }
    if (ok && FbxWriterBoolOption(mIOSettings, fbx_option::kCharacter, true)) {
        WriteConstraints(document);
        ok = !SectionFailed();
    }
    if (ok && FbxWriterBoolOption(mIOSettings, fbx_option::kGlobalSettings, true)) {
        WriteGlobalLightSettings(scene);
        WriteRendererSettings(scene);
        ok = !SectionFailed();
    }
    if (fieldFile) {
        mFieldFile = ownFile;
    } else if (mFieldFile) {
        mFieldFile->ProjectCloseSection();
        // ASCII files have no summary; a summary that fails to be written
        // fails the save like any other section.
        if (ok) (void)WriteSummary(document, mediaCount);
        if (ok) ok = !SectionFailed();
    }
    RestoreShapeAnimations();
    mDocument = nullptr;
    return ok;
}

}  // namespace orvan
