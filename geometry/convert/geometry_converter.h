#pragma once

#include <cstdint>

#include "core/fbx_array.h"

namespace orvan {

class FbxAffineMatrix;
class FbxGeometry;
class FbxBlendShape;
class FbxBlendShapeChannel;
class FbxCluster;
class FbxGeometryBase;
class FbxLayerElementMaterial;
class FbxLayerElementUserData;
class FbxManager;
class FbxMesh;
class FbxNode;
class FbxNodeAttribute;
class FbxNurbs;
class FbxNurbsCurve;
class FbxNurbsSurface;
class FbxPatch;
class FbxScene;
class FbxShape;
class FbxSparseMatrix;
class FbxSurfaceEvaluator;
class FbxVector4;

/// Converts geometry for the writers: triangulates node attributes, meshes
/// and whole scenes, converts smoothing between edges and polygons, and
/// exchanges U and V of NURBS surfaces. Made on the stack with a manager, in
/// which every object it creates is made (unnamed unless said otherwise);
/// it owns nothing. Reports by its results alone: null or false is a
/// failure, after which the source objects are as they were.
class FbxGeometryConverter {
public:
    /// The manager the converted copies are made in; null makes no copies.
    explicit FbxGeometryConverter(FbxManager* manager) : mManager(manager) {}
    FbxGeometryConverter(const FbxGeometryConverter&) = delete;
    FbxGeometryConverter& operator=(const FbxGeometryConverter&) = delete;

    // ---- Triangulation of attributes and scenes

    /// A triangle mesh made from a mesh with any other polygon, put on every
    /// node that used `attribute` as its default attribute (with `replace`,
    /// in place of `attribute`, which is then destroyed). `attribute` itself
    /// when there is nothing to do: a triangle mesh, or an attribute that is
    /// not geometry. `legacy` splits polygons by a fixed pattern instead of
    /// by their shape. Null for null, for NURBS, patches and NURBS surfaces
    /// (not converted yet), and on failure, which changes nothing.
    FbxNodeAttribute* TriangulateAttribute(FbxNodeAttribute* attribute, bool replace, bool legacy);
    /// TriangulateAttribute on every attribute of the scene; false for a null
    /// scene or when one of them failed (the others are still done). With
    /// `replace`, target shapes that replaced blend shapes left without a
    /// channel are destroyed.
    [[nodiscard]] bool TriangulateScene(FbxScene* scene, bool replace, bool legacy);

    /// A new mesh whose polygons are the triangles of `mesh`'s polygons, each
    /// split inside its outline; layer values, smoothing groups and materials
    /// follow the triangles. Polygons of fewer than three vertices are
    /// dropped. Null for null, for a mesh whose polygons name vertices
    /// outside its control points, or when memory runs out; `mesh` is left
    /// as it was.
    FbxMesh* TriangulateMesh(FbxMesh* mesh);
    /// The same, each polygon split by the fixed zigzag pattern whatever its
    /// shape; the source's edges keep their order, followed by one edge per
    /// diagonal.
    FbxMesh* TriangulateMeshLegacy(FbxMesh* mesh);

    // ---- Smoothing (index among the layers that hold a smoothing element)

    /// Turns an edge smoothing element (by edge, direct) into smoothing
    /// groups by polygon, one bit per group; false, with the element as it
    /// was, when there is no such element or 32 groups are not enough.
    [[nodiscard]] bool ComputeSmoothingGroupsFromEdges(FbxMesh* mesh, int index);
    /// The reverse: an edge is smooth when its polygons share a group (an
    /// edge of one polygon, or of none, is smooth).
    [[nodiscard]] bool ComputeEdgeSmoothingFromSmoothingGroups(FbxMesh* mesh, int index);
    /// A new edge smoothing element from the first layer's normals: an edge
    /// of two polygons whose normals agree at both ends is smooth. Replaces
    /// the first smoothing element, or goes into layer 0.
    [[nodiscard]] bool DeriveEdgeSmoothingFromNormals(FbxMesh* mesh);

    // ---- Steps of the mesh triangulation

