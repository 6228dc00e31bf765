/*
 * Walks the objects connected to a collection and hands them one by one to ProcessObject, between
 * a begin and an end hook. The hooks here accept any collection and ProcessObject here handles
 * nothing, so the walk has no effect until a class supplies its own versions. The last function
 * binds the class ids of this and three further processor classes to their allocators.
 */
#include "io/processor.h"

#include "io/processor_shader_dependency.h"
#include "io/processor_xref_copy.h"
#include "object/criteria.h"
#include "scene/class_registry.h"
#include "scene/collection.h"

namespace orvan {

// Default-constructed at first; FbxBindProcessorClasses passes its address on for binding.
FbxClassId FbxProcessor::ClassId;

FbxProcessor* FbxProcessor::Create(FbxManager* manager, const char* name) {
    return FbxCreateProcessor<FbxProcessor>(manager, name);
}

FbxProcessor* FbxProcessor::Create(FbxObject* container, const char* name) {
    return FbxCreateProcessor<FbxProcessor>(container, name);
}

FbxObject* FbxProcessor::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxProcessor>(manager, name, from);
}

FbxProcessor::FbxProcessor(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

FbxProcessor::~FbxProcessor() = default;

// When BeginCollection refuses, neither the walk nor EndCollection runs. Once it accepts,
// EndCollection follows even a failed walk, and its own answer is dropped.
bool FbxProcessor::ProcessCollection(FbxCollection* collection) {
    if (!collection || !BeginCollection(collection)) return false;
    const bool result = ProcessCollectionMembers(collection);
    EndCollection(collection);
    return result;
}

bool FbxProcessor::ProcessOneObject(FbxObject* object) { return ProcessObject(object); }

bool FbxProcessor::BeginCollection(FbxCollection*) { return true; }

bool FbxProcessor::EndCollection(FbxCollection*) { return true; }

// ProcessOneObject passes this false on to its caller, while the collection walk ignores it.
bool FbxProcessor::ProcessObject(FbxObject*) { return false; }

bool FbxProcessor::ProcessCollectionMembers(FbxCollection* collection) {
    if (!collection) return false;
    const FbxCriteria objects = FbxCriteria::ObjectType(FbxObject::ClassId);
    const FbxProperty& root = static_cast<FbxObject*>(collection)->GetRootProperty();
    // The count is taken once: work on one member may change the members,
    // and a null answer ends the walk.
    const int count = root.GetSrcObjectCountByCriteria(objects);
    for (int i = 0; i < count; ++i) {
        FbxObject* member = root.GetSrcObjectByCriteria(objects, i);
        if (!member) break;
        ProcessObject(member);
    }
    // True means the walk ran, not that members were handled: three members all answering false
    // still give true, as does an empty collection.
    return true;
}

void FbxBindProcessorClasses() {
    FbxBindKitClass(kFbxClassProcessor, &FbxProcessor::ClassId, &FbxProcessor::Allocate);
    FbxBindKitClass(kFbxClassProcessorXRefCopy, &FbxProcessorXRefCopy::ClassId, &FbxProcessorXRefCopy::Allocate);
    FbxBindKitClass(kFbxClassProcessorXRefCopyUserLibrary, &FbxProcessorXRefCopyUserLibrary::ClassId,
                    &FbxProcessorXRefCopyUserLibrary::Allocate);
    FbxBindKitClass(kFbxClassProcessorShaderDependency, &FbxProcessorShaderDependency::ClassId,
                    &FbxProcessorShaderDependency::Allocate);
}

}  // namespace orvan
