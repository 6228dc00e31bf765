/*
 * Creates display layers through the manager by class id and gives each one its colour and its
 * three switches as typed properties. FbxBindDocumentClasses ties ClassId to the allocator of this
 * class, which is what the casts in both Create overloads rely on.
 */
#include "scene/display_layer.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxDisplayLayer::ClassId;

FbxDisplayLayer* FbxDisplayLayer::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxDisplayLayer*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxDisplayLayer* FbxDisplayLayer::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxDisplayLayer*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

void FbxDisplayLayer::ConstructProperties(bool forceSet) {
    // The base sets up its properties before this class adds its own. forceSet goes on unchanged
    // to each call.
    FbxCollectionExclusive::ConstructProperties(forceSet);
    FbxDouble3 grey;
    grey.Set(0.8, 0.8, 0.8);
    mColor = FbxTypedProperty::InitDouble3(this, "Color", FbxDataTypeColor, grey, forceSet);
    mShow = FbxTypedProperty::InitBool(this, "Show", FbxDataTypeBool, true, forceSet);
    mFreeze = FbxTypedProperty::InitBool(this, "Freeze", FbxDataTypeBool, false, forceSet);
    mLODBox = FbxTypedProperty::InitBool(this, "LODBox", FbxDataTypeBool, false, forceSet);
}

}  // namespace orvan
