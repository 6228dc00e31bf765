// The "Documents" and "References" sections.
#include "writers/fbx7/writer_fbx7.h"

#include "io/status.h"

namespace orvan {

bool FbxWriter7Impl::WriteDocumentsDescription(FbxDocument*) {
    SectionBanner(" Documents Description");
    EmptySection("Documents");
    return !mStatus->Error();
}

bool FbxWriter7Impl::WriteDocumentReferences(FbxDocument*) {
    SectionBanner(" Document References");
    EmptySection("References");
    return !mStatus->Error();
}

const char* FbxWriter7Impl::FindReferenceName(const FbxObject* object) const {
    for (int i = 0; i < mReferences.GetCount(); ++i)
        if (mReferences[i]->mObject == object) return mReferences[i]->mName.Buffer();
    return nullptr;
}

}  // namespace orvan
