/*
 * Loads translated texts from XLIFF files, looks them up by identifier and chooses which language
 * is current. A table keeps its texts in a pool and its entries as pointers into that pool;
 * reading a file walks the XML in document order and files each translation through AddEntry. The
 * localisation object maps language names to tables and fills a table from disk when it is first
 * asked for. Its queries run ScanFolder first, which lists the folder once and tries to make
 * English current, so folder and prefix have to be set before the first query. Its methods call
 * each other while holding the mutex, which therefore must be recursive.
 */
#include "scene/localization.h"

#include <cstring>

#include "core/alloc.h"
#include "core/fbx_map.h"
#include "core/folder.h"
#include "core/path.h"
#include "core/platform/os_path.h"
#include "core/sync.h"
#include "scene/xml.h"

namespace orvan {
namespace {

/// Byte order of zero-terminated texts.
struct TextCompare {
    int operator()(const char* a, const char* b) const {
        const int order = std::strcmp(a, b);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
};

/// Language names compare without regard to ASCII letter case.
struct NoCaseCompare {
    int operator()(const FbxString& a, const FbxString& b) const {
        const int order = a.CompareNoCase(b.Buffer());
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
};

/// One translation; every pointer is a pooled text of the table, or the
/// shared empty text.
struct Entry {
    const char* mKey;
    const char* mSource;
    const char* mTarget;
};

const char* const kXliffNamespace = "urn:oasis:names:tc:xliff:document:1.2";

bool IsEmptyText(const char* text) { return !text || !*text; }

/// The "xml:lang" attribute, which lives in the XML namespace.
FbxString XmlLang(const xmlNode* node) {
    // libxml2 hands back an allocated copy, which has to be released with xmlFree once its text is
    // taken. A missing attribute and an empty one both give the empty text.
    xmlChar* value = xmlGetNsProp(node, reinterpret_cast<const xmlChar*>("lang"), XML_XML_NAMESPACE);
    if (!value) return FbxString();
    FbxString text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// Only the first child counts: "Save <g>all</g>" yields "Save ", and an element that is empty or
// opens with markup yields null. The pointer belongs to the XML document and is good only until
// that is freed.
const char* FirstChildText(const xmlNode* node) {
    const xmlNode* child = node->children;
    if (!child || child->type != XML_TEXT_NODE || !child->content) return nullptr;
    return reinterpret_cast<const char*>(child->content);
}

}  // namespace

// mPool owns the characters; mEntries holds bare pointers to them, in its keys as well as its
// values. A text must therefore stay in the pool as long as an entry may use it.
struct FbxLocalizationTable::Record {
    FbxString mLanguage;
    FbxMap<const char*, Entry, TextCompare> mEntries;
    FbxSet<const char*, TextCompare> mPool;
};

// The constructor cannot report that storage ran out, so Create tests mRecord afterwards. The
// other methods use it unchecked.
FbxLocalizationTable::FbxLocalizationTable() : mRecord(FbxConstructNew<Record>()) {}

FbxLocalizationTable::~FbxLocalizationTable() {
    if (!mRecord) return;
    mRecord->mEntries.Clear();
    // The set stores plain pointers, so the texts are freed by hand, and only after the entries
    // whose keys point to them are gone.
    for (const auto& node : mRecord->mPool) FbxFree(const_cast<char*>(node.GetKey()));
    mRecord->mPool.Clear();
    FbxDestroyAndFree(mRecord);
}

FbxLocalizationTable* FbxLocalizationTable::Create(const char* language) {
    FbxLocalizationTable* table = FbxConstructNew<FbxLocalizationTable>();
    if (!table) return nullptr;
    if (!table->mRecord) {
        table->Destroy();
        return nullptr;
    }
    table->mRecord->mLanguage = language;
    return table;
}

FbxLocalizationTable* FbxLocalizationTable::Load(const char* language, const char* path) {
    FbxLocalizationTable* table = Create(language);
    // A file meant for another language still counts as read, so the result can be an empty table
    // rather than null.
    if (table && !table->ReadXliff(path)) {
        table->Destroy();
        return nullptr;
    }
    return table;
}

void FbxLocalizationTable::Destroy() { FbxDestroyAndFree(this); }

const char* FbxLocalizationTable::GetLanguage() const { return mRecord->mLanguage.Buffer(); }

// Equal texts share one copy. Nothing leaves the pool before the table is destroyed, so a target
// returned by Lookup stays readable even after its entry is replaced.
const char* FbxLocalizationTable::Pool(const char* text) {
    if (auto* found = mRecord->mPool.Find(text)) return found->GetKey();
    char* copy = FbxStrDup(text);
    if (!copy) return nullptr;
    if (!mRecord->mPool.Insert(copy).first) {
        FbxFree(copy);
        return nullptr;
    }
    return copy;
}

bool FbxLocalizationTable::AddEntry(const char* identifier, const char* source, const char* target) {
    if (!target) return false;
    const bool hasIdentifier = !IsEmptyText(identifier);
    const bool hasSource = !IsEmptyText(source);
    if (!hasIdentifier && !hasSource) return true;
    const char* pooledTarget = Pool(target);
    const char* pooledIdentifier = hasIdentifier ? Pool(identifier) : FbxEmptyText();
    const char* pooledSource = hasSource ? Pool(source) : FbxEmptyText();
    if (!pooledTarget || !pooledIdentifier || !pooledSource) return false;
    // Without an identifier the source doubles as the key: ("", "Hello", "Bonjour") is found by
    // Lookup("Hello"). With identifier "greet" the same texts are found under "greet" only.
    const Entry entry = hasIdentifier ? Entry{pooledIdentifier, pooledSource, pooledTarget}
                                      : Entry{pooledSource, pooledSource, pooledTarget};
    if (auto* node = mRecord->mEntries.Find(entry.mKey)) {
        node->GetValue() = entry;
        return true;
    }
    return mRecord->mEntries.Insert(entry.mKey, entry).first != nullptr;
}

// The result may be the caller's own pointer, when it falls back to the default or the identifier,
// so its lifetime is not always that of the table.
const char* FbxLocalizationTable::Lookup(const char* identifier, const char* defaultValue) const {
    if (!IsEmptyText(identifier)) {
        if (const auto* node = mRecord->mEntries.Find(identifier))
            if (node->GetValue().mTarget) return node->GetValue().mTarget;
    }
    if (defaultValue) return defaultValue;
    return identifier ? identifier : FbxEmptyText();
}

bool FbxLocalizationTable::Has(const char* identifier) const {
    if (IsEmptyText(identifier)) return false;
    const auto* node = mRecord->mEntries.Find(identifier);
    // An empty target is still a target, so such an entry answers true.
    return node && node->GetValue().mTarget;
}

bool FbxLocalizationTable::GetEntry(int index, FbxString* identifier, FbxString* source, FbxString* target) const {
    if (index < 0 || index >= mRecord->mEntries.GetSize()) return false;
    auto it = mRecord->mEntries.begin();
    // The map is walked from its start, so the cost grows with the index. For an entry stored
    // without an identifier, the identifier returned is its source text.
    for (int i = 0; i < index; ++i) ++it;
    const Entry& entry = it->GetValue();
    if (identifier) *identifier = entry.mKey;
    if (source) *source = entry.mSource;
    if (target) *target = entry.mTarget;
    return true;
}

bool FbxLocalizationTable::WriteXliff(const char* path) const {
    if (IsEmptyText(path)) return false;
    FbxXmlWriter writer;
    writer.BeginElement("xliff");
    writer.AddAttribute("version", "1.2");
    writer.AddAttribute("xmlns", kXliffNamespace);
    writer.BeginElement("file");
    // VisitXliffNode accepts only "en" here and compares the target language with the table's own,
    // so these two attributes are what let a written file be read back.
    writer.AddAttribute("source-language", "en");
    writer.AddAttribute("target-language", GetLanguage());
    writer.AddAttribute("datatype", "FBX");
    writer.BeginElement("body");
    for (const auto& node : mRecord->mEntries) {
        const Entry& entry = node.GetValue();
        writer.BeginElement("trans-unit");
        // An entry keyed by its source gets that text as its id too, and so keeps the same key
        // when the file is read again.
        if (!IsEmptyText(entry.mKey)) writer.AddAttribute("id", entry.mKey);
        if (!IsEmptyText(entry.mSource)) writer.AddElement("source", entry.mSource);
        writer.AddElement("target", entry.mTarget);
        writer.EndElement();
    }
    writer.EndElement();
    writer.EndElement();
    writer.EndElement();
    return writer.Save(path);
}

namespace {

/// What the XLIFF reader carries from element to element.
struct XliffReading {
    FbxLocalizationTable* mTable;
    FbxString mIdentifier;
    FbxString mSource;
};

// Relies on document order: a unit sets the identifier, its source fills in the text, and its
// target stores both. Returning false rejects the file's contents; elements of no interest return
// true so that the walk goes on.
bool VisitXliffNode(xmlNode* node, void* user) {
    XliffReading& reading = *static_cast<XliffReading*>(user);
    if (node->type != XML_ELEMENT_NODE) return true;
    if (FbxXmlIsElementNamed(node, "file")) {
        if (!FbxXmlHasAttribute(node, "source-language") ||
            FbxXmlGetAttribute(node, "source-language") != "en")
            return false;
        const FbxString target = FbxXmlGetAttribute(node, "target-language");
        // A file that names no target language is taken as fitting the table.
        return target.IsEmpty() || target == reading.mTable->GetLanguage();
    }
    if (FbxXmlIsElementNamed(node, "trans-unit")) {
        // Each unit starts afresh, so a unit without its own source is never
        // filed under the previous unit's text.
        reading.mIdentifier = FbxXmlGetAttribute(node, "id");
        reading.mSource.Clear();
        return true;
    }
    if (FbxXmlIsElementNamed(node, "source")) {
        const FbxString lang = XmlLang(node);
        if (!lang.IsEmpty() && lang != "en") {
            // A source in another language must not serve as a key, since entries without an
            // identifier are keyed by English text.
            reading.mSource.Clear();
        } else if (const char* text = FirstChildText(node)) {
            reading.mSource = text;
        }
        return true;
    }
    if (FbxXmlIsElementNamed(node, "target")) {
        // With neither text there is nothing to file the target under.
        if (reading.mSource.IsEmpty() && reading.mIdentifier.IsEmpty()) return true;
        const FbxString lang = XmlLang(node);
        if (lang.IsEmpty() || lang == reading.mTable->GetLanguage())
            if (const char* text = FirstChildText(node))
                reading.mTable->AddEntry(reading.mIdentifier, reading.mSource, text);
        return true;
    }
    return true;
}

}  // namespace

// Entries already in the table stay, and those with the same key are replaced, so several files
// can be merged by repeated calls.
bool FbxLocalizationTable::ReadXliff(const char* path) {
    if (IsEmptyText(path) || !FbxPathFileExists(path)) return false;
    FbxXmlSetUp();
    const platform::OsPath osPath(path);
    if (!osPath.Get()) return false;
    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    xmlDoc* document = xmlReadFile(osPath.Get(), nullptr, XML_PARSE_NONET);
    if (!document) return false;
    XliffReading reading{this, FbxString(), FbxString()};
    if (xmlNode* root = xmlDocGetRootElement(document)) FbxXmlWalk(root, &VisitXliffNode, &reading);
    xmlFreeDoc(document);
    return true;
}

struct FbxLocalization::State {
    FbxMutex mMutex;
    FbxString mFolder;
    FbxString mPrefix;
    FbxString mExtension{"xlf"};
    bool mScanned = false;
    // A null table marks a language that was listed but is not loaded. The map owns the tables it
    // holds.
    FbxMap<FbxString, FbxLocalizationTable*, NoCaseCompare> mLanguages;
    // Borrowed from mLanguages, so it is never destroyed on its own.
    FbxLocalizationTable* mCurrent = nullptr;
};

namespace {

/// Holds a localisation's mutex for one scope.
class Locked {
public:
    explicit Locked(FbxMutex& mutex) : mMutex(mutex) { mMutex.Enter(); }
    ~Locked() { mMutex.Leave(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    FbxMutex& mMutex;
};

}  // namespace

FbxLocalization::FbxLocalization() : mState(FbxConstructNew<State>()) {}

FbxLocalization::~FbxLocalization() {
    if (!mState) return;
    for (auto& node : mState->mLanguages)
        if (node.GetValue()) node.GetValue()->Destroy();
    mState->mLanguages.Clear();
    FbxDestroyAndFree(mState);
}

FbxLocalization* FbxLocalization::Create() {
    FbxLocalization* localization = FbxConstructNew<FbxLocalization>();
    if (localization && !localization->mState) {
        localization->Destroy();
        return nullptr;
    }
    return localization;
}

void FbxLocalization::Destroy() { FbxDestroyAndFree(this); }

FbxString FbxLocalization::GetFolder() const {
    Locked lock(mState->mMutex);
    return mState->mFolder;
}

void FbxLocalization::SetFolder(const char* folder) {
    if (IsEmptyText(folder)) return;
    Locked lock(mState->mMutex);
    mState->mFolder = folder;
}

FbxString FbxLocalization::GetPrefix() const {
    Locked lock(mState->mMutex);
    return mState->mPrefix;
}

void FbxLocalization::SetPrefix(const char* prefix) {
    if (IsEmptyText(prefix)) return;
    Locked lock(mState->mMutex);
    mState->mPrefix = prefix;
}

FbxString FbxLocalization::GetFileName(const char* language) const {
    Locked lock(mState->mMutex);
    // Prefix "FBXLOG" and language "de" give "FBXLOG-de.xlf"; a null language counts as empty and
    // gives "FBXLOG-.xlf".
    const FbxString name = mState->mPrefix + "-" + (language ? language : "") + "." + mState->mExtension;
    return FbxPathJoin(mState->mFolder, name, true);
}

void FbxLocalization::ScanFolder() {
    // Once the scan is done this check avoids the lock. The acquire pairs with the release store
    // below, and the flag is tested again under the lock because another thread may have scanned
    // in between.
    if (__atomic_load_n(&mState->mScanned, __ATOMIC_ACQUIRE)) return;
    Locked lock(mState->mMutex);
    if (mState->mScanned) return;
    const int prefixLength = mState->mPrefix.GetLen();
    // Without a prefix no file can be told to belong to the family, so nothing is listed. The scan
    // still counts as done, and a prefix set later does not start another.
    if (mState->mLanguages.GetSize() <= 1 && prefixLength > 0) {
        FbxFolder folder;
        const FbxString where = mState->mFolder.IsEmpty() ? FbxString("./") : mState->mFolder;
        for (bool more = folder.Open(where); more; more = folder.Next()) {
            const FbxString name = folder.GetEntryName();
            if (name.GetLen() <= prefixLength || name.Left(prefixLength).CompareNoCase(mState->mPrefix) != 0) continue;
            if (FbxPathGetExtension(name) != mState->mExtension) continue;
            const int start = prefixLength + 1;
            // For "FBXLOG-de.xlf" the prefix length is 6, so start is 7 and length is 13 - 3 - 1 -
            // 7 = 2, which is "de". "FBXLOG-.xlf" gives 11 - 3 - 1 - 7 = 0 and is skipped.
            const int length = name.GetLen() - mState->mExtension.GetLen() - 1 - start;
            if (length <= 0) continue;
            // A language already listed keeps the table it may hold, which
            // may be the current one.
            mState->mLanguages.Insert(name.Mid(start, length), nullptr);
        }
    }
    // The flag must be set before GetTable is called, because GetTable calls ScanFolder and would
    // otherwise recurse without end. Threads that now pass the early check still wait at the mutex
    // until the current table is settled.
    __atomic_store_n(&mState->mScanned, true, __ATOMIC_RELEASE);
    if (!mState->mCurrent) mState->mCurrent = GetTable("en");
}

int FbxLocalization::GetLanguageCount() {
    ScanFolder();
    Locked lock(mState->mMutex);
    // Counts listed languages whether or not their tables are loaded.
    return mState->mLanguages.GetSize();
}

FbxString FbxLocalization::GetLanguage(int index) {
    ScanFolder();
    Locked lock(mState->mMutex);
    if (index < 0 || index >= mState->mLanguages.GetSize()) return FbxString();
    auto it = mState->mLanguages.begin();
    for (int i = 0; i < index; ++i) ++it;
    return it->GetKey();
}

FbxLocalizationTable* FbxLocalization::GetTable(const char* language) {
    if (IsEmptyText(language)) return nullptr;
    ScanFolder();
    Locked lock(mState->mMutex);
    if (auto* node = mState->mLanguages.Find(FbxString(language))) {
        // The file is named with the language as the scan found it: names on
        // disk keep their letter case even where the lookup ignores it.
        if (!node->GetValue())
            node->GetValue() = FbxLocalizationTable::Load(node->GetKey(), GetFileName(node->GetKey()));
        return node->GetValue();
    }
    // A language the scan did not list is still tried on disk, for instance after the folder was
    // changed. It joins the map only when it loads, which can raise the count and shift the
    // indexes GetLanguage uses.
    FbxLocalizationTable* table = FbxLocalizationTable::Load(language, GetFileName(language));
    if (table && !mState->mLanguages.Insert(FbxString(language), table).first) {
        // The map did not take the table, so nothing would own it.
        table->Destroy();
        return nullptr;
    }
    return table;
}

FbxLocalizationTable* FbxLocalization::GetCurrentTable() {
    ScanFolder();
    Locked lock(mState->mMutex);
    // Null while no English file could be loaded and no other language was chosen.
    return mState->mCurrent;
}

bool FbxLocalization::SetCurrentLanguage(const char* language) {
    if (IsEmptyText(language)) return false;
    ScanFolder();
    Locked lock(mState->mMutex);
    // Asking for the language already in use, in whatever letter case, succeeds without a lookup.
    if (mState->mCurrent && FbxString(mState->mCurrent->GetLanguage()).CompareNoCase(language) == 0) return true;
    FbxLocalizationTable* table = GetTable(language);
    if (!table) return false;
    mState->mCurrent = table;
    return true;
}

}  // namespace orvan
