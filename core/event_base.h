#pragma once

namespace orvan {

/// Base of every event the kit raises: handlers are chosen by the event's
/// type id, a small integer given to each event type name.
class FbxEventBase {
public:
    virtual ~FbxEventBase() = default;
    virtual int TypeId() const = 0;
    virtual const char* TypeName() const = 0;
};

}  // namespace orvan
