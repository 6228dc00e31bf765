/*
 * Builds messages as bags of named attributes, turns them into display text and hands them to
 * sinks. The factory functions store kind, raw text, id and numbers through SetAttribute, which
 * encodes to base64; the getters come back through GetAttributeBytes. Formatting and level tags
 * read a message only through those getters, so they work on plain FbxMessage objects too. The
 * level tags live in one process-wide table behind a spin lock, while each emitter has its own
 * mutex, which guards its sink list and is held while the sinks run.
 */
#include "scene/message.h"

#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/base64.h"
#include "core/platform/clock.h"
#include "core/text_conversion.h"
#include "io/status.h"
#include "object/type_conversion.h"
#include "scene/localization.h"

namespace orvan {
namespace {

// Attribute values are stored as base64 text (the kit's codec).
bool Base64Encode(const unsigned char* data, size_t length, FbxString& out) {
    out.Clear();
    if (length == 0) return true;
    // Four characters come out for each three bytes, and the codec counts in int32_t. The largest
    // accepted length, 1610612730, gives 2147483640 characters, just under INT32_MAX (2147483647).
    if (length > static_cast<size_t>(INT32_MAX) / 4 * 3 - 3) return false;
    return FbxBase64Encoder().EncodeToString(data, static_cast<int32_t>(length), out) > 0;
}

/// Decodes a stored value into a new block from FbxMalloc (null for no
/// bytes); false for a text that is not base64 or when no memory is left.
bool Base64Decode(const FbxString& text, unsigned char*& block, size_t& size) {
    block = nullptr;
    size = 0;
    const int length = text.GetLen();
    if (length == 0) return true;
    // An upper bound, since padding makes the real count smaller: five bytes are stored as 8
    // characters, so the capacity is 6 and Decode reports 5.
    const int32_t capacity = length / 4 * 3;
    unsigned char* bytes = static_cast<unsigned char*>(FbxMalloc(capacity > 0 ? capacity : 1));
    if (!bytes) return false;
    const int32_t written = FbxBase64Decoder().Decode(text.Buffer(), length, bytes, capacity);
    if (written < 0) {
        FbxFree(bytes);
        return false;
    }
    // Keeps the rule that no bytes means a null block, so a caller is never handed an allocation
    // of size 0.
    if (written == 0) {
        FbxFree(bytes);
        bytes = nullptr;
    }
    block = bytes;
    size = static_cast<size_t>(written);
    return true;
}

const char* const kClassAttribute = "FbxMessageClass";
const char* const kRawAttribute = "FbxLogMsgRawMessage";
const char* const kIdAttribute = "FbxLogMsgID";

}  // namespace

FbxMessage::FbxMessage() = default;

FbxMessage::FbxMessage(const char* className) { SetAttribute(kClassAttribute, className); }

FbxMessage::~FbxMessage() { mAttributes.Clear(); }

FbxMessage* FbxMessage::Create(const char* className) {
    FbxMessage* message = FbxConstructNew<FbxMessage>(className);
    // The constructor cannot report a failed store, so a missing attribute is the sign of it. A
    // null class name passes: it is stored as an empty text, which still makes an entry.
    if (message && !message->mAttributes.Find(kClassAttribute)) {
        message->Destroy();
        return nullptr;
    }
    return message;
}

void FbxMessage::Destroy() { FbxDestroyAndFree(this); }

const char* FbxMessage::GetClassName() const { return "FbxMessage"; }

bool FbxMessage::SetAttribute(const char* name, const char* text) {
    if (!text) text = "";
    return SetAttribute(name, text, std::strlen(text) + 1);
}

bool FbxMessage::SetAttribute(const char* name, const void* bytes, size_t size) {
    if (!name || (!bytes && size > 0)) return false;
    const FbxString key(name);
    if (mAttributes.Find(key)) return true;
    FbxString encoded;
    if (!Base64Encode(static_cast<const unsigned char*>(bytes), size, encoded)) return false;
    // An empty key from a non-empty name means the copy found no memory, and inserting it would
    // file the value under the wrong name. A name that is really empty is a valid key.
    if (key.IsEmpty() && *name) return false;
    auto* node = mAttributes.Insert(key, encoded).first;
    if (!node) return false;
    // The node holds copies of both texts; a copy that found no memory is
    // empty, and the attribute must not survive with a value it never had.
    if (node->GetValue() != encoded) {
        mAttributes.RemoveNode(node);
        return false;
    }
    return true;
}

bool FbxMessage::Decode(const char* name, FbxString& text) const {
    void* block = nullptr;
    size_t size = 0;
    if (!GetAttributeBytes(name, block, size)) return false;
    // A text value was stored with its zero byte: the text ends at the first one.
    const char* bytes = static_cast<const char*>(block);
    size_t length = 0;
    while (length < size && bytes[length] != '\0') ++length;
    // A zero length counts as success whatever AssignBuffer reports, so an empty value is not
    // mistaken for a failed copy. The block belongs to this call and is freed on both outcomes.
    const bool stored = text.AssignBuffer(length, bytes) || length == 0;
    FbxFree(block);
    return stored;
}

bool FbxMessage::GetAttribute(const char* name, FbxString& out) const {
    // Decoding fills a local text that is swapped in only on success, which is what keeps `out`
    // unchanged on failure.
    FbxString text;
    if (!Decode(name, text)) return false;
    out.Swap(text);
    return true;
}

bool FbxMessage::GetAttributeInt(const char* name, int32_t& out) const {
    FbxString text;
    return GetAttribute(name, text) && FbxTypeFromStringInt(out, text);
}

bool FbxMessage::GetAttributeDouble(const char* name, double& out) const {
    FbxString text;
    return GetAttribute(name, text) && FbxTypeFromStringDouble(out, text);
}

bool FbxMessage::GetAttributeBool(const char* name, bool& out) const {
    FbxString text;
    return GetAttribute(name, text) && FbxTypeFromStringBool(out, text);
}

bool FbxMessage::GetAttributeBytes(const char* name, void*& block, size_t& size) const {
    if (!name) return false;
    const auto* node = mAttributes.Find(FbxString(name));
    if (!node) return false;
    unsigned char* bytes = nullptr;
    size_t count = 0;
    if (!Base64Decode(node->GetValue(), bytes, count)) return false;
    block = bytes;
    size = count;
    return true;
}

bool FbxMessage::IsA(const char* className) const {
    if (!className) return false;
    FbxString kind;
    GetAttribute(kClassAttribute, kind);
    if (kind == className) return true;
    const int length = kind.GetLen();
    int start = 0;
    // The loop runs one step past the last character, so the end closes the final piece as a ':'
    // would. In "FbxLogMsg:Error" the pieces are characters 0 to 8 and 10 to 14: "FbxLogMsg" and
    // "Error" match, "FbxLog" does not. The test i > start skips empty pieces.
    for (int i = 0; i <= length; ++i) {
        if (i < length && kind[i] != ':') continue;
        if (i > start && kind.Mid(start, i - start) == className) return true;
        start = i + 1;
    }
    return false;
}

namespace {

// All or nothing: a message whose kind, raw text or id could not be stored is destroyed, so
// callers get a complete message or null. Reading the kind back reveals a failed store in the
// constructor.
FbxLogMsg* CreateLogMsg(const char* kind, const char* rawText, const char* id) {
    FbxLogMsg* message = FbxConstructNew<FbxLogMsg>(kind);
    if (!message) return nullptr;
    FbxString stored;
    if (!message->GetAttribute(kClassAttribute, stored) || !message->SetAttribute(kRawAttribute, rawText) ||
        !message->SetAttribute(kIdAttribute, id)) {
        message->Destroy();
        return nullptr;
    }
    return message;
}

/// Numbers offered with a message are kept as text in the "C" numeric form,
/// so that GetAttributeDouble reads them back whatever the host's locale.
FbxLogMsg* WithNumber(FbxLogMsg* message, const char* name, double value) {
    // This function takes over the message: null passes through and a failed store destroys it,
    // which lets CreateBeginOp nest two calls with no checks in between.
    if (!message) return nullptr;
    char text[40];
    // Seventeen significant digits are enough to bring a finite double back exactly. The longest
    // form, such as -1.7976931348623157e+308, has 24 characters and fits.
    FormatString(text, sizeof(text), "%.17g", value);
    if (!message->SetAttribute(name, text)) {
        message->Destroy();
        return nullptr;
    }
    return message;
}

}  // namespace

const char* FbxLogMsg::GetClassName() const { return "FbxLogMsg"; }

FbxLogMsg* FbxLogMsg::CreateDebug(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:Debug", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreateInfo(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:Info", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreateWarning(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:Warning", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreateFatal(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:Fatal", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreateError(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:Error", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreateErrorFromStatus(const FbxStatus& status, const char* id) {
    return CreateLogMsg("FbxLogMsg:Error", status.GetErrorString(), id);
}
FbxLogMsg* FbxLogMsg::CreateRendererCrash(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:FbxOOPRendererCrash", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreateInsufficientDisk(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:InsufficientDisk", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreateInsufficientMemory(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:InsufficientMemory", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreateProgress(const char* rawText, double progress, const char* id) {
    return WithNumber(CreateLogMsg("FbxLogMsg:Progress", rawText, id), "progress", progress);
}
FbxLogMsg* FbxLogMsg::CreateBeginOp(const char* rawText, const char* id, double granularity,
                                    double initialCompleteness) {
    return WithNumber(WithNumber(CreateLogMsg("FbxLogMsg:BeginOp", rawText, id), "granularity", granularity),
                      "initial_completeness", initialCompleteness);
}
FbxLogMsg* FbxLogMsg::CreateEndOp(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:EndOp", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreateJournal(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:Journal", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreateInvalidImages(const char* rawText, const char* id) {
    return CreateLogMsg("FbxLogMsg:InvalidImages", rawText, id);
}
FbxLogMsg* FbxLogMsg::CreatePluginError(const char* rawText, int32_t messageCode, const char* id) {
    // An int32_t converts to double exactly and has at most 10 digits, so it prints without a
    // point or exponent and GetAttributeInt can read it too.
    return WithNumber(CreateLogMsg("FbxLogMsg:PluginError", rawText, id), "FbxLogMsgMessageCode", messageCode);
}
FbxLogMsg* FbxLogMsg::Create(const char* className) {
    FbxLogMsg* message = FbxConstructNew<FbxLogMsg>(className);
    FbxString stored;
    if (message && !message->GetAttribute(kClassAttribute, stored)) {
        message->Destroy();
        return nullptr;
    }
    return message;
}

bool FbxLogMsg::FormatText(char* buffer, int capacity, const FbxLocalizationTable* table) const {
    return FbxLogMsgFormatText(*this, buffer, capacity, table);
}

const char* FbxLogMsg::GetLevelTag() const { return FbxLogMsgLevelTag(*this); }

namespace {

/// Appends to a caller buffer, keeping one byte for the terminator; once a
/// character does not fit, nothing more is written.
class BoundedText {
public:
    BoundedText(char* buffer, int capacity) : mBuffer(buffer), mCapacity(capacity) {}
    void Put(char c) {
        // With a capacity of 4, characters go to indexes 0 to 2 and index 3 stays free for the
        // terminator.
        if (mLength + 1 < mCapacity) {
            mBuffer[mLength++] = c;
        } else {
            mCut = true;
        }
    }
    void Put(const char* text) {
        for (; *text && !mCut; ++text) Put(*text);
    }
    bool Finish() {
        // mLength stays below mCapacity, so this write is in range as long as the capacity is at
        // least 1, which FbxLogMsgFormatText checks before it makes the object.
        mBuffer[mLength] = '\0';
        return !mCut;
    }

private:
    char* mBuffer;
    int mCapacity;
    int mLength = 0;
    bool mCut = false;
};

/// A text translated through the table when it holds an entry for it.
const char* Translate(const FbxLocalizationTable* table, const char* text) {
    return table && table->Has(text) ? table->Lookup(text) : text;
}

}  // namespace

bool FbxLogMsgFormatText(const FbxMessage& message, char* buffer, int capacity, const FbxLocalizationTable* table) {
    if (!buffer || capacity <= 0) return false;
    buffer[0] = '\0';
    FbxString raw;
    if (!message.GetAttribute(kRawAttribute, raw) || raw.IsEmpty()) return false;
    const char* pattern = raw.Buffer();
    if (table) {
        FbxString id;
        message.GetAttribute(kIdAttribute, id);
        // The id is tried first, then the raw text itself as a key; with neither in the table the
        // raw text is used as it stands. `pattern` may point into `raw` or come from the table, so
        // both must stay unchanged until the loop ends.
        if (table->Has(id)) {
            pattern = table->Lookup(id);
        } else {
            pattern = Translate(table, raw.Buffer());
        }
    }
    BoundedText out(buffer, capacity);
    for (const char* p = pattern; *p; ++p) {
        // With the attribute file set to a.fbx, the pattern "Read {file} \{x}" gives "Read a.fbx
        // {x}". A backslash before any other character is copied as it is.
        if (p[0] == '\\' && p[1] == '{') {
            out.Put('{');
            ++p;
            continue;
        }
        const char* close = p[0] == '{' ? std::strchr(p + 1, '}') : nullptr;
        if (!close) {
            out.Put(*p);
            continue;
        }
        const FbxString name(p + 1, static_cast<size_t>(close - p - 1));
        FbxString value;
        if (message.GetAttribute(name, value)) {
            // The value goes straight to the output, so braces inside it are not expanded again.
            out.Put(Translate(table, value.Buffer()));
        } else {
            for (const char* q = p; q <= close; ++q) out.Put(*q);
        }
        p = close;
    }
    return out.Finish();
}

namespace {

using TagTable = FbxMap<FbxString, FbxString>;

// Made with the first registered tag and freed with the last, so nothing of
// it runs at load or is left at unload.
TagTable* gTagTable = nullptr;

FbxSpinLock& TagLock() {
    static FbxSpinLock lock;
    return lock;
}

// Lookup compares the whole kind, so a kind without a row here, such as "FbxLogMsg:InvalidImages",
// shows "LOG" unless a tag is registered for it separately.
const struct {
    const char* mKind;
    const char* mTag;
} kKitTags[] = {
    {"FbxLogMsg", "LOG"},
    {"FbxLogMsg:Debug", "DEBUG"},
    {"FbxLogMsg:Info", "INFO"},
    {"FbxLogMsg:Warning", "WARNING"},
    {"FbxLogMsg:Fatal", "FATAL"},
    {"FbxLogMsg:Error", "ERROR"},
    {"FbxLogMsg:Progress", "PROGRESS"},
    {"FbxLogMsg:BeginOp", "BEGIN-OP"},
    {"FbxLogMsg:EndOp", "END-OP"},
    {"FbxLogMsg:Journal", "JOURNAL"},
};

}  // namespace

const char* FbxLogMsgLevelTag(const FbxMessage& message) {
    FbxString kind;
    message.GetAttribute(kClassAttribute, kind);
    const char* tag = "LOG";
    TagLock().Acquire();
    if (gTagTable)
        if (const auto* node = gTagTable->Find(kind)) tag = node->GetValue().Buffer();
    TagLock().Release();
    return tag;
}

bool FbxLogMsgRegisterTag(const char* className, const char* tag) {
    if (!className) return false;
    const FbxString key(className);
    const FbxString value(tag);
    if ((key.IsEmpty() && *className) || (value.IsEmpty() && tag && *tag)) return false;
    bool stored = false;
    TagLock().Acquire();
    if (!gTagTable) gTagTable = FbxConstructNew<TagTable>();
    if (gTagTable) {
        auto* node = gTagTable->Find(key);
        if (node) {
            // The old tag is overwritten at this point, so a failed copy costs the whole entry,
            // not just the new tag.
            node->GetValue() = value;
        } else {
            node = gTagTable->Insert(key, value).first;
        }
        // A tag copy that found no memory is empty: drop the entry rather
        // than print an empty tag.
        stored = node && node->GetValue() == value;
        if (node && !stored) gTagTable->RemoveNode(node);
        // Keeps the rule that a non-null table holds at least one entry, also when the first
        // insert into a new table has failed.
        if (gTagTable->IsEmpty()) {
            FbxDestroyAndFree(gTagTable);
            gTagTable = nullptr;
        }
    }
    TagLock().Release();
    return stored;
}

void FbxLogMsgUnregisterTag(const char* className) {
    if (!className) return;
    TagLock().Acquire();
    if (gTagTable) {
        // Found by its text, with no copy of it: a copy refused for want of
        // memory would leave the tag, and the table, behind for good.
        const auto order = [className](const FbxString& key) { return key < className ? -1 : (className < key ? 1 : 0); };
        // The search steers by the sign `order` returns, so that comparison must agree with the
        // order the map keeps its keys in. For "FbxLogMsg:Info", an entry "FbxLogMsg:Error" gives
        // -1.
        if (const TagTable::RecordType* node = gTagTable->FindWith(order))
            gTagTable->RemoveNode(const_cast<TagTable::RecordType*>(node));
        if (gTagTable->IsEmpty()) {
            FbxDestroyAndFree(gTagTable);
            gTagTable = nullptr;
        }
    }
    TagLock().Release();
}

bool FbxLogMsgRegisterKitTags() {
    bool stored = true;
    // The call stands left of && so that it runs for each row, even after one has failed.
    for (const auto& entry : kKitTags) stored = FbxLogMsgRegisterTag(entry.mKind, entry.mTag) && stored;
    return stored;
}

void FbxLogMsgUnregisterKitTags() {
    for (const auto& entry : kKitTags) FbxLogMsgUnregisterTag(entry.mKind);
}

void FbxLogMsgDestroyTagTable() {
    TagLock().Acquire();
    FbxDestroyAndFree(gTagTable);
    gTagTable = nullptr;
    TagLock().Release();
}

char* FbxGetTimeStamp(char* buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
    FbxPlatformLocalClock now;
    FbxPlatformGetLocalClock(now);
    FormatString(buffer, size, "%04d-%02d-%02d %02d:%02d:%02d", now.mYear, now.mMonth, now.mDay, now.mHour,
                 now.mMinute, now.mSecond);
    return buffer;
}

FbxMessageEmitter::~FbxMessageEmitter() { mSinks.Clear(); }

bool FbxMessageEmitter::AddSink(FbxMessageSink* sink) {
    if (!sink) return false;
    mLock.Enter();
    const bool added = mSinks.Add(sink) >= 0;
    mLock.Leave();
    return added;
}

bool FbxMessageEmitter::RemoveSink(FbxMessageSink* sink) {
    mLock.Enter();
    const bool removed = mSinks.RemoveValue(sink);
    mLock.Leave();
    return removed;
}

int FbxMessageEmitter::GetSinkCount() const {
    mLock.Enter();
    const int count = mSinks.GetCount();
    mLock.Leave();
    return count;
}

FbxMessageSink* FbxMessageEmitter::GetSink(int index) const {
    mLock.Enter();
    // The range test sits inside the lock because the count may have changed since the caller read
    // it.
    FbxMessageSink* sink = index >= 0 && index < mSinks.GetCount() ? mSinks[index] : nullptr;
    mLock.Leave();
    return sink;
}

void FbxMessageEmitter::Emit(FbxMessage* message) {
    // The sinks finish before the message is destroyed, so none may keep the pointer after Handle
    // returns.
    Dispatch(message);
    if (message) message->Destroy();
}

void FbxMessageEmitter::Dispatch(FbxMessage* message) {
    // The lock is held while the sinks run, so messages from several threads are handled one at a
    // time, and RemoveSink on another thread waits until the walk ends. A sink that calls back
    // into the emitter relies on the mutex letting its owner enter again.
    mLock.Enter();
    // By index, so that a sink that removes itself while handling the
    // message never makes the walk read past the list.
    for (int i = 0; i < mSinks.GetCount(); ++i) mSinks[i]->Handle(message);
    mLock.Leave();
}

}  // namespace orvan
