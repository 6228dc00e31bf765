// Fields of NURBS, patches, curves, lines, trimmed surfaces and boundaries.
#include "writers/fbx7/writer_fbx7.h"


namespace orvan {

bool FbxWriter7Impl::WriteNurbs(FbxNurbs*) { return true; }
bool FbxWriter7Impl::WriteNurbsSurface(FbxNurbsSurface*) { return true; }
bool FbxWriter7Impl::WritePatch(FbxPatch*) { return true; }
bool FbxWriter7Impl::WriteNurbsCurve(FbxNurbsCurve*) { return true; }
bool FbxWriter7Impl::WriteLine(FbxLine*) { return true; }
bool FbxWriter7Impl::WriteTrimNurbsSurface(FbxTrimNurbsSurface*) { return true; }
bool FbxWriter7Impl::WriteBoundary(FbxBoundary*) { return true; }

}  // namespace orvan
