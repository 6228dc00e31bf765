#pragma once

#include <cstdarg>

#include "core/number_format.h"
#include "writers/common/writer_output.h"

namespace orvan {

/// The line-oriented text file of the motion formats (BVH, HTR, TRC, AOA,
/// ASF, AMC): lines printed with two blanks per indent level. The texts given
/// at construction are borrowed and describe the format to a reader; no
/// export reads these files back, so the reading side is not part of it.
class FbxMotionTextFile {
public:
    FbxMotionTextFile(const char* formatName, const char* separators, const char* commentCharacters,
                      bool caseSensitiveKeywords, bool reportMessages);
    /// Closes without keeping what was written.
    virtual ~FbxMotionTextFile();
    FbxMotionTextFile(const FbxMotionTextFile&) = delete;
    FbxMotionTextFile& operator=(const FbxMotionTextFile&) = delete;

    /// Creates `fileName` for writing as a file of `save` (`mode` "w"; the
    /// file is binary so a line ends in one LF everywhere); false when it
    /// cannot be created. The read-ahead of a file opened for writing finds
    /// nothing: end of file.
    [[nodiscard]] bool Open(FbxSafeOutput& save, const char* fileName, const char* mode);
    /// The same on a caller's stream (not owned).
    [[nodiscard]] bool OpenStream(FbxStream* stream);
    bool IsOpen() const { return mOutput.IsOpen(); }
    /// Two blanks per indent level above 0, then the formatted text; the
    /// number of characters of the text, or -1 when it was not written (the
    /// error stays until Close).
    int Print(int indentLevel, const char* format, ...) ORVAN_PRINTF_FORMAT(3, 4);
    /// Whether a write failed since Open.
    bool Failed() const { return mOutput.Failed(); }
    /// True only when a file was open, nothing failed and the close worked;
    /// only with `keep` the file stays in its save. The line number returns to
    /// 0 and end of file is set in every case.
    bool Close(bool keep = true);

    const char* GetFormatName() const { return mFormatName; }
    const char* GetSeparators() const { return mSeparators; }
    const char* GetCommentCharacters() const { return mCommentCharacters; }
    bool IsEndOfFile() const { return mEndOfFile; }
    int GetLineNumber() const { return mLineNumber; }

protected:
    FbxWriterOutput mOutput;

private:
    const char* mFormatName;
    const char* mSeparators;
    const char* mCommentCharacters;
    bool mCaseSensitiveKeywords;
    bool mReportMessages;
    int mLineNumber = 0;
    bool mEndOfFile = true;
};

}  // namespace orvan
