#pragma once

namespace orvan {

class FbxIOSettings;

/// The bool option at `path` of a writer's settings; `fallback` when there
/// are no settings or they lack the option. The settings stay unchanged.
bool FbxWriterBoolOption(const FbxIOSettings* settings, const char* path, bool fallback);
/// The same for an int option.
int FbxWriterIntOption(const FbxIOSettings* settings, const char* path, int fallback);

/// The options the FBX writers read (FBX 7, FBX 6 and the older FBX 5
/// layout), by path in the IO settings.
namespace fbx_option {
constexpr char kCacheSize[] = "Export|AdvOptGrp|Cache|CacheSize";
constexpr char kAnimation[] = "Export|AdvOptGrp|Fbx|Animation";
constexpr char kCharacter[] = "Export|AdvOptGrp|Fbx|Character";
constexpr char kCollapse[] = "Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS";
constexpr char kCompress[] = "Export|AdvOptGrp|Fbx|Compress_Arrays";
constexpr char kCompressLevel[] = "Export|AdvOptGrp|Fbx|Compress_Level";
constexpr char kCompressMinSize[] = "Export|AdvOptGrp|Fbx|Compress_Minsize";
constexpr char kConstraint[] = "Export|AdvOptGrp|Fbx|Constraint";
constexpr char kEmbedded[] = "Export|AdvOptGrp|Fbx|EMBEDDED";
constexpr char kGlobalSettings[] = "Export|AdvOptGrp|Fbx|Global_Settings";
constexpr char kGobo[] = "Export|AdvOptGrp|Fbx|Gobo";
constexpr char kMaterial[] = "Export|AdvOptGrp|Fbx|Material";
constexpr char kModel[] = "Export|AdvOptGrp|Fbx|Model";
constexpr char kPassword[] = "Export|AdvOptGrp|Fbx|Password";
constexpr char kPasswordEnable[] = "Export|AdvOptGrp|Fbx|Password_Enable";
constexpr char kPivot[] = "Export|AdvOptGrp|Fbx|Pivot";
constexpr char kShape[] = "Export|AdvOptGrp|Fbx|Shape";
constexpr char kSkipped[] = "Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties";
constexpr char kTemplate[] = "Export|AdvOptGrp|Fbx|Template";
constexpr char kTexture[] = "Export|AdvOptGrp|Fbx|Texture";
}  // namespace fbx_option

}  // namespace orvan
