// The geometry elements of library_geometries. So far each element carries
// its id and name; the mesh's sources and primitives, and the morph-target
// geometries, come with the rest of the content writers.
#include "nodes/node.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_writer.h"

namespace orvan {

xmlNode* FbxColladaWriter::WriteGeometry(FbxNode* node) {
    if (!node) return nullptr;
    FbxString id(node->GetName());
    id += "-lib";
    FbxString name(node->GetName());
    name += "Mesh";
    xmlNode* geometry = ColladaNewElement("geometry");
    xmlNode* library = GetLibrary(eLibraryGeometries);
    if (!ColladaAddAttribute(geometry, "id", id) || !ColladaAddAttribute(geometry, "name", name) ||
        !library || !xmlAddChild(library, geometry)) {
        if (geometry) xmlFreeNode(geometry);
        SetFailed();
        return nullptr;
    }
    return geometry;
}

bool FbxColladaWriter::WritePendingGeometries() {
    return true;
}

}  // namespace orvan