    /// The first direct material element of the mesh's layers becomes index
    /// to direct with the identity indices its mapping needs, until
    /// RestoreMaterialIndices; false when there is none or memory runs out
    /// (nothing changed).
    [[nodiscard]] bool PrepareMaterialIndices(FbxMesh* mesh);
    /// Puts the element PrepareMaterialIndices converted back to direct.
    void RestoreMaterialIndices(FbxMesh* mesh);
    /// Gives every element by polygon vertex or by polygon of the mesh's
    /// layers (normals, binormals, tangents, materials, polygon groups,
    /// colours, smoothing, textures and UVs) room for the new counts, zeroed
    /// when `clear` is set. Smoothing groups by polygon are kept aside for
    /// the remapping passes.
    void PrepareLayerElements(FbxMesh* mesh, int polygonVertexCount, int polygonCount, bool clear);
    /// Copies the values polygon `polygon` of `source` has in each element
    /// onto its triangles in `target`, whose corners are positions inside the
    /// polygon, three per triangle; advances both counters past them.
    void RemapPolygonLayerElementsLegacy(FbxMesh* target, FbxMesh* source, int polygon,
                                         const int* localCorners, int& polygonVertexCounter,
                                         int& polygonCounter);
    /// The same with corners given as control points, for `triangleCount`
    /// triangles; a corner takes the value of the polygon's first vertex on
    /// that control point. The caller advances the counters.
    void RemapPolygonLayerElements(FbxMesh* target, FbxMesh* source, int polygon,
                                   const int* controlPointCorners, int polygonVertexCounter,
                                   int polygonCounter, int triangleCount);

    // ---- Shared by the conversions

    /// Carries every blend-shape channel's "DeformPercent" animation, on
    /// every layer of every stack of `scene`, from `source` to the channel
    /// of the same indices of `target`: a curve as a copy, else the static
    /// value. Channels `target` lacks get nothing.
    void CopyShapeChannelAnimation(FbxScene* scene, FbxGeometry* source, FbxGeometry* target);
    /// Removes the blend shapes of a geometry about to go, with their
    /// channels and curve nodes; with `destroyUnusedCurves` the curves that
    /// nothing else uses go too. The target shapes stay.
    void DestroyBlendShapes(FbxGeometry* geometry, bool destroyUnusedCurves);
    /// Puts `attribute` in place of the node's default attribute on every
    /// node that uses it (as its default, or beside another default it
    /// keeps), and destroys the former one. False, with nothing changed, for
    /// null arguments, a node without attribute, or one already holding
    /// `attribute`; false, with the former attribute kept, when a node
    /// refuses it.
    [[nodiscard]] bool ReplaceNodeAttribute(FbxNode* node, FbxNodeAttribute* attribute);

    // ---- Surfaces

    /// A new NURBS, unnamed, copied from `nurbs` (its deformers cloned) and,
    /// with `swapUV`, with U and V exchanged; with `flipClusterIndices` the
    /// control-point indices of its first skin's clusters follow the
    /// exchange. `nurbs` is never changed. The caller owns the result (the
    /// manager does) and destroys it; null for null or when memory runs out.
    FbxNurbs* FlipNurbs(FbxNurbs* nurbs, bool swapUV, bool flipClusterIndices);
    /// The same for a NURBS surface; the copy keeps the surface's name and,
    /// when a flag is set, is connected as a further source of the
    /// surface's first node (so destroying it later leaves that node as it
    /// was).
    FbxNurbsSurface* FlipNurbsSurface(FbxNurbsSurface* surface, bool swapUV, bool flipClusterIndices);

    /// Point k x count + i becomes the former point i x step + k, for k
    /// below step and i below count. A geometry whose point count is not
    /// count x step is left as it is.
    void TransposeControlPoints(FbxGeometryBase* geometry, int count, int step);
    /// Exchanges x and y of every control point of a two-dimensional curve;
    /// always false, as callers expect.
    bool SwapCurveUV(FbxNurbsCurve* curve);

    // ---- Surfaces: conversions between kinds, weights, tessellation

