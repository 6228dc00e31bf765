// library_animations: the curves of the current animation layer for each
// node's transform, visibility, light colour, intensity and cone, camera
// field of view and blend-shape weights; with single matrices, the node's
// local matrix sampled once a period.
#include <climits>
#include <cmath>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/string_list.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/geometry.h"
#include "nodes/camera.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/property.h"
#include "writers/collada/collada_animation_channel.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_text.h"
#include "writers/collada/collada_writer.h"
#include "writers/common/channel_conversion.h"

namespace orvan {
namespace {

// Input times, tangent gaps and handle lengths below are measured in seconds, so the derivatives
// they are multiplied by count as value per second.
double Seconds(const FbxAnimCurve* curve, int key) {
    return curve->KeyGetTime(key).GetSecondDouble();
}

// Whether a channel of the property's curve node in `layer` (all channels
// for -1) has a first curve with a key.
bool ChannelAnimated(FbxProperty& property, FbxAnimLayer* layer, int channel) {
    FbxAnimCurveNode* node = property.GetCurveNode(layer, false);
    if (!node) return false;
    const int channels = static_cast<int>(node->GetChannelsCount());
    // With -1 the loop runs over the whole node; with a channel number it makes at most one pass.
    // The last test bounds both cases: channel 2 on a node with two channels makes no pass and
    // answers false. Only curve 0 of a channel is looked at, and a curve without keys doesn't
    // count.
    for (int c = channel < 0 ? 0 : channel; c < (channel < 0 ? channels : channel + 1) && c < channels; ++c) {
        const FbxAnimCurve* curve = node->GetCurve(c, 0);
        if (curve && curve->KeyGetCount() > 0) return true;
    }
    return false;
}

// The `sampler` of the given inputs and the `channel` that aims it.
bool AddSamplerAndChannel(xmlNode* animation, const FbxString& samplerId, const char* const* semantics,
                          const FbxString* sources, int count, const FbxString& target) {
    // The sampler is completed before the channel, since the channel refers to it by id.
    xmlNode* sampler = ColladaAddAttribute(ColladaAddEmptyChild(animation, "sampler"), "id", samplerId);
    for (int i = 0; i < count; ++i)
        if (!ColladaAddInput(sampler, semantics[i], sources[i])) return false;
    xmlNode* channel = ColladaAddEmptyChild(animation, "channel");
    // The source is a reference into the same document and so takes a "#" before the sampler id,
    // while the target is a plain path such as "elementId/translate.X" and is written as given.
    return ColladaAddAttribute(channel, "source", ColladaJoin("#", samplerId)) &&
           ColladaAddAttribute(channel, "target", target);
}

// A source of the values, `stride` to an entry, blank-separated, of the
// curve-channel form; nothing for a missing array.
bool AddChannelSource(xmlNode* animation, const FbxString& id, const double* values, const FbxString* names,
                      int keyCount, int stride) {
    // Success, not failure: WriteAnimation passes its tangent arrays without looking, and they are
    // null when the curve has no cubic key.
    if (!values && !names) return true;
    ColladaText text;
    // Three keys of stride 2 give six numbers in the order x0 y0 x1 y1 x2 y2. The blank goes
    // before an entry rather than after it, so the text has no trailing blank.
    for (int i = 0; i < keyCount * stride; ++i) {
        if (i > 0) text.Append(" ");
        if (values)
            text.AppendReal(values[i]);
        else
            text.Append(names[i].Buffer());
    }
    // The appends aren't checked one by one; this single test covers the loop, and it comes before
    // the source is made, so that an incomplete list is not written.
    if (text.Failed()) return false;
    xmlNode* source = ColladaAddAttribute(ColladaAddEmptyChild(animation, "source"), "id", id);
    const FbxString arrayId = ColladaJoin(id, "-array");
    if (!ColladaAddArray(source, values ? "float" : "name", text.Text(), arrayId, keyCount * stride))
        return false;
    // The array counts single numbers, the accessor counts keys. Four keys with tangent points
    // make an array of 8 read by an accessor with count 4 and stride 2.
    xmlNode* accessor = ColladaAddEmptyChild(ColladaAddEmptyChild(source, "technique_common"), "accessor");
    if (!ColladaAddAttribute(accessor, "source", ColladaJoin("#", arrayId)) ||
        !ColladaAddAttribute(accessor, "count", keyCount) || !ColladaAddAttribute(accessor, "stride", stride))
        return false;
    // One param for each number of an entry: two for tangent points, one for times, values and
    // interpolation names. They carry a type but no name.
    for (int i = 0; i < stride; ++i)
        if (!ColladaAddAttribute(ColladaAddEmptyChild(accessor, "param"), "type", values ? "float" : "name"))
            return false;
    return true;
}

// Blend-shape weights are properties of the channels, not of the mesh: a
// mesh whose weights alone are animated still has an animation to write.
bool HasAnimatedShapeChannel(FbxNodeAttribute* attribute) {
    // The type test has to come first, because the cast below does no check of its own.
    if (!attribute || attribute->GetAttributeType() != eFbxAttributeMesh) return false;
    FbxGeometry* geometry = static_cast<FbxGeometry*>(attribute);
    for (int b = 0; b < geometry->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        const FbxBlendShape* blendShape =
            static_cast<FbxBlendShape*>(geometry->GetDeformer(b, FbxDeformer::eBlendShape));
        // A null deformer is passed over by the loop condition, and the search goes on with the
        // next one. The first animated channel settles the answer.
        for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c)
            if (FbxHasAnimatedProperty(blendShape->GetChannel(c))) return true;
    }
    return false;
}

FbxStringList NameList(const char* name) {
    FbxStringList list;
    (void)list.Add(name);  // a list that could not grow writes an unnamed accessor; the failure is counted
    return list;
}

}  // namespace

