// The shading side of a mesh: one `material` and one `effect` per surface
// material, one `image` per file texture, and the `texture` references that
// put the images into the channels of the effects.
#include <cstring>

#include "core/fbx_array.h"
#include "core/path.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "nodes/node.h"
#include "object/binding_table_entry.h"
#include "object/data_type.h"
#include "object/value_types.h"
#include "scene/data_type_registry.h"
#include "scene/scene.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/implementation.h"
#include "shading/surface_lambert.h"
#include "shading/surface_phong.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_text.h"
#include "writers/collada/collada_writer.h"

namespace orvan {
namespace {

// Writes materials, effects and images as library elements that refer to one another by id, then
// hangs a mesh's textures into the effects. WriteMeshTextures drives the texture path: it writes
// the image, finds or makes the materials that carry the texture, has WriteMaterial and through it
// WriteEffect write them, and ends in AddTextureToEffect. Elements are looked up by id before they
// are made, so an object met again gives back what its library already holds; this relies on names
// being unique in the document. An effect has to exist before a texture is placed, because the
// reference goes into a channel of it and takes the place of a colour there.
constexpr int kChannelCount = 6;
// The texture channels written, with their layer element types.
const int kChannelTypes[kChannelCount] = {18, 14, 16, 27, 20, 25};
// Runs parallel to kChannelTypes: the same index picks the layer element type and the name, so
// both arrays change together. A name serves as the tag of the channel element in the effect and
// as part of ids such as "brick-diffuse-Material", whose suffixes ColladaNameTable::ForEachSuffix
// lists too; a new channel needs an entry there or its ids escape the clash test.
const char* const kChannelNames[kChannelCount] = {"ambient",    "diffuse",  "emission",
                                                  "reflective", "specular", "transparent"};

// The product is not clamped: a component of 0.8 with a factor of 2 is written as 1.6.
FbxDouble3 Scaled(const FbxDouble3& color, double factor) {
    FbxDouble3 scaled;
    scaled.Set(color.mData[0] * factor, color.mData[1] * factor, color.mData[2] * factor);
    return scaled;
}

// False for a null implementation, so callers may use the pointer without a test of their own once
// this has answered true. The comparison is exact, including case.
bool IsShaderLanguage(const FbxImplementation* implementation, const char* language) {
    return implementation && std::strcmp(implementation->Language.Get().Buffer(), language) == 0;
}

// The generic colour rule of materials that are neither Phong nor Lambert:
// the colour times its factor, the grey of the factor without a colour,
// black without both.
FbxDouble3 GenericColor(const FbxSurfaceMaterial& material, const char* colorName, const char* factorName) {
    // Colour (0.8, 0.4, 0.2) with factor 0.5 gives (0.4, 0.2, 0.1); the same colour without a
    // factor stays as it is, since a missing factor counts as 1.
    const FbxProperty color = material.GetRootProperty().FindChildOfType(colorName, FbxDataTypeColor);
    const FbxProperty factorProperty = material.GetRootProperty().FindChildOfType(factorName, FbxDataTypeNumber);
    const double factor = factorProperty.IsValid() ? factorProperty.Get<double>() : 1.0;
    FbxDouble3 value;
    if (color.IsValid()) return Scaled(color.Get<FbxDouble3>(), factor);
    const double grey = factorProperty.IsValid() ? factor : 0.0;
    value.Set(grey, grey, grey);
    return value;
}

// A colour or float channel written only when the material has its property.
void AddColorIfPresent(xmlNode* shading, const FbxSurfaceMaterial& material, const char* channel,
                       const char* property) {
    const FbxProperty color = material.GetRootProperty().FindChildOfType(property, FbxDataTypeColor);
    if (color.IsValid()) ColladaAddColorParam(shading, channel, color.Get<FbxDouble3>());
}

void AddFloatIfPresent(xmlNode* shading, const FbxSurfaceMaterial& material, const char* channel,
                       const char* property) {
    const FbxProperty number = material.GetRootProperty().FindChildOfType(property, FbxDataTypeNumber);
    if (number.IsValid()) ColladaAddFloatParam(shading, channel, number.Get<double>());
}

// `blinn`, and `phong` of a material of no Phong or Lambert class.
void AddGenericChannels(xmlNode* shading, const FbxSurfaceMaterial& material) {
    // These four channels are written whatever the material has, because GenericColor answers with
    // black when it finds nothing. The later ones appear only with their property, so that no
    // made-up shininess, reflection or transparency reaches the document.
    ColladaAddColorParam(shading, "emission",
                         GenericColor(material, FbxSurfaceMaterial::kEmissive, FbxSurfaceMaterial::kEmissiveFactor));
    ColladaAddColorParam(shading, "ambient",
                         GenericColor(material, FbxSurfaceMaterial::kAmbient, FbxSurfaceMaterial::kAmbientFactor));
    ColladaAddColorParam(shading, "diffuse",
                         GenericColor(material, FbxSurfaceMaterial::kDiffuse, FbxSurfaceMaterial::kDiffuseFactor));
    ColladaAddColorParam(shading, "specular",
                         GenericColor(material, FbxSurfaceMaterial::kSpecular, FbxSurfaceMaterial::kSpecularFactor));
    AddFloatIfPresent(shading, material, "shininess", FbxSurfaceMaterial::kShininess);
    AddColorIfPresent(shading, material, "reflective", FbxSurfaceMaterial::kReflection);
    AddFloatIfPresent(shading, material, "reflectivity", FbxSurfaceMaterial::kReflectionFactor);
    AddColorIfPresent(shading, material, "transparent", FbxSurfaceMaterial::kTransparentColor);
    AddFloatIfPresent(shading, material, "transparency", FbxSurfaceMaterial::kTransparencyFactor);
}

}  // namespace

// A channel is an index into the tables at the top, not a layer element type. An index outside
// them gives a text that can still be joined into a message or an id, never a null pointer.
const char* FbxColladaWriter::GetChannelName(int channel) {
    return channel >= 0 && channel < kChannelCount ? kChannelNames[channel] : "INVALID";
}

// Returns the `material` element, new or already written, so that the caller can follow its
// instance_effect to the effect. A null material gives null without marking the write as failed; a
// missing id, name or url does mark it.
xmlNode* FbxColladaWriter::WriteMaterial(FbxSurfaceMaterial* material) {
    if (!material) return nullptr;
    const FbxString name = material->GetNameString();
    const FbxString effectId = ColladaJoin(name, "-fx");
    xmlNode* library = GetLibrary(eLibraryMaterials);
    if (!library) return nullptr;
    // The name is the key, not the object. CreateTextureMaterial makes a new object each time a
    // texture needs one, so a texture used by two meshes arrives here twice under one name, and
    // the second object shares the first one's element and effect.
    if (xmlNode* written = ColladaFindChildByAttribute(library, "id", name)) return written;
    xmlNode* element = ColladaAddEmptyChild(library, "material");
    xmlNode* instance = ColladaAddEmptyChild(element, "instance_effect");
    if (!ColladaAddAttribute(element, "id", name) || !ColladaAddAttribute(element, "name", name) ||
        !ColladaAddAttribute(instance, "url", ColladaJoin("#", effectId))) {
        SetFailed();
        return nullptr;
    }
    FbxImplementation* implementation = material->GetImplementation(0);
    if (IsShaderLanguage(implementation, "CGFX")) {
        // Each binding entry ties a property of the material (the source) to a parameter of the
        // shader (the destination); the parameter's name becomes `ref` and the property's value
        // the content of the setparam.
        if (const FbxBindingTable* table = implementation->FindRootTable()) {
            for (int i = 0; i < table->GetEntryCount(); ++i) {
                const FbxBindingTableEntry& entry = table->GetEntry(i);
                xmlNode* setparam = ColladaAddEmptyChild(instance, "setparam");
                ColladaAddAttribute(setparam, "ref", entry.GetDestination());
                // A setparam holds a value: one of no type Collada's
                // parameters have leaves no setparam.
                if (setparam &&
                    !WriteParamValue(material->GetRootProperty().FindHierarchical(entry.GetSource()),
                                     setparam)) {
                    // xmlFreeNode does not take a node out of its tree, so without the unlink
                    // `instance` would keep a pointer to freed memory.
                    xmlUnlinkNode(setparam);
                    xmlFreeNode(setparam);
                }
            }
        }
    }
    // The material element is returned even when its effect failed; the failure is kept in the
    // writer's state by SetFailed.
    if (!WriteEffect(material, effectId)) SetFailed();
    return element;
}

// The form is chosen in a fixed order: the class of the material first, then the shading model
// "constant", then a CGFX shader unless the model is "blinn", and last the generic blinn or phong.
// Changing the order changes which materials lose their colours to a shader reference. Null means
// that the effect could not be completed, which WriteMaterial turns into a failed write.
xmlNode* FbxColladaWriter::WriteEffect(FbxSurfaceMaterial* material, const char* effectId) {
    xmlNode* library = GetLibrary(eLibraryEffects);
    if (!library) return nullptr;
    if (xmlNode* written = ColladaFindChildByAttribute(library, "id", effectId)) return written;
    xmlNode* effect = ColladaAddEmptyChild(library, "effect");
    if (!ColladaAddAttribute(effect, "id", effectId) || !ColladaAddAttribute(effect, "name", material->GetName()))
        return nullptr;
    xmlNode* profile = ColladaAddEmptyChild(effect, "profile_COMMON");
    xmlNode* technique = ColladaAddEmptyChild(profile, "technique");
    if (!ColladaAddAttribute(technique, "sid", "standard")) return nullptr;

    // A Phong material is a Lambert one as well, so this cast succeeds for both classes, and the
    // second cast decides whether the element is `phong` and gets the specular and reflective
    // channels.
    if (auto* lambert = FbxCast<FbxSurfaceLambert>(material)) {
        auto* phong = FbxCast<FbxSurfacePhong>(material);
        xmlNode* shading = ColladaAddEmptyChild(technique, phong ? "phong" : "lambert");
        ColladaAddColorParam(shading, "emission", Scaled(lambert->Emissive.Get(), lambert->EmissiveFactor.Get()));
        ColladaAddColorParam(shading, "ambient", Scaled(lambert->Ambient.Get(), lambert->AmbientFactor.Get()));
        ColladaAddColorParam(shading, "diffuse", Scaled(lambert->Diffuse.Get(), lambert->DiffuseFactor.Get()));
        if (phong) {
            ColladaAddColorParam(shading, "specular", Scaled(phong->Specular.Get(), phong->SpecularFactor.Get()));
            ColladaAddFloatParam(shading, "shininess", phong->Shininess.Get());
            // Unlike the colours above, the reflection colour is not multiplied by its factor: the
            // factor goes out by itself as `reflectivity`, and applying it here would count it
            // twice. The transparent colour and its `transparency` below are kept apart in the
            // same way.
            ColladaAddColorParam(shading, "reflective", phong->Reflection.Get());
            ColladaAddFloatParam(shading, "reflectivity", phong->ReflectionFactor.Get());
        }
        // With RGB_ZERO a black transparent colour means fully opaque; the attribute tells a
        // reader which end of the scale is which.
        ColladaAddAttribute(ColladaAddColorParam(shading, "transparent", lambert->TransparentColor.Get()), "opaque",
                            "RGB_ZERO");
        if (!ColladaAddFloatParam(shading, "transparency", lambert->TransparencyFactor.Get())) return nullptr;
        return effect;
    }

    const FbxString model = material->ShadingModel.Get();
    if (model == "constant") {
        xmlNode* shading = ColladaAddEmptyChild(technique, "constant");
        ColladaAddColorParam(shading, "emission", GenericColor(*material, FbxSurfaceMaterial::kEmissive,
                                                               FbxSurfaceMaterial::kEmissiveFactor));
        AddFloatIfPresent(shading, *material, "reflectivity", FbxSurfaceMaterial::kReflectionFactor);
        AddColorIfPresent(shading, *material, "transparent", FbxSurfaceMaterial::kTransparentColor);
        AddFloatIfPresent(shading, *material, "transparency", FbxSurfaceMaterial::kTransparencyFactor);
        return shading ? effect : nullptr;
    }
    FbxImplementation* implementation = material->GetDefaultImplementation();
    // A material whose model is "blinn" keeps its written colours even when it has a CGFX shader.
    // IsShaderLanguage also guards the use of `implementation` below, as it is false for null.
    if (model != "blinn" && IsShaderLanguage(implementation, "CGFX")) {
        // The shader itself stays outside the document: the effect names
        // its description file for an importer.
        if (!ColladaAddEmptyChild(technique, "constant")) return nullptr;
        const FbxBindingTable* table = implementation->FindRootTable();
        FbxString url = table ? table->DescAbsoluteURL.Get() : FbxString();
        // The relative address is a fallback, read only when the table has no absolute one.
        // Without a root table the url stays empty and the import block is still written.
        if (url.IsEmpty() && table) url = table->DescRelativeURL.Get();
        xmlNode* extra = ColladaAddEmptyChild(effect, "extra");
        ColladaAddAttribute(extra, "type", "import");
        xmlNode* import = ColladaAddEmptyChild(ColladaAddTechnique(extra, "NVIDIA_FXCOMPOSER"), "import");
        ColladaAddAttribute(import, "url", url);
        ColladaAddAttribute(import, "compiler_options", "");
        if (!ColladaAddAttribute(import, "profile", FbxPathGetExtension(url))) return nullptr;
        return effect;
    }
    // Any model other than "blinn" that gets this far, including one with an unfamiliar name, is
    // written as `phong`.
    xmlNode* shading = ColladaAddEmptyChild(technique, model == "blinn" ? "blinn" : "phong");
    AddGenericChannels(shading, *material);
    return shading ? effect : nullptr;
}

// The id comes back whether the image is new, was written before or could not be made, so callers
// can build references from it without a test; failure to write the file reference is recorded
// through SetFailed. For a texture named "brick" the id is "brick-image".
FbxString FbxColladaWriter::WriteImage(FbxFileTexture* texture) {
    const FbxString id = ColladaJoin(texture->GetName(), "-image");
    xmlNode* library = GetLibrary(eLibraryImages);
    if (!library || ColladaFindChildByAttribute(library, "id", id)) return id;
    xmlNode* image = ColladaAddEmptyChild(library, "image");
    ColladaAddAttribute(image, "id", id);
    ColladaAddAttribute(image, "name", texture->GetName());
    if (!ColladaAddTextChild(image, "init_from", ColladaFileUri(texture->GetFileName()))) SetFailed();
    return id;
}

// False says that the property is invalid or of a type with no form here, and the caller then
// removes the setparam. It does not report a child that could not be added.
bool FbxColladaWriter::WriteParamValue(const FbxProperty& property, xmlNode* setparam) {
    if (!property.IsValid()) return false;
    // A connected file texture wins over the property's own value, whatever the data type, and its
    // image is written on the way so that init_from has something to name.
    if (auto* texture = FbxCast<FbxFileTexture>(property.GetSrcObjectOfClass(FbxFileTexture::ClassId, 0))) {
        xmlNode* surface = ColladaAddEmptyChild(setparam, "surface");
        ColladaAddAttribute(surface, "type", "2D");
        ColladaAddTextChild(surface, "init_from", WriteImage(texture));
        return true;
    }
    // The choice goes by the exact name of the data type, so a type with another name falls to the
    // last branch even if its value could be read as a number.
    const char* type = property.GetPropertyDataType().GetName();
    ColladaText text;
    if (std::strcmp(type, "Integer") == 0) {
        ColladaAddTextChild(setparam, "int", property.Get<int>());
    } else if (std::strcmp(type, "Vector") == 0) {
        text.AppendReals(property.Get<FbxDouble3>().mData, 3, " ");
        ColladaAddTextChild(setparam, "float3", text.ToString());
    } else if (std::strcmp(type, "Float") == 0) {
        ColladaAddTextChild(setparam, "float", property.Get<float>());
    } else if (std::strcmp(type, "Matrix Transformation") == 0) {
        // Column by column: the kit's matrices are row-major.
        const FbxDouble4x4 matrix = property.Get<FbxDouble4x4>();
        // With the column in the outer loop, matrix[3].mData[0], the X translation of a row-major
        // matrix, comes out as the fourth number, the end of the first group of four.
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row) {
                // The sum is 0 only for the very first number, so a space stands between numbers
                // and none leads the text.
                if (column + row > 0) text.Append(" ");
                text.AppendReal(matrix[row].mData[column]);
            }
        ColladaAddTextChild(setparam, "float4x4", text.ToString());
    } else {
        // Text, like any other type, is not a value Collada's parameters
        // hold.
        return false;
    }
    return true;
}

