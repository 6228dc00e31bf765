// The takes of the older FBX 5 layout and the shape channels prepared for
// them. They come with the animation of this layout; until then nothing is
// written and nothing of the scene changes.
#include "writers/fbx6/layout5/writer_fbx5.h"

namespace orvan {

void FbxWriterFbx5::WriteTakes(FbxDocument*) {}

void FbxWriterFbx5::PrepareShapeAnimations(FbxNode*) {}

void FbxWriterFbx5::RestoreShapeAnimations(FbxNode*) {}

}  // namespace orvan
