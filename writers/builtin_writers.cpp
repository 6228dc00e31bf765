// The one file that includes every writer folder: the writers are reached
// only through the factories bound here.
#include "writers/builtin_writers.h"

#include "caches/cache.h"
#include "writers/collada/collada_writer.h"
#include "writers/fbx5/writer_fbx5.h"
#include "writers/fbx6/writer_fbx6.h"
#include "writers/fbx7/writer_fbx7.h"
#include "writers/motion/motion_writers.h"
#include "writers/text/text_writers.h"

namespace orvan {

void FbxBindBuiltInWriters() {
    // The cache class lives above the model, which cannot bind it itself.
    FbxBindCacheClasses();
    FbxBindFbx7Writer();
    FbxBindFbx6Writer();
    FbxBindFbx5Layout();
    FbxBindColladaWriter();
    FbxBindMotionWriters();
    FbxBindTextWriters();
}

}  // namespace orvan
