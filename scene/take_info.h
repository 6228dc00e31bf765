#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"

namespace orvan {

/// One animation layer of a take: its name and identifier.
struct FbxTakeLayerInfo {
    FbxString mName;
    int32_t mId = 0;
};

/// The plain description of a take carried between documents, readers and
/// writers. A record owns its texts and its layer records; a record handed
/// to a document is copied, so the caller keeps its own.
class FbxTakeInfo {
public:
    FbxTakeInfo() = default;
    FbxTakeInfo(const FbxTakeInfo& other);
    FbxTakeInfo& operator=(const FbxTakeInfo& other);
    /// Destroys and frees every layer record.
    virtual ~FbxTakeInfo();

    /// Replaces the layer list and the current layer with copies of other's.
    /// A layer record that cannot be allocated is left out.
    void CopyLayers(const FbxTakeInfo& other);

    FbxString mName;
    /// A second name carried with the record.
    FbxString mImportName;
    /// The take's comment ("Comments" in files).
    FbxString mDescription;
    /// Writers skip a take that is not selected.
    bool mSelect = true;
    /// Both ends 0 mean "not set": a writer computes the span.
    FbxTime mLocalTimeStart;
    FbxTime mLocalTimeStop;
    FbxTime mReferenceTimeStart;
    FbxTime mReferenceTimeStop;
    FbxTime mImportOffset;
    int32_t mImportOffsetType = 1;
    FbxArray<FbxTakeLayerInfo*> mLayerInfoList;
    /// -1 for none.
    int32_t mCurrentLayer = -1;

private:
    void ClearLayers();
};

}  // namespace orvan
