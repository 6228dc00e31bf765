/*
 * Evaluates animated property values and node transforms at a given time by folding the unmuted
 * layers of the scene's current stack, in index order, into one result. EvaluateProperty blends
 * component by component. EvaluateNode first blends and limits translation, rotation and scaling,
 * then builds the global transform, and last derives the local transform from the global one, so
 * its steps cannot be reordered. Global transforms ask for the parent and for look-at targets
 * through GetNodeInfo, so evaluating one node can evaluate others. The layer values go through a
 * scratch buffer shared by these paths, whose contents hold only until the next curve evaluation.
 */
#include "animation/evaluation/anim_eval_classic.h"

#include <algorithm>
#include <cmath>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "nodes/node.h"
#include "scene/class_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {

namespace {

// Guards against angles so small that dividing by their sine would be meaningless.
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
constexpr double kPi = 3.14159265358979323846;

// The value type under which n components are read and stored.
FbxTypeCode TypeOfComponents(int count) {
    switch (count) {
        case 1: return kFbxTypeNumber;
        case 2: return kFbxTypeVector2;
        case 3: return kFbxTypeVector;
        case 4: return kFbxTypeVector4;
        case 16: return kFbxTypeMatrix;
        // Zero marks an unsupported count; EvaluateProperty then returns without marking the entry
        // evaluated.
        default: return 0;
    }
}

// A null layer counts as muted, so the layer loops can pass GetLayer's answer on without a check
// of their own.
bool IsMuted(FbxAnimLayer* layer) { return !layer || layer->Mute.Get(); }

FbxVector4 PropertyVector(const FbxPropertyT<FbxDouble3>& property) { return FbxVector4(property.Get()); }

// Goes through a rotation matrix because the matrix is what knows the rotation order; the padding
// fourth component is zero.
FbxQuaternion EulerToQuaternion(const double* angles, int order) {
    FbxAffineMatrix m;
    m.SetROrdered(FbxVector4(angles[0], angles[1], angles[2], 0.0), order);
    return m.MatrixToQuaternion();
}

}  // namespace

FbxClassId FbxAnimEvalClassic::ClassId;

FbxAnimEvalClassic* FbxAnimEvalClassic::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxAnimEvalClassic*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxAnimEvalClassic* FbxAnimEvalClassic::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxAnimEvalClassic*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxObject* FbxAnimEvalClassic::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxAnimEvalClassic>(manager, name, from);
}

FbxAnimEvalClassic* FbxAnimEvalClassic::AllocateAndConstruct(FbxManager* manager, const char* name) {
    return FbxConstructNew<FbxAnimEvalClassic>(manager, name);
}

FbxAnimEvalClassic::FbxAnimEvalClassic(FbxManager* manager, const char* name)
    : FbxAnimEvaluator(manager, name), mResult(nullptr), mResultCapacity(0), mLayerValues(nullptr),
      mLayerCapacity(0) {}

FbxAnimEvalClassic::~FbxAnimEvalClassic() {
    FbxFree(mResult);
    FbxFree(mLayerValues);
}

// The buffer pointers are overwritten, not freed, so this must run before either buffer has grown.
void FbxAnimEvalClassic::Construct(const FbxObject* from) {
    FbxAnimEvaluator::Construct(from);
    mResult = nullptr;
    mResultCapacity = 0;
    mLayerValues = nullptr;
    mLayerCapacity = 0;
    // Cleared after the base construction, so nothing the base sets can bring the flag back.
    SetObjectFlags(FbxObject::kSavable, false);
}

// The pointers are nulled after freeing so that a destructor run afterwards does not free the same
// blocks again.
void FbxAnimEvalClassic::Destruct(bool recursive) {
    FbxFree(mResult);
    mResult = nullptr;
    mResultCapacity = 0;
    FbxFree(mLayerValues);
    mLayerValues = nullptr;
    mLayerCapacity = 0;
    FbxAnimEvaluator::Destruct(recursive);
}

