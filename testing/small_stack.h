// Runs a step of a test on a thread of its own with a small stack, as a
// host's worker thread may give: a walk that recursed on a scene's depth
// would end the test process there rather than pass by the room the main
// thread's stack leaves.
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

/// 256 KiB: what the tests give a save of a deep scene.
constexpr size_t kSmallStackBytes = 256 * 1024;

/// RunOnStackOf with the small stack a deep scene's save is given.
inline bool RunOnSmallStack(const std::function<void()>& body, size_t bytes = kSmallStackBytes) {
    return RunOnStackOf(bytes, body);
}

}  // namespace orvan::testing
