#pragma once

namespace orvan {

/// Reports a broken invariant and stops the process; only ORVAN_ASSERT calls it.
[[noreturn]] void FbxAssertFailed(const char* condition, const char* file, int line);

}  // namespace orvan

/// Checks an invariant of the kit's own making (a slot reserved before it is
/// filled, an index the code itself computed), never a caller's input: input
/// gets the failure value and status instead. Compiled out under NDEBUG, where
/// the condition is not evaluated, so it must have no effect of its own.
#if defined(NDEBUG)
#define ORVAN_ASSERT(condition) ((void)sizeof(!(condition)))
#else
#define ORVAN_ASSERT(condition) ((condition) ? (void)0 : ::orvan::FbxAssertFailed(#condition, __FILE__, __LINE__))
#endif