// The mask drops other bits of the value before the comparison. The results are string literals,
// so callers have nothing to free, and an unknown interpolation gives an empty string rather than
// null, which can be assigned to an FbxString directly.
const char* ColladaInterpolationName(unsigned int interpolation) {
    switch (interpolation & kKFCurveInterpolationMask) {
        case kKFCurveInterpolationConstant:
            return "STEP";
        case kKFCurveInterpolationLinear:
            return "LINEAR";
        case kKFCurveInterpolationCubic:
            return "BEZIER";
        default:
            return "";
    }
}

// ---- FbxColladaAnimationChannel

FbxColladaAnimationChannel::~FbxColladaAnimationChannel() {
    Clear();
}

// Frees the five arrays and puts the channel back in its initial state. The pointers must go back
// to null, because Clear runs again on the same object, from the next FillFromCurve or from the
// destructor, and would otherwise free the arrays twice.
void FbxColladaAnimationChannel::Clear() {
    FbxDestroyAndFreeArray(mTimes);
    FbxDestroyAndFreeArray(mOutputs);
    FbxDestroyAndFreeArray(mInterpolations);
    FbxDestroyAndFreeArray(mInTangents);
    FbxDestroyAndFreeArray(mOutTangents);
    mTimes = mOutputs = mInTangents = mOutTangents = nullptr;
    mInterpolations = nullptr;
    mKeyCount = 0;
}

