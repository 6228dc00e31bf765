#pragma once

namespace orvan {

class FbxFieldFile;
class FbxIOSettings;
class FbxManager;
class FbxScene;
class FbxStatus;

/// Who nests a write in the older FBX 5 layout: the FBX 6 and FBX 7 writers
/// set the file's legacy-layout flag around it and put "EMBEDDED" back; the
/// older layout's own writer does neither (its files have the flag, and
/// "EMBEDDED" is already off while it runs).
enum class FbxOlderLayoutCaller { eNewerLayout, eOlderLayout };

/// Writes `scene` into the block open in `file`, in the older layout, with a
/// temporary exporter of `manager` holding `settings`: the eight content
/// options and "EMBEDDED" are off during the write and put back after it (an
/// option the settings lack is neither read as on nor created). A false
/// nested write also fails the caller's save: its reason goes into `status`
/// unless that already holds an error.
[[nodiscard]] bool FbxWriteOlderLayoutScene(FbxManager* manager, FbxIOSettings* settings, FbxStatus& status,
                                            FbxScene* scene, FbxFieldFile& file, FbxOlderLayoutCaller caller);

}  // namespace orvan
