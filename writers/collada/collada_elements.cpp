// The element helpers every part of the Collada writer builds its document
// with: elements, attributes, value arrays in their fixed text layouts,
// sources with accessors, effect parameters, lookups and the reporters.
#include "writers/collada/collada_elements.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/matrix.h"
#include "core/number_format.h"
#include "core/string_list.h"
#include "core/vector.h"
#include "nodes/system_unit.h"
#include "object/value_types.h"
#include "scene/manager.h"
#include "scene/user_notification.h"
#include "writers/collada/collada_stream.h"
#include "writers/collada/collada_text.h"

namespace orvan {
namespace {

// Builds the nodes of a Collada document on top of libxml2. Numbers and names are first laid out
// in a ColladaText, become the content of an array element, and are tied to an accessor through an
// id derived from the id of the enclosing source. A null node stands for failure, and the element
// helpers accept a null parent and pass null on, so a chain of calls can be tested once at its
// end. Text and attribute values go through XmlText before libxml2 receives them. The streamed
// variants take over the text object they are given and place it through ColladaStreams.
const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Turns an id into a reference within the same document: "pos" becomes "#pos".
FbxString Reference(const char* id) {
    FbxString text("#");
    text += id;
    return text;
}

// Both the array's own id and the accessor's reference to it are derived here, so the two cannot
// drift apart: source "pos" has the array "pos-array", and its accessor points at "#pos-array".
FbxString ArrayId(const char* id) {
    FbxString text(id);
    text += "-array";
    return text;
}

FbxString RealsText(const double* values, int count) {
    ColladaText text;
    text.AppendReals(values, count, " ");
    return text.ToString();
}

// The length of the well-formed UTF-8 sequence of one character XML 1.0
// allows at `text`, or 0.
size_t XmlCharLength(const unsigned char* text) {
    const unsigned char lead = text[0];
    // The terminating zero also answers 0, so callers have to test for the end of the text
    // themselves before they read 0 as a bad byte.
    if (lead < 0x80) return lead >= 0x20 || lead == 0x9 || lead == 0xA || lead == 0xD ? 1 : 0;
    size_t length;
    uint32_t code;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    // Leads 0xC0 and 0xC1 are left out because they could only encode code points below 0x80,
    // which have a one-byte form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = text[i];
        // A zero byte lies below both lower bounds, so a sequence cut off by the end of the text
        // fails here before anything past the terminator is read.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
        // Each further byte adds six bits: for C3 A9 the lead gives 3, and (3 << 6) | 0x29 is
        // 0xE9.
        code = (code << 6) | (next & 0x3Fu);
    }
    // U+FFFE and U+FFFF are well-formed as UTF-8 (EF BF BE and EF BF BF) but are not XML
    // characters, so they can only be refused once the code is complete.
    return code == 0xFFFE || code == 0xFFFF ? 0 : length;
}

// A document holds neither broken UTF-8 nor the control characters XML
// forbids, escaped or not: each such byte of a host's text becomes '?', so
// that no name can make the saved document unreadable. Answers `text` itself
// when it is clean.
const char* XmlText(const char* text, FbxString& storage) {
    // Null stays null, which leaves the caller to choose between no content and an empty value.
    if (!text) return text;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t at = 0;
    // The scan stops at the terminator or at the first bad byte, so text that needs no change
    // costs no copy.
    for (size_t length; bytes[at] && (length = XmlCharLength(bytes + at)) > 0;) at += length;
    if (!bytes[at]) return text;
    // From here on the result lives in `storage`, which the caller must keep alive for as long as
    // it uses the returned pointer.
    storage = FbxString(text, at);
    while (bytes[at]) {
        const size_t length = XmlCharLength(bytes + at);
        if (length == 0) {
            storage += "?";
            ++at;
        } else {
            storage += FbxString(text + at, length);
            at += length;
        }
    }
    return storage.Buffer();
}

// Whether the character of `length` bytes at `text` may stand in an XML
// name without a colon, first (`start`) or further on, as the XML library
// that validates documents judges it.
bool IsNcNameCharacter(const char* text, size_t length, bool start) {
    // For a later position the leading 'a' stays in place as a valid first character, so the
    // verdict depends on the tested character alone. One such letter, up to four bytes and the
    // terminator fit in the eight.
    char buffer[8] = {'a'};
    const size_t at = start ? 0 : 1;
    for (size_t i = 0; i < length; ++i) buffer[at + i] = text[i];
    buffer[at + length] = '\0';
    return xmlValidateNCName(X(buffer), 0) == 0;
}

// A `source` with its id (left out for null) and the array of `text`;
// null, with nothing left under the parent, when the text could not be made.
xmlNode* AddSourceWithArray(xmlNode* parent, const char* id, ColladaText& text, int count) {
    if (!parent || text.Failed()) return nullptr;
    xmlNode* source = ColladaAddEmptyChild(parent, "source");
    if (!source) return nullptr;
    if (id && !ColladaAddAttribute(source, "id", id)) return nullptr;
    // `count` is the number of single values in the text, not of vectors or matrices.
    if (!ColladaAddArray(source, "float", text.Text(), ArrayId(id), count)) return nullptr;
    return source;
}

// `technique_common` (or `technique` "SORN") under the source.
xmlNode* AddAccessorTechnique(xmlNode* source, bool common) {
    if (common) return ColladaAddEmptyChild(source, "technique_common");
    return ColladaAddTechnique(source, "SORN");
}

// `count` is the number of groups the accessor yields and `stride` the number of values in each. A
// stride of 0 leaves the attribute out, as is done for accessors that read single values.
xmlNode* AddAccessor(xmlNode* parent, const char* id, int count, int stride) {
    xmlNode* accessor = ColladaAddEmptyChild(parent, "accessor");
    if (!ColladaAddAttribute(accessor, "source", Reference(ArrayId(id)))) return nullptr;
    if (!ColladaAddAttribute(accessor, "count", count)) return nullptr;
    if (stride > 0 && !ColladaAddAttribute(accessor, "stride", stride)) return nullptr;
    return accessor;
}

// One `param` per name, each of `type`.
bool AddParams(xmlNode* accessor, const char* const* names, int count, const char* type) {
    for (int i = 0; i < count; ++i) {
        xmlNode* param = ColladaAddEmptyChild(accessor, "param");
        if (!ColladaAddAttribute(param, "name", names[i]) || !ColladaAddAttribute(param, "type", type))
            return false;
    }
    // With a count of 0 the loop never runs, so a null accessor has to be caught here.
    return accessor != nullptr;
}

// The vector source of the stride's params under `technique_common`.
xmlNode* AddVectorSource(xmlNode* parent, const char* id, ColladaText& text, int count, int stride,
                         const char* const* names, const char* type) {
    // The array counts values and the accessor counts vectors: 5 vectors of stride 3 give an array
    // count of 15 and an accessor with count 5 and stride 3.
    xmlNode* source = AddSourceWithArray(parent, id, text, count * stride);
    xmlNode* common = source ? ColladaAddEmptyChild(source, "technique_common") : nullptr;
    xmlNode* accessor = common ? AddAccessor(common, id, count, stride) : nullptr;
    // `names` must hold at least `stride` entries, because one param is written for each value of
    // the stride.
    return AddParams(accessor, names, stride, type) ? source : nullptr;
}

// Puts one color on a line in the order red, green, blue, alpha, which the R, G, B, A params of
// the color source rely on.
void ColorsText(ColladaText& text, const FbxColor* colors, int count) {
    text.Append("\n");
    for (int i = 0; i < count; ++i) {
        const double values[4] = {colors[i].mRed, colors[i].mGreen, colors[i].mBlue, colors[i].mAlpha};
        text.AppendReals(values, 4, " ");
        text.Append("\n");
    }
}

// The sixteen values of the matrices, layout D; `transposed` reads each
// column of the kit's row-major matrix as a row.
template <typename Matrix>
void MatricesText(ColladaText& text, const Matrix* matrices, int count, bool transposed) {
    text.Append("\n");
    for (int m = 0; m < count; ++m) {
        for (int k = 0; k < 16; ++k) {
            // For k = 1 the transposed order reads row 1, column 0, the plain order row 0, column
            // 1. Transposed, the values of row 3, where an FbxAffineMatrix keeps its translation,
            // land at k = 3, 7 and 11, the last column of the written matrix.
            const int row = transposed ? k % 4 : k / 4;
            const int column = transposed ? k / 4 : k % 4;
            // The remainder is 0 only at k = 0, so each matrix begins on a new line and its
            // sixteen values stay on it. Together with the newline written before the loop, the
            // first matrix follows an empty line.
            text.Append((m * 16 + k) % 16 == 0 ? "\n" : " ");
            text.AppendReal(matrices[m].Get(row, column));
        }
    }
}

template <typename Matrix>
xmlNode* AddMatrixSource(xmlNode* parent, const char* id, const Matrix* matrices, int count,
                         bool transposed) {
    // Null matrices are accepted only with a count of 0, which gives a source with an empty array.
    // The test comes first because MatricesText reads the matrices without checking.
    if (!parent || count < 0 || (count > 0 && !matrices)) return nullptr;
    ColladaText text;
    MatricesText(text, matrices, count, transposed);
    xmlNode* source = AddSourceWithArray(parent, id, text, count * 16);
    xmlNode* common = source ? ColladaAddEmptyChild(source, "technique_common") : nullptr;
    xmlNode* accessor = common ? AddAccessor(common, id, count, 16) : nullptr;
    // A whole matrix is one param, so the stride of 16 is matched by a single float4x4 rather than
    // by sixteen params.
    xmlNode* param = ColladaAddEmptyChild(accessor, "param");
    return ColladaAddAttribute(param, "type", "float4x4") ? source : nullptr;
}

// Without a manager or a notification object the message is dropped silently, so callers may
// report without checking for either.
void ReportTo(FbxManager* manager, const char* prefix, const char* text) {
    FbxUserNotification* notification = manager ? manager->GetUserNotification() : nullptr;
    if (!notification) return;
    FbxString detail(prefix);
    detail += text;
    notification->AddDetail(FbxUserNotification::kFileIO, detail.Buffer());
}

// The words (names, or ids) as layout E in an array of `arrayType`, and one
// accessor whose param has the given type.
xmlNode* AddWordSource(xmlNode* parent, const char* id, const FbxString* names, int count,
                       const char* arrayType, const char* paramType, bool common);

}  // namespace