// Capacity counts doubles, not bytes. On failure both references keep their old values, so the
// caller still owns a usable smaller buffer.
bool FbxAnimEvalClassic::Grow(double*& buffer, size_t& capacity, size_t count) {
    if (count <= capacity) return true;
    // Keeps the byte count in the next line from wrapping round to a small number.
    if (count > SIZE_MAX / sizeof(double)) return false;
    void* grown = FbxRealloc(buffer, count * sizeof(double));
    if (!grown) return false;
    buffer = static_cast<double*>(grown);
    capacity = count;
    return true;
}

FbxAnimStack* FbxAnimEvalClassic::CurrentStack() const {
    FbxScene* scene = GetEvaluatorScene();
    return scene ? scene->GetCurrentAnimStack() : nullptr;
}

bool FbxAnimEvalClassic::HasCurveNode(FbxProperty& property, FbxAnimLayer* layer) {
    return GetPropertyCurveNode(property, layer) != nullptr;
}

// ---- Blending

void FbxAnimEvalClassic::BlendValues(double* result, const double* values, int count, double weight, int mode) {
    if (!result || !values) return;
    for (int i = 0; i < count; ++i) {
        // With result 10, value 4 and weight 0.5, additive gives 10 + 2 = 12, override gives 2,
        // and passthrough gives 2 + 5 = 7. Override is therefore not a mix: a partial weight
        // shrinks the layer's value and the layers below are dropped.
        switch (mode) {
            case static_cast<int>(FbxAnimLayerBlendMode::Additive): result[i] += values[i] * weight; break;
            case static_cast<int>(FbxAnimLayerBlendMode::Override): result[i] = values[i] * weight; break;
            case static_cast<int>(FbxAnimLayerBlendMode::OverridePassthrough):
                result[i] = values[i] * weight + (1.0 - weight) * result[i];
                break;
            default: break;
        }
    }
}

// Multiplying accumulation uses the weight as an exponent, so weight 0 gives the neutral factor 1
// and weight 1 the full scale. With result 2, value 4 and weight 0.5 the layer factor is 2:
// additive gives 4, override 2, and passthrough 2 times the root of 2, about 2.83.
void FbxAnimEvalClassic::BlendScaling(double* result, const double* values, int count, double weight, int mode,
                                      int accumulation) {
    if (!result || !values) return;
    if (accumulation == static_cast<int>(FbxAnimLayerScaleAccumulation::Additive)) {
        BlendValues(result, values, count, weight, mode);
        return;
    }
    if (accumulation != static_cast<int>(FbxAnimLayerScaleAccumulation::Multiply)) return;
    for (int i = 0; i < count; ++i) {
        // The absolute value is needed because a negative base with a fractional exponent would
        // give NaN.
        const double layerFactor = std::pow(std::fabs(values[i]), weight);
        switch (mode) {
            case static_cast<int>(FbxAnimLayerBlendMode::Additive): result[i] = layerFactor * std::fabs(result[i]); break;
            case static_cast<int>(FbxAnimLayerBlendMode::Override): result[i] = layerFactor; break;
            case static_cast<int>(FbxAnimLayerBlendMode::OverridePassthrough):
                result[i] = layerFactor * std::pow(std::fabs(result[i]), 1.0 - weight);
                break;
            default: break;
        }
    }
}

