// The DXF writer: its file, the sections of the drawing, the layers and the
// polyface meshes, the colour index, and the registry's factory.
#include "writers/text/dxf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
#include "writers/common/text_pieces.h"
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

// The attribute kinds of the nodes a save writes or reports.
constexpr int kListedTypes[] = {eFbxAttributeMesh, eFbxAttributeNurbs, eFbxAttributePatch,
                                eFbxAttributeNurbsSurface};

template <size_t N>
char* Put(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}
char* Put(char* at, const char* text, size_t size) {
    std::memcpy(at, text, size);
    return at + size;
}
// "   %d\n"
char* DxfPutValue(char* at, int value) {
    at = Put(at, "   ");
    at += FbxTextDecimal(at, value);
    *at++ = '\n';
    return at;
}

// The start of every vertex record on a layer: "  0\nVERTEX\n  8\n" and the
// layer's name on a line.
FbxString DxfRecordHead(const char* layer) {
    FbxString head("  0\nVERTEX\n  8\n");
    head += layer;
    head += "\n";
    return head;
}

// The bytes one face record may take at most after a head of `head` bytes.
size_t DxfFaceRoom(size_t head, int count) {
    const size_t records = count > 4 ? static_cast<size_t>(count) - 2 : 1;
    return records * (head + sizeof(kFaceOrigin) + 4 * (kFbxDecimalTextRoom + 8) + 40);
}

// The records of one face, each starting with `head`: its vertex numbers
// (number(i) of vertex i, 1 upward, 0 for none) last first; a face of more
// than four vertices becomes triangles of three consecutive ones. Each
// record carries `color` when it is above 0. `out` has DxfFaceRoom bytes.
template <typename Number>
char* DxfPutFace(char* at, const char* head, size_t headSize, int count, int color, const Number& number) {
    static const char* const kCodes[4] = {" 71\n", " 72\n", " 73\n", " 74\n"};
    at = Put(at, head, headSize);
    if (color > 0) {
        at = Put(at, " 62\n");
        at = DxfPutValue(at, color);
    }
    at = Put(at, kFaceOrigin);
    if (count <= 4) {
        for (int i = 0; i < count; ++i) {
            at = Put(at, kCodes[i], 4);
            at = DxfPutValue(at, number(count - 1 - i));
        }
        return at;
    }
    at = Put(at, " 71\n");
    at = DxfPutValue(at, number(2));
    at = Put(at, " 72\n");
    at = DxfPutValue(at, number(1));
    at = Put(at, " 73\n");
    at = DxfPutValue(at, number(0));
    for (int j = 2; j <= count - 2; ++j) {
        at = Put(at, head, headSize);
        if (color > 0) {
            // One blank before the colour here.
            at = Put(at, " 62\n ");
            at += FbxTextDecimal(at, color);
            *at++ = '\n';
        }
        at = Put(at, kFaceOrigin);
        at = Put(at, " 71\n");
        at = DxfPutValue(at, number(j + 1));
        at = Put(at, " 72\n");
        at = DxfPutValue(at, number(j));
        at = Put(at, " 73\n");
        at = DxfPutValue(at, number(j - 1));
    }
    return at;
}

// What the records of one polyface mesh read: its layer, its points as the
// deformer makes them and the node places them, its polygons, and the
// colour of each node material by index (-1 for none).
struct DxfPolyface {
    const char* head;  // of every vertex record
    size_t headSize;
    const FbxTextDeformer* deformer;
    FbxAffineMatrix global;
    const FbxMesh* mesh;
    const int* vertices;  // the polygon vertices
    int vertexCount;
    int points;
    int mapping;
    const int* indices;  // the material indices
    int indexCount;
    const int* colors;
    int colorCount;
    int meshColor;

    // The colour of the material at entry `entry` of the index array; -1
    // for none.
    int ColorAt(int entry) const {
        const int material = entry >= 0 && entry < indexCount ? indices[entry] : -1;
        return material >= 0 && material < colorCount ? colors[material] : -1;
    }
};

