#pragma once

#include <libxml/tree.h>

#include "core/fbx_array.h"
#include "core/fbx_string.h"

namespace orvan {

class ColladaStreamedText;
class ColladaStreams;
class FbxAffineMatrix;
class FbxColor;
class FbxManager;
class FbxMatrix;
class FbxStringList;
class FbxSystemUnit;
class FbxVector2;
class FbxVector4;
struct FbxDouble3;

// The Collada document is built through these helpers only, so that every
// number is written the one way ("%f" for reals, "%d" for integers, through
// the kit's locale-free formatter) and every array has the one text layout.
// Each answers the element it made, or null when its parent is null or an
// element or attribute cannot be had; text is always literal (a '&' in a
// name stays a '&'), and the libraries escape it when the document is saved.

/// The base of the element wrappers of the animation writer. The id text
/// and the unit record are owned; the writer side leaves them null.
class ColladaElement {
public:
    ColladaElement() = default;
    virtual ~ColladaElement();
    ColladaElement(const ColladaElement&) = delete;
    ColladaElement& operator=(const ColladaElement&) = delete;

    xmlNode* mElement = nullptr;
    FbxString* mId = nullptr;
    FbxSystemUnit* mUnit = nullptr;
};

/// A detached element without namespace, for the caller to place or free.
xmlNode* ColladaNewElement(const char* name);

/// The text as an XML name without a colon, the form of every id, sid and
/// name of a document: a character no name may hold (a blank, a ':', a byte
/// outside UTF-8) becomes '_', a first character no name may begin with is
/// preceded by '_', and the empty text gives "_".
FbxString ColladaNcName(const char* text);

/// A file name as a URI reference (RFC 3986, and RFC 8089 for the file
/// scheme): an absolute path becomes "file:///C:/maps/a.png" (a drive, also
/// written "C|") or "file:///maps/a.png", a UNC path
/// "file://server/share/a.png", and a relative path stays relative
/// ("maps/a.png", found beside the document). '\\' separates folders like
/// '/'; every byte a URI does not carry as it is (a blank, '%', '#', a byte
/// outside ASCII) is percent-encoded.
FbxString ColladaFileUri(const char* fileName);

// ---- Elements, attributes and text

/// A child whose text is the value: the text as it is, "%f" of a real, "%d"
/// of an integer. An empty text makes no text node, as an empty child.
xmlNode* ColladaAddTextChild(xmlNode* parent, const char* name, const char* value);
xmlNode* ColladaAddTextChild(xmlNode* parent, const char* name, const FbxString& value);
xmlNode* ColladaAddTextChild(xmlNode* parent, const char* name, double value);
xmlNode* ColladaAddTextChild(xmlNode* parent, const char* name, float value);
xmlNode* ColladaAddTextChild(xmlNode* parent, const char* name, int value);
/// The attribute with the value's text; answers the attribute's element,
/// null when the element is null or the attribute cannot be had.
xmlNode* ColladaAddAttribute(xmlNode* element, const char* name, const char* value);
xmlNode* ColladaAddAttribute(xmlNode* element, const char* name, const FbxString& value);
xmlNode* ColladaAddAttribute(xmlNode* element, const char* name, int value);
/// A child with no text node.
xmlNode* ColladaAddEmptyChild(xmlNode* parent, const char* name);
/// The child `name` holding `float` with "sid" = name; answers `name`.
xmlNode* ColladaAddFloatParam(xmlNode* parent, const char* name, double value);
/// The child `name` holding `color` with "sid" = name and the red, green
/// and blue components followed by an alpha of 1; answers `name`.
xmlNode* ColladaAddColorParam(xmlNode* parent, const char* name, const FbxDouble3& color);
/// An `input` with "semantic", then "offset" unless -1, "set" unless -1 and
/// "source" = "#" + id unless the id is null.
xmlNode* ColladaAddInput(xmlNode* parent, const char* semantic, const char* sourceId, int offset = -1,
                         int set = -1);
/// The sixteen values column by column (the kit's row-major matrix becomes
/// Collada's column vectors, the translation in the fourth column), each
/// followed by a blank but the last, which is followed by "\n".
FbxString ColladaMatrixToText(const FbxAffineMatrix& matrix);

// ---- Arrays and sources

/// The value-array element of `type` ("float", "name", "int", "bool",
/// "IDREF"; any other type gives `array` with "type" first) holding `text`,
/// with "id" and "count".
xmlNode* ColladaAddArray(xmlNode* parent, const char* type, const char* text, const char* id, int count);
/// The same array whose text is streamed when the document is written
/// (`text`, owned from now on); `empty` tells that the text has no byte,
/// which makes an element without content.
xmlNode* ColladaAddStreamedArray(xmlNode* parent, const char* type, ColladaStreams& streams,
                                 ColladaStreamedText* text, bool empty, const char* id, int count);
/// A child `name` whose text is streamed (`text`, owned from now on), and
/// without content when `empty` tells that the text has no byte.
xmlNode* ColladaAddStreamedChild(xmlNode* parent, const char* name, ColladaStreams& streams,
                                 ColladaStreamedText* text, bool empty);
/// A vector source as below whose array text is streamed: `stride` 3 gives
/// params X, Y, Z, 2 gives S, T, 4 gives R, G, B, A of type double.
xmlNode* ColladaAddStreamedVectorSource(xmlNode* parent, const char* id, ColladaStreams& streams,
                                        ColladaStreamedText* text, int count, int stride);
/// A float source of `count` values under `technique_common`, one accessor
/// without names, whose array text is streamed.
xmlNode* ColladaAddStreamedFloatSource(xmlNode* parent, const char* id, ColladaStreams& streams,
                                       ColladaStreamedText* text, int count);
/// A `source` (with "id" unless null) of the vectors' x, y and z, one vector
/// a line, and its accessor of params X, Y, Z.
xmlNode* ColladaAddVector3Source(xmlNode* parent, const char* id, const FbxVector4* vectors, int count);
/// The same for two-component vectors, params S, T.
xmlNode* ColladaAddVector2Source(xmlNode* parent, const char* id, const FbxVector2* vectors, int count);
/// The same for colours, four values a line, params R, G, B, A of type double.
xmlNode* ColladaAddColorSource(xmlNode* parent, const char* id, const FbxColor* colors, int count);
/// Sixteen values a matrix, 16 a line; affine matrices transposed as
/// ColladaMatrixToText has them, general matrices in stored order.
xmlNode* ColladaAddMatrixSource(xmlNode* parent, const char* id, const FbxAffineMatrix* matrices, int count);
xmlNode* ColladaAddMatrixSource(xmlNode* parent, const char* id, const FbxMatrix* matrices, int count);
/// The values 16 a line under `technique_common` (or `technique` "SORN"):
/// one accessor of all values without names, else one accessor per name of
/// count / names ("stride" left out for one name, "name" for an empty one).
xmlNode* ColladaAddFloatSource(xmlNode* parent, const char* id, const FbxStringList& names,
                               const double* values, int count, bool common);
/// The names wrapped past 70 characters, in a `Name_array`, and one accessor
/// whose param has only the given type.
xmlNode* ColladaAddNameSource(xmlNode* parent, const char* id, const FbxString* names, int count,
                              const char* paramType, bool common);
/// The same for references to elements of the document: an `IDREF_array`
/// of the ids and an accessor under `technique_common` whose param has the
/// type "IDREF".
xmlNode* ColladaAddIdrefSource(xmlNode* parent, const char* id, const FbxString* ids, int count);

// ---- Lookups (names and values compared byte for byte)

/// The first element child named `name` after `after` (from the first child
/// when null); null when none or for a null parent.
xmlNode* ColladaFindChild(xmlNode* parent, const char* name, xmlNode* after = nullptr);
/// Appends every element child named `name`, in document order; false when
/// the list cannot grow.
bool ColladaFindChildren(xmlNode* parent, const char* name, FbxArray<xmlNode*>& list);
/// The first element child whose attribute equals `value`; a child without
/// the attribute is compared through `fallback` (never matching when null).
xmlNode* ColladaFindChildByAttribute(xmlNode* parent, const char* attribute, const char* value,
                                     const char* fallback = nullptr);
/// Empty when the element, the name or the attribute is missing.
FbxString ColladaGetAttribute(const xmlNode* element, const char* name);

// ---- Reporters: "ERROR: " or "Warning: " + text as a detail of the
// manager's file notification; nothing without a user notification.

void ColladaReportError(FbxManager* manager, const char* text);
void ColladaReportWarning(FbxManager* manager, const char* text);

xmlNode* ColladaAddTechnique(xmlNode* parent, const char* profile);

}  // namespace orvan