// The element owns what both members point to, so nothing else may free them or use them after the
// element is gone.
ColladaElement::~ColladaElement() {
    FbxDestroyAndFree(mId);
    FbxDestroyAndFree(mUnit);
}

// The new node belongs to no document yet: the caller has to link it into a tree or free it.
xmlNode* ColladaNewElement(const char* name) {
    return name ? xmlNewNode(nullptr, X(name)) : nullptr;
}

// Makes an XML name without a colon from any text. A valid name comes back unchanged; otherwise
// unfit characters turn into underscores, so "3 wheel:a" becomes "_3_wheel_a". Different texts can
// meet in one name, as "a b" and "a:b" both give "a_b", so the result is not unique in itself.
FbxString ColladaNcName(const char* text) {
    if (text && *text && xmlValidateNCName(X(text), 0) == 0) return FbxString(text);
    ColladaText name;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (size_t at = 0; bytes[at];) {
        const size_t length = XmlCharLength(bytes + at);
        char character[8] = {};
        for (size_t i = 0; i < length; ++i) character[i] = static_cast<char>(bytes[at + i]);
        // The first position is judged by what has been written so far, because the stricter rule
        // for a leading character applies to the output.
        const bool first = *name.Text() == '\0';
        if (length > 0 && IsNcNameCharacter(character, length, first)) {
            name.Append(character);
        } else {
            // A character a name may hold, but not begin with (a digit, '-',
            // '.'), keeps its place behind an underscore.
            name.Append("_");
            if (first && length > 0 && IsNcNameCharacter(character, length, false)) name.Append(character);
        }
        // A broken byte has length 0 and must still be stepped over, or the loop would never end.
        // Each such byte gets its own underscore.
        at += length > 0 ? length : 1;
    }
    // Null or empty input has produced nothing by now and gets "_", since a name may not be empty.
    return *name.Text() ? name.ToString() : FbxString("_");
}

