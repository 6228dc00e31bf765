#pragma once

namespace orvan {

class FbxProperty;
class FbxScene;

/// Gives `destination`, in every animation layer of `scene`, a copy of the
/// curve that animates `source` there (its first channel); layers where
/// `source` has no curve are left alone. The destination must be
/// animatable for a curve to be made.
void FbxCopyPropertyAnimation(FbxProperty& destination, FbxProperty& source, FbxScene* scene);

}  // namespace orvan
