#pragma once

// The COLLADA 1.4.1 schema check of the tests: xmllint (Debian's
// libxml2-utils) with the schema that Debian's opencollada-tools installs,
// offline. That schema imports the XML namespace's schema by its web address;
// an XML catalog beside the Collada writer's tests hands xmllint a local
// stand-in for it, and --nonet makes any other address a failure rather than
// a download. POSIX only (the check runs a shell command).
#if !defined(_WIN32)

#include <string>
#include <vector>

#include "testing/run_command.h"
#include "testing/scratch_folder.h"

namespace orvan::testing {

inline const char* ColladaSchemaPath() {
    return "/usr/lib/opencollada/collada_schema_1_4_1.xsd";
}

/// Why the check cannot run on this machine, or "" when it can.
inline std::string ColladaSchemaUnavailable() {
    if (!CommandSucceeds("command -v xmllint")) return "xmllint (libxml2-utils) is not installed";
    if (!CommandSucceeds(std::string("test -f '") + ColladaSchemaPath() + "'"))
        return std::string("the COLLADA 1.4.1 schema of opencollada-tools is not at ") + ColladaSchemaPath();
    return "";
}

/// Validates the files in one run of xmllint (the schema is compiled once):
/// "" when every file is valid, else xmllint's report, whose lines name each
/// invalid file. A schema that does not compile, or a missing file, is a
/// report too.
inline std::string ColladaSchemaErrors(const std::vector<std::string>& files) {
    if (files.empty()) return "";
    std::string command = std::string("XML_CATALOG_FILES='") + ORVAN_SOURCE_DIR +
                          "/writers/collada/tests/schema/catalog.xml' xmllint --nonet --noout --schema '" +
                          ColladaSchemaPath() + "'";
    for (const std::string& file : files) command += " '" + file + "'";
    int status = 0;
    const std::string out = RunCommand(command + " 2>&1", status);
    if (status == 0) return "";
    // Only the lines of the invalid files: each valid one has a line of its own.
    std::string report;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        if (line.size() < 10 || line.compare(line.size() - 10, 10, " validates") != 0) report += line + "\n";
        at = end + 1;
    }
    return report.empty() ? "xmllint answered " + std::to_string(status) + " without a report" : report;
}

}  // namespace orvan::testing

#endif  // !_WIN32
