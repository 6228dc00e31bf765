// Tangents and binormals per UV set, merged over the polygon vertices that
// share a control point, a normal, a UV index and a handedness.

#include <cmath>
#include <cstring>

#include "geometry/layer.h"
#include "geometry/mesh.h"

namespace orvan {

// Treats each axis by itself: the corners' (coordinate, u, v) triples span a plane, whose slopes
// give the change of that coordinate per u (tangent) and per v (binormal). Each corner then fits
// the shared tangent to its own normal, and the three corners settle one handedness together.
// Positions (0,0,0), (1,0,0), (0,1,0) with UVs (0,0), (1,0), (0,1) give c = (1,-1,0) for x before
// normalizing, so the tangent's x is 1 and the binormal's x is 0.
void FbxMeshComputeTriangleTangents(const FbxVector4 positions[3], const FbxVector4 normals[3],
                                    const FbxVector2 uvs[3], FbxVector4 tangents[3],
                                    FbxVector4 binormals[3]) {
    FbxVector4 tangent(0.0, 0.0, 0.0, 0.0);
    FbxVector4 binormal(0.0, 0.0, 0.0, 0.0);
    for (int axis = 0; axis < 3; ++axis) {
        const FbxVector4 e1(positions[1][axis] - positions[0][axis], uvs[1][0] - uvs[0][0],
                            uvs[1][1] - uvs[0][1], 0.0);
        const FbxVector4 e2(positions[2][axis] - positions[0][axis], uvs[2][0] - uvs[0][0],
                            uvs[2][1] - uvs[0][1], 0.0);
        FbxVector4 c = e1.CrossProduct(e2);
        // Unit length leaves the ratios below unchanged, but makes the 1e-6 test measure the
        // plane's slant and not the triangle's size.
        c.Normalize();
        // A mapping flat along this axis would divide by nothing.
        if (std::fabs(c[0]) <= 1e-6) c[0] = 1.0;
        tangent[axis] = -c[1] / c[0];
        binormal[axis] = -c[2] / c[0];
    }
    double handedness = 0.0;
    for (int k = 0; k < 3; ++k) {
        // Taking out the part along a unit normal leaves the tangent perpendicular to this
        // corner's normal.
        FbxVector4 corner = tangent.Subtract(normals[k].MultiplyScalar(tangent.DotProduct(normals[k])));
        corner.Normalize();
        tangents[k] = corner;
        handedness += corner.CrossProduct(binormal).DotProduct(normals[k]);
    }
    // A sum of 0 counts as right-handed, so the sign is 1 or -1 and never 0.
    const double sign = handedness >= 0.0 ? 1.0 : -1.0;
    for (int k = 0; k < 3; ++k) {
        tangents[k][3] = sign;
        FbxVector4 corner = normals[k].CrossProduct(tangents[k]);
        corner.Normalize();
        // The binormal is rebuilt from normal and tangent; the one from the UV slopes only decided
        // the sign, and mirrored UVs flip the result here.
        if (sign < 0.0) {
            corner[0] = -corner[0];
            corner[1] = -corner[1];
            corner[2] = -corner[2];
        }
        corner[3] = 1.0;
        binormals[k] = corner;
    }
}

namespace {

// One polygon vertex with its own triangle's frame, held until it is merged with its neighbours at
// the same control point.
struct TangentRecord {
    // 1 until the record's group has been written out, then 0.
    int32_t mActive;
    // -1 until grouped; numbering restarts at 0 for each control point.
    int32_t mGroup;
    int32_t mPolygon;
    int32_t mPolygonVertex;
    int32_t mUVIndex;
    int32_t mControlPoint;
    FbxVector4 mNormal;
    // w holds the handedness, which keeps mirrored and unmirrored UVs from being averaged
    // together.
    FbxVector4 mTangent;
    FbxVector4 mBinormal;
};

}  // namespace

// Works in stages: collect the records, sort them by control point, group them within each control
// point, then write one averaged frame to every member of a group. The UV index is part of the
// match, so tangents stay separate across a UV seam.
bool FbxMesh::GenerateTangentsData(const FbxLayerElementUV* uvs, int layerIndex, bool overwrite) {
    FbxLayer* layer0 = GetLayer(0);
    if (!uvs || !layer0 || !layer0->GetElementType1()) return false;
    if (!overwrite && layer0->GetElementType3()) return true;
    const int points = GetControlPointsCount();
    const int vertexCount = mPolygonVertices.GetCount();
    const bool triangles = IsTriangleMesh();

    // One record per polygon vertex of every polygon with three or more
    // vertices, in polygon order.
    FbxArray<TangentRecord> records;
    if (vertexCount > 0 && !records.Reserve(vertexCount)) return false;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const int size = mPolygons[p].mSize;
        if (size < 3) continue;
        // Larger polygons are cut into a fan around corner 0: a quad gives (0,1,2) and (0,2,3).
        const int fans = triangles ? 1 : size - 2;
        for (int f = 0; f < fans; ++f) {
            const int corners[3] = {0, f + 1, f + 2};
            FbxVector4 positions[3];
            FbxVector4 normals[3];
            FbxVector2 uv[3];
            int uvIndex[3];
            for (int k = 0; k < 3; ++k) {
                positions[k] = GetControlPointAt(GetPolygonVertex(p, corners[k]));
                normals[k] = FbxVector4();
                (void)GetPolygonVertexNormal(p, corners[k], normals[k]);
                int index = -1;
                uv[k] = FbxVector2();
                // An index outside the direct array leaves the UV at its default, yet is still
                // recorded and compared when grouping.
                if (GetPolygonVertexElementIndex(uvs, p, corners[k], index) && index >= 0 &&
                    index < uvs->GetDirectArray().RawCount())
                    uv[k] = uvs->GetDirectArray().GetAt(index);
                uvIndex[k] = index;
            }
            FbxVector4 tangents[3];
            FbxVector4 binormals[3];
            FbxMeshComputeTriangleTangents(positions, normals, uv, tangents, binormals);
            // Later fan triangles add just their new corner, so no vertex is recorded twice: a
            // quad records 0, 1, 2 and then 3. Shared corners keep the frame of the earlier
            // triangle.
            for (int k = f == 0 ? 0 : 2; k < 3; ++k) {
                const int vertex = mPolygons[p].mIndex + corners[k];
                const TangentRecord record = {1,          -1,          p,
                                              vertex,     uvIndex[k],  ControlPointOf(vertex),
                                              normals[k], tangents[k], binormals[k]};
                if (records.Add(record) < 0) return false;
            }
        }
    }

