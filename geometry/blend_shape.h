#pragma once

#include "geometry/deformer.h"

namespace orvan {

class FbxBlendShapeChannel;
class FbxGeometry;
class FbxStringList;

/// A blend shape: channels of target shapes, connected to it as sources in
/// channel order, deforming the geometry it is a source of.
class FbxBlendShape : public FbxDeformer {
public:
    static FbxClassId ClassId;

    static FbxBlendShape* Create(FbxManager* manager, const char* name);
    static FbxBlendShape* CreateInManager(FbxManager* manager, const char* name) { return Create(manager, name); }
    static FbxBlendShape* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxBlendShape(FbxManager* manager, const char* name) : FbxDeformer(manager, name) {}

    FbxClassId GetClassId() const override { return ClassId; }
    void GetTypeFlags(FbxStringList& flags) const override;
    EDeformerType GetDeformerType() const override { return eBlendShape; }
    /// Replaces the channels by new copies of the other blend shape's.
    FbxObject& Copy(const FbxObject& other) override;
    /// Clone type 0 clones the channels too and records each pair in `cloneSet`.
    FbxObject* Clone(int cloneType = 0, FbxObject* container = nullptr,
                     FbxObjectMap* cloneSet = nullptr) const override;

    /// Connects the channel as a source; false for null or a refused connection.
    [[nodiscard]] bool AddChannel(FbxBlendShapeChannel* channel);
    /// The channel when it was connected and now is not, else null.
    FbxBlendShapeChannel* RemoveChannel(FbxBlendShapeChannel* channel);
    int GetChannelCount() const;
    /// Null outside 0..count-1.
    FbxBlendShapeChannel* GetChannel(int index) const;
    /// Disconnects every channel; none is destroyed.
    void RemoveAllChannels();

    /// The first geometry the blend shape is a source of, or null.
    FbxGeometry* GetGeometry() const;
    /// Moves the blend shape to `geometry`; null detaches it (true).
    [[nodiscard]] bool SetGeometry(FbxGeometry* geometry);
};

}  // namespace orvan
