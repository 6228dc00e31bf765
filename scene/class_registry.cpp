/*
 * Turns a fixed table of built-in classes into class records and keeps the registries that find
 * them by name or by FBX type. Subsystems first bind an allocator and a static id to their rows;
 * RegisterClasses then walks the table, inserts each record in the name map shared by the whole
 * process and, if it has a file type, in the manager's own type set, and publishes the id to the
 * bound static. Classes may also come and go at run time. A record has to leave the registries and
 * statics before it is destroyed, since they hold handles to it.
 */
#include "scene/class_registry.h"

#include <cstring>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_eval_classic.h"
#include "animation/evaluation/anim_stack.h"
#include "core/fbx_array.h"
#include "core/process_static.h"
#include "geometry/constraint.h"
#include "geometry/geometry.h"
#include "io/io_settings.h"
#include "io/processor.h"
#include "nodes/camera.h"
#include "nodes/global_settings.h"
#include "nodes/node_attribute.h"
#include "object/object.h"
#include "scene/document.h"
#include "scene/library.h"
#include "scene/manager.h"
#include "scene/message.h"
#include "scene/scene.h"
#include "shading/binding_operator.h"
#include "shading/shading_create.h"

namespace orvan {

namespace {

/// One row of the built-in class table. Null texts stand for "none": a class
/// without FBX type name goes into the name map only.
struct KitClassRow {
    // Key in the name map. RegisterClasses counts a name that is already taken as a failure.
    const char* mName;
    int mParent;  // row of the parent, -1 for none
    const char* mFileType;
    const char* mFileSubType;
    // Stored on the record after it has been inserted; with a null here RegisterClasses sets no
    // prefix.
    const char* mPrefix;
    // An abstract row gets a null allocator, with FbxAnimCurve as the exception made in
    // AllocatorOf.
    bool mAbstract;
};

constexpr bool kAbstract = true;
constexpr bool kConcrete = false;

// A row's position is its FbxKitClass value, so the two must stay in step. A parent must stand
// above its children, because RegisterClasses reads the parent's id while going down the table and
// would find it still empty otherwise. File type and subtype need not be unique:
// FbxSurfaceMaterial, FbxSurfaceLambert and FbxSurfacePhong all use "Material" without a subtype.
// Names must be.
const KitClassRow kKitClasses[kFbxKitClassCount] = {
    {"FbxObject", -1, "Object", nullptr, nullptr, kConcrete},
    {"FbxThumbnail", kFbxClassObject, "Thumbnail", nullptr, "Thumbnail::", kConcrete},
    {"FbxDocumentInfo", kFbxClassObject, "SceneInfo", nullptr, nullptr, kConcrete},
    {"FbxGeometryWeightedMap", kFbxClassObject, "GeometryWeightedMap", nullptr, "GeometryWeightedMap::", kConcrete},
    {"FbxPose", kFbxClassObject, "Pose", nullptr, "Pose::", kConcrete},
    {"FbxControlSetPlug", kFbxClassObject, "ControlSetPlug", "ControlSetPlug", "ControlSetPlug::", kConcrete},
    {"FbxCharacterPose", kFbxClassObject, "Pose", "CharacterPose", "Pose::", kConcrete},
    {"FbxIOSettings", kFbxClassObject, nullptr, nullptr, nullptr, kConcrete},
    {"FbxCache", kFbxClassObject, "Cache", nullptr, "Cache::", kConcrete},
    {"FbxGlobalSettings", kFbxClassObject, "GlobalSettings", nullptr, nullptr, kConcrete},
    {"FbxIOBase", kFbxClassObject, nullptr, nullptr, nullptr, kConcrete},
    {"FbxEnvironment", kFbxClassObject, "KFbxEnvironment", nullptr, "KFbxEnvironment::", kConcrete},
    {"FbxObjectMetaData", kFbxClassObject, "ObjectMetaData", "ObjectMetaData", "ObjectMetaData::", kConcrete},
    {"FbxCollection", kFbxClassObject, "Collection", nullptr, "Collection::", kConcrete},
    {"FbxCollectionExclusive", kFbxClassCollection, "CollectionExclusive", nullptr, "CollectionExclusive::",
     kConcrete},
    {"FbxDocument", kFbxClassCollection, "Document", nullptr, "Document::", kConcrete},
    {"FbxScene", kFbxClassDocument, "Scene", nullptr, "Scene::", kConcrete},
    {"FbxLibrary", kFbxClassDocument, nullptr, nullptr, nullptr, kConcrete},
    {"FbxContainer", kFbxClassObject, "Container", "Container", "Container::", kConcrete},
    {"FbxContainerTemplate", kFbxClassObject, "Container", "ContainerTemplate", nullptr, kConcrete},
    {"FbxSceneReference", kFbxClassObject, "SceneReference", "SceneReference", "SceneReference::", kConcrete},
    {"FbxSelectionSet", kFbxClassCollection, "Collection", "SelectionSet", "SelectionSet::", kConcrete},
    {"FbxSelectionNode", kFbxClassObject, "SelectionNode", nullptr, "SelectionNode::", kConcrete},
    {"FbxDisplayLayer", kFbxClassCollectionExclusive, "CollectionExclusive", "DisplayLayer", "DisplayLayer::",
     kConcrete},
    {"FbxAnimStack", kFbxClassCollection, "AnimationStack", nullptr, "AnimStack::", kConcrete},
    {"FbxAnimLayer", kFbxClassCollection, "AnimationLayer", nullptr, "AnimLayer::", kConcrete},
    {"FbxAnimCurveNode", kFbxClassObject, "AnimationCurveNode", nullptr, "AnimCurveNode::", kConcrete},
    {"FbxAnimCurveBase", kFbxClassObject, nullptr, nullptr, nullptr, kAbstract},
    {"FbxAnimCurve", kFbxClassAnimCurveBase, "AnimationCurve", nullptr, "AnimCurve::", kAbstract},
    {"FbxAnimCurveKFCurve", kFbxClassAnimCurve, "AnimationCurve", nullptr, "AnimCurve::", kConcrete},
    {"FbxAnimEvaluator", kFbxClassObject, nullptr, nullptr, "AnimEvaluator::", kAbstract},
    {"FbxAnimEvalClassic", kFbxClassAnimEvaluator, "AnimationEvaluator", nullptr, nullptr, kConcrete},
    {"FbxImporter", kFbxClassIOBase, nullptr, nullptr, nullptr, kConcrete},
    {"FbxExporter", kFbxClassIOBase, nullptr, nullptr, nullptr, kConcrete},
    {"FbxNode", kFbxClassObject, "Model", nullptr, "Model::", kConcrete},
    {"FbxGenericNode", kFbxClassObject, "GenericNode", "GenericNode", nullptr, kConcrete},
    {"FbxDeformer", kFbxClassObject, "Deformer", nullptr, "Deformer::", kConcrete},
    {"FbxSubDeformer", kFbxClassObject, "SubDeformer", nullptr, "SubDeformer::", kConcrete},
    {"FbxConstraint", kFbxClassObject, "Constraint", "Constraint", "Constraint::", kConcrete},
    {"FbxVideo", kFbxClassObject, "Video", "Clip", "Video::", kConcrete},
    {"FbxSurfaceMaterial", kFbxClassObject, "Material", nullptr, "Material::", kConcrete},
    {"FbxNodeAttribute", kFbxClassObject, "NodeAttribute", "NodeAttribute", "NodeAttribute::", kConcrete},
    {"FbxSkin", kFbxClassDeformer, "Deformer", "Skin", nullptr, kConcrete},
    {"FbxBlendShape", kFbxClassDeformer, "Deformer", "BlendShape", nullptr, kConcrete},
    {"FbxVertexCacheDeformer", kFbxClassDeformer, "Deformer", "VertexCacheDeformer", nullptr, kConcrete},
    {"FbxCluster", kFbxClassSubDeformer, "Deformer", "Cluster", nullptr, kConcrete},
    {"FbxBlendShapeChannel", kFbxClassSubDeformer, "Deformer", "BlendShapeChannel", nullptr, kConcrete},
    {"FbxConstraintAim", kFbxClassConstraint, "Constraint", "Aim", nullptr, kConcrete},
    {"FbxConstraintParent", kFbxClassConstraint, "Constraint", "Parent-Child", nullptr, kConcrete},
    {"FbxConstraintPosition", kFbxClassConstraint, "Constraint", "Position From Positions", nullptr, kConcrete},
    {"FbxConstraintRotation", kFbxClassConstraint, "Constraint", "Rotation From Rotations", nullptr, kConcrete},
    {"FbxConstraintScale", kFbxClassConstraint, "Constraint", "Scale From Scales", nullptr, kConcrete},
    {"FbxCharacter", kFbxClassConstraint, "Constraint", "Character", nullptr, kConcrete},
    {"FbxConstraintSingleChainIK", kFbxClassConstraint, "Constraint", "Single Chain IK", nullptr, kConcrete},
    {"FbxConstraintCustom", kFbxClassConstraint, "Constraint", "Custom", nullptr, kConcrete},
    {"FbxCachedEffect", kFbxClassNodeAttribute, nullptr, nullptr, nullptr, kConcrete},
    {"FbxLODGroup", kFbxClassNodeAttribute, "NodeAttribute", "LodGroup", nullptr, kConcrete},
    {"FbxNull", kFbxClassNodeAttribute, "NodeAttribute", "Null", nullptr, kConcrete},
    {"FbxMarker", kFbxClassNodeAttribute, nullptr, nullptr, nullptr, kConcrete},
    {"FbxCamera", kFbxClassNodeAttribute, "NodeAttribute", "Camera", nullptr, kConcrete},
    {"FbxCameraStereo", kFbxClassCamera, "NodeAttribute", "CameraStereo", nullptr, kConcrete},
    {"FbxCameraSwitcher", kFbxClassNodeAttribute, "NodeAttribute", "CameraSwitcher", nullptr, kConcrete},
    {"FbxLight", kFbxClassNodeAttribute, "NodeAttribute", "Light", nullptr, kConcrete},
    {"FbxSkeleton", kFbxClassNodeAttribute, nullptr, nullptr, nullptr, kConcrete},
    {"FbxOpticalReference", kFbxClassNodeAttribute, "NodeAttribute", "Optical", nullptr, kConcrete},
    {"FbxLayerContainer", kFbxClassNodeAttribute, nullptr, nullptr, nullptr, kConcrete},
    {"FbxGeometryBase", kFbxClassLayerContainer, "Geometry", nullptr, "Geometry::", kConcrete},
    {"FbxShape", kFbxClassGeometryBase, "Geometry", "Shape", nullptr, kConcrete},
    {"FbxGeometry", kFbxClassGeometryBase, nullptr, nullptr, nullptr, kConcrete},
    {"FbxMesh", kFbxClassGeometry, "Geometry", "Mesh", nullptr, kConcrete},
    {"FbxPatch", kFbxClassGeometry, "Geometry", "Patch", nullptr, kConcrete},
    {"FbxNurbs", kFbxClassGeometry, "Geometry", "Nurb", nullptr, kConcrete},
    {"FbxNurbsSurface", kFbxClassGeometry, "Geometry", "NurbsSurface", nullptr, kConcrete},
    {"FbxNurbsCurve", kFbxClassGeometry, "Geometry", "NurbsCurve", nullptr, kConcrete},
    {"FbxLine", kFbxClassGeometry, "Geometry", "Line", nullptr, kConcrete},
    {"FbxTrimNurbsSurface", kFbxClassGeometry, "Geometry", "TrimNurbsSurface", nullptr, kConcrete},
    {"FbxBoundary", kFbxClassGeometry, "Geometry", "Boundary", nullptr, kConcrete},
    {"FbxProceduralGeometry", kFbxClassGeometry, "Geometry", nullptr, nullptr, kConcrete},
    {"FbxSubDiv", kFbxClassGeometry, "Geometry", "Subdiv", nullptr, kConcrete},
    {"FbxImplementation", kFbxClassObject, "Implementation", nullptr, "Implementation::", kConcrete},
    {"FbxBindingTableBase", kFbxClassObject, nullptr, nullptr, nullptr, kAbstract},
    {"FbxBindingTable", kFbxClassBindingTableBase, "BindingTable", nullptr, "BindingTable::", kConcrete},
    {"FbxBindingOperator", kFbxClassBindingTableBase, "BindingOperator", nullptr, "BindingOperator::", kConcrete},
    {"FbxTexture", kFbxClassObject, nullptr, nullptr, nullptr, kConcrete},
    {"FbxFileTexture", kFbxClassTexture, "Texture", nullptr, "Texture::", kConcrete},
    {"FbxLayeredTexture", kFbxClassTexture, "LayeredTexture", nullptr, "LayeredTexture::", kConcrete},
    {"FbxProceduralTexture", kFbxClassTexture, "ProceduralTexture", nullptr, "ProceduralTexture::", kConcrete},
    {"FbxSurfaceLambert", kFbxClassSurfaceMaterial, "Material", nullptr, nullptr, kConcrete},
    {"FbxSurfacePhong", kFbxClassSurfaceLambert, "Material", nullptr, nullptr, kConcrete},
    {"FbxCameraManipulator", kFbxClassObject, nullptr, nullptr, nullptr, kConcrete},
    {"FbxProcessor", kFbxClassObject, nullptr, nullptr, nullptr, kConcrete},
    {"FbxProcessorXRefCopy", kFbxClassProcessor, nullptr, nullptr, nullptr, kConcrete},
    {"FbxProcessorXRefCopyUserLibrary", kFbxClassProcessorXRefCopy, nullptr, nullptr, nullptr, kConcrete},
    {"FbxProcessorShaderDependency", kFbxClassProcessor, nullptr, nullptr, nullptr, kConcrete},
    {"FbxAsfSkeletonHolder", kFbxClassObject, nullptr, nullptr, nullptr, kConcrete},
};

/// What a subsystem bound to a row: the static its class reads and its
/// allocator. Plain statics, so that binding never allocates.
struct KitClassBinding {
    // May be null for a row that no static reads; PublishRow then skips it.
    FbxClassId* mStatic;
    FbxObjectCreateProc mAllocator;
};

// The registries are used from one thread at a time, as the managers are.
// The containers are made on first use, never by a static constructor.
FbxClassNameMap& ClassNameMap() {
    static FbxProcessStatic<FbxClassNameMap> map;
    return map.Get();
}
// The id of each row, or an empty id while the row is not registered. Statics receive copies, so a
// change here has to be followed by PublishRow.
FbxClassId gKitIds[kFbxKitClassCount];
// Filled by FbxBindKitClass and not emptied by UnregisterClasses, which still needs the pointers
// to clear the statics.
KitClassBinding gBindings[kFbxKitClassCount];
bool IsRow(int row) { return row >= 0 && row < kFbxKitClassCount; }

// The id the row's static holds: the curve-engine class reports the class
// id of the curve it implements.
FbxClassId StaticViewOf(int row) {
    return row == kFbxClassAnimCurveKFCurve ? gKitIds[kFbxClassAnimCurve] : gKitIds[row];
}

FbxObjectCreateProc AllocatorOf(int row) {
    // FbxAnimCurve is abstract in the table, yet creating one must work, so it borrows the
    // allocator bound to the curve-engine row. Other abstract rows get null even if something was
    // bound to them.
    if (row == kFbxClassAnimCurve) return gBindings[kFbxClassAnimCurveKFCurve].mAllocator;
    return kKitClasses[row].mAbstract ? nullptr : gBindings[row].mAllocator;
}

bool SameText(const char* text, const char* expected) {
    // A null in the table equals an empty text in the record, which lets rows without a type or
    // subtype pass. The first argument itself must not be null.
    return std::strcmp(text, expected ? expected : "") == 0;
}

// A record whose texts could not all be copied is no registration.
bool RecordIsComplete(const FbxClassId& id, const KitClassRow& row) {
    return id.IsValid() && SameText(id.GetName(), row.mName) && SameText(id.GetFileTypeName(), row.mFileType) &&
           SameText(id.GetFileSubTypeName(), row.mFileSubType);
}

void PublishRow(int row) {
    if (gBindings[row].mStatic) *gBindings[row].mStatic = StaticViewOf(row);
}

// A map entry that is this very record (another class may share its name).
template <typename Set>
bool RemoveRecord(Set& set, const FbxClassId& id) {
    // Find goes by the set's ordering, so it may return a different class with the same key. If a
    // run-time class was refused the name "FbxMesh" and is then unregistered, the comparison of
    // ids keeps the real FbxMesh entry in place.
    auto* node = set.Find(id);
    if (!node || node->GetKey() != id) return false;
    set.RemoveNode(node);
    return true;
}

FbxClassId FindChildOf(const FbxClassId& parent) {
    // A linear scan that returns the first direct child in name order. Classes that are not in the
    // name map are not found.
    for (const auto& node : ClassNameMap())
        if (node.GetKey().GetParent() == parent) return node.GetKey();
    return FbxClassId();
}

}  // namespace

// Answers an empty id for a value outside the table and for a row that is not registered at the
// moment. For the curve-engine row it answers FbxAnimCurve's id.
FbxClassId FbxGetKitClassId(FbxKitClass row) { return IsRow(row) ? StaticViewOf(row) : FbxClassId(); }

bool FbxBindKitClass(FbxKitClass row, FbxClassId* classIdStatic, FbxObjectCreateProc allocator) {
    if (!IsRow(row)) return false;
    // Replaces any earlier binding of the row. Before registration this is all that happens;
    // RegisterClasses picks the binding up later.
    gBindings[row] = KitClassBinding{classIdStatic, allocator};
    // The class is already registered, so its record gets the new allocator and the newly bound
    // static gets the id at once.
    if (gKitIds[row].IsValid()) {
        gKitIds[row].SetAllocator(AllocatorOf(row));
        // FbxAnimCurve creates its objects through this row's allocator, so its record has to
        // follow the change as well.
        if (row == kFbxClassAnimCurveKFCurve && gKitIds[kFbxClassAnimCurve].IsValid())
            gKitIds[kFbxClassAnimCurve].SetAllocator(AllocatorOf(kFbxClassAnimCurve));
        PublishRow(row);
    }
    return true;
}

void FbxBindSubsystemClasses() {
    // Each subsystem that implements classes of the table binds them here
    // with one explicit call of its own binder.
    FbxBindKitClass(kFbxClassObject, &FbxObject::ClassId, &FbxObject::Allocate);
    FbxAnimCurveBindClasses();
    FbxBindAnimStackClasses();
    FbxBindAnimEvaluatorClasses();
    FbxBindDocumentClasses();
    FbxBindSceneClasses();
    FbxBindLibraryClasses();
    FbxBindNodeClasses();
    FbxBindCameraLightClasses();
    FbxBindGlobalSettingsClasses();
    FbxBindShadingClasses();
    FbxBindIOSettingsClasses();
    FbxBindConstraintClasses();
    FbxBindGeometryClasses();
    FbxBindProcessorClasses();
}

FbxString FbxPrefixedName(const char* prefix, const char* name) {
    // Turned into an empty text first, because strstr must not receive null.
    if (!name) name = "";
    // Only the part up to the first "::" is dropped: "Model::Cube" with the prefix "Geometry::"
    // gives "Geometry::Cube", while "A::B::C" keeps "B::C".
    const char* separator = std::strstr(name, "::");
    FbxString result(separator ? separator + 2 : name);
    // An empty name stays empty rather than becoming a bare prefix, so "Model::" gives the empty
    // text whatever the prefix.
    if (!result.IsEmpty() && prefix && *prefix) return FbxString(prefix) + result;
    return result;
}

namespace {

// strcmp promises only the sign of its result, so the comparisons reduce it to -1, 0 or 1.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

int FbxClassIdCompareByName(const FbxClassId& a, const FbxClassId& b) {
    // Byte order, so upper and lower case differ. This is also the order in which NextClass walks
    // the classes.
    return Sign(std::strcmp(a.GetName(), b.GetName()));
}

int FbxClassIdCompareByFileType(const FbxClassId& a, const FbxClassId& b) {
    // The subtype decides only between equal types: "Constraint" with "Aim" sorts before
    // "Constraint" with "Character", and the two stay separate keys.
    const int byType = std::strcmp(a.GetFileTypeName(false), b.GetFileTypeName(false));
    return Sign(byType != 0 ? byType : std::strcmp(a.GetFileSubTypeName(), b.GetFileSubTypeName()));
}

// ---- Registration

bool FbxManager::RegisterClasses() {
    // The FbxObject row stands for the whole table. On this path the manager's own type set is
    // left as it is; FillClassIdSetFromTable is what fills it from ids that already exist.
    if (gKitIds[kFbxClassObject].IsValid()) return true;  // once per process
    // Has to run before the loop, which reads each row's allocator when it builds the record and
    // writes the id to the bound static.
    FbxBindSubsystemClasses();
    bool complete = true;
    // Without the reserved room each insertion takes what it needs.
    (void)ClassNameMap().GetAllocator().Reserve(kFbxKitClassCount);
    (void)mClassIdSet.GetAllocator().Reserve(kFbxKitClassCount);
    // A row that fails is skipped and the loop goes on, so a false result can leave most of the
    // table registered.
    for (int i = 0; i < kFbxKitClassCount; ++i) {
        const KitClassRow& row = kKitClasses[i];
        // Row -1 gives an empty parent, which makes FbxObject the root. Other rows find their
        // parent's id already stored by an earlier pass.
        const FbxClassId parent = row.mParent >= 0 ? StaticViewOf(row.mParent) : FbxClassId();
        FbxClassId id(row.mName, parent, AllocatorOf(i), row.mFileType, row.mFileSubType);
        // The record is in no registry yet, so destroying it here is its only release.
        if (!RecordIsComplete(id, row)) {
            id.Destroy();
            complete = false;
            continue;
        }
        // The second member is false both when the name is taken and when no entry could be made;
        // in either case the record is not held by the map and has to be destroyed.
        if (!ClassNameMap().Insert(id).second) {
            id.Destroy();
            complete = false;
            continue;
        }
        // Stored before PublishRow below, which reads the id back from this array.
        gKitIds[i] = id;
        // A class without a file type, such as FbxSkeleton, can be found by name only. Only a null
        // first member counts as a failure: a type and subtype already present, as for
        // FbxSurfaceLambert, do not.
        if (row.mFileType && !mClassIdSet.Insert(id).first) complete = false;
        // The prefix can be set on a record that is already inserted, because neither comparison
        // above reads it. It is read back to detect a text that could not be copied.
        if (row.mPrefix) {
            id.SetObjectTypePrefix(row.mPrefix);
            if (!SameText(id.GetObjectTypePrefix(), row.mPrefix)) complete = false;
        }
        PublishRow(i);
        if (i == kFbxClassAnimCurveKFCurve) {
            // From here on an FbxAnimCurve is built as the engine-backed
            // curve, and both classes report FbxAnimCurve's id.
            gKitIds[kFbxClassAnimCurve].SetAllocator(AllocatorOf(kFbxClassAnimCurve));
            gKitIds[kFbxClassAnimCurve].SetObjectTypePrefix("AnimCurve::");
            PublishRow(kFbxClassAnimCurve);
        } else if (i == kFbxClassAnimEvalClassic) {
            if (!FbxLogMsgRegisterKitTags()) complete = false;
        } else if (i == kFbxClassBindingOperator) {
            // The process-wide function registry goes with the classes: the
            // first manager fills it and the last one empties it.
            if (!FbxBindingOperator::RegisterFunctions()) complete = false;
        }
    }
    return complete;
}

void FbxManager::UnregisterClasses() {
    // The function registry and the message tags go first, while the class records still exist.
    FbxBindingOperator::UnregisterFunctions();
    FbxLogMsgUnregisterKitTags();
    // The type sets hold handles to the same records as the name map, so those of all live
    // managers are emptied before any record is destroyed.
    for (FbxManager* manager = sLiveManagers; manager; manager = manager->mNextManager) {
        manager->mClassIdSet.Clear();
        manager->mClassIdSet.GetAllocator().Release();
    }
    // Takes out the built-in classes and the run-time ones alike. A run-time class whose name was
    // already taken is not in the map and stays its caller's to destroy.
    while (!ClassNameMap().IsEmpty()) {
        auto* first = ClassNameMap().Minimum();
        // The id is copied out because the node goes first: the map orders its entries by text
        // inside the record, which must still exist while the node is unlinked.
        FbxClassId id = first->GetKey();
        ClassNameMap().RemoveNode(first);
        id.Destroy();
    }
    // Gives back the node storage, which is possible only now that the map holds no nodes.
    ClassNameMap().GetAllocator().Release();
    // The statics are emptied too, so that a Create between two managers
    // answers null as it does before the first one.
    for (int i = 0; i < kFbxKitClassCount; ++i) {
        // Emptied before publishing, so that the static receives the empty id. The curve-engine
        // row shows FbxAnimCurve's id, and that row stands above it and is already empty by then.
        gKitIds[i] = FbxClassId();
        PublishRow(i);
    }
}

void FbxManager::FillClassIdSetFromTable() {
    (void)mClassIdSet.GetAllocator().Reserve(kFbxKitClassCount);
    // Goes down the table in the same order as RegisterClasses, so rows that share a type and
    // subtype are offered in the same sequence. Classes registered at run time are not in the
    // table and are not added here.
    for (int i = 0; i < kFbxKitClassCount; ++i)
        if (gKitIds[i].IsValid() && kKitClasses[i].mFileType) mClassIdSet.Insert(gKitIds[i]);
}

// ---- Lookups

FbxClassId FbxManager::FindClassByName(const char* name) const {
    // A record on the stack that carries only the text to compare; it serves this one search and
    // is never inserted. The map belongs to the process, so classes registered through another
    // manager are found too.
    FbxClassIdInfo key{};
    key.mName = name;
    const auto* node = ClassNameMap().Find(FbxClassId(&key));
    return node ? node->GetKey() : FbxClassId();
}

FbxClassId FbxManager::FindClassByFileType(const char* fileType, const char* fileSubType) const {
    // Type and subtype are matched together: "Constraint" and "Aim" lead to FbxConstraintAim. The
    // search covers this manager's own set, so a run-time class is found by type only through the
    // manager that registered it.
    FbxClassIdInfo key{};
    key.mFileTypeName = fileType;
    key.mFileSubTypeName = fileSubType;
    const auto* node = mClassIdSet.Find(FbxClassId(&key));
    return node ? node->GetKey() : FbxClassId();
}

// Counts the process-wide name map, so run-time classes are included and the number is the same
// for all managers.
int FbxManager::GetClassCount() const { return ClassNameMap().GetSize(); }

FbxClassId FbxManager::NextClass(const FbxClassId& previous) const {
    // An empty id starts the walk at the first name, and an empty id also marks its end, so a
    // caller must stop there or it begins again.
    if (!previous.IsValid()) {
        const auto* first = ClassNameMap().Minimum();
        return first ? first->GetKey() : FbxClassId();
    }
    // The position is looked up afresh on each call, so classes may be added between steps. The
    // previous class must still be registered: once it is gone, or if its name belongs to another
    // class, the walk ends.
    const auto* node = ClassNameMap().Find(previous);
    if (!node || node->GetKey() != previous) return FbxClassId();
    const auto* next = FbxClassNameMap::Successor(node);
    return next ? next->GetKey() : FbxClassId();
}

// ---- Run-time classes

FbxClassId FbxManager::RegisterClassAtRuntime(const char* name, const FbxClassId& parent,
                                              FbxObjectCreateProc allocator, const char* fileType,
                                              const char* fileSubType) {
    FbxClassId id(name, parent, allocator, fileType, fileSubType);
    if (!id.IsValid()) return FbxClassId();
    const auto inserted = ClassNameMap().Insert(id);
    // A null first member means that no entry could be made, as opposed to a name that is taken,
    // which is handled below.
    if (!inserted.first) {
        id.Destroy();
        return FbxClassId();
    }
    // A name already taken: the id is the caller's alone, held by no
    // registry, so that the caller's Destroy or UnregisterClass is its one
    // and only release.
    if (!inserted.second) return id;
    // Without a place in the type set the registration is undone in full. The name map entry goes
    // before the record, since the search for it reads the record's name.
    if (fileType && !mClassIdSet.Insert(id).first) {
        RemoveRecord(ClassNameMap(), id);
        id.Destroy();
        return FbxClassId();
    }
    return id;
}

bool FbxManager::AddClassToNameMap(const FbxClassId& classId) {
    // Also true when the name is already held by another class, so the answer does not prove that
    // this very id was entered.
    return classId.IsValid() && ClassNameMap().Insert(classId).first != nullptr;
}

// The id is taken by value because the loop over the table empties the class's static, which may
// be the variable the caller passed. Unregistering FbxTexture, for example, first removes the
// file, layered and procedural textures derived from it.
void FbxManager::UnregisterClass(FbxClassId classId) {
    if (!classId.IsValid()) return;
    // A class whose parent record is gone would answer its is-a tests from
    // freed storage, so the classes derived from this one go first.
    for (FbxClassId child = FindChildOf(classId); child.IsValid(); child = FindChildOf(classId))
        UnregisterClass(child);
    // Objects go while their class record still exists; the registry entries follow, and the
    // record itself is destroyed last.
    DestroyObjectsOfClass(classId);
    // Removes only an entry that is this very record, so an id whose name was taken leaves the
    // other class registered.
    RemoveRecord(ClassNameMap(), classId);
    for (FbxManager* manager = sLiveManagers; manager; manager = manager->mNextManager)
        RemoveRecord(manager->mClassIdSet, classId);
    // A built-in class also loses its place in the table and its static, so neither is left with a
    // handle to the destroyed record. For a run-time class the loop finds nothing.
    for (int i = 0; i < kFbxKitClassCount; ++i) {
        if (gKitIds[i] == classId) {
            gKitIds[i] = FbxClassId();
            PublishRow(i);
            // The curve-engine static shows FbxAnimCurve's id, so it has to be emptied along with
            // it.
            if (i == kFbxClassAnimCurve) PublishRow(kFbxClassAnimCurveKFCurve);
        }
    }
    classId.Destroy();
}

FbxClassId FbxManager::OverrideClassAllocator(FbxClassId classId, FbxObjectCreateProc allocator) {
    // Changes the allocator on the class record, not in the binding table, so a later
    // FbxBindKitClass for the same row replaces it with the bound one.
    classId.SetAllocator(allocator);
    return classId;
}

}  // namespace orvan
