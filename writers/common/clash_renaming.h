#pragma once

#include "io/file_name_strategy.h"

namespace orvan {

/// The renaming of the older FBX layout, which tells objects apart by
/// name: within one strategy's life every object of the named kinds gets a
/// name unique among all of them without regard to letter case, by a
/// numbered "_ncl1_" suffix; decoding takes such suffixes away again. ':'
/// separates the name space.
class FbxClashRenamingStrategy : public FbxFbx6NameStrategy {
public:
    FbxClashRenamingStrategy();
    /// True when any name changed; a null scene changes nothing.
    bool EncodeScene(FbxScene* scene) override;
    bool DecodeScene(FbxScene* scene) override;
    /// A name seen before, in any letter case, takes the first one's text
    /// and the next number of its suffix. The second argument is not read.
    bool EncodeName(FbxObjectName* record, bool unused) override;
    /// Removes an "_ncl1_" number (keeping what follows it) or a trailing
    /// number in parentheses, then a letter-case suffix.
    bool DecodeName(FbxObjectName* record) override;
};

/// The clash-suffix removal of DecodeName on a bare name; true when it
/// changed the text.
bool FbxNameRemoveClashSuffix(FbxString& name);

}  // namespace orvan