FbxSurfaceMaterial* FbxColladaWriter::CreateTextureMaterial(const char* name) {
    // Made for the write only: the node does not get it, and it goes with
    // the write's other changes.
    if (!mSceneChanges.ReserveCreated()) return nullptr;
    // Room to record the material is reserved before it exists, so a refusal leaves nothing behind
    // that the write's changes do not know of. For "brick-diffuse" the name becomes
    // "brick-diffuse-Material", the same text WriteNodeAttribute binds as symbol and target for a
    // default-material texture on the diffuse channel.
    FbxSurfaceMaterial* material = FbxSurfaceMaterial::Create(mManager, ColladaJoin(name, "-Material"));
    mSceneChanges.Created(material);
    return material;
}

// Walks layers, then channels, then the textures of a channel. A texture without a usable material
// or effect makes the result false, but the loop goes on so that the others are still written;
// only a material that cannot be created ends it at once. `node` may be null, in which case
// materials cannot be looked up and messages leave out the node's name.
bool FbxColladaWriter::WriteMeshTextures(FbxNode* node, FbxMesh* mesh) {
    bool result = true;
    const char* nodeName = node ? node->GetName() : nullptr;
    // With texture 2, layer 0 and a node named "box" the text reads "Could not find texture 2 of
    // layer 0 in mesh for node box."; without a node it ends after the layer number.
    const auto where = [nodeName](const char* prefix, int texture, int layer, const char* inMesh) {
        FbxString text = ColladaNumbered(prefix, texture);
        text += ColladaNumbered(" of layer ", layer);
        if (nodeName) text += ColladaJoin(inMesh, nodeName, ".");
        return text;
    };
    // Shared by all textures to reuse its storage, and cleared for each one, or a texture would
    // also go to the materials of the one before.
    FbxArray<FbxSurfaceMaterial*> entries;
    for (int i = 0; i < mesh->GetLayerCount(); ++i) {
        FbxLayer* layer = mesh->GetLayer(i);
        for (int j = 0; layer && j < kChannelCount; ++j) {
            FbxLayerElementTexture* element = layer->GetTextures(kChannelTypes[j]);
            if (!element) continue;
            const FbxLayerElement::ReferenceInformationType r = element->GetReferenceMode();
            const FbxLayerElement::MappingInformationType m = element->GetMappingMode();
            FbxLayerElementArrayTemplate<FbxTexture*>& direct = element->GetDirectArray();
            // Index references count the scene's textures.
            const int count = r == FbxLayerElement::eIndex ? (mScene ? mScene->GetTextureCount() : 0) : direct.RawCount();
            // `l` counts in the list that the reference mode points to, the scene's textures for
            // eIndex and the element's direct array otherwise, so it can be compared with the
            // entries of the index array further down. Without a scene the count is 0 for eIndex,
            // which is what makes the use of mScene in the loop valid.
            for (int l = 0; l < count; ++l) {
                FbxTexture* candidate = r == FbxLayerElement::eIndex ? mScene->GetTexture(l) : direct.GetAt(l);
                auto* texture = FbxCast<FbxFileTexture>(candidate);
                if (!texture) {
                    ReportWarning(where("Could not find texture ", l, i, " in mesh for node "));
                    continue;
                }
                // Names the texture on its channel, as in "brick-diffuse", so a texture used on
                // two channels gets a material of its own for each.
                const FbxString t = ColladaJoin(texture->GetName(), "-", GetChannelName(j));
                const FbxString imageId = WriteImage(texture);

                entries.Clear();
                // A texture on the model's material takes the materials of
                // its layer, or of the first layer below that has some.
                FbxLayerElementMaterial* materials = nullptr;
                if (texture->GetMaterialUse() != eFbxFileTextureDefaultMaterial) {
                    materials = layer->GetElementType4();
                    for (int k = 0; k < i && !materials; ++k)
                        if (FbxLayer* below = mesh->GetLayer(k)) materials = below->GetElementType4();
                }
                // Reached with no materials in two cases: the texture asks for the default
                // material, or neither its layer nor a lower one has a material element.
                if (!materials) {
                    FbxSurfaceMaterial* made = CreateTextureMaterial(t);
                    if (!made) {
                        SetFailed();
                        return false;
                    }
                    (void)entries.Add(made);
                } else {
                    const FbxLayerElement::ReferenceInformationType q = materials->GetReferenceMode();
                    FbxLayerElementArrayTemplate<int>& materialIndices = materials->GetIndexArray();
                    // The material entry `k` of the element names.
                    const auto pick = [&](int k, bool sceneWide) -> FbxSurfaceMaterial* {
                        // Entry `k` means the node's k-th material for eDirect; otherwise the
                        // index array is read first, and its value counts in the scene's materials
                        // for eIndex with `sceneWide`, or in the node's. A null answer is allowed,
                        // since `add` drops it.
                        if (!node) return nullptr;
                        if (q == FbxLayerElement::eDirect) return node->GetMaterial(k);
                        const int index = materialIndices.GetAt(k);
                        if (q == FbxLayerElement::eIndex && sceneWide && mScene) return mScene->GetMaterial(index);
                        return node->GetMaterial(index);
                    };
                    const auto add = [&entries](FbxSurfaceMaterial* material) {
                        // A material met again adds nothing to its effect.
                        if (material && entries.Find(material) < 0) (void)entries.Add(material);
                    };
                    // One mapping over the whole mesh on either side is enough to settle for entry
                    // 0, without a walk over the polygons.
                    if (m == FbxLayerElement::eAllSame || materials->GetMappingMode() == FbxLayerElement::eAllSame) {
                        add(pick(0, node && node->GetMaterialCount() > 0));
                    } else if (materials->GetMappingMode() == FbxLayerElement::eByPolygon) {
                        FbxLayerElementArrayTemplate<int>& textureIndices = element->GetIndexArray();
                        for (int k = 0; k < mesh->GetPolygonCount(); ++k) {
                            // With indexed textures a polygon counts only if it uses texture `l`.
                            // For texture indices {0, 1, 1} and material indices {2, 2, 0}, `l` =
                            // 1 picks materials 2 and 0, from polygons 1 and 2.
                            if (r != FbxLayerElement::eDirect && textureIndices.GetAt(k) != l) continue;
                            add(pick(k, true));
                        }
                    } else {
                        ReportWarning(ColladaNumbered("Mapping mode not supported for textures: ", m));
                        if (!node || node->GetMaterialCount() == 0) {
                            ReportError(where("Could not find a material to export the texture ", l, i, " in mesh "));
                            result = false;
                            continue;
                        }
                        add(node->GetMaterial(0));
                    }
                }
                // A texture may go to several effects, one per material found. WriteMaterial is
                // called here even for materials written earlier, because it is also the way to
                // get their element.
                for (int e = 0; e < entries.GetCount(); ++e) {
                    xmlNode* materialElement = WriteMaterial(entries[e]);
                    if (!materialElement) {
                        result = false;
                        continue;
                    }
                    if (!AddTextureToEffect(materialElement, texture, imageId, i, j)) result = false;
                }
            }
        }
    }
    return result;
}

