#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/string_list.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {
namespace testing {

/// The shortest "%g" form from 6 digits on that reads back as the value.
inline std::string ShortestNumber(double value) {
    char text[64];
    for (int precision = 6; precision <= 17; ++precision) {
        std::snprintf(text, sizeof(text), "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

/// One line per property in creation order: name|data type|value|flags|
/// enum labels joined by ';' or the limits as min..max.
inline std::string DumpProperties(const FbxObject& object) {
    std::ostringstream out;
    for (FbxProperty p = object.GetFirstProperty(); p.IsValid(); p = object.GetNextProperty(p)) {
        out << p.GetNameAsText() << '|' << p.GetPropertyDataType().GetName() << '|';
        switch (p.GetType()) {
            case kFbxTypeBool:
                out << (p.Get<bool>() ? 1 : 0);
                break;
            case kFbxTypeInteger:
            case kFbxTypeEnum:
                out << p.Get<int32_t>();
                break;
            case kFbxTypeFloat:
                out << ShortestNumber(p.Get<float>());
                break;
            case kFbxTypeNumber:
                out << ShortestNumber(p.Get<double>());
                break;
            case kFbxTypeVector: {
                const FbxDouble3 v = p.Get<FbxDouble3>();
                out << ShortestNumber(v[0]) << ',' << ShortestNumber(v[1]) << ',' << ShortestNumber(v[2]);
                break;
            }
            case kFbxTypeKString:
                out << '"' << p.Get<FbxString>().Buffer() << '"';
                break;
            case kFbxTypeReference:
                out << (p.GetSrcObjectCount() == 0 ? "-" : "object");
                break;
            default:
                out << '?';
                break;
        }
        out << '|' << (p.GetFlags() & 0x7Fu) << '|';
        if (p.GetEnumCount() > 0) {
            for (int i = 0; i < p.GetEnumCount(); ++i) out << (i ? ";" : "") << p.GetEnumValue(i);
        } else if (p.HasMinLimit() || p.HasMaxLimit()) {
            out << ShortestNumber(p.GetMinLimit()) << ".." << ShortestNumber(p.GetMaxLimit());
        }
        out << '\n';
    }
    return out.str();
}

/// The names of the properties whose lines differ between two dumps of the
/// same property list, joined by ','; "count differs" when the lists differ
/// in length.
inline std::string ChangedProperties(const std::string& dump, const std::string& golden) {
    std::istringstream a(dump), b(golden);
    std::string lineA, lineB, changed;
    while (true) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (moreA != moreB) return "count differs";
        if (!moreA) return changed;
        if (lineA != lineB) changed += (changed.empty() ? "" : ",") + lineA.substr(0, lineA.find('|'));
    }
}

inline std::string ReadGolden(const char* name) {
    std::ifstream in(std::string(ORVAN_TEST_GOLDEN_DIR) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The object's type flags joined by ','.
inline std::string TypeFlags(const FbxObject& object) {
    FbxStringList flags;
    object.GetTypeFlags(flags);
    std::string joined;
    for (int i = 0; i < flags.GetCount(); ++i) joined += std::string(i ? "," : "") + flags.GetStringAt(i);
    return joined;
}

}  // namespace testing
}  // namespace orvan