FbxString ColladaFileUri(const char* fileName) {
    FbxString path(fileName ? fileName : "");
    char* text = path.Buffer();
    // Separators are unified first, because the tests for a drive, a root and a first segment
    // below look only for '/'. The change is made in the local copy, not in the caller's text.
    for (char* c = text; *c; ++c)
        if (*c == '\\') *c = '/';
    // A letter followed by ':' or by '|', the older URI spelling of a drive, counts as a drive.
    // The second character is read only after the first proved to be a letter, so an empty path is
    // not read past its end.
    const bool drive = ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
                       (text[1] == ':' || text[1] == '|');
    if (drive) text[1] = ':';
    FbxString uri;
    if (drive) {
        uri = "file:///";
    } else if (text[0] == '/') {
        // A path that begins with two slashes already carries the pair that introduces the host,
        // so only the scheme is put before it.
        uri = text[1] == '/' ? "file:" : "file://";
    } else {
        // A colon in the first segment of a relative reference would read as
        // a scheme.
        const char* slash = std::strchr(text, '/');
        const char* colon = std::strchr(text, ':');
        // "ab:c.png" becomes "./ab:c.png", while "dir/ab:c.png" needs no prefix because its colon
        // follows a slash.
        if (colon && (!slash || colon < slash)) uri = "./";
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        // The loop ends before the zero byte, which matters because strchr would find the
        // terminator and count it as kept. '%' is not in the list, so a name holding "%20" is
        // written as "%2520" and decodes to the same name again.
        const bool kept = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                          std::strchr("-._~!$&'()*+,;=:@/", *c) != nullptr;
        if (kept) {
            const char one[2] = {static_cast<char>(*c), '\0'};
            uri += one;
        } else {
            // Escaping works byte by byte, so a UTF-8 character outside ASCII yields several
            // escapes: C3 A9 becomes "%C3%A9".
            const char escaped[4] = {'%', kHex[*c >> 4], kHex[*c & 15], '\0'};
            uri += escaped;
        }
    }
    return uri;
}