// By-layer accumulation turns both angle triples into quaternions, combines them there and
// converts back. This avoids the distortion of adding Euler angles one by one, but the resulting
// angles may differ in form from the inputs.
void FbxAnimEvalClassic::BlendRotation(double* result, const double* values, int count, double weight, int mode,
                                       int accumulation, int rotationOrder) {
    if (!result || !values) return;
    if (accumulation == static_cast<int>(FbxAnimLayerRotationAccumulation::ByChannel)) {
        BlendValues(result, values, count, weight, mode);
        return;
    }
    if (accumulation != static_cast<int>(FbxAnimLayerRotationAccumulation::ByLayer) || count <= 0) return;
    // Fewer than three components are padded with zero angles rather than
    // read past the end of either array.
    double current[3] = {0.0, 0.0, 0.0};
    double layer[3] = {0.0, 0.0, 0.0};
    // Components past the third are neither read nor written.
    const int used = std::min(count, 3);
    for (int i = 0; i < used; ++i) {
        current[i] = result[i];
        layer[i] = values[i];
    }
    FbxQuaternion qr = EulerToQuaternion(current, rotationOrder);
    FbxQuaternion ql = EulerToQuaternion(layer, rotationOrder);
    switch (mode) {
        case static_cast<int>(FbxAnimLayerBlendMode::Additive):
            // The weight shortens the layer's turn before it is composed: a 90 degree layer at
            // weight 0.5 contributes 45 degrees.
            ScaleQuaternionAngle(ql, weight);
            // Quaternion products depend on order; the rotation accumulated so far must stay the
            // left operand.
            qr = qr.Product(ql);
            break;
        case static_cast<int>(FbxAnimLayerBlendMode::Override):
            ScaleQuaternionAngle(ql, weight);
            qr = ql;
            break;
        case static_cast<int>(FbxAnimLayerBlendMode::OverridePassthrough): qr = Slerp(qr, ql, weight); break;
        // Unlike BlendValues, an unknown mode does not keep the result but replaces it with a
        // default-constructed quaternion.
        default: qr = FbxQuaternion(); break;
    }
    FbxAffineMatrix m;
    m.QuaternionToMatrix(qr);
    // The angles must be extracted in the order they were composed in. Full turns do not survive
    // the trip through a matrix, so 370 degrees about one axis cannot be told from 10.
    const FbxVector4 euler = m.GetROrdered(rotationOrder);
    for (int i = 0; i < used; ++i) result[i] = euler[i];
}

void FbxAnimEvalClassic::ScaleQuaternionAngle(FbxQuaternion& q, double t) {
    // A w a rounding step beyond 1 would make acos NaN and poison the result.
    const double a = std::acos(std::max(-1.0, std::min(1.0, q[3])));
    // Without a turn there is nothing to scale, and the division below would be zero by zero.
    if (std::fabs(a) <= kEpsilon) return;
    const double k = std::sin(a * t) / std::sin(a);
    q[0] *= k;
    q[1] *= k;
    q[2] *= k;
    q[3] = std::cos(a * t);
}

// Interpolates along the arc between two unit quaternions, with three cases chosen by their dot
// product d: ordinary, nearly parallel, and nearly opposite.
FbxQuaternion FbxAnimEvalClassic::Slerp(const FbxQuaternion& q1, const FbxQuaternion& q2, double t) {
    const double d = q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3];
    if (d + 1.0 > 1e-6) {
        double s1;
        double s2;
        const double absD = std::fabs(d);
        // For nearly parallel inputs the sine of the angle approaches zero, so plain linear
        // weights replace the division.
        if (1.0 - absD > 1e-6) {
            const double a = std::acos(std::max(-1.0, std::min(1.0, absD)));
            s1 = std::sin((1.0 - t) * a) / std::sin(a);
            s2 = std::sin(t * a) / std::sin(a);
        } else {
            s1 = 1.0 - t;
            s2 = t;
        }
        // A quaternion and its negation are the same rotation, so a negative d is handled by
        // flipping q2 and taking the shorter arc. With d = -0.5 and t = 0.5 the angle is 60
        // degrees, s1 is 0.577 and s2 becomes -0.577.
        if (d < 0.0) s2 = -s2;
        return FbxQuaternion(s1 * q1[0] + s2 * q2[0], s1 * q1[1] + s2 * q2[1], s1 * q1[2] + s2 * q2[2],
                             s1 * q1[3] + s2 * q2[3]);
    }
    // Reached only when q2 is close to -q1. If q1 is the identity, q2 is the identity with its
    // sign flipped, and q2 can be returned for every t.
    if (std::fabs(q1[3] + q2[3]) < kEpsilon && std::fabs(q1[3] - 1.0) < kEpsilon && std::fabs(q1[0]) < kEpsilon &&
        std::fabs(q1[1]) < kEpsilon && std::fabs(q1[2]) < kEpsilon)
        return q2;
    // Opposite inputs leave the arc's direction undefined, so the path goes through (-y, x, -w,
    // z), which is perpendicular to q1. At t = 0 the weights are u = 1, v = 0 and give q1; at t =
    // 0.5 they are 0 and 1; at t = 1 they are -1 and 0 and give -q1, which is practically q2.
    const double u = std::sin((0.5 - t) * kPi);
    const double v = std::sin(t * kPi);
    return FbxQuaternion(q1[0] * u - q1[1] * v, q1[1] * u + q1[0] * v, q1[2] * u - q1[3] * v, q1[3] * u + q1[2] * v);
}

