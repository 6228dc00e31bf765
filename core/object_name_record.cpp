/*
 * Keeps an object's initial name, current name and name space, and splits the name space into
 * parts on request. Setting or swapping in a name space that is not empty also raises a counter
 * shared by the whole process. The names and the splitting leave that counter alone.
 */
#include "core/object_name_record.h"

#include <atomic>
#include <cstring>

#include "core/alloc.h"

namespace orvan {
namespace {

std::atomic<uint64_t> gNameSpaceSets{0};

// Called after the record has taken the text, so it tests the value now held; clearing a name
// space is not counted, and nothing lowers the count.
void NoteNameSpace(const FbxString& nameSpace) {
    if (!nameSpace.IsEmpty()) gNameSpaceSets.fetch_add(1, std::memory_order_relaxed);
}

// Appends a new string holding `part`; false, with nothing added, when
// memory runs out.
bool AddPart(FbxArray<FbxString*>& parts, const FbxString& part) {
    FbxString* copy = FbxConstructNew<FbxString>(part);
    if (!copy) return false;
    if (parts.Add(copy) < 0) {
        FbxDestroyAndFree(copy);
        return false;
    }
    return true;
}

}  // namespace

FbxObjectNameRecord::FbxObjectNameRecord(const char* text) {
    mInitialName = text;
    mName = text;
}

FbxObjectNameRecord::FbxObjectNameRecord(const FbxObjectNameRecord& other)
    : mInitialName(other.mInitialName), mName(other.mName) {}

void FbxObjectNameRecord::CopyNames(const FbxObjectNameRecord& other) {
    mInitialName = other.mInitialName;
    mName = other.mName;
}

void FbxObjectNameRecord::SetBothNames(const char* text) {
    mInitialName = text;
    mName = text;
}

void FbxObjectNameRecord::SetName(const char* text) { mName = text; }

void FbxObjectNameRecord::SetNameSpace(const char* text) {
    mNameSpace = text;
    NoteNameSpace(mNameSpace);
}

void FbxObjectNameRecord::SwapNameSpace(FbxString& text) {
    mNameSpace.Swap(text);
    NoteNameSpace(mNameSpace);
}

uint64_t FbxObjectNameRecord::GetNameSpaceSetCount() { return gNameSpaceSets.load(std::memory_order_relaxed); }

bool FbxObjectNameRecord::IsNameUnchanged() const {
    return std::strcmp(mInitialName.Buffer(), mName.Buffer()) == 0;
}

// Cuts from the end: "a:b:c" with ':' gives "c", "b", "a". An empty name space gives an empty
// array, not null; a trailing separator gives an empty first part.
FbxArray<FbxString*>* FbxObjectNameRecord::GetNameSpaceParts(char separator) const {
    FbxArray<FbxString*>* parts = FbxConstructNew<FbxArray<FbxString*>>();
    if (!parts) return nullptr;
    if (mNameSpace.IsEmpty()) return parts;
    // A text cannot hold its terminator, so separator 0 leaves one part.
    FbxString rest(mNameSpace);
    bool ok = true;
    for (int at = separator ? rest.ReverseFindChar(separator) : -1; ok && at >= 0;
         at = rest.ReverseFindChar(separator)) {
        ok = AddPart(*parts, rest.MidToEnd(at + 1));
        rest = rest.Left(at);
    }
    if (ok) ok = AddPart(*parts, rest);
    if (!ok) {
        // The array holds plain pointers, so the strings made so far are deleted before the array
        // itself.
        FbxArrayDelete(*parts);
        FbxDestroyAndFree(parts);
        return nullptr;
    }
    return parts;
}

}  // namespace orvan