// The vertex records: "  0 VERTEX  8 <layer>", the colour of a material by
// control point, and x, y, z.
size_t DxfVertexText(const void* context, int64_t first, int64_t count, char* out, size_t room, void* scratch,
                  int64_t* done) {
    const auto& mesh = *static_cast<const DxfPolyface*>(context);
    const size_t need = mesh.headSize + 3 * kFbxTextFixedRoom + 120;
    char* at = out;
    char* const end = out + room;
    int64_t made = 0;
    while (made < count) {
        const int block = static_cast<int>(std::min<int64_t>(FbxTextDeformer::kBlockPoints, count - made));
        const FbxVector4* points = nullptr;
        mesh.deformer->Deform(static_cast<int>(first + made), block, scratch, &points, nullptr);
        for (int b = 0; b < block; ++b) {
            if (static_cast<size_t>(end - at) < need) {
                *done = made + b;
                return static_cast<size_t>(at - out);
            }
            at = Put(at, mesh.head, mesh.headSize);
            if (mesh.mapping == FbxLayerElement::eByControlPoint) {
                const int color = mesh.ColorAt(static_cast<int>(first + made + b));
                if (color >= 0) {
                    at = Put(at, " 62\n");
                    at = DxfPutValue(at, color);
                }
            }
            double p[3];
            FbxTextPlace(mesh.global, points[b], p);
            at = Put(at, " 10\n");
            at += FbxTextFixed(at, p[0]);
            at = Put(at, "\n 20\n");
            at += FbxTextFixed(at, p[1]);
            at = Put(at, "\n 30\n");
            at += FbxTextFixed(at, p[2]);
            at = Put(at, "\n 70\n   192\n");
        }
        made += block;
    }
    *done = made;
    return static_cast<size_t>(at - out);
}

// The face records of the polygons, each in its polygon's colour.
size_t DxfFaceText(const void* context, int64_t first, int64_t count, char* out, size_t room, void*, int64_t* done) {
    const auto& mesh = *static_cast<const DxfPolyface*>(context);
    char* at = out;
    char* const end = out + room;
    int64_t i = 0;
    for (; i < count; ++i) {
        const int p = static_cast<int>(first + i);
        const int size = mesh.mesh->GetPolygonSize(p);
        if (static_cast<size_t>(end - at) < DxfFaceRoom(mesh.headSize, size)) break;
        int color = mesh.meshColor;
        if (mesh.mapping == FbxLayerElement::eByPolygon) {
            const int own = mesh.ColorAt(p);
            if (own >= 0) color = own;
        }
        // A vertex the mesh does not have is numbered 0: none.
        const int start = mesh.mesh->GetPolygonVertexIndex(p);
        at = DxfPutFace(at, mesh.head, mesh.headSize, size, color, [&mesh, start](int v) {
            const int vertex = start + v;
            const int point = vertex >= 0 && vertex < mesh.vertexCount ? mesh.vertices[vertex] : -1;
            return point >= 0 && point < mesh.points ? point + 1 : 0;
        });
    }
    *done = i;
    return static_cast<size_t>(at - out);
}

}  // namespace

FbxDxfWriter::FbxDxfWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxTextWriter(manager, writerId, status), mDeform(true), mWritten(false), mText(nullptr) {}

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
    // Every node below the root is counted; the layers and the entities
    // come from the nodes listed in the same walk.
    FbxArray<FbxNode*> listed;
    int nodes = 0;
    bool ok = FbxTextListNodes(scene->GetRootNode(), false, kListedTypes,
                               static_cast<int>(sizeof(kListedTypes) / sizeof(kListedTypes[0])), listed, nodes);

    FbxTextPieces text(mFile);
    mText = &text;
    text.Write(kHeader, sizeof(kHeader) - 1);
    text.Write(kTablesStart, sizeof(kTablesStart) - 1);
    text.Print("   %d\n", nodes);
    if (ok) WriteLayers(listed);
    text.Write(kTablesEnd, sizeof(kTablesEnd) - 1);
    text.Write(kBlocks, sizeof(kBlocks) - 1);
    text.Write(kEntitiesStart, sizeof(kEntitiesStart) - 1);
    ok = ok && WriteEntities(listed);
    text.Write(kEntitiesEnd, sizeof(kEntitiesEnd) - 1);
    // Every worker is joined before the scene is put back.
    ok = text.Finish() && ok;
    mText = nullptr;
    PostprocessScene(*scene);
    RestoreScene();
    mWritten = FinishWrite(ok && !mFile.Failed());
    return mWritten;
}

void FbxDxfWriter::WriteLayers(const FbxArray<FbxNode*>& nodes) {
    for (int i = 0; i < nodes.GetCount(); ++i) {
        FbxNode* node = nodes[i];
        // NURBS and patches are written as their triangles, with layers.
        if (!FbxTextMeshOf(node) && !FbxWriterSurfaceMesh::IsSurfaceNode(node)) continue;
        // A hidden node's layer is switched off: its colour is negative.
        const int color = LastMaterialColorIndex(node);
        // A value is one line: a control character in the name would start
        // another group.
        mText->Print("  0\nLAYER\n  2\n%s\n 70\n   0\n 62\n   %d\n  6\nCONTINUOUS\n",
                    FbxTextLineSafe(node->GetName()).Buffer(),
                    node->GetVisibility() ? color : -color);
    }
}