// ---- Elements, attributes and text

xmlNode* ColladaAddTextChild(xmlNode* parent, const char* name, const char* value) {
    if (!parent || !name) return nullptr;
    // Holds the corrected copy, if one is needed, until libxml2 has made its own copy of the text.
    FbxString storage;
    value = XmlText(value, storage);
    // xmlNewTextChild takes the value as plain text, so '&' and '<' in it need no escaping by the
    // caller; xmlNewChild would read '&' as the start of an entity. An empty value makes an
    // element without a text node.
    return xmlNewTextChild(parent, nullptr, X(name), value && *value ? X(value) : nullptr);
}

xmlNode* ColladaAddTextChild(xmlNode* parent, const char* name, const FbxString& value) {
    return ColladaAddTextChild(parent, name, value.Buffer());
}

xmlNode* ColladaAddTextChild(xmlNode* parent, const char* name, double value) {
    ColladaText text;
    text.AppendReal(value);
    return text.Failed() ? nullptr : ColladaAddTextChild(parent, name, text.Text());
}

xmlNode* ColladaAddTextChild(xmlNode* parent, const char* name, float value) {
    return ColladaAddTextChild(parent, name, static_cast<double>(value));
}

xmlNode* ColladaAddTextChild(xmlNode* parent, const char* name, int value) {
    char text[kFbxDecimalTextRoom + 1];
    // The formatter's result is used as the length of the digits, and the terminator is set here;
    // the extra byte of the buffer is for it.
    text[FbxFormatDecimal(text, value)] = '\0';
    return ColladaAddTextChild(parent, name, text);
}

