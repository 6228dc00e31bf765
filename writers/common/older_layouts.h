#pragma once

namespace orvan {

class FbxCharacter;
class FbxConstraint;
class FbxLight;
class FbxScene;
class FbxWriterSceneChanges;

// The changes both FBX writers make to fit a scene to an older layout, each
// recorded in `changes` before it is made, so that Restore takes it back.
// Each answers false, with that change not made, when its record cannot be
// kept; the caller then fails its save.

/// An area light written as a point light; other lights are left alone.
/// With `keepStorage` the point type is the light's own value even where it
/// equals the class's, so that the area type goes back into the same
/// storage and the restore needs no memory: for layouts that write every
/// value. Without it the light inherits the class's value for the write, and
/// a restore that finds no memory leaves it a point light.
[[nodiscard]] bool FbxWriteAreaLightAsPoint(FbxWriterSceneChanges& changes, FbxLight& light, bool keepStorage);

/// Gives the light the older "HotSpot" and "Cone angle" properties with the
/// value and animation of "InnerAngle" and "OuterAngle", animated by copies
/// of their curves or, with `share`, by the same curves. A property the
/// write makes goes again afterwards; one the host had keeps its own value
/// and loses only what the write gave it.
[[nodiscard]] bool FbxGiveOlderLightAngles(FbxWriterSceneChanges& changes, FbxLight& light, FbxScene& scene,
                                           bool share);

/// Hides the character's properties that older layouts do not know: the
/// three roll-extraction properties of each of the eight limbs, then the
/// shoulder, collar, extension and stretch settings.
[[nodiscard]] bool FbxHideNewerCharacterProperties(FbxWriterSceneChanges& changes, FbxCharacter& character);
/// Turns the character's roll values into the older convention (version 0).
[[nodiscard]] bool FbxDowngradeCharacterRoll(FbxWriterSceneChanges& changes, FbxCharacter& character);

/// Turns around the connections of the properties that name the objects a
/// constraint drives ("Constrained Object" and the like, by constraint type),
/// so that each object becomes a destination of its property.
[[nodiscard]] bool FbxTurnConstrainedObjects(FbxWriterSceneChanges& changes, FbxConstraint& constraint);

}  // namespace orvan
