#pragma once

#include <cstdint>

#include "core/fbx_time.h"

namespace orvan {

/// The write side of an FBX field file as the curve and curve-node storage
/// sees it. The model cannot include the file layer, so the file layer
/// implements this over its field file and hands it in; the value encodings
/// (binary records or ASCII text) and every failure stay with the file.
class KFCurveFieldWriter {
public:
    virtual ~KFCurveFieldWriter() = default;

    virtual bool IsBinary() const = 0;
    virtual void FieldWriteBegin(const char* name) = 0;
    virtual void FieldWriteEnd() = 0;
    virtual void FieldWriteBlockBegin() = 0;
    virtual void FieldWriteBlockEnd() = 0;
    /// ASCII files only: one comment line, ";" directly followed by `text`.
    virtual void WriteComment(const char* text) = 0;

    virtual void FieldWriteChar(char value) = 0;
    virtual void FieldWriteDouble(double value) = 0;
    virtual void FieldWriteString(const char* text) = 0;
    /// Ticks in sections of a version above 2000, else seconds as a double.
    virtual void FieldWriteTime(const FbxTime& time) = 0;

    virtual void FieldWriteNamedInt(const char* name, int32_t value) = 0;
    virtual void FieldWriteNamedDouble(const char* name, double value) = 0;
    virtual void FieldWriteNamedChar(const char* name, char value) = 0;
    virtual void FieldWriteNamedString(const char* name, const char* text) = 0;

    /// Array values of `count` elements, `valuesPerElement` values each,
    /// `stride` bytes apart (0: packed).
    virtual void FieldWriteArrayLongLong(int count, const int64_t* data, int valuesPerElement, int stride) = 0;
    virtual void FieldWriteArrayFloat(int count, const float* data, int valuesPerElement, int stride) = 0;
    virtual void FieldWriteArrayInt(int count, const int32_t* data, int valuesPerElement, int stride) = 0;
    virtual void FieldWriteArrayUInt(int count, const uint32_t* data, int valuesPerElement, int stride) = 0;
};

}  // namespace orvan
