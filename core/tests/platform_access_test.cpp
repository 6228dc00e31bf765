// What the platform layer tells and refuses about other users' access: the
// "group and others" bits of a file's status, and the private folder and
// log file the kit keeps in the shared folder for temporary files. On
// Windows the same answers come from the discretionary access lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#include <aclapi.h>
#else
#include <sys/stat.h>
#endif

#include "core/file.h"
#include "core/platform/posix_log.h"
#include "core/platform/posix_module.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

// Lets every user of the machine write `path`.
bool GrantOthersWrite(const std::string& path) {
#if defined(_WIN32)
    std::wstring wide(path.begin(), path.end());
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    wchar_t everyone[] = L"EVERYONE";
    access.Trustee.ptstrName = everyone;
    PACL acl = nullptr;
    if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) return false;
    const DWORD result = SetNamedSecurityInfoW(&wide[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, acl, nullptr);
    LocalFree(acl);
    return result == ERROR_SUCCESS;
#else
    return chmod(path.c_str(), 0777) == 0;
#endif
}

class PlatformAccess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mScratch.Ok()); }
    testing::ScratchFolder mScratch;
};

TEST_F(PlatformAccess, StatusShowsWhenOtherUsersMayWrite) {
    const std::string path = mScratch.At("module");
    std::ofstream(path) << "x";
    FbxFileStatus status;
    ASSERT_TRUE(FbxFileGetStatus(&status, path.c_str()));
    EXPECT_EQ(status.permissions & 0022, 0u);
    EXPECT_NE(status.permissions & 0200, 0u);
    EXPECT_TRUE(status.isRegular);

    ASSERT_TRUE(GrantOthersWrite(path));
    ASSERT_TRUE(FbxFileGetStatus(&status, path.c_str()));
    EXPECT_NE(status.permissions & 0022, 0u);
}

TEST_F(PlatformAccess, PrivateFolderIsMadeForTheUserAloneAndAnOpenOneIsRefused) {
    const std::string folder = mScratch.At("private");
    ASSERT_TRUE(platform::FolderCreatePrivate(folder.c_str()));
    // Accepted again as it stands, and nobody else may enter it.
    EXPECT_TRUE(platform::FolderCreatePrivate(folder.c_str()));
    FbxFileStatus status;
    ASSERT_TRUE(FbxFileGetStatus(&status, folder.c_str()));
    EXPECT_TRUE(status.isFolder);
    EXPECT_EQ(status.permissions & 0077, 0u);

    std::FILE* log = platform::FileOpenLog((folder + "/kit.log").c_str(), true);
    ASSERT_NE(log, nullptr);
    EXPECT_GE(std::fputs("line\n", log), 0);
    std::fclose(log);
    ASSERT_TRUE(FbxFileGetStatus(&status, (folder + "/kit.log").c_str()));
    EXPECT_EQ(status.permissions & 0077, 0u);

    const std::string open = mScratch.At("open");
    ASSERT_TRUE(platform::FolderCreatePrivate(open.c_str()));
    ASSERT_TRUE(GrantOthersWrite(open));
    EXPECT_FALSE(platform::FolderCreatePrivate(open.c_str()));
    // Neither a file nor a path under one is a folder.
    EXPECT_FALSE(platform::FolderCreatePrivate((folder + "/kit.log").c_str()));
    EXPECT_FALSE(platform::FolderCreatePrivate((folder + "/kit.log/sub").c_str()));
}

TEST_F(PlatformAccess, LogFileIsAppendedToOrEmptied) {
    const std::string path = mScratch.At("kit.log");
    const struct {
        bool truncate;
        const char* after;
    } kSteps[] = {{false, "ab\n"}, {false, "ab\nab\n"}, {true, "ab\n"}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.after);
        std::FILE* log = platform::FileOpenLog(path.c_str(), step.truncate);
        ASSERT_NE(log, nullptr);
        EXPECT_GE(std::fputs("ab\n", log), 0);
        std::fclose(log);
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The log's bytes are written as given: no line-end translation.
        EXPECT_EQ(text, step.after);
    }
    EXPECT_EQ(platform::FileOpenLog(mScratch.At("missing/kit.log").c_str(), false), nullptr);
    EXPECT_EQ(platform::FileOpenLog(mScratch.Path().c_str(), false), nullptr);
}

// A bare name would be searched for in the system's folders (and, on
// Windows, the current one); only a path is loaded.
TEST(PlatformModules, OnlyAPathIsLoaded) {
#if defined(_WIN32)
    const char* const kBare[] = {"kernel32.dll", "KERNEL32"};
#else
    const char* const kBare[] = {"libc.so.6", "libm.so.6"};
#endif
    for (const char* name : kBare) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::ModuleLoad(name), nullptr);
    }
    EXPECT_EQ(platform::ModuleLoad(nullptr), nullptr);

    const char* module = std::getenv("ORVAN_MODULE");
    ASSERT_NE(module, nullptr);
    void* handle = platform::ModuleLoad(module);
    ASSERT_NE(handle, nullptr) << platform::ModuleError();
    EXPECT_EQ(platform::ModuleSymbol(handle, "OrvanFbxExporter_NoSuchFunction"), nullptr);
    EXPECT_TRUE(platform::ModuleUnload(handle));
}

}  // namespace
}  // namespace orvan
