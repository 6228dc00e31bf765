#pragma once

#include <cstdio>

#include "core/fbx_string.h"
#include "core/sync.h"
#include "scene/message.h"

namespace orvan {

class FbxLocalization;

/// The base of the log sinks: owns a localisation of the "FBXLOG" files,
/// looked for in the folder of the module that holds the kit (never the
/// process's current folder), through which the console sink translates.
class FbxLogSink : public FbxMessageSink {
public:
    FbxLogSink();
    /// Destroys the localisation.
    ~FbxLogSink() override;
    FbxLogSink(const FbxLogSink&) = delete;
    FbxLogSink& operator=(const FbxLogSink&) = delete;

    /// The sink's localisation; null when it could not be made.
    FbxLocalization* GetLocalization() const { return mLocalization; }

private:
    FbxLocalization* mLocalization;
};

/// Prints "<time stamp>: <level tag>: <text>" and a line feed on the standard
/// error stream for every message of the log family, translated through the
/// current table of the sink's localisation.
class FbxLogConsoleSink : public FbxLogSink {
public:
    int Handle(FbxMessage* message) override;
};

/// Hands every message, of any kind, to a callback.
class FbxLogCallbackSink : public FbxLogSink {
public:
    using Callback = int (*)(FbxMessage* message, void* user);

    void SetCallback(Callback callback, void* user);
    /// The callback's result; 0 without a callback.
    int Handle(FbxMessage* message) override;

private:
    Callback mCallback = nullptr;
    void* mUser = nullptr;
};

/// Writes the console sink's line, untranslated and with CR LF line ends
/// (the two characters '\' 'n' in a text also end a line), to a log file.
/// A file that cannot be opened leaves the sink closed and silent. The
/// stream is guarded by a critical section, so lines from several threads
/// never mix.
class FbxLogFileSink : public FbxLogSink {
public:
    FbxLogFileSink() = default;
    /// Closes the file first.
    ~FbxLogFileSink() override;

    /// Closes the current file, then opens `fileName`: emptied when
    /// `truncate` is set, appended to otherwise. The file is never opened
    /// through a symbolic link; a new one is readable by its owner alone, and
    /// an existing one must be a regular file of the process user. True when
    /// the file is open.
    [[nodiscard]] bool Open(const char* fileName, bool truncate);
    void Close();
    bool IsOpen() const;
    const FbxString& GetFileName() const { return mFileName; }
    int Handle(FbxMessage* message) override;

private:
    mutable FbxMutex mLock;
    FbxString mFileName;
    std::FILE* mFile = nullptr;
};

}  // namespace orvan
