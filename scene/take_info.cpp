/*
 * Copies a take record deeply: the plain members are assigned one for one, while the layer
 * records, held as pointers the record owns, are rebuilt. The copy constructor and the assignment
 * both end in CopyLayers, which empties the list through ClearLayers before filling it, and the
 * destructor frees through the same ClearLayers. A copy thus never shares a layer record with its
 * source.
 */
#include "scene/take_info.h"

#include "core/alloc.h"

namespace orvan {

FbxTakeInfo::FbxTakeInfo(const FbxTakeInfo& other)
    : mName(other.mName),
      mImportName(other.mImportName),
      mDescription(other.mDescription),
      mSelect(other.mSelect),
      mLocalTimeStart(other.mLocalTimeStart),
      mLocalTimeStop(other.mLocalTimeStop),
      mReferenceTimeStart(other.mReferenceTimeStart),
      mReferenceTimeStop(other.mReferenceTimeStop),
      mImportOffset(other.mImportOffset),
      mImportOffsetType(other.mImportOffsetType) {
    CopyLayers(other);
}

FbxTakeInfo& FbxTakeInfo::operator=(const FbxTakeInfo& other) {
    if (this == &other) return *this;
    mName = other.mName;
    mImportName = other.mImportName;
    mDescription = other.mDescription;
    mSelect = other.mSelect;
    mLocalTimeStart = other.mLocalTimeStart;
    mLocalTimeStop = other.mLocalTimeStop;
    mReferenceTimeStart = other.mReferenceTimeStart;
    mReferenceTimeStop = other.mReferenceTimeStop;
    mImportOffset = other.mImportOffset;
    mImportOffsetType = other.mImportOffsetType;
    CopyLayers(other);
    return *this;
}

FbxTakeInfo::~FbxTakeInfo() { ClearLayers(); }

void FbxTakeInfo::ClearLayers() {
    for (int i = 0; i < mLayerInfoList.GetCount(); ++i) FbxDestroyAndFree(mLayerInfoList[i]);
    mLayerInfoList.Clear();
}

void FbxTakeInfo::CopyLayers(const FbxTakeInfo& other) {
    // Without this test a self-copy would free the very records it is about to read.
    if (this == &other) return;
    ClearLayers();
    for (int i = 0; i < other.mLayerInfoList.GetCount(); ++i) {
        const FbxTakeLayerInfo* source = other.mLayerInfoList[i];
        if (!source) continue;
        FbxTakeLayerInfo* layer = FbxConstructNew<FbxTakeLayerInfo>();
        if (!layer) continue;
        layer->mName = source->mName;
        layer->mId = source->mId;
        // A negative index means the list did not take the pointer; nothing else owns the new
        // record, so it is freed here.
        if (mLayerInfoList.Add(layer) < 0) FbxDestroyAndFree(layer);
    }
    mCurrentLayer = other.mCurrentLayer;
}

}  // namespace orvan
