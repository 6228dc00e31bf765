#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>

#include "core/fbx_string.h"

namespace orvan {

/// Makes libxml2 ready for the kit: the first call hands libxml2's memory
/// routines to the kit's allocation functions (unless the host already gave
/// libxml2 routines of its own, which are then left alone) and initialises
/// the parser. Every helper below calls it first; later calls cost one test.
/// True once libxml2 is ready.
bool FbxXmlSetUp();
/// Gives libxml2 back the memory routines it had before FbxXmlSetUp, when
/// the kit's are still in place; called when the kit is unloaded. The
/// parser's process-wide state is never cleaned up, since the host may
/// still be using libxml2.
void FbxXmlTearDown();

/// Parses a file (through `context` when given) and returns its root
/// element, or null after printing "Error: Cannot read file <path>" on the
/// standard output. Options that would load external entities or documents
/// or lift the parser's size limits are dropped, and network access is
/// always refused. The caller frees the document with FbxXmlFreeDocument.
xmlNode* FbxXmlReadFile(const char* path, int options, xmlParserCtxt* context = nullptr);
/// The same from a zero-terminated text; null without a message on failure.
xmlNode* FbxXmlReadMemory(const char* text, int options, xmlParserCtxt* context = nullptr);
void FbxXmlFreeDocument(xmlDoc* document);
/// Prints "Error: ", the formatted text and a line feed on the standard
/// output. The format is the caller's own text: paths and names go in as
/// arguments.
void FbxXmlPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Called on every node of a walk; false keeps the walk out of the node's
/// children.
using FbxXmlWalkCallback = bool (*)(xmlNode* node, void* user);
/// Visits `node`, then (when the callback answered true) every child of any
/// type in order, depth first. The result is the callback's answer for the
/// node when it is false, else that of the last child's walk (true without
/// children). False for a null node or callback.
bool FbxXmlWalk(xmlNode* node, FbxXmlWalkCallback callback, void* user);

/// Whether the node has the attribute, defaulted ones included.
bool FbxXmlHasAttribute(const xmlNode* node, const char* name);
/// The attribute's text; else `defaultValue` when not null; else empty.
FbxString FbxXmlGetAttribute(const xmlNode* node, const char* name, const char* defaultValue = nullptr);
bool FbxXmlSetAttribute(xmlNode* node, const char* name, const char* value);
/// The attribute read as a number the way "%f" reads it (with '.' whatever
/// the host's locale); `defaultValue` when absent or not a number.
float FbxXmlGetAttributeFloat(const xmlNode* node, const char* name, float defaultValue);
/// The attribute read the way "%d" reads it, saturated at the 32-bit limits;
/// `defaultValue` when absent or not a number.
int32_t FbxXmlGetAttributeInt(const xmlNode* node, const char* name, int32_t defaultValue);
/// "true", "on", "yes", "enabled" and "false", "off", "no", "disabled" in any
/// letter case; every other text, or no attribute, gives `defaultValue`.
bool FbxXmlGetAttributeBool(const xmlNode* node, const char* name, bool defaultValue);
/// The node's name equals `name` byte for byte; the node type is not tested.
bool FbxXmlIsElementNamed(const xmlNode* node, const char* name);
/// The first direct child element named `name`, or null.
xmlNode* FbxXmlFindChildElement(xmlNode* parent, const char* name);
/// `node` itself when it is an element named `name`, else its first direct
/// child element of that name, or null.
xmlNode* FbxXmlFindElement(xmlNode* node, const char* name);

/// Builds an XML document step by step (begin element, attribute, text, end
/// element) and saves it as indented UTF-8. The first failing step makes the
/// writer invalid for good: every later step does nothing and answers false.
class FbxXmlWriter {
public:
    FbxXmlWriter();
    ~FbxXmlWriter();
    FbxXmlWriter(const FbxXmlWriter&) = delete;
    FbxXmlWriter& operator=(const FbxXmlWriter&) = delete;

    bool IsValid() const;
    /// Makes `element` the document's root when no root is set yet.
    bool SetRoot(xmlNode* element);
    /// Adds an element holding `text` (escaped as character data; null for
    /// none) without opening it: the first element becomes the root, the
    /// others go under the most recently begun element, or the root.
    bool AddElement(const char* name, const char* text = nullptr);
    /// Adds an element as AddElement does and opens it.
    bool BeginElement(const char* name);
    /// Closes the open element; with none open the writer becomes invalid.
    bool EndElement();
    /// Sets an attribute of the open element.
    bool AddAttribute(const char* name, const char* value);
    /// Appends character data to the open element.
    bool AddText(const char* text);
    /// Saves the document as indented UTF-8; true when bytes were written.
    /// False, writing nothing, for an invalid writer or one without a root.
    bool Save(const char* path);

private:
    struct State;
    bool Invalidate();
    State* mState;
};

}  // namespace orvan
