#pragma once

#include <cstdint>

#include "core/fbx_map.h"
#include "core/fbx_string.h"
#include "object/class_id.h"

namespace orvan {

/// The built-in classes, in registration order (a parent always comes
/// before its children). Each names one row of the kit's class table.
enum FbxKitClass : int32_t {
    kFbxClassObject,
    kFbxClassThumbnail,
    kFbxClassDocumentInfo,
    kFbxClassGeometryWeightedMap,
    kFbxClassPose,
    kFbxClassControlSetPlug,
    kFbxClassCharacterPose,
    kFbxClassIOSettings,
    kFbxClassCache,
    kFbxClassGlobalSettings,
    kFbxClassIOBase,
    kFbxClassEnvironment,
    kFbxClassObjectMetaData,
    kFbxClassCollection,
    kFbxClassCollectionExclusive,
    kFbxClassDocument,
    kFbxClassScene,
    kFbxClassLibrary,
    kFbxClassContainer,
    kFbxClassContainerTemplate,
    kFbxClassSceneReference,
    kFbxClassSelectionSet,
    kFbxClassSelectionNode,
    kFbxClassDisplayLayer,
    kFbxClassAnimStack,
    kFbxClassAnimLayer,
    kFbxClassAnimCurveNode,
    kFbxClassAnimCurveBase,
    kFbxClassAnimCurve,
    kFbxClassAnimCurveKFCurve,
    kFbxClassAnimEvaluator,
    kFbxClassAnimEvalClassic,
    kFbxClassImporter,
    kFbxClassExporter,
    kFbxClassNode,
    kFbxClassGenericNode,
    kFbxClassDeformer,
    kFbxClassSubDeformer,
    kFbxClassConstraint,
    kFbxClassVideo,
    kFbxClassSurfaceMaterial,
    kFbxClassNodeAttribute,
    kFbxClassSkin,
    kFbxClassBlendShape,
    kFbxClassVertexCacheDeformer,
    kFbxClassCluster,
    kFbxClassBlendShapeChannel,
    kFbxClassConstraintAim,
    kFbxClassConstraintParent,
    kFbxClassConstraintPosition,
    kFbxClassConstraintRotation,
    kFbxClassConstraintScale,
    kFbxClassCharacter,
    kFbxClassConstraintSingleChainIK,
    kFbxClassConstraintCustom,
    kFbxClassCachedEffect,
    kFbxClassLODGroup,
    kFbxClassNull,
    kFbxClassMarker,
    kFbxClassCamera,
    kFbxClassCameraStereo,
    kFbxClassCameraSwitcher,
    kFbxClassLight,
    kFbxClassSkeleton,
    kFbxClassOpticalReference,
    kFbxClassLayerContainer,
    kFbxClassGeometryBase,
    kFbxClassShape,
    kFbxClassGeometry,
    kFbxClassMesh,
    kFbxClassPatch,
    kFbxClassNurbs,
    kFbxClassNurbsSurface,
    kFbxClassNurbsCurve,
    kFbxClassLine,
    kFbxClassTrimNurbsSurface,
    kFbxClassBoundary,
    kFbxClassProceduralGeometry,
    kFbxClassSubDiv,
    kFbxClassImplementation,
    kFbxClassBindingTableBase,
    kFbxClassBindingTable,
    kFbxClassBindingOperator,
    kFbxClassTexture,
    kFbxClassFileTexture,
    kFbxClassLayeredTexture,
    kFbxClassProceduralTexture,
    kFbxClassSurfaceLambert,
    kFbxClassSurfacePhong,
    kFbxClassCameraManipulator,
    kFbxClassProcessor,
    kFbxClassProcessorXRefCopy,
    kFbxClassProcessorXRefCopyUserLibrary,
    kFbxClassProcessorShaderDependency,
    /// The motion writers' kept ASF skeleton (bound by the writers).
    kFbxClassAsfSkeletonHolder,
    kFbxKitClassCount
};

/// The class id of a built-in class while the registry lives, as the
/// class's own static holds it (FbxAnimCurveKFCurve answers FbxAnimCurve's
/// id); the empty id before the first manager, after the last one and for
/// rows outside the table.
FbxClassId FbxGetKitClassId(FbxKitClass row);

/// Gives a built-in class its class-id static and its allocator. The
/// subsystem that implements the class calls this once, explicitly, from its
/// binder (see FbxBindSubsystemClasses); the binding lasts for the process.
/// The static receives the id at every registration and is emptied again
/// when the classes are unregistered; a null allocator leaves the class
/// uncreatable, and abstract rows keep none whatever is given. False for a
/// row outside the table.
bool FbxBindKitClass(FbxKitClass row, FbxClassId* classIdStatic, FbxObjectCreateProc allocator);

/// Calls the binder of every subsystem whose classes have been built, in
/// subsystem order. The first manager calls it before the table is
/// registered; calling it again changes nothing.
void FbxBindSubsystemClasses();

/// The name with everything up to and including its first "::" removed;
/// when the result is not empty and `prefix` is a non-empty text, the prefix
/// goes in front ("Model::" and "Cube" give "Model::Cube").
FbxString FbxPrefixedName(const char* prefix, const char* name);

/// Byte order of the class names (-1, 0 or 1); empty ids have the empty name.
int FbxClassIdCompareByName(const FbxClassId& a, const FbxClassId& b);
/// Byte order of the FBX type names (the class's own), then of the sub-type
/// names: the order of a manager's class-id set.
int FbxClassIdCompareByFileType(const FbxClassId& a, const FbxClassId& b);

/// Orders of the two class registries.
struct FbxClassIdNameOrder {
    int operator()(const FbxClassId& a, const FbxClassId& b) const { return FbxClassIdCompareByName(a, b); }
};
struct FbxClassIdFileTypeOrder {
    int operator()(const FbxClassId& a, const FbxClassId& b) const { return FbxClassIdCompareByFileType(a, b); }
};

/// The process-wide map of every registered class by name. Both registries
/// take their nodes from a pool reserved for the kit's classes at once, not
/// a block per class.
using FbxClassNameMap = FbxSet<FbxClassId, FbxClassIdNameOrder, FbxChunkNodePool>;
/// A manager's set of the classes registered with an FBX type name.
using FbxClassIdSet = FbxSet<FbxClassId, FbxClassIdFileTypeOrder, FbxChunkNodePool>;

}  // namespace orvan
