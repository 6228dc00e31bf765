// Meshes, NURBS and patches of the older FBX 5 layout. Their content comes
// with the geometry of this layout; until then the attribute writes nothing.
#include "writers/fbx6/layout5/writer_fbx5.h"

namespace orvan {

bool FbxWriterFbx5::WriteMesh(FbxNode*) { return true; }

bool FbxWriterFbx5::WriteNurbs(FbxNode*) { return true; }

bool FbxWriterFbx5::WritePatch(FbxNode*) { return true; }

}  // namespace orvan
