/* The interface header as a C host includes it: it must compile as C, with
 * one-byte results and the declared signatures. */
#include "OrvanFbxExporter.h"

typedef char orvan_bool_is_one_byte[sizeof(bool) == 1 ? 1 : -1];

static void ORVAN_CALL Ignore(const char* text) { (void)text; }

int orvan_header_as_c(void) {
    TextCallback callback = Ignore;
    bool (ORVAN_CALL *save)(const char*, int) = OrvanFbxExporter_Save;
    OrvanFbxStatus* (ORVAN_CALL *status)(void) = OrvanFbxExporter_FbxStatusCreate;
    return callback != 0 && save != 0 && status != 0;
}
