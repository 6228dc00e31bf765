// Object fields: the header of every object and its "Properties70" block.
#include "writers/fbx7/writer_fbx7.h"

#include "io/fbx/field_file.h"
#include "object/object.h"

namespace orvan {

// Stand-in until the real header and "Properties70" writers land: id, name,
// type name and an empty block.
bool FbxWriter7Impl::WriteObjectHeader(FbxObject* object, const char* fieldName, const char* subclassName) {
    if (!object || !fieldName || !subclassName) return false;
    mFieldFile->FieldWriteBegin(fieldName);
    mFieldFile->FieldWriteLongLong(GetObjectId(object));
    mFieldFile->FieldWriteString(object->GetName());
    mFieldFile->FieldWriteString(subclassName);
    return true;
}

bool FbxWriter7Impl::WriteObjectHeaderDefault(FbxObject* object, const char* fieldName) {
    return object && WriteObjectHeader(object, fieldName, object->GetTypeName());
}

bool FbxWriter7Impl::WriteProperties(FbxObject*) { return true; }

bool FbxWriter7Impl::WriteGenericObject(FbxObject* object, const char* fieldName) {
    if (!WriteObjectHeaderDefault(object, fieldName)) return false;
    mFieldFile->FieldWriteBlockBegin();
    WriteProperties(object);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

}  // namespace orvan