    // The records of each control point, in record order.
    FbxArray<int32_t> starts;
    FbxArray<int32_t> order;
    // There are points + 1 buckets, the last for records without a valid control point, plus one
    // closing entry. The counting below relies on Resize filling with zeros.
    if (!starts.Resize(points + 2) || (records.GetCount() > 0 && !order.Resize(records.GetCount())))
        return false;
    auto bucket = [points](const TangentRecord& record) {
        return record.mControlPoint >= 0 && record.mControlPoint < points ? record.mControlPoint : points;
    };
    // Counting one slot ahead lets the running sum turn starts[c] into the first position of
    // bucket c: sizes 2, 0, 3 become 0, 2, 2, 5.
    for (int r = 0; r < records.GetCount(); ++r) ++starts[bucket(records[r]) + 1];
    for (int c = 0; c <= points; ++c) starts[c + 1] += starts[c];
    {
        FbxArray<int32_t> filled;
        if (!filled.Resize(points + 1)) return false;
        for (int r = 0; r < records.GetCount(); ++r) {
            const int c = bucket(records[r]);
            order[starts[c] + filled[c]++] = r;
        }
    }

    // The layer is changed only from here on, so running out of memory while sorting leaves its
    // earlier tangents alone.
    InitTangents(vertexCount, layerIndex, uvs->GetName());
    InitBinormals(vertexCount, layerIndex, uvs->GetName());
    FbxLayerElementArrayTemplate<FbxVector4>* tangentArray = nullptr;
    FbxLayerElementArrayTemplate<FbxVector4>* binormalArray = nullptr;
    if (!GetTangents(&tangentArray, layerIndex) || !GetBinormals(&binormalArray, layerIndex)) return false;
    const int tangentCount = tangentArray->RawCount();
    const int binormalCount = binormalArray->RawCount();
    FbxVector4* tangentOut = tangentArray->GetLocked(eFbxLayerArrayReadWriteLock);
    FbxVector4* binormalOut = binormalArray->GetLocked(eFbxLayerArrayReadWriteLock);