// Answers the element rather than the attribute, so calls can be nested around its creation and
// null travels outward. A null value is written as an empty one. xmlNewProp does not look for an
// attribute of the same name, so a name may be added only once to an element.
xmlNode* ColladaAddAttribute(xmlNode* element, const char* name, const char* value) {
    if (!element || !name) return nullptr;
    FbxString storage;
    value = XmlText(value, storage);
    return xmlNewProp(element, X(name), X(value ? value : "")) ? element : nullptr;
}

xmlNode* ColladaAddAttribute(xmlNode* element, const char* name, const FbxString& value) {
    return ColladaAddAttribute(element, name, value.Buffer());
}

xmlNode* ColladaAddAttribute(xmlNode* element, const char* name, int value) {
    char text[kFbxDecimalTextRoom + 1];
    text[FbxFormatDecimal(text, value)] = '\0';
    return ColladaAddAttribute(element, name, text);
}

xmlNode* ColladaAddEmptyChild(xmlNode* parent, const char* name) {
    if (!parent || !name) return nullptr;
    return xmlNewChild(parent, nullptr, X(name), nullptr);
}

// Writes an element `name` around a `float` whose sid is the same name, and answers the outer
// element. If a step fails, the null child reaches the last call and makes the result null.
xmlNode* ColladaAddFloatParam(xmlNode* parent, const char* name, double value) {
    xmlNode* element = ColladaAddEmptyChild(parent, name);
    xmlNode* child = ColladaAddTextChild(element, "float", value);
    return ColladaAddAttribute(child, "sid", name) ? element : nullptr;
}

xmlNode* ColladaAddColorParam(xmlNode* parent, const char* name, const FbxDouble3& color) {
    // The color has three components, but the `color` element is written with four, so alpha is
    // fixed at 1.
    const double values[4] = {color.mData[0], color.mData[1], color.mData[2], 1.0};
    xmlNode* element = ColladaAddEmptyChild(parent, name);
    xmlNode* child = ColladaAddTextChild(element, "color", RealsText(values, 4));
    return ColladaAddAttribute(child, "sid", name) ? element : nullptr;
}

// An offset or set of -1 means that the attribute is left out, while 0 is a real value and is
// written. `sourceId` is passed without '#', which is added here.
xmlNode* ColladaAddInput(xmlNode* parent, const char* semantic, const char* sourceId, int offset, int set) {
    xmlNode* input = ColladaAddEmptyChild(parent, "input");
    if (!ColladaAddAttribute(input, "semantic", semantic)) return nullptr;
    if (offset != -1 && !ColladaAddAttribute(input, "offset", offset)) return nullptr;
    if (set != -1 && !ColladaAddAttribute(input, "set", set)) return nullptr;
    if (sourceId && !ColladaAddAttribute(input, "source", Reference(sourceId))) return nullptr;
    return input;
}

FbxString ColladaMatrixToText(const FbxAffineMatrix& matrix) {
    ColladaText text;
    for (int k = 0; k < 16; ++k) {
        // The same transposed order as in MatricesText: k = 1 reads row 1, column 0. The text is a
        // single line closed by a newline.
        text.AppendReal(matrix.Get(k % 4, k / 4));
        text.Append(k == 15 ? "\n" : " ");
    }
    return text.ToString();
}

// ---- Arrays and sources

xmlNode* ColladaAddArray(xmlNode* parent, const char* type, const char* text, const char* id, int count) {
    // The type is compared exactly, so it is "name" that selects Name_array. A type outside the
    // table still gets an element, a plain `array` that carries the type as an attribute.
    if (!parent || !type) return nullptr;
    static const struct {
        const char* type;
        const char* element;
    } kArrays[] = {{"float", "float_array"},
                   {"name", "Name_array"},
                   {"int", "int_array"},
                   {"bool", "bool_array"},
                   {"IDREF", "IDREF_array"}};
    const char* name = nullptr;
    for (const auto& entry : kArrays)
        if (std::strcmp(entry.type, type) == 0) name = entry.element;
    xmlNode* array = ColladaAddTextChild(parent, name ? name : "array", text);
    if (!name && !ColladaAddAttribute(array, "type", type)) return nullptr;
    if (!ColladaAddAttribute(array, "id", id) || !ColladaAddAttribute(array, "count", count)) return nullptr;
    return array;
}

