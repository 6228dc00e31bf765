// The objects the definition table writes generically, the chunk sources
// that feed "BinaryData" fields, and the writers of layer-element value
// arrays.
#include "writers/fbx7/collectors.h"

#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "geometry/layer_element_array.h"
#include "io/fbx/field_file.h"
#include "object/object.h"
#include "writers/fbx7/definition_table.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {

namespace {

// Gathers the savable objects whose definition entry is marked generic, hands out a file's content
// in buffered chunks, and writes layer-element values as array fields. The gathering walk decides
// membership through a callback, so it applies the same test as IsGenericObject. The chunk source
// tracks its place in the content apart from the start of the buffered window: reading a chunk
// advances the first, refilling moves the second. The array writers hold a read lock on the values
// only while the field file takes them.
bool WrittenGenerically(const void* table, const FbxObject* object) {
    return FbxWriter7Impl::IsGenericObject(static_cast<const FbxWriter7DefinitionTable*>(table), object);
}

}  // namespace

bool FbxCollectGenericObjects(FbxDocument* document, FbxObjectDepthList& list,
                              const FbxWriter7DefinitionTable* table) {
    // Without a table nothing is generic, and nothing is gathered.
    if (!table) return true;
    return FbxCollectObjectsOfClassByDepth(document, list, FbxObject::ClassId, nullptr, &WrittenGenerically, table);
}

bool FbxWriter7Impl::IsGenericObject(const FbxWriter7DefinitionTable* table, const FbxObject* object) {
    if (!table || !object || !object->GetObjectFlags(FbxObject::kSavable)) return false;
    // The lookup goes by type name, so an object whose type has no entry counts as not generic.
    const FbxWriter7Definition* entry = table->Find(FbxWriter7TypeName(object));
    return entry && entry->mGeneric;
}

// ---- Chunk sources

FbxFileChunkSource::FbxFileChunkSource(FbxFile* file) : mFile(file) {
    // A null file counts as empty and a negative size becomes -1; ReadChunk returns false for
    // both.
    const int64_t size = file ? file->GetSize() : 0;
    // Counts of the format are 32-bit: a larger file cannot be announced.
    mTotalSize = size < 0 || size > 0x7fffffff ? -1 : static_cast<int>(size);
}

FbxFileChunkSource::~FbxFileChunkSource() { FbxFree(mBuffer); }

bool FbxFileChunkSource::ResizeBuffer(int size) {
    // After a short read the size is below the capacity, so both must match before the call can do
    // nothing.
    if (size == mBufferSize && size == mBufferCapacity) return true;
    if (size < 0) return false;
    if (size == 0) {
        FbxFree(mBuffer);
        mBuffer = nullptr;
        mBufferSize = mBufferCapacity = 0;
        return true;
    }
    if (size != mBufferCapacity) {
        void* grown = FbxRealloc(mBuffer, static_cast<size_t>(size));
        if (!grown) return false;
        mBuffer = static_cast<uint8_t*>(grown);
    }
    // Clearing starts at the old size, not the old capacity. After a read of 1000 bytes, a resize
    // to 524288 zeroes bytes 1000 to 524287 and leaves the first 1000 as they were.
    if (size > mBufferSize) std::memset(mBuffer + mBufferSize, 0, static_cast<size_t>(size - mBufferSize));
    mBufferSize = mBufferCapacity = size;
    return true;
}

bool FbxFileChunkSource::Rewind() {
    mPosition = 0;
    mBufferStart = 0;
    // A second pass must read the file again from its first byte, not from
    // wherever the first pass left it.
    if (mFile) mFile->Seek(0, FbxFile::eBegin);
    // Dropping to zero first makes the whole new buffer count as tail, so all of it is cleared.
    if (!ResizeBuffer(0) || !ResizeBuffer(kBufferSize)) return false;
    // The storage stays but counts as empty, which makes the next ReadChunk refill it.
    mBufferSize = 0;
    return true;
}

