/*
 * Connects the motion formats to the writer registry. At start-up FbxBindMotionWriters stores one
 * CreateFor instance per format; when an export asks for a writer, that instance calls
 * FbxCreateMotionWriter, which picks the class, and then hands over the exporter's IO settings. A
 * new format needs both a case in the switch and a binding, or it cannot be reached through the
 * registry.
 */
#include "writers/motion/motion_writers.h"

#include "core/alloc.h"
#include "io/exporter.h"
#include "scene/class_registry.h"
#include "writers/motion/amc_writer.h"
#include "writers/motion/aoa_writer.h"
#include "writers/motion/asf_writer.h"
#include "writers/motion/bvh_writer.h"
#include "writers/motion/c3d_writer.h"
#include "writers/motion/htr_writer.h"
#include "writers/motion/trc_writer.h"

namespace orvan {
namespace {

// The arguments of a factory do not tell which format is wanted, so the format is fixed at compile
// time and each instance has its own address to bind.
template <FbxBuiltInWriter kFormat>
FbxWriter* CreateFor(FbxManager* manager, FbxExporter* exporter, int pluginFormat, int registryIndex) {
    if (!exporter || pluginFormat != 0) return nullptr;
    // The writer reports into the exporter's own status, so the exporter must outlive the writer's
    // use of it.
    FbxWriter* writer = FbxCreateMotionWriter(manager, kFormat, &exporter->GetStatus(), registryIndex);
    if (writer) writer->SetIOSettings(exporter->GetIOSettings());
    return writer;
}

}  // namespace

FbxWriter* FbxCreateMotionWriter(FbxManager* manager, FbxBuiltInWriter format, FbxStatus* status, int writerId) {
    switch (format) {
        case eFbxBuiltInWriterBvh: return FbxConstructNew<FbxBvhWriter>(manager, writerId, status);
        case eFbxBuiltInWriterHtr: return FbxConstructNew<FbxHtrWriter>(manager, writerId, status);
        case eFbxBuiltInWriterAsf: return FbxConstructNew<FbxAsfWriter>(manager, writerId, status);
        case eFbxBuiltInWriterAmc: return FbxConstructNew<FbxAmcWriter>(manager, writerId, status);
        case eFbxBuiltInWriterTrc: return FbxConstructNew<FbxTrcWriter>(manager, writerId, status);
        case eFbxBuiltInWriterC3d: return FbxConstructNew<FbxC3dWriter>(manager, writerId, status);
        // AOA and MCD share one writer class; the flag, false for AOA and true for MCD, is what
        // tells them apart.
        case eFbxBuiltInWriterAoa: return FbxConstructNew<FbxAoaWriter>(manager, writerId, false, status);
        case eFbxBuiltInWriterMcd: return FbxConstructNew<FbxAoaWriter>(manager, writerId, true, status);
        default: return nullptr;
    }
}

void FbxBindMotionWriters() {
    FbxBindKitClass(kFbxClassAsfSkeletonHolder, &FbxAsfSkeletonHolder::ClassId, &FbxAsfSkeletonHolder::Allocate);
    FbxBindBuiltInWriter(eFbxBuiltInWriterBvh, &CreateFor<eFbxBuiltInWriterBvh>);
    FbxBindBuiltInWriter(eFbxBuiltInWriterHtr, &CreateFor<eFbxBuiltInWriterHtr>);
    FbxBindBuiltInWriter(eFbxBuiltInWriterAsf, &CreateFor<eFbxBuiltInWriterAsf>);
    FbxBindBuiltInWriter(eFbxBuiltInWriterAmc, &CreateFor<eFbxBuiltInWriterAmc>);
    FbxBindBuiltInWriter(eFbxBuiltInWriterTrc, &CreateFor<eFbxBuiltInWriterTrc>);
    FbxBindBuiltInWriter(eFbxBuiltInWriterC3d, &CreateFor<eFbxBuiltInWriterC3d>);
    FbxBindBuiltInWriter(eFbxBuiltInWriterAoa, &CreateFor<eFbxBuiltInWriterAoa>);
    FbxBindBuiltInWriter(eFbxBuiltInWriterMcd, &CreateFor<eFbxBuiltInWriterMcd>);
}

}  // namespace orvan
