// Constraint and character objects.
#include "writers/fbx7/writer_fbx7.h"


namespace orvan {

void FbxWriter7Impl::WriteConstraints(FbxDocument*) {}

}  // namespace orvan
