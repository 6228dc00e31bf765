#pragma once

#include "io/io_plugin_registry.h"

namespace orvan {

class FbxManager;
class FbxStatus;
class FbxWriter;

/// Binds the factories of the motion formats (BVH, HTR, TRC, ASF, AMC, C3D,
/// AOA, MCD) in the writer registry and the class of the skeleton the ASF
/// writer leaves for the AMC writer; called once at start-up.
void FbxBindMotionWriters();

/// A new writer of one of those formats with the registry index `writerId`,
/// reporting into `status`, without IO settings yet; null for another
/// format or when memory runs out.
FbxWriter* FbxCreateMotionWriter(FbxManager* manager, FbxBuiltInWriter format, FbxStatus* status,
                                 int writerId = -1);

}  // namespace orvan