// Works in two passes: times, values and interpolation names first, then tangent points if some
// key turned out to be cubic. The second pass reads the times and values of neighbouring keys, so
// it needs the first one finished. A null curve leaves an empty channel and is no failure. The
// divisor must not be zero.
bool FbxColladaAnimationChannel::FillFromCurve(FbxAnimCurve* curve, double divisor) {
    Clear();
    if (!curve) return true;
    const int count = curve->KeyGetCount();
    mTimes = FbxConstructNewArray<double>(count);
    mOutputs = FbxConstructNewArray<double>(count);
    mInterpolations = FbxConstructNewArray<FbxString>(count);
    if (!mTimes || !mOutputs || !mInterpolations) {
        Clear();
        return false;
    }
    // Set only once the three arrays exist, so that a key count doesn't stand beside a null array;
    // the Clear after a failed tangent allocation takes it back to 0.
    mKeyCount = count;
    bool cubic = false;
    for (int j = 0; j < count; ++j) {
        mTimes[j] = Seconds(curve, j);
        mOutputs[j] = curve->KeyGetValue(j) / divisor;
        const unsigned int interpolation = curve->KeyGetInterpolation(j);
        mInterpolations[j] = ColladaInterpolationName(interpolation);
        cubic = cubic || (interpolation & kKFCurveInterpolationMask) == kKFCurveInterpolationCubic;
    }
    // Without tangent arrays WriteAnimation gives the sampler three inputs instead of five. A
    // single cubic key is enough to need them for the whole curve, because a source holds one
    // entry per key.
    if (!cubic) return true;
    mInTangents = FbxConstructNewArray<double>(2 * count);
    mOutTangents = FbxConstructNewArray<double>(2 * count);
    if (!mInTangents || !mOutTangents) {
        Clear();
        return false;
    }
    for (int j = 0; j < count; ++j) {
        double* in = mInTangents + 2 * j;
        double* out = mOutTangents + 2 * j;
        // The first key has no earlier neighbour and the last no later one, so the first in point
        // and the last out point stay at (0, 0).
        in[0] = in[1] = out[0] = out[1] = 0.0;
        if (j > 0) {
            // The handle reaches back over the weight's share of the gap. For keys at 1 s and 2 s,
            // with value 10, left weight 0.5 and left derivative 4 at the second and divisor 1,
            // the in point is (2 - 0.5, 10 - 4 * 1 * 0.5) = (1.5, 8). The derivative is divided
            // like the values, so that both coordinates match the written output.
            const double dt = mTimes[j] - mTimes[j - 1];
            const double w = curve->KeyGetLeftWeight(j);
            in[0] = mTimes[j] - w * dt;
            in[1] = mOutputs[j] - (curve->KeyGetLeftDerivative(j) / divisor) * dt * w;
        }
        if (j < count - 1) {
            // The same forwards: value 0 at 0 s, the next key at 2 s, right weight 0.5 and right
            // derivative 4 put the out point at (0 + 0.5 * 2, 0 + 4 * 2 * 0.5) = (1, 4).
            const double dt = mTimes[j + 1] - mTimes[j];
            const double w = curve->KeyGetRightWeight(j);
            out[0] = mTimes[j] + w * dt;
            out[1] = mOutputs[j] + (curve->KeyGetRightDerivative(j) / divisor) * dt * w;
        }
    }
    return true;
}

// With base name "Cube" and target "translate.X" the sampler id is "Cube-translate.X", and the
// sources add suffixes to it, such as "Cube-translate.X-input". On failure the partly filled
// element stays under the parent; the caller stops the export of animations there.
bool FbxColladaAnimationChannel::WriteAnimation(xmlNode* parent, const char* baseName, const char* elementId,
                                                const char* target) {
    xmlNode* animation = ColladaAddEmptyChild(parent, "animation");
    if (!animation) return false;
    const FbxString id = ColladaJoin(baseName, "-", target);
    const FbxString sources[5] = {ColladaJoin(id, "-input"), ColladaJoin(id, "-output"), ColladaJoin(id, "-interpolation"),
                                  ColladaJoin(id, "-intan"), ColladaJoin(id, "-outtan")};
    const bool tangents = mInTangents && mOutTangents;
    if (!AddChannelSource(animation, sources[0], mTimes, nullptr, mKeyCount, 1) ||
        !AddChannelSource(animation, sources[1], mOutputs, nullptr, mKeyCount, 1) ||
        !AddChannelSource(animation, sources[2], nullptr, mInterpolations, mKeyCount, 1) ||
        !AddChannelSource(animation, sources[3], mInTangents, nullptr, mKeyCount, 2) ||
        !AddChannelSource(animation, sources[4], mOutTangents, nullptr, mKeyCount, 2))
        return false;
    // Same order as the sources array, matched by index. The tangents come last, so that a count
    // of 3 leaves exactly those two out.
    static const char* const kSemantics[] = {"INPUT", "OUTPUT", "INTERPOLATION", "IN_TANGENT", "OUT_TANGENT"};
    return AddSamplerAndChannel(animation, id, kSemantics, sources, tangents ? 5 : 3,
                                ColladaJoin(elementId, "/", target));
}