// Evaluates one layer's curves into mLayerValues, settles the mode and weight for that layer, and
// hands both to the blend for this kind. The result must not point into mLayerValues, which is
// overwritten here.
void FbxAnimEvalClassic::BlendLayer(double* result, int count, FbxProperty& property, FbxAnimEvalNodeEntry* entry,
                                    const FbxTime& time, FbxAnimLayer* layer, BlendKind kind) {
    if (!result || count <= 0 || !layer) return;
    FbxAnimCurveNode* curveNode = GetPropertyCurveNode(property, layer);
    if (!curveNode) return;
    const unsigned int channels = curveNode->GetChannelsCount();
    // Sized by the curve node's channels rather than by count, because Evaluate is given no length
    // and the node may have more channels than the property has components.
    if (channels == 0 || !Grow(mLayerValues, mLayerCapacity, channels)) return;
    curveNode->Evaluate(mLayerValues, time);

    int mode = layer->BlendMode.Get();
    // A layer can bypass blending for a property type; its values then replace those of the layers
    // below, though still scaled by the weight.
    if (layer->GetBlendModeBypass(static_cast<int>(property.GetType())))
        mode = static_cast<int>(FbxAnimLayerBlendMode::Override);

    double weight = layer->Weight.Get();
    // An animated weight, looked up in this same layer, takes the place of the static one; only
    // its first channel counts.
    if (FbxAnimCurveNode* weightNode = GetPropertyCurveNode(layer->Weight, layer)) {
        // The weight's own curve node is small; one that is not is ignored
        // rather than written past a fixed buffer.
        double weightValues[16];
        const unsigned int weightChannels = weightNode->GetChannelsCount();
        if (weightChannels >= 1 && weightChannels <= 16) {
            weightNode->Evaluate(weightValues, time);
            weight = weightValues[0];
        }
    }
    // Layer weights are percentages, so 50 becomes the factor 0.5.
    const double w = weight / 100.0;
    // With fewer channels than components, the remaining components keep what the earlier layers
    // left there.
    const int used = channels < static_cast<unsigned int>(count) ? static_cast<int>(channels) : count;

    switch (kind) {
        case eBlendPlain: BlendValues(result, mLayerValues, used, w, mode); break;
        case eBlendRotation:
            // The rotation order comes from the entry's transform cache, which EvaluateNode sets
            // before any blending; without an entry or cache it falls back to order 0.
            BlendRotation(result, mLayerValues, used, w, mode, layer->RotationAccumulationMode.Get(),
                          entry && entry->mTransformCache ? entry->mTransformCache->GetRotationOrder() : 0);
            break;
        case eBlendScaling:
            BlendScaling(result, mLayerValues, used, w, mode, layer->ScaleAccumulationMode.Get());
            break;
    }
}

// ---- Property evaluation

void FbxAnimEvalClassic::EvaluateProperty(FbxAnimEvalPropertyEntry* entry, FbxProperty& property,
                                          const FbxTime& time) {
    if (!entry) return;
    const int count = FbxTypeComponentCount(property.GetType());
    const FbxTypeCode type = TypeOfComponents(count);
    // The type is derived from the component count, so a one-component property is read and stored
    // as a double. Returning here leaves the entry unevaluated.
    if (type == 0 || !Grow(mResult, mResultCapacity, static_cast<size_t>(count))) return;
    static_assert(sizeof(FbxDouble4x4) == 16 * sizeof(double), "matrix values are 16 packed doubles");
    static_assert(sizeof(FbxDouble3) == 3 * sizeof(double), "vector values are packed doubles");
    // This static value is the answer when the time is infinite, no stack is current, or no
    // unmuted layer animates the property.
    if (!property.Get(mResult, type)) std::fill(mResult, mResult + count, 0.0);

    FbxAnimStack* stack = CurrentStack();
    if (stack && time != FbxTimeInfinite) {
        const int layerCount = stack->GetLayerCount();
        bool animated = false;
        // Looks ahead for a curve before touching the result, because clearing it would otherwise
        // lose the static value.
        for (int i = 0; i < layerCount && !animated; ++i) {
            FbxAnimLayer* layer = stack->GetLayer(i);
            animated = !IsMuted(layer) && HasCurveNode(property, layer);
        }
        if (animated) {
            // Blending starts from zero, not from the static value: with a static 5 and one
            // additive layer giving 3 at full weight, the answer is 3 rather than 8.
            std::fill(mResult, mResult + count, 0.0);
            for (int i = 0; i < layerCount; ++i) {
                FbxAnimLayer* layer = stack->GetLayer(i);
                // Blended as plain values whatever the property is, so the layer's rotation and
                // scale accumulation modes play no part on this path.
                if (!IsMuted(layer)) BlendLayer(mResult, count, property, nullptr, time, layer, eBlendPlain);
            }
        }
    }
    if (entry->mValue) entry->mValue->Set(mResult, type);
    entry->mEvaluated = true;
}

