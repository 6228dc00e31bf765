// The model section of the older FBX 5 layout: one flat "Model" block per
// node, depth first, the hierarchy carried by the "Children" lists.
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/matrix.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/camera_switcher.h"
#include "nodes/light.h"
#include "nodes/limits.h"
#include "nodes/marker.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "nodes/null.h"
#include "nodes/skeleton.h"
#include "object/data_type.h"
#include "object/property.h"
#include "object/value_types.h"
#include "animation/curves/kfcurve_store.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "scene/scene.h"
#include "writers/common/allocation_watch.h"
#include "writers/common/channel_conversion.h"
#include "writers/common/writer_options.h"
#include "writers/fbx5/writer_fbx5.h"

namespace orvan {

namespace {

// The rotation order for which WriteLimits adds the fields "RType" and "RClampType".
constexpr int kFbx5SphericXyz = 6;

void Fbx5WriteDouble3(FbxFieldFile& file, const char* name, double x, double y, double z) {
    file.FieldWriteBegin(name);
    file.FieldWriteDouble(x);
    file.FieldWriteDouble(y);
    file.FieldWriteDouble(z);
    file.FieldWriteEnd();
}

// True as soon as one of the three axis channels is animated, so a color with just its "Y" channel
// moving counts as a whole.
bool Fbx5ChannelsAnimated(FbxObject* object, const char* property) {
    return FbxIsChannelAnimated(object, property, "X") || FbxIsChannelAnimated(object, property, "Y") ||
           FbxIsChannelAnimated(object, property, "Z");
}

/// The limit fields of one channel: `letter` "T", "R" or "S"; values equal
/// to `neutral` are left out.
void Fbx5WriteLimitValues(FbxFieldFile& file, char letter, const char* kind, const FbxVector4& values, double neutral) {
    static const char kAxes[] = "XYZ";
    for (int axis = 0; axis < 3; ++axis) {
        // The comparison is exact and made per axis. Scaling minimums of (1, 0.5, 1) with a
        // neutral value of 1 write the single field "SYMin" with 0.5.
        if (values[axis] == neutral) continue;
        // Holds the letter, the axis, `kind` and the terminator. The longest name built here, such
        // as "TXDefault", takes 10 of the 16 bytes; `kind` may have at most 13 characters before
        // the copy below overruns the buffer.
        char name[16];
        name[0] = letter;
        name[1] = kAxes[axis];
        std::strcpy(name + 2, kind);
        file.FieldWriteNamedDouble(name, values[axis]);
    }
}

// Compares the name of the property's data type, not the name of the property itself. Only the
// first connected curve node is looked at.
bool IsAnimatedPropertyOfType(const FbxProperty& property, const char* typeName) {
    const char* name = property.GetPropertyDataType().GetName();
    if (!name || std::strcmp(name, typeName) != 0) return false;
    FbxAnimCurveNode* curveNode =
        static_cast<FbxAnimCurveNode*>(property.GetSrcObjectOfClass(FbxAnimCurveNode::ClassId, 0));
    if (!curveNode) return false;
    // A connected curve node alone does not make a property animated: at least one of its channels
    // has to hold a curve.
    for (unsigned int c = 0; c < curveNode->GetChannelsCount(); ++c)
        if (curveNode->GetCurveCount(static_cast<int>(c)) > 0) return true;
    return false;
}

}  // namespace

// Writes everything below `node` but not `node` itself. Each node is written before its children,
// and siblings keep their order. The first node that fails ends the walk with false; a null node
// counts as nothing to do.
bool FbxWriterFbx5::WriteModels(FbxNode* node) {
    if (!node) return true;
    // Depth first without recursion, so that a deep chain of nodes cannot
    // exhaust the stack: children are pushed last to first.
    FbxArray<FbxNode*> pending;
    for (int i = node->GetChildCount() - 1; i >= 0; --i)
        if (pending.Add(node->GetChild(i)) < 0) break;
    // The loop above stops at the first refused entry, so a count that falls short is how the
    // failure shows. It is checked before anything is written.
    if (pending.GetCount() != node->GetChildCount()) {
        // An error already on the status is kept, so that the first cause is the one reported. The
        // same test guards the other places in this file that set the code.
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    while (pending.GetCount() > 0) {
        // Taking the last entry gives depth first order. For children A and B, where A has the
        // child A1, the list starts as B, A; A is written and A1 pushed, then A1 is written, and B
        // comes last.
        FbxNode* current = pending.RemoveAt(pending.GetCount() - 1);
        if (!WriteModel(current)) return false;
        for (int i = current->GetChildCount() - 1; i >= 0; --i) {
            if (pending.Add(current->GetChild(i)) < 0) {
                if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
                return false;
            }
        }
    }
    return true;
}

// Writes one complete block: attributes and settings, then the animation channels, then the names
// of the children. The steps in between return nothing that is used here, so success is read from
// the status at the end.
bool FbxWriterFbx5::WriteModel(FbxNode* node) {
    if (!node) return true;
    // Taken before any work so that the call near the end can tell whether allocations were
    // refused while this node was being written, including in steps that do not report it
    // themselves.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Model");
    file.FieldWriteFbxString(node->GetClassPrefixedName());
    file.FieldWriteBlockBegin();
    // The block is closed whatever happens in these steps, which keeps the nesting of the file
    // intact. A failure in the channels is not lost by dropping their result, since
    // WriteModelChannels puts it on the status.
    WriteModelContent(node);
    (void)WriteModelChannels(node);
    WriteChildren(node);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    FbxWriterReportRefusedAllocations(mStatus, failures);
    // Also false when the status held an error before this node was started.
    return !mStatus->Error();
}

void FbxWriterFbx5::WriteModelContent(FbxNode* node) {
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteNamedInt("Version", 194);
    file.FieldWriteNamedInt("MultiLayer", 0);
    file.FieldWriteNamedInt("MultiTake", 0);
    if (!node->GetVisibility()) file.FieldWriteNamedString("Hidden", "True");
    static const char kShading[] = "WFYTU";
    const int shading = node->GetShadingMode();
    // Modes 1 to 5 pick the letters in turn, so 1 gives 'W' and 5 gives 'U'. For any other value,
    // 0 included, the field is left out.
    if (shading >= 1 && shading <= 5) file.FieldWriteNamedChar("Shading", kShading[shading - 1]);
    static const char* const kCulling[] = {"CullingOff", "CullingOnCCW", "CullingOnCW"};
    const int culling = node->GetCullingType();
    // Unlike the shading, the culling field is written for every node; a value outside the table
    // is given as "CullingOff".
    file.FieldWriteNamedString("Culling", culling >= 0 && culling <= 2 ? kCulling[culling] : kCulling[0]);
    WriteLimits(node);
    WriteLookAt(node);
    WriteAnimatedPropertyLists(node);
    WriteNodeAttribute(node);
    if (!file.GetLegacyLayoutFlag()) {
        // Has to come before the call below, which reads the properties this one updates. In the
        // other order the block would carry the values from before the update.
        node->UpdatePropertiesFromPivotSet();
        WriteStaticProperties(node);
    }
}

// The three groups are handled in the order translation, rotation, scaling, and `limits`,
// kLetters, `automatic` and `neutral` are all indexed that way. A group whose limits are not
// active gets its "Auto" field set to 1 and nothing else.
void FbxWriterFbx5::WriteLimits(FbxNode* node) {
    FbxFieldFile& file = *mFieldFile;
    FbxLimits* limits[3] = {&node->GetTranslationLimits(), &node->GetRotationLimits(), &node->GetScalingLimits()};
    static const char kLetters[] = "TRS";
    file.FieldWriteBegin("Limits");
    file.FieldWriteBlockBegin();
    bool automatic[3];
    for (int c = 0; c < 3; ++c) {
        automatic[c] = !limits[c]->GetActive();
        // Spelled out character by character because the first letter varies; the three passes
        // give "TAuto", "RAuto" and "SAuto".
        const char name[] = {kLetters[c], 'A', 'u', 't', 'o', '\0'};
        file.FieldWriteNamedInt(name, automatic[c] ? 1 : 0);
    }
    for (int c = 0; c < 3; ++c) {
        // An active group gets a second switch, which is 1 only when at least one of its bounds is
        // in force. Active limits without any bound therefore read as "Auto" 0 and "Enable" 0.
        if (automatic[c]) continue;
        const char name[] = {kLetters[c], 'E', 'n', 'a', 'b', 'l', 'e', '\0'};
        file.FieldWriteNamedInt(name, limits[c]->IsAnyBoundActive() ? 1 : 0);
    }
    FbxVector4 minimum[3], maximum[3];
    for (int c = 0; c < 3; ++c) {
        limits[c]->GetMin(&minimum[c]);
        limits[c]->GetMax(&maximum[c]);
    }
    // Scaling rests at 1, not at 0, so its neutral value differs. With 0 here an unscaled axis
    // would be written out and a limit of 0 would be dropped.
    const double neutral[3] = {0.0, 0.0, 1.0};
    if (!automatic[0]) Fbx5WriteLimitValues(file, 'T', "Default", minimum[0], 0.0);
    // The default of the rotation is the node's pre-rotation, whereas translation and scaling take
    // theirs from the minimum.
    if (!automatic[1]) Fbx5WriteLimitValues(file, 'R', "Default", node->GetPreRotation(0), 0.0);
    if (!automatic[2]) Fbx5WriteLimitValues(file, 'S', "Default", minimum[2], 1.0);
    for (int c = 0; c < 3; ++c)
        if (!automatic[c]) Fbx5WriteLimitValues(file, kLetters[c], "Min", minimum[c], neutral[c]);
    for (int c = 0; c < 3; ++c)
        if (!automatic[c]) Fbx5WriteLimitValues(file, kLetters[c], "Max", maximum[c], neutral[c]);
    // The post-rotation is carried by the axis fields of the rotation limits, one per axis that is
    // not zero: (0, 0, 90) writes "RZAxis" with 90 alone. As it sits inside this test, it goes out
    // only while the rotation limits are active.
    if (!automatic[1]) {
        int order = 0;
        node->GetRotationOrder(0, &order);
        const bool spheric = order == kFbx5SphericXyz;
        if (spheric) file.FieldWriteNamedInt("RType", 0);
        if (spheric) file.FieldWriteNamedInt("RClampType", 1);
        const FbxVector4& post = node->GetPostRotation(0);
        static const char* const kAxisNames[] = {"RXAxis", "RYAxis", "RZAxis"};
        for (int axis = 0; axis < 3; ++axis)
            if (post[axis] != 0.0) file.FieldWriteNamedDouble(kAxisNames[axis], post[axis]);
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteLookAt(FbxNode* node) {
    FbxFieldFile& file = *mFieldFile;
    // Looks at the first three components only and treats anything within 0.000001 of zero as
    // zero, so rounding residue does not produce a field.
    auto nonZero = [](const FbxVector4& v) {
        return std::fabs(v[0]) > 1e-6 || std::fabs(v[1]) > 1e-6 || std::fabs(v[2]) > 1e-6;
    };
    // The two offsets belong to the look-at target and are not written without one. The up vector
    // target further down does not depend on it and can stand alone.
    if (FbxNode* target = node->GetLookAtTarget()) {
        file.FieldWriteNamedFbxString("LookAtModel", target->GetClassPrefixedName());
        const FbxVector4 post = node->GetPostTargetRotation();
        const FbxVector4 up = node->GetTargetUpVector();
        if (nonZero(post)) Fbx5WriteDouble3(file, "PostTargetRotation", post[0], post[1], post[2]);
        if (nonZero(up)) Fbx5WriteDouble3(file, "UpTargetRotation", up[0], up[1], up[2]);
    }
    if (FbxNode* upTarget = node->GetUpVectorTarget())
        file.FieldWriteNamedFbxString("UpVectorModel", upTarget->GetClassPrefixedName());
}

// Removes one type suffix from the end of a property name: "Speed (Number)" gives "Speed". A name
// without a listed suffix comes back unchanged, and null gives empty text.
FbxString FbxWriterFbx5::StripTypeSuffix(const char* name) {
    FbxString text(name ? name : "");
    static const char* const kSuffixes[] = {" (Bool)", " (Number)", " (Color)", " (Integer)", " (Vector)"};
    for (const char* suffix : kSuffixes) {
        const int length = static_cast<int>(std::strlen(suffix));
        // The length is tested first because the pointer for the comparison would otherwise lie
        // before the start of a name shorter than the suffix. The return ends the search, so "A
        // (Bool) (Number)" loses just its last part and becomes "A (Bool)".
        if (text.GetLen() >= length && std::strcmp(text.Buffer() + text.GetLen() - length, suffix) == 0)
            return text.Left(text.GetLen() - length);
    }
    return text;
}

// Asks whether any property of the object has that data type and is animated.
// WriteAnimatedPropertyLists uses it to decide what to list and WriteMarker to decide which fixed
// values to leave out, so the two stay in step.
bool FbxWriterFbx5::HasAnimatedPropertyOfType(FbxObject* object, const char* typeName) {
    if (!object || !typeName) return false;
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property))
        if (IsAnimatedPropertyOfType(property, typeName)) return true;
    return false;
}

// Writes the two name lists and then one "UserProperty" block per user property. The entries are
// collected first because both lists are made from them, once by member name and once by property
// name.
void FbxWriterFbx5::WriteAnimatedPropertyLists(FbxNode* node) {
    FbxFieldFile& file = *mFieldFile;
    // Each entry: its member name (pass 0) and its property name (pass 1).
    struct Entry {
        const char* member;
        const char* property;
    };
    FbxArray<Entry> entries;
    // An entry keeps the bare pointers, so the texts passed in have to outlive the function's use
    // of them; every call passes string literals. The result of adding is not looked at here but
    // checked by count at the end.
    auto add = [&](const char* member, const char* property) { (void)entries.Add(Entry{member, property}); };
    // These three are listed for every node, whether animated or not.
    add("mTranslationProperty", "Lcl Translation");
    add("mRotationProperty", "Lcl Rotation");
    add("mScalingProperty", "Lcl Scaling");
    // One walk over the node's properties finds both the animated visibility
    // and the user properties: a node has a hundred properties.
    FbxArray<FbxString*> users;
    bool visibility = false;
    bool refused = false;
    for (FbxProperty property = node->GetFirstProperty(); property.IsValid();
         property = node->GetNextProperty(property)) {
        if (!visibility && IsAnimatedPropertyOfType(property, "Visibility")) visibility = true;
        // After a refused allocation no more names are collected, but the walk continues to look
        // for the visibility. Stopping for good also matters for the pairing below: the names held
        // are then those of the first user properties, without a gap.
        if (refused || !property.GetFlag(kFbxPropertyUserDefined)) continue;
        FbxString* name = FbxConstructNew<FbxString>(StripTypeSuffix(property.GetName().Buffer()));
        if (!name || users.Add(name) < 0) {
            // A name that was allocated but not added has no owner yet and would leak without
            // this. Those in the list are freed at the end of the function.
            FbxDestroyAndFree(name);
            if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
            refused = true;
        }
    }
    if (visibility) add("mVisibilityProperty", "Visibility");
    // The single-valued entries are asked with no property name, so they
    // are never listed.
    auto single = [&](const char* member, const char* property) {
        if (FbxIsChannelAnimated(node, nullptr, property)) add(member, property);
    };
    // At most one branch runs, so a node's extra entries come from a single kind of attribute.
    if (node->GetLight()) {
        if (Fbx5ChannelsAnimated(node, "Color")) add("mLightColor", "Color");
        single("mIntensity", "Intensity");
        single("mConeAngle", "Cone angle");
        single("mFog", "Fog");
    } else if (node->GetCameraSwitcher()) {
        single("mCameraIndexProperty", "Camera Index");
    } else if (node->GetCamera()) {
        single("mRollProperty", "Roll");
        single("mApertureProperty", "FieldOfView");
        single("mFieldOfViewXProperty", "FieldOfViewX");
        single("mFieldOfViewYProperty", "FieldOfViewY");
        single("mOpticalCenterXProperty", "OpticalCenterX");
        single("mOpticalCenterYProperty", "OpticalCenterY");
        single("mTurnTableProperty", "TurnTable");
        if (Fbx5ChannelsAnimated(node, "BackgroundColor")) add("mBackColorProperty", "BackgroundColor");
    } else if (FbxMarker* marker = node->GetMarker()) {
        // The marker types are the ones WriteMarker names: 1 is "OpticalMarker" and 3 is
        // "IKEffector". The occlusion and the two reach values are listed for these types alone.
        if (marker->GetType() == 1 && HasAnimatedPropertyOfType(node, "Occlusion")) add("Occlusion", "Occlusion");
        if (marker->GetType() == 3) {
            if (HasAnimatedPropertyOfType(node, "IK Reach Translation"))
                add("IK Reach Translation", "IK Reach Translation");
            if (HasAnimatedPropertyOfType(node, "IK Reach Rotation")) add("IK Reach Rotation", "IK Reach Rotation");
        }
    }
    static const char* const kFields[] = {"AnimatedProperty", "Animated"};
    // The first pass writes the member names, such as "mTranslationProperty", and the second the
    // property names at the same positions, such as "Lcl Translation". User properties have one
    // name and appear with it in both lists.
    for (int pass = 0; pass < 2; ++pass) {
        file.FieldWriteBegin(kFields[pass]);
        for (int i = 0; i < entries.GetCount(); ++i)
            file.FieldWriteString(pass == 0 ? entries[i].member : entries[i].property);
        for (int i = 0; i < users.GetCount(); ++i) file.FieldWriteFbxString(*users[i]);
        file.FieldWriteEnd();
    }
    // The second walk visits the properties in the same order as the first and with the same
    // filter, so `user` counts along with the names collected there. The bound on it ends the walk
    // early when collecting was cut short.
    int user = 0;
    for (FbxProperty property = node->GetFirstProperty(); property.IsValid() && user < users.GetCount();
         property = node->GetNextProperty(property)) {
        if (!property.GetFlag(kFbxPropertyUserDefined)) continue;
        file.FieldWriteBegin("UserProperty");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedFbxString("Name", *users[user++]);
        const char* typeName = property.GetPropertyDataType().GetName();
        file.FieldWriteNamedString("Type", typeName ? typeName : "");
        FbxString label = property.GetLabel();
        // The fallback label is the full name with its suffix, so "Speed (Number)" is written with
        // the name "Speed" and the label "Speed (Number)".
        if (label.IsEmpty()) label = property.GetName();
        file.FieldWriteNamedFbxString("Label", label);
        // An infinite limit stands for no limit and is left out, each side on its own.
        if (property.GetMinLimit() > -HUGE_VAL) file.FieldWriteNamedDouble("Min", property.GetMinLimit());
        if (property.GetMaxLimit() < HUGE_VAL) file.FieldWriteNamedDouble("Max", property.GetMaxLimit());
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    for (int i = 0; i < users.GetCount(); ++i) FbxDestroyAndFree(users[i]);
    // Three entries are added unconditionally, so fewer than three can only mean that memory ran
    // out.
    if (entries.GetCount() < 3 && !mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

// Picks the writer for the node's attribute. A node without one is written as a null of the
// standard size, and the same happens to meshes, NURBS and patches when models are switched off,
// so that the node keeps its place in the hierarchy.
void FbxWriterFbx5::WriteNodeAttribute(FbxNode* node) {
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) return WriteNull(nullptr);
    const bool models = FbxWriterBoolOption(mIOSettings, fbx_option::kModel, true);
    switch (attribute->GetAttributeType()) {
        case eFbxAttributeNull: return WriteNull(node->GetNull());
        case eFbxAttributeMarker: return WriteMarker(node);
        case 3: return WriteSkeleton(node->GetSkeleton());
        case 4: return models ? WriteMesh(node) : WriteNull(nullptr);
        case 5: return models ? WriteNurbs(node) : WriteNull(nullptr);
        case 6: return models ? WritePatch(node) : WriteNull(nullptr);
        case 7: return WriteCamera(node->GetCamera(), false);
        case 9: return WriteCameraSwitcherAttribute(node->GetCameraSwitcher());
        case 10: return WriteLight(node->GetLight());
        case eFbxAttributeNurbsSurface:
            // Without the fitting option a surface of this kind leaves the switch and is handled
            // like an unlisted attribute: nothing is written for it with models on, a null with
            // models off.
            if (models && mFitNurbsSurfaces) return WriteNurbs(node);
            break;
        case eFbxAttributeOpticalReference: return WriteOpticalReference();
        default: break;
    }
    // Any other attribute, with the Model switch on, writes nothing.
    if (!models) WriteNull(nullptr);
}

void FbxWriterFbx5::WriteNull(FbxNull* null) {
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteNamedString("Type", "Null");
    file.FieldWriteNamedString("TypeFlags", "Null");
    file.FieldWriteBegin("Properties");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    // Callers pass null when there is no null attribute to take the size from, and 100 stands in.
    file.FieldWriteNamedDouble("Size", null ? null->Size.Get() : 100.0);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteSkeleton(FbxSkeleton* skeleton) {
    if (!skeleton) return;
    FbxFieldFile& file = *mFieldFile;
    const int type = skeleton->GetSkeletonType();
    // A type outside 0 to 3 writes nothing at all, and the tests below can rely on the range.
    if (type < 0 || type > 3) return;
    // Types 0 and 3 are both written as "Root". Of the others, 1 is a "Limb" and carries a length,
    // while 2 is a "LimbNode" without one.
    if (type == 0 || type == 3) {
        file.FieldWriteNamedString("Type", "Root");
        file.FieldWriteBegin("TypeFlags");
        file.FieldWriteString("Null");
        file.FieldWriteString("Skeleton");
        file.FieldWriteString("Root");
        file.FieldWriteEnd();
    } else {
        file.FieldWriteNamedString("Type", type == 1 ? "Limb" : "LimbNode");
        file.FieldWriteNamedString("TypeFlags", "Skeleton");
        if (type == 1) file.FieldWriteNamedDouble("LimbLength", skeleton->LimbLength.Get());
    }
    file.FieldWriteBegin("Properties");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedDouble("Size", skeleton->Size.Get());
    // Only the limb types carry a color; a root has just its size.
    if (type == 1 || type == 2) {
        const FbxColor color = skeleton->GetLimbNodeColor();
        Fbx5WriteDouble3(file, "Color", color[0], color[1], color[2]);
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteMarker(FbxNode* node) {
    FbxMarker* marker = node->GetMarker();
    if (!marker) return;
    FbxFieldFile& file = *mFieldFile;
    const int type = marker->GetType();
    static const char* const kTypes[] = {"Marker", "OpticalMarker", "FKEffector", "IKEffector"};
    // An unknown type loses only this field; the rest of the marker is still written.
    if (type >= 0 && type <= 3) file.FieldWriteNamedString("Type", kTypes[type]);
    file.FieldWriteNamedString("TypeFlags", "Marker");
    const FbxColor color = marker->GetColor();
    file.FieldWriteBegin("Properties");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedInt("Look", marker->Look.Get());
    file.FieldWriteNamedDouble("Size", marker->Size.Get());
    Fbx5WriteDouble3(file, "Color", color[0], color[1], color[2]);
    file.FieldWriteNamedInt("ShowLabel", marker->ShowLabel.Get() ? 1 : 0);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    // A fixed reach value is written only while that value is not animated. Once it is,
    // WriteAnimatedPropertyLists names it in the lists instead.
    if (type == 3) {
        if (!HasAnimatedPropertyOfType(node, "IK Reach Translation"))
            file.FieldWriteNamedDouble("IKReachTranslation", marker->GetDefaultIKReachTranslation());
        if (!HasAnimatedPropertyOfType(node, "IK Reach Rotation"))
            file.FieldWriteNamedDouble("IKReachRotation", marker->GetDefaultIKReachRotation());
    }
    // The color is given a second time in the shape of a channel, "Color" holding "X", "Y" and
    // "Z", each with a constant default and no keys.
    file.FieldWriteBegin("Channel");
    file.FieldWriteString("Color");
    file.FieldWriteBlockBegin();
    static const char* const kAxes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        file.FieldWriteBegin("Channel");
        file.FieldWriteString(kAxes[axis]);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedDouble("Default", color[axis]);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Needs no argument, since both fields are fixed and nothing is read from the attribute.
void FbxWriterFbx5::WriteOpticalReference() {
    mFieldFile->FieldWriteNamedString("Type", "Optical");
    mFieldFile->FieldWriteNamedString("TypeFlags", "Marker");
}

// The camera index is the one value taken from the switcher; the other fields are the same for
// every switcher.
void FbxWriterFbx5::WriteCameraSwitcherAttribute(FbxCameraSwitcher* switcher) {
    if (!switcher) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteNamedString("AnimationMode", "Global");
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedString("Name", "Camera Switcher");
    file.FieldWriteNamedInt("CameraId", switcher->GetDefaultCameraIndex());
    file.FieldWriteNamedInt("CameraName", 100);
}

// Writes the properties that cannot be animated, first those of the node and then those of its
// attribute, into one block. Each becomes a field named after the property, with its value in a
// form chosen by the data type.
void FbxWriterFbx5::WriteStaticProperties(FbxNode* node) {
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Properties");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    FbxObject* owners[2] = {node, node->GetNodeAttribute()};
    for (FbxObject* owner : owners) {
        // Skips a missing attribute, and an attribute that is the node itself, which would
        // otherwise be written twice.
        if (!owner || (owner == owners[1] && owner == node)) continue;
        for (FbxProperty property = owner->GetFirstProperty(); property.IsValid();
             property = owner->GetNextProperty(property)) {
            if (property.GetFlag(kFbxPropertyAnimatable)) continue;
            // The field is opened before the type is known, so a type without a case below leaves
            // a field with a name and no value.
            file.FieldWriteBegin(property.GetName().Buffer());
            switch (property.GetPropertyDataType().GetType()) {
                case kFbxTypeBool: file.FieldWriteInt(property.Get<bool>() ? 1 : 0); break;
                case kFbxTypeInteger:
                case kFbxTypeEnum: file.FieldWriteInt(property.Get<int32_t>()); break;
                case kFbxTypeFloat: file.FieldWriteFloat(property.Get<float>()); break;
                case kFbxTypeNumber: file.FieldWriteDouble(property.Get<double>()); break;
                case kFbxTypeVector: {
                    const FbxDouble3 v = property.Get<FbxDouble3>();
                    for (int i = 0; i < 3; ++i) file.FieldWriteDouble(v[i]);
                    break;
                }
                case kFbxTypeVector4: {
                    const FbxDouble4 v = property.Get<FbxDouble4>();
                    for (int i = 0; i < 4; ++i) file.FieldWriteDouble(v[i]);
                    break;
                }
                case kFbxTypeMatrix: {
                    const FbxDouble4x4 m = property.Get<FbxDouble4x4>();
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 4; ++c) file.FieldWriteDouble(m[r][c]);
                    break;
                }
                case kFbxTypeKString: file.FieldWriteFbxString(property.Get<FbxString>()); break;
                case kFbxTypeTime: file.FieldWriteTime(property.Get<FbxTime>()); break;
                case kFbxTypeDistance: {
                    const FbxDistance d = property.Get<FbxDistance>();
                    // A distance takes two values in its field: the number, narrowed to float, and
                    // then the name of its unit.
                    file.FieldWriteFloat(static_cast<float>(d.GetValue()));
                    file.FieldWriteFbxString(d.GetUnitName());
                    break;
                }
                default: break;
            }
            file.FieldWriteEnd();
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes the curves of the first layer of the scene's current stack. Having no scene, stack or
// layer means there is nothing to store and counts as success; false means that at least one
// channel could not be stored in full.
bool FbxWriterFbx5::WriteModelChannels(FbxNode* node) {
    FbxScene* scene = node ? node->GetScene() : nullptr;
    if (!scene) return true;
    FbxAnimStack* stack = scene->GetCurrentAnimStack();
    FbxAnimLayer* layer = stack ? stack->GetLayer(0) : nullptr;
    if (!layer) return true;
    FbxFieldFile& file = *mFieldFile;
    // The layout flag that leaves out the static properties in WriteModelContent also selects the
    // older key version here, so the two parts of a block agree.
    const int keyVersion = file.GetLegacyLayoutFlag() ? kKFCurveKeyVersion4004 : kKFCurveKeyVersion4005;
    bool whole = true;
    const auto store = [&](FbxAnimCurveNode* curveNode) {
        FbxCurveNodeHandle handle;
        FbxGetKFCurveNode(handle, curveNode);
        // A failure is only noted, and the remaining channels are still tried. That way the open
        // blocks are closed as usual and the curve nodes are released before the error is set at
        // the end.
        if (!handle.mNode || !FbxStoreCurveNodeChannel(handle, &file, keyVersion)) whole = false;
    };
    FbxProperty* transformProperties[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
    FbxAnimCurveNode* transform[3] = {};
    // With false no curve node is created for a property that has none; the pointer stays null and
    // the property is passed over below.
    for (int i = 0; i < 3; ++i) transform[i] = transformProperties[i]->GetCurveNode(layer, false);
    // The three transform channels share one enclosing "Transform" channel, which is written only
    // when at least one of them exists.
    if (transform[0] || transform[1] || transform[2]) {
        file.FieldWriteBegin("Channel");
        file.FieldWriteString("Transform");
        file.FieldWriteBlockBegin();
        for (FbxAnimCurveNode* curveNode : transform)
            if (curveNode) store(curveNode);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    // Released only after the whole "Transform" block has been stored, since `store` works on what
    // these nodes hold.
    for (FbxAnimCurveNode* curveNode : transform) FbxReleaseKFCurveNode(curveNode);
    const auto storeProperty = [&](FbxProperty& property) {
        FbxAnimCurveNode* curveNode = property.GetCurveNode(layer, false);
        if (!curveNode) return;
        store(curveNode);
        FbxReleaseKFCurveNode(curveNode);
    };
    // Visibility and the attribute's properties are stored directly in the model block, outside
    // "Transform". Each is fetched, stored and released before the next.
    storeProperty(node->Visibility);
    if (FbxNodeAttribute* attribute = node->GetNodeAttribute()) {
        for (FbxProperty property = attribute->GetFirstProperty(); property.IsValid();
             property = attribute->GetNextProperty(property))
            storeProperty(property);
    }
    // A channel cut short must not pass for a whole file.
    if (!whole && !mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    return whole;
}

// The blocks are flat, so this list is what ties a parent to its children. It uses the same
// prefixed names that WriteModel puts at the head of each block, and the two must stay the same
// for the links to resolve. A node without children gets no field.
void FbxWriterFbx5::WriteChildren(FbxNode* node) {
    const int count = node->GetChildCount();
    if (count == 0) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Children");
    for (int i = 0; i < count; ++i) file.FieldWriteFbxString(node->GetChild(i)->GetClassPrefixedName());
    file.FieldWriteEnd();
}

}  // namespace orvan
