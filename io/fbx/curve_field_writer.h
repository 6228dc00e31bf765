/*
 * Passes each call of the curve storage's writer interface straight to the method of the same name
 * on one field file, with the arguments unchanged. The adapter buffers nothing and keeps no state
 * beyond the reference to that file, so its output lands among the file's other fields in the
 * order of the calls.
 */
#pragma once

#include "animation/curves/kfcurve_field_writer.h"
#include "io/fbx/field_file.h"

namespace orvan {

/// Lets the curve and curve-node storage write through a field file. The
/// file is borrowed and must outlive the adapter; its status receives every
/// failure, as for any other field written.
class FbxCurveFieldWriter final : public KFCurveFieldWriter {
public:
    // Only binds the reference and writes nothing; explicit, so that a field file never turns into
    // a temporary adapter unnoticed.
    explicit FbxCurveFieldWriter(FbxFieldFile& file) : mFile(file) {}

    // Asked of the file at every call, not cached, so the answer cannot differ from the file's
    // own.
    bool IsBinary() const override { return mFile.IsBinary(); }
    // Begin and end calls are not counted here: the caller must balance them.
    void FieldWriteBegin(const char* name) override { mFile.FieldWriteBegin(name); }
    void FieldWriteEnd() override { mFile.FieldWriteEnd(); }
    void FieldWriteBlockBegin() override { mFile.FieldWriteBlockBegin(); }
    void FieldWriteBlockEnd() override { mFile.FieldWriteBlockEnd(); }
    void WriteComment(const char* text) override { mFile.WriteComment(text); }
    void FieldWriteChar(char value) override { mFile.FieldWriteChar(value); }
    void FieldWriteDouble(double value) override { mFile.FieldWriteDouble(value); }
    void FieldWriteString(const char* text) override { mFile.FieldWriteString(text); }
    void FieldWriteTime(const FbxTime& time) override { mFile.FieldWriteTime(time); }
    void FieldWriteNamedInt(const char* name, int32_t value) override { mFile.FieldWriteNamedInt(name, value); }
    void FieldWriteNamedDouble(const char* name, double value) override { mFile.FieldWriteNamedDouble(name, value); }
    void FieldWriteNamedChar(const char* name, char value) override { mFile.FieldWriteNamedChar(name, value); }
    void FieldWriteNamedString(const char* name, const char* text) override {
        mFile.FieldWriteNamedString(name, text);
    }
    // The count, values per element and stride go on unchecked; all are plain ints, so swapping
    // two would still compile.
    void FieldWriteArrayLongLong(int count, const int64_t* data, int valuesPerElement, int stride) override {
        mFile.FieldWriteArrayLongLong(count, data, valuesPerElement, stride);
    }
    void FieldWriteArrayFloat(int count, const float* data, int valuesPerElement, int stride) override {
        mFile.FieldWriteArrayFloat(count, data, valuesPerElement, stride);
    }
    void FieldWriteArrayInt(int count, const int32_t* data, int valuesPerElement, int stride) override {
        mFile.FieldWriteArrayInt(count, data, valuesPerElement, stride);
    }
    // Kept apart from the signed version because a value such as 3000000000 does not fit an
    // int32_t.
    void FieldWriteArrayUInt(int count, const uint32_t* data, int valuesPerElement, int stride) override {
        mFile.FieldWriteArrayUInt(count, data, valuesPerElement, stride);
    }

private:
    FbxFieldFile& mFile;
};

}  // namespace orvan
