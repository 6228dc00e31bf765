#pragma once

#include "core/vector.h"
#include "scene/collection.h"

namespace orvan {

/// An exclusive collection of objects shown alike: an object is in at most
/// one display layer. It carries a colour and the show, freeze and
/// bounding-box settings.
class FbxDisplayLayer : public FbxCollectionExclusive {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxDisplayLayer* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxDisplayLayer* Create(FbxObject* container, const char* name);

    FbxDisplayLayer(FbxManager* manager, const char* name) : FbxCollectionExclusive(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;

    FbxPropertyT<FbxDouble3> mColor;  // "Color", (0.8, 0.8, 0.8)
    FbxPropertyT<bool> mShow;         // "Show", true
    FbxPropertyT<bool> mFreeze;       // "Freeze", false
    FbxPropertyT<bool> mLODBox;       // "LODBox", false
};

}  // namespace orvan
