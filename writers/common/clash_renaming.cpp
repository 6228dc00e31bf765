// The clash renaming of the older FBX layout.
#include "writers/common/clash_renaming.h"

#include "io/name_strategy.h"

namespace orvan {

namespace {

bool Fbx5IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Set before any name is recorded, so that "Arm" and "arm" count as the same name.
FbxClashRenamingStrategy::FbxClashRenamingStrategy() { mNames.SetCaseSensitive(false); }

bool FbxClashRenamingStrategy::EncodeScene(FbxScene* scene) { return RenameScene(scene, false, false); }

bool FbxClashRenamingStrategy::DecodeScene(FbxScene* scene) { return RenameScene(scene, true, false); }

bool FbxClashRenamingStrategy::EncodeName(FbxObjectName* record, bool) {
    // The scene-name rule of the FBX 6 strategy does not apply here.
    return FbxFbx6NameStrategy::EncodeName(record, true);
}

bool FbxNameRemoveClashSuffix(FbxString& name) {
    const int at = name.FindText("_ncl1_");
    if (at >= 0) {
        // Skips the six characters of the marker, then its digits: "Arm_ncl1_12_L" has the marker
        // at 3, the digits end at 11, and "Arm_L" remains.
        int end = at + 6;
        while (end < name.GetLen() && Fbx5IsDigit(name[end])) ++end;
        FbxString kept = name.Left(at);
        kept.AppendString(name.MidToEnd(end));
        name = kept;
        return true;
    }
    const int length = name.GetLen();
    const int open = name.ReverseFindChar('(');
    // At least one digit must stand between the parentheses: "Arm(2)" passes and becomes "Arm",
    // while "Arm()" is left alone because its '(' at 3 lies beyond 5 - 3.
    if (length < 3 || name[length - 1] != ')' || open < 0 || open > length - 3) return false;
    for (int i = open + 1; i < length - 1; ++i)
        if (!Fbx5IsDigit(name[i])) return false;
    name = name.Left(open);
    return true;
}

bool FbxClashRenamingStrategy::DecodeName(FbxObjectName* record) {
    if (!record) return false;
    FbxString name(record->GetName());
    const bool removed = FbxNameRemoveClashSuffix(name);
    // Runs on the text left by the clash removal, whether or not that changed anything, so one
    // call can take off both suffixes.
    const bool decoded = FbxNameDecodeCaseSuffix(name);
    if (removed || decoded) record->SetName(name.Buffer());
    return removed || decoded;
}

}  // namespace orvan