    /// New surfaces (unnamed, in the manager) from a patch whose two types
    /// are "Bezier", "BSpline" or "Linear", with the patch's deformers
    /// cloned and its layers, pivot, grid, steps and points (w = 1); knots
    /// per type. Null for other types, null arguments or when memory runs
    /// out; the patch is never changed.
    FbxNurbs* ConvertPatchToNurbs(FbxPatch* patch);
    FbxNurbsSurface* ConvertPatchToNurbsSurface(FbxPatch* patch);
    /// The same, then FixShapeWeights on the result.
    FbxNurbs* ConvertPatchToNurbsWithShapes(FbxPatch* patch);
    FbxNurbsSurface* ConvertPatchToNurbsSurfaceWithShapes(FbxPatch* patch);
    /// A NURBS of the surface's name: the surface itself when it flips its
    /// normals, else with U and V exchanged; every w then 1.
    FbxNurbs* ConvertNurbsSurfaceToNurbs(FbxNurbsSurface* surface);
    /// A NURBS surface of the NURBS's name, with U and V exchanged.
    FbxNurbsSurface* ConvertNurbsToNurbsSurface(FbxNurbs* nurbs);
    /// Replace a node's default attribute of the expected kind by its
    /// conversion (every node using it follows, the old one is destroyed),
    /// carrying the blend-shape animation over. False, the node as it was,
    /// for a null node, another kind or a failed conversion.
    [[nodiscard]] bool ConvertPatchToNurbsOnNode(FbxNode* node);
    [[nodiscard]] bool ConvertPatchToNurbsSurfaceOnNode(FbxNode* node);
    [[nodiscard]] bool ConvertNurbsToNurbsSurfaceOnNode(FbxNode* node);
    [[nodiscard]] bool ConvertNurbsSurfaceToNurbsOnNode(FbxNode* node);
    /// The last two steps of those for a geometry the caller made; false
    /// when the node has no geometry.
    [[nodiscard]] bool ReplaceGeometryOnNode(FbxNode* node, FbxGeometry* geometry);
    /// w = 1 on every target shape's points, and on its normals whose w is 0
    /// or less.
    void FixShapeWeights(FbxGeometry* geometry);
    /// The target takes the source's orders, grid, forms (other than 0 and
    /// 1 as open), points, knots, steps and flip flags, then clones of its
    /// deformers and copies of its layers and pivot; false when memory runs
    /// out.
    [[nodiscard]] bool CopyNurbsSurfaceToNurbs(FbxNurbs* target, FbxNurbsSurface* source);
    [[nodiscard]] bool CopyNurbsToNurbsSurface(FbxNurbsSurface* target, FbxNurbs* source);

    /// Fills `weights` (rows: source control points, columns: target's)
    /// with how much each source point moves each target point, then
    /// carries the source's skin and blend shapes to the target mesh
    /// through it. The result is that of the weight computation.
    [[nodiscard]] bool ComputeGeometryWeightedMap(FbxGeometry* source, FbxGeometry* target, FbxSparseMatrix* weights,
                                                  bool rescale);
    /// Weights of the surface's basis functions at each mesh control
    /// point's first UV on channel 14 (with `rescale`, UVs in [0, 1] span
    /// the knot domains; with `swap`, U and V are exchanged). True when the
    /// matrix has one column per mesh control point.
    [[nodiscard]] bool ComputeSurfaceWeights(FbxNurbsSurface* surface, FbxMesh* mesh, FbxSparseMatrix* weights,
                                             bool rescale, bool swap);
    [[nodiscard]] bool ComputePatchWeights(FbxPatch* patch, FbxMesh* mesh, FbxSparseMatrix* weights, bool rescale);
    /// Each target control point takes the barycentric weights of the
    /// first source triangle its normal line crosses, else its polygon
    /// neighbours' weights (the farther weighing more). False for a source
    /// polygon that is not a triangle, or a corner outside the points.
    [[nodiscard]] bool ComputeMeshWeights(FbxMesh* source, FbxMesh* target, FbxSparseMatrix* weights);
    /// Replaces the target's skins by a clone of the source's first skin
    /// whose clusters are the source's moved through the weights. False
    /// when memory runs out (the target may then have lost its skins).
    [[nodiscard]] bool TransferSkin(FbxGeometry* source, FbxGeometry* target, FbxSparseMatrix* weights);
    /// New clusters for the target's points from the source's clusters;
    /// normalises the weights per target point (and, in normalize mode, the
    /// cluster weights per source point). False, nothing appended, when
    /// memory runs out.
    [[nodiscard]] bool TransferClusters(const FbxArray<FbxCluster*>& clusters, int sourceCount,
                                        FbxArray<FbxCluster*>& out, FbxSparseMatrix* weights);
    /// Every target shape of the source, moved through the weights, added
    /// to the target's blend shape and channel of the same indices (made
    /// when missing).
    [[nodiscard]] bool TransferShapesByWeights(FbxGeometry* source, FbxGeometry* target, FbxSparseMatrix* weights);
    /// Gives every polygon vertex its own control point (normals then by
    /// control point; shapes and skin follow). False, nothing changed,
    /// unless the normals and every shape have one value per polygon
    /// vertex.
    [[nodiscard]] bool ExpandControlPointsPerPolygonVertex(FbxMesh* mesh);
    /// The line through `p` along `d` crosses triangle (a, b, c) at
    /// a + u (b - a) + v (c - a), t along `d` (negative behind `p`).
    static bool IntersectRayTriangle(const FbxVector4& p, const FbxVector4& d, const FbxVector4& a,
                                     const FbxVector4& b, const FbxVector4& c, double& u, double& v, double& t);
    /// The weights (1 - u - v, u, v) of a, b and c on a crossing.
    static bool ComputeBarycentric(const FbxVector4& p, const FbxVector4& d, const FbxVector4& a,
                                   const FbxVector4& b, const FbxVector4& c, double weights[3]);

