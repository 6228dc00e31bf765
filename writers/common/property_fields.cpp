// The values of a property entry, its limits, enumeration list and blob
// pieces, and the array writers, shared by the FBX 7 and FBX 6 writers.
#include "writers/common/property_fields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/fbx_string.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "object/object.h"
#include "object/property.h"
#include "writers/common/chunk_sources.h"

namespace orvan {

namespace {

/// A limit in an integer kind: truncated, and clamped to the kind's range,
/// with 0 for NaN, where a plain cast would be undefined.
template <typename I>
I TruncateLimit(double value) {
    // NaN has to be caught first: it compares false with both bounds, so it would fall through to
    // the cast.
    if (std::isnan(value)) return I(0);
    // The bounds are compared as doubles and inclusively, because the largest 64-bit values round
    // up when converted. The int64_t maximum 9223372036854775807 becomes 9223372036854775808.0,
    // and a limit of exactly that size must be clamped here, since casting it would overflow.
    if (value <= static_cast<double>(std::numeric_limits<I>::lowest())) return std::numeric_limits<I>::lowest();
    if (value >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    // What is left lies strictly inside the range, and the cast drops its fraction toward zero:
    // 2.9 gives 2 and -2.9 gives -2. For uint8_t, 300.0 has already become 255 and -0.5 has become
    // 0.
    return static_cast<I>(value);
}

}  // namespace

const char* FbxPropertyTypeName(const FbxProperty& property) {
    const FbxDataType dataType = property.GetPropertyDataType();
    return property.GetFlag(kFbxPropertyAnimatable) ? dataType.GetName() : FbxGetDataTypeNameForIO(dataType);
}

// Walks the properties of `referenced` from the first on, so the cost of one call grows with their
// number.
bool FbxEqualsReferencedProperty(const FbxObject* referenced, const FbxProperty& property) {
    if (!referenced) return false;
    for (FbxProperty other = referenced->GetFirstProperty(); other.IsValid();
         other = referenced->GetNextProperty(other)) {
        // The name and type tests come before the value comparison, so CompareValue runs just for
        // a property of the same name and type. A property that matches in name but differs in
        // value does not end the walk.
        if (std::strcmp(other.GetNameAsText(), property.GetNameAsText()) == 0 &&
            other.GetType() == property.GetType() && property.CompareValue(other))
            return true;
    }
    return false;
}

// The letters come out in the fixed order A, +, U, H, and no terminating zero is added, which
// leaves ending the string to the caller. An animatable, animated user property gives "A+U" and
// moves `out` by three; the animated flag without the animatable one gives nothing.
void FbxAppendPropertyFlagLetters(char*& out, uint32_t flags) {
    if (flags & kFbxPropertyAnimatable) {
        *out++ = 'A';
        if (flags & kFbxPropertyAnimated) *out++ = '+';
    }
    if (flags & kFbxPropertyUserDefined) *out++ = 'U';
    if (flags & kFbxPropertyHidden) *out++ = 'H';
}

// The order of the written values is fixed: first the value, then the minimum and maximum or the
// enumeration list. The caller must have the field open, since this function neither begins nor
// ends one.
void FbxWritePropertyValue(FbxFieldFile& file, FbxStatus& status, const FbxProperty& property) {
    const uint32_t flags = property.GetFlags();
    const bool animatable = (flags & kFbxPropertyAnimatable) != 0;
    const bool userDefined = (flags & kFbxPropertyUserDefined) != 0;
    // The switch goes by the code of the data type, and each Get below names the C++ type that
    // belongs to that code, so the two must be kept in step.
    const FbxTypeCode code = property.GetPropertyDataType().GetType();

    // Animatable user properties carry their range. One without any finite
    // limit shows its own value as both; the range is worked out for this
    // write only, so the next save follows a changed value.
    const bool hasLimitKind = (code >= kFbxTypeByte && code <= kFbxTypeHalfFloat) || code == kFbxTypeInteger ||
                              code == kFbxTypeNumber;
    // The kinds with limits are found partly by a range of type codes, so the order of the
    // FbxTypeCode enumerators decides which properties carry a minimum and maximum. A case below
    // that ignores `limits` writes the value alone.
    const bool limits = animatable && userDefined && hasLimitKind;
    double minimum = 0.0, maximum = 0.0;
    if (limits) {
        const bool minSet = property.HasMinLimit() && std::isfinite(property.GetMinLimit());
        const bool maxSet = property.HasMaxLimit() && std::isfinite(property.GetMaxLimit());
        // One finite limit is enough for both to be taken as stored. With a minimum of 0 and a
        // maximum of infinity, an int32_t property writes 0 and 2147483647 after its value, while
        // a double property writes the infinity as it is.
        if (!minSet && !maxSet) {
            // An integer property with the value 7 and no limits is therefore written as 7, 7, 7.
            minimum = maximum = property.Get<double>();
        } else {
            minimum = property.GetMinLimit();
            maximum = property.GetMaxLimit();
        }
    }

    switch (code) {
        case kFbxTypeByte:
            file.FieldWriteByte(property.Get<int8_t>());
            if (limits) {
                file.FieldWriteByte(TruncateLimit<int8_t>(minimum));
                file.FieldWriteByte(TruncateLimit<int8_t>(maximum));
            }
            break;
        case kFbxTypeUByte:
            file.FieldWriteUByte(property.Get<uint8_t>());
            if (limits) {
                file.FieldWriteUByte(TruncateLimit<uint8_t>(minimum));
                file.FieldWriteUByte(TruncateLimit<uint8_t>(maximum));
            }
            break;
        case kFbxTypeShort:
            file.FieldWriteShort(property.Get<int16_t>());
            if (limits) {
                file.FieldWriteShort(TruncateLimit<int16_t>(minimum));
                file.FieldWriteShort(TruncateLimit<int16_t>(maximum));
            }
            break;
        case kFbxTypeUShort:
            file.FieldWriteUShort(property.Get<uint16_t>());
            if (limits) {
                file.FieldWriteUShort(TruncateLimit<uint16_t>(minimum));
                file.FieldWriteUShort(TruncateLimit<uint16_t>(maximum));
            }
            break;
        case kFbxTypeUInteger:
            file.FieldWriteUInt(property.Get<uint32_t>());
            if (limits) {
                file.FieldWriteUInt(TruncateLimit<uint32_t>(minimum));
                file.FieldWriteUInt(TruncateLimit<uint32_t>(maximum));
            }
            break;
        case kFbxTypeLongLong:
            file.FieldWriteLongLong(property.Get<int64_t>());
            if (limits) {
                file.FieldWriteLongLong(TruncateLimit<int64_t>(minimum));
                file.FieldWriteLongLong(TruncateLimit<int64_t>(maximum));
            }
            break;
        case kFbxTypeULongLong:
            file.FieldWriteULongLong(property.Get<uint64_t>());
            if (limits) {
                file.FieldWriteULongLong(TruncateLimit<uint64_t>(minimum));
                file.FieldWriteULongLong(TruncateLimit<uint64_t>(maximum));
            }
            break;
        // The value is widened to a float, but its limits go out as doubles, so they need no
        // TruncateLimit.
        case kFbxTypeHalfFloat:
            file.FieldWriteFloat(property.Get<FbxHalfFloat>().ToFloat());
            if (limits) {
                file.FieldWriteDouble(minimum);
                file.FieldWriteDouble(maximum);
            }
            break;
        case kFbxTypeBool:
            file.FieldWriteBool(property.Get<bool>());
            break;
        case kFbxTypeInteger:
            file.FieldWriteInt(property.Get<int32_t>());
            if (limits) {
                file.FieldWriteInt(TruncateLimit<int32_t>(minimum));
                file.FieldWriteInt(TruncateLimit<int32_t>(maximum));
            }
            break;
        case kFbxTypeFloat:
            file.FieldWriteFloat(property.Get<float>());
            break;
        case kFbxTypeNumber:
            file.FieldWriteDouble(property.Get<double>());
            if (limits) {
                file.FieldWriteDouble(minimum);
                file.FieldWriteDouble(maximum);
            }
            break;
        case kFbxTypeVector2:
            file.FieldWriteDoubleN(property.Get<FbxDouble2>().mData, 2);
            break;
        case kFbxTypeVector:
            file.FieldWriteDoubleN(property.Get<FbxDouble3>().mData, 3);
            break;
        case kFbxTypeVector4:
            file.FieldWriteDoubleN(property.Get<FbxDouble4>().mData, 4);
            break;
        // Sixteen doubles in four calls, row by row. The matrix is copied once before the loop, so
        // the four rows come from a single Get.
        case kFbxTypeMatrix: {
            const FbxDouble4x4 matrix = property.Get<FbxDouble4x4>();
            for (int row = 0; row < 4; ++row) file.FieldWriteDoubleN(matrix[row].mData, 4);
            break;
        }
        case kFbxTypeEnum:
            file.FieldWriteInt(property.Get<int32_t>());
            // The entries' positions are their values, so an entry without text still takes its
            // place: "Low", null and "High" give "Low~~High". An enumeration without entries still
            // writes an empty string, which keeps the number of values in the field constant.
            if (userDefined) {
                FbxString list;
                for (int i = 0; i < property.GetEnumCount(); ++i) {
                    if (i > 0) list += "~";
                    const char* text = property.GetEnumValue(i);
                    list += text ? text : "";
                }
                file.FieldWriteFbxString(list);
            }
            break;
        case kFbxTypeKString:
            file.FieldWriteFbxString(property.Get<FbxString>());
            break;
        case kFbxTypeTime:
            file.FieldWriteTime(property.Get<FbxTime>());
            break;
        case kFbxTypeReference:
            break;
        case kFbxTypeBlob: {
            FbxBlobChunkSource source(property.Get<FbxBlob>());
            (void)FbxWriteBinaryData(file, status, source);  // a blob always tells its size and gives it whole
            break;
        }
        // Two values: the amount, narrowed to a float, and then the name of its unit.
        case kFbxTypeDistance: {
            const FbxDistance distance = property.Get<FbxDistance>();
            file.FieldWriteFloat(static_cast<float>(distance.GetValue()));
            file.FieldWriteFbxString(distance.GetUnitName());
            break;
        }
        case kFbxTypeDateTime:
            file.FieldWriteFbxString(property.Get<FbxDateTime>().ToString());
            break;
        default:
            // Code 0 and data types without a value: the flags end the entry.
            break;
    }
}

bool FbxWriteBinaryData(FbxFieldFile& file, FbxStatus& status, FbxChunkSource& source) {
    const int size = source.GetTotalSize();
    // This is checked before anything is written, so a source without a usable size adds neither a
    // count nor a block to the field.
    if (size < 0) {
        status.SetCode(FbxStatus::InvalidParameter, "Binary data too large for the file format");
        return false;
    }
    file.FieldWriteInt(size);
    // The block is written for a size of 0 too; it then holds no "BinaryData" field.
    file.FieldWriteBlockBegin();
    bool whole = true;
    if (size > 0) {
        const int chunk = file.GetMaxRawDataSize();
        file.FieldWriteBegin("BinaryData");
        const void* data = nullptr;  // the first request starts at the first byte
        int length = 0;
        int64_t given = 0;
        // The byte count is tested first, so a source that has given everything is not asked
        // again. With 10 bytes and a raw size of 4, full pieces come as 4, 4 and 2. Each call
        // passes the previous `data` and `length` back in, so both must stay untouched between
        // calls.
        while (given < size && source.ReadChunk(data, length, chunk)) {
            file.FieldWriteRaw(data, static_cast<size_t>(length));
            given += length;
        }
        file.FieldWriteEnd();
        // The count before the block announced `size` bytes; a source that
        // ran dry early (a file that shrank) leaves the field short.
        whole = given == size;
    }
    // The block is closed even after a short source, so that the nesting of the file stays
    // balanced before the failure is reported.
    file.FieldWriteBlockEnd();
    if (!whole) {
        // A code the source or the file has already set says more than this general one, so it is
        // kept.
        if (!status.Error()) status.SetCode(FbxStatus::UnknownError, "Binary data shorter than its size");
        return false;
    }
    // An error already in `status` when the function was called also gives false, even if all the
    // bytes were written.
    return !status.Error();
}

}  // namespace orvan
