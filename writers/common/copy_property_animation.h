#pragma once

namespace orvan {

class FbxProperty;
class FbxScene;
class FbxWriterSceneChanges;

/// Gives `destination`, in every animation layer of `scene` where `source`
/// has a curve node, a curve node of its own (made when missing, taking the
/// source node's channel values) with a copy of every curve of every channel
/// of the source's node. Layers where `source` is not animated are left alone.
/// The writers copy through FbxGivePropertyAnimation, which records each
/// change for the undo; this is the unrecorded form.
void FbxCopyPropertyAnimation(FbxProperty& destination, FbxProperty& source, FbxScene* scene);

/// The animation of `source` given to `destination` in every layer of the
/// scene, as copies (FbxCopyPropertyAnimation) or, with `share`, as the same
/// curve objects (FbxSharePropertyAnimation), each curve node made, curve
/// made and curve connected recorded in `changes` first, so that Restore
/// takes them all back and never destroys a curve the two share. False when
/// a record cannot be made: the rest is then not given.
[[nodiscard]] bool FbxGivePropertyAnimation(FbxWriterSceneChanges& changes, FbxProperty& destination,
                                            FbxProperty& source, FbxScene& scene, bool share);

}  // namespace orvan
