// Saves that fail the way disks fail, as a host meets them: a file-size
// limit reached inside each section of the file in turn, a path under a regular
// file, an output folder that went away, a file name taken by a folder.
// Every such save must answer false with nothing printed but the version
// line, leave the file a good save left under its name byte for byte, and
// the next save to a good path must give the whole file. The
// module runs in a forked child, which alone carries the limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "interface/tests/host_scene.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/fbx_binary_reader.h"
#include "testing/scratch_folder.h"

#if !defined(_WIN32)

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

using orvan::testing::HostApi;

const char kDiskVersionLine[] = "FBX file format version 7.4.0\n\n";

// Runs `body` in a child that loaded the module; answers what the body
// reported (its text), or why the child did not finish.
std::string InChild(const std::function<std::string(const HostApi&)>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        HostApi api;
        void* module = nullptr;
        std::string report = orvan::testing::LoadHostApi(std::getenv("ORVAN_MODULE"), api, module)
                                 ? body(api)
                                 : "the module did not load";
        std::fflush(nullptr);
        if (write(pipeFds[1], report.data(), report.size()) < 0) _exit(3);
        _exit(0);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += "\nthe child ended with status " + std::to_string(status);
    return report;
}

// One save with standard output captured through a pipe (a file would fall
// under the size limit too).
bool CapturedSave(const HostApi& api, const std::string& path, int format, std::string& out) {
    std::fflush(stdout);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    const int kept = dup(1);
    dup2(pipeFds[1], 1);
    close(pipeFds[1]);
    const bool saved = api.Save(path.c_str(), format);
    std::fflush(stdout);
    dup2(kept, 1);
    close(kept);
    out.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    return saved;
}

// Whether `path` holds a whole file of the format, as long as the reference.
std::string WholeFileFault(const std::string& path, int format, size_t referenceSize) {
    const std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(path);
    // The ASCII file's time fields may take a digit more or less.
    const bool ascii = format == 1 || format == 4;
    const size_t slack = ascii ? 4 : 0;
    if (bytes.size() + slack < referenceSize || bytes.size() > referenceSize + slack)
        return "size " + std::to_string(bytes.size()) + " instead of " + std::to_string(referenceSize);
    std::string error;
    if (format == 0 || format == 3) {
        orvan::testing::FbxBinaryFile file;
        if (format == 0 && !orvan::testing::ReadFbxBinary(bytes, file, error)) return "not a whole file: " + error;
    } else if (ascii) {
        orvan::testing::FbxAsciiOutline outline;
        if (!orvan::testing::CheckFbxAscii(std::string(bytes.begin(), bytes.end()), outline, error))
            return "not a whole file: " + error;
    }
    return "";
}

// After a failed save: the next one to a good path succeeds with the whole
// file and only the version line.
std::string NextSaveFault(const HostApi& api, const std::string& good, int format, size_t referenceSize) {
    std::remove(good.c_str());
    std::string out;
    if (!CapturedSave(api, good, format, out)) return "the next good save failed";
    if (out != kDiskVersionLine) return "the next good save printed \"" + out + "\"";
    return WholeFileFault(good, format, referenceSize);
}

struct Section {
    std::string name;
    size_t start, end;
};

