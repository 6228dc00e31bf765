// What the export context and the handle tables share: the context's manager
// and scene (kept by export_context.cpp), which every handle is checked
// against, and the forgetting of handles when a context closes (done by
// handles.cpp). Neither file includes the other's header.
#pragma once

namespace orvan {

class FbxManager;
class FbxScene;

/// The open context's manager and scene; both null while no context is open.
FbxManager* ExportContextManager();
FbxScene* ExportContextScene();

/// Forgets every handle of the context (Destroy, a second Create).
void ForgetContextHandles();
/// Forgets the node lists and status objects too; only when the module is
/// unloaded, since the host keeps them across contexts.
void ForgetProcessHandles();

}  // namespace orvan
