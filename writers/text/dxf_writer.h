#pragma once

#include "core/fbx_string.h"
#include "writers/text/text_writer.h"

namespace orvan {

class FbxExporter;
class FbxMesh;
class FbxNode;
class FbxTextPieces;

/// The options of the DXF writer, by path in the IO settings.
namespace dxf_option {
constexpr char kTriangulate[] = "Export|AdvOptGrp|Dxf|Triangulate";
constexpr char kDeformation[] = "Export|AdvOptGrp|Dxf|Deformation";
}  // namespace dxf_option

/// Saves a scene as an ASCII DXF drawing: a header, one line type and one
/// layer per mesh node, an empty blocks section and one polyface mesh per
/// mesh node in world space, coloured by the diffuse colour of its materials.
/// Skins and blend shapes are baked into copies of the points; the renaming
/// the write prepares the scene with is taken back before Write returns.
class FbxDxfWriter : public FbxTextWriter {
public:
    FbxDxfWriter(FbxManager* manager, int writerId, FbxStatus* status);
    ~FbxDxfWriter() override;

    /// Starts the save on the file (its folder must exist); false with the
    /// status CreateTarget leaves when it cannot be created.
    bool FileCreate(const char* fileName) override;
    /// False with code 1 "File not written" when the file did not close
    /// cleanly; true when none was open.
    bool FileClose() override;
    bool IsFileOpen() override;
    bool Write(FbxDocument* document) override;
    /// Renames the scene's objects (mode 3); false only when memory runs out,
    /// with nothing renamed.
    bool PreprocessScene(FbxScene& scene) override;
    /// Nothing; true.
    bool PostprocessScene(FbxScene& scene) override;

    /// The DXF colour index of a colour with channels in 0..1: exact colours
    /// first, then greys, then a hue base and a brightness step. 250 (black)
    /// for a colour without light, or one that is not a number.
    static int ColorIndex(double r, double g, double b);
    /// One face of the polyface mesh on layer `layer`: `numbers` are its
    /// vertex numbers (1 upward, 0 for none), written last first; a face of
    /// more than four vertices becomes triangles of three consecutive ones.
    /// Each record carries `color` when it is above 0.
    void WriteFace(const char* layer, const int* numbers, int count, int color);

private:
    void WriteLayers(const FbxArray<FbxNode*>& nodes);
    /// False when memory runs out.
    bool WriteEntities(const FbxArray<FbxNode*>& nodes);
    /// The mesh's points (deformed as asked) and its triangles; false when
    /// memory runs out.
    bool WritePolyface(FbxNode* node, FbxMesh* source);
    void ReportNurbs(FbxNode* node);

    FbxWriterOutput mFile;
    FbxString mFileName;
    bool mDeform;
    bool mWritten;
    /// The file's text while Write runs.
    FbxTextPieces* mText;
};

/// The registry's factory of the DXF format; null when memory runs out.
FbxWriter* FbxDxfWriterCreate(FbxManager* manager, FbxExporter* exporter, int pluginFormat,
                              int registryIndex);

}  // namespace orvan