    for (int c = 0; c <= points; ++c) {
        const int first = starts[c];
        const int end = starts[c + 1];
        int groups = 0;
        for (int i = first; i < end; ++i) {
            TangentRecord& walking = records[order[i]];
            // A record no earlier one has claimed opens a new group. Members go on claiming later
            // records, so normals can chain: one may join through a middle member though it is
            // more than 1e-6 from the first.
            if (walking.mGroup == -1) walking.mGroup = groups++;
            for (int j = i + 1; j < end; ++j) {
                TangentRecord& later = records[order[j]];
                if (later.mGroup == -1 && later.mNormal.IsNearlyEqual(walking.mNormal, 1e-6) &&
                    later.mUVIndex == walking.mUVIndex && later.mTangent[3] == walking.mTangent[3])
                    later.mGroup = walking.mGroup;
            }
        }
        // The first active record of a group sums the whole group; writing the result retires all
        // its members, so no group is handled twice.
        for (int i = first; i < end; ++i) {
            TangentRecord& head = records[order[i]];
            if (!head.mActive) continue;
            FbxVector4 tangent = head.mTangent;
            FbxVector4 binormal = head.mBinormal;
            for (int j = i + 1; j < end; ++j) {
                const TangentRecord& later = records[order[j]];
                if (!later.mActive || later.mGroup != head.mGroup) continue;
                tangent.AddInPlace(later.mTangent);
                binormal.AddInPlace(later.mBinormal);
            }
            tangent.Normalize();
            binormal.Normalize();
            // Members agree in handedness, so the sign of w still holds after summing and just its
            // size is restored.
            tangent[3] = tangent[3] >= 0.0 ? 1.0 : -1.0;
            binormal[3] = binormal[3] >= 0.0 ? 1.0 : -1.0;
            for (int j = i; j < end; ++j) {
                TangentRecord& member = records[order[j]];
                if (!member.mActive || member.mGroup != head.mGroup) continue;
                member.mActive = 0;
                const int v = member.mPolygonVertex;
                if (tangentOut && v >= 0 && v < tangentCount) tangentOut[v] = tangent;
                if (binormalOut && v >= 0 && v < binormalCount) binormalOut[v] = binormal;
            }
        }
    }
    if (tangentOut) tangentArray->Release(&tangentOut);
    if (binormalOut) binormalArray->Release(&binormalOut);
    return true;
}

// A missing layer is passed on as null UVs, which GenerateTangentsData answers with false.
bool FbxMesh::GenerateTangentsDataForLayer(int layerIndex, bool overwrite) {
    const FbxLayer* layer = GetLayer(layerIndex);
    return GenerateTangentsData(layer ? layer->GetUVs(eFbxLayerElementTextureDiffuse) : nullptr, layerIndex,
                                overwrite);
}

// The first match wins, searching layer by layer and channel by channel; a null name looks for an
// unnamed set.
bool FbxMesh::GenerateTangentsDataForUVSet(const char* uvSetName, bool overwrite) {
    if (!uvSetName) uvSetName = "";
    for (int i = 0; i < GetLayerCount(); ++i)
        for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel)
            if (const FbxLayerElementUV* uvs = GetLayer(i)->GetUVs(channel))
                if (std::strcmp(uvs->GetName(), uvSetName) == 0)
                    return GenerateTangentsData(uvs, i, overwrite);
    return false;
}

bool FbxMesh::GenerateTangentsDataForAllUVSets(bool overwrite) {
    // Layers without any UV set leave this value standing, so such a mesh answers true, and one
    // without layers false.
    bool result = GetLayerCount() > 0;
    for (int i = 0; i < GetLayerCount(); ++i) {
        for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel) {
            const FbxLayerElementUV* uvs = GetLayer(i)->GetUVs(channel);
            if (!uvs) continue;
            result = GenerateTangentsData(uvs, i, overwrite);
            if (!result) break;
        }
    }
    return result;
}

}  // namespace orvan
