// The Collada writer: its file, the document's outline (asset, libraries,
// visual scene, scene), the scene's preparation and its restoration, and the
// registry's factory.
#include "writers/collada/collada_writer.h"

#include <libxml/encoding.h>
#include <libxml/globals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <cmath>
#include <cstring>

#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "core/file.h"
#include "core/number_format.h"
#include "core/path.h"
#include "core/safe_output.h"
#include "core/string_list.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "io/exporter.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "io/name_strategy.h"
#include "io/status.h"
#include "nodes/axis_system.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "nodes/system_unit.h"
#include "object/value_types.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "writers/common/mesh_checks.h"
#include "writers/common/writer_output.h"
#include "scene/scene.h"
#include "scene/xml.h"
#include "shading/material_converter.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_stream.h"
#include "writers/collada/collada_text.h"

namespace orvan {

using namespace collada_option;

namespace {

// Frames per second used without IO settings, and in place of a rate that is not finite and
// positive.
constexpr double kDefaultFrameRate = 30.0;
constexpr char kSchemaNamespace[] = "http://www.collada.org/2005/11/COLLADASchema";

// Indexed by the Library enum, so the two lists must keep the same order. PlaceLibraries walks the
// slots in that order too, which makes it the order of the libraries in the saved document.
const char* const kLibraryNames[FbxColladaWriter::eLibraryCount] = {
    "library_images",     "library_materials",   "library_effects",
    "library_geometries", "library_controllers", "library_animations",
    "library_lights",     "library_cameras",     "library_visual_scenes"};

// Answers false so that a caller can set the status and fail in one return statement; a null
// status is skipped.
bool ReportFailure(FbxStatus* status, int code, const char* text) {
    if (status) status->SetCode(code, "%s", text);
    return false;
}

// The XML library's output buffer writes through the streams onto the open
// file, which the writer closes itself, so that a failed close is seen.
struct DocumentOutput {
    ColladaStreams* mStreams;
    ColladaStreamOutput* mOutput;
};

// The write callback of libxml2, which expects the number of bytes taken, or -1 for an error. The
// answer is the length libxml2 handed in, not the size of any array text that the streams add on
// the way.
int WriteToFile(void* context, const char* buffer, int length) {
    if (length < 0) return -1;
    DocumentOutput* output = static_cast<DocumentOutput*>(context);
    return output->mStreams->Pass(*output->mOutput, buffer, static_cast<size_t>(length)) ? length : -1;
}

// The close callback; 0 means success to libxml2. The file has to stay open because SaveDocument
// still flushes and checks it after libxml2 has closed its buffer.
int KeepFileOpen(void*) {
    return 0;
}

// The XML library reports a failed allocation on the standard error through
// its generic handler; the kit prints nothing of its own there, and the
// failure reaches the status anyway.
void QuietXmlError(void*, const char*, ...) {}

class QuietXmlErrors {
public:
    // The handler and its context are read before they are replaced, so the destructor can put
    // back what the host had installed.
    QuietXmlErrors() : mHandler(xmlGenericError), mContext(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &QuietXmlError);
    }
    ~QuietXmlErrors() { xmlSetGenericErrorFunc(mContext, mHandler); }
    QuietXmlErrors(const QuietXmlErrors&) = delete;
    QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

private:
    xmlGenericErrorFunc mHandler;
    void* mContext;
};

// Gives every node of a tree made apart from its document, and each of their
// attributes, the document, without recursion. xmlDocSetRootElement would do
// it through libxml2's recursive walk, and the node hierarchy is as deep as
// the scene's: a deep chain of nodes would exhaust the stack there.
void AdoptTree(xmlNode* root, xmlDoc* document) {
    // A walk in document order over the child, next and parent links. For a root with children a
    // and c, where a holds b, the order is root, a, b, c; climbing from c arrives at the root,
    // which ends the walk.
    for (xmlNode* node = root; node;) {
        node->doc = document;
        if (node->type == XML_ELEMENT_NODE)
            for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
                attribute->doc = document;
                for (xmlNode* value = attribute->children; value; value = value->next) value->doc = document;
            }
        // The children of an entity reference are the entity's declaration, which is not part of
        // this tree, so the walk does not go down there.
        if (node->children && node->type != XML_ENTITY_REF_NODE) {
            node = node->children;
            continue;
        }
        while (node != root && !node->next) node = node->parent;
        // Back at the root the walk ends without looking at the root's own siblings.
        node = node == root ? nullptr : node->next;
    }
}

}  // namespace