// Follows the ids from the material to its effect and on to the shading element, then adds the
// reference in the given channel. False is kept for a broken link from material to effect; an
// effect without a place for the texture only gives a warning and true, and a failed build gives
// true too, with SetFailed carrying the news.
bool FbxColladaWriter::AddTextureToEffect(xmlNode* materialElement, FbxTexture* texture, const char* imageId,
                                          int layer, int channel) {
    const FbxString textureId = ColladaJoin(texture->GetName(), "-image");
    const FbxString closing = ColladaJoin(" Could not export texture ", textureId, ".");
    xmlNode* instance = ColladaFindChild(materialElement, "instance_effect");
    if (!instance) {
        ReportError(ColladaJoin("could not find instance effect in material node ", ColladaGetAttribute(materialElement, "name"),
                           ColladaJoin(".", closing)));
        return false;
    }
    const FbxString url = ColladaGetAttribute(instance, "url");
    // Points into the buffer of `url`, which therefore has to stay alive and unchanged until the
    // lookup is done.
    const char* effectId = url;
    // The url is "#" and the id, so "#brick-fx" is looked up as "brick-fx"; the test for an empty
    // text keeps the step from going past its end.
    xmlNode* effect = ColladaFindChildByAttribute(mLibraries[eLibraryEffects], "id", *effectId ? effectId + 1 : "");
    if (!effect) {
        ReportError(ColladaJoin("could not find library effect ", url, ColladaJoin(".", closing)));
        return false;
    }
    xmlNode* profile = ColladaFindChild(effect, "profile_COMMON");
    if (!profile) {
        ReportWarning(ColladaJoin("Could not find common profile in library effect ", url, ColladaJoin(".", closing)));
        return true;
    }
    xmlNode* technique = ColladaFindChild(profile, "technique");
    if (!technique) {
        ReportWarning(ColladaJoin("Could not find technique in library effect ", url, ColladaJoin(".", closing)));
        return true;
    }
    // `constant` is not searched for, so effects written for the constant model or as a CGFX
    // reference end in the warning below and keep their content unchanged.
    xmlNode* shading = ColladaFindChild(technique, "phong");
    if (!shading) shading = ColladaFindChild(technique, "lambert");
    if (!shading) shading = ColladaFindChild(technique, "blinn");
    if (!shading) {
        ReportWarning(ColladaJoin("Could not find phong node in library effect ", url, ColladaJoin(".", closing)));
        return true;
    }
    const char* channelName = GetChannelName(channel);
    xmlNode* channelElement = ColladaFindChild(shading, channelName);
    // WriteEffect gives a `lambert` element no specular or reflective channel, and generic
    // materials may lack some as well, so a texture can be the first thing in its channel.
    if (!channelElement) channelElement = ColladaAddEmptyChild(shading, channelName);
    FbxArray<xmlNode*> textures;
    if (!channelElement || !ColladaFindChildren(channelElement, "texture", textures)) {
        SetFailed();
        return true;
    }
    // A texture names a sampler of the effect, which samples a surface made
    // from the image.
    const FbxString sampler = ColladaJoin(imageId, "-sampler");
    for (int i = 0; i < textures.GetCount(); ++i)
        if (ColladaGetAttribute(textures[i], "texture") == sampler) return true;
    if (!AddSamplerParams(profile, technique, imageId)) {
        SetFailed();
        return true;
    }
    // The element comes back unattached and belongs to this method until xmlAddChild takes it;
    // that is why it is freed here when the insertion fails.
    xmlNode* reference = WriteTextureElement(texture, sampler, layer);
    if (!reference || !xmlAddChild(channelElement, reference)) {
        if (reference) xmlFreeNode(reference);
        SetFailed();
        return true;
    }
    // The image takes the colour's place.
    if (xmlNode* color = ColladaFindChild(channelElement, "color")) {
        // The colour is removed only once the reference is in the tree, so a failure before this
        // point leaves the channel with its colour. Later textures in the same channel find none
        // and are simply added.
        xmlUnlinkNode(color);
        xmlFreeNode(color);
    }
    return true;
}

