// Material objects with their legacy values.
#include "writers/common/allocation_watch.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "io/fbx/field_file.h"
#include "shading/surface_material.h"
#include "writers/common/shading_fields.h"

namespace orvan {

bool FbxWriter7Impl::WriteMaterial(FbxSurfaceMaterial* material) {
    if (!material) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    // A reference whose original has no reference name gets no block.
    if (!WriteObjectHeader(material, "Material", material->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    FbxWriteMaterialFields(*mFieldFile, *material, PropertyListWriter(), mStatus);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

FbxPropertyListWriter FbxWriter7Impl::PropertyListWriter() {
    return {[](void* impl, FbxObject* object) { static_cast<FbxWriter7Impl*>(impl)->WritePropertiesWithProgress(object); },
            this};
}

}  // namespace orvan
