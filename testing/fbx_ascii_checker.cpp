/*
 * Scans an ASCII FBX text once, character by character, tracking brace depth, strings and the one
 * array block that may be open. The text of the current line, without string contents, serves to
 * find top-level names and the "*N" before a brace, while the array's body is gathered separately
 * and counted at its closing brace. The scan stops at the first fault, with the outline filled up
 * to there.
 */
#include "testing/fbx_ascii_checker.h"

#include <cctype>
#include <cstdlib>

namespace orvan::testing {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Values of "a: v1,v2,..." (possibly over several lines) up to the '}'.
long CountValues(const std::string& body) {
    const size_t colon = body.find(':');
    // Without a field name the block matches no count from 0 up, so "*0 { }" is a fault while "*0
    // { a: }" is fine.
    if (colon == std::string::npos) return -1;
    const std::string values = Trim(body.substr(colon + 1));
    if (values.empty()) return 0;
    // One more value than commas: "1,2,3" has two commas and gives 3.
    long count = 1;
    for (char c : values)
        if (c == ',') ++count;
    return count;
}

}  // namespace

bool CheckFbxAscii(const std::string& text, FbxAsciiOutline& out, std::string& error) {
    out = FbxAsciiOutline();
    int depth = 0;
    int line = 1;
    bool inString = false;
    std::string current;  // the text of the current line outside strings
    long expected = -1;   // the N of an open "*N {" block
    int arrayDepth = -1;
    std::string arrayBody;
    int lineDepth = 0;  // the depth at the start of the current line
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            if (inString) {
                error = "string runs past line " + std::to_string(line);
                return false;
            }
            const std::string trimmed = Trim(current);
            if (lineDepth == 0 && !trimmed.empty() && trimmed[0] != ';') {
                const size_t colon = trimmed.find(':');
                if (colon != std::string::npos) out.topLevel.push_back(trimmed.substr(0, colon));
            }
            current.clear();
            // The depth is taken at the line's start, so "Objects: {" still counts as top level
            // although it ends one deeper, and its closing "}" line does not.
            lineDepth = depth;
            ++line;
            continue;
        }
        if (inString) {
            if (c == '"') inString = false;
            if (arrayDepth >= 0) arrayBody += c;
            continue;
        }
        if (c == '"') {
            inString = true;
            // The opening quote makes the line non-blank, so a later ';' on it starts no comment.
            current += c;
            if (arrayDepth >= 0) arrayBody += c;
            continue;
        }
        if (c == ';' && Trim(current).empty()) {
            size_t end = text.find('\n', i);
            if (end == std::string::npos) end = text.size();
            out.comments.push_back(text.substr(i + 1, end - i - 1));
            // Stops just before the newline, so the next pass handles the line end and counts it.
            i = end - 1;
            continue;
        }
        if (c == '{') {
            const size_t star = current.rfind('*');
            // For "Vertices: *3 {" at depth 1, expected becomes 3 and arrayDepth 2, the depth
            // inside the block.
            if (star != std::string::npos && arrayDepth < 0) {
                expected = std::strtol(current.c_str() + star + 1, nullptr, 10);
                arrayDepth = depth + 1;
                arrayBody.clear();
            }
            ++depth;
        } else if (c == '}') {
            if (depth == 0) {
                error = "unbalanced '}' at line " + std::to_string(line);
                return false;
            }
            if (arrayDepth == depth) {
                const long found = CountValues(arrayBody);
                if (found != expected) {
                    error = "array of *" + std::to_string(expected) + " holds " + std::to_string(found) +
                            " values, ending at line " + std::to_string(line);
                    return false;
                }
                arrayDepth = -1;
            }
            --depth;
        } else if (arrayDepth >= 0 && depth >= arrayDepth) {
            arrayBody += c;
        }
        current += c;
    }
    if (inString || depth != 0) {
        error = inString ? "string not closed at the end" : "unbalanced '{' at the end";
        return false;
    }
    return true;
}

}  // namespace orvan::testing
