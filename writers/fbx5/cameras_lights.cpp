// Cameras, lights, the camera switcher section and the gobo manager of the
// older FBX 5 layout.
#include "core/alloc.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/camera_switcher.h"
#include "nodes/global_camera_settings.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "scene/scene.h"
#include "writers/common/allocation_watch.h"
#include "writers/fbx5/writer_fbx5.h"

namespace orvan {

namespace {

// Writes the three components as values of a single field, in index order, so a vector or colour
// stays one record.
void Fbx5WriteTriple(FbxFieldFile& file, const char* name, const FbxDouble3& value) {
    file.FieldWriteBegin(name);
    for (int i = 0; i < 3; ++i) file.FieldWriteDouble(value[i]);
    file.FieldWriteEnd();
}

// The table is indexed by the format's number, so the order of its entries must not change. 0 and
// 9 both give "Custom", 10 gives "Full Screen", and a number outside 0 to 10 falls back to
// "Custom". A new entry needs the bound raised with it.
const char* Fbx5FormatName(int format) {
    static const char* const kNames[] = {"Custom",  "D1 NTSC", "NTSC",    "PAL",     "D1 PAL",     "HD",
                                         "640x480", "320x200", "320x240", "Custom", "Full Screen"};
    return format >= 0 && format <= 10 ? kNames[format] : "Custom";
}

// Works like Fbx5FormatName with its own table of twelve entries: 3 gives "35mm Academy", 11 gives
// "Imax", and 12 or a negative number gives "Custom".
const char* Fbx5ApertureFormatName(int format) {
    static const char* const kNames[] = {"Custom",
                                         "16mm Theatrical",
                                         "Super 16mm",
                                         "35mm Academy",
                                         "35mm TV Projection",
                                         "35mm Full Aperture",
                                         "35mm 1.85 Projection",
                                         "35mm Anamorphic",
                                         "70mm Projection",
                                         "VistaVision",
                                         "Dynavision",
                                         "Imax"};
    return format >= 0 && format <= 11 ? kNames[format] : "Custom";
}

}  // namespace

// Packs four back plate switches into one number, a bit for each: fit 1, center 2, keep ratio 4,
// crop 8. A camera with fit and keep ratio on gives 1 | 4 = 5; a null camera gives 0, the same as
// all four off.
int FbxWriterFbx5::GetCameraDisplayMode(const FbxCamera* camera) {
    if (!camera) return 0;
    return (camera->BackPlateFitImage.Get() ? 1 : 0) | (camera->BackPlateCenter.Get() ? 2 : 0) |
           (camera->BackPlateKeepRatio.Get() ? 4 : 0) | (camera->BackPlateCrop.Get() ? 8 : 0);
}

// Writes the camera's fields straight into the block the caller has open; it begins no block of
// its own for them. `noType` leaves out only the leading "Type" string, while "TypeFlags" and
// everything after it are written either way. A null camera writes nothing.
void FbxWriterFbx5::WriteCamera(FbxCamera* camera, bool noType) {
    if (!camera) return;
    FbxFieldFile& file = *mFieldFile;
    if (!noType) file.FieldWriteNamedString("Type", "Camera");
    file.FieldWriteNamedString("TypeFlags", "Camera");
    file.FieldWriteNamedInt("Version", 220);
    FbxNode* node = camera->GetNode();
    // The name is that of the node carrying the camera, with its class prefix. A camera without a
    // node still gets the field, with an empty string.
    file.FieldWriteNamedFbxString("Name", node ? node->GetClassPrefixedName() : FbxString());
    Fbx5WriteTriple(file, "Position", camera->Position.Get());
    Fbx5WriteTriple(file, "Up", camera->UpVector.Get());
    Fbx5WriteTriple(file, "LookAt", camera->InterestPosition.Get());
    file.FieldWriteNamedDouble("Roll", camera->Roll.Get());
    file.FieldWriteNamedDouble("TurnTable", camera->TurnTable.Get());
    // The second use of the field name "Type": here it holds the projection type as an integer,
    // not the string "Camera" written above. `noType` does not affect it.
    file.FieldWriteNamedInt("Type", camera->CameraProjectionType.Get());
    file.FieldWriteNamedString("FormatName", Fbx5FormatName(camera->GetFormat()));
    file.FieldWriteNamedInt("AspectType", camera->AspectRatioMode.Get());
    file.FieldWriteNamedDouble("AspectW", camera->AspectWidth.Get());
    file.FieldWriteNamedDouble("AspectH", camera->AspectHeight.Get());
    file.FieldWriteNamedDouble("PixelRatio", camera->GetPixelRatio());
    file.FieldWriteNamedDouble("NearPlane", camera->GetNearPlane());
    file.FieldWriteNamedDouble("FarPlane", camera->GetFarPlane());
    file.FieldWriteNamedInt("CameraLock", camera->LockMode.Get() ? 1 : 0);
    file.FieldWriteNamedString("ApertureFormat", Fbx5ApertureFormatName(camera->GetApertureFormat()));
    file.FieldWriteNamedInt("ApertureMode", camera->GetApertureMode());
    // Width and height share one field, in that order.
    file.FieldWriteBegin("CameraAperture");
    file.FieldWriteDouble(camera->GetApertureWidth());
    file.FieldWriteDouble(camera->GetApertureHeight());
    file.FieldWriteEnd();
    file.FieldWriteNamedDouble("SqueezeRatio", camera->GetSqueezeRatio());
    file.FieldWriteNamedDouble("FocalLength", camera->FocalLength.Get());
    // "Aperture" carries the field of view; the aperture's dimensions are in "CameraAperture"
    // above.
    file.FieldWriteNamedDouble("Aperture", camera->FieldOfView.Get());
    file.FieldWriteNamedDouble("FieldOfViewXProperty", camera->FieldOfViewX.Get());
    file.FieldWriteNamedDouble("FieldOfViewYProperty", camera->FieldOfViewY.Get());
    file.FieldWriteNamedDouble("OpticalCenterXProperty", camera->OpticalCenterX.Get());
    file.FieldWriteNamedDouble("OpticalCenterYProperty", camera->OpticalCenterY.Get());
    const char* media = camera->GetBackgroundMediaName();
    // Without a background media name the field is left out altogether, unlike "Name", which is
    // written empty.
    if (media && *media) file.FieldWriteNamedString("Media", media);
    file.FieldWriteNamedInt("ViewFrustumPlane", camera->ViewFrustumBackPlaneMode.Get());
    file.FieldWriteNamedInt("ForegroundTransparent", camera->ShowFrontplate.Get() ? 1 : 0);
    file.FieldWriteNamedDouble("BackgroundTreshold", camera->BackgroundAlphaTreshold.Get());
    file.FieldWriteNamedInt("DisplayMode", GetCameraDisplayMode(camera));
    file.FieldWriteNamedDouble("ViewFrustumPlaneDistance", camera->BackPlaneDistance.Get());
    file.FieldWriteNamedInt("ViewFrustumPlaneDistanceMode", camera->BackPlaneDistanceMode.Get());
    // Pairs each field name with the address of the camera's property, so the eight switches share
    // one loop. The order of the table is the order of the fields in the file.
    const struct {
        const char* name;
        const FbxPropertyT<bool>* property;
    } kFlags[] = {{"ViewLookAt", &camera->ViewCameraToLookAt}, {"ViewFrustum", &camera->ViewFrustumNearFarPlane},
                  {"ShowGrid", &camera->ShowGrid},            {"ShowAzimut", &camera->ShowAzimut},
                  {"ShowName", &camera->ShowName},            {"ShowInfoOnMoving", &camera->ShowInfoOnMoving},
                  {"ShowTimeCode", &camera->ShowTimeCode},    {"DisplaySafeArea", &camera->DisplaySafeArea}};
    for (const auto& flag : kFlags) file.FieldWriteNamedInt(flag.name, flag.property->Get() ? 1 : 0);
    file.FieldWriteNamedInt("SafeAreaStyle", camera->SafeAreaDisplayStyle.Get());
    file.FieldWriteNamedInt("DisplaySafeAreaOnRender", camera->DisplaySafeAreaOnRender.Get() ? 1 : 0);
    file.FieldWriteNamedInt("ShowAudio", camera->ShowAudio.Get() ? 1 : 0);
    Fbx5WriteTriple(file, "BackGroundColor", camera->BackgroundColor.Get());
    Fbx5WriteTriple(file, "AudioColor", camera->AudioColor.Get());
    file.FieldWriteNamedInt("UseFrameColor", camera->UseFrameColor.Get() ? 1 : 0);
    Fbx5WriteTriple(file, "FrameColor", camera->FrameColor.Get());
    // The lens settings form a nested block. Its first three fields each pack several values,
    // which have no names of their own, so their order is all that tells them apart:
    // "DepthOfField", for instance, is the switch, the focus source, the angle and the distance.
    file.FieldWriteBegin("CameraAndLens");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("DepthOfField");
    file.FieldWriteInt(camera->UseDepthOfField.Get() ? 1 : 0);
    file.FieldWriteInt(camera->FocusSource.Get());
    file.FieldWriteDouble(camera->FocusAngle.Get());
    file.FieldWriteDouble(camera->FocusDistance.Get());
    file.FieldWriteEnd();
    file.FieldWriteBegin("Antialiasing");
    file.FieldWriteInt(camera->UseAntialiasing.Get() ? 1 : 0);
    file.FieldWriteInt(camera->AntialiasingMethod.Get());
    file.FieldWriteDouble(camera->AntialiasingIntensity.Get());
    file.FieldWriteEnd();
    file.FieldWriteBegin("OverSampling");
    file.FieldWriteInt(camera->FrameSamplingCount.Get());
    file.FieldWriteInt(camera->FrameSamplingType.Get());
    file.FieldWriteInt(camera->UseAccumulationBuffer.Get() ? 1 : 0);
    file.FieldWriteEnd();
    file.FieldWriteNamedInt("UseOverSamplingTime", camera->UseRealTimeDOFAndAA.Get() ? 1 : 0);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Fills the block the caller has open, as WriteCamera does, but always writes the "Type" string.
// "ConeAngle" takes the outer angle. The gobo's path and drawing flags are not written here;
// WriteGobos collects them from the lights.
void FbxWriterFbx5::WriteLight(FbxLight* light) {
    if (!light) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteNamedString("Type", "Light");
    file.FieldWriteNamedString("TypeFlags", "Light");
    file.FieldWriteNamedInt("GeometryVersion", 123);
    file.FieldWriteNamedInt("LightTypeVersion", 202);
    file.FieldWriteNamedInt("LightType", light->LightType.Get());
    file.FieldWriteNamedInt("CastLight", light->CastLightOnObject.Get() ? 1 : 0);
    Fbx5WriteTriple(file, "Color", light->Color.Get());
    file.FieldWriteNamedDouble("Intensity", light->Intensity.Get());
    file.FieldWriteNamedDouble("ConeAngle", light->OuterAngle.Get());
    file.FieldWriteNamedDouble("Fog", light->Fog.Get());
}

void FbxWriterFbx5::WriteCameraSwitcherSection(FbxScene* scene) {
    const FbxCriteria cameras = FbxCriteria::ObjectType(FbxCamera::ClassId);
    const int count = scene ? scene->GetMemberCount(cameras) : 0;
    // A null scene or one without cameras gets no "Switcher" section at all, not an empty one.
    // Past this line `scene` is known to be non-null.
    if (count == 0) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Switcher");
    file.FieldWriteBlockBegin();
    FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher();
    // The switcher's own node content comes first in the block and is skipped when there is no
    // switcher or it has no node; the camera names follow in either case.
    if (FbxNode* node = switcher ? switcher->GetNode() : nullptr) WriteModelContent(node);
    file.FieldWriteBegin("CameraIndexName");
    for (int i = 0; i < count; ++i) {
        FbxCamera* camera = static_cast<FbxCamera*>(scene->GetMember(cameras, i));
        FbxNode* node = camera ? camera->GetNode() : nullptr;
        // A camera without a node still takes its place with an empty string, so the position of a
        // name in the field stays the camera's index in the scene. With three cameras of which the
        // second has no node, the values are name, "", name.
        file.FieldWriteFbxString(node ? node->GetClassPrefixedName() : FbxString());
    }
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// The section is written even when no light has a gobo or the scene is null; its block is then
// empty.
void FbxWriterFbx5::WriteGoboManager(FbxScene* scene) {
    mFieldFile->FieldWriteBegin("GoboManager");
    mFieldFile->FieldWriteBlockBegin();
    WriteGobos(scene);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

// Works in two passes: the first gathers the distinct gobos and, for each light with a gobo file,
// the index of its gobo; the second writes the gobos and then the links from lights to gobos.
// Nothing reaches the file until the gathering has ended, and when memory runs out what was
// gathered so far is still written and the status gets an error.
void FbxWriterFbx5::WriteGobos(FbxScene* scene) {
    if (!scene) return;
    const uint64_t failures = FbxAllocationFailureCount();
    struct LightGobo {
        FbxNode* node;
        int record;
    };
    FbxArray<FbxGoboRecord*> records;
    FbxArray<LightGobo> pairs;
    const FbxCriteria lights = FbxCriteria::ObjectType(FbxLight::ClassId);
    const int count = scene->GetMemberCount(lights);
    int counter = 0;
    bool complete = true;
    for (int i = 0; i < count && complete; ++i) {
        FbxLight* light = static_cast<FbxLight*>(scene->GetMember(lights, i));
        const FbxString path = light ? light->FileName.Get() : FbxString();
        // A null light also ends up here through its empty path, so `light` can be dereferenced
        // below. Skipped lights use up no number in the gobo names.
        if (path.IsEmpty()) continue;
        FbxGoboRecord* record = FbxConstructNew<FbxGoboRecord>();
        if (!record) {
            complete = false;
            break;
        }
        record->mName = "gobo-";
        // The counter advances for every light with a gobo file, also when its record turns out to
        // be a duplicate, so names can have gaps. If the first two lights share a gobo and the
        // third has another, the names are gobo-0 and gobo-2.
        record->mName.AppendInt(counter++);
        record->mPath = path;
        record->mFlags[0] = light->DrawGroundProjection.Get();
        record->mFlags[1] = light->DrawVolumetricLight.Get();
        record->mFlags[2] = light->DrawFrontFacingVolumetricLight.Get();
        // Two lights share a record when the path and all three drawing flags agree; the name is
        // left out of the comparison because it differs each time. The earliest match wins, and
        // the duplicate is freed at once.
        int same = -1;
        for (int r = 0; r < records.GetCount() && same < 0; ++r) {
            const FbxGoboRecord& earlier = *records[r];
            if (earlier.mPath == record->mPath && earlier.mFlags[0] == record->mFlags[0] &&
                earlier.mFlags[1] == record->mFlags[1] && earlier.mFlags[2] == record->mFlags[2])
                same = r;
        }
        if (same >= 0) {
            FbxDestroyAndFree(record);
        } else {
            // From here the array holds the record until the loop at the end frees it; a record
            // that could not be added has to be freed on the spot.
            same = records.Add(record);
            if (same < 0) {
                FbxDestroyAndFree(record);
                complete = false;
                break;
            }
        }
        // The link keeps the record's index, which stays valid because records are only ever
        // appended. A failure here ends the loop through `complete`, and the record already added
        // is still written and freed.
        if (pairs.Add(LightGobo{light->GetNode(), same}) < 0) complete = false;
    }
    // Gobos go out last to first, while the links below keep the order of the lights. In the
    // example above gobo-2 comes before gobo-0.
    for (int r = records.GetCount() - 1; r >= 0; --r) WriteGobo(*records[r]);
    for (int p = 0; p < pairs.GetCount(); ++p) {
        mFieldFile->FieldWriteBegin("LightGobo");
        mFieldFile->FieldWriteFbxString(pairs[p].node ? pairs[p].node->GetClassPrefixedName() : FbxString());
        mFieldFile->FieldWriteFbxString(records[pairs[p].record]->mName);
        mFieldFile->FieldWriteEnd();
    }
    // Must come after the links are written, as they read the gobo names out of the records.
    for (int r = 0; r < records.GetCount(); ++r) FbxDestroyAndFree(records[r]);
    // An error already in the status is kept rather than replaced by the memory error.
    if (!complete && !mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    FbxWriterReportRefusedAllocations(mStatus, failures);
}

// Writes one gobo as a block of its own. "GoboName" is the text the "LightGobo" fields refer to,
// and "DrawComponent" holds the three flags in the order WriteGobos filled them: ground
// projection, volumetric light, front-facing volumetric light.
void FbxWriterFbx5::WriteGobo(const FbxGoboRecord& gobo) {
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Gobo");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 250);
    file.FieldWriteNamedFbxString("GoboName", gobo.mName);
    file.FieldWriteNamedFbxString("GoboPath", gobo.mPath);
    file.FieldWriteBegin("DrawComponent");
    for (bool flag : gobo.mFlags) file.FieldWriteInt(flag ? 1 : 0);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

}  // namespace orvan
