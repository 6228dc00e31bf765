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
 * file was written; a null or empty name answers false. */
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

/* Handles of the context's objects. The module checks every handle it is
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
/* 0 perspective, 1 orthogonal; true when the value was stored. */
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
 * was written (a value equal to the one already there is not). */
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
