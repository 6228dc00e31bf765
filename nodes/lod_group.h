#pragma once

#include <cstdint>

#include "nodes/node_attribute.h"
#include "object/value_types.h"

namespace orvan {

/// A level-of-detail group: distance thresholds and per-level display
/// values, kept as child properties "Level0", "Level1", ... of the compound
/// properties "Thresholds" and "DisplayLevels".
class FbxLODGroup : public FbxNodeAttribute {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxLODGroup* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxLODGroup* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxLODGroup(FbxManager* manager, const char* name);
    ~FbxLODGroup() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeLODGroup; }
    /// With another group of exactly this class: the property values, level
    /// children included; the copy keeps its own compounds and recounts.
    FbxObject& Copy(const FbxObject& other) override;
    /// The object's construction, then both level counts 0 (counted again
    /// from the children on first use).
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// The list "LodGroup".
    void GetTypeFlags(FbxStringList& flags) const override;

    /// The number of thresholds, counted from the children when it is 0.
    int GetNumThresholds() const;
    /// Appends the next level; false when "Thresholds" is invalid.
    bool AddThreshold(const FbxDistance& distance);
    /// False unless 0 <= index < GetNumThresholds.
    bool SetThreshold(int index, const FbxDistance& distance);
    /// False for a negative index, one above the count, or a missing level.
    bool GetThreshold(int index, FbxDistance& distance) const;

    int GetNumDisplayLevels() const;
    bool AddDisplayLevel(int value);
    bool SetDisplayLevel(int index, int value);
    bool GetDisplayLevel(int index, int& value) const;

    FbxPropertyT<bool> MinMaxDistance;
    FbxPropertyT<double> MinDistance;
    FbxPropertyT<double> MaxDistance;
    FbxPropertyT<bool> WorldSpace;

private:
    static int CountChildren(const FbxProperty& compound, int& count);
    static bool SetLevel(const FbxProperty& compound, int& count, int level, const void* value,
                         FbxTypeCode type, bool create);
    static FbxProperty FindLevel(const FbxProperty& compound, int level);

    // Recounted lazily by the const getters.
    mutable int32_t mNbThresholds;
    FbxProperty mThresholds;
    mutable int32_t mNbDisplayLevels;
    FbxProperty mDisplayLevels;
};

}  // namespace orvan
