#pragma once

#include "object/object.h"

namespace orvan {

/// An object that may say it provides lighting, through a dynamic bool
/// property "ProvidesLighting" that a reader or the user adds.
class FbxEnvironment : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxEnvironment* Create(FbxManager* manager, const char* name);
    static FbxEnvironment* Create(FbxObject* container, const char* name);

    FbxEnvironment(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    /// The value of "ProvidesLighting" (exact name), false without it.
    bool ProvidesLighting() const;
};

}  // namespace orvan