// ---- Animated tests

bool FbxColladaWriter::IsTranslationAnimated(FbxNode* node) {
    // The -1 asks for any axis; one animated axis is enough. A null node counts as not animated,
    // here and in the tests below.
    return node && ChannelAnimated(node->LclTranslation, mCurrentAnimLayer, -1);
}

bool FbxColladaWriter::IsRotationAnimated(FbxNode* node) {
    return node && ChannelAnimated(node->LclRotation, mCurrentAnimLayer, -1);
}

bool FbxColladaWriter::IsScalingAnimated(FbxNode* node) {
    return node && ChannelAnimated(node->LclScaling, mCurrentAnimLayer, -1);
}

bool FbxColladaWriter::IsRotationChannelAnimated(FbxNode* node, int channel) {
    // A negative channel is turned away here because ChannelAnimated would take it to mean all
    // channels.
    return node && channel >= 0 && ChannelAnimated(node->LclRotation, mCurrentAnimLayer, channel);
}

// ---- The walk

bool FbxColladaWriter::WriteAnimationsRecursive(FbxNode* node) {
    // Each node before its children, without recursion: a deep chain of
    // nodes cannot exhaust the stack. The first failure ends the walk.
    return FbxVisitSubtree(node, [&](FbxNode* current) {
        // Returning true for a node with nothing animated skips only that node: the walk goes on
        // to its children. The attribute may be null, and its blend-shape channels are asked
        // separately.
        FbxNodeAttribute* attribute = current->GetNodeAttribute();
        if (!FbxHasAnimatedProperty(current) && !FbxHasAnimatedProperty(attribute) &&
            !HasAnimatedShapeChannel(attribute))
            return true;
        // The name must be set before WriteNodeAnimation runs, which reads it back from the
        // element to build its ids and targets.
        xmlNode* animation = ColladaAddEmptyChild(GetLibrary(eLibraryAnimations), "animation");
        if (!ColladaAddAttribute(animation, "id", ColladaJoin(current->GetName(), "-anim")) ||
            !ColladaAddAttribute(animation, "name", current->GetName()) || !WriteNodeAnimation(current, animation))
            return false;
        // An animation holds something: the node's own element goes when its
        // channels went to the library itself or had too few keys.
        if (!ColladaFindChild(animation, "animation")) {
            // xmlFreeNode doesn't detach a node from its parent, so without the unlink the library
            // would keep a pointer to freed memory.
            xmlUnlinkNode(animation);
            xmlFreeNode(animation);
        }
        return true;
    });
}

