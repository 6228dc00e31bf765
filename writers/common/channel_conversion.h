#pragma once

namespace orvan {

class FbxObject;

/// Whether some animatable property of `object` is animated: its first
/// curve-node source has a channel whose first curve holds a key, in any
/// layer. False for a null object.
bool FbxHasAnimatedProperty(FbxObject* object);

}  // namespace orvan
