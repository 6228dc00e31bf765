/*
 * Checks log messages from creation to written line. The factories store a message's text and
 * details as named attributes, FormatText turns them into output by way of an optional translation
 * table, and the sinks add a time stamp and a level tag. Tags live in a process-wide table, so
 * tests that register them must take them back before the next test runs. The emitter tests cover
 * its ownership of messages and its calls to sinks, from one thread and from several. Counting
 * allocators show that failures and clean-up leave no memory behind.
 */
#include "scene/message.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "io/status.h"
#include "scene/localization.h"
#include "scene/log_sinks.h"
#include "testing/comma_locale.h"
#include "testing/counting_alloc.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

std::string ReadAll(const std::string& path) {
    // Binary mode keeps "\r\n" as two bytes, which the size checks rely on. A file that can't be
    // opened reads as "", the same as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// True when `text` starts with a time stamp "YYYY-MM-DD HH:MM:SS".
bool StartsWithStamp(const std::string& text) {
    // In the shape 'd' stands for one digit and other characters for themselves. Only the form is
    // checked, so a month of "99" would pass.
    const char* shape = "dddd-dd-dd dd:dd:dd";
    if (text.size() < 19) return false;
    // The cast to unsigned char matters because isdigit is undefined for negative values, which a
    // plain char can hold.
    for (size_t i = 0; i < 19; ++i)
        if (shape[i] == 'd' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
    return true;
}

/// Splits after every line feed.
std::vector<std::string> Lines(const std::string& text) {
    // Each piece keeps its line feed, and text after the last feed becomes a piece of its own:
    // "a\nb" gives "a\n" and "b", "a\n" gives one piece and "" gives none.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end + 1 - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

/// Registers the kit's level tags for one test.
class KitTags {
public:
    // ASSERT macros return from the function and so can't be used in a constructor; a failure here
    // is recorded and the test goes on. The destructor also runs when a later ASSERT leaves the
    // test early, so the tags don't reach the next test.
    KitTags() { EXPECT_TRUE(FbxLogMsgRegisterKitTags()); }
    ~KitTags() { FbxLogMsgUnregisterKitTags(); }
};

TEST(Message, KindsAndAttributes) {
    FbxLogMsg* warning = FbxLogMsg::CreateWarning("first", "id");
    ASSERT_NE(warning, nullptr);
    // A message answers to its class, to "class:kind" and to the kind alone, while GetClassName
    // gives only the part before the colon.
    EXPECT_TRUE(warning->IsA("FbxLogMsg"));
    EXPECT_TRUE(warning->IsA("FbxLogMsg:Warning"));
    EXPECT_TRUE(warning->IsA("Warning"));
    EXPECT_FALSE(warning->IsA("FbxLogMsg:Error"));
    EXPECT_STREQ(warning->GetClassName(), "FbxLogMsg");

    // An attribute keeps its first value: setting the name again reports success, yet the text
    // read back is still "first".
    EXPECT_TRUE(warning->SetAttribute("FbxLogMsgRawMessage", "second"));
    FbxString text("untouched");
    EXPECT_TRUE(warning->GetAttribute("FbxLogMsgRawMessage", text));
    EXPECT_STREQ(text.Buffer(), "first");
    // The text is reset so that the next check can show that a failed lookup leaves the caller's
    // string alone.
    text = "untouched";
    EXPECT_FALSE(warning->GetAttribute("absent", text));
    EXPECT_STREQ(text.Buffer(), "untouched");

    // Zero bytes at both ends show that the stored length counts, not a terminator: read as a C
    // string, this block would be empty.
    const unsigned char raw[] = {0, 1, 2, 0xFF, 0};
    EXPECT_TRUE(warning->SetAttribute("raw", raw, sizeof(raw)));
    void* block = nullptr;
    size_t size = 0;
    ASSERT_TRUE(warning->GetAttributeBytes("raw", block, size));
    ASSERT_EQ(size, sizeof(raw));
    EXPECT_EQ(memcmp(block, raw, size), 0);
    // The caller owns the block that GetAttributeBytes hands out and must free it; the message is
    // still alive here.
    FbxFree(block);
    warning->Destroy();

    // The locale stays in force to the end of the test. A number written as text with the locale's
    // comma, "0,25", could come back as 0, so the value must survive the trip. 0.25 is exact in
    // binary, which allows the plain equality below.
    const testing::ScopedCommaLocale comma;
    FbxLogMsg* progress = FbxLogMsg::CreateProgress("p", 0.25, nullptr);
    ASSERT_NE(progress, nullptr);
    double value = 0;
    EXPECT_TRUE(progress->GetAttributeDouble("progress", value));
    EXPECT_EQ(value, 0.25);
    progress->Destroy();

    FbxLogMsg* plugin = FbxLogMsg::CreatePluginError("p", 42, "");
    ASSERT_NE(plugin, nullptr);
    int32_t code = 0;
    EXPECT_TRUE(plugin->GetAttributeInt("FbxLogMsgMessageCode", code));
    EXPECT_EQ(code, 42);
    plugin->SetAttribute("flag", "true");
    bool flag = false;
    EXPECT_TRUE(plugin->GetAttributeBool("flag", flag));
    EXPECT_TRUE(flag);
    plugin->Destroy();

    FbxStatus status;
    status.SetCode(FbxStatus::InvalidFile, "broken %s", "file");
    FbxLogMsg* fromStatus = FbxLogMsg::CreateErrorFromStatus(status, "");
    ASSERT_NE(fromStatus, nullptr);
    EXPECT_TRUE(fromStatus->GetAttribute("FbxLogMsgRawMessage", text));
    EXPECT_STREQ(text.Buffer(), "broken file");
    fromStatus->Destroy();
}

TEST(Message, CreationFailsCleanly) {
    // Round n refuses the n-th allocation, with a fresh counter each time. If creation needs
    // three, rounds 1 to 3 must return null with nothing left allocated, and round 4 meets no
    // refusal, succeeds and ends the loop.
    for (long n = 1;; ++n) {
        testing::CountingAllocator counter;
        counter.FailAt(n);
        FbxLogMsg* message = FbxLogMsg::CreateError("text", "id");
        if (!counter.Injected()) {
            ASSERT_NE(message, nullptr);
            message->Destroy();
            EXPECT_EQ(counter.Live(), 0);
            break;
        }
        EXPECT_EQ(message, nullptr) << "request " << n;
        EXPECT_EQ(counter.Live(), 0) << "request " << n;
    }
}

TEST(LogMsgFormat, TemplatesPlaceholdersAndCuts) {
    FbxLocalizationTable* table = FbxLocalizationTable::Create("fr");
    ASSERT_NE(table, nullptr);
    // The first entry is found by message id, the other two by their source text.
    table->AddEntry("greet", "", "Bonjour {who}");
    table->AddEntry("", "World", "Monde");
    table->AddEntry("", "Plain raw", "Texte brut");

    // With the table, id "greet" selects "Bonjour {who}", then the value "World" is itself
    // translated, giving "Bonjour Monde". An unknown id falls back to the raw text as key. Without
    // a match, "{nobody}" stays as written; a backslash before a brace is dropped and keeps the
    // placeholder from being filled.
    const struct {
        const char* raw;
        const char* id;
        const FbxLocalizationTable* table;
        const char* expected;
        bool result;
    } kCases[] = {
        {"Hello {who}!", "", nullptr, "Hello World!", true},
        {"Hello {nobody}!", "", nullptr, "Hello {nobody}!", true},
        {"Hello \\{who}!", "", nullptr, "Hello {who}!", true},
        {"Open { brace", "", nullptr, "Open { brace", true},
        {"Hello {who}", "greet", table, "Bonjour Monde", true},
        {"Plain raw", "unknown", table, "Texte brut", true},
        {"", "", nullptr, "", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.raw);
        FbxLogMsg* message = FbxLogMsg::CreateInfo(c.raw, c.id);
        ASSERT_NE(message, nullptr);
        message->SetAttribute("who", "World");
        // The "junk" shows that a false result for an empty message still clears the buffer.
        char buffer[64] = "junk";
        EXPECT_EQ(message->FormatText(buffer, sizeof(buffer), c.table), c.result);
        EXPECT_STREQ(buffer, c.expected);
        message->Destroy();
    }
    table->Destroy();

    // Text that doesn't fit is cut, not dropped: 1024 bytes take 1023 characters and the
    // terminator, and the false result reports the cut.
    const std::string longText(2000, 'x');
    FbxLogMsg* message = FbxLogMsg::CreateInfo(longText.c_str(), "");
    ASSERT_NE(message, nullptr);
    char buffer[1024];
    EXPECT_FALSE(message->FormatText(buffer, sizeof(buffer), nullptr));
    EXPECT_EQ(std::string(buffer), longText.substr(0, 1023));
    EXPECT_FALSE(message->FormatText(nullptr, 10, nullptr));
    EXPECT_FALSE(message->FormatText(buffer, 0, nullptr));
    message->Destroy();
}

TEST(LogMsgTags, TableOfTags) {
    FbxLogMsg* memory = FbxLogMsg::CreateInsufficientMemory("m", "");
    FbxLogMsg* error = FbxLogMsg::CreateError("e", "");
    ASSERT_TRUE(memory && error);
    // "LOG" is the fallback for a kind without a tag. The insufficient-memory kind keeps it below
    // even while the kit's tags are registered.
    EXPECT_STREQ(error->GetLevelTag(), "LOG");
    {
        KitTags tags;
        EXPECT_STREQ(memory->GetLevelTag(), "LOG");
        EXPECT_STREQ(error->GetLevelTag(), "ERROR");
        // Registering a kind again replaces its tag, and taking back the kit's tags removes the
        // replacement too, so the error returns to "LOG" after the block.
        EXPECT_TRUE(FbxLogMsgRegisterTag("FbxLogMsg:Error", "OOPS"));
        EXPECT_STREQ(error->GetLevelTag(), "OOPS");
    }
    EXPECT_STREQ(error->GetLevelTag(), "LOG");
    memory->Destroy();
    error->Destroy();
}

// Taking tags back needs no memory: a refused allocation there would leave a
// tag, and the process-wide table, registered for good.
TEST(LogMsgTags, UnregisteringNeedsNoMemory) {
    // The message is created before the counter, so Live() below counts only the tag table and can
    // reach 0 while the message still exists.
    FbxLogMsg* error = FbxLogMsg::CreateError("e", "");
    ASSERT_TRUE(error);
    testing::CountingAllocator counter;
    ASSERT_TRUE(FbxLogMsgRegisterKitTags());
    ASSERT_TRUE(FbxLogMsgRegisterTag("Host:Kind", "HOST"));
    ASSERT_GT(counter.Live(), 0);
    EXPECT_STREQ(error->GetLevelTag(), "ERROR");
    const long before = counter.Requests();
    counter.FailAt(1);
    FbxLogMsgUnregisterTag("Host:Kind");
    FbxLogMsgUnregisterKitTags();
    EXPECT_EQ(counter.Requests(), before);
    EXPECT_EQ(counter.Live(), 0);
    EXPECT_STREQ(error->GetLevelTag(), "LOG");
    counter.FailAt(0);
    error->Destroy();
}

TEST(LogSinks, ConsoleLine) {
    KitTags tags;
    FbxLogConsoleSink sink;
    FbxLogMsg* error = FbxLogMsg::CreateError("text", "");
    // The sinks go by the class name, not by the C++ type: "Other:Error" prints nothing, while a
    // plain FbxMessage named "FbxLogMsg:Warning" prints its raw text. Four calls therefore give
    // two lines.
    FbxMessage* other = FbxMessage::Create("Other:Error");
    FbxMessage* plain = FbxMessage::Create("FbxLogMsg:Warning");
    ASSERT_TRUE(error && other && plain);
    plain->SetAttribute("FbxLogMsgRawMessage", "plain");
    ::testing::internal::CaptureStderr();
    sink.Handle(error);
    sink.Handle(other);
    sink.Handle(plain);
    sink.Handle(nullptr);
    const std::string out = ::testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_TRUE(StartsWithStamp(lines[0]) && StartsWithStamp(lines[1])) << out;
    EXPECT_EQ(lines[0].substr(19), ": ERROR: text\n");
    EXPECT_EQ(lines[1].substr(19), ": WARNING: plain\n");
    error->Destroy();
    other->Destroy();
    plain->Destroy();
}

TEST(LogSinks, FileLineUsesCrLfAndLiteralLineBreaks) {
    KitTags tags;
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string path = scratch.At("log.txt");
    FbxLogFileSink sink;
    ASSERT_TRUE(sink.Open(path.c_str(), true));
    // The C++ literal holds a backslash and the letter n, not a line feed. The sink writes that
    // pair as CR LF, and the second line gets no stamp: 19 + 15 = 34 bytes in all.
    FbxLogMsg* error = FbxLogMsg::CreateError("a\\nb", "");
    FbxMessage* other = FbxMessage::Create("Other");
    ASSERT_TRUE(error && other);
    sink.Handle(error);
    sink.Handle(other);
    sink.Close();
    sink.Handle(error);  // closed: ignored
    const std::string bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 19u + std::string(": ERROR: a\r\nb\r\n").size()) << bytes;
    EXPECT_EQ(bytes.substr(19), ": ERROR: a\r\nb\r\n");

    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Appending keeps the line; truncating empties the file.
    ASSERT_TRUE(sink.Open(path.c_str(), false));
    sink.Handle(error);
    sink.Close();
    // The stamps may differ between the two lines but have a fixed length, so comparing sizes is
    // enough.
    EXPECT_EQ(ReadAll(path).size(), 2 * bytes.size());
    ASSERT_TRUE(sink.Open(path.c_str(), true));
    sink.Close();
    EXPECT_EQ(ReadAll(path), "");
    error->Destroy();
    other->Destroy();
}

TEST(LogSinks, FileSinkNeverFollowsASymbolicLink) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string target = scratch.At("target.txt");
    {
        std::ofstream out(target);
        out << "keep";
    }
    const std::string link = scratch.At("log.txt");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    FbxLogFileSink sink;
    EXPECT_FALSE(sink.Open(link.c_str(), true));
    EXPECT_FALSE(sink.Open(link.c_str(), false));
    EXPECT_FALSE(sink.IsOpen());
    EXPECT_EQ(ReadAll(target), "keep");
    EXPECT_FALSE(sink.Open((target + "/under-a-file").c_str(), false));
}

int CountCalls(FbxMessage*, void* user) {
    ++*static_cast<int*>(user);
    // A value other than 0 tells the callback's result apart from the 0 that a sink without a
    // callback returns.
    return 7;
}

TEST(MessageEmitter, OwnsEmittedMessagesAndDispatchesInOrder) {
    testing::CountingAllocator counter;
    {
        FbxMessageEmitter emitter;
        // Taken after the emitter is built, so its own memory is left out. A message that no sink
        // hears must still be destroyed by Emit.
        const long base = counter.Live();
        emitter.Emit(FbxLogMsg::CreateInfo("nobody listens", ""));
        emitter.Emit(nullptr);
        EXPECT_EQ(counter.Live(), base);

        int calls = 0;
        FbxLogCallbackSink sink;
        EXPECT_EQ(sink.Handle(nullptr), 0);
        sink.SetCallback(&CountCalls, &calls);
        EXPECT_EQ(sink.Handle(nullptr), 7);
        calls = 0;
        EXPECT_TRUE(emitter.AddSink(&sink));
        // A sink added twice is called twice per message, and each RemoveSink takes out one entry.
        // Both must go before the block ends, since the sink is declared after the emitter and is
        // destroyed first.
        EXPECT_TRUE(emitter.AddSink(&sink));
        EXPECT_FALSE(emitter.AddSink(nullptr));
        EXPECT_EQ(emitter.GetSinkCount(), 2);
        EXPECT_EQ(emitter.GetSink(2), nullptr);
        emitter.Emit(FbxMessage::Create("Any"));
        EXPECT_EQ(calls, 2);
        EXPECT_TRUE(emitter.RemoveSink(&sink));
        EXPECT_EQ(emitter.GetSinkCount(), 1);
        EXPECT_TRUE(emitter.RemoveSink(&sink));
        EXPECT_FALSE(emitter.RemoveSink(&sink));
    }
    EXPECT_EQ(counter.Live(), 0);
}

TEST(MessageEmitter, ThreadsKeepWholeLines) {
    KitTags tags;
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string path = scratch.At("threads.log");
    FbxLogFileSink sink;
    ASSERT_TRUE(sink.Open(path.c_str(), true));
    FbxMessageEmitter emitter;
    ASSERT_TRUE(emitter.AddSink(&sink));
    constexpr int kThreads = 6, kLines = 150;
    const std::string text(300, 'q');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kLines; ++i) emitter.Emit(FbxLogMsg::CreateWarning(text.c_str(), ""));
        });
    for (auto& thread : threads) thread.join();
    // The threads have been joined by now, so no Emit can still be using the sink when it is
    // removed and closed.
    emitter.RemoveSink(&sink);
    sink.Close();
    const std::vector<std::string> lines = Lines(ReadAll(path));
    // Writes that mixed would break a stamp or this tail, and lost lines would show in the count,
    // which must be 6 * 150 = 900.
    const std::string rest = ": WARNING: " + text + "\r\n";
    int count = 0;
    for (const std::string& line : lines) {
        ++count;
        EXPECT_TRUE(StartsWithStamp(line) && line.substr(19) == rest) << line;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace orvan