    /// A triangle mesh sampled from the surface, with normals, UVs on
    /// channel 14, the surface's blend shapes tessellated and its skin
    /// carried over. Null for null, for a surface that gives no grid and
    /// when memory runs out (nothing left behind); the surface is never
    /// changed.
    FbxMesh* ConvertPatchToMesh(FbxPatch* patch);
    FbxMesh* ConvertNurbsToMesh(FbxNurbs* nurbs);
    /// Destroys a geometry this converter made, with the blend shapes,
    /// channels, target shapes and curves its copy brought; with
    /// `withSkins`, its skins and their clusters too (copies made for it,
    /// whose clusters link other nodes).
    void DiscardGeometry(FbxGeometry* geometry, bool withSkins = false);
    /// Adds to the node, beside its NURBS or patch (still the default), a
    /// mesh sampled with the steps times `stepFactor`, tied to the surface
    /// by a weighted map through which skin and shapes are carried. False,
    /// the node as it was, for another kind, a factor below 1 or a failure.
    [[nodiscard]] bool ConvertSurfaceToMeshOnNode(FbxNode* node, int stepFactor);
    /// Two triangles and four UVs per grid cell of a U count x V count
    /// vertex grid, with the seams the evaluator's closed flags ask for.
    void BuildGridTriangles(FbxMesh* mesh, FbxSurfaceEvaluator* evaluator, int uCount, int vCount, bool flip);
    /// An unnamed mesh with copies of the geometry's layers and pivot.
    FbxMesh* CreateMeshFromGeometry(FbxGeometry* source);
    void ResetControlPointWeights(FbxGeometryBase* geometry);
    void ResetNormalWeights(FbxGeometryBase* geometry);
    /// The surface's target shapes sampled by the evaluator into the mesh's
    /// blend shapes and channels of the same indices (made when missing).
    [[nodiscard]] bool TessellateShapes(FbxGeometry* surface, FbxMesh* mesh, FbxSurfaceEvaluator* evaluator,
                                        int uCount, int vCount);
    /// Adds `target` to the node beside `source` and, with weights, a
    /// weighted map from source to target holding a copy of them; with
    /// `transfer`, skin and shapes then follow through the map.
    [[nodiscard]] bool ConnectWeightedMap(FbxNode* node, FbxGeometry* source, FbxMesh* target,
                                          FbxSparseMatrix* weights, bool transfer);
    [[nodiscard]] bool TransferThroughWeightedMap(FbxNode* node, FbxGeometry* source, FbxMesh* target);

