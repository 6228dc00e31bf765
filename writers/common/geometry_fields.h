#pragma once

namespace orvan {

class FbxFieldFile;
class FbxGeometry;
class FbxGeometryWeightedMap;
class FbxManager;
class FbxMesh;
class FbxNurbs;
class FbxNurbsSurface;
class FbxPatch;
class FbxStatus;

// The geometry fields that every FBX writer writes alike, each into the
// block that is open: subdivision, curve and surface layouts, weighted maps,
// and the flipped copies of NURBS that files show.

/// The eight subdivision fields of a mesh whose smoothness is above 1;
/// nothing otherwise.
void FbxWriteMeshSmoothnessFields(FbxFieldFile& file, const FbxMesh& mesh);

/// Appends the name of a curve or patch type (0 "Bezier" ... 4 "Linear") as
/// a string value of the open field; nothing for another value.
void FbxWriteCurveTypeName(FbxFieldFile& file, int type);

/// Form texts: surfaces number 0 periodic and 1 closed, curves 2 periodic
/// and 1 closed; any other value is open.
const char* FbxSurfaceFormName(int form);
const char* FbxCurveFormName(int form);

/// The layout of a NURBS or NURBS surface, U first, as its fields show it.
struct FbxSurfaceLayout {
    const char* orderName;
    int display, uStep, vStep, uOrder, vOrder, uCount, vCount, uForm, vForm;
};
template <typename Surface>
FbxSurfaceLayout FbxSurfaceLayoutOf(const Surface& s, const char* orderName) {
    return {orderName,     s.GetSurfaceMode(), s.GetUStep(),  s.GetVStep(),      s.GetUOrder(),
            s.GetVOrder(), s.GetUCount(),      s.GetVCount(), s.GetNurbsUType(), s.GetNurbsVType()};
}
/// "SurfaceDisplay", the order field, "Dimensions", "Step" and "Form".
void FbxWriteSurfaceLayoutFields(FbxFieldFile& file, const FbxSurfaceLayout& layout);
/// "SurfaceDisplay" to "VCapped" of a patch, flags as 0 or 1.
void FbxWritePatchLayoutFields(FbxFieldFile& file, const FbxPatch& patch);

/// The NURBS a file shows: `source` itself, or, when a flip flag is set, a
/// flipped copy left in `copy` for FbxDestroyFlippedCopy. Null, with
/// InsufficientMemory in `status`, when the copy cannot be made: written
/// unflipped the surface would come out wrong.
FbxNurbs* FbxNurbsForWrite(FbxManager* manager, FbxNurbs* source, FbxStatus& status, FbxNurbs*& copy);
FbxNurbsSurface* FbxNurbsSurfaceForWrite(FbxManager* manager, FbxNurbsSurface* source, FbxStatus& status,
                                         FbxNurbsSurface*& copy);
/// Destroys a flipped copy with what its conversion cloned for it; nothing
/// for null.
void FbxDestroyFlippedCopy(FbxGeometry* copy);

/// "Version", "SourceCount", "DestinationCount" and one "IndexMapping" per
/// source row that has entries; both counts 0 for a map without values.
void FbxWriteWeightedMapContent(FbxFieldFile& file, const FbxGeometryWeightedMap* map);

}  // namespace orvan
