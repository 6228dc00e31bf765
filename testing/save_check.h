#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvan {

class FbxIOSettings;
class FbxScene;
class FbxStream;

namespace testing {

/// Builds the check's fixture in an empty scene: a few objects of each kind
/// the writers' preparations change (a mesh with a direct material element,
/// a material with a file texture on its colour, a blend shape whose weight
/// is animated, an area light with animated angles, a line, a procedural
/// texture, a position constraint, a character). Answers "" or what could
/// not be made.
std::string BuildSaveCheckScene(FbxScene& scene);

/// A change a save makes to the scene for good, by the writer's design,
/// which the check allows in the first save: every line of that save's
/// difference (DumpDifference) must hold one of the `marks` of a listed
/// change. A change that `recurs` (the path of the last save) is allowed in
/// every save.
struct KeptChange {
    const char* name;
    const char* reason;
    std::vector<std::string> marks;
    bool recurs = false;
};

/// One save of `scene` to the file `path` or, with `stream`, to that stream:
/// true when it succeeded, else false with the status text in `error`.
using SaveCheckSave = std::function<bool(FbxScene& scene, const std::string& path, FbxStream* stream,
                                         std::string& error)>;

/// One way of saving a scene: the registry's format index and the file
/// version to ask for (null or empty: the writer's default).
struct SaveCheckFormat {
    int format = 0;
    const char* version = nullptr;
    /// Whether two good saves of the same scene give the same bytes (with
    /// the writer's clock fixed by the caller).
    bool sameBytes = true;
    /// The IO settings the saves use, which the dump covers with the scene;
    /// null: settings of the check's own, passed to every exporter (a save
    /// of the caller's own should use these too).
    FbxIOSettings* settings = nullptr;
};

/// Which failures the check injects into the saves after the first. A sweep
/// counts the writes or allocations of a good save and fails, in one save
/// each, every one of the first sixteen, thirty-two spread evenly over the
/// rest, every one of the last four, and one past the last (which fails
/// nothing): about fifty saves, seconds under the sanitizers.
enum class SaveSweep {
    /// Only good saves.
    eNone,
    /// Saves to a caller's stream whose N-th write fails, and every one
    /// after it.
    eWrites,
    /// Saves over the file a good save left under the target's name, with
    /// the N-th allocation failing.
    eAllocations,
    /// For writers without streams: saves over those files in a child
    /// process whose files may not grow past N - 1 bytes, so that every write
    /// from the N-th byte of any file of the save on fails (POSIX only; steps
    /// over the bytes of the largest file of a good save).
    eFileWrites,
};

/// The check every format writer's tests run: the scene must come out of a
/// save as it went in, whatever the save's outcome. `scene` is saved once
/// (its only changes then being `kept` ones), then again as the sweep says;
/// after each save the dump of the scene and of the IO settings must equal
/// the one after the first. A good save answers true and changes no file of
/// `folder` but those it writes; a failed one answers false and leaves every
/// file of `folder` and its subfolders as it was, byte for byte and name for
/// name: the saves after the first run over the files the first one left
/// there (a target with its side files). `folder` must hold only what the
/// caller put there for the save. Answers "" or the faults, one a line (the
/// first few of each kind, with a count).
/// With `save`, each save is that one (the writer's own, with the caller's IO
/// settings, for a writer the exporter hands no stream) in place of the
/// exporter's.
std::string CheckSaveLeavesScene(FbxScene& scene, const SaveCheckFormat& format, SaveSweep sweep,
                                 const std::vector<KeptChange>& kept, const std::string& folder,
                                 const SaveCheckSave& save = {});

}  // namespace testing
}  // namespace orvan
