// The "Connections" section.
#include "writers/fbx7/writer_fbx7.h"


namespace orvan {

void FbxWriter7Impl::WriteConnections(FbxDocument*) {
    SectionBanner(" Object connections");
    EmptySection("Connections");
}

}  // namespace orvan
