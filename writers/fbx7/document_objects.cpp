// Document-level and shading objects: scene information, global settings, collections, selections, containers, references, generic nodes, plugs, bindings.
#include "writers/fbx7/writer_fbx7.h"

#include "geometry/generic_node.h"
#include "scene/container.h"
#include "scene/scene_reference.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "shading/implementation.h"

namespace orvan {

bool FbxWriter7Impl::WriteImplementation(FbxImplementation* object) { return WriteGenericObject(object, "Implementation"); }
bool FbxWriter7Impl::WriteBindingTable(FbxBindingTable* object) { return WriteGenericObject(object, "BindingTable"); }
bool FbxWriter7Impl::WriteBindingOperator(FbxBindingOperator* object) { return WriteGenericObject(object, "BindingOperator"); }
bool FbxWriter7Impl::WriteContainer(FbxContainer* object) { return WriteGenericObject(object, "Container"); }
bool FbxWriter7Impl::WriteGenericNode(FbxGenericNode* object) { return WriteGenericObject(object, "GenericNode"); }
bool FbxWriter7Impl::WriteSceneReference(FbxSceneReference* object) { return WriteGenericObject(object, "SceneReference"); }
bool FbxWriter7Impl::WriteCollections(FbxDocument*) { return true; }
bool FbxWriter7Impl::WriteSelectionSets(FbxDocument*) { return true; }
bool FbxWriter7Impl::WriteSelectionNodes(FbxDocument*) { return true; }
bool FbxWriter7Impl::WriteControlSetPlugs(FbxScene*) { return true; }
bool FbxWriter7Impl::WriteGlobalSettingsObject(FbxDocument*) { return true; }

}  // namespace orvan

namespace orvan {
void FbxWriter7Impl::WriteSceneInfo(FbxDocument*) { EmptySection("SceneInfo"); }
void FbxWriter7Impl::WriteGlobalSettings(FbxScene*) { EmptySection("GlobalSettings"); }
}  // namespace orvan
