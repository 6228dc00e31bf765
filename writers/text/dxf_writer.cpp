// The DXF writer: its file, the sections of the drawing, the layers and the
// polyface meshes, the colour index, and the registry's factory.
#include "writers/text/dxf_writer.h"

#include <cmath>

#include "core/alloc.h"
#include "core/path.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "io/exporter.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/user_notification.h"
#include "shading/surface_material.h"
#include "writers/common/surface_mesh.h"
#include "writers/text/text_deformation.h"
#include "writers/text/text_triangles.h"

namespace orvan {


namespace {

constexpr int kUnsupportedNurbsEntry = 9;
constexpr int kBlack = 250;

constexpr char kHeader[] =
    "999\nFBX Corvale (*.DXF) exporter\n"
    "  0\nSECTION\n  2\nHEADER\n"
    "  9\n$VQRTVER\n  1\nVQ1008\n"
    "  9\n$UCSORG\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
    "  9\n$UCSXDIR\n 10\n1.0\n 20\n0.0\n 30\n0.0\n"
    "  9\n$TILEMODE\n 70\n   1\n"
    "  9\n$UCSYDIR\n 10\n0.0\n 20\n1.0\n 30\n0.0\n"
    "  0\nENDSEC\n";
constexpr char kTablesStart[] =
    "  0\nSECTION\n  2\nTABLES\n"
    "  0\nTABLE\n  2\nLTYPE\n 70\n   1\n"
    "  0\nLTYPE\n  2\nCONTINUOUS\n 70\n   64\n  3\nSolid line\n 72\n   65\n 73\n   0\n 40\n0.0\n"
    "  0\nENDTAB\n"
    "  0\nTABLE\n  2\nLAYER\n 70\n";
constexpr char kTablesEnd[] = "  0\nENDTAB\n  0\nENDSEC\n";
constexpr char kBlocks[] = "  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n";
constexpr char kEntitiesStart[] = "  0\nSECTION\n  2\nENTITIES\n";
constexpr char kEntitiesEnd[] = "  0\nENDSEC\n  0\nEOF\n";
constexpr char kFaceOrigin[] = " 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   128\n";

// The colour of the node's last material as an index; black without one.
int MaterialColorIndex(const FbxSurfaceMaterial* material) {
    double rgb[3];
    if (!FbxTextScaledColor(material, "DiffuseColor", "DiffuseFactor", rgb)) return kBlack;
    return FbxDxfWriter::ColorIndex(rgb[0], rgb[1], rgb[2]);
}

int LastMaterialColorIndex(FbxNode* node) {
    const int count = node->GetMaterialCount();
    return count > 0 ? MaterialColorIndex(node->GetMaterial(count - 1)) : kBlack;
}

// Every node below the root, depth first, the node before its children;
// without recursion, so a deep chain does not exhaust the stack. False when
// memory runs out.
template <typename Visit>
bool VisitBelowRoot(FbxNode* root, const Visit& visit) {
    FbxArray<FbxNode*> pending;
    for (int i = root ? root->GetChildCount() - 1 : -1; i >= 0; --i)
        if (FbxNode* child = root->GetChild(i))
            if (pending.Add(child) < 0) return false;
    while (pending.GetCount() > 0) {
        FbxNode* node = pending.RemoveLast();
        if (!visit(node)) return false;
        const int children = node->GetChildCount();
        if (children > 0 && !pending.Reserve(pending.GetCount() + children)) return false;
        for (int i = children - 1; i >= 0; --i)
            if (FbxNode* child = node->GetChild(i)) (void)pending.Add(child);
    }
    return true;
}

}  // namespace

FbxDxfWriter::FbxDxfWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxTextWriter(manager, writerId, status), mDeform(true), mWritten(false) {}

FbxDxfWriter::~FbxDxfWriter() {
    if (mFile.IsOpen()) (void)mFile.Close(false);
    mFileName.Clear();
}

// ---- File

bool FbxDxfWriter::FileCreate(const char* fileName) {
    if (mFile.IsOpen()) (void)FileClose();
    mFileName = CreateTarget(mFile, fileName, false);
    mWritten = false;
    return !mFileName.IsEmpty();
}

bool FbxDxfWriter::FileClose() {
    mFileName.Clear();
    if (!mFile.IsOpen()) return true;
    const bool keep = mWritten;
    mWritten = false;
    const bool closed = mFile.Close(keep);
    if (!keep || !closed) mOutput.Abandon();
    if (!closed && keep) return Fail(FbxStatus::UnknownError, "File not written");
    return true;
}

bool FbxDxfWriter::IsFileOpen() {
    return mFile.IsOpen();
}

bool FbxDxfWriter::PreprocessScene(FbxScene& scene) {
    return RenameScene(scene);
}

bool FbxDxfWriter::PostprocessScene(FbxScene&) {
    return true;
}

// ---- Write

bool FbxDxfWriter::Write(FbxDocument* document) {
    mWritten = false;
    FbxScene* scene = CheckDocument(document, mFile.IsOpen());
    if (!scene || !PreprocessScene(*scene)) return false;
    if (mIOSettings) {
        // Every mesh is written as triangles; the option is read as the format has it.
        (void)mIOSettings->GetBoolProp(dxf_option::kTriangulate, true);
        mDeform = mIOSettings->GetBoolProp(dxf_option::kDeformation, true);
    }
    FbxNode* root = scene->GetRootNode();
    const int nodes = root ? root->GetChildCount(true) : 0;

    mFile.Print("%s", kHeader);
    mFile.Print("%s", kTablesStart);
    mFile.Print("   %d\n", nodes);
    WriteLayers(root);
    mFile.Print("%s", kTablesEnd);
    mFile.Print("%s", kBlocks);
    mFile.Print("%s", kEntitiesStart);
    const bool ok = WriteEntities(root);
    mFile.Print("%s", kEntitiesEnd);
    PostprocessScene(*scene);
    RestoreScene();
    mWritten = FinishWrite(ok && !mFile.Failed());
    return mWritten;
}

void FbxDxfWriter::WriteLayers(FbxNode* root) {
    (void)VisitBelowRoot(root, [this](FbxNode* node) {
        // NURBS and patches are written as their triangles, with layers.
        if (!FbxTextMeshOf(node) && !FbxWriterSurfaceMesh::IsSurfaceNode(node)) return true;
        // A hidden node's layer is switched off: its colour is negative.
        const int color = LastMaterialColorIndex(node);
        // A value is one line: a control character in the name would start
        // another group.
        mFile.Print("  0\nLAYER\n  2\n%s\n 70\n   0\n 62\n   %d\n  6\nCONTINUOUS\n",
                    FbxTextLineSafe(node->GetName()).Buffer(),
                    node->GetVisibility() ? color : -color);
        return true;
    });
}

bool FbxDxfWriter::WriteEntities(FbxNode* root) {
    return VisitBelowRoot(root, [this](FbxNode* node) {
        if (FbxMesh* mesh = FbxTextMeshOf(node)) return WritePolyface(node, mesh);
        if (FbxWriterSurfaceMesh::IsSurfaceNode(node)) {
            FbxWriterSurfaceMesh surface;
            if (!surface.Make(mManager, node)) return false;
            return !surface.GetMesh() || WritePolyface(node, surface.GetMesh());
        }
        const FbxNodeAttribute* attribute = node->GetNodeAttribute();
        if (attribute && attribute->GetAttributeType() == eFbxAttributeNurbsSurface) ReportNurbs(node);
        return true;
    });
}

void FbxDxfWriter::ReportNurbs(FbxNode* node) {
    FbxUserNotification* notification = mManager ? mManager->GetUserNotification() : nullptr;
    if (!notification) return;
    (void)notification->AddEntry(kUnsupportedNurbsEntry, "Unsupported NURBS",
                                 "The FBX plug-in does not support NURBS in DXF format. The following NURBS "
                                 "object(s) will not be exported: ",
                                 2);
    (void)notification->AddDetail(kUnsupportedNurbsEntry, node->GetName());
}

bool FbxDxfWriter::WritePolyface(FbxNode* node, FbxMesh* source) {
    FbxTextTriangles triangles;
    if (!triangles.Make(mManager, source)) return false;
    FbxMesh* mesh = triangles.GetFaces();
    const FbxString layerName = FbxTextLineSafe(node->GetName());
    const char* layer = layerName.Buffer();
    const int points = mesh->GetControlPointsCount();
    const int polygons = mesh->GetPolygonCount();
    const int materials = node->GetMaterialCount();
    const FbxLayer* layer0 = mesh->GetLayer(0);
    const FbxLayerElementMaterial* element = layer0 ? layer0->GetElementType4() : nullptr;
    const int mapping = element ? element->GetMappingMode() : FbxLayerElement::eNone;
    FbxLayerElementArrayTemplate<int>* indices = nullptr;
    (void)mesh->GetMaterialIndices(&indices);
    const FbxAffineMatrix global = FbxTextNodeGlobal(node, FbxTextGlobalRule::eEvaluated);

    // A face of more than four vertices (of a mesh left as it is) takes one
    // record per triangle, and the count says how many records follow.
    int faces = 0;
    for (int p = 0; p < polygons; ++p) {
        const int size = mesh->GetPolygonSize(p);
        faces += size > 4 ? size - 2 : 1;
    }
    mFile.Print("  0\nPOLYLINE\n  8\n%s\n", layer);
    const int meshColor = materials > 0 ? LastMaterialColorIndex(node) : 0;
    if (materials > 0) mFile.Print(" 62\n   %d\n", meshColor);
    mFile.Print(" 66\n   1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   64\n 71\n   %d\n 72\n   %d\n", points,
                faces);

    FbxTextMeshPoints deformed;
    if (!deformed.Compute(source, global, mDeform, false, FbxTextGlobalRule::eLocalChain)) return false;
    for (int k = 0; k < deformed.GetCount(); ++k) {
        mFile.Print("  0\nVERTEX\n  8\n%s\n", layer);
        if (mapping == FbxLayerElement::eByControlPoint)
            if (const FbxSurfaceMaterial* material = node->GetMaterial(FbxTextIndexAt(indices, k)))
                mFile.Print(" 62\n   %d\n", MaterialColorIndex(material));
        const FbxVector4 p = global.MultT(deformed.GetPoints()[k]);
        mFile.Print(" 10\n%lf\n 20\n%lf\n 30\n%lf\n 70\n   192\n", p[0], p[1], p[2]);
    }

    FbxArray<int> numbers;
    for (int p = 0; p < polygons; ++p) {
        const int size = mesh->GetPolygonSize(p);
        if (size > 0 && !numbers.Resize(size)) return false;
        for (int v = 0; v < size; ++v) {
            // A vertex the mesh does not have is numbered 0: none.
            const int point = mesh->GetPolygonVertex(p, v);
            numbers[v] = point >= 0 && point < points ? point + 1 : 0;
        }
        int color = meshColor;
        if (mapping == FbxLayerElement::eByPolygon)
            if (const FbxSurfaceMaterial* material = node->GetMaterial(FbxTextIndexAt(indices, p)))
                color = MaterialColorIndex(material);
        WriteFace(layer, numbers.GetArray(), size, color);
    }
    mFile.Print("  0\nSEQEND\n");
    return true;
}

void FbxDxfWriter::WriteFace(const char* layer, const int* numbers, int count, int color) {
    mFile.Print("  0\nVERTEX\n  8\n%s\n", layer);
    if (color > 0) mFile.Print(" 62\n   %d\n", color);
    mFile.Print("%s", kFaceOrigin);
    if (count <= 4) {
        for (int i = 0; i < count; ++i) mFile.Print(" %d\n   %d\n", 71 + i, numbers[count - 1 - i]);
        return;
    }
    mFile.Print(" 71\n   %d\n 72\n   %d\n 73\n   %d\n", numbers[2], numbers[1], numbers[0]);
    for (int j = 2; j <= count - 2; ++j) {
        mFile.Print("  0\nVERTEX\n  8\n%s\n", layer);
        if (color > 0) mFile.Print(" 62\n %d\n", color);
        mFile.Print("%s", kFaceOrigin);
        mFile.Print(" 71\n   %d\n 72\n   %d\n 73\n   %d\n", numbers[j + 1], numbers[j], numbers[j - 1]);
    }
}

// ---- Colour index

int FbxDxfWriter::ColorIndex(double r, double g, double b) {
    struct Exact {
        double r, g, b;
        int index;
    };
    static const Exact kExact[] = {{1, 0, 0, 1},
                                   {1, 1, 0, 2},
                                   {0, 1, 0, 3},
                                   {0, 1, 1, 4},
                                   {0, 0, 1, 5},
                                   {1, 0, 1, 6},
                                   {1, 1, 1, 7},
                                   {0.502, 0.502, 0.502, 8},
                                   {0.753, 0.753, 0.753, 9},
                                   {0, 0, 0, kBlack}};
    for (const Exact& e : kExact)
        if (r == e.r && g == e.g && b == e.b) return e.index;

    const double c[3] = {r, g, b};
    const int top = r >= g && r >= b ? 0 : (g >= b ? 1 : 2);
    const int first = top == 0 ? 1 : 0;
    const int second = top == 2 ? 1 : 2;
    const int middle = c[first] >= c[second] ? first : second;
    const int bottom = middle == first ? second : first;
    const double max = c[top];
    // Without light (or a channel that is not a number) the ratios below
    // have no meaning.
    if (!(max > 0.0) || !std::isfinite(max) || std::isnan(c[middle]) || std::isnan(c[bottom])) return kBlack;
    const double s = c[bottom] / max;
    const double t = c[middle] / max;

    if (s > 0.8) {
        const double a = (r + g + b) / 3.0;
        if (a < 0.4) return 250;
        if (a < 0.53) return 251;
        if (a < 0.66) return 252;
        if (a < 0.8) return 253;
        if (a < 0.93) return 254;
        return 255;
    }

    // Columns: max r mid g, max r mid b, max g mid r, max g mid b, max b mid
    // r, max b mid g; rows: t above the step of k = 7, 5, 3, 1, then none.
    static const int kHue[5][6] = {{50, 210, 50, 130, 210, 130},
                                   {40, 220, 60, 120, 200, 140},
                                   {30, 230, 70, 110, 190, 150},
                                   {20, 240, 80, 100, 180, 160},
                                   {10, 10, 90, 90, 170, 170}};
    const int column = top * 2 + (middle == (top == 0 ? 1 : 0) ? 0 : 1);
    int row = 4;
    const int kSteps[4] = {7, 5, 3, 1};
    for (int i = 0; i < 4; ++i)
        if (t > s + (1.0 - s) * kSteps[i] / 8.0) {
            row = i;
            break;
        }
    int index = kHue[row][column];
    index += max > 0.85 ? 0 : max > 0.6 ? 2 : max > 0.4 ? 4 : max > 0.2 ? 6 : 8;
    if (s > 0.2) index += 1;
    return index;
}

// ---- Factory

FbxWriter* FbxDxfWriterCreate(FbxManager* manager, FbxExporter* exporter, int pluginFormat,
                              int registryIndex) {
    FbxStatus* status = exporter ? &exporter->GetStatus() : nullptr;
    if (pluginFormat != 0 || !status) return nullptr;
    FbxDxfWriter* writer = FbxConstructNew<FbxDxfWriter>(manager, registryIndex, status);
    if (writer) writer->SetIOSettings(exporter->GetIOSettings());
    return writer;
}

}  // namespace orvan
