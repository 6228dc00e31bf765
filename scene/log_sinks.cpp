#include "scene/log_sinks.h"

#include "core/alloc.h"
#include "core/path.h"
#include "core/platform/posix_log.h"
#include "scene/localization.h"

namespace orvan {
namespace {

constexpr int kLogTextCapacity = 1024;

/// The text of a log-family message; messages made as FbxLogMsg objects
/// format through their own virtual operation.
void FormatLogText(const FbxMessage& message, char* buffer, const FbxLocalizationTable* table) {
    if (const auto* logMessage = dynamic_cast<const FbxLogMsg*>(&message)) {
        logMessage->FormatText(buffer, kLogTextCapacity, table);
    } else {
        FbxLogMsgFormatText(message, buffer, kLogTextCapacity, table);
    }
}

const char* LevelTagOf(const FbxMessage& message) {
    if (const auto* logMessage = dynamic_cast<const FbxLogMsg*>(&message)) return logMessage->GetLevelTag();
    return FbxLogMsgLevelTag(message);
}

/// "<time stamp>: <tag>: <text>" and a line feed; the sinks print the text
/// even when it was cut.
FbxString LogLine(const FbxMessage& message, const FbxLocalizationTable* table) {
    char text[kLogTextCapacity];
    FormatLogText(message, text, table);
    char stamp[20];
    FbxGetTimeStamp(stamp, sizeof(stamp));
    FbxString line(stamp);
    line += ": ";
    line += LevelTagOf(message);
    line += ": ";
    line += text;
    line += "\n";
    return line;
}

/// The folder of the module holding the kit, with a trailing separator.
FbxString KitFolder() {
    FbxString modulePath;
    if (!platform::ModulePathOf(reinterpret_cast<const void*>(&KitFolder), modulePath)) return FbxString();
    FbxString folder = FbxPathGetDirectory(modulePath);
    if (!folder.IsEmpty()) folder += "/";
    return folder;
}

}  // namespace

FbxLogSink::FbxLogSink() : mLocalization(FbxLocalization::Create()) {
    if (!mLocalization) return;
    mLocalization->SetPrefix("FBXLOG");
    // Without a folder the localisation would list the process's current
    // folder, where anyone may have planted a translation file.
    const FbxString folder = KitFolder();
    if (!folder.IsEmpty()) {
        mLocalization->SetFolder(folder);
    } else {
        mLocalization->Destroy();
        mLocalization = nullptr;
    }
}

FbxLogSink::~FbxLogSink() {
    if (mLocalization) mLocalization->Destroy();
}

int FbxLogConsoleSink::Handle(FbxMessage* message) {
    if (!message || !message->IsA("FbxLogMsg")) return 0;
    const FbxLocalizationTable* table = GetLocalization() ? GetLocalization()->GetCurrentTable() : nullptr;
    const FbxString line = LogLine(*message, table);
    std::fprintf(stderr, "%s", line.Buffer());
    std::fflush(stderr);
    return 0;
}

void FbxLogCallbackSink::SetCallback(Callback callback, void* user) {
    mCallback = callback;
    mUser = user;
}

int FbxLogCallbackSink::Handle(FbxMessage* message) { return mCallback ? mCallback(message, mUser) : 0; }

FbxLogFileSink::~FbxLogFileSink() { Close(); }

bool FbxLogFileSink::Open(const char* fileName, bool truncate) {
    mLock.Enter();
    if (mFile) std::fclose(mFile);
    mFileName = fileName;
    mFile = fileName ? platform::FileOpenLog(fileName, truncate) : nullptr;
    const bool open = mFile != nullptr;
    mLock.Leave();
    return open;
}

void FbxLogFileSink::Close() {
    mLock.Enter();
    if (mFile) std::fclose(mFile);
    mFile = nullptr;
    mLock.Leave();
}

bool FbxLogFileSink::IsOpen() const {
    mLock.Enter();
    const bool open = mFile != nullptr;
    mLock.Leave();
    return open;
}

int FbxLogFileSink::Handle(FbxMessage* message) {
    if (!message || !message->IsA("FbxLogMsg")) return 0;
    mLock.Enter();
    if (mFile) {
        const FbxString line = LogLine(*message, nullptr);
        // The two characters '\' 'n' and every line feed each end one line
        // with CR LF; neither gets a second CR.
        const size_t length = static_cast<size_t>(line.GetLen());
        char* out = static_cast<char*>(FbxMalloc(2 * length + 1));
        if (out) {
            size_t at = 0;
            for (const char* p = line.Buffer(); *p; ++p) {
                if (p[0] == '\\' && p[1] == 'n') {
                    out[at++] = '\r';
                    out[at++] = '\n';
                    ++p;
                } else if (p[0] == '\n') {
                    out[at++] = '\r';
                    out[at++] = '\n';
                } else {
                    out[at++] = p[0];
                }
            }
            out[at] = '\0';
            std::fprintf(mFile, "%s", out);
            std::fflush(mFile);
            FbxFree(out);
        }
    }
    mLock.Leave();
    return 0;
}

}  // namespace orvan
