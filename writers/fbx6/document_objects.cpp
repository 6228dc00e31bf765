// The objects of an FBX 6 file that belong to the document: animation
// stacks and layers, thumbnails, the scene information, the global settings,
// and the property templates of "FBX200900v7".
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "io/fbx/field_file.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/class_id.h"
#include "object/criteria.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/thumbnail.h"
#include "writers/common/thumbnail_image.h"
#include "writers/fbx6/writer_fbx6_impl.h"

namespace orvan {

namespace {

/// The image fields: format, size code, encoding and one int per byte.
void WriteImageFields(FbxFieldFile& file, const FbxThumbnail& thumbnail) {
    // Shared by the thumbnail object and the embedded thumbnail, so that both have the same image
    // layout. The caller has opened the surrounding block and has checked that the size is not 0.
    file.FieldWriteNamedInt("Format", thumbnail.GetDataFormat());
    file.FieldWriteNamedInt("Size", thumbnail.GetSize());
    file.FieldWriteNamedInt("ImageEncoding", 0);
    file.FieldWriteBegin("ImageData");
    const uint8_t* bytes = thumbnail.GetImageData();
    // GetSize gives a code and not a length, so the number of bytes comes from FbxThumbnailBytes.
    const int count = FbxThumbnailBytes(thumbnail);
    // The bytes are unsigned, so each is written as a number from 0 to 255. With a count of 0 the
    // pointer is not read and the field stays empty.
    for (int i = 0; i < count; ++i) file.FieldWriteInt(bytes[i]);
    file.FieldWriteEnd();
}

}  // namespace

// Makes one pass for each kind, so all stacks stand in the file before the first layer.
void FbxWriterFbx6Impl::WriteAnimationStacksAndLayers(FbxDocument* document) {
    if (!document) return;
    const FbxProperty& root = document->GetRootProperty();
    const struct {
        const FbxClassId* classId;
        const char* field;
    } kinds[2] = {{&FbxAnimStack::ClassId, "AnimationStack"}, {&FbxAnimLayer::ClassId, "AnimationLayer"}};
    for (const auto& kind : kinds) {
        const FbxCriteria criteria = FbxCriteria::ObjectType(*kind.classId);
        for (int i = 0; i < root.GetSrcObjectCountByCriteria(criteria); ++i) {
            FbxObject* object = root.GetSrcObjectByCriteria(criteria, i);
            if (!object) continue;
            if (!WriteObjectHeader(object, kind.field)) {
                // WriteObjectHeader leaves its field open even when it refuses the object, so the
                // field must be ended here. No block was opened yet, so there is none to close.
                mFieldFile->FieldWriteEnd();
                continue;
            }
            mFieldFile->FieldWriteBlockBegin();
            WriteObjectPropertiesWithProgress(object);
            mFieldFile->FieldWriteBlockEnd();
            mFieldFile->FieldWriteEnd();
        }
    }
}

// Returns true only when the object was written. A size of 0 means there is no image, and then not
// even a header goes out.
bool FbxWriterFbx6Impl::WriteThumbnailObject(FbxThumbnail* thumbnail) {
    if (!thumbnail || thumbnail->GetSize() == 0) return false;
    if (!WriteObjectHeader(thumbnail, "Thumbnail")) {
        mFieldFile->FieldWriteEnd();
        return false;
    }
    mFieldFile->FieldWriteBlockBegin();
    // Null when the thumbnail refers to no other thumbnail. The image can be left out only when
    // there is one to compare with, while the properties are written in either case.
    const FbxThumbnail* referenced = FbxCast<FbxThumbnail>(thumbnail->GetReferencedObject());
    mFieldFile->FieldWriteNamedInt("Version", 100);
    // A reference to the same image carries only what differs.
    if (FbxThumbnailImageDiffers(*thumbnail, referenced)) WriteImageFields(*mFieldFile, *thumbnail);
    WriteObjectPropertiesWithProgress(thumbnail);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// The form embedded in the scene information and in the takes. It has no object header and no
// comparison with a referenced thumbnail, so the image is written in full each time.
void FbxWriterFbx6Impl::WriteThumbnail(FbxThumbnail* thumbnail) {
    if (!thumbnail || thumbnail->GetSize() == 0) return;
    mFieldFile->FieldWriteBegin("Thumbnail");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WriteImageFields(*mFieldFile, *thumbnail);
    WriteObjectPropertiesWithProgress(thumbnail);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

// The two strings after the field name are fixed and do not come from the object's name. Without
// an info object the whole field is missing.
void FbxWriterFbx6Impl::WriteSceneInfo(FbxDocumentInfo* info) {
    if (!info) return;
    mFieldFile->FieldWriteBegin("SceneInfo");
    mFieldFile->FieldWriteString("SceneInfo::GlobalInfo");
    mFieldFile->FieldWriteString("UserData");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedString("Type", "UserData");
    mFieldFile->FieldWriteNamedInt("Version", 100);
    if (FbxThumbnail* thumbnail = info->GetSceneThumbnail()) WriteThumbnail(thumbnail);
    mFieldFile->FieldWriteBegin("MetaData");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    mFieldFile->FieldWriteNamedFbxString("Title", info->mTitle);
    mFieldFile->FieldWriteNamedFbxString("Subject", info->mSubject);
    mFieldFile->FieldWriteNamedFbxString("Author", info->mAuthor);
    mFieldFile->FieldWriteNamedFbxString("Keywords", info->mKeywords);
    mFieldFile->FieldWriteNamedFbxString("Revision", info->mRevision);
    mFieldFile->FieldWriteNamedFbxString("Comment", info->mComment);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    // The object's own properties follow "MetaData" inside the same block, so they have to be
    // written before it is closed.
    WriteObjectPropertiesWithProgress(info);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

void FbxWriterFbx6Impl::WriteGlobalSettings(FbxGlobalSettings* settings) {
    if (!settings) return;
    mFieldFile->FieldWriteBegin("GlobalSettings");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 1000);
    WriteObjectPropertiesWithProgress(settings);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

// Writes the default properties of one class. For the first node class it then goes on with the
// classes of the attributes that are written inside nodes. A class without a valid root property
// gets no template.
void FbxWriterFbx6Impl::WritePropertyTemplate(const FbxClassId& classId, FbxDocument* document, bool* nodeTemplateDone) {
    const FbxPropertyHandle* rootHandle = classId.IsValid() ? classId.GetClassRootPropertyHandle() : nullptr;
    if (!rootHandle || !rootHandle->IsValid()) return;
    const FbxProperty root(*rootHandle);
    const FbxProperty first = root.GetFirstDescendent();
    // Only the first property decides here: if it is missing or not savable, the whole template is
    // left out, and for a node class the attribute templates below are not reached either.
    if (!first.IsValid() || first.GetFlag(kFbxPropertyNotSavable)) return;
    const bool attribute = classId.Is(FbxNodeAttribute::ClassId);
    mFieldFile->FieldWriteBegin("PropertyTemplate");
    mFieldFile->FieldWriteString(classId.GetName());
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteBegin(mProperties70 ? "Properties70" : "Properties60");
    mFieldFile->FieldWriteBlockBegin();
    for (FbxProperty property = first; property.IsValid(); property = root.GetNextDescendent(property))
        WriteProperty(property, attribute);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();

    // The flag is set before the loop below, so the nested calls stop at this line and the
    // recursion goes one level deep. A caller that passes null gets the class's own template
    // alone.
    if (!nodeTemplateDone || *nodeTemplateDone || !document || !classId.Is(FbxNode::ClassId)) return;
    *nodeTemplateDone = true;
    // The attributes written inside their nodes merge their properties into
    // the node's list: their classes' templates follow the node's, each once.
    FbxArray<FbxClassId> handled;
    const FbxProperty& sources = document->GetRootProperty();
    for (int i = 0; i < sources.GetSrcObjectCount(); ++i) {
        const FbxObject* object = sources.GetSrcObject(i);
        // An attribute written as an object of its own is counted by CountObjectTypes and gets its
        // template with that entry, so it is passed over here.
        if (!IsNodeAttribute(object) || IsWrittenAsObject(object)) continue;
        const FbxClassId own = object->GetRuntimeClassId();
        bool seen = false;
        // Compares exact classes, not ancestors. Attributes of the classes A, B and A give two
        // templates, A and then B, in the order in which they are first met.
        for (int k = 0; k < handled.GetCount() && !seen; ++k) seen = handled[k] == own;
        if (seen) continue;
        // Without room to remember it the class could be written twice.
        if (handled.Add(own) < 0) {
            // The class goes without a template, but the loop continues, and the report lets the
            // save fail instead of passing for a whole file.
            ReportOutOfMemory();
            continue;
        }
        WritePropertyTemplate(own, document, nodeTemplateDone);
    }
}

}  // namespace orvan
