#pragma once

#include "io/event_ids.h"

namespace orvan {

class FbxDocument;

/// Raised by the FBX writers before anything of a document is written.
class FbxEventPreExport : public FbxEvent<FbxEventPreExport> {
public:
    explicit FbxEventPreExport(FbxDocument* document) : mDocument(document) {}
    static const char* FbxEventName() { return "FbxEventPreExport"; }
    FbxDocument* mDocument;
};

/// Raised by the FBX writers once the document's write has ended, also after
/// a failed write: the two events always come in pairs.
class FbxEventPostExport : public FbxEvent<FbxEventPostExport> {
public:
    explicit FbxEventPostExport(FbxDocument* document) : mDocument(document) {}
    static const char* FbxEventName() { return "FbxEventPostExport"; }
    FbxDocument* mDocument;
};

}  // namespace orvan
