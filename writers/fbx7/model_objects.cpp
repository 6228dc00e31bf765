// "Model" objects: every node of the written document, with its properties
// and the two display fields older files carried.
#include "writers/fbx7/writer_fbx7.h"

#include "core/fbx_array.h"
#include "io/fbx/field_file.h"
#include "io/progress.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/object.h"
#include "scene/document.h"
#include "scene/scene.h"

namespace orvan {

namespace {

// Until the writer's shared collectors land, the model loop gathers its
// nodes here: by reference depth, ascending, stable.
struct NodeAtDepth {
    FbxObject* mObject;
    int mDepth;
};

// A chain of references longer than this is taken as broken (a cycle) and
// ends the count, so a damaged graph cannot hold the writer in a loop.
constexpr int kMaxReferenceDepth = 1 << 16;
// Sub-documents nest this deep at most, for the same reason.
constexpr int kMaxDocumentNesting = 1000;

int ReferenceDepth(const FbxObject* object) {
    int depth = 0;
    for (const FbxObject* r = object->GetReferencedObject(); r && depth < kMaxReferenceDepth;
         r = r->GetReferencedObject())
        ++depth;
    return depth;
}

void AddByDepth(FbxArray<NodeAtDepth>& list, FbxObject* object, FbxStatus* status) {
    const int depth = ReferenceDepth(object);
    // Walking from the end keeps objects of equal depth in the order met.
    int at = list.GetCount();
    while (at > 0 && list[at - 1].mDepth > depth) --at;
    if (list.InsertAt(at, NodeAtDepth{object, depth}) < 0 && status && !status->Error())
        status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

void CollectNodes(FbxDocument* document, FbxArray<NodeAtDepth>& list, const FbxObject* except,
                  FbxStatus* status, int level) {
    if (!document || level > kMaxDocumentNesting) return;
    const FbxProperty& root = document->GetRootProperty();
    const int count = root.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        FbxObject* object = root.GetSrcObject(i);
        if (object && object != except && object->GetClassId().Is(FbxNode::ClassId))
            AddByDepth(list, object, status);
    }
    for (int i = 0; i < count; ++i) {
        FbxObject* object = root.GetSrcObject(i);
        if (object && object != document && object->GetClassId().Is(FbxDocument::ClassId))
            CollectNodes(static_cast<FbxDocument*>(object), list, except, status, level + 1);
    }
}

}  // namespace

bool FbxWriter7Impl::WriteModels(FbxDocument* document, bool useDocumentLoop) {
    if (useDocumentLoop && (mCancelled || !document)) return false;
    if (!document) return true;
    FbxArray<NodeAtDepth> nodes;
    const FbxObject* except = nullptr;
    if (!useDocumentLoop && document->GetClassId().Is(FbxScene::ClassId))
        except = static_cast<FbxScene*>(document)->GetRootNode();
    CollectNodes(document, nodes, except, mStatus, 0);
    for (int i = 0; i < nodes.GetCount() && !mCancelled; ++i) {
        FbxNode* node = FbxCast<FbxNode>(nodes[i].mObject);
        if (!node) continue;
        // The scene's own loop writes unsavable nodes too; only the loop of
        // other documents asks for the save flag.
        if (useDocumentLoop && !node->GetObjectFlags(FbxObject::kSavable)) continue;
        WriteModel(node);
    }
    return true;
}

bool FbxWriter7Impl::WriteModel(FbxNode* node) {
    if (!node) return true;
    const char* typeName = node->GetTypeName();
    // A refused header has still begun the field (a reference without a
    // name in the reference list), so the block goes on to keep it whole.
    (void)WriteObjectHeader(node, "Model", typeName ? typeName : "Null");
    mFieldFile->FieldWriteBlockBegin();
    WriteModelContent(node);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteModelContent(FbxNode* node) {
    mFieldFile->FieldWriteNamedInt("Version", 232);
    node->UpdatePropertiesFromPivotSet();
    if (mProgress && !mProgressSuspended) {
        mProgress->Update(1.0f, node->GetName());
        mCancelled = mProgress->IsCanceled();
    }
    WriteProperties(node);
    WriteModelShading(node);
    WriteModelCulling(node);
    return true;
}

bool FbxWriter7Impl::WriteModelShading(FbxNode* node) {
    // Hard shading (0) and unknown modes write no field.
    static const char kShading[] = {0, 'W', 'F', 'Y', 'T', 'U'};
    const int mode = node->GetShadingMode();
    if (mode > 0 && mode < static_cast<int>(sizeof(kShading))) mFieldFile->FieldWriteNamedChar("Shading", kShading[mode]);
    return true;
}

bool FbxWriter7Impl::WriteModelCulling(FbxNode* node) {
    const char* text = "CullingOff";
    switch (node->GetCullingType()) {
        case FbxNode::eCullingOnCCW: text = "CullingOnCCW"; break;
        case FbxNode::eCullingOnCW: text = "CullingOnCW"; break;
        default: break;
    }
    mFieldFile->FieldWriteNamedString("Culling", text);
    return true;
}

}  // namespace orvan