bool FbxFileChunkSource::Refill(int requested) {
    if (!mFile || requested <= 0) return false;
    // Whole multiples let full chunks end exactly where the buffer ends. A request of 200000 fits
    // twice into 524288, so 400000 bytes are read.
    const int length = requested > kBufferSize ? kBufferSize : requested * (kBufferSize / requested);
    if (!ResizeBuffer(length)) return false;
    mBufferStart = static_cast<int>(mFile->Tell());
    const size_t read = mFile->Read(mBuffer, static_cast<size_t>(length));
    if (mFile->GetError() != 0) {
        (void)ResizeBuffer(0);  // releasing never fails
        return false;
    }
    mBufferSize = static_cast<int>(read);
    return mBufferSize > 0;
}

bool FbxFileChunkSource::ReadChunk(const void*& data, int& length, int maxLength) {
    length = 0;
    // A null data pointer asks for the first chunk and rewinds. Later calls must pass back the
    // non-null pointer, or the reading starts over.
    if (!data && !Rewind()) return false;
    if (mTotalSize < 0 || mPosition >= mTotalSize || maxLength <= 0) return false;
    if (mPosition - mBufferStart >= mBufferSize && !Refill(maxLength)) return false;
    const int offset = mPosition - mBufferStart;
    // A chunk never crosses the buffer's end. A 500000-byte file read with a maxLength of 200000
    // gives 200000, 200000, and after a refill 100000; the next call returns false.
    int left = mBufferSize - offset;
    if (left > maxLength) left = maxLength;
    if (left <= 0) return false;
    // The pointer leads into the buffer itself, so its bytes last only until the next refill or
    // rewind.
    data = mBuffer + offset;
    length = left;
    mPosition += left;
    return true;
}

// ---- Layer-element value arrays

namespace {

// T and the type code must name the same element type, because the locked pointer is cast to T
// without a check.
template <typename T>
bool WriteLockedValues(FbxFieldFile& file, FbxLayerElementArray& array, FbxTypeCode type,
                       void (FbxFieldFile::*write)(int, const T*, int, int)) {
    const int count = array.GetCount();
    if (count < 1) return false;
    void* values = array.GetLocked(eFbxLayerArrayReadLock, type);
    if (!values) return false;
    (file.*write)(count, static_cast<const T*>(values), 1, 0);
    array.Release(&values, type);
    return true;
}

}  // namespace

bool FbxWriter7Impl::WriteLayerElementBoolValues(FbxLayerElementArray& array) {
    return WriteLockedValues<bool>(*mFieldFile, array, kFbxTypeBool, &FbxFieldFile::FieldWriteArrayBool);
}

bool FbxWriter7Impl::WriteLayerElementFloatValues(FbxLayerElementArray& array) {
    return WriteLockedValues<float>(*mFieldFile, array, kFbxTypeFloat, &FbxFieldFile::FieldWriteArrayFloat);
}

bool FbxWriter7Impl::WriteLayerElementDoubleValues(FbxLayerElementArray& array) {
    return WriteLockedValues<double>(*mFieldFile, array, kFbxTypeNumber, &FbxFieldFile::FieldWriteArrayDouble);
}

bool FbxWriter7Impl::WriteLayerElementBoolArray(const char* fieldName, FbxLayerElementArray& array) {
    mFieldFile->FieldWriteBegin(fieldName);
    // The field is closed even when no values were written, so the file then holds an empty field
    // and only the result tells.
    const bool written = WriteLayerElementBoolValues(array);
    mFieldFile->FieldWriteEnd();
    return written;
}

bool FbxWriter7Impl::WriteLayerElementDoubleArray(const char* fieldName, FbxLayerElementArray& array) {
    mFieldFile->FieldWriteBegin(fieldName);
    const bool written = WriteLayerElementDoubleValues(array);
    mFieldFile->FieldWriteEnd();
    return written;
}

}  // namespace orvan
