#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/fbx_time.h"

namespace orvan {

/// The camera resolution a file header can carry: the camera's name, its
/// resolution mode and the width and height in pixels.
class FbxCameraResolutionInfo {
public:
    FbxCameraResolutionInfo() { Reset(); }

    void Reset() {
        mPresent = false;
        mCameraName.Clear();
        mResolutionMode.Clear();
        mWidth = 0.0;
        mHeight = 0.0;
    }

    /// True when the resolution is known and should be written.
    bool mPresent;
    FbxString mCameraName;
    FbxString mResolutionMode;
    double mWidth;
    double mHeight;
};

/// What the header of an FBX file says, gathered by the exporter and filled
/// by the FBX writers before they write the header extension. The creation
/// time and creator hold what a file that was read carried; a written file
/// takes its time stamp from the file object instead.
class FbxIOFileHeaderInfo {
public:
    FbxIOFileHeaderInfo() { Clear(); }
    virtual ~FbxIOFileHeaderInfo() = default;

    virtual void Reset() { Clear(); }
    virtual bool IsValid() const { return true; }

    FbxCameraResolutionInfo mCurrentCameraResolution;
    int32_t mFileVersion;
    bool mCreationTimePresent;
    FbxLocalTime mCreationTime;
    FbxString mCreator;
    bool mIOPluginFlag;
    bool mPLEFlag;

private:
    // Shared by the constructor and Reset, which must not dispatch virtually
    // while the object is being built.
    void Clear() {
        mCurrentCameraResolution.Reset();
        mFileVersion = 0;
        mCreationTimePresent = false;
        mCreationTime.Clear();
        mCreator.Clear();
        mIOPluginFlag = false;
        mPLEFlag = false;
    }
};

}  // namespace orvan
