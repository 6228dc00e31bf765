#pragma once

#include "object/object.h"

namespace orvan {

class FbxManager;

/// The base of the parts of a deformer: the clusters of a skin and the
/// channels of a blend shape.
class FbxSubDeformer : public FbxObject {
public:
    enum ESubDeformerType { eUnknown = 0, eCluster = 1, eBlendShapeChannel = 2 };

    static FbxClassId ClassId;

    static FbxSubDeformer* Create(FbxManager* manager, const char* name);
    static FbxSubDeformer* CreateInManager(FbxManager* manager, const char* name) { return Create(manager, name); }
    static FbxSubDeformer* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxSubDeformer(FbxManager* manager, const char* name) : FbxObject(manager, name), mMultiLayer(false) {}

    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    virtual ESubDeformerType GetSubDeformerType() const { return eUnknown; }

    /// Set by file readers from the "MultiLayer" field; false after construction.
    void SetMultiLayer(bool multiLayer) { mMultiLayer = multiLayer; }
    bool GetMultiLayer() const { return mMultiLayer; }

private:
    bool mMultiLayer;
};

}  // namespace orvan