// The transform is written in one of two ways: as sampled matrices under the element, or as one
// animation per axis directly in the library. Visibility and the curves of the attribute follow in
// both modes, under the element. The first failure returns false and ends the walk.
bool FbxColladaWriter::WriteNodeAnimation(FbxNode* node, xmlNode* element) {
    const FbxString n = ColladaGetAttribute(element, "name");
    FbxAnimLayer* layer = mCurrentAnimLayer;
    if (mSingleMatrix) {
        if (IsTranslationAnimated(node) || IsRotationAnimated(node) || IsScalingAnimated(node)) {
            FbxTimeSpan span;
            (void)node->GetAnimationInterval(&span, mCurrentAnimStack, 0);  // no interval gives no samples
            const int64_t start = span.GetStart().Get();
            const int64_t stop = span.GetStop().Get();
            const int64_t period = mSamplingPeriod.Get();
            // Both ends count when the period divides the span. A span of 0 to 90 with period 30
            // gives 90 / 30 + 1 = 4 samples; 0 to 100 also gives 4, the last at 90. A stop before
            // the start gives none.
            const int64_t samples = stop < start ? 0 : (stop - start) / period + 1;
            // Keeps sixteen numbers per sample, one matrix, within the range of int, and makes the
            // cast below lossless.
            if (samples > INT_MAX / 16) return false;
            const int count = static_cast<int>(samples);
            FbxArray<double> times;
            FbxArray<FbxAffineMatrix> matrices;
            // This array is freed by hand, so failures from here on are gathered in made instead
            // of returning at once; the return comes after the release below.
            FbxString* interpolations = FbxConstructNewArray<FbxString>(count);
            bool made = interpolations && times.Resize(count) && matrices.Resize(count);
            FbxNode* parent = node->GetParent();
            for (int i = 0; made && i < count; ++i) {
                // Computed from the start in whole time units instead of adding up seconds, so
                // rounding doesn't build up over a long span.
                const FbxTime t(start + i * period);
                times[i] = t.GetSecondDouble();
                interpolations[i] = "LINEAR";
                // As for the static matrix, the source pivot set as it stands.
                const FbxAffineMatrix global =
                    node->EvaluateGlobalTransform(t, eFbxSourcePivot, false, false);
                // The local matrix is the parent's inverse times the node's global matrix, both
                // taken at the same time so that the parent's own motion cancels out. With the
                // parent moved to (10, 0, 0) and the node at (12, 0, 0), unrotated and unscaled,
                // the result is a move by (2, 0, 0). A node without a parent keeps its global
                // matrix.
                matrices[i] = parent ? parent->EvaluateGlobalTransform(t, eFbxSourcePivot, false, false)
                                           .Inverse()
                                           .Multiply(global)
                                     : global;
            }
            xmlNode* animation = made ? ColladaAddEmptyChild(element, "animation") : nullptr;
            const FbxString sources[3] = {ColladaJoin(n, "-Matrix-animation-input"),
                                          ColladaJoin(n, "-Matrix-animation-output-transform"),
                                          ColladaJoin(n, "-Interpolations")};
            static const char* const kSemantics[] = {"INPUT", "OUTPUT", "INTERPOLATION"};
            // The chain stops at the first part that can't be made. A null animation, whether from
            // failed arrays or a failed element, ends it before anything is written.
            made = animation &&
                   ColladaAddFloatSource(animation, sources[0], NameList("TIME"), times.GetArray(), count,
                                         true) &&
                   ColladaAddMatrixSource(animation, sources[1], matrices.GetArray(), count) &&
                   ColladaAddNameSource(animation, sources[2], interpolations, count, "name", true) &&
                   AddSamplerAndChannel(animation, ColladaJoin(n, "-Matrix-animation-transform"), kSemantics,
                                        sources, 3, ColladaJoin(NodeId(node), "/matrix"));
            FbxDestroyAndFreeArray(interpolations);
            if (!made) return false;
        }
    } else {
        // The first two columns find the curve, the last two form the target: "translate.X" for a
        // move, but "rotateX.ANGLE" for a rotation, where each axis is an element of its own.
        static const struct {
            const char* property;
            const char* channel;
            const char* element;
            const char* parameter;
        } kTransformChannels[] = {
            {"Lcl Translation", "X", "translate", "X"}, {"Lcl Translation", "Y", "translate", "Y"},
            {"Lcl Translation", "Z", "translate", "Z"}, {"Lcl Rotation", "X", "rotateX", "ANGLE"},
            {"Lcl Rotation", "Y", "rotateY", "ANGLE"},  {"Lcl Rotation", "Z", "rotateZ", "ANGLE"},
            {"Lcl Scaling", "X", "scale", "X"},         {"Lcl Scaling", "Y", "scale", "Y"},
            {"Lcl Scaling", "Z", "scale", "Z"},
        };
        for (const auto& row : kTransformChannels) {
            FbxProperty property = node->FindProperty(row.property, true);
            FbxAnimCurve* curve =
                property.IsValid() ? property.GetCurve(layer, row.property, row.channel, false) : nullptr;
            // A channel that is missing or has fewer than two keys is skipped, and the remaining
            // rows are still tried.
            if (!curve || curve->KeyGetCount() < 2) continue;
            FbxColladaAnimationChannel channel;
            // The parent is the library and not this node's element, which is why that element can
            // end up empty and be removed by the walk. The divisor of 1.0 leaves distances, angles
            // and scales as they are.
            if (!channel.FillFromCurve(curve, 1.0) ||
                !channel.WriteAnimation(GetLibrary(eLibraryAnimations), node->GetName(), NodeId(node),
                                        ColladaJoin(row.element, ".", row.parameter)))
                return false;
        }
    }

    // Curves of fewer than two keys are no animation Collada can carry.
    const auto write = [&](FbxAnimCurve* curve, const char* name, const char* component, bool morph,
                           bool percent, bool attribute) {
        // A missing or too short curve answers true, so that callers can treat false as a real
        // failure and return.
        return !curve || curve->KeyGetCount() < 2 ||
               WriteCurveAnimation(element, curve, name, component, morph, percent, attribute);
    };
    if (!write(node->Visibility.GetCurveByPropertyName(layer, false), "visibility", "", false, false, false))
        return false;
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    const int type = attribute ? attribute->GetAttributeType() : eFbxAttributeUnknown;
    if (type == eFbxAttributeLight) {
        FbxLight* light = static_cast<FbxLight*>(attribute);
        // The curves of a colour are looked up by the channel names X, Y and Z but written under
        // the components R, G and B.
        static const char* const kChannels[] = {"X", "Y", "Z"};
        static const char* const kComponents[] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c)
            if (!write(light->Color.GetCurve(layer, "Color", kChannels[c], false), "color", kComponents[c],
                       false, false, true))
                return false;
        // Intensity is a percentage, so 50 is written as 0.5; the cone angle is written unchanged.
        if (!write(light->Intensity.GetCurveByPropertyName(layer, false), "intensity", "", false, true,
                   true) ||
            !write(light->OuterAngle.GetCurveByPropertyName(layer, false), "angle", "", false, false, true))
            return false;
    } else if (type == eFbxAttributeCamera) {
        FbxCamera* camera = static_cast<FbxCamera*>(attribute);
        if (camera->CameraProjectionType.Get() == FbxCamera::ePerspective) {
            // The aperture mode decides which field of view the curves drive: yfov, xfov, or both
            // from two separate properties. A focal length curve has to be converted first.
            // Cameras that aren't perspective write no curves here.
            switch (camera->GetApertureMode()) {
                case FbxCamera::eVertical:
                    if (!write(camera->FieldOfView.GetCurveByPropertyName(layer, false), "yfov", "", false,
                               false, true))
                        return false;
                    break;
                case FbxCamera::eHorizontal:
                    if (!write(camera->FieldOfView.GetCurveByPropertyName(layer, false), "xfov", "", false,
                               false, true))
                        return false;
                    break;
                case FbxCamera::eHorizAndVert:
                    if (!write(camera->FieldOfViewX.GetCurveByPropertyName(layer, false), "xfov", "", false,
                               false, true) ||
                        !write(camera->FieldOfViewY.GetCurveByPropertyName(layer, false), "yfov", "", false,
                               false, true))
                        return false;
                    break;
                case FbxCamera::eFocalLength: {
                    FbxAnimCurve* focalLength = camera->FocalLength.GetCurveByPropertyName(layer, false);
                    if (!focalLength || focalLength->KeyGetCount() < 2) break;
                    // A temporary curve takes the converted keys, so the scene's focal length
                    // curve isn't changed. From here on each way out has to pass the Destroy
                    // below.
                    FbxAnimCurve* fieldOfView = FbxAnimCurve::CreateInManager(mManager, "tmpFOV");
                    if (!fieldOfView) return false;
                    ConvertFocalLengthCurve(fieldOfView, focalLength, camera);
                    ReportWarning("Camera Focal Length converted to Field Of View");
                    const bool written = write(fieldOfView, "yfov", "", false, false, true);
                    // Destroyed before the result is tested, so that a failed write doesn't leave
                    // the curve behind.
                    fieldOfView->Destroy();
                    if (!written) return false;
                    break;
                }
                default:
                    break;
            }
        }
    } else if (type == eFbxAttributeMesh) {
        FbxGeometry* geometry = static_cast<FbxGeometry*>(attribute);
        const int blendShapes = geometry->GetDeformerCount(FbxDeformer::eBlendShape);
        for (int b = 0; b < blendShapes; ++b) {
            FbxBlendShape* blendShape =
                static_cast<FbxBlendShape*>(geometry->GetDeformer(b, FbxDeformer::eBlendShape));
            // A null deformer counts as having no channels, but b still moves on, so the numbers
            // in the weight names stay the deformer and channel indices.
            const int channels = blendShape ? blendShape->GetChannelCount() : 0;
            for (int c = 0; c < channels; ++c) {
                // Blend shape 0, channel 2 gives "Weight_0_2". Both numbers are needed to keep the
                // ids apart when a mesh has several blend shapes.
                FbxString component("Weight_");
                component += b;
                component += "_";
                component += c;
                if (!write(geometry->GetShapeChannelCurve(b, c, layer, false), "morph-weights", component,
                           true, false, false))
                    return false;
            }
        }
    }
    return true;
}

