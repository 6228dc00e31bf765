#pragma once

#include <cstddef>
#include <initializer_list>

#include "core/fbx_string.h"
#include "core/string_map.h"

namespace orvan {

/// The kinds of objects whose names the ids of a document are made from.
/// Nodes, and the objects whose own element has their name as its id
/// (materials, cameras, lights, the scene), are ids themselves; a shape
/// gives only its geometry and sources ("-lib", "-POSITION", ...), a texture
/// only its image and the materials made for it ("-image", ...). Two equal
/// names clash when their kinds make a same id: every two of nodes and
/// named elements, nodes and shapes, two shapes, two textures.
enum class ColladaNameKind : int { eNode, eElement, eShape, eTexture };

/// The names of the objects a document is written from. The writer makes
/// each id of the document from a name and a fixed suffix ("-lib", "-fx",
/// "Controller-Joints", ...), so two names clash not only when they are
/// equal but when one, or an id made from it, is an id made from the other
/// ("box" and "box-lib", "arm" and "armController"). A name is claimed once;
/// the table answers for each claim a name that clashes with none claimed
/// before, so that every id of the document is unique.
class ColladaNameTable {
public:
    ColladaNameTable();
    ColladaNameTable(const ColladaNameTable&) = delete;
    ColladaNameTable& operator=(const ColladaNameTable&) = delete;

    /// Whether `name` of `kind`, or an id made from it, equals a claimed
    /// name or an id made from one. Names of different lengths are judged
    /// by every suffix whatever their kinds, which may rule out a name that
    /// would have been free.
    bool Clashes(const char* name, ColladaNameKind kind);
    /// `name` when it clashes with nothing, else the first of name_1,
    /// name_2, ... that does not; it is claimed from then on. False when
    /// memory runs out (the name is then not claimed).
    [[nodiscard]] bool Claim(const char* name, ColladaNameKind kind, FbxString& claimed);

    /// Calls `visit(suffix)`, with a text valid for the call, for every
    /// suffix the writer appends to a name to make an id ('#' stands for one
    /// or more digits, a layer's index).
    template <class Visit>
    static void ForEachSuffix(Visit&& visit);
    /// The length of `text` without `suffix` (a pattern of ForEachSuffix)
    /// at its end, or -1 when `text` does not end with it.
    static int StemLength(const char* text, const char* suffix);

private:
    [[nodiscard]] bool Add(const char* name, ColladaNameKind kind);

    // The claimed names with the kinds they were claimed for (one bit a
    // kind), and the stems they are ids of (a claimed "box-lib" puts "box"
    // here), both compared byte for byte.
    FbxStringMap mNames;
    FbxStringMap mStems;
};

template <class Visit>
void ColladaNameTable::ForEachSuffix(Visit&& visit) {
    // Elements with ids of their own, and the sources whose arrays add
    // "-array" (nodes: the pivot child, geometry, controllers and their
    // sources, animations; shapes: their geometry; materials: the effect;
    // textures: the image and the materials made for it).
    static const char* const kPlain[] = {
        "-Pivot", "-lib",  "Controller", "-lib-morph", "-anim", "-VERTEX", "-Matrix-animation-transform",
        "-fx",    "-image"};
    static const char* const kSources[] = {"-POSITION",
                                           "-Normal#",
                                           "-UV#",
                                           "-VERTEX_COLOR#",
                                           "Controller-Joints",
                                           "Controller-Matrices",
                                           "Controller-Weights",
                                           "-lib-morph-targets",
                                           "-lib-morph-weights",
                                           "-Matrix-animation-input",
                                           "-Matrix-animation-output-transform",
                                           "-Interpolations"};
    static const char* const kTransformTargets[] = {"translate.X",   "translate.Y",   "translate.Z",
                                                    "rotateX.ANGLE", "rotateY.ANGLE", "rotateZ.ANGLE",
                                                    "scale.X",       "scale.Y",       "scale.Z"};
    static const char* const kChannelSources[] = {"-input", "-output", "-interpolation", "-intan", "-outtan"};
    static const struct {
        const char* stem;
        const char* components[3];
    } kCurves[] = {{"-visibility-animation", {""}},
                   {"-lib-color-animation", {"R", "G", "B"}},
                   {"-lib-intensity-animation", {""}},
                   {"-lib-angle-animation", {""}},
                   {"-lib-xfov-animation", {""}},
                   {"-lib-yfov-animation", {""}},
                   {"-lib-morph-weights-animation", {"Weight_#_#"}}};
    static const char* const kChannels[] = {"ambient",    "diffuse",  "emission",
                                            "reflective", "specular", "transparent"};
    // Each suffix is made in a buffer, without a request for memory.
    char suffix[96];
    const auto emit = [&](const char* a, const char* b = "", const char* c = "", const char* d = "") {
        size_t length = 0;
        for (const char* piece : {a, b, c, d})
            for (; *piece && length + 1 < sizeof suffix; ++piece) suffix[length++] = *piece;
        suffix[length] = '\0';
        visit(static_cast<const char*>(suffix));
    };
    for (const char* plain : kPlain) emit(plain);
    for (const char* source : kSources) {
        emit(source);
        emit(source, "-array");
    }
    for (const char* target : kTransformTargets) {
        emit("-", target);
        for (const char* source : kChannelSources) {
            emit("-", target, source);
            emit("-", target, source, "-array");
        }
    }
    for (const auto& curve : kCurves) {
        for (const char* component : curve.components) {
            if (!component) break;
            emit(curve.stem, component);
            for (const char* source : kChannelSources) {
                emit(curve.stem, source, component);
                emit(curve.stem, source, component, "-array");
            }
        }
    }
    for (const char* channel : kChannels) {
        emit("-", channel, "-Material");
        emit("-", channel, "-Material-fx");
    }
}

}  // namespace orvan
