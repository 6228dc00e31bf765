/*
 * Gives the motion writers access to the IO settings that also works without settings: readers
 * then answer a default or zero time, and setters do nothing.
 */
#include "writers/motion/motion_options.h"

#include "io/io_settings.h"

namespace orvan {

bool FbxMotionBool(const FbxIOSettings* settings, const char* key, bool defaultValue) {
    return settings ? settings->GetBoolProp(key, defaultValue) : defaultValue;
}

int FbxMotionInt(const FbxIOSettings* settings, const char* key, int defaultValue) {
    return settings ? settings->GetIntProp(key, defaultValue) : defaultValue;
}

double FbxMotionDouble(const FbxIOSettings* settings, const char* key, double defaultValue) {
    return settings ? settings->GetDoubleProp(key, defaultValue) : defaultValue;
}

FbxTime FbxMotionTime(const FbxIOSettings* settings, const char* key) {
    return settings ? settings->GetTimeProp(key, FbxTime(0)) : FbxTime(0);
}

// The cast lets callers holding const settings reach the options. A zero period makes the HTR
// writer print rate 0.
FbxTime FbxMotionFramePeriod(const FbxIOSettings* settings) {
    return settings ? const_cast<FbxIOSettings*>(settings)->GetExportMotionOptions().GetFramePeriod() : FbxTime(0);
}

// GetWriteOptions calls this before setting the format's defaults, so those have the last word.
void FbxMotionLoadOptions(FbxIOSettings* settings) {
    if (settings) settings->GetExportMotionOptions().Load(1);
}

void FbxMotionSetBool(FbxIOSettings* settings, const char* key, bool value) {
    if (settings) settings->SetBoolProp(key, value);
}

}  // namespace orvan
