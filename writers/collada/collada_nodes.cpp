// The node hierarchy of the visual scene: one `node` element per scene node
// with its transform (a chain of Collada transforms or one matrix), the
// geometric transform in a child node, the instance of its attribute and an
// `extra` block; and the per-node preparation that runs before the write.
#include <cmath>

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "core/quaternion.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/skin.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/property.h"
#include "scene/display_layer.h"
#include "shading/file_texture.h"
#include "shading/surface_material.h"
#include "core/alloc.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_stream.h"
#include "writers/collada/collada_text.h"
#include "writers/collada/collada_writer.h"
#include "writers/common/surface_mesh.h"

namespace orvan {
namespace {

// The mesh of a surface node, kept with the document's streamed texts.
class SurfaceHolder final : public ColladaStreamedText {
public:
    bool Write(ColladaStreamOutput&) const override { return true; }
    FbxWriterSurfaceMesh mSurface;
};

constexpr double kTolerance = 1e-6;
constexpr double kRadiansToDegrees = 57.29577951308232;

bool Present(const FbxVector4& v) {
    return std::fabs(v[0]) >= kTolerance || std::fabs(v[1]) >= kTolerance || std::fabs(v[2]) >= kTolerance;
}

bool NotUnit(const FbxVector4& v) {
    return std::fabs(v[0] - 1.0) >= kTolerance || std::fabs(v[1] - 1.0) >= kTolerance ||
           std::fabs(v[2] - 1.0) >= kTolerance;
}

FbxVector4 Negated(const FbxVector4& v) {
    return FbxVector4(-v[0], -v[1], -v[2], 0.0);
}

FbxVector4 VectorOf(const FbxDouble3& value) {
    return FbxVector4(value.mData[0], value.mData[1], value.mData[2], 0.0);
}

FbxString VectorText(const FbxVector4& v) {
    ColladaText text;
    text.AppendReals(v.mData, 3, " ");
    return text.ToString();
}

// An element of the transform chain; a null sid is left out.
xmlNode* AddTransform(xmlNode* parent, const char* name, const char* sid, const FbxString& text) {
    xmlNode* element = ColladaAddTextChild(parent, name, text);
    return sid ? ColladaAddAttribute(element, "sid", sid) : element;
}

xmlNode* AddRotate(xmlNode* parent, const char* sid, int axis, double angle) {
    static const char* const kAxes[] = {"1 0 0 ", "0 1 0 ", "0 0 1 "};
    ColladaText text;
    text.Append(kAxes[axis]);
    text.AppendReal(angle);
    return AddTransform(parent, "rotate", sid, text.ToString());
}

// The axes of the three rotate elements, first to last, by rotation order.
const int kRotationAxes[7][3] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 1, 2}, {2, 1, 0}};

int SkinClusterCount(FbxGeometry* geometry) {
    int clusters = 0;
    for (int i = 0; i < geometry->GetDeformerCount(FbxDeformer::eSkin); ++i)
        if (FbxSkin* skin = static_cast<FbxSkin*>(geometry->GetDeformer(i, FbxDeformer::eSkin)))
            clusters += skin->GetClusterCount();
    return clusters;
}

// A skinned mesh, or a skinned surface, which is written as its triangles
// with a copy of its skin.
bool IsSkinnedMesh(FbxNode* node) {
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) return false;
    if (attribute->GetAttributeType() != eFbxAttributeMesh && !FbxWriterSurfaceMesh::IsSurfaceNode(node)) return false;
    return SkinClusterCount(static_cast<FbxGeometry*>(attribute)) > 0;
}

