// FBX 6 material blocks, with the combined values older readers take.
#include "writers/fbx6/writer_fbx6_impl.h"

#include "shading/surface_material.h"
#include "writers/common/shading_fields.h"

namespace orvan {

FbxPropertyListWriter FbxWriterFbx6Impl::PropertyListWriter() {
    return {[](void* writer, FbxObject* object) {
                static_cast<FbxWriterFbx6Impl*>(writer)->WriteObjectPropertiesWithProgress(object);
            },
            this};
}

void FbxWriterFbx6Impl::WriteMaterialContent(FbxSurfaceMaterial* material) {
    if (material) FbxWriteMaterialFields(*mFieldFile, *material, PropertyListWriter(), mStatus);
}

}  // namespace orvan