xmlNode* ColladaAddStreamedArray(xmlNode* parent, const char* type, ColladaStreams& streams,
                                 ColladaStreamedText* text, bool empty, const char* id, int count) {
    // The text goes in place of the reference, which the element holds alone.
    xmlNode* array = parent && text ? ColladaAddArray(parent, type, "", id, count) : nullptr;
    // An empty text needs no place in the streams, so it is destroyed at once and the array stays
    // without content. In both branches `text` leaves the caller's hands.
    if (empty) {
        FbxDestroyAndFree(text);
        return array;
    }
    return streams.Place(array, text);
}

xmlNode* ColladaAddStreamedChild(xmlNode* parent, const char* name, ColladaStreams& streams,
                                 ColladaStreamedText* text, bool empty) {
    // Follows the same ownership rule as the streamed array, but for an element without id or
    // count.
    xmlNode* child = text ? ColladaAddEmptyChild(parent, name) : nullptr;
    if (empty) {
        FbxDestroyAndFree(text);
        return child;
    }
    return streams.Place(child, text);
}

xmlNode* ColladaAddStreamedVectorSource(xmlNode* parent, const char* id, ColladaStreams& streams,
                                        ColladaStreamedText* text, int count, int stride) {
    static const char* const kPoints[] = {"X", "Y", "Z"};
    static const char* const kCoordinates[] = {"S", "T"};
    static const char* const kColors[] = {"R", "G", "B", "A"};
    // Strides other than 2 and 3 fall to the color names, of which there are four, so the stride
    // must be 2, 3 or 4.
    const char* const* names = stride == 3 ? kPoints : stride == 2 ? kCoordinates : kColors;
    xmlNode* source = parent && text ? ColladaAddEmptyChild(parent, "source") : nullptr;
    if (!source || (id && !ColladaAddAttribute(source, "id", id))) {
        // The text has not been handed on yet, so it must be destroyed here. Past this point
        // ColladaAddStreamedArray takes it over, and the later failures must not free it again.
        FbxDestroyAndFree(text);
        return nullptr;
    }
    if (!ColladaAddStreamedArray(source, "float", streams, text, false, ArrayId(id), count * stride)) return nullptr;
    xmlNode* common = ColladaAddEmptyChild(source, "technique_common");
    xmlNode* accessor = common ? AddAccessor(common, id, count, stride) : nullptr;
    // Four components are declared as double and the others as float, matching the params of the
    // color and vector sources built in memory.
    return AddParams(accessor, names, stride, stride == 4 ? "double" : "float") ? source : nullptr;
}

xmlNode* ColladaAddStreamedFloatSource(xmlNode* parent, const char* id, ColladaStreams& streams,
                                       ColladaStreamedText* text, int count) {
    xmlNode* source = parent && text ? ColladaAddEmptyChild(parent, "source") : nullptr;
    // The same handover as in the vector source: the text is freed here only while it has not yet
    // gone to ColladaAddStreamedArray.
    if (!source || (id && !ColladaAddAttribute(source, "id", id))) {
        FbxDestroyAndFree(text);
        return nullptr;
    }
    if (!ColladaAddStreamedArray(source, "float", streams, text, false, ArrayId(id), count)) return nullptr;
    xmlNode* technique = AddAccessorTechnique(source, true);
    // Single values need no stride, so 0 leaves that attribute out, and the one param has a type
    // but no name.
    xmlNode* param = technique ? ColladaAddEmptyChild(AddAccessor(technique, id, count, 0), "param") : nullptr;
    return ColladaAddAttribute(param, "type", "float") ? source : nullptr;
}