// The sampled triangles of a surface carry no material element; a surface
// draws all of itself with one material, the node's first or the one its
// own all-same element names, and the triangles get that element so that
// the material and its textures are written. False when memory runs out.
bool GiveSurfaceMaterial(FbxNode* node, FbxGeometry* surface, FbxMesh* mesh) {
    if (!mesh || node->GetMaterialCount() == 0 || mesh->GetElementMaterial()) return true;
    FbxLayerElementMaterial* own = surface->GetElementMaterial();
    int index = 0;
    if (own && own->GetMappingMode() == FbxLayerElement::eAllSame &&
        own->GetReferenceMode() != FbxLayerElement::eDirect && own->GetIndexArray().GetCount() > 0)
        index = own->GetIndexArray().GetAt(0);
    if (index < 0 || index >= node->GetMaterialCount()) index = 0;
    FbxLayerElementMaterial* element = mesh->CreateElementMaterial();
    if (!element) return false;
    element->SetMappingMode(FbxLayerElement::eAllSame);
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    return element->GetIndexArray().Add(index) >= 0;
}

// The warning of an attribute Collada has no element for.
FbxString LostAttributeWarning(const char* kind, const char* name) {
    FbxString text(kind);
    text += " Node ";
    text += name;
    text += " will lose its geometric information. The node transforms will be saved.";
    return text;
}

}  // namespace

FbxString FbxColladaWriter::NodeId(FbxNode* node) {
    const FbxProperty colladaId = node->FindProperty("COLLADA_ID", true);
    const FbxString id = colladaId.IsValid() ? colladaId.Get<FbxString>() : FbxString();
    return id.IsEmpty() ? node->GetNameString() : id;
}

xmlNode* FbxColladaWriter::WriteNodeRecursive(xmlNode* parent, FbxNode* node) {
    // The element of each node on the open path, by depth: a node's element
    // goes into its parent's. A node whose element cannot be made is written
    // without its subtree.
    FbxArray<xmlNode*> open;
    (void)FbxWalkSubtree(
        node,
        [&](FbxNode* current, int depth) {
            while (open.GetCount() > depth) open.RemoveLast();
            xmlNode* element = WriteNode(depth == 0 ? parent : open[depth - 1], current);
            if (!element) {
                ReportError(ColladaJoin("Could not export node ", current->GetName()));
                SetFailed();
            }
            if (open.Add(element) < 0) {
                SetFailed();
                return FbxWalkStep::eStop;
            }
            return element ? FbxWalkStep::eInto : FbxWalkStep::eOver;
        },
        [&](FbxNode*, int depth) {
            // The children went in behind the node's own `extra`, which stays last.
            xmlNode* element = open[depth];
            if (xmlNode* extra = element ? ColladaFindChild(element, "extra") : nullptr; extra && extra->next) {
                xmlUnlinkNode(extra);
                xmlAddChild(element, extra);
            }
        });
    return open.GetCount() > 0 ? open[0] : nullptr;
}

xmlNode* FbxColladaWriter::WriteNode(xmlNode* parent, FbxNode* node) {
    xmlNode* element = ColladaAddEmptyChild(parent, "node");
    if (!element) return nullptr;
    const FbxString name = node->GetNameString();
    ColladaAddAttribute(element, "name", name);
    ColladaAddAttribute(element, "id", NodeId(node));
    if (FbxObject* layer = node->GetRootProperty().GetDstObjectOfClass(FbxDisplayLayer::ClassId, 0))
        ColladaAddAttribute(element, "layer", layer->GetName());
    ColladaAddAttribute(element, "sid", name);
    mOk = WriteTransform(element, node) && mOk;

    FbxVector4 translation, rotation, scaling;
    node->GetGeometricTranslation(&translation, eFbxSourcePivot);
    node->GetGeometricRotation(&rotation, eFbxSourcePivot);
    node->GetGeometricScaling(&scaling, eFbxSourcePivot);
    xmlNode* target = element;
    if (Present(translation) || Present(rotation) || NotUnit(scaling)) {
        xmlNode* pivot = ColladaAddEmptyChild(element, "node");
        const FbxString pivotName = ColladaJoin(name, "-Pivot");
        if (!ColladaAddAttribute(pivot, "id", pivotName) || !ColladaAddAttribute(pivot, "name", pivotName)) {
            SetFailed();
            return element;
        }
        AddTransform(pivot, "translate", nullptr, VectorText(translation));
        FbxQuaternion q;
        q.SetSphericXYZ(rotation);
        // Rounding may carry w a hair past 1, where acos has no value.
        const double w = q[3] > 1.0 ? 1.0 : q[3] < -1.0 ? -1.0 : q[3];
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        FbxVector4 axisAngle(0.0, 0.0, 0.0, 2.0 * std::acos(w) * kRadiansToDegrees);
        if (length > kTolerance)
            for (int c = 0; c < 3; ++c) axisAngle[c] = static_cast<double>(static_cast<float>(q[c] / length));
        ColladaText text;
        text.AppendReals(axisAngle.mData, 4, " ");
        AddTransform(pivot, "rotate", nullptr, text.ToString());
        if (NotUnit(scaling)) AddTransform(pivot, "scale", nullptr, VectorText(scaling));
        target = pivot;
    }
    // An attribute that cannot be written costs its node the instance and
    // the `extra`, whichever node it is; the document is still saved.
    if (!WriteNodeAttribute(target, node)) return element;

    xmlNode* extra = ColladaAddEmptyChild(element, "extra");
    xmlNode* technique = ColladaAddTechnique(extra, "FCOLLADA");
    ColladaAddTextChild(technique, "visibility", node->Visibility.Get());
    if (FbxNode* lookAt = node->GetLookAtTarget())
        ColladaAddTextChild(ColladaAddTechnique(extra, "FBX"), "target", ColladaJoin("#", NodeId(lookAt)));
    return element;
}

