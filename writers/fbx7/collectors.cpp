// Object collectors: the objects of a class gathered by reference depth.
#include "writers/fbx7/writer_fbx7.h"


namespace orvan {


}  // namespace orvan
