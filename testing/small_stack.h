#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <cstddef>
#include <functional>

namespace orvan::testing {

#if defined(_WIN32)
inline DWORD WINAPI RunOnStackEntry(LPVOID argument) {
    (*static_cast<const std::function<void()>*>(argument))();
    return 0;
}
#endif

/// Runs `body` on a new thread whose stack holds `bytes` (a host's worker
/// thread, say) and waits for it; false when no such thread could be made.
/// A body that overflows the stack ends the process.
inline bool RunOnStackOf(size_t bytes, const std::function<void()>& body) {
#if defined(_WIN32)
    HANDLE thread = CreateThread(nullptr, bytes, &RunOnStackEntry, const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
#else
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    const auto entry = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    const bool started = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                         pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&body)) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
#endif
}

}  // namespace orvan::testing
