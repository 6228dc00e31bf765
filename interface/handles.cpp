// Checks of the handles the host passes back.
#include "interface/handles.h"
