#pragma once

#include "core/fbx_time.h"

namespace orvan {

class FbxIOSettings;

// The option keys the motion writers read and set.
constexpr const char* kMotionFromGlobalPosition = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition";
constexpr const char* kMotionFrameCount = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
constexpr const char* kMotionStart = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart";
constexpr const char* kMotionFrameRate = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate";
constexpr const char* kMotionGapsAsValidData = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionGapsAsValidData";
constexpr const char* kMotionC3DRealFormat = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionC3DRealFormat";
constexpr const char* kMotionASFSceneOwned = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned";
constexpr const char* kBvhMotionTranslation = "Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation";
constexpr const char* kAsfMotionTranslation = "Export|AdvOptGrp|FileFormat|Acclaim_ASF|MotionTranslation";
constexpr const char* kAsfWriteDefaultAsBaseTR = "Export|AdvOptGrp|FileFormat|Acclaim_ASF|MotionWriteDefaultAsBaseTR";
constexpr const char* kAsfFrameRateUsed = "Export|AdvOptGrp|FileFormat|Acclaim_ASF|MotionFrameRateUsed";
constexpr const char* kAsfFrameRange = "Export|AdvOptGrp|FileFormat|Acclaim_ASF|MotionFrameRange";
constexpr const char* kAmcFrameRateUsed = "Export|AdvOptGrp|FileFormat|Acclaim_AMC|MotionFrameRateUsed";
constexpr const char* kAmcFrameRange = "Export|AdvOptGrp|FileFormat|Acclaim_AMC|MotionFrameRange";
constexpr const char* kAmcMotionTranslation = "Export|AdvOptGrp|FileFormat|Acclaim_AMC|MotionTranslation";

/// The option readers of the IO settings, with their default when the
/// settings are null or the option is missing.
bool FbxMotionBool(const FbxIOSettings* settings, const char* key, bool defaultValue);
int FbxMotionInt(const FbxIOSettings* settings, const char* key, int defaultValue);
double FbxMotionDouble(const FbxIOSettings* settings, const char* key, double defaultValue);
FbxTime FbxMotionTime(const FbxIOSettings* settings, const char* key);
/// One frame of the export motion options (zero time without settings).
FbxTime FbxMotionFramePeriod(const FbxIOSettings* settings);
/// Loads the export motion options (nothing without settings).
void FbxMotionLoadOptions(FbxIOSettings* settings);
/// Sets an existing bool option; nothing without settings.
void FbxMotionSetBool(FbxIOSettings* settings, const char* key, bool value);

}  // namespace orvan
