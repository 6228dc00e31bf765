/*
 * Defines the static class id that FbxSubDeformer's GetClassId returns.
 */
#include "geometry/sub_deformer.h"

namespace orvan {

FbxClassId FbxSubDeformer::ClassId;

}  // namespace orvan
