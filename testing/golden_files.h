#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testing/fbx_binary_reader.h"

namespace orvan::testing {

// The golden files of the test's own folder (ORVAN_TEST_GOLDEN_DIR, set per
// test executable). Internal linkage: each executable sees its own folder.

/// The bytes of golden file `name`; empty when it is missing.
static inline std::vector<uint8_t> ReadGolden(const std::string& name) {
    return ReadFileBytes(std::string(ORVAN_TEST_GOLDEN_DIR) + "/" + name);
}

/// Regenerating the golden files is a deliberate act: with
/// ORVAN_REGENERATE_GOLDEN set, `bytes` become golden file `name`; run once
/// and review the difference.
static inline void MaybeRegenerateGolden(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (!std::getenv("ORVAN_REGENERATE_GOLDEN")) return;
    std::ofstream out(std::string(ORVAN_TEST_GOLDEN_DIR) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace orvan::testing
