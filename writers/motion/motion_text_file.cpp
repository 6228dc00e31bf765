/*
 * Formats text for a motion file and hands it to an FbxWriterOutput, which does the writing and
 * remembers failures. Open or OpenStream comes first, then the Print calls, then Close; an object
 * destroyed while still open discards its file. The line number stays 0 and end of file stays set,
 * since nothing is read.
 */
#include "writers/motion/motion_text_file.h"

namespace orvan {

FbxMotionTextFile::FbxMotionTextFile(const char* formatName, const char* separators, const char* commentCharacters,
                                     bool caseSensitiveKeywords, bool reportMessages)
    : mFormatName(formatName ? formatName : ""),
      mSeparators(separators ? separators : ""),
      mCommentCharacters(commentCharacters ? commentCharacters : ""),
      mCaseSensitiveKeywords(caseSensitiveKeywords),
      mReportMessages(reportMessages) {
    (void)mCaseSensitiveKeywords;
    (void)mReportMessages;
}

FbxMotionTextFile::~FbxMotionTextFile() {
    if (IsOpen()) Close(false);
}

bool FbxMotionTextFile::Open(FbxSafeOutput& save, const char* fileName, const char* mode) {
    mLineNumber = 0;
    // Only writing is asked of these files: "w" (or "wb").
    const bool writing = mode && mode[0] == 'w';
    // Any mode not starting with 'w', null included, fails here without touching the output.
    const bool opened = writing && mOutput.Open(save, fileName);
    mEndOfFile = true;
    return opened;
}

bool FbxMotionTextFile::OpenStream(FbxStream* stream) {
    mLineNumber = 0;
    mEndOfFile = true;
    return mOutput.OpenStream(stream);
}

int FbxMotionTextFile::Print(int indentLevel, const char* format, ...) {
    for (int i = 0; i < indentLevel; ++i) mOutput.Write("  ", 2);
    va_list arguments;
    va_start(arguments, format);
    const int result = mOutput.PrintV(format, arguments);
    va_end(arguments);
    // A failed indent or an earlier failed write counts too, which the result of PrintV alone
    // would not show.
    return mOutput.Failed() ? -1 : result;
}

bool FbxMotionTextFile::Close(bool keep) {
    const bool closed = mOutput.Close(keep);
    mLineNumber = 0;
    mEndOfFile = true;
    return closed;
}

}  // namespace orvan
