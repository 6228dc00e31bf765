#pragma once

namespace orvan {

class FbxCharacter;
class FbxFieldFile;
class FbxScene;
struct FbxCharacterLink;

// The character blocks that every FBX writer writes alike, each into the
// block that is open.

/// The five single-link blocks ("REFERENCE" ... "RIGHT_HANDFLOOR") and the
/// eleven group blocks ("BASE" ... "PROPS") of a character, each written
/// even when it stays empty.
void FbxWriteCharacterLinkBlocks(FbxFieldFile& file, FbxCharacter* character, const FbxScene* scene);
/// One "LINK" block per element of the character group whose link is
/// written: its node lies in `scene`, or it carries a template name.
void FbxWriteCharacterGroupLinks(FbxFieldFile& file, FbxCharacter* character, int group, const FbxScene* scene);
/// The fields of one link: "NAME", the offsets and "ROTATIONSPACE". The
/// link's record takes the values of its offset properties first, so that
/// after a save the two agree.
void FbxWriteCharacterLinkFields(FbxFieldFile& file, FbxCharacter* character, int nodeId, const FbxScene* scene);
void FbxWriteCharacterRotationSpace(FbxFieldFile& file, const FbxCharacterLink& link);

}  // namespace orvan
