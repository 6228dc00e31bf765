// Scene building through the C interface.
#include "OrvanFbxExporter.h"
