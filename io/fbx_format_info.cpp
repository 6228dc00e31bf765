/*
 * Answers information requests about the FBX writer and reader formats from constant tables. The
 * two writer functions differ only in the table set they pass to WriterInfo, which picks a list by
 * request; the reader has its own lists and switch. Answers are untyped pointers to static data,
 * so a caller must cast them according to the request and must not free them.
 */
#include "io/fbx_format_info.h"

#include "io/io_plugin_registry.h"

namespace orvan {
namespace {

// Handed out by address: a caller gets a pointer to this byte for yes and null for no.
const unsigned char kIsFbx = 1;

struct FbxWriterInfoTables {
    const char* const* extensions;
    const char* const* descriptions;
    const char* const* versions;
    const char* const* versionDescriptions;
    const char* const* versionLabels;
};

// One entry per format index, in step with the descriptions; the null ends the list.
const char* const kFbxExtensions[] = {"fbx", "fbx", "fbx", nullptr};

const char* const kFbx7Descriptions[] = {"FBX binary (*.fbx)", "FBX ascii (*.fbx)", "FBX encrypted (*.fbx)",
                                         nullptr};
// Position i in the versions, labels and version descriptions is the same version, so the three
// lists must change together.
const char* const kFbx7Versions[] = {"FBX201400", "FBX201300", "FBX201200", "FBX201100", nullptr};
const char* const kFbx7VersionLabels[] = {"FBX 2014", "FBX 2013", "FBX 2012", "FBX 2011", nullptr};
const char* const kFbx7VersionDescriptions[] = {
    "Compatible with Tessarin 2014 applications and 2014 FBX plug-ins",
    "Compatible with Tessarin 2013 applications and 2013 FBX plug-ins",
    "Compatible with Tessarin 2012 applications and 2012 FBX plug-ins",
    "Compatible with Tessarin 2011 applications and 2011 FBX plug-ins", nullptr};

const char* const kFbx6Descriptions[] = {"FBX 6.0 binary (*.fbx)", "FBX 6.0 ascii (*.fbx)",
                                         "FBX 6.0 encrypted (*.fbx)", nullptr};
const char* const kFbx6Versions[] = {"FBX201000", "FBX200900", "FBX200611", nullptr};
const char* const kFbx6VersionLabels[] = {"FBX 2010", "FBX 2009", "FBX 2006", nullptr};
const char* const kFbx6VersionDescriptions[] = {
    "Compatible with Tessarin 2010 applications, 2010 FBX plug-ins and Kestralyn 2009",
    "Compatible with Tessarin 2009 applications and 2009 FBX plug-ins",
    "Compatible with Tessarin 2006 FBX plug-ins and Kestralyn 7.5, 7.0, 6.0", nullptr};

// The initialisers go by position and all five members have one type, so swapping version
// descriptions and labels would still compile.
const FbxWriterInfoTables kFbx7Tables = {kFbxExtensions, kFbx7Descriptions, kFbx7Versions,
                                         kFbx7VersionDescriptions, kFbx7VersionLabels};
const FbxWriterInfoTables kFbx6Tables = {kFbxExtensions, kFbx6Descriptions, kFbx6Versions,
                                         kFbx6VersionDescriptions, kFbx6VersionLabels};

// Returns a whole list, not the entry at formatIndex. Index 3, for example, still gets the
// extensions but null for the versions.
const void* WriterInfo(const FbxWriterInfoTables& tables, int request, int formatIndex) {
    const bool ownFormat = formatIndex >= 0 && formatIndex <= 2;
    switch (request) {
        case eFbxPluginInfoExtensions:
            return tables.extensions;
        case eFbxPluginInfoDescriptions:
            return tables.descriptions;
        case eFbxPluginInfoVersions:
            return ownFormat ? tables.versions : nullptr;
        case eFbxPluginInfoVersionDescriptions:
            return ownFormat ? tables.versionDescriptions : nullptr;
        case eFbxPluginInfoVersionLabels:
            return ownFormat ? tables.versionLabels : nullptr;
        case eFbxPluginInfoIsFbx:
            return ownFormat ? &kIsFbx : nullptr;
        default:
            return nullptr;
    }
}

const char* const kFbxReaderExtensions[] = {"fbx", nullptr};
const char* const kFbxReaderDescriptions[] = {"FBX (*.fbx)", nullptr};

}  // namespace

const void* FbxWriterFbx7GetInfo(int request, int formatIndex) {
    return WriterInfo(kFbx7Tables, request, formatIndex);
}

const void* FbxWriterFbx6GetInfo(int request, int formatIndex) {
    return WriterInfo(kFbx6Tables, request, formatIndex);
}

// Unlike the writers, gives the flag for any index, even -1; version requests fall to the default
// and get null.
const void* FbxReaderFbx::GetInfo(int request, int) {
    switch (request) {
        case eFbxPluginInfoExtensions:
            return kFbxReaderExtensions;
        case eFbxPluginInfoDescriptions:
            return kFbxReaderDescriptions;
        case eFbxPluginInfoIsFbx:
            return &kIsFbx;
        default:
            return nullptr;
    }
}

}  // namespace orvan
