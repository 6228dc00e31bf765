#pragma once

// The layers of one geometry as the host left them, for a write that
// converts the geometry in place (the older dialects' and Collada's texture
// conversion) and must give the host its own elements back afterwards.

#include "core/fbx_array.h"
#include "writers/common/scene_changes.h"

namespace orvan {

class FbxGeometry;
class FbxLayerElement;

/// Every slot of every layer, the number of layers and the elements the
/// geometry owned, noted by Keep. Undone, the slots take their elements
/// back, the layers the write added go, and so does every element the write
/// made.
class FbxLayerLayout final : public FbxSceneChange {
public:
    explicit FbxLayerLayout(FbxGeometry& geometry) : mGeometry(geometry) {}

    /// False, with nothing noted, when memory is refused.
    [[nodiscard]] bool Keep();
    /// Whether the element was the host's before the write.
    bool Holds(FbxLayerElement* element) const { return mOwned.Find(element) >= 0; }
    void Undo() override;

private:
    FbxGeometry& mGeometry;
    bool mKept = false;
    int mLayerCount = 0;
    FbxArray<FbxLayerElement*> mSlots;
    FbxArray<FbxLayerElement*> mOwned;
};

}  // namespace orvan