FbxColladaWriter::FbxColladaWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxWriter(manager, writerId, status),
      mFile(FbxConstructNew<FbxFile>()),
      mOk(false),
      mDocument(nullptr),
      mScene(nullptr),
      mCurrentAnimStack(nullptr),
      mCurrentAnimLayer(nullptr),
      mLibraries{},
      mPendingShapeGeometries(FbxConstructNew<FbxStringList>()),
      mStreams(FbxConstructNew<ColladaStreams>()),
      mTriangulate(false),
      mSingleMatrix(false) {
    // Gives the period a usable value before the first Write, which sets it again from the
    // options.
    mSamplingPeriod.SetSecondDouble(1.0 / kDefaultFrameRate);
}

FbxColladaWriter::~FbxColladaWriter() {
    // The file object can be null here: the factory also destroys a writer whose helper objects
    // could not all be made.
    if (mFile && mFile->IsOpen()) {
        mFile->Close();
        mFileName.Clear();
    }
    RestoreScene();
    FbxDestroyAndFree(mFile);
    FbxDestroyAndFree(mPendingShapeGeometries);
    FbxDestroyAndFree(mStreams);
}

// ---- File

bool FbxColladaWriter::FileCreate(const char* fileName) {
    if (!mFile) return ReportFailure(mStatus, FbxStatus::InsufficientMemory, "Out of memory");
    if (mFile->IsOpen()) FileClose();
    // A new save: whatever an earlier one left pending goes.
    mOutput.Abandon();
    // The path calls give no result of their own to test, so the count of refused allocations is
    // compared before and after them.
    const uint64_t failures = FbxAllocationFailureCount();
    mFileName = FbxPathClean(fileName);
    // A path cut short by a failed allocation would name another file.
    if (FbxAllocationFailureCount() != failures) {
        mFileName.Clear();
        return ReportFailure(mStatus, FbxStatus::InsufficientMemory, "Out of memory");
    }
    // The folders are the save's own: a failed save removes them again.
    (void)mOutput.CreateFolders(FbxPathGetDirectory(mFileName));  // a missing folder fails the open below
    // The file is a temporary beside the target, which takes its name only
    // when the whole save succeeded (FileCommit).
    if (mFileName.IsEmpty() || !mOutput.Open(*mFile, mFileName)) {
        // The message is made from the output and the file name, so it has to come before both are
        // reset.
        FbxWriterSetCreateFailed(mStatus, mOutput, mFileName, "File not opened");
        mOutput.Abandon();
        mFileName.Clear();
        return false;
    }
    return true;
}

bool FbxColladaWriter::FileClose() {
    mFileName.Clear();
    if (!mFile || !mFile->IsOpen()) return true;
    // Only a failed close abandons the temporary. After a clean close it stays pending, because
    // taking the target's name is the commit's step.
    if (!mFile->Close()) {
        mOutput.Abandon();
        return ReportFailure(mStatus, FbxStatus::UnknownError, "File not written");
    }
    return true;
}

bool FbxColladaWriter::IsFileOpen() {
    return mFile && mFile->IsOpen();
}

// ---- Write

