/*
 * Turns the nodes, cameras, clusters and poses of a scene from one axis system to another.
 * ConvertScene reads the source system from the global settings, lets ConvertNodes work on the
 * node tree, multiplies the poses by the same rotation and records the new system last.
 * ConvertNodes builds one FbxAxisConversion and makes two passes: it rewrites the local transforms
 * of the root's direct children, whose descendants inherit the turn, and then turns the
 * global-space data of all descendants. ConvertSubtree records nothing, so calling it twice with
 * the same source turns the nodes twice.
 */
#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "core/affine_matrix.h"
#include "core/matrix.h"
#include "nodes/axis_system.h"
#include "nodes/camera.h"
#include "nodes/conversion_node_collector.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "scene/scene.h"

namespace orvan {

/// The axis mapping of one conversion: for each of the roles up, front and
/// coordinate, the source axis, the target axis and the product of the two
/// signs; and the rotation matrix between the systems.
struct FbxAxisConversion {
    // The index is the role (0 up, 1 front, 2 coordinate) and the stored value is an axis from 0
    // to 2. These values index arrays of three, so both systems must be well formed before a
    // conversion is built; ConvertNodes checks that.
    int32_t mFrom[3];
    int32_t mTo[3];
    int32_t mSign[3];
    FbxAffineMatrix mMatrix;

    FbxAxisConversion(const FbxAxisSystem& target, const FbxAxisSystem& source) {
        mFrom[0] = source.mUpAxis;
        mFrom[1] = source.mFrontAxis;
        mFrom[2] = source.mCoordAxis;
        mTo[0] = target.mUpAxis;
        mTo[1] = target.mFrontAxis;
        mTo[2] = target.mCoordAxis;
        // With both signs +1 or -1, the product is -1 exactly when they differ, which is when a
        // value must flip on its way to the target axis.
        mSign[0] = target.mUpSign * source.mUpSign;
        mSign[1] = target.mFrontSign * source.mFrontSign;
        mSign[2] = target.mCoordSign * source.mCoordSign;
        FbxMatrix matrix;
        target.ComputeConversionMatrix(source, matrix);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) mMatrix[row][column] = matrix.Get(row, column);
    }

    /// The three values moved onto the target axes with their role's sign.
    void Permute(const double in[3], double out[3]) const {
        // From Z up, front -Y, coordinate X to Y up, front Z, coordinate X, mFrom is {2, 1, 0},
        // mTo is {1, 2, 0} and mSign is {1, -1, 1}, so (1, 2, 3) becomes (1, 3, -2). `in` and
        // `out` must be different arrays, or a value could be overwritten before it is read.
        for (int role = 0; role < 3; ++role) out[mTo[role]] = mSign[role] * in[mFrom[role]];
    }
};

