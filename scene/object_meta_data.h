#pragma once

#include "object/criteria.h"
#include "object/object.h"

namespace orvan {

/// A plain object whose data lives in dynamic properties.
class FbxObjectMetaData : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxObjectMetaData* Create(FbxManager* manager, const char* name);
    static FbxObjectMetaData* Create(FbxObject* container, const char* name);

    FbxObjectMetaData(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    /// The destination objects that the criteria accepts.
    int GetDstObjectCount(const FbxCriteria& criteria) const {
        return mRootProperty.GetDstObjectCountByCriteria(criteria);
    }
};

}  // namespace orvan
