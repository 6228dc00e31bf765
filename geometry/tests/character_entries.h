#pragma once

#include <string>

#include "geometry/character.h"
#include "nodes/node.h"

namespace orvan {
namespace testing {

/// The node's character link entries as "type:id:index" joined by ',';
/// "foreign" when one names another character than `owner`.
inline std::string CharacterEntries(const FbxNode* node, const FbxCharacter* owner) {
    std::string text;
    for (int i = 0; i < node->GetCharacterLinkCount(); ++i) {
        FbxCharacter* character = nullptr;
        int type = -1, id = -1, index = -1;
        if (!node->GetCharacterLink(i, &character, &type, &id, &index)) return "unreadable";
        if (character != owner) return "foreign";
        text += (text.empty() ? "" : ",") + std::to_string(type) + ":" + std::to_string(id) + ":" +
                std::to_string(index);
    }
    return text;
}

}  // namespace testing
}  // namespace orvan