bool FbxColladaWriter::WriteTransform(xmlNode* element, FbxNode* node) {
    // A skinned mesh is placed by its controller.
    if (IsSkinnedMesh(node)) return true;
    if (mSingleMatrix) {
        // The source pivot set is evaluated as it stands: pivots, offsets and
        // pre- and post-rotations are inside the matrix, and the scene's
        // own animation and pivots are left as the host made them.
        const FbxTime zero(0);
        const FbxAffineMatrix global = node->EvaluateGlobalTransform(zero, eFbxSourcePivot, false, false);
        FbxNode* parent = node->GetParent();
        const FbxAffineMatrix local =
            parent ? parent->EvaluateGlobalTransform(zero, eFbxSourcePivot, false, false)
                         .Inverse()
                         .Multiply(global)
                   : global;
        FbxString text = ColladaMatrixToText(local);
        if (!text.IsEmpty()) text = text.Left(text.GetLen() - 1);
        AddTransform(element, "matrix", "matrix", text);
        return true;
    }

    const FbxVector4 translation = VectorOf(node->LclTranslation.Get());
    const FbxVector4 rotation = VectorOf(node->LclRotation.Get());
    const FbxVector4 scaling = VectorOf(node->LclScaling.Get());
    const FbxVector4& rotationOffset = node->GetRotationOffset(eFbxSourcePivot);
    const FbxVector4& rotationPivot = node->GetRotationPivot(eFbxSourcePivot);
    const FbxVector4& scalingOffset = node->GetScalingOffset(eFbxSourcePivot);
    const FbxVector4& scalingPivot = node->GetScalingPivot(eFbxSourcePivot);
    const bool limitsOnly = node->GetUseRotationSpaceForLimitOnly(eFbxSourcePivot);
    const FbxVector4 preRotation = limitsOnly ? FbxVector4() : node->GetPreRotation(eFbxSourcePivot);
    const FbxVector4 postRotation = limitsOnly ? FbxVector4() : node->GetPostRotation(eFbxSourcePivot);
    int order = 0;
    node->GetRotationOrder(eFbxSourcePivot, &order);

    if (Present(translation) || IsTranslationAnimated(node))
        AddTransform(element, "translate", "translate", VectorText(translation));
    if (Present(rotationOffset))
        AddTransform(element, "translate", "rotatePivotTranslation", VectorText(rotationOffset));
    if (Present(rotationPivot)) AddTransform(element, "translate", "rotatePivot", VectorText(rotationPivot));
    static const char* const kJointOrient[] = {"jointOrientX", "jointOrientY", "jointOrientZ"};
    for (int axis = 2; axis >= 0; --axis)
        if (std::fabs(preRotation[axis]) >= kTolerance)
            AddRotate(element, kJointOrient[axis], axis, preRotation[axis]);
    static const char* const kRotate[] = {"rotateX", "rotateY", "rotateZ"};
    const int* axes = kRotationAxes[order >= 0 && order <= 5 ? order : 6];
    for (int k = 0; k < 3; ++k) {
        const int axis = axes[k];
        // Only Euler XYZ drops a zero rotation: with any other order the
        // three elements say the order.
        if (order == 0 && std::fabs(rotation[axis]) < kTolerance && !IsRotationChannelAnimated(node, axis))
            continue;
        AddRotate(element, kRotate[axis], axis, rotation[axis]);
    }
    // The node turns by the inverse of its post-rotation, as the evaluator
    // has it: about X, then Y, then Z, each angle negated.
    static const char* const kPostRotation[] = {"post-rotationX", "post-rotationY", "post-rotationZ"};
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(postRotation[axis]) >= kTolerance)
            AddRotate(element, kPostRotation[axis], axis, -postRotation[axis]);
    if (Present(rotationPivot))
        AddTransform(element, "translate", "rotatePivotInverse", VectorText(Negated(rotationPivot)));
    if (Present(scalingOffset))
        AddTransform(element, "translate", "scalePivotTranslation", VectorText(scalingOffset));
    if (Present(scalingPivot)) AddTransform(element, "translate", "scalePivot", VectorText(scalingPivot));
    if (NotUnit(scaling) || IsScalingAnimated(node))
        AddTransform(element, "scale", "scale", VectorText(scaling));
    if (Present(scalingPivot))
        AddTransform(element, "translate", "scalePivotInverse", VectorText(Negated(scalingPivot)));
    return true;
}

