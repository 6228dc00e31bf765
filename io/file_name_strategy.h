#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/object_name_record.h"
#include "io/name_strategy.h"

namespace orvan {

class FbxScene;

/// Makes object names unique before a writer whose files identify objects
/// by name writes a scene. Holds the namespace separator and every name used
/// during its life, so one strategy spans one whole save.
class FbxFileNameStrategy {
public:
    explicit FbxFileNameStrategy(int32_t separator);
    FbxFileNameStrategy(const FbxFileNameStrategy&) = delete;
    FbxFileNameStrategy& operator=(const FbxFileNameStrategy&) = delete;
    virtual ~FbxFileNameStrategy();

    /// The reading direction; this kit only writes.
    virtual bool DecodeScene(FbxScene* scene) = 0;
    /// Renames the scene's objects; true when any name changed.
    virtual bool EncodeScene(FbxScene* scene) = 0;
    virtual bool DecodeName(FbxObjectName* record) = 0;
    /// Renames one record; true when its name changed.
    virtual bool EncodeName(FbxObjectName* record, bool skipSceneNameTest) = 0;
    /// Forgets every name used so far.
    virtual void ClearNames();

    int32_t GetSeparator() const { return mSeparator; }

protected:
    /// Encodes (or decodes) the name of every object of the class groups in
    /// the scene, in group order then scene order, and sets the object's
    /// name and name space from the record; true when any name changed.
    bool RenameScene(FbxScene* scene, bool decode, bool keepShapeNames);

    int32_t mSeparator;
    // Name text -> FbxNameCount*, compared byte for byte; the records live
    // in mCounts.
    FbxNameValueMap mNames{true};
    FbxNameBlocks mCounts;
};

/// The strategy of the FBX 6 writer: ":" separates namespaces, names are
/// unique across every class group, and an object named like "scene" always
/// gets a suffix from a process-wide counter.
class FbxFbx6NameStrategy : public FbxFileNameStrategy {
public:
    FbxFbx6NameStrategy();
    /// Nothing to read back: answers false and changes nothing.
    bool DecodeScene(FbxScene* scene) override;
    /// A null scene changes nothing and answers false. Shapes keep their
    /// names.
    bool EncodeScene(FbxScene* scene) override;
    bool DecodeName(FbxObjectName* record) override;
    /// A null record changes nothing and answers false.
    bool EncodeName(FbxObjectName* record, bool skipSceneNameTest) override;
};

/// Appends "_ncl1_" and the decimal text of `n`; answers true.
bool FbxNameAppendClashSuffix(FbxString& name, int n);

/// Writes every character a file may not carry in a name as "FBXASC" and
/// three decimal digits (byte mode) or "FBXCHR" and five upper-case
/// hexadecimal digits of its UTF-16 unit. ASCII letters and digits, and the
/// `allowed` characters, pass; with `firstMustBeLetter` the first character
/// passes only as a letter (any alphabet in UTF-16 mode) or, outside ASCII
/// in byte mode never, as an allowed one. True when something was escaped;
/// otherwise, and for a name that is not valid UTF-8 in UTF-16 mode, the
/// name stays as it is.
bool FbxNameEscape(FbxString& name, bool firstMustBeLetter, const char* allowed, bool byteMode);
/// Byte mode of FbxNameEscape.
bool FbxNameEscapeBytes(FbxString& name, bool firstMustBeLetter, const char* allowed);
/// Turns the codes of one prefix back into characters: "FBXASC" when the
/// name holds it, else "FBXCHR". Codes that would not give a character (a
/// zero byte, a byte value above 255, a lone surrogate) stay as written.
/// True when a prefix was found.
bool FbxNameUnescape(FbxString& name);

}  // namespace orvan
