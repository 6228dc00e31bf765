#pragma once

#include "io/io_plugin_registry.h"

namespace orvan {

/// The options function of one of the kit's writer plug-ins: the FBX group
/// (added once however often it runs), the DXF, OBJ and Collada groups, and
/// the motion base group (added once) with each motion format's own.
FbxIOSettingsFillFunction FbxBuiltInWriterOptions(FbxBuiltInWriter writer);

}  // namespace orvan
