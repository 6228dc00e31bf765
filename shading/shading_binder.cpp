/*
 * Ties each shading class constant to the address of that class's static ClassId and to the
 * function that allocates its instances. It is one flat run of calls with no result to check, so a
 * new shading class needs its own row here.
 */
#include "scene/class_registry.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/implementation.h"
#include "shading/layered_texture.h"
#include "shading/procedural_texture.h"
#include "shading/shading_create.h"
#include "shading/surface_phong.h"
#include "shading/video.h"

namespace orvan {

void FbxBindShadingClasses() {
    // The three arguments of a row must name the same class. Allocators of different classes fit
    // the same parameter, so the compiler accepts a mismatched row, and code that downcasts the
    // created object would then be wrong.
    FbxBindKitClass(kFbxClassVideo, &FbxVideo::ClassId, &FbxVideo::Allocate);
    FbxBindKitClass(kFbxClassSurfaceMaterial, &FbxSurfaceMaterial::ClassId, &FbxSurfaceMaterial::Allocate);
    FbxBindKitClass(kFbxClassImplementation, &FbxImplementation::ClassId, &FbxImplementation::Allocate);
    // Null in place of an allocator: this class gets its ClassId bound but supplies no function to
    // make instances.
    FbxBindKitClass(kFbxClassBindingTableBase, &FbxBindingTableBase::ClassId, nullptr);
    FbxBindKitClass(kFbxClassBindingTable, &FbxBindingTable::ClassId, &FbxBindingTable::Allocate);
    FbxBindKitClass(kFbxClassBindingOperator, &FbxBindingOperator::ClassId, &FbxBindingOperator::Allocate);
    FbxBindKitClass(kFbxClassTexture, &FbxTexture::ClassId, &FbxTexture::Allocate);
    FbxBindKitClass(kFbxClassFileTexture, &FbxFileTexture::ClassId, &FbxFileTexture::Allocate);
    FbxBindKitClass(kFbxClassLayeredTexture, &FbxLayeredTexture::ClassId, &FbxLayeredTexture::Allocate);
    FbxBindKitClass(kFbxClassProceduralTexture, &FbxProceduralTexture::ClassId, &FbxProceduralTexture::Allocate);
    FbxBindKitClass(kFbxClassSurfaceLambert, &FbxSurfaceLambert::ClassId, &FbxSurfaceLambert::Allocate);
    FbxBindKitClass(kFbxClassSurfacePhong, &FbxSurfacePhong::ClassId, &FbxSurfacePhong::Allocate);
}

}  // namespace orvan
