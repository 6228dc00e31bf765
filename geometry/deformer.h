#pragma once

#include "object/object.h"

namespace orvan {

class FbxManager;

/// The base of the objects that deform a geometry, connected to it as its
/// sources. Only what the geometry needs so far: the class and the type.
class FbxDeformer : public FbxObject {
public:
    enum EDeformerType { eUnknown = 0, eSkin = 1, eBlendShape = 2, eVertexCache = 3 };
    using DeformerType = EDeformerType;

    static FbxClassId ClassId;

    static FbxDeformer* Create(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxDeformer(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

    FbxClassId GetClassId() const override { return ClassId; }
    virtual EDeformerType GetDeformerType() const { return eUnknown; }
};

/// The object when its class is or derives from the deformer class, else
/// null (null for null).
FbxDeformer* FbxCastToDeformer(FbxObject* object);

}  // namespace orvan
