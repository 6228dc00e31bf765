#pragma once

namespace orvan {

/// The texts files store for a layer element's mapping mode, reference mode
/// and a texture element's blend mode; a value outside the table gives
/// "NoMappingInformation", "Direct" and "Normal".
const char* FbxMappingModeName(int mode);
const char* FbxReferenceModeName(int mode);
const char* FbxBlendModeName(int mode);

}  // namespace orvan