bool FbxColladaWriter::WriteNodeAttribute(xmlNode* target, FbxNode* node) {
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) return true;
    const char* name = node->GetName();
    xmlNode* instance = nullptr;
    switch (attribute->GetAttributeType()) {
        case eFbxAttributeNull:
            ReportWarning(LostAttributeWarning("Null not supported by COLLADA.", name));
            return true;
        case eFbxAttributeMarker:
            ReportWarning(LostAttributeWarning("Marker not supported by COLLADA.", name));
            return true;
        case eFbxAttributeCameraSwitcher:
            ReportWarning(LostAttributeWarning("Camera switcher not supported by COLLADA.", name));
            return true;
        case eFbxAttributeSkeleton:
            if (!ColladaAddAttribute(target, "type", "JOINT")) SetFailed();
            return true;
        case eFbxAttributeCamera: {
            xmlNode* camera = AddCameraToLibrary(node);
            if (!camera) return false;
            instance = ColladaAddEmptyChild(target, "instance_camera");
            if (!ColladaAddAttribute(instance, "url", ColladaJoin("#", ColladaGetAttribute(camera, "id"))))
                SetFailed();
            return true;
        }
        case eFbxAttributeLight: {
            xmlNode* light = AddLightToLibrary(node);
            if (!light) return false;
            instance = ColladaAddEmptyChild(target, "instance_light");
            if (!ColladaAddAttribute(instance, "url", ColladaJoin("#", ColladaGetAttribute(light, "id"))))
                SetFailed();
            return true;
        }
        case eFbxAttributeNurbs:
        case eFbxAttributePatch:
            ReportWarning(
                ColladaJoin("Nurbs and Patches not supported by COLLADA. Node ", name, " will be triangulated."));
            break;
        case eFbxAttributeMesh:
            break;
        default:
            ReportWarning(LostAttributeWarning("Unknown geometry.", name));
            return true;
    }

    // A surface is written as its triangles, sampled onto a mesh kept out of
    // the scene's nodes that carries the surface's blend shapes and a copy of
    // its skin; it goes once the document is written, whose arrays are made
    // from it then.
    FbxGeometry* geometry = static_cast<FbxGeometry*>(attribute);
    FbxMesh* source = node->GetMesh();
    if (FbxWriterSurfaceMesh::IsSurfaceNode(node)) {
        SurfaceHolder* holder = FbxConstructNew<SurfaceHolder>();
        if (!holder || !Streams().Keep(holder) || !holder->mSurface.Make(mManager, node) ||
            !GiveSurfaceMaterial(node, geometry, holder->mSurface.GetMesh())) {
            SetFailed();
            return false;
        }
        source = holder->mSurface.GetMesh();
        geometry = source;
    }
    FbxMesh* mesh = PrepareMesh(node, source);
    xmlNode* geometryElement = WriteGeometry(node, mesh, geometry);
    if (!geometryElement) return false;
    const bool skinned = SkinClusterCount(geometry) > 0;
    if (!skinned && geometry->GetShapeCount() == 0) {
        instance = ColladaAddEmptyChild(target, "instance_geometry");
        ColladaAddAttribute(instance, "url", ColladaJoin("#", ColladaGetAttribute(geometryElement, "id")));
    } else {
        instance = ColladaAddEmptyChild(target, "instance_controller");
        ColladaAddAttribute(instance, "url", ColladaJoin("#", name, skinned ? "Controller" : "-lib-morph"));
    }
    if (!instance) {
        SetFailed();
        return true;
    }

    // The materials the instance binds: those of the default material made
    // for each diffuse file texture of layer 0, then the node's own.
    FbxLayer* layer = mesh->GetLayer(0);
    FbxLayerElementTexture* textures = layer ? layer->GetTextures(eFbxLayerElementTextureDiffuse) : nullptr;
    const int textureCount = textures ? textures->GetDirectArray().RawCount() : 0;
    const int materialCount = layer && layer->GetElementType4() ? node->GetMaterialCount() : 0;
    if (textureCount == 0 && materialCount == 0) return true;
    xmlNode* common =
        ColladaAddEmptyChild(ColladaAddEmptyChild(instance, "bind_material"), "technique_common");
    for (int i = 0; i < textureCount; ++i) {
        const FbxFileTexture* texture = FbxCast<FbxFileTexture>(textures->GetDirectArray().GetAt(i));
        if (!texture || texture->GetMaterialUse() != eFbxFileTextureDefaultMaterial) continue;
        const FbxString symbol = ColladaJoin(texture->GetName(), "-diffuse-Material");
        xmlNode* material = ColladaAddEmptyChild(common, "instance_material");
        ColladaAddAttribute(material, "symbol", symbol);
        ColladaAddAttribute(material, "target", ColladaJoin("#", symbol));
    }
    for (int i = 0; i < materialCount; ++i) {
        const FbxSurfaceMaterial* material = node->GetMaterial(i);
        if (!material) continue;
        xmlNode* element = ColladaAddEmptyChild(common, "instance_material");
        ColladaAddAttribute(element, "symbol", material->GetName());
        ColladaAddAttribute(element, "target", ColladaJoin("#", material->GetName()));
    }
    if (!common) SetFailed();
    return true;
}

