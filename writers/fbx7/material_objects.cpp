// Material objects with their legacy values.
#include "writers/fbx7/writer_fbx7.h"

#include "shading/surface_material.h"

namespace orvan {

bool FbxWriter7Impl::WriteMaterial(FbxSurfaceMaterial* object) { return WriteGenericObject(object, "Material"); }

}  // namespace orvan