namespace {

FbxVector4 Vector(const FbxDouble3& v) { return FbxVector4(v[0], v[1], v[2], 0.0); }
FbxDouble3 Triple(const FbxVector4& v) { return FbxDouble3{{v[0], v[1], v[2]}}; }

// The conversion matrix has no translation, so directions such as a camera's up vector can pass
// through here as well as points.
FbxVector4 TransformPoint(const FbxAffineMatrix& m, const FbxVector4& v) {
    FbxVector4 out = m.MultT(FbxVector4(v[0], v[1], v[2], 1.0));
    out[3] = 0.0;
    return out;
}

void NegateCurve(FbxAnimCurve* curve, int sign) {
    if (!curve || sign >= 0 || curve->KeyGetCount() <= 0) return;
    curve->KeyModifyBegin();
    const int count = curve->KeyGetCount();
    for (int i = 0; i < count; ++i) {
        // Slopes have to flip together with the values, or the curve between two keys would bend
        // the wrong way.
        curve->KeyMultValue(i, -1.0f);
        curve->KeyMultDerivative(i, -1.0f);
    }
    curve->KeyModifyEnd();
}

void ConvertTranslationCurveNodes(const FbxArray<FbxAnimCurveNode*>& curveNodes, const FbxAxisConversion& conversion) {
    for (int i = 0; i < curveNodes.GetCount(); ++i) {
        FbxAnimCurveNode* curveNode = curveNodes[i];
        double values[3];
        for (int channel = 0; channel < 3; ++channel) {
            const FbxProperty property = curveNode->GetChannel(channel);
            // A missing channel counts as 0 in the permutation and is skipped when the results are
            // written back.
            values[channel] = property.IsValid() ? property.Get<double>() : 0.0;
        }
        double permuted[3];
        conversion.Permute(values, permuted);
        for (int channel = 0; channel < 3; ++channel)
            if (curveNode->GetChannel(channel).IsValid()) curveNode->SetChannelValue(channel, permuted[channel]);

        // Only the three translation channels are moved: curves of any further
        // channel stay where they are rather than being dropped.
        const int channelCount = static_cast<int>(curveNode->GetChannelsCount());
        // All curves are taken off their channels before one is reconnected. In a Z-up to Y-up
        // conversion the curve of channel 2 goes to channel 1 while that of channel 1 goes,
        // negated, to channel 2; moving them one by one would mix the two on one channel.
        FbxAnimCurve* curves[3] = {nullptr, nullptr, nullptr};
        for (int channel = 0; channel < 3 && channel < channelCount; ++channel) {
            curves[channel] = curveNode->GetCurve(channel, 0);
            if (curves[channel]) curveNode->DisconnectFromChannel(curves[channel], channel);
        }
        for (int role = 0; role < 3; ++role) {
            FbxAnimCurve* curve = curves[conversion.mFrom[role]];
            if (!curve) continue;
            NegateCurve(curve, conversion.mSign[role]);
            curveNode->ConnectToChannel(curve, conversion.mTo[role], false);
        }
    }
}

void ConvertTranslations(const FbxArray<FbxNode*>& nodes, const FbxAxisConversion& conversion) {
    for (int i = 0; i < nodes.GetCount(); ++i) {
        const FbxDouble3 t = nodes[i]->LclTranslation.Get();
        FbxDouble3 n{{0.0, 0.0, 0.0}};
        conversion.Permute(t.mData, n.mData);
        nodes[i]->LclTranslation.Set(n);
    }
}

void ConvertPreRotation(FbxNode& node, const FbxAffineMatrix& m) {
    const FbxVector4& pre = node.GetPreRotation(eFbxSourcePivot);
    const FbxAffineMatrix rotation(FbxVector4(), FbxVector4(pre[0], pre[1], pre[2], 0.0),
                                   FbxVector4(1.0, 1.0, 1.0, 0.0));
    // With the conversion multiplied on the left of the pre-rotation, the node's whole rotation
    // turns while its local rotation and the curves on it stay as they are. For the Z-up to Y-up
    // case a zero pre-rotation becomes -90 degrees about X.
    node.SetPreRotation(eFbxSourcePivot, m.Multiply(rotation).GetR());
}

void ConvertRotationOffset(FbxNode& node, const FbxAffineMatrix& m) {
    const FbxVector4 pivot = node.GetRotationPivot(eFbxSourcePivot);
    const FbxVector4 movedOffset = TransformPoint(m, node.GetRotationOffset(eFbxSourcePivot));
    const FbxVector4 movedPivot = TransformPoint(m, pivot);
    // The pivot itself is not moved, so the offset absorbs the difference: new offset + pivot must
    // equal the turned (old offset + pivot). With pivot (0, 0, 10), no offset and Z up to Y up,
    // the turned pivot is (0, 10, 0) and the new offset (0, 10, -10), which again sums to (0, 10,
    // 0).
    node.SetRotationOffset(eFbxSourcePivot,
                           FbxVector4(movedOffset[0] + movedPivot[0] - pivot[0], movedOffset[1] + movedPivot[1] - pivot[1],
                                      movedOffset[2] + movedPivot[2] - pivot[2], 0.0));
}

void ConvertTranslationLimits(FbxNode& node, const FbxAxisConversion& conversion) {
    FbxLimits& limits = node.GetTransformCache().GetTranslationLimits();
    FbxVector4 minimum, maximum;
    limits.GetMin(&minimum);
    limits.GetMax(&maximum);
    bool minActive[3], maxActive[3];
    limits.GetMinActive(&minActive[0], &minActive[1], &minActive[2]);
    limits.GetMaxActive(&maxActive[0], &maxActive[1], &maxActive[2]);
    FbxVector4 newMin = minimum, newMax = maximum;
    bool newMinActive[3], newMaxActive[3];
    // The three target axes are distinct, so every element of the new flag arrays is set before
    // they are used.
    for (int role = 0; role < 3; ++role) {
        const int k = conversion.mFrom[role];
        const int j = conversion.mTo[role];
        if (conversion.mSign[role] > 0) {
            newMin[j] = minimum[k];
            newMax[j] = maximum[k];
            newMinActive[j] = minActive[k];
            newMaxActive[j] = maxActive[k];
        } else {
            // Negation reverses an interval, so the bounds trade places along with their active
            // flags: 2 to 5 becomes -5 to -2, and a range limited only above by 5 becomes one
            // limited only below by -5.
            newMin[j] = -maximum[k];
            newMax[j] = -minimum[k];
            newMinActive[j] = maxActive[k];
            newMaxActive[j] = minActive[k];
        }
    }
    limits.SetMinActive(newMinActive[0], newMinActive[1], newMinActive[2]);
    limits.SetMaxActive(newMaxActive[0], newMaxActive[1], newMaxActive[2]);
    limits.SetMin(newMin);
    limits.SetMax(newMax);
}

void ConvertCameraVectors(FbxNode& node, const FbxAffineMatrix& m) {
    FbxCamera* camera = node.GetCamera();
    if (!camera) return;
    // These three properties hold global-space values that no parent transform reaches, so they
    // are turned for cameras at any depth.
    FbxPropertyT<FbxDouble3>* const kVectors[] = {&camera->Position, &camera->UpVector, &camera->InterestPosition};
    for (FbxPropertyT<FbxDouble3>* vector : kVectors) vector->Set(Triple(TransformPoint(m, Vector(vector->Get()))));
}

}  // namespace

