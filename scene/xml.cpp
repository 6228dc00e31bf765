/*
 * Wraps libxml2 for reading, querying and writing XML trees. A one-time set-up, guarded by a spin
 * lock and a ready word, routes libxml2's memory through the kit's allocator before the parser
 * starts; the parsing helpers, the attribute setter and the writer run it before they make libxml2
 * objects. Readers filter the parse options and hand back the root element, whose document the
 * caller must free. The writer keeps one document and a stack of open elements, and a failed
 * building step marks it invalid, which later steps test first.
 */
#include "scene/xml.h"

#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/xmlmemory.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/number_format.h"
#include "core/platform/os_path.h"
#include "core/sync.h"

namespace orvan {
namespace {

/// libxml2's five memory routines, as xmlGcMemGet reports them.
struct XmlMemoryRoutines {
    xmlFreeFunc mFree;
    xmlMallocFunc mMalloc;
    xmlMallocFunc mMallocAtomic;
    xmlReallocFunc mRealloc;
    xmlStrdupFunc mStrdup;
};

// Plain words, zero before any code runs: the set-up happens on first use,
// never at load, because a loaded module cannot act at process start.
int32_t gXmlReady = 0;
// True only while the kit's routines were accepted by libxml2; gXmlPrevious holds meaningful
// pointers only then, so the tear-down tests this first.
bool gXmlInstalled = false;
XmlMemoryRoutines gXmlPrevious;

// A function-local static, so the lock is constructed on first use, in keeping with the rule above
// that nothing happens at load.
FbxSpinLock& XmlSetUpLock() {
    static FbxSpinLock lock;
    return lock;
}

XmlMemoryRoutines CurrentRoutines() {
    XmlMemoryRoutines routines{};
    xmlGcMemGet(&routines.mFree, &routines.mMalloc, &routines.mMallocAtomic, &routines.mRealloc, &routines.mStrdup);
    return routines;
}

// The tear-down uses this to notice that someone replaced the routines after the set-up; restoring
// the old ones then would undo that later choice.
bool RoutinesAreTheKits(const XmlMemoryRoutines& routines) {
    return routines.mFree == &FbxFree && routines.mMalloc == &FbxMalloc && routines.mMallocAtomic == &FbxMalloc &&
           routines.mRealloc == &FbxRealloc && routines.mStrdup == &FbxStrDup;
}

// libxml2 starts on the C library's heap. Routines a host installed itself
// own blocks that our hooks could not free, so those are left in place.
bool RoutinesAreTheLibraryDefaults(const XmlMemoryRoutines& routines) {
    return routines.mFree == static_cast<xmlFreeFunc>(&std::free) &&
           routines.mMalloc == static_cast<xmlMallocFunc>(&std::malloc) &&
           routines.mMallocAtomic == static_cast<xmlMallocFunc>(&std::malloc) &&
           routines.mRealloc == static_cast<xmlReallocFunc>(&std::realloc);
}

// External entities and documents are never loaded, the network is never
// reached and the parser's size limits stay on, whatever a caller asks.
int SafeOptions(int options) {
    // Refused bits are cleared before XML_PARSE_NONET is added: XML_PARSE_NOENT |
    // XML_PARSE_NOBLANKS comes out as XML_PARSE_NOBLANKS | XML_PARSE_NONET. Bits outside the mask
    // pass through unchanged.
    const int refused = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_HUGE;
    return (options & ~refused) | XML_PARSE_NONET;
}

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* C(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// Callers receive only the root and reach the document through it. A document without a root
// element would leave them no handle to free, so it is freed here and null is returned.
xmlNode* RootOrFree(xmlDoc* document) {
    if (!document) return nullptr;
    xmlNode* root = xmlDocGetRootElement(document);
    if (!root) xmlFreeDoc(document);
    return root;
}

}  // namespace

bool FbxXmlSetUp() {
    // Fast path without the lock. The acquire load pairs with the release store below, so a thread
    // that reads 1 also sees the installed routines and the initialised parser.
    if (__atomic_load_n(&gXmlReady, __ATOMIC_ACQUIRE)) return true;
    XmlSetUpLock().Acquire();
    // Tested again under the lock, since another thread may have finished the set-up while this
    // one was waiting.
    if (!gXmlReady) {
        const XmlMemoryRoutines current = CurrentRoutines();
        if (RoutinesAreTheLibraryDefaults(current) &&
            xmlGcMemSetup(&FbxFree, &FbxMalloc, &FbxMalloc, &FbxRealloc, &FbxStrDup) == 0) {
            gXmlPrevious = current;
            gXmlInstalled = true;
        }
        // Must follow the routine swap: memory the parser allocates here for its global state has
        // to come from the same routines that will later free it.
        xmlInitParser();
        __atomic_store_n(&gXmlReady, 1, __ATOMIC_RELEASE);
    }
    XmlSetUpLock().Release();
    return true;
}

void FbxXmlTearDown() {
    XmlSetUpLock().Acquire();
    // Both conditions are needed: the first says gXmlPrevious was filled in, the second that the
    // kit's routines are still the ones in use.
    if (gXmlInstalled && RoutinesAreTheKits(CurrentRoutines()))
        xmlGcMemSetup(gXmlPrevious.mFree, gXmlPrevious.mMalloc, gXmlPrevious.mMallocAtomic, gXmlPrevious.mRealloc,
                      gXmlPrevious.mStrdup);
    gXmlInstalled = false;
    // Clearing the word lets a later FbxXmlSetUp go through the whole set-up again, rather than
    // trusting routines that have been taken out.
    __atomic_store_n(&gXmlReady, 0, __ATOMIC_RELEASE);
    XmlSetUpLock().Release();
}

xmlNode* FbxXmlReadFile(const char* path, int options, xmlParserCtxt* context) {
    if (!path) return nullptr;
    FbxXmlSetUp();
    const platform::OsPath osPath(path);
    xmlDoc* document = nullptr;
    // A path that cannot be turned into the platform's form leaves the document null, and so ends
    // in the same message as a file that fails to parse.
    if (osPath.Get())
        document = context ? xmlCtxtReadFile(context, osPath.Get(), nullptr, SafeOptions(options))
                           : xmlReadFile(osPath.Get(), nullptr, SafeOptions(options));
    xmlNode* root = RootOrFree(document);
    if (!root) FbxXmlPrintError("Cannot read file %s", path);
    return root;
}

xmlNode* FbxXmlReadMemory(const char* text, int options, xmlParserCtxt* context) {
    if (!text) return nullptr;
    FbxXmlSetUp();
    xmlDoc* document = context ? xmlCtxtReadDoc(context, X(text), nullptr, nullptr, SafeOptions(options))
                               : xmlReadDoc(X(text), nullptr, nullptr, SafeOptions(options));
    return RootOrFree(document);
}

void FbxXmlFreeDocument(xmlDoc* document) {
    if (document) xmlFreeDoc(document);
}

void FbxXmlPrintError(const char* format, ...) {
    std::fputs("Error: ", stdout);
    // A null format still prints the prefix and the line feed.
    if (format) {
        // Formatted by the kit, so that numbers in it ignore the host's locale.
        char text[1024];
        va_list args;
        va_start(args, format);
        FbxFormatV(text, sizeof text, format, args);
        va_end(args);
        std::fputs(text, stdout);
    }
    std::fputc('\n', stdout);
}

bool FbxXmlWalk(xmlNode* node, FbxXmlWalkCallback callback, void* user) {
    if (!node || !callback) return false;
    if (!callback(node, user)) return false;
    bool result = true;
    // The next sibling is read after the child's walk has returned, so a callback must not free or
    // unlink the node it is given. Each child overwrites the result: answers false then true from
    // two leaf children give true. A false answer does not stop the siblings that follow.
    for (xmlNode* child = node->children; child; child = child->next) result = FbxXmlWalk(child, callback, user);
    return result;
}

bool FbxXmlHasAttribute(const xmlNode* node, const char* name) {
    return node && name && xmlHasProp(node, X(name)) != nullptr;
}

FbxString FbxXmlGetAttribute(const xmlNode* node, const char* name, const char* defaultValue) {
    xmlChar* value = (node && name) ? xmlGetProp(node, X(name)) : nullptr;
    if (value) {
        FbxString text(C(value));
        // xmlGetProp returns a fresh copy owned by the caller. It goes back through xmlFree, the
        // routine libxml2 currently uses, once the text has been copied into the FbxString.
        xmlFree(value);
        return text;
    }
    return FbxString(defaultValue);
}

bool FbxXmlSetAttribute(xmlNode* node, const char* name, const char* value) {
    if (!node || !name) return false;
    FbxXmlSetUp();
    return xmlSetProp(node, X(name), X(value)) != nullptr;
}

float FbxXmlGetAttributeFloat(const xmlNode* node, const char* name, float defaultValue) {
    if (!FbxXmlHasAttribute(node, name)) return defaultValue;
    const FbxString text = FbxXmlGetAttribute(node, name);
    const char* end = nullptr;
    const float value = FbxParseFloat(text.Buffer(), &end);
    // An end pointer still at the start of the text means no number was read, which tells an
    // unreadable text from a genuine 0.
    return end != text.Buffer() ? value : defaultValue;
}

int32_t FbxXmlGetAttributeInt(const xmlNode* node, const char* name, int32_t defaultValue) {
    if (!FbxXmlHasAttribute(node, name)) return defaultValue;
    const FbxString text = FbxXmlGetAttribute(node, name);
    char* end = nullptr;
    errno = 0;
    // Read in 64 bits so that the range can be tested before narrowing: "3000000000" gives
    // 2147483647. Text beyond even 64 bits comes back from strtoll as its own limit and is clamped
    // the same way. Trailing characters are ignored, so "12px" gives 12.
    const long long value = std::strtoll(text.Buffer(), &end, 10);
    if (end == text.Buffer()) return defaultValue;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool FbxXmlGetAttributeBool(const xmlNode* node, const char* name, bool defaultValue) {
    if (!FbxXmlHasAttribute(node, name)) return defaultValue;
    const FbxString text = FbxXmlGetAttribute(node, name);
    for (const char* word : {"true", "on", "yes", "enabled"})
        if (FbxEqualsNoCase(text.Buffer(), word)) return true;
    for (const char* word : {"false", "off", "no", "disabled"})
        if (FbxEqualsNoCase(text.Buffer(), word)) return false;
    // Reached for a present attribute with any other text; numbers are not understood, so "1"
    // gives defaultValue.
    return defaultValue;
}

bool FbxXmlIsElementNamed(const xmlNode* node, const char* name) {
    return node && name && xmlStrcmp(node->name, X(name)) == 0;
}

xmlNode* FbxXmlFindChildElement(xmlNode* parent, const char* name) {
    if (!parent || !name) return nullptr;
    // Only direct children are looked at; text and comment nodes are skipped by the type test,
    // which FbxXmlIsElementNamed itself does not make.
    for (xmlNode* child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && FbxXmlIsElementNamed(child, name)) return child;
    return nullptr;
}

xmlNode* FbxXmlFindElement(xmlNode* node, const char* name) {
    if (!node || !name) return nullptr;
    if (node->type == XML_ELEMENT_NODE && FbxXmlIsElementNamed(node, name)) return node;
    return FbxXmlFindChildElement(node, name);
}

/// The writer's state record; the document and every node in it belong to
/// the writer.
struct FbxXmlWriter::State {
    xmlDoc* mDocument = nullptr;
    xmlNode* mRoot = nullptr;
    // The open elements, outermost first; the last one receives attributes, text and new children.
    // The pointers are borrowed from the document.
    FbxArray<xmlNode*> mStack;
    // How AddElement passes its new node to BeginElement, which then pushes it on the stack.
    xmlNode* mLastAdded = nullptr;
    bool mValid = false;
};

FbxXmlWriter::FbxXmlWriter() : mState(FbxConstructNew<State>()) {
    // When the state could not be allocated the pointer stays null; IsValid then answers false and
    // every step refuses to work.
    if (!mState) return;
    FbxXmlSetUp();
    mState->mDocument = xmlNewDoc(nullptr);
    mState->mValid = mState->mDocument != nullptr;
}

FbxXmlWriter::~FbxXmlWriter() {
    if (!mState) return;
    // Frees the nodes linked into the document as well, so the pointers in the stack and mRoot
    // need no release of their own.
    if (mState->mDocument) xmlFreeDoc(mState->mDocument);
    FbxDestroyAndFree(mState);
}

bool FbxXmlWriter::IsValid() const { return mState && mState->mValid; }

// Answers false in every case, so that a failing step can mark the writer and return in one
// statement.
bool FbxXmlWriter::Invalidate() {
    if (mState) mState->mValid = false;
    return false;
}

bool FbxXmlWriter::SetRoot(xmlNode* element) {
    if (!IsValid()) return false;
    // With a root already present the given element is not linked in, though the answer is true;
    // it then still belongs to the caller.
    if (mState->mRoot) return true;
    if (element) xmlDocSetRootElement(mState->mDocument, element);
    mState->mRoot = xmlDocGetRootElement(mState->mDocument);
    // Also the result of passing a null element while the document has no root.
    if (!mState->mRoot) return Invalidate();
    return true;
}

bool FbxXmlWriter::AddElement(const char* name, const char* text) {
    if (!IsValid()) return false;
    if (!name) return Invalidate();
    xmlChar* escaped = nullptr;
    if (text) {
        // xmlNewDocNode reads its content as XML text with entity references, so a bare ampersand
        // must be escaped first. AddText needs no such step because xmlNewDocText takes raw
        // characters.
        escaped = xmlEncodeEntitiesReentrant(mState->mDocument, X(text));
        if (!escaped) return Invalidate();
    }
    xmlNode* element = xmlNewDocNode(mState->mDocument, nullptr, X(name), escaped);
    if (escaped) xmlFree(escaped);
    if (!element) return Invalidate();
    // With no element open, the root is the parent. Begin a, add b, end, add c: b goes under a as
    // the open element, and c also goes under a, now as the root.
    xmlNode* parent = mState->mStack.GetCount() > 0 ? mState->mStack.GetLast() : mState->mRoot;
    if (!mState->mRoot) {
        xmlDocSetRootElement(mState->mDocument, element);
        mState->mRoot = xmlDocGetRootElement(mState->mDocument);
        if (!mState->mRoot) {
            // The element is not yet part of the document here, so freeing the document later
            // would not reach it.
            xmlFreeNode(element);
            return Invalidate();
        }
    } else if (parent && !xmlAddChild(parent, element)) {
        xmlFreeNode(element);
        return Invalidate();
    }
    mState->mLastAdded = element;
    return true;
}

bool FbxXmlWriter::BeginElement(const char* name) {
    if (!AddElement(name, nullptr)) return false;
    // On failure the element is already linked into the document and is freed with it; only the
    // writer's validity changes.
    if (mState->mStack.Add(mState->mLastAdded) < 0) return Invalidate();
    return true;
}

bool FbxXmlWriter::EndElement() {
    if (!IsValid()) return false;
    if (mState->mStack.GetCount() == 0) return Invalidate();
    mState->mStack.RemoveLast();
    return true;
}

bool FbxXmlWriter::AddAttribute(const char* name, const char* value) {
    if (!IsValid()) return false;
    // Attributes go to the open element, not to one just made by AddElement, which is never pushed
    // on the stack.
    if (mState->mStack.GetCount() == 0 || !name) return Invalidate();
    if (!xmlSetProp(mState->mStack.GetLast(), X(name), X(value))) return Invalidate();
    return true;
}

bool FbxXmlWriter::AddText(const char* text) {
    if (!IsValid()) return false;
    if (mState->mStack.GetCount() == 0 || !text) return Invalidate();
    xmlNode* node = xmlNewDocText(mState->mDocument, X(text));
    if (!node) return Invalidate();
    // When the open element already ends in text, libxml2 merges the new text into it and frees
    // the node, so node must not be used after a successful call. After a failure it is still ours
    // to free.
    if (!xmlAddChild(mState->mStack.GetLast(), node)) {
        xmlFreeNode(node);
        return Invalidate();
    }
    return true;
}

bool FbxXmlWriter::Save(const char* path) {
    // Elements still open are no obstacle: they are already linked into the tree. A failed save
    // does not make the writer invalid, so another path may be tried.
    if (!IsValid() || !mState->mRoot || !path) return false;
    const platform::OsPath osPath(path);
    if (!osPath.Get()) return false;
    // Formatting indents only while this libxml2 setting is on. It is shared with the host's own
    // use of libxml2, so its former value is put back after the save.
    const int savedIndent = xmlIndentTreeOutput;
    xmlIndentTreeOutput = 1;
    const int written = xmlSaveFormatFileEnc(osPath.Get(), mState->mDocument, "utf-8", 1);
    xmlIndentTreeOutput = savedIndent;
    // libxml2 reports the number of bytes written, or -1 on failure.
    return written > 0;
}

}  // namespace orvan
