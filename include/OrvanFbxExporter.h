/*
 * OrvanFbxExporter: the C interface of the scene-export module.
 *
 * A host loads OrvanFbxExporter_x86_v00 into its own process, opens one export
 * context, builds a scene through these functions, saves it in one of the
 * listed formats and closes the context. Every handle the module gives out is
 * borrowed: the context owns the objects and frees them when it is destroyed.
 *
 * The header compiles as C and as C++.
 */
#ifndef ORVAN_FBX_EXPORTER_H
#define ORVAN_FBX_EXPORTER_H

/* The platform's default C calling convention: cdecl on 32-bit Windows,
 * the system ABI elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define ORVAN_CALL __cdecl
#else
#define ORVAN_CALL
#endif

#if defined(__cplusplus)
#define ORVAN_EXTERN_C extern "C"
#else
#define ORVAN_EXTERN_C extern
#endif

#if defined(_WIN32)
#if defined(ORVAN_BUILDING_MODULE)
#define ORVAN_VISIBILITY __declspec(dllexport)
#else
#define ORVAN_VISIBILITY __declspec(dllimport)
#endif
#else
#define ORVAN_VISIBILITY __attribute__((visibility("default")))
#endif

/* Every exported function is declared as
 *   ORVAN_API <result> ORVAN_CALL OrvanFbxExporter_<Name>(<arguments>);  */
#define ORVAN_API ORVAN_EXTERN_C ORVAN_VISIBILITY

#if !defined(__cplusplus)
#include <stdbool.h> /* bool: one byte, 0 false, 1 true */
#endif

/* A status object the module made; the host keeps it for the whole process
 * and never frees it. */
typedef struct OrvanFbxStatus OrvanFbxStatus;

/* Called synchronously with a NUL-terminated text that is valid only during
 * the call; a host that keeps the text copies it. */
typedef void (ORVAN_CALL *TextCallback)(const char* text);

/* ---- The export context ---------------------------------------------------
 * Create opens it (printing the banner), Destroy closes it and frees every
 * object made through the interface; a second Create opens a fresh context
 * and the earlier one's handles stop being accepted. Without an open context
 * FormatsCount answers 0, GetFormat passes "" once, LogFormats passes nothing
 * and IsFormatFbx and Save answer false. A null callback is never called. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_Create(void);
ORVAN_API void ORVAN_CALL OrvanFbxExporter_Destroy(void);

/* Saves the context's scene to fileName in the writer format formatIndex; an
 * index outside the list picks the FBX ASCII writer. True only when the whole
 * file was written; a null or empty name answers false. Every file of the
 * save (an OBJ file with its material library and texture copies) takes its
 * name together, only when the whole save succeeded: a failed save leaves the
 * folder as it was. A replaced file keeps its mode; a target the process may
 * not write, or that is not a regular file, refuses the save before anything
 * is written. A symbolic link at the name is replaced by the new file, never
 * written through. A hard-linked file becomes a new file, its other names
 * keeping the old bytes. In every format a triangle that names a point its
 * mesh does not have fails the save, which writes no file and says so
 * ("Mesh "<name>": polygon <p> names point <i> of <n>"); a material index
 * past the node's materials is written as no material. */
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_Save(const char* fileName, int formatIndex);

ORVAN_API int ORVAN_CALL OrvanFbxExporter_FormatsCount(void);
ORVAN_API void ORVAN_CALL OrvanFbxExporter_GetFormat(int formatIndex, TextCallback callback);
/* Passes the description of every FBX writer format, in index order. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_LogFormats(TextCallback callback);
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_IsFormatFbx(int formatIndex);

/* A new status object (code 0, empty message); null when memory runs out.
 * It needs no context and outlives every context. */
ORVAN_API OrvanFbxStatus* ORVAN_CALL OrvanFbxExporter_FbxStatusCreate(void);

/* ---- Nodes, transforms and skeletons; meshes; skins, poses, blend shapes ---- */

/* Handles of the context's objects: opaque values, not addresses, and never
 * given to two objects in one process. The module checks every handle it is
 * given: a null, destroyed or unknown handle, one of an earlier context or
 * one of the wrong kind is refused with the function's failure value and one
 * line "OrvanFbxExporter_<Name>: <reason>" on standard error, and the call
 * changes nothing. */
