// Runs a step of a test on a thread of its own with a small stack, as a
// host's worker thread may give: a walk that recursed on a scene's depth
// would end the test process there rather than pass by the room the main
// thread's stack leaves.
#pragma once

#include <cstddef>
#include <functional>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace orvan::testing {

/// 256 KiB: what the tests give a save of a deep scene.
constexpr size_t kSmallStackBytes = 256 * 1024;

/// Runs `body` on a new thread with a stack of `bytes` and waits for it;
/// false when the thread could not be started (`body` did not run).
inline bool RunOnSmallStack(const std::function<void()>& body, size_t bytes = kSmallStackBytes) {
#if defined(_WIN32)
    struct Start {
        static DWORD WINAPI Run(LPVOID argument) {
            (*static_cast<const std::function<void()>*>(argument))();
            return 0;
        }
    };
    HANDLE thread = CreateThread(nullptr, bytes, &Start::Run, const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
#else
    struct Start {
        static void* Run(void* argument) {
            (*static_cast<const std::function<void()>*>(argument))();
            return nullptr;
        }
    };
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                         pthread_create(&thread, &attributes, &Start::Run,
                                        const_cast<std::function<void()>*>(&body)) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
#endif
}

}  // namespace orvan::testing
