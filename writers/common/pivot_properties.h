#pragma once

namespace orvan {

class FbxNode;
class FbxWriterSceneChanges;

/// The refresh the FBX writers run before a node's properties are written:
/// its transform properties take the values of its pivot set and limits
/// (FbxNode::UpdatePropertiesFromPivotSet), with every value and inheritance
/// from before recorded in `changes`, so that the restore after the save
/// gives the host's node the properties it had. False, with nothing
/// refreshed, when the record cannot be made.
bool FbxRefreshPropertiesFromPivotSet(FbxWriterSceneChanges& changes, FbxNode& node);

}  // namespace orvan