// The top-level sections of a written file with their byte ranges: the binary
// reader's records, or the ASCII file's top-level fields; the footer or the
// tail after the last one counts as a section too.
std::vector<Section> SectionsOf(const std::vector<uint8_t>& bytes, int format) {
    std::vector<Section> sections;
    if (format == 0) {
        orvan::testing::FbxBinaryFile file;
        std::string error;
        if (!orvan::testing::ReadFbxBinary(bytes, file, error) || file.sections.empty()) return sections;
        sections.push_back({"header", 0, file.sections[0].records.empty() ? bytes.size()
                                                                       : file.sections[0].records[0].start});
        for (const auto& record : file.sections[0].records) sections.push_back({record.name, record.start, record.end});
        sections.push_back({"footer", sections.back().end, bytes.size()});
    } else {
        const std::string text(bytes.begin(), bytes.end());
        size_t lineStart = 0;
        sections.push_back({"comments", 0, 0});
        while (lineStart < text.size()) {
            size_t lineEnd = text.find('\n', lineStart);
            if (lineEnd == std::string::npos) lineEnd = text.size();
            const char first = text[lineStart];
            const size_t colon = text.find(':', lineStart);
            if (((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) && colon < lineEnd) {
                sections.back().end = lineStart;
                sections.push_back({text.substr(lineStart, colon - lineStart), lineStart, 0});
            }
            lineStart = lineEnd + 1;
        }
        sections.back().end = bytes.size();
    }
    return sections;
}

class DiskFailure : public ::testing::Test {
protected:
    orvan::testing::ScratchFolder mFolder;
};

// The size limit falls at the start, in the middle and at the end of every
// section of the file in turn, and one byte short of the whole file.
TEST_F(DiskFailure, TheFileSizeLimitInEachSectionOfTheFile) {
    ASSERT_TRUE(mFolder.Ok());
    const std::string dir = mFolder.Path();
    const std::string report = InChild([&](const HostApi& api) {
        std::string faults;
        api.Create();
        orvan::testing::HostKept kept;
        const std::string built = orvan::testing::BuildHostScene(api, kept);
        if (!built.empty()) return "the scene failed at " + built;
        std::signal(SIGXFSZ, SIG_IGN);  // else the first write past the limit ends the child
        rlimit unlimited {};
        getrlimit(RLIMIT_FSIZE, &unlimited);
        int rows = 0;
        std::string sectionNames;
        for (int format : {0, 1, 2}) {
            const std::string reference = dir + "/ref" + std::to_string(format) + ".fbx";  // as long as good.fbx: the name is in the file
            std::string out;
            if (!CapturedSave(api, reference, format, out)) return std::string("the reference save failed");
            const std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(reference);
            std::vector<Section> sections;
            if (format == 2) {
                // Encrypted: no readable layout, so eighths of the file.
                for (size_t k = 0; k < 8; ++k)
                    sections.push_back({"eighth " + std::to_string(k), bytes.size() * k / 8, bytes.size() * (k + 1) / 8});
            } else {
                sections = SectionsOf(bytes, format);
            }
            if (sections.size() < 3) faults += "format " + std::to_string(format) + ": no sections found\n";
            // Every limited save goes over a good file of its own name,
            // which must stay byte for byte, with no other name beside it.
            const std::string path = dir + "/lmtd.fbx";
            if (!CapturedSave(api, path, format, out)) return std::string("the first save of lmtd.fbx failed");
            std::vector<uint8_t> previous = orvan::testing::ReadFileBytes(path);
            for (const Section& section : sections) {
                sectionNames += section.name + ";";
                std::vector<size_t> limits = {section.start, (section.start + section.end) / 2};
                if (section.end > section.start + 1) limits.push_back(section.end - 1);
                if (&section == &sections.back()) limits.push_back(bytes.size() - 1);
                for (size_t limit : limits) {
                    // The ASCII file's time fields may make it a byte or two
                    // shorter than the reference.
                    if (format == 1 && limit + 8 > bytes.size()) limit = bytes.size() - 8;
                    ++rows;
                    const std::string where = "format " + std::to_string(format) + ", " + section.name + ", limit " +
                                              std::to_string(limit) + ": ";
                    const std::vector<std::string> names = mFolder.Names();
                    rlimit limited = unlimited;
                    limited.rlim_cur = limit;
                    setrlimit(RLIMIT_FSIZE, &limited);
                    const bool saved = CapturedSave(api, path, format, out);
                    setrlimit(RLIMIT_FSIZE, &unlimited);
                    if (saved)
                        faults += where + "the save answered true, with " +
                                  std::to_string(orvan::testing::ReadFileBytes(path).size()) + " bytes written\n";
                    if (out != kDiskVersionLine) faults += where + "it printed \"" + out + "\"\n";
                    const std::vector<uint8_t> left = orvan::testing::ReadFileBytes(path);
                    if (left != previous) {
                        faults += where + "the previous file now holds " + std::to_string(left.size()) + " of its " +
                                  std::to_string(previous.size()) + " bytes, or others\n";
                        (void)CapturedSave(api, path, format, out);
                        previous = orvan::testing::ReadFileBytes(path);
                    }
                    if (mFolder.Names() != names) faults += where + "a name was left beside the file\n";
                    const std::string next = NextSaveFault(api, dir + "/good.fbx", format, bytes.size());
                    if (!next.empty()) faults += where + next + "\n";
                }
            }
        }
        api.Destroy();
        return "rows " + std::to_string(rows) + "\nsections " + sectionNames + "\n" + faults;
    });
    // Every FBX 7 section of the binary and the ASCII file was reached.
    for (const char* section : {"FBXHeaderExtension", "GlobalSettings", "Documents", "References", "Definitions",
                                "Objects", "Connections", "Takes"})
        EXPECT_NE(report.find(std::string(";") + section + ";"), std::string::npos) << section;
    const size_t faults = report.find('\n', report.find("\nsections ") + 1);
    EXPECT_EQ(report.substr(faults + 1), "") << report.substr(0, faults);
    EXPECT_GE(std::atoi(report.c_str() + 5), 60) << report.substr(0, 40);
}

// Paths that cannot be written, in every FBX writer; each is followed by a
// good save of the whole file.
TEST_F(DiskFailure, PathsThatCannotBeWritten) {
    ASSERT_TRUE(mFolder.Ok());
    const std::string dir = mFolder.Path();
    const std::string report = InChild([&](const HostApi& api) {
        std::string faults;
        api.Create();
        orvan::testing::HostKept kept;
        const std::string built = orvan::testing::BuildHostScene(api, kept);
        if (!built.empty()) return "the scene failed at " + built;
        std::FILE* plain = std::fopen((dir + "/plain").c_str(), "w");
        if (!plain) return std::string("no plain file");
        std::fputs("x", plain);
        std::fclose(plain);
        int rows = 0;
        std::string unwritten;
        for (int format = 0; format < 6; ++format) {
            const std::string f = std::to_string(format);
            std::string out;
            const std::string reference = dir + "/ref" + f + ".fbx";
            // A format whose writer the module does not bind saves nothing
            // anywhere; its failed saves are still checked.
            const bool writes = CapturedSave(api, reference, format, out);
            if (!writes) unwritten += f + " ";
            const size_t size = orvan::testing::ReadFileBytes(reference).size();
            const std::string gone = dir + "/gone" + f;
            const std::string taken = dir + "/taken" + f + ".fbx";
            mkdir(taken.c_str(), 0700);
            struct Row {
                const char* name;
                std::string path;
            };
            mkdir(gone.c_str(), 0700);
            if (CapturedSave(api, gone + "/first.fbx", format, out) != writes)
                faults += "format " + f + ": the first save into the folder answered otherwise\n";
            std::remove((gone + "/first.fbx").c_str());
            rmdir(gone.c_str());
            for (const Row& row : {Row{"under a regular file", dir + "/plain/scene.fbx"},
                                   Row{"the folder was removed", gone + "/second.fbx"},
                                   Row{"the name is a folder", taken}}) {
                ++rows;
                const std::string where = "format " + f + ", " + row.name + ": ";
                if (CapturedSave(api, row.path, format, out)) faults += where + "the save answered true\n";
                if (out != kDiskVersionLine) faults += where + "it printed \"" + out + "\"\n";
                const std::string next = writes ? NextSaveFault(api, dir + "/good.fbx", format, size) : "";
                if (!next.empty()) faults += where + next + "\n";
            }
            struct stat st {};
            if (stat(taken.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) faults += "format " + f + ": the folder went\n";
            if (stat((dir + "/plain").c_str(), &st) != 0 || st.st_size != 1) faults += "format " + f + ": the plain file changed\n";
        }
        api.Destroy();
        if (unwritten.find('0') != std::string::npos || unwritten.find('1') != std::string::npos)
            faults += "the FBX 7 writers did not save: " + unwritten + "\n";
        return "rows " + std::to_string(rows) + "\n" + faults;
    });
    EXPECT_EQ(report, "rows 18\n");
}

}  // namespace

#else

TEST(DiskFailure, TheFileSizeLimitInEachSectionOfTheFile) {
    GTEST_SKIP() << "the file size limit is a POSIX resource limit, which Windows does not have";
}
TEST(DiskFailure, PathsThatCannotBeWritten) {
    GTEST_SKIP() << "the failing paths are checked in fork()ed children, which Windows does not have";
}

#endif  // !_WIN32