typedef struct OrvanFbxNode OrvanFbxNode;
typedef struct OrvanFbxNodeAttribute OrvanFbxNodeAttribute;
typedef struct OrvanFbxMesh OrvanFbxMesh;
typedef struct OrvanFbxSkin OrvanFbxSkin;
typedef struct OrvanFbxCluster OrvanFbxCluster;
typedef struct OrvanFbxPose OrvanFbxPose;
typedef struct OrvanFbxBlendShape OrvanFbxBlendShape;
typedef struct OrvanFbxBlendShapeChannel OrvanFbxBlendShapeChannel;
typedef struct OrvanFbxShape OrvanFbxShape;
/* A surface material (CreatePhongMaterial makes them). */
typedef struct OrvanFbxSurfaceMaterial OrvanFbxSurfaceMaterial;
/* A list of nodes the bind-pose check fills; like a status object it belongs
 * to no context and stays valid until the process ends. */
typedef struct OrvanFbxNodeList OrvanFbxNodeList;
/* Where any kind of object handle is accepted (a name, a property). */
typedef void OrvanFbxObject;
/* Where a mesh or a blend-shape target is accepted. */
typedef void OrvanFbxGeometry;

/* Every function below needs an open context, but for the node-list ones.
 * Names are bytes: a name that is not UTF-8 is stored and written as given.
 * A null name, a null array with a positive count, or a NaN or infinite
 * value is refused like a bad handle. Creators answer null when memory runs
 * out, with nothing left behind. */

/* A node named `name` under `parent`, or under the scene's root for null. */
ORVAN_API OrvanFbxNode* ORVAN_CALL OrvanFbxExporter_CreateNode(OrvanFbxNode* parent, const char* name);
/* A plain node under the scene's root: the top of a skeleton. */
ORVAN_API OrvanFbxNode* ORVAN_CALL OrvanFbxExporter_SkeletonCreateRoot(const char* name);
/* A node with a limb-node skeleton attribute of size 1, under `parent` (null:
 * the scene's root). */
ORVAN_API OrvanFbxNode* ORVAN_CALL OrvanFbxExporter_SkeletonCreateLimb(OrvanFbxNode* parent, const char* name);
/* Makes a limb-node skeleton the node's only attribute; answers the former
 * default attribute, now detached, or null. The node's other attributes are
 * destroyed and their handles refused from then on. */
ORVAN_API OrvanFbxNodeAttribute* ORVAN_CALL OrvanFbxExporter_MakeNodeSkeleton(OrvanFbxNode* node);
/* The local transform: Euler angles in degrees applied about the parent's
 * fixed axes Z, then X, then Y; translation and scaling as given. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_NodeSetLocal(OrvanFbxNode* node, double rx, double ry, double rz,
                                                        double tx, double ty, double tz, double sx, double sy,
                                                        double sz);
/* The pre-rotation in degrees, in both pivot sets; switches the node's
   "RotationActive" on, so that every reader applies it. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_NodeSetPreRotation(OrvanFbxNode* node, double x, double y, double z);
ORVAN_API void ORVAN_CALL OrvanFbxExporter_UpdateTransformation(OrvanFbxNode* node);
/* The name of any object of the context, valid until the object is renamed
 * or destroyed; "" for a refused handle. */
ORVAN_API const char* ORVAN_CALL OrvanFbxExporter_NodeGetName(OrvanFbxObject* object);
/* "FbxNode" ("" without a context). */
ORVAN_API const char* ORVAN_CALL OrvanFbxExporter_NodeGetClassId(void);

/* A mesh named `name` as the attribute of `node`; for null, of a new node of
 * the same name under the root, turned -90 degrees about X. */
ORVAN_API OrvanFbxMesh* ORVAN_CALL OrvanFbxExporter_MeshCreate(const char* name, OrvanFbxNode* node);
/* Replaces the control points of a mesh or a shape: 3 doubles per point; a
 * count of zero or less leaves none. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshSetVertices(OrvanFbxGeometry* mesh, const double* points, int count);
/* A new normal element, one normal (3 doubles) per control point. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshSetNormals(OrvanFbxMesh* mesh, const double* normals, int count);
/* A new diffuse UV set named uvSetName, one UV (2 doubles) per control point;
 * nothing when the mesh has a set of that name. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshSetUV(OrvanFbxMesh* mesh, const double* uvs, int count,
                                                     const char* uvSetName);
/* A new vertex-colour element, one colour (4 doubles, each clamped to
 * [0, 1]) per control point. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshSetColor(OrvanFbxMesh* mesh, const double* colors, int count);
/* Appends triangles (3 control-point indices each) with one material index;
 * a negative index refuses the whole call. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshAddTriangles(OrvanFbxMesh* mesh, int materialIndex,
                                                            const int* indices, int triangleCount);
/* Connects the material to the mesh's node; its index there, or -1 (also for
 * a mesh on no node). */
