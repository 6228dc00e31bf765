// The "Takes" section.
#include "writers/fbx7/writer_fbx7.h"


namespace orvan {

void FbxWriter7Impl::WriteTakes(FbxDocument*) {
    SectionBanner("Takes section", true);
    EmptySection("Takes");
}

}  // namespace orvan
