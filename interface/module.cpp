// The module's translation unit for the C interface. The exported functions
// land here as the export context is built; until then the module carries the
// kit and exports nothing.
#include "OrvanFbxExporter.h"