// Builds a chain of names: the sampler's `source` names the surface, and the surface's init_from
// names the image. For "brick-image" the sids are "brick-image-surface" and "brick-image-sampler".
// False means that memory ran out.
bool FbxColladaWriter::AddSamplerParams(xmlNode* profile, xmlNode* technique, const char* imageId) {
    const FbxString surface = ColladaJoin(imageId, "-surface");
    const FbxString sampler = ColladaJoin(imageId, "-sampler");
    // The two parameters are made as a pair, so finding the sampler stands for both. This happens
    // when one image is used in several channels of an effect.
    if (ColladaFindChildByAttribute(profile, "sid", sampler)) return true;
    // The parameters come before the technique.
    xmlNode* surfaceParam = ColladaNewElement("newparam");
    xmlNode* samplerParam = ColladaNewElement("newparam");
    // Both elements are still outside the tree if this fails, so both are freed here. Once the
    // surface is linked it belongs to the profile, and the next failure frees the sampler alone.
    if (!surfaceParam || !samplerParam || !xmlAddPrevSibling(technique, surfaceParam)) {
        if (surfaceParam) xmlFreeNode(surfaceParam);
        if (samplerParam) xmlFreeNode(samplerParam);
        return false;
    }
    // Each insertion goes directly before the technique, so the surface, put in first, ends up
    // ahead of the sampler that refers to it.
    if (!xmlAddPrevSibling(technique, samplerParam)) {
        xmlFreeNode(samplerParam);
        return false;
    }
    ColladaAddAttribute(surfaceParam, "sid", surface);
    xmlNode* surfaceElement = ColladaAddEmptyChild(surfaceParam, "surface");
    ColladaAddAttribute(surfaceElement, "type", "2D");
    ColladaAddTextChild(surfaceElement, "init_from", imageId);
    ColladaAddAttribute(samplerParam, "sid", sampler);
    return ColladaAddTextChild(ColladaAddEmptyChild(samplerParam, "sampler2D"), "source", surface) != nullptr;
}

