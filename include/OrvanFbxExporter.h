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

/* The interface functions are added here as the export context lands. */

#endif /* ORVAN_FBX_EXPORTER_H */