// ---- Node evaluation

void FbxAnimEvalClassic::EvaluateNode(FbxAnimEvalNodeEntry* entry, FbxNode* node, const FbxTime& time,
                                      int pivotSet, bool applyTarget) {
    if (!entry || !node) return;
    // The node's single transform cache is switched to the destination pivots for this evaluation
    // and put back to the source pivots at the end. A return added in between would leave it
    // switched.
    if (pivotSet == eFbxDestinationPivot) node->UpdateTransformCacheFromPivotSet(eFbxDestinationPivot);
    entry->mTransformCache = &node->GetTransformCache();
    ComputeLocalTRS(entry, node, time, CurrentStack());
    int32_t inheritType = 0;
    // Names the base class Get to read the enum as a plain integer under an explicit type code.
    node->InheritType.FbxProperty::Get(&inheritType, kFbxTypeEnum);
    // Must precede the global transform, which is computed through this cache.
    node->GetTransformCache().SetInheritType(inheritType);
    ComputeGlobalTransform(entry, node, time, pivotSet, applyTarget);
    // Has to follow the global transform, since it reads entry->mGX.
    ComputeLocalTransform(entry, node, time, pivotSet, applyTarget);
    if (pivotSet == eFbxDestinationPivot) node->UpdateTransformCacheFromPivotSet(eFbxSourcePivot);
    entry->mEvaluated = true;
}

