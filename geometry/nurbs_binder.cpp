/*
 * Registers six geometry classes, handing the registry each class's constant, the address of its
 * static ClassId and its Allocate function. The ids are what the Create functions of the NURBS
 * surface and curve pass to CreateOfClass, so binding comes first.
 */
#include "geometry/boundary.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/trim_nurbs_surface.h"
#include "scene/class_registry.h"

namespace orvan {

void FbxBindNurbsClasses() {
    FbxBindKitClass(kFbxClassPatch, &FbxPatch::ClassId, &FbxPatch::Allocate);
    FbxBindKitClass(kFbxClassNurbs, &FbxNurbs::ClassId, &FbxNurbs::Allocate);
    FbxBindKitClass(kFbxClassNurbsSurface, &FbxNurbsSurface::ClassId, &FbxNurbsSurface::Allocate);
    FbxBindKitClass(kFbxClassNurbsCurve, &FbxNurbsCurve::ClassId, &FbxNurbsCurve::Allocate);
    FbxBindKitClass(kFbxClassTrimNurbsSurface, &FbxTrimNurbsSurface::ClassId, &FbxTrimNurbsSurface::Allocate);
    FbxBindKitClass(kFbxClassBoundary, &FbxBoundary::ClassId, &FbxBoundary::Allocate);
}

}  // namespace orvan
