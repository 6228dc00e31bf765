// The "Objects" section: every kind of object in its fixed order.
#include "writers/fbx7/writer_fbx7.h"


namespace orvan {

void FbxWriter7Impl::WriteObjects(FbxDocument*) {
    SectionBanner(" Object properties");
    EmptySection("Objects");
}

}  // namespace orvan
