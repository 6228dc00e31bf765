#pragma once

#include "core/fbx_string.h"

namespace orvan {

// Path texts are UTF-8 and may use '/' or '\' as separators. Three absolute
// forms are known: a drive ("C:\..."; any ':' makes a path absolute), a
// server name beginning with two equal separators ("\\srv\share" or
// "//srv/share"), and a path beginning with a single '/', which is absolute
// on this system and keeps '/' as its separator. Everything else is
// relative. Cleaned paths of the first two forms and relative cleaned paths
// use '\'. A null text counts as the empty text; a result that cannot be
// formed is the empty text.

/// The text before the last separator of either kind; empty when there is none.
FbxString FbxPathGetDirectory(const char* path);
/// The text behind the last separator (the whole path when there is none),
/// cut at its last '.' unless `keepExtension`.
FbxString FbxPathGetFileName(const char* path, bool keepExtension = true);
/// The text behind the last '.' when that dot lies behind every separator,
/// without the dot; otherwise empty.
FbxString FbxPathGetExtension(const char* path);
/// Removes the extension (from the last '.' behind every separator) and
/// appends `extension` unchanged: the caller supplies the dot.
FbxString FbxPathChangeExtension(const char* path, const char* extension);
/// False for null and for the absolute forms above.
bool FbxPathIsRelative(const char* path);
/// The root in upper case: up to and including the last ':', the server
/// and share of a server path, "/" for a path beginning with one '/', else empty.
FbxString FbxPathGetRoot(const char* path);
/// Drops "." and empty components and resolves "..". An absolute path that
/// climbs above its root gives the empty text, as does a relative path that
/// reduces to nothing.
FbxString FbxPathClean(const char* path);
/// A relative path put behind the current folder, then cleaned.
FbxString FbxPathGetFullPath(const char* path);
/// A relative `name` put behind `folder` with '/' between them (none when the
/// folder ends with a separator, `name` alone when the folder is empty); an
/// absolute `name` replaces the folder. Cleaned when `clean`.
FbxString FbxPathJoin(const char* folder, const char* name, bool clean = true);
/// The path that leads from the folder part of `from` (a folder is meant
/// when it ends with a separator) to `to`, with '/' separators; the absolute
/// `to` when the two have different roots. Components compare without ASCII
/// case, except in paths beginning with one '/', where case matters.
FbxString FbxPathGetRelativePath(const char* from, const char* to);
/// `file` relative to `folder` (a folder is meant when it ends with a
/// separator), cleaned.
FbxString FbxPathGetRelativeFilePath(const char* folder, const char* file);

/// True when the cleaned path exists and is a folder.
bool FbxPathIsDirectory(const char* path);
/// True when a file-status query of the path succeeds (files and folders alike).
bool FbxPathFileExists(const char* path);
/// Creates the folder and every missing parent; true when the folder exists
/// afterwards. The current folder is never changed.
bool FbxPathCreateFolderTree(const char* path);
/// Removes a folder with everything in it, never following a symbolic link
/// out of the tree. Paths shorter than 2 or longer than 1000 bytes are
/// refused, as are sub-folders whose paths would pass 1000 bytes. True when
/// the folder itself was removed.
bool FbxPathRemoveFolderTree(const char* path);
/// False as soon as an entry other than "." and ".." is found; true
/// otherwise, also when the folder cannot be opened.
bool FbxPathIsFolderEmpty(const char* path);

/// The process-wide override when one is set, else the system's folder for
/// temporary files, ending with a separator.
FbxString FbxPathGetTempFolder();
/// Sets the process-wide override; null or empty clears it.
void FbxPathSetTempFolder(const char* folder);
/// A file name in `folder` beginning with `prefix` and followed by random
/// characters, that did not exist when it was made. Another process may take
/// the name before the caller creates it: code that needs the file itself
/// must create it exclusively.
FbxString FbxPathGetTempFileName(const char* folder, const char* prefix);
/// Creates a fresh folder in `folder` (the temporary folder when null or
/// empty) named `prefix` and six characters the system picks, open to its
/// owner only; a name that is taken, also by a link, is never reused. The
/// folder's path, or the empty text when none was made.
FbxString FbxPathCreateUniqueFolder(const char* folder, const char* prefix);
/// The current working folder; empty when the system cannot tell.
FbxString FbxPathGetCurrentFolder();
/// True when the current working folder became `path`.
bool FbxPathSetCurrentFolder(const char* path);
/// The folder of the running executable, ending with '/'; empty when unknown.
FbxString FbxPathGetApplicationFolder();

}  // namespace orvan
