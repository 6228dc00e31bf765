// "Model" objects: nodes with their transform and display fields.
#include "writers/fbx7/writer_fbx7.h"

#include "nodes/node.h"

namespace orvan {

bool FbxWriter7Impl::WriteModels(FbxDocument*, bool) { return true; }
bool FbxWriter7Impl::WriteModel(FbxNode* object) { return WriteGenericObject(object, "Model"); }

}  // namespace orvan
