#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_map.h"
#include "core/fbx_string.h"
#include "core/sync.h"

namespace orvan {

class FbxLocalizationTable;
class FbxStatus;

/// A small bag of named text attributes with a kind, the value of its
/// attribute "FbxMessageClass" (a ':'-separated path such as
/// "FbxLogMsg:Error"). Values are kept as base64 text; an attribute keeps the
/// first value it was given. Made by Create, ended by Destroy.
class FbxMessage {
public:
    /// A new message of kind `className`; null when storage cannot be had.
    [[nodiscard]] static FbxMessage* Create(const char* className);
    /// Runs the destructor and gives the storage back through FbxFree.
    virtual void Destroy();
    virtual ~FbxMessage();
    virtual const char* GetClassName() const;

    /// Stores a text (with its terminating zero) under `name` unless the name
    /// is present; a null text counts as empty. False only for a null name
    /// or when no memory is left; a present name keeps its value and is true.
    bool SetAttribute(const char* name, const char* text);
    /// The same for `size` raw bytes.
    bool SetAttribute(const char* name, const void* bytes, size_t size);
    /// True when present, with the text (up to its first zero byte) in
    /// `out`; false leaves `out` as it was.
    bool GetAttribute(const char* name, FbxString& out) const;
    /// The text read as an integer the way atoi reads it.
    bool GetAttributeInt(const char* name, int32_t& out) const;
    /// The text read as a number the way atof reads it, with '.' whatever the
    /// host's locale.
    bool GetAttributeDouble(const char* name, double& out) const;
    /// True only for the text "true".
    bool GetAttributeBool(const char* name, bool& out) const;
    /// The decoded bytes in a new block from FbxMalloc (the caller frees it
    /// with FbxFree; null for no bytes) and their number.
    bool GetAttributeBytes(const char* name, void*& block, size_t& size) const;
    /// True when the kind equals `className` or one of its ':'-separated
    /// pieces does.
    bool IsA(const char* className) const;

    FbxMessage();
    explicit FbxMessage(const char* className);
    FbxMessage(const FbxMessage&) = delete;
    FbxMessage& operator=(const FbxMessage&) = delete;

private:
    bool Decode(const char* name, FbxString& text) const;

    FbxMap<FbxString, FbxString> mAttributes;
};

/// A message of the log family: its raw text (or text template) is in
/// "FbxLogMsgRawMessage" and the identifier of its translation, often
/// empty, in "FbxLogMsgID".
class FbxLogMsg : public FbxMessage {
public:
    const char* GetClassName() const override;
    /// Writes the display text into `buffer` of `capacity` bytes: the
    /// template (translated through `table` when given), with "{name}"
    /// placeholders filled from the message's attributes and "\{" giving a
    /// plain '{'. False when the text is empty or was cut at capacity - 1
    /// characters; the buffer is always terminated when it has room.
    virtual bool FormatText(char* buffer, int capacity, const FbxLocalizationTable* table) const;
    /// The tag of the message's kind in the level-tag table, "LOG" without
    /// one. The text stays valid until that entry of the table changes.
    virtual const char* GetLevelTag() const;

    /// Each gives a new message of its kind, or null when no memory is left;
    /// a null text or id counts as empty.
    [[nodiscard]] static FbxLogMsg* CreateDebug(const char* rawText, const char* id);
    [[nodiscard]] static FbxLogMsg* CreateInfo(const char* rawText, const char* id);
    [[nodiscard]] static FbxLogMsg* CreateWarning(const char* rawText, const char* id);
    [[nodiscard]] static FbxLogMsg* CreateFatal(const char* rawText, const char* id);
    [[nodiscard]] static FbxLogMsg* CreateError(const char* rawText, const char* id);
    /// An error whose raw text is the status's error text.
    [[nodiscard]] static FbxLogMsg* CreateErrorFromStatus(const FbxStatus& status, const char* id);
    [[nodiscard]] static FbxLogMsg* CreateRendererCrash(const char* rawText, const char* id);
    [[nodiscard]] static FbxLogMsg* CreateInsufficientDisk(const char* rawText, const char* id);
    [[nodiscard]] static FbxLogMsg* CreateInsufficientMemory(const char* rawText, const char* id);
    /// The progress is kept as text in the attribute "progress".
    [[nodiscard]] static FbxLogMsg* CreateProgress(const char* rawText, double progress, const char* id);
    /// Granularity and initial completeness are kept as text in the
    /// attributes "granularity" and "initial_completeness".
    [[nodiscard]] static FbxLogMsg* CreateBeginOp(const char* rawText, const char* id, double granularity,
                                    double initialCompleteness);
    [[nodiscard]] static FbxLogMsg* CreateEndOp(const char* rawText, const char* id);
    [[nodiscard]] static FbxLogMsg* CreateJournal(const char* rawText, const char* id);
    [[nodiscard]] static FbxLogMsg* CreateInvalidImages(const char* rawText, const char* id);
    /// The code is kept as text in the attribute "FbxLogMsgMessageCode".
    [[nodiscard]] static FbxLogMsg* CreatePluginError(const char* rawText, int32_t messageCode, const char* id);
    /// A log message of kind `className` with no raw text and no id.
    [[nodiscard]] static FbxLogMsg* Create(const char* className);