void FbxAnimEvalClassic::BlendLayerTRS(FbxAnimEvalNodeEntry* entry, FbxNode* node, FbxVector4& t, FbxVector4& r,
                                       FbxVector4& s, const FbxTime& time, FbxAnimLayer* layer, bool blend) {
    FbxProperty* properties[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
    FbxVector4* vectors[3] = {&t, &r, &s};
    // Each channel set gets its own kind, so only rotation and scaling consult the layer's
    // accumulation modes.
    if (blend) {
        BlendLayer(t.mData, 3, node->LclTranslation, entry, time, layer, eBlendPlain);
        BlendLayer(r.mData, 3, node->LclRotation, entry, time, layer, eBlendRotation);
        BlendLayer(s.mData, 3, node->LclScaling, entry, time, layer, eBlendScaling);
        return;
    }
    // The base layer gives its values as they are: no weight, mode or accumulation.
    for (int k = 0; k < 3; ++k) {
        FbxAnimCurveNode* curveNode = GetPropertyCurveNode(*properties[k], layer);
        if (!curveNode) continue;
        const unsigned int channels = curveNode->GetChannelsCount();
        if (channels == 0 || !Grow(mLayerValues, mLayerCapacity, channels)) continue;
        curveNode->Evaluate(mLayerValues, time);
        // Components without a channel keep their starting value, which is zero once the property
        // has been found animated.
        for (unsigned int i = 0; i < channels && i < 3; ++i) (*vectors[k])[static_cast<int>(i)] = mLayerValues[i];
    }
}

// Blends the three local vectors, then applies the node's limits, so a limit bounds the final
// value and not each layer's share.
void FbxAnimEvalClassic::ComputeLocalTRS(FbxAnimEvalNodeEntry* entry, FbxNode* node, const FbxTime& time,
                                         FbxAnimStack* stack) {
    FbxVector4 t = PropertyVector(node->LclTranslation);
    FbxVector4 r = PropertyVector(node->LclRotation);
    FbxVector4 s = PropertyVector(node->LclScaling);

    if (stack && time != FbxTimeInfinite) {
        const int layerCount = stack->GetLayerCount();
        bool hasT = false, hasR = false, hasS = false;
        // Each property is tested separately: one without curves in any unmuted layer keeps its
        // static value while the others start from zero.
        for (int i = 0; i < layerCount && !(hasT && hasR && hasS); ++i) {
            FbxAnimLayer* layer = stack->GetLayer(i);
            if (IsMuted(layer)) continue;
            hasT = hasT || HasCurveNode(node->LclTranslation, layer);
            hasR = hasR || HasCurveNode(node->LclRotation, layer);
            hasS = hasS || HasCurveNode(node->LclScaling, layer);
        }
        if (hasT) t.Set(0.0, 0.0, 0.0, 1.0);
        if (hasR) r.Set(0.0, 0.0, 0.0, 1.0);
        if (hasS) s.Set(0.0, 0.0, 0.0, 1.0);
        for (int i = 0; i < layerCount; ++i) {
            FbxAnimLayer* layer = stack->GetLayer(i);
            // The index decides, not the first unmuted layer: with layer 0 muted, layer 1 is still
            // blended by its weight and mode.
            if (!IsMuted(layer)) BlendLayerTRS(entry, node, t, r, s, time, layer, i > 0);
        }
    }

    FbxNodeTransformCache& cache = node->GetTransformCache();
    if (node->TranslationActive.Get()) {
        // The copy keeps the limit's input apart from the vector it writes.
        const FbxVector4 value = t;
        cache.GetTranslationLimits().Apply(&t, value);
    }
    if (node->RotationActive.Get()) {
        // The limits here act on angles expressed in another form. The first pair of calls
        // converts with the flags false then true, and the second pair mirrors it with true then
        // false, so r ends in the form it began in.
        if (node->GetUseRotationSpaceForLimitOnly(eFbxSourcePivot)) {
            FbxAffineMatrix m;
            cache.ComputeRotationMatrix(&m, r, false);
            cache.ComputeRotationEuler(&r, m, true);
            const FbxVector4 value = r;
            cache.GetRotationLimits().Apply(&r, value);
            cache.ComputeRotationMatrix(&m, r, true);
            cache.ComputeRotationEuler(&r, m, false);
        } else {
            const FbxVector4 value = r;
            cache.GetRotationLimits().Apply(&r, value);
        }
    }
    if (node->ScalingActive.Get()) {
        const FbxVector4 value = s;
        cache.GetScalingLimits().Apply(&s, value);
    }
    // These are the limited values; children later read mLS from this entry when they compute
    // their own scaling.
    entry->mLT = t;
    entry->mLR = r;
    entry->mLS = s;
}

// Starts from the node's own rotation, scaling and pivoted translation, puts them under the parent
// if there is one, and finally lets a look-at target override the rotation.
void FbxAnimEvalClassic::ComputeGlobalTransform(FbxAnimEvalNodeEntry* entry, FbxNode* node, const FbxTime& time,
                                                int pivotSet, bool applyTarget) {
    const FbxNodeTransformCache& cache = node->GetTransformCache();
    // Copies: evaluating the parent or a target below re-enters the cache.
    const FbxVector4 t = entry->mLT;
    const FbxVector4 r = entry->mLR;
    const FbxVector4 s = entry->mLS;
    FbxAffineMatrix localRotation;
    cache.ComputeRotationMatrix(&localRotation, r, false);
    FbxAffineMatrix localScaling;
    localScaling.SetS(s);

    FbxAffineMatrix globalRotation = localRotation;
    FbxAffineMatrix globalRS = localScaling;
    FbxVector4 pivoted;
    // Pivots and offsets are folded into the translation here, so the parent below only has to
    // transform one point.
    cache.ApplyPivotOffset(&pivoted, t, localRotation, localScaling);
    FbxVector4 globalT = pivoted;

    FbxNode* parent = ParentOf(node);
    FbxAnimEvalNodeEntry* parentEntry = parent ? GetNodeInfo(parent, time, pivotSet, applyTarget, false) : nullptr;
    if (parentEntry) {
        // Copied by value, like the local vectors above, so that later evaluations cannot change
        // it midway.
        const FbxAffineMatrix parentGlobal = parentEntry->mGX;
        FbxAffineMatrix parentRotation;
        parentRotation.SetR(parentGlobal.GetR());
        globalRotation = parentRotation.Multiply(localRotation);
        // Multiplying by the inverse rotation strips the parent's rotation from its global matrix
        // and leaves its scaling and shear, which the cache combines with the local scaling.
        cache.ComputeGlobalRS(&globalRS, parentRotation.Inverse().Multiply(parentGlobal), localScaling, localRotation,
                              parentEntry->mLS);
        globalT = parentGlobal.MultT(pivoted);
    }

    FbxNode* target = applyTarget ? node->GetLookAtTarget() : nullptr;
    // Targets are requested with applyTarget false, so a target's own look-at is not followed and
    // two nodes aimed at each other do not chase one another.
    FbxAnimEvalNodeEntry* targetEntry = target ? GetNodeInfo(target, time, pivotSet, false, false) : nullptr;
    if (targetEntry) {
        FbxVector4 x = targetEntry->mGX.GetT().Subtract(globalT);
        x.Normalize();
        // World Y serves as the up direction unless an up target yields an entry.
        FbxVector4 up(0.0, 1.0, 0.0, 0.0);
        FbxNode* upTarget = node->GetUpVectorTarget();
        if (FbxAnimEvalNodeEntry* upEntry = upTarget ? GetNodeInfo(upTarget, time, pivotSet, false, false) : nullptr) {
            up = upEntry->mGX.GetT().Subtract(globalT);
            up.Normalize();
        }
        // Builds a right-handed frame with x towards the target. For x = (1, 0, 0) and up = (0, 1,
        // 0), z is (0, 0, 1) and y comes out as (0, 1, 0). Recomputing y from z and x makes it
        // perpendicular even when up is not.
        FbxVector4 z = x.CrossProduct(up);
        z.Normalize();
        FbxVector4 y = z.CrossProduct(x);
        y.Normalize();
        FbxAffineMatrix aim;
        aim.SetRow(0, FbxVector4(x[0], x[1], x[2], 0.0));
        aim.SetRow(1, FbxVector4(y[0], y[1], y[2], 0.0));
        aim.SetRow(2, FbxVector4(z[0], z[1], z[2], 0.0));
        FbxAffineMatrix postTarget;
        postTarget.SetR(node->GetPostTargetRotation());
        // Replaces the rotation from parent and curves entirely; the position and the scaling part
        // computed above stay.
        globalRotation = aim.Multiply(postTarget);
    }
    cache.ComputeGlobalTransform(&entry->mGX, globalT, globalRotation, globalRS);
}

void FbxAnimEvalClassic::ComputeLocalTransform(FbxAnimEvalNodeEntry* entry, FbxNode* node, const FbxTime& time,
                                               int pivotSet, bool applyTarget) {
    FbxNode* parent = ParentOf(node);
    FbxAnimEvalNodeEntry* parentEntry = parent ? GetNodeInfo(parent, time, pivotSet, applyTarget, false) : nullptr;
    // Since global equals parent times local, the inverse of the parent's global recovers the
    // local matrix with pivots, limits and aiming included. The parent must be requested with the
    // same pivot set and target flag as before, or the two globals would not match.
    entry->mLX = parentEntry ? parentEntry->mGX.Inverse().Multiply(entry->mGX) : entry->mGX;
}

// ---- Registration

void FbxBindAnimEvaluatorClasses() {
    // Create looks the class up by ClassId, so this binding has to run first. The base evaluator
    // is bound without an allocation function; only the classic one supplies its own.
    FbxBindKitClass(kFbxClassAnimEvaluator, &FbxAnimEvaluator::ClassId, nullptr);
    FbxBindKitClass(kFbxClassAnimEvalClassic, &FbxAnimEvalClassic::ClassId, &FbxAnimEvalClassic::Allocate);
}

}  // namespace orvan
