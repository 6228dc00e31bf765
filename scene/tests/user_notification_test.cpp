/*
 * Checks how user notifications are collected, sent to a message emitter and written to a log file
 * in a private folder. The fixture installs hooks that lead from a manager pointer to a
 * FakeManager, whose emitter passes messages to Record, which stores them in mSeen. Tests add
 * entries and details, output them, and compare mSeen or the file read back after the notification
 * is closed or destroyed. The log folder lies inside a scratch folder, so links and odd names can
 * be tried there. A notification needs Initialize before it has entries, and CreateForManager
 * returns one that is ready for use.
 */
#include "scene/user_notification.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/path.h"
#include "scene/log_sinks.h"
#include "scene/message.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

std::string ReadNotificationFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Stands in for the manager: an emitter and the notification slot.
struct FakeManager {
    FbxMessageEmitter mEmitter;
    FbxUserNotification* mNotification = nullptr;
};

// These two casts undo each other. The pointer never refers to a real manager, so it may only be
// carried around and turned back by the hooks, not used as an FbxManager.
FakeManager* Fake(FbxManager* manager) { return reinterpret_cast<FakeManager*>(manager); }
FbxManager* AsManager(FakeManager& fake) { return reinterpret_cast<FbxManager*>(&fake); }

/// What reached the emitter: each message's kind and raw text.
struct Seen {
    std::vector<std::string> mKinds;
    std::vector<std::string> mTexts;
};

// The user pointer is the Seen registered in SetUp. Texts are copied into strings, so they outlast
// the message.
int Record(FbxMessage* message, void* user) {
    auto& seen = *static_cast<Seen*>(user);
    FbxString kind, text;
    message->GetAttribute("FbxMessageClass", kind);
    message->GetAttribute("FbxLogMsgRawMessage", text);
    seen.mKinds.push_back(kind.Buffer());
    seen.mTexts.push_back(text.Buffer());
    return 0;
}

/// A fake manager with hooks installed, a recording sink on its emitter and
/// the folder for temporary files moved into a scratch folder.
class UserNotificationTest : public ::testing::Test {
protected:
    // The temporary folder is moved before a notification exists, so that its log lands in the
    // scratch folder. The trailing slash is added here because the scratch path is joined as a
    // plain string.
    void SetUp() override {
        ASSERT_TRUE(mScratch.Ok());
        FbxPathSetTempFolder((mScratch.Path() + "/").c_str());
        // The lambdas capture nothing and find the fixture's state through the manager pointer
        // alone.
        const FbxUserNotificationManagerHooks hooks{
            [](FbxManager* m) { return &Fake(m)->mEmitter; },
            [](FbxManager* m) { return Fake(m)->mNotification; },
            [](FbxManager* m, FbxUserNotification* n) { Fake(m)->mNotification = n; }};
        FbxUserNotificationSetManagerHooks(&hooks);
        mRecorder.SetCallback(&Record, &mSeen);
        EXPECT_GE(mManager.mEmitter.AddSink(&mRecorder), 0);
    }
    // The order matters: destroying the notification goes through the hooks, so they are cleared
    // afterwards. The recorder leaves the emitter before both are destroyed as members, which
    // keeps the emitter from holding a dead sink.
    void TearDown() override {
        FbxUserNotification::DestroyForManager(AsManager(mManager));
        mManager.mEmitter.RemoveSink(&mRecorder);
        FbxUserNotificationSetManagerHooks(nullptr);
        FbxPathSetTempFolder(nullptr);
    }
    // The folder name ends in the effective user id, for example "orvan-fbx-1000" for user 1000.
    // The fixture only builds the path; it does not create the folder.
    std::string LogFolder() const { return mScratch.At("orvan-fbx-" + std::to_string(geteuid())); }

    testing::ScratchFolder mScratch;
    FakeManager mManager;
    FbxLogCallbackSink mRecorder;
    Seen mSeen;
};

