#pragma once

#include "geometry/deformer.h"

namespace orvan {

class FbxBlendShapeChannel;

/// A blend shape: channels of target shapes, connected to it as sources.
/// Only what the geometry needs so far: its channels in connection order.
class FbxBlendShape : public FbxDeformer {
public:
    static FbxClassId ClassId;

    static FbxBlendShape* Create(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxBlendShape(FbxManager* manager, const char* name) : FbxDeformer(manager, name) {}

    FbxClassId GetClassId() const override { return ClassId; }
    EDeformerType GetDeformerType() const override { return eBlendShape; }

    /// Connects the channel as a source; false for null or a refused connection.
    bool AddBlendShapeChannel(FbxBlendShapeChannel* channel);
    int GetBlendShapeChannelCount() const;
    /// Null outside 0..count-1.
    FbxBlendShapeChannel* GetBlendShapeChannel(int index) const;
};

}  // namespace orvan
