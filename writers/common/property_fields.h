
#include "writers/common/chunk_sources.h"
#pragma once

#include <cstdint>

namespace orvan {

class FbxChunkSource;
class FbxFieldFile;
class FbxObject;
class FbxProperty;
class FbxStatus;

// The parts of a property entry that every FBX writer writes the same way,
// whatever its entry looks like around them ("P" in FBX 7 files, "Property"
// in FBX 6 files), and the array and raw-data writers of the object writers.

/// The type name a property is written with: its data type's own name when
/// it is animatable, else the name the IO table gives its data type.
const char* FbxPropertyTypeName(const FbxProperty& property);

/// Whether `referenced` (an object's referenced object; null gives false)
/// holds a property of the same name and type whose value equals that of
/// `property`: a property the reference supplies needs no entry.
bool FbxEqualsReferencedProperty(const FbxObject* referenced, const FbxProperty& property);

/// Appends the flag letters "A", "+", "U" and "H" of `flags` at `out` (room
/// for four) and moves `out` past them; "+" counts only with "A".
void FbxAppendPropertyFlagLetters(char*& out, uint32_t flags);

/// The property's value as values of the open field, by its type code: for
/// an animatable user property of a kind with limits the minimum and the
/// maximum follow, computed for this write (the value itself for both when
/// neither limit is set) and never stored on the property; a user
/// enumeration adds its entries joined by "~"; a blob its size and a block
/// of "BinaryData" pieces. Nothing for codes without a value.
void FbxWritePropertyValue(FbxFieldFile& file, FbxStatus& status, const FbxProperty& property);

/// The total byte count of the source as a value of the open field, then a
/// block with one "BinaryData" field of raw pieces of at most the file's
/// raw size. False, with the status set, when the source cannot tell its
/// size or gives fewer bytes than it announced.
bool FbxWriteBinaryData(FbxFieldFile& file, FbxStatus& status, FbxChunkSource& source);


}  // namespace orvan