    // ---- Splitting per material, merging and re-centring

    /// Cuts `mesh` into one new mesh per material its polygons use (named
    /// after its first node, "Body_Material0", ...; polygons without a valid
    /// material go to one extra part), each with its own control points in
    /// first-use order, layer values, skin weights and blend shapes, put on
    /// every node of `mesh`. With `replace` the nodes keep only the parts and
    /// `mesh` is destroyed. True, with nothing done, when there is nothing to
    /// split. False, with nothing created, for null, a mesh without node or
    /// geometry on it, a mesh or a default geometry of its first node with
    /// several material layers, a polygon vertex outside the mesh's control
    /// points, or when memory runs out. Whether tangents are made again for
    /// the parts follows layer 0 of that node's default geometry.
    [[nodiscard]] bool SplitMeshPerMaterial(FbxMesh* mesh, bool replace);
    /// SplitMeshPerMaterial on every mesh of the scene, listed first; false
    /// for a null scene or when one of them failed (the others are still done).
    [[nodiscard]] bool SplitSceneMeshesPerMaterial(FbxScene* scene, bool replace);
    /// Gives `target` empty elements shaped as `source`'s normals, colours,
    /// user data and UV sets of channels 14 to 29, layer by layer, and in
    /// each of those layers a material element (all same, index 0). False
    /// for null or when an element cannot be made.
    [[nodiscard]] bool CreateSplitLayers(FbxMesh* target, FbxMesh* source);
    /// Appends to `target`'s elements the values of one source polygon vertex
    /// (or, at the polygon stage, of source polygon `polygon`) where both
    /// meshes map the element alike. False for null meshes.
    bool CopyPolygonVertexValues(FbxMesh* target, FbxMesh* source, int polygon, int vertex,
                                 int polygonVertexIndex, bool present, bool polygonStage);
    /// The same for the layer-0 normals of two geometries (meshes or shapes);
    /// true when either has none, false for null.
    bool CopyNormalValue(FbxGeometryBase* target, FbxGeometryBase* source, int polygon, int controlPoint,
                         int polygonVertexIndex, bool present, bool polygonStage);
    /// Appends value `valueIndex` of the source's user array `arrayIndex` to
    /// the target's array of that index; its new index, or -1 for another
    /// type than bool, int, float or double, or an index out of range.
    int CopyUserDataValue(FbxLayerElementUserData* source, FbxLayerElementUserData* target, int arrayIndex,
                          int valueIndex);

    /// Bakes the meshes of `nodes` into one new mesh in world space under a
    /// new node named `name` in `scene`: points, polygons, edges, materials,
    /// skins and the layer elements they share. Null, with the scene
    /// unchanged, for a null scene or list, an empty list, a null node or one
    /// without mesh, or when memory runs out.
    FbxNode* MergeNodeMeshes(const FbxArray<FbxNode*>* nodes, const char* name, FbxScene* scene);
    /// Puts every top node of `scene` under a new "Re-center Root Node" that
    /// moves the scene's bounding-box centre to the origin. False, with
    /// nothing changed, for a null or empty scene, one without box, or a
    /// centre nearer the origin than `threshold`.
    [[nodiscard]] bool RecenterScene(FbxScene* scene, double threshold);
    /// The node's global transform with its geometric translation, rotation
    /// and scaling applied first.
    void ComputeGeometryWorldMatrix(FbxNode* node, FbxAffineMatrix& out);
    /// Sets the node mesh's points, in world space, at `offset` and on.
    bool MergeControlPoints(FbxNode* node, FbxMesh* target, int offset);
    /// Appends the polygons of `source` with their indices moved by `offset`.
    void MergePolygons(FbxMesh* source, FbxMesh* target, int offset);
    /// Appends the edges of `source` with both ends moved by `offset`.
    void MergeEdges(FbxMesh* target, FbxMesh* source, int offset);
    /// Gathers the nodes' distinct materials onto `node` and gives its mesh
    /// one material index per polygon (0 where a mesh has none usable).
    bool MergeMaterials(const FbxArray<FbxNode*>& nodes, FbxNode* node);
    /// Adds the clusters of `source`'s skin to `target`'s (made when
    /// missing), joining clusters of one link, indices moved by `offset`.
    bool MergeSkins(FbxMesh* source, FbxMesh* target, int offset, FbxScene* scene);

private:
    /// The shared start of both triangulations: the source checked, its
    /// material indices prepared, the copy made and its edge smoothing turned
    /// into groups. Null (the source restored) when the copy is not whole.
    FbxMesh* BeginTriangulation(FbxMesh* source, bool& converted);
    /// Ends a triangulation: the source's material indices restored and the
    /// new mesh answered when it is whole, else discarded.
    FbxMesh* EndTriangulation(FbxMesh* source, FbxMesh* mesh, bool converted, bool whole);

