#pragma once

// Small meshes and a textual dump for the converter's tests.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/cluster.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan::testing {

using ConverterPolygons = std::vector<std::vector<int>>;

/// A control point (w = 1).
inline FbxVector4 ConverterPoint(double x, double y, double z = 0.0) {
    return FbxVector4(x, y, z, 1.0);
}

/// A mesh of those points and polygons (control-point indices), without
/// layer elements; null when memory ran out.
inline FbxMesh* ConverterMesh(FbxManager* manager, const std::vector<FbxVector4>& points,
                              const ConverterPolygons& polygons) {
    FbxMesh* mesh = FbxMesh::CreateInManager(manager, "mesh");
    if (!mesh) return nullptr;
    if (!mesh->InitControlPoints(static_cast<int>(points.size()))) return nullptr;
    for (size_t i = 0; i < points.size(); ++i) mesh->SetControlPointAt(points[i], static_cast<int>(i));
    for (const std::vector<int>& polygon : polygons) {
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int vertex : polygon) mesh->AddPolygon(vertex);
        mesh->EndPolygon();
    }
    return mesh;
}

/// The polygons of a mesh as control-point lists.
inline ConverterPolygons ConverterPolygonsOf(const FbxMesh& mesh) {
    ConverterPolygons polygons;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        std::vector<int> polygon;
        for (int k = 0; k < mesh.GetPolygonSize(p); ++k) polygon.push_back(mesh.GetPolygonVertex(p, k));
        polygons.push_back(polygon);
    }
    return polygons;
}

/// The end points of an edge, the smaller first.
inline std::pair<int, int> ConverterEdgeEnds(const FbxMesh& mesh, int edge) {
    int a = -1, b = -1;
    mesh.GetMeshEdgeVertices(edge, a, b);
    return {a < b ? a : b, a < b ? b : a};
}

/// A test owning a manager, destroyed with everything in it at tear-down.
class ConverterManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    FbxManager* mManager = nullptr;
};

/// A cheap stand-in for a full scene dump in allocation sweeps: the scene's
/// members and the live nodes, meshes, skins and clusters. A sweep compares it
/// every round and the full dump only now and then.
inline std::vector<int> ConverterObjectCounts(const FbxScene& scene) {
    return {scene.GetRootProperty().GetSrcObjectCount(), FbxNode::ClassId.GetInstanceCount(),
            FbxMesh::ClassId.GetInstanceCount(), FbxSkin::ClassId.GetInstanceCount(),
            FbxCluster::ClassId.GetInstanceCount()};
}

/// Every how many rounds an allocation sweep compares the whole scene dump.
constexpr long kConverterDumpEvery = 8;

inline std::vector<int> ConverterInts(FbxLayerElementArrayTemplate<int>& array) {
    std::vector<int> values;
    for (int i = 0; i < array.RawCount(); ++i) values.push_back(array.GetAt(i));
    return values;
}

/// An element made by polygon vertex or by polygon, referenced as asked.
template <typename Element>
Element* ConverterElement(Element* element, FbxLayerElement::MappingInformationType mapping,
                          FbxLayerElement::ReferenceInformationType reference) {
    EXPECT_NE(element, nullptr);
    if (!element) return nullptr;
    element->SetMappingMode(mapping);
    element->SetReferenceMode(reference);
    return element;
}

namespace converter_dump_detail {

inline void Put(std::ostream& out, const FbxVector4& v) {
    out << v[0] << ',' << v[1] << ',' << v[2] << ',' << v[3];
}
inline void Put(std::ostream& out, const FbxVector2& v) {
    out << v[0] << ',' << v[1];
}
inline void Put(std::ostream& out, const FbxColor& c) {
    out << c.mRed << ',' << c.mGreen << ',' << c.mBlue << ',' << c.mAlpha;
}
// Pointers differ between managers: only their presence is shown.
template <typename T>
void Put(std::ostream& out, T* p) {
    out << (p ? "p" : "-");
}
inline void Put(std::ostream& out, int v) {
    out << v;
}

template <typename T>
void Element(std::ostream& out, FbxLayerElement* element) {
    auto* typed = static_cast<FbxLayerElementTemplate<T>*>(element);
    out << " map " << typed->GetMappingMode() << " ref " << typed->GetReferenceMode() << " direct";
    for (int i = 0; i < typed->GetDirectArray().RawCount(); ++i) {
        out << ' ';
        Put(out, typed->GetDirectArray().GetAt(i));
    }
    out << " index";
    for (int i = 0; i < typed->GetIndexArray().RawCount(); ++i) out << ' ' << typed->GetIndexArray().GetAt(i);
}

}  // namespace converter_dump_detail

/// Everything the triangulation reads or writes, as text: control points,
/// polygons, edges, and every element of every layer with its modes and
/// arrays.
inline std::string ConverterDump(FbxMesh& mesh) {
    namespace d = converter_dump_detail;
    std::ostringstream out;
    out << "points";
    for (int i = 0; i < mesh.GetControlPointsCount(); ++i) {
        out << ' ';
        d::Put(out, mesh.GetControlPointAt(i));
    }
    out << "\npolygons";
    for (const std::vector<int>& polygon : ConverterPolygonsOf(mesh)) {
        out << " (";
        for (int v : polygon) out << ' ' << v;
        out << " )";
    }
    out << "\nedges";
    for (int e = 0; e < mesh.GetMeshEdgeCount(); ++e) out << ' ' << mesh.GetMeshEdgeArray()[e];
    for (int l = 0; l < mesh.GetLayerCount(); ++l) {
        FbxLayer* layer = mesh.GetLayer(l);
        for (int type = 1; layer && type <= kFbxTextureChannelLast; ++type) {
            for (bool isUV : {false, true}) {
                if (isUV && type < kFbxTextureChannelFirst) continue;
                FbxLayerElement* element = layer->GetLayerElementOfType(type, isUV);
                if (!element) continue;
                out << "\nlayer " << l << " type " << type << (isUV ? " uv" : "");
                if (isUV || type == eFbxLayerElementUV)
                    d::Element<FbxVector2>(out, element);
                else if (type >= kFbxTextureChannelFirst)
                    d::Element<FbxTexture*>(out, element);
                else if (type <= eFbxLayerElementTangent)
                    d::Element<FbxVector4>(out, element);
                else if (type == eFbxLayerElementMaterial)
                    d::Element<FbxSurfaceMaterial*>(out, element);
                else if (type == eFbxLayerElementVertexColor)
                    d::Element<FbxColor>(out, element);
                else if (type == eFbxLayerElementPolygonGroup || type == eFbxLayerElementSmoothing)
                    d::Element<int>(out, element);
                else
                    out << " map " << element->GetMappingMode();
            }
        }
    }
    return out.str();
}

}  // namespace orvan::testing
