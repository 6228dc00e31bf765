// Node attributes: "Geometry" and "NodeAttribute" objects, and mesh fields.
#include "writers/fbx7/writer_fbx7.h"

#include "nodes/node_attribute.h"

namespace orvan {

bool FbxWriter7Impl::WriteNodeAttribute(FbxNodeAttribute* object) { return WriteGenericObject(object, "NodeAttribute"); }

}  // namespace orvan

namespace orvan {
void FbxWriter7Impl::WriteVectorArray(const char*, int, const FbxVector4*, const FbxAffineMatrix*, bool) {}
}  // namespace orvan
