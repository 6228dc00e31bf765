// FBX 6 material blocks, with the combined values older readers take.
#include "writers/fbx6/writer_fbx6.h"

#include "shading/surface_material.h"
#include "writers/common/shading_fields.h"

namespace orvan {

FbxPropertyListWriter FbxWriterFbx6::PropertyListWriter() {
    return {[](void* writer, FbxObject* object) {
                (void)static_cast<FbxWriterFbx6*>(writer)->WriteObjectPropertiesWithProgress(object);  // always true
            },
            this};
}

bool FbxWriterFbx6::WriteMaterialContent(FbxSurfaceMaterial* material) {
    if (material) FbxWriteMaterialFields(*mFieldFile, *material, PropertyListWriter(), mStatus);
    return true;
}

}  // namespace orvan
