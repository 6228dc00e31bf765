#pragma once

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// The text pieces the test-only readers of the motion formats split their
// files into.
namespace orvan::testing::reader_text {

/// The lines of `text`, without their line feeds.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

/// The words of a line, split at blanks, tabs and carriage returns.
inline std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

/// The tab-separated fields of a line, empty ones kept.
inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char ch : line) {
        if (ch == '\t')
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

/// Whether the whole of `text` is a finite number, put in `value`.
inline bool Number(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

/// Whether the whole of `text` is a whole number of at most nine digits.
inline bool Integer(const std::string& text, int& value) {
    double v = 0.0;
    if (!Number(text, v) || v != std::floor(v) || std::fabs(v) > 1e9) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace orvan::testing::reader_text
