#pragma once

#include <cstdint>

#include "nodes/node_attribute.h"

namespace orvan {

/// How an empty locator is drawn.
enum FbxNullLook : int32_t { eFbxNullLookNone = 0, eFbxNullLookCross = 1 };

/// The attribute of an empty locator: a size and a look.
class FbxNull : public FbxNodeAttribute {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxNull* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxNull* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxNull(FbxManager* manager, const char* name);
    ~FbxNull() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeNull; }
    /// Only from a distinct object of exactly this class.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void GetTypeFlags(FbxStringList& flags) const override;

    /// "Size" 100 and "Look" cross.
    void Reset();
    double GetSizeDefaultValue() const { return 100.0; }

    FbxPropertyT<double> Size;
    FbxPropertyT<int32_t> Look;
};

}  // namespace orvan