// Gives an element with no parent, which the caller has to insert or free. The layer number ties
// the reference to a texture coordinate set, "CHANNEL0" for layer 0, and also numbers the sids of
// the wrap settings.
xmlNode* FbxColladaWriter::WriteTextureElement(FbxTexture* texture, const char* sampler, int layer) {
    xmlNode* element = ColladaNewElement("texture");
    ColladaAddAttribute(element, "texture", sampler);
    ColladaAddAttribute(element, "texcoord", ColladaNumbered("CHANNEL", layer));
    xmlNode* technique = ColladaAddTechnique(ColladaAddEmptyChild(element, "extra"), "SORN");
    // Only clamping is written as FALSE; any other wrap mode counts as repeating.
    ColladaAddAttribute(ColladaAddTextChild(technique, "wrapU",
                                            texture->GetWrapModeU() == eFbxTextureWrapClamp ? "FALSE" : "TRUE"),
                        "sid", ColladaNumbered("wrapU", layer));
    ColladaAddAttribute(ColladaAddTextChild(technique, "wrapV",
                                            texture->GetWrapModeV() == eFbxTextureWrapClamp ? "FALSE" : "TRUE"),
                        "sid", ColladaNumbered("wrapV", layer));
    if (!ColladaAddTextChild(technique, "blend_mode",
                             texture->GetBlendMode() == eFbxTextureBlendTranslucent ? "NONE" : "ADD")) {
        // The element was never linked into a document tree, so freeing it, which takes its
        // children along, is all the cleanup needed.
        if (element) xmlFreeNode(element);
        return nullptr;
    }
    return element;
}

}  // namespace orvan
