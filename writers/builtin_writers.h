#pragma once

namespace orvan {

/// Binds the factory of every writer the kit builds in into the plug-in
/// registry; the one place a writer is listed. Called at start-up by the
/// module's load hook, and by every test and benchmark that links the kit;
/// binding again changes nothing. A format whose writer is not bound here
/// is listed but creates no writer: its export answers "File not created".
void FbxBindBuiltInWriters();

}  // namespace orvan
