// The OBJ writer's material library: the MTL file beside the OBJ file, one
// entry per pair of material and diffuse texture, and the texture copies.
#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "core/path.h"
#include "io/status.h"
#include "scene/manager.h"
#include "scene/user_notification.h"
#include "shading/file_texture.h"
#include "shading/surface_lambert.h"
#include "shading/surface_phong.h"
#include "writers/text/obj_writer.h"

namespace orvan {

namespace {

constexpr size_t kCopyBlockSize = 1024;

double Mean(const double rgb[3]) {
    return (rgb[0] + rgb[1] + rgb[2]) / 3.0;
}

}  // namespace

FbxString FbxObjWriter::MaterialEntryName(const char* materialName) {
    FbxString name(materialName ? materialName : "");
    (void)name.FindAndReplace(" ", "_");
    return name;
}

bool FbxObjWriter::CreateMaterialLibrary() {
    mMtlFileName.Clear();
    const uint64_t failures = FbxAllocationFailureCount();
    // Only the file-name part is lowered: the folder is the OBJ file's, as
    // given, whatever the case of its letters.
    // A control character in the name would end the "mtllib" line and start
    // another: the library is made under the name the line can hold.
    const FbxString fileName = FbxTextLineSafe(FbxPathGetFileName(mObjFileName).Lower());
    const bool named = FbxPathGetExtension(fileName).EqualsText("obj");
    const FbxString libraryName = FbxPathChangeExtension(fileName, ".mtl");
    const FbxString path = FbxPathJoin(FbxPathGetDirectory(mObjFileName), libraryName);
    // A path cut short by a refused allocation would name another file.
    if (FbxAllocationFailureCount() != failures) {
        mMtlFailed = true;
        return false;
    }
    if (!named) return false;
    if (libraryName.IsEmpty() || path.IsEmpty() || !OpenOutput(mMtlFile, path)) {
        // The OBJ file would name a library that is not there.
        mMtlFailed = true;
        return false;
    }
    mMtlFileName = libraryName;
    mMtlFile.Print("# \n");
    mMtlFile.Print("# Calvorn material file\n");
    mMtlFile.Print("# Created with Morwend FBX\n");
    mMtlFile.Print("# \n");
    return true;
}

void FbxObjWriter::CloseMaterialLibrary(bool keep) {
    for (int i = 0; i < mMaterialRecords.GetCount(); ++i) FbxDestroyAndFree(mMaterialRecords[i]);
    mMaterialRecords.Clear();
    if (mMtlFile.IsOpen() && !mMtlFile.Close(keep) && keep) mMtlFailed = true;
    mMtlFileName.Clear();
}

const FbxObjWriter::MaterialRecord* FbxObjWriter::SelectEntry(FbxSurfaceMaterial* material,
                                                              FbxTexture* texture) {
    for (int i = 0; i < mMaterialRecords.GetCount(); ++i) {
        const MaterialRecord* record = mMaterialRecords[i];
        if (record->mMaterial == material && record->mTexture == texture) return record;
    }
    // "newmtl" and "usemtl" lines hold the name: no control character in it
    // may end one.
    FbxObjectName name(FbxTextLineSafe(MaterialEntryName(material->GetName())).Buffer());
    (void)mMaterialNames.Rename(&name);
    if (!mMaterialRecords.Reserve(mMaterialRecords.GetCount() + 1)) return nullptr;
    MaterialRecord* record =
        FbxConstructNew<MaterialRecord>(MaterialRecord{material, texture, FbxString(name.GetName())});
    if (!record) return nullptr;
    (void)mMaterialRecords.Add(record);  // room was reserved
    WriteMaterialEntry(*record);
    return record;
}

void FbxObjWriter::WriteMaterialEntry(const MaterialRecord& record) {
    if (!mMtlFile.IsOpen()) return;
    mMtlFile.Print("\n");
    mMtlFile.Print("newmtl %s\n", record.mName.Buffer());
    const auto* file = FbxCast<FbxFileTexture>(record.mTexture);
    // A texture without a file name has nothing to copy or to name. The copy
    // takes the name the "map_Kd" line can hold, which no control character
    // can end early.
    if (file && file->GetTextureUse() == eFbxTextureUseStandard && *file->GetFileName()) {
        const FbxString copyName = FbxTextLineSafe(FbxPathGetFileName(file->GetFileName()));
        (void)CopyTexture(file->GetFileName(), copyName);
        mMtlFile.Print("map_Kd %s\n", copyName.Buffer());
    }

    const FbxSurfaceMaterial* material = record.mMaterial;
    double rgb[3];
    const bool phong = FbxCast<FbxSurfacePhong>(material) != nullptr;
    if (phong || FbxCast<FbxSurfaceLambert>(material)) {
        (void)FbxTextScaledColor(material, "AmbientColor", "AmbientFactor", rgb);
        mMtlFile.Print("Ka %lf %lf %lf\n", rgb[0], rgb[1], rgb[2]);
        (void)FbxTextScaledColor(material, "DiffuseColor", "DiffuseFactor", rgb);
        mMtlFile.Print("Kd %lf %lf %lf\n", rgb[0], rgb[1], rgb[2]);
        if (phong) {
            (void)FbxTextScaledColor(material, "SpecularColor", "SpecularFactor", rgb);
            mMtlFile.Print("Ks %lf %lf %lf\n", rgb[0], rgb[1], rgb[2]);
            mMtlFile.Print("illum 2\n");
            double shininess = 0.0;
            (void)FbxTextFindNumber(material, "ShininessExponent", shininess);
            mMtlFile.Print("Ns %lf\n", shininess);
        } else {
            mMtlFile.Print("illum 1\n");
        }
        // The opacity, 1 for an opaque material, is the MTL format's "d"
        // (dissolve); readers take "Tr" for the transparency, its complement.
        (void)FbxTextScaledColor(material, "TransparentColor", "TransparencyFactor", rgb);
        mMtlFile.Print("d %lf\n", 1.0 - Mean(rgb));
        return;
    }

    // Any other material shows what it has of the usual properties; the
    // default material has none of them.
    if (FbxTextScaledColor(material, "AmbientColor", "AmbientFactor", rgb))
        mMtlFile.Print("Ka %lf %lf %lf\n", rgb[0], rgb[1], rgb[2]);
    if (FbxTextScaledColor(material, "DiffuseColor", "DiffuseFactor", rgb))
        mMtlFile.Print("Kd %lf %lf %lf\n", rgb[0], rgb[1], rgb[2]);
    if (FbxTextScaledColor(material, "SpecularColor", "SpecularFactor", rgb))
        mMtlFile.Print("Ks %lf %lf %lf\n", rgb[0], rgb[1], rgb[2]);
    mMtlFile.Print("illum 2\n");
    double value = 0.0;
    if (FbxTextFindNumber(material, "ShininessExponent", value)) mMtlFile.Print("Ns %lf\n", value * 100.0);
    if (FbxTextScaledColor(material, "EmissiveColor", "EmissiveFactor", rgb))
        mMtlFile.Print("d %lf\n", 1.0 - Mean(rgb));
    else if (FbxTextFindNumber(material, "EmissiveFactor", value))
        mMtlFile.Print("d %lf\n", 1.0 - value);
}

void FbxObjWriter::ReportFileDetail(const char* text, const char* name) {
    FbxUserNotification* notification = mManager ? mManager->GetUserNotification() : nullptr;
    if (!notification) return;
    FbxString detail(text);
    detail += "\"";
    detail += name ? name : "";
    detail += "\".\n";
    (void)notification->AddDetail(FbxUserNotification::kFileIO, detail.Buffer());
}

bool FbxObjWriter::CopyTexture(const char* fileName, const char* copyName) {
    const uint64_t failures = FbxAllocationFailureCount();
    const FbxString target = FbxPathJoin(FbxPathGetDirectory(mObjFileName), copyName);
    // A target cut short by a refused allocation would lie in another folder;
    // the save fails on that refusal anyway.
    if (FbxAllocationFailureCount() != failures) return false;
    // One copy per name, and never over a file that is there already.
    if (FbxPathFileExists(target) || mOutput.IsPendingTarget(target)) return true;
    // Only a regular file is copied, and only as long as it was when opened:
    // a FIFO or a device would hold the save for ever, or fill the disk.
    FbxFile source;
    FbxFileStatus opened;
    FbxFileKind kind = FbxFileKind::kRegular;
    if (!fileName || !*fileName || !source.OpenRegular(fileName, &opened, &kind)) {
        ReportFileDetail(kind == FbxFileKind::kRegular ? "Unable to locate texture file "
                                                       : "Texture file is not a regular file ",
                         fileName);
        return false;
    }
    FbxWriterOutput copy;
    if (target.IsEmpty() || !OpenOutput(copy, target)) {
        ReportFileDetail("Error writing texture file ", target.Buffer());
        return false;
    }
    char block[kCopyBlockSize];
    int64_t left = opened.size;
    size_t got = 1;
    while (left > 0 && got > 0) {
        got = source.Read(block, left < static_cast<int64_t>(sizeof(block)) ? static_cast<size_t>(left) : sizeof(block));
        if (got > 0 && !copy.Write(block, got)) break;
        left -= static_cast<int64_t>(got);
    }
    // A file cut short while it was read gives what it still had.
    const bool whole = source.GetError() == 0 && !copy.Failed();
    // A copy cut short leaves the save: the next save would find it and copy
    // no more.
    if (!copy.Close(whole) || !whole) {
        ReportFileDetail("Error writing texture file ", target.Buffer());
        return false;
    }
    return true;
}

}  // namespace orvan