bool FbxDxfWriter::WriteEntities(const FbxArray<FbxNode*>& nodes) {
    for (int i = 0; i < nodes.GetCount(); ++i) {
        FbxNode* node = nodes[i];
        bool none = false;
        if (!FbxTextWriteNodeMesh(mManager, node, none,
                                  [this](FbxNode* at, FbxMesh* mesh) { return WritePolyface(at, mesh); }))
            return false;
        const FbxNodeAttribute* attribute = none ? node->GetNodeAttribute() : nullptr;
        if (attribute && attribute->GetAttributeType() == eFbxAttributeNurbsSurface) ReportNurbs(node);
    }
    return true;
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
    FbxTextPieces& text = *mText;
    const FbxString layerName = FbxTextLineSafe(node->GetName());
    const int points = mesh->GetControlPointsCount();
    const int polygons = mesh->GetPolygonCount();
    const int materials = node->GetMaterialCount();
    const FbxLayer* layer0 = mesh->GetLayer(0);
    const FbxLayerElementMaterial* element = layer0 ? layer0->GetElementType4() : nullptr;
    FbxLayerElementArrayTemplate<int>* indices = nullptr;
    (void)mesh->GetMaterialIndices(&indices);
    FbxLayerElementArrayStorage* indexStorage = indices ? indices->GetStorage() : nullptr;
    const FbxAffineMatrix global = FbxTextNodeGlobal(node);

    // Each material's colour, found once.
    FbxArray<int> colors;
    if (materials > 0 && !colors.Reserve(materials)) return false;
    for (int i = 0; i < materials; ++i) {
        const FbxSurfaceMaterial* material = node->GetMaterial(i);
        (void)colors.Add(material ? MaterialColorIndex(material) : -1);  // room was reserved
    }

    // A face of more than four vertices (of a mesh left as it is) takes one
    // record per triangle, and the count says how many records follow.
    int faces = 0;
    for (int p = 0; p < polygons; ++p) {
        const int size = mesh->GetPolygonSize(p);
        faces += size > 4 ? size - 2 : 1;
    }
    text.Print("  0\nPOLYLINE\n  8\n%s\n", layerName.Buffer());
    const int meshColor = materials > 0 ? colors[materials - 1] : 0;
    if (materials > 0) text.Print(" 62\n   %d\n", meshColor < 0 ? kBlack : meshColor);
    text.Print(" 66\n   1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   64\n 71\n   %d\n 72\n   %d\n", points,
               faces);

    FbxTextDeformer deformer;
    // The links are placed by their evaluated transforms, pre-rotations and
    // pivots in them, as the bind pose recorded them: a mesh at its bind
    // pose keeps the host's points.
    if (!deformer.Prepare(source, global, mDeform, false)) return false;
    const FbxString head = DxfRecordHead(layerName.Buffer());
    const DxfPolyface polyface{head.Buffer(),
                            static_cast<size_t>(head.GetLen()),
                            &deformer,
                            global,
                            mesh,
                            mesh->GetPolygonVertices(),
                            mesh->GetPolygonVertexCount(),
                            points,
                            element ? element->GetMappingMode() : FbxLayerElement::eNone,
                            indexStorage && indexStorage->GetValueSize() == sizeof(int)
                                ? reinterpret_cast<const int*>(indexStorage->Values())
                                : nullptr,
                            indexStorage ? indexStorage->GetCount() : 0,
                            colors.GetArray(),
                            colors.GetCount(),
                            meshColor < 0 ? kBlack : meshColor};
    const size_t headSize = static_cast<size_t>(head.GetLen());
    // The runs read the polyface and what it points at until they are written.
    const bool ok = text.Records(&DxfVertexText, &polyface, deformer.GetCount(), headSize + 80) &&
                    text.Records(&DxfFaceText, &polyface, polygons, headSize + 112);
    text.Write("  0\nSEQEND\n");
    return text.Flush() && ok;
}

void FbxDxfWriter::WriteFace(const char* layer, const int* numbers, int count, int color) {
    const FbxString head = DxfRecordHead(layer);
    const size_t headSize = static_cast<size_t>(head.GetLen());
    char* block = static_cast<char*>(FbxMalloc(DxfFaceRoom(headSize, count)));
    if (!block) return;
    const char* end = DxfPutFace(block, head.Buffer(), headSize, count, color, [numbers](int v) { return numbers[v]; });
    if (mText)
        mText->Write(block, static_cast<size_t>(end - block));
    else
        (void)mFile.Write(block, static_cast<size_t>(end - block));
    FbxFree(block);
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
