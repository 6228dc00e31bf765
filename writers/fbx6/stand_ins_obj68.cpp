// Writers that other changes bring; until then each writes nothing and
// answers as for nothing to write.
#include "writers/fbx6/writer_fbx6.h"

namespace orvan {

bool FbxWriterFbx6::WriteDocuments(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteGenericNodes(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteContainers(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteSceneInfo(FbxDocumentInfo*) { return true; }
bool FbxWriterFbx6::WritePoses(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteSelectionNodes(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteSelectionSets(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteMaterials(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteDeformers(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteVideos(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteTextures(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteCaches(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteImplementations(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteBindingTables(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteBindingOperators(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteLayeredTextures(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteCollections(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteThumbnails(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteControlSetPlugs(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteConstraints(FbxDocument*) { return true; }
bool FbxWriterFbx6::WriteGlobalSettings(FbxGlobalSettings*) { return true; }
bool FbxWriterFbx6::WriteTextureLayerElements(FbxGeometry*, FbxPointerMap*) { return true; }
bool FbxWriterFbx6::WriteShape(FbxShape*, FbxString, FbxGeometry*) { return true; }

}  // namespace orvan
