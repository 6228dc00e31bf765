// "Model" objects: every node of the written document, with its properties
// and the two display fields older files carried.
#include "writers/fbx7/writer_fbx7_impl.h"

#include <cstdint>

#include "core/alloc.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/object.h"
#include "scene/document.h"
#include "scene/scene.h"
#include "writers/fbx7/collectors.h"

namespace orvan {

bool FbxWriter7Impl::WriteModels(FbxDocument* document, bool useDocumentLoop) {
    if (useDocumentLoop) return WriteNodes(document);
    if (!document) return true;
    const FbxObject* rootNode = nullptr;
    if (document->GetClassId().Is(FbxScene::ClassId))
        rootNode = static_cast<FbxScene*>(document)->GetRootNode();
    FbxObjectDepthList nodes;
    if (!FbxCollectObjectsByDepthExcept(document, nodes, rootNode) && mStatus && !mStatus->Error())
        mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    // Unlike the loop of other documents, the scene's writes the nodes
    // without their save flag too.
    for (int i = 0; i < nodes.GetCount() && !mCancelled; ++i)
        if (FbxNode* node = FbxCast<FbxNode>(nodes[i].mObject)) WriteModel(node);
    return true;
}

void FbxWriter7Impl::WriteModel(FbxNode* node) {
    if (!node) return;
    const char* typeName = node->GetTypeName();
    // A refused header (a reference whose object has no reference name)
    // writes nothing, and the model is left out whole.
    if (!WriteObjectHeader(node, "Model", typeName ? typeName : "Null")) return;
    mFieldFile->FieldWriteBlockBegin();
    WriteModelContent(node);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

void FbxWriter7Impl::WriteModelContent(FbxNode* node) {
    mFieldFile->FieldWriteNamedInt("Version", 232);
    // The pivot set is copied into the properties first: the only change a
    // model makes to the scene. That copy cannot report a failed allocation,
    // which may leave a value other than the node's, so any failure in it
    // fails the save.
    const uint64_t failures = FbxAllocationFailureCount();
    WritePropertiesWithProgress(node);
    ReportRefusedAllocations(failures);
    WriteModelShading(node);
    WriteModelCulling(node);
}

void FbxWriter7Impl::WriteModelShading(FbxNode* node) {
    // Hard shading (0) and unknown modes write no field.
    static const char kShading[] = {0, 'W', 'F', 'Y', 'T', 'U'};
    const int mode = node->GetShadingMode();
    if (mode > 0 && mode < static_cast<int>(sizeof(kShading)))
        mFieldFile->FieldWriteNamedChar("Shading", kShading[mode]);
}

void FbxWriter7Impl::WriteModelCulling(FbxNode* node) {
    const char* text = "CullingOff";
    switch (node->GetCullingType()) {
        case FbxNode::eCullingOnCCW:
            text = "CullingOnCCW";
            break;
        case FbxNode::eCullingOnCW:
            text = "CullingOnCW";
            break;
        default:
            break;
    }
    mFieldFile->FieldWriteNamedString("Culling", text);
}

}  // namespace orvan
