#pragma once

namespace orvan {

/// Switches the calling thread to the "C" numeric rules for the object's
/// lifetime, so that numbers print and parse with a '.' whatever locale the
/// host set; the thread's previous locale comes back on destruction. Other
/// threads are not touched.
class FbxScopedCLocale {
public:
    FbxScopedCLocale();
    ~FbxScopedCLocale();
    FbxScopedCLocale(const FbxScopedCLocale&) = delete;
    FbxScopedCLocale& operator=(const FbxScopedCLocale&) = delete;

private:
    // The thread's locale before the switch; null when no switch was made.
    void* mPrevious;
};

}  // namespace orvan
