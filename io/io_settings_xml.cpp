#include "io/io_settings.h"

namespace orvan {

bool FbxIOSettings::ReadXmlFile(const char*) { return false; }
bool FbxIOSettings::WriteXmlFile(const char*) { return false; }
bool FbxIOSettings::WriteXmlFileBranch(const char*, const char*) { return false; }

}  // namespace orvan