ORVAN_API int ORVAN_CALL OrvanFbxExporter_MeshAddMaterial(OrvanFbxMesh* mesh, OrvanFbxSurfaceMaterial* material);
/* The first node the mesh is attached to, or null. */
ORVAN_API OrvanFbxNode* ORVAN_CALL OrvanFbxExporter_MeshGetNode(OrvanFbxMesh* mesh);

ORVAN_API OrvanFbxSkin* ORVAN_CALL OrvanFbxExporter_MeshCreateSkin(OrvanFbxMesh* mesh);
/* A cluster linked to linkNode, in link mode "Total1". */
ORVAN_API OrvanFbxCluster* ORVAN_CALL OrvanFbxExporter_ClusterCreate(OrvanFbxNode* linkNode);
/* Appends a control-point index and its weight; a negative index is passed
 * over. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_ClusterAddWeight(OrvanFbxCluster* cluster, int controlPointIndex,
                                                            double weight);
/* Replaces "TransformLink" with 16 doubles, row by row (the fourth row holds
 * the translation). */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_ClusterSetLinkMatrix(OrvanFbxCluster* cluster, const double* matrix);
/* Binds the cluster to the skin with the global transforms of meshNode and
 * of the cluster's link as they are now. False, with the cluster unchanged,
 * when the skin refuses it. */
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SkinAddCluster(OrvanFbxSkin* skin, OrvanFbxCluster* cluster,
                                                          OrvanFbxNode* meshNode);
/* A bind pose "BIND_POSES" in the scene; passes "FbxPose" to the callback. */
ORVAN_API OrvanFbxPose* ORVAN_CALL OrvanFbxExporter_CreateBindPose(TextCallback callback);
/* Adds the node with a global matrix of 16 values, row by row. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_AddBoneToPose(OrvanFbxPose* pose, OrvanFbxNode* node, double m0,
                                                         double m1, double m2, double m3, double m4, double m5,
                                                         double m6, double m7, double m8, double m9, double m10,
                                                         double m11, double m12, double m13, double m14,
                                                         double m15);
/* A bind pose named poseName with `count` nodes, 16 doubles per node; true
 * when it was connected to the scene. Any refused node refuses the call. */
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_MeshSetBindPose(const char* poseName, OrvanFbxNode** nodes,
                                                           const double* matrices, int count);
/* A bind pose named after the mesh's node holding the skin's link nodes with
 * their ancestors, then that node; nothing for a mesh without clusters. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshStoreBindPose(OrvanFbxMesh* mesh);
/* "FbxPose" ("" without a context). */
ORVAN_API const char* ORVAN_CALL OrvanFbxExporter_PoseGetClassId(void);

/* A new empty node list; null when memory runs out. Needs no context. */
ORVAN_API OrvanFbxNodeList* ORVAN_CALL OrvanFbxExporter_NodeListCreate(void);
ORVAN_API int ORVAN_CALL OrvanFbxExporter_NodeListSize(OrvanFbxNodeList* list);
/* Null for an index outside [0, size). */
ORVAN_API OrvanFbxNode* ORVAN_CALL OrvanFbxExporter_NodeListGetAt(OrvanFbxNodeList* list, int index);
/* Passes "is ok", then "no nulls" when all seven handles are valid, then a
 * dump of every pose of the scene, then checks the pose (the lists receive
 * the nodes that fail) and passes "Wrong Matrix for: <name>" per node of
 * wrongMatrices. False without a valid pose, root and four lists; the status
 * takes no part in the check. */
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_IsValidBindPoseVerbose(
    OrvanFbxPose* pose, OrvanFbxNode* root, OrvanFbxNodeList* notAncestors, OrvanFbxNodeList* missingDeformers,
    OrvanFbxNodeList* missingDeformerAncestors, OrvanFbxNodeList* wrongMatrices, double tolerance,
    OrvanFbxStatus* status, TextCallback callback);

/* A blend shape named like the mesh, added to it as a deformer. */
ORVAN_API OrvanFbxBlendShape* ORVAN_CALL OrvanFbxExporter_AddBlendShape(OrvanFbxMesh* mesh);
ORVAN_API OrvanFbxBlendShapeChannel* ORVAN_CALL OrvanFbxExporter_AddBlendChannel(const char* name,
                                                                                 OrvanFbxBlendShape* blendShape);
/* A target shape appended to the channel with its full-deform percentage;
 * fill its points with MeshSetVertices. */
ORVAN_API OrvanFbxShape* ORVAN_CALL OrvanFbxExporter_AddBlendFrame(const char* name,
                                                                   OrvanFbxBlendShapeChannel* channel,
                                                                   double fullDeformPercent);

