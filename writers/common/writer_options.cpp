/*
 * Looks up one writer setting, handing the caller's fallback to the settings object as its default
 * or returning it directly when there are no settings.
 */
#include "writers/common/writer_options.h"

#include "io/io_settings.h"

namespace orvan {

bool FbxWriterBoolOption(const FbxIOSettings* settings, const char* path, bool fallback) {
    return settings ? settings->GetBoolProp(path, fallback) : fallback;
}

int FbxWriterIntOption(const FbxIOSettings* settings, const char* path, int fallback) {
    return settings ? settings->GetIntProp(path, fallback) : fallback;
}

}  // namespace orvan
