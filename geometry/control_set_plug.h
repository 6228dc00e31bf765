#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxManager;
class FbxStringList;

/// Carries a control set through the scene graph: one reference property
/// per character node id it carries and one per effector, each holding its
/// node(s) as sources, with the control set's type and use-axis flag.
class FbxControlSetPlug : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxControlSetPlug* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxControlSetPlug* Create(FbxObject* container, const char* name);
    /// Null, with nothing left behind, when a link or effector property
    /// cannot be made.
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxControlSetPlug(FbxManager* manager, const char* name);
    ~FbxControlSetPlug() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// The object construction, then 181 link properties (the special, prop
    /// and game-mode-parent slots and the hand floor contacts have none) and
    /// 44 effector properties, each tagged 1000 + its id.
    void Construct(const FbxObject* from) override;
    /// "UseAxis", "ControlSetType" and "Character", in this order.
    void ConstructProperties(bool forceSet) override;
    /// "ControlSetPlug".
    void GetTypeFlags(FbxStringList& flags) const override;

    int GetLinkPropertyCount() const { return mLinkProperties.GetCount(); }
    /// The index-th link property; invalid out of range.
    FbxProperty GetLinkProperty(int index) const {
        return index >= 0 && index < mLinkProperties.GetCount() ? mLinkProperties[index] : FbxProperty();
    }
    int GetEffectorPropertyCount() const { return mEffectorProperties.GetCount(); }
    /// The index-th effector property; invalid out of range.
    FbxProperty GetEffectorProperty(int index) const {
        return index >= 0 && index < mEffectorProperties.GetCount() ? mEffectorProperties[index]
                                                                    : FbxProperty();
    }

    /// Whether every link and effector property was made.
    bool IsComplete() const;

    FbxPropertyT<int32_t> ControlSetType;
    FbxPropertyT<bool> UseAxis;
    FbxProperty Character;

private:
    FbxArray<FbxProperty> mLinkProperties;
    FbxArray<FbxProperty> mEffectorProperties;
    bool mComplete;
};

}  // namespace orvan
