// Object fields: the header of every object, its "Properties70" block with
// one "P" entry per property, blob values in "BinaryData" pieces, and the
// array writers of the object writers.
#include "core/fbx_string.h"
#include "writers/fbx7/writer_fbx7.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/alloc.h"
#include "io/fbx/field_file.h"
#include "io/progress.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/document.h"

namespace orvan {

namespace {

/// A limit in an integer kind: truncated, and clamped to the kind's range,
/// with 0 for NaN, where a plain cast would be undefined.
template <typename I>
I TruncateLimit(double value) {
    if (std::isnan(value)) return I(0);
    if (value <= static_cast<double>(std::numeric_limits<I>::lowest())) return std::numeric_limits<I>::lowest();
    if (value >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

/// "L" or "M" and the hex digit of four flag bits; the letter alone when all
/// four are set, nothing when none is.
void AppendMaskLetters(char*& out, char letter, uint32_t bits) {
    if (bits == 0) return;
    *out++ = letter;
    if (bits != 0xF) *out++ = "0123456789abcdef"[bits];
}

constexpr uint32_t kLockAndMuteBits = kFbxPropertyLockedAll | kFbxPropertyMutedAll;


bool IsWritable(const FbxProperty& property) {
    return property.IsValid() && !property.GetFlag(kFbxPropertyNotSavable);
}

}  // namespace

bool FbxWriter7Impl::WriteObjectHeader(FbxObject* object, const char* fieldName, const char* subclassName) {
    if (!object || !fieldName || !*fieldName || !subclassName) return false;
    // The reference name is looked up before anything is written: a header
    // that cannot be finished must not leave a half-written field behind,
    // which would make every later field of the file fail.
    const char* referenceName = nullptr;
    if (FbxObject* referenced = object->GetReferencedObject()) {
        referenceName = FindReferenceName(referenced);
        if (!referenceName) return false;
    }
    const uint64_t failures = FbxAllocationFailureCount();
    mFieldFile->FieldWriteBegin(fieldName);
    mFieldFile->FieldWriteLongLong(GetObjectId(object));
    mFieldFile->FieldWriteFbxString(object->GetClassPrefixedName());
    mFieldFile->FieldWriteString(subclassName);
    if (referenceName) {
        mFieldFile->FieldWriteString("ReferenceTo");
        mFieldFile->FieldWriteString(referenceName);
    }
    FbxDocument* document = object->GetDocument();
    if (document && document != mDocument) {
        mFieldFile->FieldWriteString("Doc");
        mFieldFile->FieldWriteLongLong(GetObjectId(document));
    }
    ReportRefusedAllocations(failures);
    return true;
}

bool FbxWriter7Impl::WriteObjectHeaderDefault(FbxObject* object, const char* fieldName) {
    if (!object || !fieldName || !*fieldName) return false;
    return WriteObjectHeader(object, fieldName, object->GetTypeName());
}

bool FbxWriter7Impl::WriteGenericObject(FbxObject* object, const char* fieldName) {
    if (!WriteObjectHeaderDefault(object, fieldName)) return false;
    mFieldFile->FieldWriteBlockBegin();
    ProgressStep(object);
    WriteProperties(object);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

void FbxWriter7Impl::ProgressStep(const FbxObject* object) {
    if (!mProgress || mProgressSuspended) return;
    mProgress->Update(1.0f, object ? object->GetName() : "");
    mCancelled = mProgress->IsCanceled();
}

bool FbxWriter7Impl::WritePropertiesWithProgress(FbxObject* object) {
    if (!object) return true;
    ProgressStep(object);
    return WriteProperties(object);
}

bool FbxWriter7Impl::WritePropertiesWithProgress(FbxNode* node) {
    if (!node) return true;
    node->UpdatePropertiesFromPivotSet();
    return WritePropertiesWithProgress(static_cast<FbxObject*>(node));
}

bool FbxWriter7Impl::WriteProperties(FbxObject* object) {
    if (!object) return true;
    const FbxObject* referenced = object->GetReferencedObject();
    const FbxWriter7Definition* definition = mDefinitions.Find(FbxWriter7TypeName(object));
    const bool skipDefaults = definition && definition->mTemplate;
    bool opened = false;
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        // Checked here as well as in WriteProperty, so that an object whose
        // properties are all unsavable gets no empty block.
        if (!IsWritable(property)) continue;
        if (referenced) {
            bool sameAsReferenced = false;
            for (FbxProperty other = referenced->GetFirstProperty(); other.IsValid() && !sameAsReferenced;
                 other = referenced->GetNextProperty(other)) {
                sameAsReferenced = std::strcmp(other.GetNameAsText(), property.GetNameAsText()) == 0 &&
                                   other.GetType() == property.GetType() && property.CompareValue(other);
            }
            if (sameAsReferenced) continue;
        }
        // The template in Definitions already holds a value nobody changed,
        // unless the property's locks or mutes differ from the class's.
        if (skipDefaults && property.IsValueOwnedInChain() && (property.GetFlags() & kLockAndMuteBits) == 0)
            continue;
        if (!opened) {
            mFieldFile->FieldWriteBegin("Properties70");
            mFieldFile->FieldWriteBlockBegin();
            opened = true;
        }
        WriteProperty(property);
    }
    if (opened) {
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
    return true;
}

void FbxWriter7Impl::WriteProperty(FbxProperty& property) {
    if (!IsWritable(property)) return;
    const uint64_t failures = FbxAllocationFailureCount();
    FbxFieldFile& file = *mFieldFile;
    const uint32_t flags = property.GetFlags();
    const FbxDataType dataType = property.GetPropertyDataType();
    const bool animatable = (flags & kFbxPropertyAnimatable) != 0;
    const bool userDefined = (flags & kFbxPropertyUserDefined) != 0;

    file.FieldWriteBegin("P");
    file.FieldWriteFbxString(property.GetHierarchicalName());
    const char* typeName = animatable ? dataType.GetName() : FbxGetDataTypeNameForIO(dataType);
    const char* label = dataType.GetName();
    file.FieldWriteString(typeName);
    file.FieldWriteString(FbxEqualsNoCase(label, typeName) ? "" : label);

    char letters[9];
    char* out = letters;
    if (animatable) {
        *out++ = 'A';
        if (flags & kFbxPropertyAnimated) *out++ = '+';
    }
    if (userDefined) *out++ = 'U';
    if (flags & kFbxPropertyHidden) *out++ = 'H';
    AppendMaskLetters(out, 'L', (flags & kFbxPropertyLockedAll) >> 7);
    AppendMaskLetters(out, 'M', (flags & kFbxPropertyMutedAll) >> 11);
    *out = '\0';
    file.FieldWriteString(letters);

    // Animatable user properties carry their range. One without any finite
    // limit is given its own value as both, so the file shows it three times
    // and the property keeps that range afterwards.
    const bool withLimits = animatable && userDefined;
    double minimum = 0.0, maximum = 0.0;
    const FbxTypeCode code = dataType.GetType();
    const bool hasLimitKind = (code >= kFbxTypeByte && code <= kFbxTypeHalfFloat) || code == kFbxTypeInteger ||
                              code == kFbxTypeNumber;
    if (withLimits && hasLimitKind) {
        const bool minSet = property.HasMinLimit() && std::isfinite(property.GetMinLimit());
        const bool maxSet = property.HasMaxLimit() && std::isfinite(property.GetMaxLimit());
        if (!minSet && !maxSet) {
            const double value = property.Get<double>();
            (void)property.SetLimits(value, value);  // a refusal leaves the limits read below as they are
        }
        minimum = property.GetMinLimit();
        maximum = property.GetMaxLimit();
    }
    const bool limits = withLimits && hasLimitKind;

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
        case kFbxTypeMatrix: {
            const FbxDouble4x4 matrix = property.Get<FbxDouble4x4>();
            for (int row = 0; row < 4; ++row) file.FieldWriteDoubleN(matrix[row].mData, 4);
            break;
        }
        case kFbxTypeEnum:
            file.FieldWriteInt(property.Get<int32_t>());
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
            (void)WriteBinaryData(source);  // a blob always tells its size and gives it whole
            break;
        }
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
    file.FieldWriteEnd();
    ReportRefusedAllocations(failures);
}

bool FbxWriter7Impl::WriteBinaryData(FbxChunkSource& source) {
    const int size = source.GetTotalSize();
    if (size < 0) {
        mStatus->SetCode(FbxStatus::InvalidParameter, "Binary data too large for the file format");
        return false;
    }
    mFieldFile->FieldWriteInt(size);
    mFieldFile->FieldWriteBlockBegin();
    bool whole = true;
    if (size > 0) {
        const int chunk = mFieldFile->GetMaxRawDataSize();
        mFieldFile->FieldWriteBegin("BinaryData");
        const void* data = nullptr;  // the first request starts at the first byte
        int length = 0;
        int64_t given = 0;
        while (given < size && source.ReadChunk(data, length, chunk)) {
            mFieldFile->FieldWriteRaw(data, static_cast<size_t>(length));
            given += length;
        }
        mFieldFile->FieldWriteEnd();
        // The count before the block announced `size` bytes; a source that
        // ran dry early (a file that shrank) leaves the field short.
        whole = given == size;
    }
    mFieldFile->FieldWriteBlockEnd();
    if (!whole) {
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::UnknownError, "Binary data shorter than its size");
        return false;
    }
    return !mStatus->Error();
}

void FbxWriter7Impl::WriteArrayDouble(int count, const double* data) {
    if (count > 0) mFieldFile->FieldWriteArrayDouble(count, data);
}

void FbxWriter7Impl::WriteArrayFloat(int count, const float* data) {
    if (count > 0) mFieldFile->FieldWriteArrayFloat(count, data);
}

void FbxWriter7Impl::WriteArrayInt(int count, const int32_t* data) {
    if (count > 0) mFieldFile->FieldWriteArrayInt(count, data);
}

void FbxWriter7Impl::WriteArrayBool(int count, const bool* data) {
    if (count > 0) mFieldFile->FieldWriteArrayBool(count, data);
}

void FbxWriter7Impl::WriteArrayUByte(int count, const unsigned char* data) {
    if (count > 0) mFieldFile->FieldWriteArrayUByte(count, data);
}

}  // namespace orvan