xmlNode* ColladaAddVector3Source(xmlNode* parent, const char* id, const FbxVector4* vectors, int count) {
    if (count < 0 || (count > 0 && !vectors)) return nullptr;
    ColladaText text;
    text.Append("\n");
    for (int i = 0; i < count; ++i) {
        // An FbxVector4 holds four components; the fourth is left out to agree with the stride of
        // 3.
        text.AppendReals(vectors[i].mData, 3, " ");
        text.Append("\n");
    }
    static const char* const kNames[] = {"X", "Y", "Z"};
    return AddVectorSource(parent, id, text, count, 3, kNames, "float");
}

xmlNode* ColladaAddVector2Source(xmlNode* parent, const char* id, const FbxVector2* vectors, int count) {
    if (count < 0 || (count > 0 && !vectors)) return nullptr;
    ColladaText text;
    text.Append("\n");
    for (int i = 0; i < count; ++i) {
        text.AppendReals(vectors[i].mData, 2, " ");
        text.Append("\n");
    }
    static const char* const kNames[] = {"S", "T"};
    return AddVectorSource(parent, id, text, count, 2, kNames, "float");
}

xmlNode* ColladaAddColorSource(xmlNode* parent, const char* id, const FbxColor* colors, int count) {
    if (count < 0 || (count > 0 && !colors)) return nullptr;
    ColladaText text;
    ColorsText(text, colors, count);
    static const char* const kNames[] = {"R", "G", "B", "A"};
    return AddVectorSource(parent, id, text, count, 4, kNames, "double");
}

xmlNode* ColladaAddMatrixSource(xmlNode* parent, const char* id, const FbxAffineMatrix* matrices, int count) {
    return AddMatrixSource(parent, id, matrices, count, true);
}

xmlNode* ColladaAddMatrixSource(xmlNode* parent, const char* id, const FbxMatrix* matrices, int count) {
    return AddMatrixSource(parent, id, matrices, count, false);
}

xmlNode* ColladaAddFloatSource(xmlNode* parent, const char* id, const FbxStringList& names,
                               const double* values, int count, bool common) {
    if (count < 0 || (count > 0 && !values)) return nullptr;
    ColladaText text;
    text.AppendLines(values, count);
    xmlNode* source = AddSourceWithArray(parent, id, text, count);
    xmlNode* technique = source ? AddAccessorTechnique(source, common) : nullptr;
    if (!technique) return nullptr;
    const int nameCount = names.GetCount();
    // Without names the values form one sequence, read by a single accessor with an unnamed param.
    if (nameCount == 0) {
        xmlNode* param = ColladaAddEmptyChild(AddAccessor(technique, id, count, 0), "param");
        return ColladaAddAttribute(param, "type", "float") ? source : nullptr;
    }
    for (int i = 0; i < nameCount; ++i) {
        // Several names share the one array, and each gets its own accessor: 12 values under 3
        // names give three accessors with count 4 and stride 3. With a single name the stride is
        // left out. The division drops a remainder, so the count should be a multiple of the
        // number of names.
        xmlNode* accessor = AddAccessor(technique, id, count / nameCount, nameCount > 1 ? nameCount : 0);
        xmlNode* param = ColladaAddEmptyChild(accessor, "param");
        const char* name = names.GetStringAt(i);
        // An empty name leaves out the attribute, but its accessor and param are still written.
        if (!param || (name && *name && !ColladaAddAttribute(param, "name", name)) ||
            !ColladaAddAttribute(param, "type", "float"))
            return nullptr;
    }
    return source;
}

xmlNode* ColladaAddNameSource(xmlNode* parent, const char* id, const FbxString* names, int count,
                              const char* paramType, bool common) {
    // "name" is the key that ColladaAddArray maps to Name_array; the type of the param is the
    // caller's choice.
    return AddWordSource(parent, id, names, count, "name", paramType, common);
}

xmlNode* ColladaAddIdrefSource(xmlNode* parent, const char* id, const FbxString* ids, int count) {
    return AddWordSource(parent, id, ids, count, "IDREF", "IDREF", true);
}

