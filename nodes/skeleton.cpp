/*
 * Implements a bone attribute whose type decides whether its colour can be set and saved. The
 * type, the properties and the "is set" markers are separate state: setters raise a marker, Reset
 * clears them all, and Copy carries them over after the values. A change of type has to be
 * followed by an update of the savable flag on Color, which SetSkeletonType and Copy do through
 * UpdateColorSavable.
 */
#include "nodes/skeleton.h"

#include "core/string_list.h"
#include "nodes/node.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

FbxClassId FbxSkeleton::ClassId;

FbxSkeleton* FbxSkeleton::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxSkeleton*>(CreateOfClass(ClassId, manager, name));
}

FbxSkeleton* FbxSkeleton::Create(FbxObject* container, const char* name) {
    return static_cast<FbxSkeleton*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxSkeleton::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxSkeleton>(manager, name, from);
}

FbxSkeleton::FbxSkeleton(FbxManager* manager, const char* name)
    : FbxNodeAttribute(manager, name),
      mSkeletonType(eFbxSkeletonRoot),
      mLimbLengthIsSet(false),
      mSizeIsSet(false),
      mLimbNodeColorIsSet(false),
      mSkeletonTypeIsSet(false) {}

FbxSkeleton::~FbxSkeleton() = default;

// Reset writes the properties, so it follows the base step. With a source it is skipped.
void FbxSkeleton::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    if (!from) Reset(true);
}

// The defaults 100 and 1 appear again in Reset and in the default-value getters of the class;
// change them together.
void FbxSkeleton::ConstructProperties(bool forceSet) {
    FbxNodeAttribute::ConstructProperties(forceSet);
    Size = FbxTypedProperty::InitDouble(this, "Size", FbxDataTypeNumber, 100.0, forceSet);
    LimbLength = FbxTypedProperty::InitDouble(this, "LimbLength", FbxDataTypeNumber, 1.0, forceSet);
    LimbLength.ModifyFlag(kFbxPropertyHidden, true);
}

// Derives the flag from mSkeletonType, so the type must be stored before the call.
void FbxSkeleton::UpdateColorSavable() {
    const bool limb = mSkeletonType == eFbxSkeletonLimb || mSkeletonType == eFbxSkeletonLimbNode;
    Color.ModifyFlag(kFbxPropertyNotSavable, !limb);
}

void FbxSkeleton::SetSkeletonType(FbxSkeletonType type) {
    mSkeletonType = type;
    mSkeletonTypeIsSet = true;
    UpdateColorSavable();
}

// Looks at the hierarchy and not at the stored type: a limb whose node has no parent also counts
// as a root. Further nodes sharing the attribute are not examined.
bool FbxSkeleton::IsSkeletonRoot() const {
    FbxNode* node = GetNode(0);
    if (!node) return false;
    FbxNode* parent = node->GetParent();
    return !parent || !parent->GetSkeleton();
}

bool FbxSkeleton::SetLimbNodeColor(const FbxColor& color) {
    if (mSkeletonType != eFbxSkeletonLimb && mSkeletonType != eFbxSkeletonLimbNode) return false;
    FbxDouble3 rgb;
    // Alpha is dropped here, and GetLimbNodeColor reports 1.0 whatever was passed in.
    rgb.Set(color.mRed, color.mGreen, color.mBlue);
    Color.Set(rgb);
    mLimbNodeColorIsSet = true;
    return true;
}

// Answers for every type, whether or not a colour was set explicitly; after a full reset it is the
// default grey.
FbxColor FbxSkeleton::GetLimbNodeColor() const {
    return FbxColor(Color.Get(), 1.0);
}

void FbxSkeleton::Reset(bool resetProperties) {
    mSkeletonType = eFbxSkeletonRoot;
    if (resetProperties) {
        FbxDouble3 grey;
        grey.Set(0.8, 0.8, 0.8);
        Color.Set(grey);
        // The type is root by now, so this matches what UpdateColorSavable would set.
        Color.ModifyFlag(kFbxPropertyNotSavable, true);
        Size.Set(100.0);
        LimbLength.Set(1.0);
    }
    mLimbLengthIsSet = mSizeIsSet = mLimbNodeColorIsSet = mSkeletonTypeIsSet = false;
}

FbxObject& FbxSkeleton::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxSkeleton& source = static_cast<const FbxSkeleton&>(other);
    // Starts from default values, so the fields and properties that are copied only for some types
    // do not keep this skeleton's old contents.
    Reset(true);
    FbxObject::Copy(other);
    // Must precede SetLimbNodeColor, which refuses the colour unless this skeleton is already a
    // limb or limb node.
    mSkeletonType = source.mSkeletonType;
    // Set even if the source's type was left at its default.
    mSkeletonTypeIsSet = true;
    UpdateColorSavable();
    if (source.mSkeletonType == eFbxSkeletonLimb) LimbLength.Set(source.LimbLength.Get());
    if (source.mSkeletonType == eFbxSkeletonLimb || source.mSkeletonType == eFbxSkeletonLimbNode)
        SetLimbNodeColor(source.GetLimbNodeColor());
    // Copied last, because SetLimbNodeColor above raises the colour marker even when the source's
    // is clear.
    mLimbLengthIsSet = source.mLimbLengthIsSet;
    mSizeIsSet = source.mSizeIsSet;
    mLimbNodeColorIsSet = source.mLimbNodeColorIsSet;
    return *this;
}

// An effector is reported as "Root", so the name alone does not tell the two apart.
const char* FbxSkeleton::GetTypeName() const {
    switch (mSkeletonType) {
        case eFbxSkeletonRoot:
        case eFbxSkeletonEffector:
            return "Root";
        case eFbxSkeletonLimb:
            return "Limb";
        case eFbxSkeletonLimbNode:
            return "LimbNode";
    }
    return "";
}

// Appends to the list without clearing it. Limbs and limb nodes get the same single flag, and a
// type outside the enum adds nothing.
void FbxSkeleton::GetTypeFlags(FbxStringList& flags) const {
    switch (mSkeletonType) {
        case eFbxSkeletonRoot:
        case eFbxSkeletonEffector:
            (void)flags.Add("Null");  // a void query: a flag the list cannot hold is left out
            (void)flags.Add("Skeleton");  // a void query: a flag the list cannot hold is left out
            (void)flags.Add("Root");  // a void query: a flag the list cannot hold is left out
            break;
        case eFbxSkeletonLimb:
        case eFbxSkeletonLimbNode:
            (void)flags.Add("Skeleton");  // a void query: a flag the list cannot hold is left out
            break;
    }
}

}  // namespace orvan
