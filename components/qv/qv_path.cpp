/*
 * Turns path text into a qvPath in two stages. Normalize or Join first rewrites the text in a
 * copy, both ending in Tidy; the first part query then has Decompose cut that text into a
 * qvPathParts record, which the qvPath owns and reuses. The record points at the path's text, so a
 * change of the text is followed by DropParts. The narrow functions at the end go through the same
 * classes and hand parts back as local text in the caller's buffer.
 */
#include "components/qv/qv_path.h"

#include <cstring>

#include "core/alloc.h"
#include "core/process_static.h"
#include "core/fbx_string.h"
#include "core/platform/posix_fs.h"
#include "core/platform/posix_path.h"

namespace orvan {
namespace {

constexpr bool kSlashRooted = kQvSlashRootedPaths;
constexpr uint32_t npos = qvStringBase::npos;

// Every `from` becomes `to`.
void ReplaceUnits(qvString& text, char16_t from, char16_t to) {
    bool changed = false;
    for (uint32_t i = 0; i < text.Length(); ++i) {
        if (text.CharAt(i) == from) {
            *text.CharPointerAt(i) = to;
            changed = true;
        }
    }
    // The writes above go through a raw pointer, so the narrow copy of the text has to be thrown
    // away by hand, and only when a unit was replaced.
    if (changed) text.InvalidateNarrow();
}

// Doubled separators lose one, searching from index 1 so that the two that
// open a UNC name stay.
void CollapseSeparators(qvString& text, char16_t s) {
    const char16_t pair[3] = {s, s, 0};
    // The search resumes at the same index after an erase, so a run of any length shrinks to one:
    // "a///b" becomes "a//b" and then "a/b", with both matches at 1.
    for (uint32_t i = text.Find(pair, text.Length() == 1 ? 0 : 1); i != npos; i = text.Find(pair, i)) text.Erase(i, 1);
}

void TrimSeparators(qvString& text, char16_t s) {
    const uint32_t n = text.Length();
    if (n == 0) return;
    if (n == 3 && text.CharAt(1) == u':' && text.CharAt(2) == s) return;  // a drive root
    if (n >= 3 && text.CharAt(0) == s && text.CharAt(1) == s) {
        // A server name and one separator: "\\server\" stays as it is.
        const uint32_t first = text.Find(s, 2);
        // Equal positions mean that just one separator follows the opening two. In "\\srv\dir\"
        // the first is at 5 and the last at 9, so the text goes on to the loop and becomes
        // "\\srv\dir".
        if (first != npos && first == text.ReverseFind(s)) return;
    }
    while (text.Length() > 1 && text.CharAt(text.Length() - 1) == s) text.Erase(text.Length() - 1, 1);
}

// Removes the leftmost ".." that has a separator on both sides, together with the name before it,
// and starts over, since the shorter text may hold a new match: "a\b\..\..\c" becomes "a\..\c" and
// then "c".
void ResolveParents(qvString& text, char16_t s) {
    const char16_t parent[5] = {s, u'.', u'.', s, 0};
    const char16_t dots[3] = {u'.', u'.', 0};
    const char16_t dot[2] = {u'.', 0};
    for (;;) {
        const uint32_t at = text.Find(parent, 0);
        if (at == npos) return;
        const qvString before = text.Substring(0, at);
        const qvString after = text.Substring(at + 4);
        qvString result;
        const uint32_t last = before.ReverseFind(s);
        if (last != npos) {
            // last + 1 keeps the separator in front of the removed name, replacing the one the
            // pattern took with it: "a\b\..\c" has its match at 3 and last at 1, giving "a\" and
            // "c".
            result = before.Substring(0, last + 1) + after;
        } else if (before == dots) {
            return;  // nothing above it can be removed
        } else if (before == dot) {
            result = qvString(dots) + s + after;
        } else if (kSlashRooted && s == u'/' && before.IsEmpty()) {
            // Above the root of this system is the root itself.
            result = qvString(s) + after;
        } else {
            result = after;
        }
        // Each step shortens the text; one that could not be stored ends it.
        if (result.Length() >= text.Length()) return;
        text = result;
    }
}

// Steps 2 to 4 of the normal form, shared with the join.
void Tidy(qvString& text, char16_t s) {
    // Collapsing has to come before the ".." step: in "a\\..\c" the match would otherwise start at
    // the second separator, and the empty piece before it would go instead of "a", giving "a\c"
    // and not "c".
    CollapseSeparators(text, s);
    TrimSeparators(text, s);
    ResolveParents(text, s);
}

// Cuts the root off, splits the rest at its last separator, then puts the root back in front of
// the directory. "C:\dir\f.txt" gives root "C:", rest "\dir\f.txt", directory "C:\dir" and file
// name "f.txt". The fields must be empty on entry, since a part that is not found is not written.
void Decompose(qvPathParts& parts, const qvString& t, char16_t s) {
    const uint32_t n = t.Length();
    if (n == 0) return;
    qvString rest;
    bool unc = false;
    if (n < 2) {
        rest = t;
    } else if (t.CharAt(1) == u':') {
        parts.mRoot = t.Substring(0, 2);
        rest = t.Substring(2);
    } else if (t.CharAt(0) == u'\\' && t.CharAt(1) == u'\\') {
        const uint32_t server = t.Find(u'\\', 2);
        const uint32_t share = server != npos && server + 1 < n ? t.Find(u'\\', server + 1) : npos;
        if (share != npos) {
            // The root stops before the separator that ends the share: in "\\srv\sh\d\f.txt" that
            // is index 8, so the rest is "d\f.txt" without its leading separator. The unc flag has
            // it put back when the directory is assembled.
            parts.mRoot = t.Substring(0, share);
            if (share + 1 < n) {
                rest = t.Substring(share + 1);
                unc = true;
            }
        } else {
            parts.mRoot = t;
        }
    } else {
        rest = t;
    }
    qvString directory;
    if (rest.Length() == 1 && rest.CharAt(0) == s) {
        directory = rest;
    } else {
        const uint32_t e = rest.ReverseFind(s);
        if (e == 0) {
            directory = qvString(s);
            parts.mFileName = rest.Substring(1);
        } else if (e == npos) {
            parts.mFileName = rest;
        } else {
            directory = rest.Substring(0, e);
            parts.mFileName = rest.Substring(e + 1);
        }
    }
    parts.mDirectory = parts.mRoot;
    if (unc && !directory.IsEmpty()) parts.mDirectory.Append(u'\\');
    parts.mDirectory.Append(directory);
    const qvString& name = parts.mFileName;
    if (name.IsEmpty() || name == u'.') return;
    // The last dot decides: "a.tar.gz" has base name "a.tar" and extension "gz". If that dot is
    // also the first unit, as in ".profile", the base name is empty and the extension is
    // "profile".
    const uint32_t d = name.ReverseFind(u'.');
    if (d == 0) {
        parts.mExtension = name.Substring(1);
    } else if (d == npos) {
        parts.mBaseName = name;
    } else {
        parts.mBaseName = name.Substring(0, d);
        parts.mExtension = name.Substring(d + 1);
    }
}

const qvString& NoPart() {
    static FbxProcessStatic<const qvString> kNone;
    return kNone.Get();
}

}  // namespace

char16_t qvPathSeparatorFor(const qvString& text, char16_t separator) {
    return kSlashRooted && text.CharAt(0) == u'/' ? u'/' : separator;
}

qvPathParts::qvPathParts(const qvString& path, char16_t separator) : mPath(&path), mSeparator(separator) {
    Decompose(*this, path, separator);
}

qvPathParts* qvPathParts::Create(const qvString& path, char16_t separator) {
    return FbxConstructNew<qvPathParts>(path, separator);
}

void qvPathParts::Release(qvPathParts* parts) { FbxDestroyAndFree(parts); }

qvPath::qvPath() : mSeparator(NativeSeparator), mParts(nullptr) {}

qvPath::qvPath(const qvString& path, char16_t separator)
    : mSeparator(separator), mPath(Normalize(path, separator)), mParts(nullptr) {}

// mSeparator is declared before mPath and so is already set when Normalize reads it; swapping the
// two members in the class would break this. The cast keeps a separator above 127 from being
// sign-extended where char is signed: 0xA5 would become 0xFFA5.
qvPath::qvPath(const char* path, char separator)
    : mSeparator(static_cast<unsigned char>(separator)),
      mPath(Normalize(qvString(path, qvEncodingLocal), mSeparator)),
      mParts(nullptr) {}

qvPath::qvPath(const qvNarrowString& path, char separator) : qvPath(path.GetText(), separator) {}

qvPath::qvPath(const qvPath& first, const qvPath& second)
    : mSeparator(NativeSeparator), mPath(Join(first.mPath, second.mPath)), mParts(nullptr) {}

qvPath::qvPath(const qvString& first, const qvString& second)
    : mSeparator(NativeSeparator), mPath(Join(first, second)), mParts(nullptr) {}

// The cached record is not taken over: `other` owns it, and sharing it would release it twice.
qvPath::qvPath(const qvPath& other) : mSeparator(other.mSeparator), mPath(other.mPath), mParts(nullptr) {}

qvPath& qvPath::operator=(const qvPath& other) {
    if (this != &other) {
        mSeparator = other.mSeparator;
        mPath = other.mPath;
        DropParts();
    }
    return *this;
}

qvPath& qvPath::operator=(const qvString& path) {
    SetPath(path);
    return *this;
}

qvPath::~qvPath() { DropParts(); }

// `path` may be one of this path's own parts, as in SetPath(GetDirectory()), which lives in the
// cached record. The new text is therefore complete before DropParts releases that record.
void qvPath::SetPath(const qvString& path) {
    mPath = Normalize(path, mSeparator);
    DropParts();
}

void qvPath::DropParts() {
    qvPathParts::Release(mParts);
    mParts = nullptr;
}

// The separator is worked out from the text again, since mSeparator may be '\' while a text such
// as "/usr/lib" kept '/' on a POSIX build. After a failed allocation mParts stays null and the
// next query tries again.
qvPathParts* qvPath::Parts() {
    if (!mParts) mParts = qvPathParts::Create(mPath, qvPathSeparatorFor(mPath, mSeparator));
    return mParts;
}

const qvString& qvPath::GetRoot() { return Parts() ? mParts->mRoot : NoPart(); }
const qvString& qvPath::GetDirectory() { return Parts() ? mParts->mDirectory : NoPart(); }
const qvString& qvPath::GetFileName() { return Parts() ? mParts->mFileName : NoPart(); }
const qvString& qvPath::GetBaseName() { return Parts() ? mParts->mBaseName : NoPart(); }
const qvString& qvPath::GetExtension() { return Parts() ? mParts->mExtension : NoPart(); }

FbxTypedArray* qvPath::GetParts() {
    if (!Parts()) return nullptr;
    FbxTypedArray* parts = FbxConstructNew<FbxTypedArray>(0, qvStringArrayType());
    if (!parts) return nullptr;
    // Callers index by this order, 0 for the root up to 4 for the extension. An absent part goes
    // in as an empty string, so the positions do not shift.
    const qvString* each[] = {&mParts->mRoot, &mParts->mDirectory, &mParts->mFileName, &mParts->mBaseName,
                              &mParts->mExtension};
    for (const qvString* part : each) {
        if (!qvStringArrayPush(*parts, *part)) {
            FbxDestroyAndFree(parts);
            return nullptr;
        }
    }
    return parts;
}

qvString qvPath::Normalize(const qvString& text, char16_t separator) {
    // Chosen from the untouched text, before a leading '/' could be replaced.
    const char16_t s = qvPathSeparatorFor(text, separator);
    qvString result(text);
    ReplaceUnits(result, s == u'/' ? u'\\' : u'/', s);
    Tidy(result, s);
    return result;
}

void qvPath::SetJoin(const qvString& first, const qvString& second) {
    mPath = Join(first, second);
    mSeparator = NativeSeparator;
    DropParts();
}

qvString qvPath::Join(const qvString& first, const qvString& second) {
    if (first.IsEmpty() && second.IsEmpty()) return qvString();
    // A join led by a path of this system that begins with '/' keeps '/'.
    const char16_t s = qvPathSeparatorFor(first.IsEmpty() ? second : first, NativeSeparator);
    qvString text(first);
    if (!second.IsEmpty()) {
        // After a bare drive a separator would change the meaning: "C:" and "x" give "C:x", which
        // is relative to that drive's current directory, and not "C:\x".
        const bool bareDrive = first.Length() == 2 && first.CharAt(1) == u':';
        if (!first.IsEmpty() && !bareDrive) text.Append(s);
        text.Append(second);
    }
    // With '\' as the separator, a '/' inside the texts stays as it is: "a/b" and "c" give
    // "a/b\c".
    if (s == u'/') ReplaceUnits(text, u'\\', u'/');
    Tidy(text, s);
    return text;
}

qvString qvPath::Join(const qvString& first, const qvString& second, const qvString& third) {
    return Join(Join(first, second), third);
}

qvString qvPath::Join(const qvString& first, const qvString& second, const qvString& third, const qvString& fourth) {
    return Join(Join(first, second), Join(third, fourth));
}

bool qvPath::SetToCurrentDirectory() {
    FbxString folder;
    if (!platform::CurrentFolder(folder)) return false;
    qvString text(folder.Buffer(), qvEncodingUtf8);
    // A folder name that could not be decoded shows up as empty text here, before a member has
    // been written.
    if (text.IsEmpty()) return false;
    mSeparator = NativeSeparator;
    mPath = Normalize(text, NativeSeparator);
    DropParts();
    return true;
}

bool qvPath::ChangeDirectory() const {
    // GetUtf8 fills the string's narrow cache and so needs a string it may change; this method is
    // const, hence the copy.
    qvString text(mPath);
    return !text.IsEmpty() && platform::SetCurrentFolder(text.GetUtf8());
}

bool qvPath::MakeDirectory() const {
    qvString text(mPath);
    return !text.IsEmpty() && platform::FolderMake(text.GetUtf8()) == platform::FbxFsOutcome::kDone;
}

// ---------------------------------------------------------------------------

namespace {

// Writes a part as local text into a buffer of MaxPathLength + 1 bytes.
bool WritePart(const qvString& part, char* buffer) {
    if (!buffer) return false;
    qvString copy(part);
    const char* text = copy.GetLocal();
    const uint32_t size = copy.GetNarrowByteSize(qvEncodingLocal);
    // The size counts the terminator, so at most 260 bytes of text fit. A size of 1 for a part
    // that has text means that the conversion yielded nothing, which is reported instead of
    // passing for an empty part.
    if (size > qvPath::MaxPathLength + 1 || (size == 1 && !part.IsEmpty())) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text, size);
    return true;
}

// `normal` owns the string the getter refers to, so it has to live until WritePart has copied the
// part.
template <const qvString& (qvPath::*Part)()>
bool NarrowPart(const char* path, char* buffer) {
    if (!buffer) return false;
    qvPath normal(path, '\\');
    return WritePart((normal.*Part)(), buffer);
}

}  // namespace

bool qvPathGetRoot(const char* path, char* buffer) { return NarrowPart<&qvPath::GetRoot>(path, buffer); }
bool qvPathGetDirectory(const char* path, char* buffer) { return NarrowPart<&qvPath::GetDirectory>(path, buffer); }
bool qvPathGetFileName(const char* path, char* buffer) { return NarrowPart<&qvPath::GetFileName>(path, buffer); }
bool qvPathGetBaseName(const char* path, char* buffer) { return NarrowPart<&qvPath::GetBaseName>(path, buffer); }
bool qvPathGetExtension(const char* path, char* buffer) { return NarrowPart<&qvPath::GetExtension>(path, buffer); }

bool qvPathJoin(const char* first, const char* second, char* buffer) {
    if (!buffer) return false;
    return WritePart(qvPath::Join(qvString(first, qvEncodingLocal), qvString(second, qvEncodingLocal)), buffer);
}

bool qvPathMakeDirectory(const char* path) { return qvPath(path, '\\').MakeDirectory(); }

}  // namespace orvan