void FbxAxisSystem::ConvertNodes(FbxNode* root, const FbxAxisSystem& source, bool keepTransforms) const {
    // Axis values index the permutation: a malformed system converts nothing.
    if (!root || source.IsEqual(*this) || !IsWellFormed() || !source.IsWellFormed()) return;
    const FbxAxisConversion conversion(*this, source);
    FbxConversionNodeCollector collector;
    if (!keepTransforms) {
        // Only the top level is rewritten here; turning deeper nodes too would apply the rotation
        // once more at each level.
        collector.Collect(root, FbxConversionNodeCollector::eDirectChildren);
        ConvertTranslationCurveNodes(collector.GetTranslationCurveNodes(), conversion);
        const FbxArray<FbxNode*>& nodes = collector.GetNodes();
        ConvertTranslations(nodes, conversion);
        for (int i = 0; i < nodes.GetCount(); ++i) {
            FbxNode& node = *nodes[i];
            // Pre-rotation, post-rotation and rotation order count only while rotation is active.
            // Values left over from the inactive state are cleared first, otherwise switching it
            // on for the conversion would suddenly apply them.
            if (!node.GetRotationActive()) {
                node.SetPreRotation(eFbxSourcePivot, FbxVector4());
                node.SetPostRotation(eFbxSourcePivot, FbxVector4());
                node.SetRotationOrder(eFbxSourcePivot, 0);
                node.SetRotationActive(true);
            }
            ConvertPreRotation(node, conversion.mMatrix);
            ConvertRotationOffset(node, conversion.mMatrix);
            ConvertTranslationLimits(node, conversion);
        }
    }
    // The second pass needs a different set of nodes, so the direct children are dropped before
    // all descendants are gathered.
    collector.Clear();
    collector.Collect(root, FbxConversionNodeCollector::eAllDescendants);
    const FbxArray<FbxNode*>& nodes = collector.GetNodes();
    for (int i = 0; i < nodes.GetCount(); ++i) {
        ConvertCameraVectors(*nodes[i], conversion.mMatrix);
        FbxPremultiplyClusterMatrices(*nodes[i], conversion.mMatrix);
    }
}

void FbxAxisSystem::ConvertPoses(FbxScene* scene, const FbxMatrix& m) { FbxPremultiplyPoseItems(scene, m, false); }

void FbxAxisSystem::ConvertSubtree(FbxNode* root, const FbxAxisSystem& source) const {
    ConvertNodes(root, source, false);
}

void FbxAxisSystem::ConvertScene(FbxScene* scene) const {
    if (!scene) return;
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    if (!settings) return;
    const FbxAxisSystem source = settings->GetAxisSystem();
    // ConvertNodes makes the same test, but without it here a malformed system would leave the
    // nodes unturned and still be recorded in the settings.
    if (source.IsEqual(*this) || !IsWellFormed() || !source.IsWellFormed()) return;
    ConvertNodes(scene->GetRootNode(), source, false);
    FbxMatrix m;
    ComputeConversionMatrix(source, m);
    ConvertPoses(scene, m);
    settings->SetAxisSystem(*this);
}

}  // namespace orvan
