#pragma once

#include <string>
#include <vector>

namespace orvan::testing {

/// What an ASCII FBX text holds at its top level.
struct FbxAsciiOutline {
    /// Names of the top-level fields, in file order.
    std::vector<std::string> topLevel;
    /// Comment lines (after the ';'), in file order.
    std::vector<std::string> comments;
};

/// Checks an ASCII FBX text: braces balance outside strings and comments,
/// and every array field "*N { a: ... }" lists exactly N values. False with
/// the first fault and its line in `error`.
bool CheckFbxAscii(const std::string& text, FbxAsciiOutline& out, std::string& error);

}  // namespace orvan::testing