/* ---- end of nodes, meshes and deformers */


/* ---- Materials, textures, cameras and lights; typed properties ----------
 * Every function checks its arguments before it changes anything: a handle
 * that is not a live object of the open context of the kind the argument
 * names, a null name, or a NaN or infinite number is refused with one line
 * "OrvanFbxExporter_<Name>: <reason>" on standard error and the failure value
 * (null, false or nothing). Names are bytes and are stored as given. */
typedef struct OrvanFbxTexture OrvanFbxTexture;
typedef struct OrvanFbxCamera OrvanFbxCamera;
typedef struct OrvanFbxLight OrvanFbxLight;

/* A Phong material with the diffuse colour (red, green, blue), stored as
 * given; it reaches the scene when a mesh's node takes it (MeshAddMaterial). */
ORVAN_API OrvanFbxSurfaceMaterial* ORVAN_CALL OrvanFbxExporter_CreatePhongMaterial(const char* name, double red,
                                                                                   double green, double blue);
/* A file texture with UV mapping; a null or empty fileName leaves it without
 * a file. textureUse: 0 colour, 1 shadow map, 2 light map, 3 spherical
 * reflection map, 4 sphere map, 5 bump (normal) map, any other code colour.
 * alphaSource: 0 none, 1 RGB intensity, 2 alpha black. */
ORVAN_API OrvanFbxTexture* ORVAN_CALL OrvanFbxExporter_CreateTexture(const char* fileName, const char* name,
                                                                     int textureUse, int alphaSource);
/* Connects the texture to a channel of the material: 0 diffuse, 1 emissive,
 * 2 ambient, 3 normal map, 4 bump, 5 transparent; on Phong materials also
 * 6 shininess, 7 specular, 8 reflection. Any other channel connects nothing. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_MaterialSetTexture(OrvanFbxSurfaceMaterial* material,
                                                              OrvanFbxTexture* texture, unsigned int channel);

/* A camera on node, or on a new node named name under the scene's root when
 * node is null; fieldOfView is the vertical angle in degrees. */
ORVAN_API OrvanFbxCamera* ORVAN_CALL OrvanFbxExporter_CameraCreate(const char* name, OrvanFbxNode* node,
                                                                   double nearDistance, double farPlane,
                                                                   double fieldOfView);
/* 0 perspective, 1 orthogonal; true when the value was stored (false for
 * the default, perspective, on a camera that never left it). */
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_CameraSetProjectionType(OrvanFbxCamera* camera, int projectionType);
/* A light on node, or on a new node named name under the scene's root when
 * node is null. lightType: 0 point, 1 infinite, 2 spot, 3 area, 4 volume. */
ORVAN_API OrvanFbxLight* ORVAN_CALL OrvanFbxExporter_LightCreate(const char* name, OrvanFbxNode* node,
                                                                 int lightType, double red, double green,
                                                                 double blue, double intensity, bool castLight,
                                                                 bool castShadows);

/* Typed property setters: the object's top-level property of that name
 * (case-sensitive) takes the value, converted to its own type; without one a
 * property of the setter's type is made. object may be any object of the
 * context the interface gave out. The bool results say whether the value
 * was written: a value equal to the default the property inherits is not
 * stored and answers false. */
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetBoolProperty(OrvanFbxObject* object, const char* name,
                                                           bool value);
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetLongProperty(OrvanFbxObject* object, const char* name,
                                                           long long value);
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetDoubleProperty(OrvanFbxObject* object, const char* name,
                                                             double value);
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetDouble2Property(OrvanFbxObject* object, const char* name,
                                                              double x, double y);
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetDouble3Property(OrvanFbxObject* object, const char* name,
                                                              double x, double y, double z);
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetDouble4Property(OrvanFbxObject* object, const char* name,
                                                              double x, double y, double z, double w);
/* m0 ... m15 row by row. */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_SetDouble4x4Property(
    OrvanFbxObject* object, const char* name, double m0, double m1, double m2, double m3, double m4,
    double m5, double m6, double m7, double m8, double m9, double m10, double m11, double m12, double m13,
    double m14, double m15);
/* Each component is clamped to [0, 1]. */
ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetColorProperty(OrvanFbxObject* object, const char* name,
                                                            double red, double green, double blue, double alpha);
/* A null value writes "". */
ORVAN_API void ORVAN_CALL OrvanFbxExporter_SetStringProperty(OrvanFbxObject* object, const char* name,
                                                             const char* value);

/* ---- end of materials and properties */

#endif /* ORVAN_FBX_EXPORTER_H */
