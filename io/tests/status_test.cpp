/*
 * Checks a status object that pairs an error code with a text, and the bounded formatting function
 * beside it. The text comes either from a printf-style format passed with the code or from a table
 * of defaults looked up by the code. The tests set a status, often over an earlier one, and
 * compare the stored code and text, also after copying.
 */
#include "io/status.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan {
namespace {

TEST(FbxStatus, DefaultTextsByCode) {
    const struct { int code; int storedCode; const char* text; } kCases[] = {
        {0, 0, ""},
        {1, 1, "Unknown error"},
        {2, 2, "Insufficient memory"},
        {3, 3, "Invalid parameter"},
        {4, 4, "Index out of range"},
        {5, 5, "Invalid password"},
        {6, 6, "Unsupported file version"},
        {7, 7, "Invalid file"},
        {8, 0, ""},
        {9, 0, ""},
        {-1, 0, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        FbxStatus status;
        // Every case starts from an existing error, so that a leftover code or text would show.
        // Codes 8, 9 and -1 have no default: they are stored as 0, which also makes Error() false.
        status.SetCode(FbxStatus::IndexOutOfRange, "earlier %s", "error");
        status.SetCodeDefaultText(c.code);
        EXPECT_EQ(status.GetCode(), c.storedCode);
        EXPECT_STREQ(status.GetErrorString(), c.text);
        EXPECT_EQ(status.Error(), c.storedCode != 0);
    }
}

TEST(FbxStatus, SetCodeFormatsOrFallsBackToTheDefaultText) {
    // Held in variables: the formats stand for what a caller passes at run time.
    const char* volatile emptyFormat = "";
    const char* volatile nullFormat = nullptr;
    FbxStatus status;
    status.SetCode(FbxStatus::InvalidParameter, emptyFormat);
    EXPECT_EQ(status.GetCode(), 3);
    EXPECT_STREQ(status.GetErrorString(), "Invalid parameter");

    status.SetCode(FbxStatus::InvalidParameter, nullFormat);
    EXPECT_EQ(status.GetCode(), 3);
    EXPECT_STREQ(status.GetErrorString(), "Invalid parameter");

    status.SetCode(FbxStatus::UnknownError, "Cannot open file \"%s\" for writing", "out/a.fbx");
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorString(), "Cannot open file \"out/a.fbx\" for writing");

    // A code outside the table keeps the caller's own text.
    status.SetCode(42, "custom %d", 7);
    // SetCode keeps a number outside the table as it is, whereas SetCodeDefaultText stores 0 for
    // the unlisted codes tried above.
    EXPECT_EQ(status.GetCode(), 42);
    EXPECT_STREQ(status.GetErrorString(), "custom 7");

    status.Clear();
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_STREQ(status.GetErrorString(), "");
}

TEST(FbxStatus, LongMessageIsCutTo4096Characters) {
    const std::string longText(5000, 'x');
    FbxStatus status;
    // The long text is an argument of a short format, so the limit is shown to apply to the
    // formatted result: of 5000 characters the first 4096 remain.
    status.SetCode(FbxStatus::UnknownError, "%s", longText.c_str());
    EXPECT_EQ(std::string(status.GetErrorString()), longText.substr(0, 4096));
}

TEST(FbxStatus, CopyAssignAndCodeConstructor) {
    FbxStatus bare(FbxStatus::InvalidFile);
    EXPECT_EQ(bare.GetCode(), 7);
    EXPECT_STREQ(bare.GetErrorString(), "");  // no default text from the constructor

    FbxStatus a;
    a.SetCode(FbxStatus::UnknownError, "Out of disk space");
    FbxStatus b(a);
    EXPECT_EQ(b.GetCode(), 1);
    EXPECT_STREQ(b.GetErrorString(), "Out of disk space");
    FbxStatus c;
    c = a;
    EXPECT_STREQ(c.GetErrorString(), "Out of disk space");
    // The reference makes this a self-assignment without writing c = c, which compilers may warn
    // about. The text would be lost if the assignment dropped the old one before copying.
    FbxStatus& self = c;
    c = self;
    EXPECT_EQ(c.GetCode(), 1);
    EXPECT_STREQ(c.GetErrorString(), "Out of disk space");
}

// FbxVsnprintf takes a va_list, so this variadic wrapper builds one from plain arguments. The
// result is kept in a variable because va_end has to run before the return.
int Format(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FbxVsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

TEST(FbxStatus, VsnprintfTruncatesAndTerminates) {
    char buffer[8];
    // Eight bytes hold seven characters and the terminator. The result is the number of characters
    // stored, 7, where the standard vsnprintf would return the full length of 10.
    EXPECT_EQ(Format(buffer, sizeof buffer, "%s", "abcdefghij"), 7);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(Format(buffer, sizeof buffer, "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
    // Overwrites the '4' left by the previous call, so that a stray digit or terminator would be
    // noticed.
    buffer[0] = 'z';
    EXPECT_EQ(Format(buffer, 0, "%d", 42), 0);
    EXPECT_EQ(buffer[0], 'z');  // size 0 writes nothing
    const char* volatile nullFormat = nullptr;
    // A null format gives a count of 0, not a negative error value.
    EXPECT_EQ(Format(buffer, sizeof buffer, nullFormat), 0);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace orvan
