#include "core/process_static.h"

#include <atomic>

namespace orvan {
namespace {

// Constant-initialised and trivially destructible: neither a static
// constructor nor an exit handler.
std::atomic<FbxProcessStaticLink*> gProcessStatics{nullptr};

}  // namespace

void FbxLinkProcessStatic(FbxProcessStaticLink* link) {
    FbxProcessStaticLink* head = gProcessStatics.load(std::memory_order_relaxed);
    do {
        link->mNext = head;
    } while (!gProcessStatics.compare_exchange_weak(head, link, std::memory_order_release, std::memory_order_relaxed));
}

void FbxReleaseProcessStatics() {
    for (FbxProcessStaticLink* link = gProcessStatics.exchange(nullptr, std::memory_order_acquire); link;) {
        FbxProcessStaticLink* next = link->mNext;
        link->mRelease(link);
        link = next;
    }
}

}  // namespace orvan