void FbxColladaWriter::PrepareNodeRecursive(FbxNode* node) {
    // Cameras look down their X axis and lights down -Y in the scene, down
    // -Z in Collada: the node's post-rotation turns them, for the write only.
    // The rotation space is made active so that the sampled matrices, which
    // come from the evaluator, turn them too.
    const auto prepare = [&](FbxNode* current) {
        FbxNodeAttribute* attribute = current->GetNodeAttribute();
        int axis = -1;
        if (attribute && attribute->GetAttributeType() == eFbxAttributeLight) {
            const int type = static_cast<FbxLight*>(attribute)->LightType.Get();
            if (type == eFbxLightDirectional || type == eFbxLightSpot) axis = 0;
        } else if (attribute && attribute->GetAttributeType() == eFbxAttributeCamera) {
            axis = 1;
        }
        if (axis < 0) return true;
        if (mSceneChanges.RecordPostRotation(current)) {
            FbxVector4 postRotation = current->GetPostRotation(eFbxSourcePivot);
            postRotation[axis] += 90.0;
            current->SetRotationActive(true);
            current->SetPostRotation(eFbxSourcePivot, postRotation);
        } else {
            SetFailed();
        }
        return true;
    };
    // Without memory for the walk the write fails rather than leave a
    // camera turned the wrong way.
    if (!FbxVisitSubtree(node, prepare)) SetFailed();
}

}  // namespace orvan
