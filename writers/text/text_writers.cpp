/*
 * Pairs each text format's built-in id with its create function, passed by address so no writer is
 * constructed here.
 */
#include "writers/text/text_writers.h"

#include "io/io_plugin_registry.h"
#include "writers/text/dxf_writer.h"
#include "writers/text/obj_writer.h"

namespace orvan {

void FbxBindTextWriters() {
    FbxBindBuiltInWriter(eFbxBuiltInWriterDxf, &FbxDxfWriterCreate);
    FbxBindBuiltInWriter(eFbxBuiltInWriterObj, &FbxObjWriterCreate);
}

}  // namespace orvan
