#pragma once

#include <string>
#include <vector>

namespace orvan {

class FbxDocument;
class FbxIOSettings;

namespace testing {

/// What a host can see of a document, as lines of text in a stable order,
/// for comparing a scene before and after something that must leave it as it
/// was (a save). For the document and each of its members, in member order
/// (a sub-document's members follow it), one line each:
///   - the object: class, name, object flags;
///   - every property (root first): type, flags and value;
///   - the sources of each property, in their order (an order a host reads
///     by index: materials, targets, layers);
///   - the destinations of each property, sorted (their order only records
///     when each connection was made);
///   - the object's bulk content (control points and layers of geometry) as
///     a digest, and the keys of an animation curve.
/// Then the document's take records (their count, and each record of a stack
/// name with every field and layer) and, when `settings` is given, those IO
/// settings as an object of their own: what a save may change besides the
/// members.
/// Objects and ends are named "Class::name", with "#k" for the k-th object
/// of the same class and name in member order. The dump only reads, through
/// the objects' own accessors (the bulk content through ContentWriteTo).
std::vector<std::string> DumpScene(const FbxDocument& document, const FbxIOSettings* settings = nullptr);

/// The lines of `before` that `after` lacks ("- ") and those it adds ("+ "),
/// each set in the order of its dump. Empty when the dumps are alike.
std::vector<std::string> DumpDifference(const std::vector<std::string>& before,
                                        const std::vector<std::string>& after);

}  // namespace testing
}  // namespace orvan