TEST_F(UserNotificationTest, LogLinesWithPaddedLevels) {
    FbxUserNotification* notification =
        FbxUserNotification::CreateForManager(AsManager(mManager), "notify.log", "Opening");
    ASSERT_NE(notification, nullptr);
    // A manager keeps one notification: the second call returns the first one and drops its own
    // file name and opening text. That is why mSeen holds just "Opening" below.
    EXPECT_EQ(FbxUserNotification::CreateForManager(AsManager(mManager), "other.log", "x"), notification);
    ASSERT_EQ(mSeen.mTexts, std::vector<std::string>{"Opening"});
    EXPECT_EQ(mSeen.mKinds[0], "FbxLogMsg:Info");

    notification->Log(0, -1);  // no entry has an occurrence yet
    EXPECT_EQ(mSeen.mTexts.size(), 1u);

    EXPECT_EQ(notification->AddDetail(2, "Node1"), 0);
    notification->Log(1, -1);
    EXPECT_EQ(notification->AddEntry(100, "Zero", "level zero", 0), 100);
    EXPECT_EQ(notification->AddEntry(101, "Info", "level four", 4), 101);
    notification->AddDetail(100, "z");
    notification->AddDetail(101, "i");
    // The second argument counts the entries that have details, from 0. Entry 2 came first, so 1
    // means entry 100 and 2 means entry 101.
    notification->Log(1, 1);
    notification->Log(1, 2);
    notification->Log(1, 3);  // beyond the occurrences: nothing
    // Level words are padded to seven characters, the length of WARNING, so that the closing
    // brackets line up. Level 0 comes out as an error and level 4 as information.
    const std::vector<std::string> expectedTexts = {
        "Opening",
        "[WARNING] BindPose - Incomplete BindPose [nodes parents] - The following parent and/or ancestor node(s) "
        "is/are not part of the BindPose definition. Node1",
        "[ERROR  ] Zero - level zero z",
        "[INFO   ] Info - level four i",
    };
    EXPECT_EQ(mSeen.mTexts, expectedTexts);
    EXPECT_EQ(mSeen.mKinds,
              (std::vector<std::string>{"FbxLogMsg:Info", "FbxLogMsg:Warning", "FbxLogMsg:Error", "FbxLogMsg:Info"}));

    // TearDown makes this call once more, so it has to cope with an empty slot.
    FbxUserNotification::DestroyForManager(AsManager(mManager));
    EXPECT_EQ(mManager.mNotification, nullptr);
    EXPECT_EQ(mManager.mEmitter.GetSinkCount(), 1);  // only the recorder is left

    const std::string log = ReadNotificationFile(LogFolder() + "/notify.log");
    // The line in the file has something in front of ": LOG: ", which is left out of the
    // comparison.
    EXPECT_NE(log.find(": LOG: [WARNING] BindPose - Incomplete BindPose [nodes parents] - "), std::string::npos)
        << log;
    EXPECT_EQ(log.find("other.log"), std::string::npos);
}