    // ---- Surfaces (private steps)

    /// Destroys a flipped copy of a NURBS surface with what copying the
    /// surface cloned for it alone: its trimming nodes, and the channels and
    /// target shapes of DiscardGeometry.
    void DiscardFlippedSurface(FbxNurbsSurface* copy);
    /// Puts a conversion in place of the node's geometry; false, with the
    /// conversion discarded unless a node took it, when that fails.
    bool SettleOnNode(FbxNode* node, FbxGeometry* made);
    /// The target's channel of those indices, its blend shape and channel
    /// made after `like` and `likeChannel` when they are the next ones
    /// missing; null otherwise or when memory runs out.
    FbxBlendShapeChannel* TargetChannelFor(FbxGeometry* target, int blendShapeIndex, int channelIndex,
                                           const FbxBlendShape& like, const FbxBlendShapeChannel& likeChannel);
    /// The evaluator for a patch or a NURBS, its steps times `stepFactor`,
    /// with the NURBS's weights, knots and work buffer in `data`; null when
    /// the surface cannot be sampled.
    FbxSurfaceEvaluator* CreateSurfaceEvaluator(FbxGeometry* surface, int stepFactor, FbxArray<double>& data);
    /// Samples `points` (the surface's grid) into the geometry's control
    /// points and layer-0 normals, w = 1, with the weights when given.
    bool SampleSurface(FbxSurfaceEvaluator& evaluator, FbxGeometryBase& into, FbxVector4* points, int uCount,
                       int vCount, FbxSparseMatrix* weights);
    /// The mesh of a patch or a NURBS with or without its shapes and skin.
    FbxMesh* TessellateSurface(FbxGeometry* surface, int stepFactor, bool deformers, FbxSparseMatrix** weights);
    /// An emptied clone of the channel's target shape `index` and that
    /// shape's full weight, to be filled for another geometry; null when
    /// memory runs out.
    static FbxShape* CloneTargetShape(FbxBlendShapeChannel& channel, int index, double& fullWeight);
    /// The smoothing groups saved for a layer and their count; null when
    /// none were saved.
    const int32_t* SavedSmoothing(int layer, int& count) const;

    /// Where one layer's saved smoothing groups lie in mSavedValues; a start
    /// of -1 when the layer has none.
    struct SavedRange {
        int32_t start;
        int32_t count;
    };

    FbxManager* mManager;
    /// The material element PrepareMaterialIndices converted, until restored.
    FbxLayerElementMaterial* mConvertedMaterial = nullptr;
    /// Per layer of the mesh being triangulated, the smoothing groups by
    /// polygon its smoothing element held before it was sized for the
    /// triangles; alive until the triangulation ends.
    FbxArray<SavedRange> mSavedRanges;
    FbxArray<int32_t> mSavedValues;
};

/// Writes the zigzag split of an n-gon as triples of positions 0 ... n − 1
/// into `indices`, which must hold 3(n − 2) entries: (0, 1, 2), (2, 3, 0),
/// (0, 3, n − 1), (3, 4, n − 1), (n − 1, 4, n − 2), ... Answers the number of
/// entries written; 0 for null or fewer than three vertices.
int FbxTriangulateZigzag(int* indices, int n);

/// Orders two pairs of ints (each two consecutive ints) by the first value,
/// larger first, then by the second, smaller first: −1, 0 or 1, in the form
/// FbxArray::Sort takes.
int FbxCompareIntPairs(const void* a, const void* b);

}  // namespace orvan
