/*
 * Supplies the steps a text-format save shares, from creating the target to judging the result,
 * plus lookups for properties, indices and nodes. CheckDocument stores the allocation-failure
 * count and FinishWrite compares against it, so the first must run before the second. Output goes
 * through mOutput, which CreateTarget resets before it opens a new target. Names changed by
 * RenameScene stay recorded in mSceneChanges until they are restored.
 */
#include "writers/text/text_writer.h"

#include "core/alloc.h"
#include "core/path.h"
#include "geometry/layer_element_array.h"
#include "geometry/mesh.h"
#include "io/name_strategy.h"
#include "io/status.h"
#include "object/data_type.h"
#include "object/object.h"
#include "nodes/node.h"
#include "object/property.h"
#include "scene/scene.h"
#include "writers/common/mesh_checks.h"

namespace orvan {

bool FbxTextWriter::OpenOutput(FbxWriterOutput& output, const char* path) {
    return output.Open(mOutput, path);
}

// Failure is signalled by an empty string, so the cleaned path doubles as the success value.
FbxString FbxTextWriter::CreateTarget(FbxWriterOutput& output, const char* path, bool makeFolders) {
    mOutput.Abandon();
    const uint64_t failures = FbxAllocationFailureCount();
    FbxString cleaned = FbxPathClean(path);
    const FbxString folder = FbxPathGetDirectory(cleaned);
    // A path cut short by a refused allocation would name another file.
    if (FbxAllocationFailureCount() != failures) {
        Fail(FbxStatus::InsufficientMemory, "Out of memory");
        return FbxString();
    }
    if (makeFolders) (void)mOutput.CreateFolders(folder);  // a missing folder fails the open below
    // The empty test comes first, so OpenOutput is not called for a path that cleaned down to
    // nothing.
    if (cleaned.IsEmpty() || !OpenOutput(output, cleaned)) {
        FbxWriterSetCreateFailed(mStatus, mOutput, cleaned, "File not opened");
        // The folders made for it go with the save.
        mOutput.Abandon();
        return FbxString();
    }
    return cleaned;
}

// The constant false lets callers report and return in one statement. Passing the text through
// "%s" keeps a percent sign in it from being read as a format directive.
bool FbxTextWriter::Fail(int code, const char* text) {
    if (mStatus) mStatus->SetCode(code, "%s", text);
    return false;
}

FbxScene* FbxTextWriter::CheckDocument(FbxDocument* document, bool fileOpen) {
    // Taken before any check, so refusals during the mesh check below count against this save too.
    mFailuresAtStart = FbxAllocationFailureCount();
    if (!document) {
        Fail(FbxStatus::UnknownError, "Invalid document handle");
        return nullptr;
    }
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) {
        Fail(FbxStatus::UnknownError, "Document not supported");
        return nullptr;
    }
    // Lines written to no file would make a save that wrote nothing a success.
    if (!fileOpen) {
        Fail(FbxStatus::UnknownError, "File not opened");
        return nullptr;
    }
    if (!FbxMeshPointsChecked(*scene, mStatus)) return nullptr;
    return scene;
}

bool FbxTextWriter::RenameScene(FbxScene& scene) {
    if (FbxRenameKeepingChanges(scene, 3, mSceneChanges)) return true;
    RestoreScene();
    return Fail(FbxStatus::InsufficientMemory, "Out of memory");
}

// The order sets which error is reported: one already in the status wins, then a refused
// allocation, and only then a plain failed write.
bool FbxTextWriter::FinishWrite(bool written) {
    if (mStatus && mStatus->Error()) return false;
    // A text or a record lost to a refused allocation leaves a file that
    // only looks whole.
    if (FbxAllocationFailureCount() != mFailuresAtStart)
        return Fail(FbxStatus::InsufficientMemory, "Out of memory");
    if (!written) return Fail(FbxStatus::UnknownError, "File not written");
    return true;
}

// On false, `value` is left untouched, so a caller can preload its default.
bool FbxTextFindNumber(const FbxObject* object, const char* name, double& value) {
    const FbxProperty property = object ? object->FindProperty(name) : FbxProperty();
    if (!property.IsValid() || property.GetPropertyDataType().GetType() != kFbxTypeNumber) return false;
    value = property.Get<double>();
    return true;
}

bool FbxTextScaledColor(const FbxObject* object, const char* colorName, const char* factorName,
                        double rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = 0.0;
    const FbxProperty color = object ? object->FindProperty(colorName) : FbxProperty();
    if (!color.IsValid() || color.GetPropertyDataType().GetType() != kFbxTypeVector) return false;
    const FbxDouble3 value = color.Get<FbxDouble3>();
    // Stays 1 when the factor property is missing. A colour of (0.8, 0.4, 0.2) with factor 0.5
    // gives (0.4, 0.2, 0.1).
    double factor = 1.0;
    (void)FbxTextFindNumber(object, factorName, factor);
    for (int c = 0; c < 3; ++c) rgb[c] = value[c] * factor;
    return true;
}

FbxString FbxTextLineSafe(const char* text) {
    FbxString safe(text ? text : "");
    for (int i = 0; i < safe.GetLen(); ++i) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass the `< 0x20` test,
        // so UTF-8 text would be overwritten without this cast.
        const unsigned char c = static_cast<unsigned char>(safe[i]);
        if (c < 0x20 || c == 0x7F) safe[i] = '_';
    }
    return safe;
}

int FbxTextIndexAt(FbxLayerElementArrayTemplate<int>* indices, int index) {
    if (!indices || index < 0 || index >= indices->RawCount()) return -1;
    return indices->GetAt(index);
}

FbxMesh* FbxTextMeshOf(FbxNode* node) {
    FbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    if (!attribute || attribute->GetAttributeType() != eFbxAttributeMesh) return nullptr;
    return FbxCast<FbxMesh>(attribute);
}

bool FbxTextListNodes(FbxNode* root, bool withRoot, const int* types, int typeCount, FbxArray<FbxNode*>& listed,
                      int& walked) {
    listed.Clear();
    walked = 0;
    return FbxWalkUnchangingSubtree(
        root,
        [&](FbxNode* node, int) {
            // An excluded root is neither listed nor counted in `walked`, but its children are
            // still visited.
            if (node == root && !withRoot) return FbxWalkStep::eInto;
            ++walked;
            const FbxNodeAttribute* attribute = node->GetNodeAttribute();
            const int type = attribute ? attribute->GetAttributeType() : -1;
            // Testing `attribute` keeps the placeholder -1 from matching an entry in `types`.
            // Returning at the first match lists a node once even if `types` repeats a value.
            for (int i = 0; attribute && i < typeCount; ++i)
                if (types[i] == type) return listed.Add(node) < 0 ? FbxWalkStep::eStop : FbxWalkStep::eInto;
            return FbxWalkStep::eInto;
        },
        [](FbxNode*, int) {});
}

}  // namespace orvan
