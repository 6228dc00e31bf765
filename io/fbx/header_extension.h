#pragma once

#include "core/fbx_string.h"

namespace orvan {

/// The name and version of the library that writes a file, as the header
/// extension and the identity fields give it; with the build date when
/// `withBuild`.
FbxString FbxCreatorText(bool withBuild);

}  // namespace orvan
