#pragma once

#include "object/object.h"
#include "scene/manager.h"

namespace orvan {

class FbxCollection;

/// The base of the processors: objects that walk the members of a
/// collection (a scene, a document, a library) and do something to each.
/// The walk is fixed here; the work on one object is the subclass's.
class FbxProcessor : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxProcessor* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxProcessor* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxProcessor(FbxManager* manager, const char* name);
    ~FbxProcessor() override;
    FbxClassId GetClassId() const override { return ClassId; }

    /// BeginCollection, then (when it agreed) the members, then
    /// EndCollection, whose answer is ignored. The answer is that of the
    /// member walk; false for a null collection or when BeginCollection
    /// refused, in which case no member is processed.
    bool ProcessCollection(FbxCollection* collection);
    /// ProcessObject on one object.
    bool ProcessOneObject(FbxObject* object);

    virtual bool BeginCollection(FbxCollection* collection);
    virtual bool EndCollection(FbxCollection* collection);
    /// The work on one object; the base does nothing and answers false.
    virtual bool ProcessObject(FbxObject* object);
    /// ProcessObject on every source object of the collection's root
    /// property, in index order, stopping at a null one; true.
    virtual bool ProcessCollectionMembers(FbxCollection* collection);
};

/// The two creation forms of a processor class `T`: in a manager, or from a
/// container, whose manager makes the object and joins it to the container.
template <typename T>
T* FbxCreateProcessor(FbxManager* manager, const char* name) {
    return manager ? static_cast<T*>(manager->CreateObjectOfClass(T::ClassId, name)) : nullptr;
}

template <typename T>
T* FbxCreateProcessor(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<T*>(container->GetManager()->CreateObjectOfClass(T::ClassId, name, container));
}

/// Binds the four processor classes to their rows of the class table.
void FbxBindProcessorClasses();

}  // namespace orvan
