#include "io/writer.h"

#include <cstring>

#include "core/fbx_array.h"
#include "io/io_plugin_registry.h"
#include "io/status.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/plugin.h"
#include "scene/scene.h"

namespace orvan {

FbxWriter::FbxWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : mStatus(status),
      mManager(manager),
      mResamplingRate(0.0),
      mExportMode(0),
      mWriterId(writerId),
      mIOSettings(nullptr) {}

FbxWriter::~FbxWriter() = default;

bool FbxWriter::FileCreateStream(FbxStream*, void*) { return false; }

bool FbxWriter::FileCommit() {
    if (!mOutput.IsPending() || mOutput.Commit()) return true;
    if (mStatus && !mStatus->Error()) mStatus->SetCode(FbxStatus::UnknownError, "File not written");
    return false;
}

bool FbxWriterPartFailed(FbxStatus& status, bool writeFailed, const char* writeFailedText) {
    if (!status.Error()) return false;
    if (writeFailed) status.SetCode(FbxStatus::UnknownError, "%s", writeFailedText);
    return true;
}

void FbxWriter::WriteObjectProperties(FbxObject*) {}

FbxNode* FbxWriter::FindChainEndNode(FbxScene& scene) {
    FbxNode* node = scene.GetRootNode();
    if (!node) return nullptr;
    while (node->GetChildCount() == 1) {
        node = node->GetChild(0);
        if (node->GetFlag08()) return node;
    }
    return nullptr;
}

namespace {

// A blank or a control character (tab, line feed, carriage return, ...)
// would end a name or a line of a line-oriented file, and a brace would open
// or close a block.
bool BreaksMotionText(const char* name) {
    for (const char* c = name; c && *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u <= 0x20 || u == 0x7F || u == '{' || u == '}') return true;
    }
    return false;
}

}  // namespace

bool FbxWriter::CheckNodeNamesForSpaces(FbxNode* node, FbxString& message) {
    bool clean = true;
    // Without recursion, so that a deep chain cannot exhaust the stack. A walk
    // cut short by memory leaves the names after it unseen: the writers count
    // the failed allocation against the save.
    (void)FbxVisitSubtree(node, [&](FbxNode* visited) {
        const char* name = visited->GetName();
        if (!BreaksMotionText(name)) return true;
        message += "\n    ";
        message += name;
        clean = false;
        return true;
    });
    return clean;
}

void FbxWriter::SetProgressHandler(FbxProgress*) {}

bool FbxWriter::SupportsStreams() const { return false; }

bool FbxWriter::SetFileExportVersion(FbxString version) {
    mFileVersion = version;
    return true;
}

bool FbxWriter::IsBuiltIn() const {
    if (!mManager) return true;
    const FbxIOPluginRegistry* registry = mManager->GetIOPluginRegistry();
    return !registry || registry->WriterIsBuiltIn(mWriterId);
}

void FbxWriter::PluginsWriteBegin(FbxDocument* document) {
    if (!mManager) return;
    FbxArray<FbxPlugin*> plugins;
    mManager->CollectPlugins(plugins);
    for (int i = 0; i < plugins.GetCount(); ++i) plugins[i]->WriteBegin(document);
}

void FbxWriter::PluginsWriteEnd(FbxDocument* document) {
    if (!mManager) return;
    FbxArray<FbxPlugin*> plugins;
    mManager->CollectPlugins(plugins);
    for (int i = 0; i < plugins.GetCount(); ++i) plugins[i]->WriteEnd(document);
}

int64_t FbxWriter::GetObjectFileId(const FbxObject*) { return 0; }

}  // namespace orvan
