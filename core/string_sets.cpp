// The ordered sets of texts and the map of text records, built once.
#include "core/string_sets.h"

namespace orvan {

int FbxStringNoCaseCompare::operator()(const FbxString& a, const FbxString& b) const {
    const int order = a.CompareNoCase(b.Buffer());
    return (order > 0) - (order < 0);
}

template class FbxSet<FbxString>;
template class FbxSet<FbxString, FbxStringNoCaseCompare>;
template class FbxMap<FbxString, FbxStringRecord>;

}  // namespace orvan
