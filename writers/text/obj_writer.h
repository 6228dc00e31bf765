#pragma once

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "io/name_strategy.h"
#include "writers/text/text_writer.h"

namespace orvan {

class FbxExporter;
class FbxMesh;
class FbxTextPieces;
class FbxNode;
class FbxSurfaceMaterial;
class FbxTexture;

/// The options of the OBJ writer, by path in the IO settings.
namespace obj_option {
constexpr char kTriangulate[] = "Export|AdvOptGrp|FileFormat|Obj|Triangulate";
constexpr char kDeformation[] = "Export|AdvOptGrp|FileFormat|Obj|Deformation";
}  // namespace obj_option

/// Saves a scene as a text OBJ file with an MTL material library beside it:
/// every mesh in world space as one group, vertex numbers running on across
/// the file, one library entry per pair of material and diffuse texture, and
/// the textures copied beside the file when they are not there yet. The
/// file, the library and the copies are one save: they take their names
/// together at FileCommit, or none does. Skins
/// and blend shapes are baked into copies of the points, and the textures of
/// the materials are read where they are: only the renaming changes the
/// scene, and it is taken back before Write returns.
class FbxObjWriter : public FbxTextWriter {
public:
    FbxObjWriter(FbxManager* manager, int writerId, FbxStatus* status);
    ~FbxObjWriter() override;

    /// Starts the save on the cleaned path, its missing folders made as the
    /// save's own (CreateTarget); false with the status CreateTarget leaves.
    bool FileCreate(const char* fileName) override;
    /// False with code 1 "File not written" when the file did not close
    /// cleanly; true when none was open. A file not kept takes the library
    /// and the texture copies out of the save with it.
    bool FileClose() override;
    bool IsFileOpen() override;
    bool Write(FbxDocument* document) override;
    /// Renames the scene's objects (mode 3); false only when memory runs out,
    /// with nothing renamed.
    bool PreprocessScene(FbxScene& scene) override;
    /// Nothing: the textures were never moved; true.
    bool PostprocessScene(FbxScene& scene) override;

    /// "red metal paint" gives "red_metal paint": the first blank only.
    static FbxString MaterialEntryName(const char* materialName);

private:
    struct MaterialRecord {
        FbxSurfaceMaterial* mMaterial;
        FbxTexture* mTexture;
        FbxString mName;
    };

    /// Whether some mesh, NURBS or patch of `nodes` carries node materials
    /// or diffuse textures in layer 0.
    bool SceneHasMaterials(const FbxArray<FbxNode*>& nodes) const;
    /// Opens the library beside the OBJ file (when the file name ends in
    /// ".obj") and writes its header; false when it cannot be created.
    bool CreateMaterialLibrary();
    /// Frees the entries and closes the library, keeping it with `keep`.
    void CloseMaterialLibrary(bool keep);
    /// The meshes, NURBS and patches of `nodes`, in their order; false when
    /// memory runs out.
    bool WriteNodes(const FbxArray<FbxNode*>& nodes);
    /// One group: the mesh's points (deformed as asked) and normals, and the
    /// UVs, material switches and faces of its triangles; false when memory
    /// runs out.
    bool WriteMesh(FbxNode* node, FbxMesh* source);
    /// The entry of the pair, made (and its MTL entry written) on first use;
    /// null when memory runs out.
    const MaterialRecord* SelectEntry(FbxSurfaceMaterial* material, FbxTexture* texture);
    void WriteMaterialEntry(const MaterialRecord& record);
    /// Copies the texture file `fileName`, when it is a regular file, beside
    /// the OBJ file under `copyName`, as a file of the save, unless a file of
    /// that name is there or pending; a failure is a detail of the file
    /// notification, nothing more.
    bool CopyTexture(const char* fileName, const char* copyName);
    void ReportFileDetail(const char* format, const char* name);

    FbxWriterOutput mObjFile;
    FbxWriterOutput mMtlFile;
    FbxString mObjFileName;
    FbxString mMtlFileName;
    bool mDeform;
    bool mHasMaterials;
    bool mMtlFailed;
    bool mWritten;
    int mNextVertexIndex;
    int mNextTextureCoordinateIndex;
    /// The OBJ file's text while Write runs.
    FbxTextPieces* mText;
    FbxSurfaceMaterial* mDefaultMaterial;
    FbxArray<MaterialRecord*> mMaterialRecords;
    FbxUniqueNameStrategy mMaterialNames;
};

/// The registry's factory of the OBJ format; null when memory runs out.
FbxWriter* FbxObjWriterCreate(FbxManager* manager, FbxExporter* exporter, int pluginFormat,
                              int registryIndex);

}  // namespace orvan
