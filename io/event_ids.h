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

/// The base of an event class: its type id, asked once for the class's type
/// name and then kept. `Derived` declares `static const char* FbxEventName()`.
template <typename Derived>
class FbxEvent : public FbxEventBase {
public:
    static int StaticTypeId() {
        static const int id = FbxEventTypeIdFromName(Derived::FbxEventName());
        return id;
    }
    int TypeId() const override { return StaticTypeId(); }
    const char* TypeName() const override { return Derived::FbxEventName(); }
};

}  // namespace orvan
