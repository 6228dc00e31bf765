// The "Definitions" section: object counts by type and property templates.
#include "writers/fbx7/writer_fbx7.h"


namespace orvan {

void FbxWriter7Impl::WriteDefinitions(FbxDocument*) {
    SectionBanner(" Object definitions");
    EmptySection("Definitions");
}

}  // namespace orvan