namespace {

xmlNode* AddWordSource(xmlNode* parent, const char* id, const FbxString* names, int count,
                       const char* arrayType, const char* paramType, bool common) {
    if (!parent || count < 0 || (count > 0 && !names)) return nullptr;
    ColladaText text;
    text.Append("\n");
    int running = 0;
    for (int i = 0; i < count; ++i) {
        // Only the letters of the words are counted, not the separators, and the word that opens a
        // new line is not counted towards it. With words of 30 letters the sums are 30, 60 and 90,
        // so the third word starts a line; two more then fit beside it before the sum passes 70
        // again.
        running += names[i].GetLen();
        if (running > 70) {
            text.Append("\n");
            running = 0;
        } else {
            text.Append(" ");
        }
        text.Append(names[i].Buffer());
    }
    // Tested before the source is created, so a failed text adds nothing to the parent.
    if (text.Failed()) return nullptr;
    xmlNode* source = ColladaAddEmptyChild(parent, "source");
    if (!ColladaAddAttribute(source, "id", id) ||
        !ColladaAddArray(source, arrayType, text.Text(), ArrayId(id), count))
        return nullptr;
    xmlNode* technique = AddAccessorTechnique(source, common);
    xmlNode* param =
        ColladaAddEmptyChild(technique ? AddAccessor(technique, id, count, 0) : nullptr, "param");
    return ColladaAddAttribute(param, "type", paramType) ? source : nullptr;
}

}  // namespace

// ---- Lookups

xmlNode* ColladaFindChild(xmlNode* parent, const char* name, xmlNode* after) {
    // The search covers direct children only. With `after` it resumes behind that node, which must
    // itself be a child of `parent`, so repeated calls walk through the matches in document order.
    if (!parent || !name) return nullptr;
    // The XML library may leave an element nameless when memory runs out.
    for (xmlNode* child = after ? after->next : parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && child->name &&
            std::strcmp(reinterpret_cast<const char*>(child->name), name) == 0)
            return child;
    return nullptr;
}

// Appends to the list without clearing it, so matches from several parents can be gathered in one
// list. When an addition fails, the entries added before it remain.
bool ColladaFindChildren(xmlNode* parent, const char* name, FbxArray<xmlNode*>& list) {
    for (xmlNode* child = ColladaFindChild(parent, name); child;
         child = ColladaFindChild(parent, name, child))
        if (list.Add(child) < 0) return false;
    return true;
}

xmlNode* ColladaFindChildByAttribute(xmlNode* parent, const char* attribute, const char* value,
                                     const char* fallback) {
    if (!parent || !attribute || !value) return nullptr;
    for (xmlNode* child = parent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        // ColladaGetAttribute cannot tell a missing attribute from an empty one, so presence is
        // asked separately. The fallback stands in only for a missing one: with value and fallback
        // both "A", a child without the attribute matches and a child with an empty one does not.
        const bool present = xmlHasProp(child, X(attribute)) != nullptr;
        const FbxString own = present ? ColladaGetAttribute(child, attribute) : FbxString(fallback);
        if ((present || fallback) && std::strcmp(own.Buffer(), value) == 0) return child;
    }
    return nullptr;
}

FbxString ColladaGetAttribute(const xmlNode* element, const char* name) {
    if (!element || !name) return FbxString();
    xmlChar* value = xmlGetProp(element, X(name));
    FbxString text(reinterpret_cast<const char*>(value));
    // xmlGetProp hands out an allocated copy that has to go back through xmlFree, which is done
    // only after the string has taken its contents.
    if (value) xmlFree(value);
    return text;
}

// ---- Reporters

void ColladaReportError(FbxManager* manager, const char* text) {
    ReportTo(manager, "ERROR: ", text);
}

void ColladaReportWarning(FbxManager* manager, const char* text) {
    ReportTo(manager, "Warning: ", text);
}

xmlNode* ColladaAddTechnique(xmlNode* parent, const char* profile) {
    // If the child cannot be made, its null passes through ColladaAddAttribute, so the caller sees
    // one null for either failure.
    return ColladaAddAttribute(ColladaAddEmptyChild(parent, "technique"), "profile", profile);
}

}  // namespace orvan
