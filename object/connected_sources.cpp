#include "object/connected_sources.h"

#include "object/criteria.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

namespace {

// Inserts `object`; 1 when it is new, 0 when the set had it, -1 when the
// set could not grow.
int InsertNew(FbxObjectSet& set, FbxObject* object) {
    if (set.Find(object)) return 0;
    return set.Insert(object).first ? 1 : -1;
}

// One property's sources; false when memory ran out.
bool CollectFromProperty(FbxObjectSet& set, const FbxProperty& property, const FbxCriteria& criteria,
                         int32_t depth) {
    const int objectCount = property.GetSrcObjectCountByCriteria(criteria);
    for (int i = 0; i < objectCount; ++i) {
        FbxObject* source = property.GetSrcObjectByCriteria(criteria, i);
        if (!source) continue;
        const int added = InsertNew(set, source);
        if (added < 0) return false;
        if (added > 0 && FbxCollectConnectedSources(set, source, criteria, depth) < 0) return false;
    }
    const int propertyCount = property.GetSrcPropertyCount();
    for (int i = 0; i < propertyCount; ++i) {
        FbxObject* owner = property.GetSrcProperty(i).GetFbxObject();
        if (!owner || set.Find(owner)) continue;
        if (!criteria.GetQuery()->IsValid(owner->GetRootProperty().GetHandle())) continue;
        if (InsertNew(set, owner) < 0) return false;
        if (FbxCollectConnectedSources(set, owner, criteria, depth) < 0) return false;
    }
    return true;
}

}  // namespace

int FbxCollectConnectedSources(FbxObjectSet& set, FbxObject* object, const FbxCriteria& criteria, int32_t depth) {
    // Depth 1..255 as one unsigned test: 0 and negative values wrap above 254.
    if (!object || static_cast<uint32_t>(depth) - 1u > 254u) return 0;
    // The copy holds a reference on the query for the whole walk.
    const FbxCriteria held(criteria);
    if (!held.IsValid()) return 0;
    // The walks below combine the criteria with these; made (and cached)
    // here, a lack of memory is seen once instead of as a walk that
    // silently finds nothing.
    const FbxCriteria objects = FbxCriteria::And(FbxCriteria::ObjectType(FbxObject::ClassId), held);
    const FbxCriteria properties = FbxCriteria::IsProperty();
    if (!objects.IsValid() || !properties.IsValid()) return -1;
    const int before = set.GetSize();
    const int32_t next = depth - 1;

    if (!CollectFromProperty(set, object->GetRootProperty(), held, next)) return -1;
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property))
        if (!CollectFromProperty(set, property, held, next)) return -1;
    return set.GetSize() - before;
}

}  // namespace orvan
