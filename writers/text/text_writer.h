#pragma once

#include <cstdint>

#include "io/writer.h"
#include "writers/common/scene_changes.h"
#include "writers/common/surface_mesh.h"
#include "writers/common/writer_output.h"

namespace orvan {

class FbxDocument;
class FbxMesh;
class FbxNode;
class FbxManager;
class FbxObject;
class FbxScene;
class FbxStatus;
template <typename T>
class FbxLayerElementArrayTemplate;

/// What the OBJ and DXF writers share: the checks that open a Write, the one
/// function through which they create every file, the renaming they prepare
/// the scene with (recorded, and taken back before Write returns), and the
/// rule that ends a Write. Both report through the status with code 1.
class FbxTextWriter : public FbxWriter {
public:
    FbxTextWriter(FbxManager* manager, int writerId, FbxStatus* status)
        : FbxWriter(manager, writerId, status) {}
    /// Nothing: the IO settings declare the options themselves.
    void GetWriteOptions() override {}

protected:
    /// The one place these writers create a file (a target, a material
    /// library, a texture copy), as one file of the save (mOutput), which
    /// FileCommit commits whole; false when it cannot be created. Tests open
    /// streams in its place.
    virtual bool OpenOutput(FbxWriterOutput& output, const char* path);
    /// Starts a save on `path` (cleaned): a save still pending is abandoned,
    /// the missing folders are made as the save's own, and `output` is opened
    /// on the file. The cleaned path, or empty with the status set: code 2
    /// "Out of memory", "Unable to create file <path>" for a target that is
    /// not the save's to replace, else "File not opened".
    FbxString CreateTarget(FbxWriterOutput& output, const char* path, bool makeFolders);

    /// Step 1 of every Write: code 1 "Invalid document handle" for null,
    /// "Document not supported" for a document that is not a scene, "File not
    /// opened" when `fileOpen` is false. The scene, else null. It starts the
    /// count of refused allocations FinishWrite looks at.
    FbxScene* CheckDocument(FbxDocument* document, bool fileOpen);
    /// Renames the scene's objects in renaming mode 3, each changed name
    /// recorded; false with "Out of memory", nothing renamed, when the record
    /// cannot be made.
    bool RenameScene(FbxScene& scene);
    /// Puts back every name RenameScene changed.
    void RestoreScene() { mSceneChanges.Restore(); }
    /// The end of a Write that ran to its end: false with code 2 "Out of
    /// memory" when an allocation was refused since CheckDocument (a part may
    /// be missing), with code 1 "File not written" when `written` is false;
    /// an error already in the status is kept.
    bool FinishWrite(bool written);
    /// Code `code` with `text`; false.
    bool Fail(int code, const char* text);

private:
    FbxWriterSceneChanges mSceneChanges;
    uint64_t mFailuresAtStart = 0;
};

/// The value of the number property `name` of `object`; false when it has
/// none of that type.
bool FbxTextFindNumber(const FbxObject* object, const char* name, double& value);
/// The three-number property `colorName` of `object`, each channel times the
/// number property `factorName` (1 when that is missing); false, and black,
/// when there is no such colour.
bool FbxTextScaledColor(const FbxObject* object, const char* colorName, const char* factorName,
                        double rgb[3]);

/// `text` with every control character (a line feed, a carriage return, a
/// tab, ...) replaced by "_", as the renaming replaces them in object names:
/// a name or a file name written on a line of a text format can then never
/// end that line or start another.
FbxString FbxTextLineSafe(const char* text);

/// Entry `index` of an index array; -1 outside it (the array's own lookup
/// would answer 0 there, naming the first object).
int FbxTextIndexAt(FbxLayerElementArrayTemplate<int>* indices, int index);
/// The node's mesh; null when its attribute is none or another kind.
FbxMesh* FbxTextMeshOf(FbxNode* node);

/// The nodes of the tree of `root` (with `root` itself when `withRoot`)
/// whose attribute is of one of the `typeCount` attribute types in `types`,
/// in the order of a depth-first walk (a node before its children, the
/// children in order); `walked` counts every node of the walk. One walk
/// without recursion: a deep chain does not exhaust the stack, and the
/// passes of a save over the nodes it writes read the links of the other
/// nodes only once. False when memory runs out.
bool FbxTextListNodes(FbxNode* root, bool withRoot, const int* types, int typeCount, FbxArray<FbxNode*>& listed,
                      int& walked);

/// Writes the node's mesh, or the triangles of its NURBS or patch, through
/// `write(node, mesh)` (false when it fails); answers false when the writing
/// or the triangulation failed, and sets `none` for a node with neither.
template <class Write>
bool FbxTextWriteNodeMesh(FbxManager* manager, FbxNode* node, bool& none, Write&& write) {
    none = false;
    if (FbxMesh* mesh = FbxTextMeshOf(node)) return write(node, mesh);
    if (!FbxWriterSurfaceMesh::IsSurfaceNode(node)) {
        none = true;
        return true;
    }
    FbxWriterSurfaceMesh surface;
    if (!surface.Make(manager, node)) return false;
    return !surface.GetMesh() || write(node, surface.GetMesh());
}

}  // namespace orvan
