// Process-wide objects of the kit that the C++ run-time never destroys.
#pragma once

#include <new>
#include <utility>

namespace orvan {

/// One entry of the list FbxReleaseProcessStatics walks.
struct FbxProcessStaticLink {
    void (*mRelease)(FbxProcessStaticLink* link);
    FbxProcessStaticLink* mNext;
};

/// Adds `link` to the front of the list; safe from any thread.
void FbxLinkProcessStatic(FbxProcessStaticLink* link);

/// Destroys every FbxProcessStatic made so far, the last made first. Only the
/// module's unload hook calls it, once nothing of the kit runs any more: an
/// object released here is never made again by its function's static.
void FbxReleaseProcessStatics();

/// Holds a process-wide T, made in place on first use (as a function-local
/// static, whose guard makes the construction thread-safe) and destroyed by
/// FbxReleaseProcessStatics alone. The holder itself has no destructor, so the
/// run-time registers nothing for exit: a host that ends its process with a
/// context open has the module's unload hook tear the kit down after the
/// exit handlers ran, and every static it reaches must still be alive then.
template <class T>
class FbxProcessStatic {
public:
    template <class... Args>
    explicit FbxProcessStatic(Args&&... args) {
        ::new (static_cast<void*>(mStorage)) T(std::forward<Args>(args)...);
        mLink.mRelease = &Release;
        mLink.mNext = nullptr;
        FbxLinkProcessStatic(&mLink);
    }
    FbxProcessStatic(const FbxProcessStatic&) = delete;
    FbxProcessStatic& operator=(const FbxProcessStatic&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(mStorage)); }

private:
    static void Release(FbxProcessStaticLink* link) {
        // mLink is the first member, so the holder sits at the link's address.
        FbxProcessStatic* self = reinterpret_cast<FbxProcessStatic*>(link);
        self->Get().~T();
    }

    FbxProcessStaticLink mLink;
    alignas(T) unsigned char mStorage[sizeof(T)];
};

}  // namespace orvan