// Unlike WriteAnimation, this writes five sources whatever the interpolation, with tangents as
// single numbers instead of points. The parent must already have its name attribute, since ids and
// target are built from it.
bool FbxColladaWriter::WriteCurveAnimation(xmlNode* parent, FbxAnimCurve* curve, const char* elementName,
                                           const char* componentName, bool morph, bool percent,
                                           bool attribute) {
    xmlNode* animation = ColladaAddEmptyChild(parent, "animation");
    if (!animation || !curve) return false;
    FbxString base = ColladaGetAttribute(parent, "name");
    // Weights, light and camera values belong to the library entry and not to the node, so their
    // base becomes "Lamp-lib" where visibility uses plain "Lamp".
    if (morph || attribute) base += "-lib";
    const FbxString stem = ColladaJoin(base, "-", elementName, "-animation");
    const FbxString sources[5] = {
        ColladaJoin(stem, "-input", componentName), ColladaJoin(stem, "-output", componentName),
        ColladaJoin(stem, "-intan", componentName), ColladaJoin(stem, "-outtan", componentName),
        ColladaJoin(stem, "-interpolation", componentName)};
    const FbxString sampler = ColladaJoin(stem, componentName);
    FbxString target;
    // The three forms are "Face-lib-morph-weights(Weight_0_2)" for a weight, "Lamp-lib/color.R"
    // with a component and "Cube/visibility" without one.
    if (morph)
        target = ColladaJoin(base, "-", elementName, ColladaJoin("(", componentName, ")"));
    else
        target = *componentName ? ColladaJoin(base, "/", elementName, ColladaJoin(".", componentName))
                                : ColladaJoin(base, "/", elementName);

    // Weights and percentages go out as fractions: 75 becomes 0.75. The tangents below use the
    // same divisor to stay on that scale.
    const double divisor = morph || percent ? 100.0 : 1.0;
    const int count = curve->KeyGetCount();
    FbxArray<double> values;
    FbxString* interpolations = FbxConstructNewArray<FbxString>(count);
    // One block holds four runs of count numbers. With 3 keys the times are at 0 to 2, the values
    // at 3 to 5, the in tangents at 6 to 8 and the out tangents at 9 to 11.
    bool made = interpolations && values.Resize(4 * count);
    double* inputs = values.GetArray();
    double* outputs = inputs + count;
    double* inTangents = outputs + count;
    double* outTangents = inTangents + count;
    for (int k = 0; made && k < count; ++k) {
        const double t = Seconds(curve, k);
        inputs[k] = t;
        outputs[k] = curve->KeyGetValue(k) / divisor;
        // The change in value over the handle, not a position: derivative 60, weight 0.5, a gap of
        // 2 s and divisor 100 give 60 * 0.5 * 2 / 100 = 0.6. The first key has no gap before it
        // and takes 0, which also avoids asking for key -1.
        inTangents[k] = k == 0 ? 0.0
                               : curve->KeyGetLeftDerivative(k) * curve->KeyGetLeftWeight(k) *
                                     (t - Seconds(curve, k - 1)) / divisor;
        // The mirror case: the last key takes 0 because there is no key count to measure the gap
        // to.
        outTangents[k] = k == count - 1 ? 0.0
                                        : curve->KeyGetRightDerivative(k) * curve->KeyGetRightWeight(k) *
                                              (Seconds(curve, k + 1) - t) / divisor;
        interpolations[k] = ColladaInterpolationName(curve->KeyGetInterpolation(k));
    }
    const FbxStringList component = NameList(componentName);
    // Matched by index with the sources above. INTERPOLATION is last here but third in
    // WriteAnimation, so the two lists can't be exchanged.
    static const char* const kSemantics[] = {"INPUT", "OUTPUT", "IN_TANGENT", "OUT_TANGENT", "INTERPOLATION"};
    made = made && ColladaAddFloatSource(animation, sources[0], NameList("TIME"), inputs, count, true) &&
           ColladaAddFloatSource(animation, sources[1], component, outputs, count, true) &&
           ColladaAddFloatSource(animation, sources[2], component, inTangents, count, true) &&
           ColladaAddFloatSource(animation, sources[3], component, outTangents, count, true) &&
           ColladaAddNameSource(animation, sources[4], interpolations, count, "name", true) &&
           AddSamplerAndChannel(animation, sampler, kSemantics, sources, 5, target);
    // Reached on success and failure alike, since nothing returns between the allocation and this
    // line.
    FbxDestroyAndFreeArray(interpolations);
    return made;
}

