#include "scene/kit_setup.h"

#include <libdeflate.h>

#include <cmath>
#include <cstdlib>

#include "core/alloc.h"
#include "core/process_static.h"
#include "core/string_pool.h"
#include "core/temp_file_peripheral.h"
#include "io/event_ids.h"
#include "object/criteria.h"
#include "scene/message.h"
#include "scene/xml.h"

namespace orvan {

namespace {

// 1e-5 degrees in radians.
constexpr double kAngleTolerance = 1.7453292519943297e-7;

FbxGeometryTolerances ComputeTolerances() {
    FbxGeometryTolerances t;
    t.mDistance = 1e-12;
    t.mDistanceSquared = 1e-24;
    t.mFloat = 1e-6f;
    t.mFloatSquared = 1e-12f;
    t.mCoarse = 1e-5;
    t.mSinAngle = std::sin(kAngleTolerance);
    t.mSinAngleSquared = t.mSinAngle * t.mSinAngle;
    t.mCosAngle = std::cos(kAngleTolerance);
    t.mCosAngleSquared = t.mCosAngle * t.mCosAngle;
    return t;
}

// libdeflate's compressors come from the kit's handlers, as zlib's states
// do (which get them per stream): the hooks are read at each request.
void* DeflateAllocate(size_t size) {
    return FbxMalloc(size);
}
void DeflateFree(void* block) {
    FbxFree(block);
}

}  // namespace

const char* const kFbxMaterialChannelNames[kFbxMaterialChannelCount] = {
    "DiffuseColor",      "DiffuseFactor",      "EmissiveColor",    "EmissiveFactor",    "AmbientColor",
    "AmbientFactor",     "SpecularColor",      "SpecularFactor",   "ShininessExponent", "NormalMap",
    "Bump",              "TransparentColor",   "TransparencyFactor", "ReflectionColor", "ReflectionFactor",
    "DisplacementColor", "VectorDisplacementColor"};

const FbxGeometryTolerances& FbxGetGeometryTolerances() {
    static const FbxGeometryTolerances tolerances = ComputeTolerances();
    return tolerances;
}

const FbxVector4& FbxGetVectorOne() {
    static const FbxVector4 one(1.0, 1.0, 1.0, 1.0);
    return one;
}

const FbxVector4& FbxGetVectorOrigin() {
    static const FbxVector4 origin(0.0, 0.0, 0.0, 1.0);
    return origin;
}

const FbxVector4& FbxGetVectorZero() {
    static const FbxVector4 zero;
    return zero;
}

const FbxMatrix& FbxGetMatrixIdentity() {
    static const FbxMatrix identity;
    return identity;
}

void FbxKitLoad() {
    FbxSetAllocateHook(FbxGetDefaultAllocateHook());
    FbxSetZeroAllocateHook(FbxGetDefaultZeroAllocateHook());
    FbxSetReallocateHook(FbxGetDefaultReallocateHook());
    FbxSetFreeHook(FbxGetDefaultFreeHook());
    // Set here, where no compressor exists yet: libdeflate's routines are
    // process-wide and must not change under a live compressor.
    libdeflate_set_memory_allocator(DeflateAllocate, DeflateFree);
    // The class-id and data-type statics and the registries start empty by
    // constant initialisation; only the computed constants need a first use.
    FbxGetGeometryTolerances();
    FbxGetVectorOne();
    FbxGetVectorOrigin();
    FbxGetVectorZero();
    FbxGetMatrixIdentity();
}

void FbxKitUnload() {
    // The registries, the log-level tags and the curve engine went with the
    // last manager; these statics may have been built without one.
    FbxCriteriaRegistry::Destroy();
    FbxLogMsgDestroyTagTable();
    FbxEventTypeIdsTearDown();
    FbxPeripheralsTearDown();
    FbxStringPool::Destroy();
    // The process-wide objects made on first use, which no exit handler
    // destroys, go here, after everything that might still read them.
    FbxReleaseProcessStatics();
    // Last: libxml2 and libdeflate must not keep routines of a module that
    // is going away.
    FbxXmlTearDown();
    libdeflate_set_memory_allocator(std::malloc, std::free);
}

}  // namespace orvan