    FbxLogMsg() = default;
    explicit FbxLogMsg(const char* className) : FbxMessage(className) {}
};

/// The display text of any message of the log family, as FbxLogMsg::FormatText
/// gives it; used by the sinks for messages made as plain FbxMessage objects.
bool FbxLogMsgFormatText(const FbxMessage& message, char* buffer, int capacity, const FbxLocalizationTable* table);
/// The level tag of any message, as FbxLogMsg::GetLevelTag gives it.
const char* FbxLogMsgLevelTag(const FbxMessage& message);

/// Sets the tag of a kind in the process-wide level-tag table, adding the
/// entry or replacing its tag; false when no memory is left.
bool FbxLogMsgRegisterTag(const char* className, const char* tag);
/// Removes the kind's entry, if any. The table itself goes with its last entry.
void FbxLogMsgUnregisterTag(const char* className);
/// Adds the ten tags of the kit's own kinds ("FbxLogMsg" "LOG" to
/// "FbxLogMsg:Journal" "JOURNAL"); called when the kit's classes are registered.
bool FbxLogMsgRegisterKitTags();
/// Removes the same ten entries; called when the kit's classes are unregistered.
void FbxLogMsgUnregisterKitTags();
/// Frees whatever tags are still registered, those a host added without a
/// manager among them; the unload tear-down calls it.
void FbxLogMsgDestroyTagTable();

/// The current local time as "YYYY-MM-DD HH:MM:SS" (19 characters and a
/// terminator; pass 20 bytes), cut to fit a smaller buffer. Returns `buffer`.
char* FbxGetTimeStamp(char* buffer, size_t size);

/// What receives messages from an emitter.
class FbxMessageSink {
public:
    virtual ~FbxMessageSink() = default;
    /// Handles one message; the message belongs to the caller.
    virtual int Handle(FbxMessage* message) = 0;
};

/// Hands each message to every attached sink in the order they were added.
/// The sinks are borrowed; whoever made a sink removes it and destroys it.
/// The sink list is guarded by a critical section, so messages may be
/// emitted from several threads at once.
class FbxMessageEmitter {
public:
    FbxMessageEmitter() = default;
    /// Frees the sink list and leaves the sinks alone.
    virtual ~FbxMessageEmitter();
    FbxMessageEmitter(const FbxMessageEmitter&) = delete;
    FbxMessageEmitter& operator=(const FbxMessageEmitter&) = delete;

    /// Appends a sink (the same one may be added twice); false for a null
    /// sink or when no memory is left.
    [[nodiscard]] virtual bool AddSink(FbxMessageSink* sink);
    /// Removes the first occurrence; false when absent.
    virtual bool RemoveSink(FbxMessageSink* sink);
    virtual int GetSinkCount() const;
    /// Null for an index outside 0 .. count - 1.
    virtual FbxMessageSink* GetSink(int index) const;
    /// Dispatches the message, then destroys it: the emitter takes ownership
    /// of every message given here.
    virtual void Emit(FbxMessage* message);
    /// Hands the message to every sink; the message stays the caller's.
    virtual void Dispatch(FbxMessage* message);

private:
    mutable FbxMutex mLock;
    FbxArray<FbxMessageSink*> mSinks;
};

}  // namespace orvan
