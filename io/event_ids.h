#pragma once

#include "core/event_base.h"

namespace orvan {

/// The type id of an event type name: the id the name was given before, or
/// the next free one for a new name. Ids count from 2 in the order names are
/// first asked for and stay fixed until the kit is unloaded. -1 for a null
/// name or when the name cannot be remembered for lack of memory. Callers
/// on any thread are served one at a time.
int FbxEventTypeIdFromName(const char* typeName);

/// Forgets every name; the unload tear-down calls it.
void FbxEventTypeIdsTearDown();

/// The base of an event class: the type id of the class's type name.
/// `Derived` declares `static const char* FbxEventName()`. The id is looked up
/// on each call rather than kept in a local static: such a static of a
/// template would pin a module that holds the kit in memory for good, and
/// the lookup answers the same id every time.
template <typename Derived>
class FbxEvent : public FbxEventBase {
public:
    static int StaticTypeId() { return FbxEventTypeIdFromName(Derived::FbxEventName()); }
    int TypeId() const override { return StaticTypeId(); }
    const char* TypeName() const override { return Derived::FbxEventName(); }
};

}  // namespace orvan