// Fills the target with one key per focal length key, at the same time, holding the field of view
// the camera computes for that length. With a null argument it does nothing. The target remains
// the caller's to destroy.
void FbxColladaWriter::ConvertFocalLengthCurve(FbxAnimCurve* target, FbxAnimCurve* focalLength,
                                               FbxCamera* camera) {
    if (!target || !focalLength || !camera) return;
    const auto fov = [camera](double length) { return camera->ComputeFieldOfView(length); };
    const int count = focalLength->KeyGetCount();
    // Key edits stay between this call and KeyModifyEnd. The loop uses continue and not return, so
    // the closing call is reached.
    target->KeyModifyBegin();
    for (int i = 0; i < count; ++i) {
        const FbxTime time = focalLength->KeyGetTime(i);
        const int index = target->KeyAdd(time);
        // A key that could not be added is left out and the others are still converted.
        if (index < 0) continue;
        const double v = focalLength->KeyGetValue(i);
        target->KeySetValue(index, static_cast<float>(fov(v)));
        // Derivatives are carried over only for cubic keys whose tangent mode has the 0x400 bit;
        // other keys get just a time and a value.
        const bool userTangents =
            (focalLength->KeyGetInterpolation(i) & kKFCurveInterpolationMask) == kKFCurveInterpolationCubic &&
            (focalLength->KeyGetTangentMode(i) & 0x400u) != 0;
        if (!userTangents) continue;
        // Each derivative follows the handle's end through the conversion.
        if (i + 1 < count) {
            // The conversion isn't linear, so the slope can't be copied or scaled. With weight 0.5
            // and a gap of 2 s, h is 1 s; from length 35 with derivative 5 the handle ends at 40,
            // and the new slope is (fov(40) - fov(35)) / 1. A zero h, from a zero weight or two
            // keys at one time, would divide by zero and leaves the derivative unset.
            const double h =
                focalLength->KeyGetRightWeight(i) * (Seconds(focalLength, i + 1) - Seconds(focalLength, i));
            if (h != 0.0)
                target->KeySetRightDerivative(
                    index,
                    static_cast<float>((fov(v + h * focalLength->KeyGetRightDerivative(i)) - fov(v)) / h));
        }
        if (i > 0) {
            // The left handle runs back in time, so its end is at v - h * derivative and the
            // difference is taken from that end up to the key, which keeps the sign of the slope.
            const double h =
                focalLength->KeyGetLeftWeight(i) * (Seconds(focalLength, i) - Seconds(focalLength, i - 1));
            if (h != 0.0)
                target->KeySetLeftDerivative(
                    index,
                    static_cast<float>((fov(v) - fov(v - h * focalLength->KeyGetLeftDerivative(i))) / h));
        }
    }
    target->KeyModifyEnd();
}

}  // namespace orvan