bool FbxColladaWriter::Write(FbxDocument* document) {
    if (!document) return ReportFailure(mStatus, FbxStatus::UnknownError, "Invalid document handle");
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) return ReportFailure(mStatus, FbxStatus::UnknownError, "Document not supported");
    if (!IsFileOpen()) return ReportFailure(mStatus, FbxStatus::UnknownError, "File not opened");
    if (!FbxMeshPointsChecked(*scene, mStatus)) return false;

    // Without IO settings both switches count as set, the same default that is passed to the
    // lookups.
    mTriangulate = mIOSettings ? mIOSettings->GetBoolProp(kTriangulate, true) : true;
    mSingleMatrix = mIOSettings ? mIOSettings->GetBoolProp(kSingleMatrix, true) : true;
    double frameRate =
        mIOSettings ? mIOSettings->GetDoubleProp(kFrameRate, kDefaultFrameRate) : kDefaultFrameRate;
    // The animation is sampled once a period: a rate that is not a positive
    // number would sample without end.
    if (!std::isfinite(frameRate) || !(frameRate > 0.0)) frameRate = kDefaultFrameRate;
    // At 25 frames a second the period is 0.04 seconds. A very high rate can round down to a
    // period of zero, which would never advance the sampling, so the next line raises it to the
    // smallest step.
    mSamplingPeriod.SetSecondDouble(1.0 / frameRate);
    if (mSamplingPeriod.Get() < 1) mSamplingPeriod.Set(1);

    // Counted from before the preparation, so that a request refused there fails the save as well.
    const uint64_t failures = FbxAllocationFailureCount();
    mOk = true;
    // PreprocessScene takes back its own changes when it fails, so this return needs no restore.
    if (!PreprocessScene(*scene)) return false;
    mScene = scene;
    const bool written = WriteDocument(scene);
    RestoreScene();
    mScene = nullptr;
    // The stack and layer may be the empty ones made for this write, which go with the restore, so
    // the pointers to them must not outlive it.
    mCurrentAnimStack = nullptr;
    mCurrentAnimLayer = nullptr;
    // Any request refused on the way may have left an element or a text out.
    if (FbxAllocationFailureCount() != failures) {
        // An error already in the status is more exact than this one and is kept.
        if (mStatus && !mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    if (!written && mStatus && !mStatus->Error())
        mStatus->SetCode(FbxStatus::UnknownError, "File not written");
    return written;
}

bool FbxColladaWriter::WriteDocument(FbxScene* scene) {
    FbxXmlSetUp();
    const QuietXmlErrors quiet;
    // Texts left from an earlier document must not be matched with the elements of this one.
    mStreams->Clear();
    xmlNode* root = ColladaNewElement("COLLADA");
    mOk = mOk && ColladaAddAttribute(root, "xmlns", kSchemaNamespace) &&
          ColladaAddAttribute(root, "version", "1.4.1");
    xmlNode* asset = mOk ? WriteAsset(root, scene->GetDocumentInfo()) : nullptr;
    mOk = asset != nullptr;
    if (mOk) {
        xmlNode* sceneElement = nullptr;
        mOk = WriteVisualScene(scene, sceneElement);
        // Until xmlAddChild succeeds the element has no owner, so a refusal frees it here.
        if (sceneElement && !xmlAddChild(root, sceneElement)) {
            xmlFreeNode(sceneElement);
            mOk = false;
        }
    }
    // The call stands before mOk in the expression, so that a SetFailed made while the animations
    // are written counts even when the call answers true.
    if (mOk) mOk = WriteAnimationsRecursive(scene->GetRootNode()) && mOk;
    // The `scene` element is already in the root. Putting the libraries directly behind `asset`
    // places them before it, which is the order COLLADA asks for.
    if (mOk) mOk = PlaceLibraries(asset);
    bool saved = false;
    if (mOk) {
        mDocument = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        mOk = mDocument != nullptr;
    }
    if (mOk) {
        // Has to come before xmlDocSetRootElement: libxml2 skips its own recursive walk when the
        // root already names the document.
        AdoptTree(root, mDocument);
        xmlDocSetRootElement(mDocument, root);
        // The document owns the tree from here on; clearing the pointer keeps the cleanup below
        // from freeing it twice.
        root = nullptr;
        saved = SaveDocument(mDocument);
    }
    // Has to run before the document or the root is freed, because it reads each library's parent
    // link to tell the placed ones, and those go with the tree.
    FreeLibraries();
    if (mDocument) xmlFreeDoc(mDocument);
    mDocument = nullptr;
    if (root) xmlFreeNode(root);
    // The streamed texts are made from the scene's values during the save, so they are kept until
    // it is over and dropped before Write restores the scene.
    mStreams->Clear();
    return mOk && saved;
}

bool FbxColladaWriter::SaveDocument(xmlDoc* document) {
    ColladaStreamOutput file(mFile);
    DocumentOutput context{mStreams, &file};
    xmlCharEncodingHandler* encoder = xmlFindCharEncodingHandler("utf-8");
    xmlOutputBuffer* output =
        encoder ? xmlOutputBufferCreateIO(&WriteToFile, &KeepFileOpen, &context, encoder) : nullptr;
    if (!output) {
        if (encoder) xmlCharEncCloseFunc(encoder);
        return ReportFailure(mStatus, FbxStatus::UnknownError, "File not written");
    }
    // The indent switch is a libxml2 global that the host may use too, so its value is put back
    // after the save.
    const int indent = xmlIndentTreeOutput;
    xmlIndentTreeOutput = 1;
    // This call also closes and frees the output buffer, whether it succeeds or not, so nothing
    // here releases it.
    const int written = xmlSaveFormatFileTo(output, document, "utf-8", 1);
    xmlIndentTreeOutput = indent;
    // The flush belongs after the save, when libxml2 has handed over its last bytes. The result of
    // libxml2, the streams and the file's own error state are then all checked, since an error can
    // show in one of them alone.
    const bool flushed = file.Flush() && mStreams->Finished();
    if (written < 0 || !flushed || mFile->GetError() != 0)
        return ReportFailure(mStatus, FbxStatus::UnknownError, "File not written");
    return true;
}

void FbxColladaWriter::FreeLibraries() {
    // Libraries placed in the tree go with the document.
    for (xmlNode*& library : mLibraries) {
        if (library && !library->parent) xmlFreeNode(library);
        // The loop variable is a reference, so this empties the slot itself and the next document
        // makes its libraries anew.
        library = nullptr;
    }
    mPendingShapeGeometries->Clear();
}

xmlNode* FbxColladaWriter::GetLibrary(int library) {
    // A number out of range answers null and leaves mOk alone, while an element that cannot be
    // made also clears mOk.
    if (library < 0 || library >= eLibraryCount) return nullptr;
    if (!mLibraries[library]) mLibraries[library] = ColladaNewElement(kLibraryNames[library]);
    if (!mLibraries[library]) mOk = false;
    return mLibraries[library];
}

bool FbxColladaWriter::PlaceLibraries(xmlNode* asset) {
    // Each library goes behind the one placed before it. With images and geometries filled and an
    // empty materials library, the result is asset, library_images, library_geometries. After a
    // refusal the remaining libraries are still detached, and FreeLibraries frees them.
    xmlNode* previous = asset;
    for (xmlNode* library : mLibraries) {
        // A library holds one element at least; an empty one is freed with
        // the libraries left out.
        if (!library || !xmlFirstElementChild(library)) continue;
        if (!xmlAddNextSibling(previous, library)) return false;
        previous = library;
    }
    return true;
}

// ---- Scene preparation

bool FbxColladaWriter::PreprocessScene(FbxScene& scene) {
    // The namespace separator ':' becomes '_'.
    if (!FbxRenameKeepingChanges(scene, 17, mSceneChanges)) {
        RestoreScene();
        return ReportFailure(mStatus, FbxStatus::InsufficientMemory, "Out of memory");
    }
    PrepareNodeRecursive(scene.GetRootNode());
    if (!ChooseAnimStack(scene)) {
        // The renaming and the node preparation have already changed the scene at this point, so
        // they are taken back before the failure is answered.
        RestoreScene();
        return ReportFailure(mStatus, FbxStatus::InsufficientMemory, "Out of memory");
    }
    // The scene's name becomes the id of the visual scene and the target of the url that instances
    // it, so it cannot stay empty. The file name of the document's original file is preferred,
    // with "dummy" as the last resort.
    if (!*scene.GetName()) {
        FbxString name("dummy");
        FbxDocumentInfo* info = scene.GetDocumentInfo();
        const FbxString original = info ? info->mOriginalFileName.Get() : FbxString();
        if (!original.IsEmpty()) {
            const FbxString file = FbxPathGetFileName(original, false);
            if (!file.IsEmpty()) name = file;
        }
        // The old name has to be recorded before SetName replaces it, or the restore would have
        // nothing to return to.
        if (!mSceneChanges.RecordName(&scene)) {
            RestoreScene();
            return ReportFailure(mStatus, FbxStatus::InsufficientMemory, "Out of memory");
        }
        scene.SetName(name);
    }
    // Runs last, so that the name the scene may just have been given is covered as well.
    if (!PrepareNames(scene)) {
        RestoreScene();
        return ReportFailure(mStatus, FbxStatus::InsufficientMemory, "Out of memory");
    }
    return true;
}

bool FbxColladaWriter::ChooseAnimStack(FbxScene& scene) {
    mCurrentAnimStack = nullptr;
    mCurrentAnimLayer = nullptr;
    // The first stack with the active name wins. When none has it, for instance because the name
    // is out of date, stack 0 is taken.
    const FbxString active = scene.mActiveAnimStackName.Get();
    for (int i = 0; i < scene.GetAnimStackCount() && !mCurrentAnimStack; ++i) {
        FbxAnimStack* stack = scene.GetAnimStack(i);
        if (stack && std::strcmp(active.Buffer(), stack->GetName()) == 0) mCurrentAnimStack = stack;
    }
    if (!mCurrentAnimStack && scene.GetAnimStackCount() > 0) mCurrentAnimStack = scene.GetAnimStack(0);
    if (!mCurrentAnimStack) {
        // The tests of animated channels need a layer: an empty one, taken
        // away again after the write.
        if (!mSceneChanges.ReserveCreated() || !mSceneChanges.ReserveCreated()) return false;
        // Both reservations are made before the first object exists, so a refused one leaves no
        // stack or layer behind without a record.
        FbxAnimStack* stack = FbxAnimStack::Create(&scene, "dummy");
        mSceneChanges.Created(stack);
        FbxAnimLayer* layer = stack ? FbxAnimLayer::Create(&scene, "dummyL") : nullptr;
        mSceneChanges.Created(layer);
        // Whichever of the two objects was made is already recorded, and the caller's restore
        // removes it.
        if (!layer || !stack->AddMember(layer)) return false;
        mCurrentAnimStack = stack;
    }
    mCurrentAnimLayer = mCurrentAnimStack->GetLayer(0);
    return true;
}

void FbxColladaWriter::RestoreScene() {
    mSceneChanges.Restore();
}

bool FbxColladaWriter::PostprocessScene(FbxScene& scene) {
    FbxMaterialConverter converter(scene.GetManager());
    (void)converter.ConnectTexturesToMaterials(&scene);  // the answer of this step is false whatever happens
    return false;
}

// ---- Reporting

void FbxColladaWriter::ReportError(const char* text) {
    ColladaReportError(mManager, text);
}

void FbxColladaWriter::ReportWarning(const char* text) {
    ColladaReportWarning(mManager, text);
}

// ---- Asset

xmlNode* FbxColladaWriter::WriteAsset(xmlNode* root, FbxDocumentInfo* info) {
    xmlNode* asset = ColladaAddEmptyChild(root, "asset");
    // Null means that `asset` itself could not be made. The results of its children are not tested
    // here; a refused allocation among them reaches Write through the failure count.
    if (!asset) return nullptr;
    xmlNode* contributor = ColladaAddEmptyChild(asset, "contributor");
    // Without document information the contributor stays empty, and the keywords, revision,
    // subject and title are left out.
    if (info && contributor) {
        ColladaAddTextChild(contributor, "author", info->mAuthor);
        ColladaAddTextChild(contributor, "authoring_tool", "FBX COLLADA exporter");
        ColladaAddTextChild(contributor, "comments", info->mComment);
    }
    int day, month, year, hour, minute, second, millisecond;
    // The clock is read once, so `created` and `modified` carry the same time, in UTC as the
    // closing Z says. The children of `asset` are added in the sequence the COLLADA schema fixes,
    // so new ones have to go in at their place.
    const FbxDateTime now = FbxDateTime::CurrentUTC();
    now.GetDate(day, month, year);
    now.GetTime(hour, minute, second, millisecond);
    char time[32];
    FbxFormat(time, sizeof time, "%d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
    ColladaAddTextChild(asset, "created", time);
    if (info) ColladaAddTextChild(asset, "keywords", info->mKeywords);
    ColladaAddTextChild(asset, "modified", time);
    if (info) {
        ColladaAddTextChild(asset, "revision", info->mRevision);
        ColladaAddTextChild(asset, "subject", info->mSubject);
        ColladaAddTextChild(asset, "title", info->mTitle);
    }
    FbxGlobalSettings* settings = mScene ? mScene->GetGlobalSettings() : nullptr;
    const double centimetres = settings ? settings->GetSystemUnit().GetScaleFactor() : 1.0;
    xmlNode* unit = ColladaAddEmptyChild(asset, "unit");
    ColladaText meter;
    // The scale factor counts centimetres per unit: 1 gives "0.010000", and 2.54, an inch, gives
    // "0.025400".
    meter.AppendReal(centimetres / 100.0);
    ColladaAddAttribute(unit, "meter", meter.Text());
    ColladaAddAttribute(unit, "name", "centimeter");
    const FbxAxisSystem axes = settings ? settings->GetAxisSystem() : FbxAxisSystem();
    int sign = 1;
    const int up = axes.GetUpVector(sign);
    // The writer does not convert the scene: an unusual axis system is
    // written as it is, with a warning.
    if (sign < 0) ReportWarning("Invalid direction for up-axis: exporter should convert scene.");
    if (axes.GetCoordSystem() == 1)
        ReportWarning("Axis system is Left Handed: exporter should convert scene.");
    // Axis 1 is X and 3 is Z; any other answer is written as Y_UP.
    ColladaAddTextChild(asset, "up_axis", up == 1 ? "X_UP" : up == 3 ? "Z_UP" : "Y_UP");
    return asset;
}

// ---- Visual scene

bool FbxColladaWriter::WriteVisualScene(FbxScene* scene, xmlNode*& sceneElement) {
    sceneElement = nullptr;
    xmlNode* visualScene = ColladaNewElement("visual_scene");
    if (!ColladaAddAttribute(visualScene, "id", scene->GetName()) ||
        !ColladaAddAttribute(visualScene, "name", scene->GetName())) {
        // The element is still detached here, so it is freed by hand. Once it has been added to
        // the library, the library owns it.
        if (visualScene) xmlFreeNode(visualScene);
        return false;
    }
    xmlNode* library = GetLibrary(eLibraryVisualScenes);
    if (!library || !xmlAddChild(library, visualScene)) {
        xmlFreeNode(visualScene);
        return false;
    }
    // The scene's root node is not written itself; its children become the top nodes. The pending
    // geometries have to wait for this loop, because controllers register their morph targets
    // while the nodes are written.
    FbxNode* root = scene->GetRootNode();
    for (int i = 0; root && i < root->GetChildCount(); ++i)
        WriteNodeRecursive(visualScene, root->GetChild(i));
    (void)WritePendingGeometries();  // a morph target left out is reported there
    WriteAmbientLight(visualScene);
    // A visual scene holds one node at least: a scene without any is written
    // without a visual scene, and without the `scene` that would show it.
    if (!ColladaFindChild(visualScene, "node")) {
        // xmlFreeNode does not unlink, so the element is taken out of the library first. That
        // leaves the library empty, and PlaceLibraries then leaves it out too.
        xmlUnlinkNode(visualScene);
        xmlFreeNode(visualScene);
        return true;
    }
    // COLLADA wants `extra` behind the nodes of a visual scene, so it is added after all of them.
    xmlNode* extra = ColladaAddEmptyChild(visualScene, "extra");
    WriteFrameRateTechnique(extra, scene);
    WriteTimeSpanTechnique(extra, scene);

    sceneElement = ColladaNewElement("scene");
    // For a scene named robot the url is "#robot", which points at the id given to the visual
    // scene above. Both read the name from the scene, so it must not change in between.
    FbxString url("#");
    url += scene->GetName();
    if (!ColladaAddAttribute(ColladaAddEmptyChild(sceneElement, "instance_visual_scene"), "url", url)) {
        if (sceneElement) xmlFreeNode(sceneElement);
        sceneElement = nullptr;
        return false;
    }
    return true;
}

void FbxColladaWriter::WriteFrameRateTechnique(xmlNode* extra, FbxScene* scene) {
    xmlNode* technique = ColladaAddTechnique(extra, "ZTX3D");
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    double rate = 0.0;
    if (settings) {
        const int mode = settings->GetTimeMode();
        // This is the scene's own time mode, not the frame rate option that sets the sampling
        // period. A custom mode has its rate stored in the settings, the others have a fixed one,
        // and without settings 0 is written.
        rate = mode == kFbxTimeModeCustom ? settings->GetCustomFrameRate() : FbxGetFrameRate(mode);
    }
    ColladaAddTextChild(technique, "frame_rate", rate);
}

void FbxColladaWriter::WriteTimeSpanTechnique(xmlNode* extra, FbxScene* scene) {
    xmlNode* technique = ColladaAddTechnique(extra, "FCOLLADA");
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    // Without global settings a default time span is written; both ends are given in seconds.
    const FbxTimeSpan span = settings ? settings->GetTimeSpan() : FbxTimeSpan();
    ColladaAddTextChild(technique, "start_time", span.GetStart().GetSecondDouble());
    ColladaAddTextChild(technique, "end_time", span.GetStop().GetSecondDouble());
}

// ---- Mesh copies

void FbxColladaWriter::CopyMesh(FbxMesh* target, FbxMesh* source) {
    if (!target || !source) return;
    const int count = source->GetControlPointsCount();
    // The points are sized before the loop sets them by index. The method has no result, so a
    // refusal here or further down leaves the target with what was copied so far.
    if (!target->InitControlPoints(count)) return;
    target->InitNormals(count);
    FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
    FbxVector4* normal =
        source->GetNormals(&normals) && normals ? normals->GetLocked(eFbxLayerArrayReadLock) : nullptr;
    const int normalCount = normal ? normals->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        const FbxVector4 point = source->GetControlPointAt(i);
        // Normal i is paired with control point i. With 8 points and 6 normals, points 6 and 7 are
        // set without a normal; without a lock the count is 0 and no normal is read.
        if (i < normalCount)
            target->SetControlPointAt(point, normal[i], i);
        else
            target->SetControlPointAt(point, i);
    }
    // The read lock is given back as soon as the last normal has been read, and only if it was
    // obtained.
    if (normal) normals->Release(&normal);
    for (int p = 0; p < source->GetPolygonCount(); ++p) {
        target->BeginPolygon(-1, -1, -1);
        for (int v = 0; v < source->GetPolygonSize(p); ++v)
            target->AddPolygon(source->GetPolygonVertex(p, v));
        target->EndPolygon();
    }
    for (int i = 0; i < source->GetLayerCount(); ++i) {
        // Layers are made until index i exists: a target with one layer gets two more for a source
        // with three.
        while (target->GetLayerCount() <= i)
            if (target->CreateLayer() < 0) return;
        if (!target->GetLayer(i)->CopyFrom(*source->GetLayer(i))) return;
    }
}

// ---- Factory

FbxWriter* FbxColladaWriterCreate(FbxManager* manager, FbxExporter* exporter, int pluginFormat,
                                  int registryIndex) {
    FbxStatus* status = exporter ? &exporter->GetStatus() : nullptr;
    // Only plug-in format 0 is served, and without an exporter there is no status to report to.
    if (pluginFormat != 0 || !status) return nullptr;
    FbxColladaWriter* writer = FbxConstructNew<FbxColladaWriter>(manager, registryIndex, status);
    // A constructor cannot answer a failure, so the helper objects are checked here and an
    // incomplete writer is never handed out.
    if (writer && !writer->IsComplete()) {
        FbxDestroyAndFree(writer);
        return nullptr;
    }
    // The options are read from these settings in Write, so they have to be attached before the
    // writer is used.
    if (writer) writer->SetIOSettings(exporter->GetIOSettings());
    return writer;
}

void FbxBindColladaWriter() {
    FbxBindBuiltInWriter(eFbxBuiltInWriterCollada, &FbxColladaWriterCreate);
}

}  // namespace orvan
