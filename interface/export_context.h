// The export context behind the C interface: the one manager and scene the
// host builds through, plus the managers earlier Creates left open.
#pragma once

#include "OrvanFbxExporter.h"
#include "interface/context_state.h"

namespace orvan {

/// Opens a context: banner, IO settings, plug-ins, scene. When the manager or
/// the scene cannot be made the matching line is printed, what was made is
/// destroyed and the context stays closed; the host process is never ended.
void OpenExportContext();
/// Destroys every manager the context ever opened; with `print` the closing
/// line follows (the module's unload hook closes silently).
void CloseExportContext(bool print);
/// Hands `text` (null reads as "") to the host's callback, if there is one,
/// from the module's own copy, so that the host may end the context before it
/// reads the text. False when the callback opened or closed a context: the
/// caller's objects may be gone, so it stops at once with its failure value.
[[nodiscard]] bool CallHost(TextCallback callback, const char* text);
/// The save behind OrvanFbxExporter_Save; the exporter never outlives it.
[[nodiscard]] bool SaveSceneToFile(const char* fileName, int formatIndex, bool embed);

}  // namespace orvan