// Uses a notification on the stack, outside the manager's slot, so Initialize and Close are called
// by hand. An entry count of -1 marks the time before the first and after the second.
TEST_F(UserNotificationTest, EntriesAndOccurrences) {
    FbxUserNotification notification(AsManager(mManager), "", "");
    EXPECT_EQ(notification.GetNbEntries(), -1);
    // Starts as a non-null dummy that is never dereferenced, so the test can tell that GetDetail
    // really wrote null.
    FbxUserNotificationEntry* none = reinterpret_cast<FbxUserNotificationEntry*>(1);
    EXPECT_EQ(notification.GetDetail(0, none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(notification.Output());
    notification.Initialize();
    ASSERT_EQ(notification.GetNbEntries(), 8);
    // Position and id differ at the end: position 6 holds entry 7 and position 7 holds entry 6.
    const int order[] = {0, 1, 2, 3, 4, 5, 7, 6};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(notification.GetEntryAt(i), notification.GetEntry(order[i])) << i;
    EXPECT_STREQ(notification.GetEntry(6)->GetSummary().Buffer(), "Embed Media:");

    // An id already in use is returned as if added, but the existing entry keeps its text.
    EXPECT_EQ(notification.AddEntry(3, "New", "replaced?", 4), 3);
    EXPECT_STREQ(notification.GetEntry(3)->GetSummary().Buffer(), "BindPose - Incomplete BindPose [link nodes]");

    // Adding the same text again returns 1 instead of 0, yet the entry still holds a single
    // detail. Unknown ids give -1.
    EXPECT_EQ(notification.AddDetail(6, "tex.png"), 0);
    EXPECT_EQ(notification.AddDetail(6, "tex.png"), 1);
    EXPECT_EQ(notification.AddDetail(-1, "x"), -1);
    EXPECT_EQ(notification.AddDetail(99, "x"), -1);
    EXPECT_EQ(notification.GetEntry(6)->GetDetailsCount(), 1);
    FbxUserNotificationEntry* entry = nullptr;
    EXPECT_EQ(notification.GetDetail(0, entry), 0);
    EXPECT_EQ(entry, notification.GetEntry(6));
    // With one detail held, indices past it give negative results, and these differ by index.
    EXPECT_EQ(notification.GetDetail(1, entry), -1);
    EXPECT_EQ(notification.GetDetail(2, entry), -2);
    EXPECT_TRUE(notification.Output(1, -1, true));
    EXPECT_FALSE(notification.Output(1, 2, true));
    EXPECT_FALSE(notification.Output(2, -1, true));

    // The filter finds two warnings, one with a detail and one without. Stepping past the end
    // gives null, one step back gives an entry again, and stepping off the front ends the
    // iteration for both directions.
    FbxUserNotificationFilteredList list(&notification, FbxUserNotificationEntry::kWarning, 1, false);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetFirst()->GetDetail(0)->Buffer(), "tex.png");
    EXPECT_EQ(list.GetNext()->GetDetailsCount(), 0);
    EXPECT_EQ(list.GetNext(), nullptr);
    EXPECT_NE(list.GetPrevious(), nullptr);
    EXPECT_EQ(list.GetPrevious(), nullptr);
    EXPECT_EQ(list.GetNext(), nullptr);  // iteration ended
    EXPECT_TRUE(notification.OutputList(list, true));
    FbxUserNotificationFilteredList errors(&notification, FbxUserNotificationEntry::kError, 0, false);
    EXPECT_EQ(errors.GetCount(), 0);
    EXPECT_FALSE(notification.OutputList(errors, true));

    notification.ClearDetails();
    EXPECT_EQ(notification.GetNbDetails(), 0);
    notification.Close();
    EXPECT_EQ(notification.GetNbEntries(), -1);
    EXPECT_EQ(mSeen.mTexts.size(), 0u);  // no log file name: nothing emitted
}

// Uses lstat rather than stat, so a link would be reported as a link and fail the type checks. The
// mask 0777 leaves just the permission bits to compare.
TEST_F(UserNotificationTest, LogFileIsPrivateAndNeverFollowedThroughALink) {
    FbxUserNotification notification(AsManager(mManager), "private.log", "start");
    notification.Initialize();
    notification.Close();
    struct stat info;
    ASSERT_EQ(lstat(LogFolder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat((LogFolder() + "/private.log").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted at the log's path is neither followed nor replaced.
    const std::string target = mScratch.At("target.txt");
    {
        std::ofstream out(target);
        out << "keep";
    }
    // The first notification has already created the log folder, which this link needs.
    ASSERT_EQ(symlink(target.c_str(), (LogFolder() + "/planted.log").c_str()), 0);
    FbxUserNotification planted(AsManager(mManager), "planted.log", "start");
    planted.Initialize();
    // Gives the log something to write, so that following the link would change "keep".
    planted.AddDetail(0, "x");
    planted.Log(1, -1);
    planted.Close();
    EXPECT_EQ(ReadNotificationFile(target), "keep");

    // Names that would leave the folder give no log file at all.
    FbxUserNotification escaping(AsManager(mManager), "../escaped.log", "start");
    escaping.Initialize();
    escaping.Close();
    EXPECT_FALSE(FbxPathFileExists(mScratch.At("escaped.log").c_str()));
}

// Here the folder itself is a link. Its target has mode 0700, so the permissions alone would not
// give it away. Without a log file the opening text is not emitted either.
TEST_F(UserNotificationTest, LinkedLogFolderIsRefused) {
    const std::string elsewhere = mScratch.At("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), LogFolder().c_str()), 0);
    FbxUserNotification notification(AsManager(mManager), "n.log", "start");
    notification.Initialize();
    notification.Close();
    EXPECT_FALSE(FbxPathFileExists((elsewhere + "/n.log").c_str()));
    EXPECT_EQ(mSeen.mTexts.size(), 0u);
}

// Runs without the fixture and so without hooks, which the fixture's TearDown also clears. The
// address of an int serves as a non-null manager, so the null result comes from the missing hooks.
TEST(UserNotificationHooks, WithoutManagerHooksNothingIsKept) {
    int fake = 0;
    EXPECT_EQ(FbxUserNotification::CreateForManager(reinterpret_cast<FbxManager*>(&fake), "", ""), nullptr);
}

}  // namespace
}  // namespace orvan
