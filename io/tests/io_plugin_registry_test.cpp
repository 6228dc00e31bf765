/*
 * Pins down the list of file formats a manager can read and write, and how entries are found,
 * created and added. An entry's index in the registry is its public identity, so the tests fix the
 * exact order of the built-in formats and expect modules to be appended behind them or to replace
 * entries in place. Creating a writer translates that index into the format number within its own
 * plug-in, which the factory and module tests check from the receiving side. Other tests ask the
 * FBX plug-ins directly for their information and fail allocations one by one while a registry or
 * manager is built.
 */
#include "io/io_plugin_registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "io/fbx/field_file.h"
#include "io/fbx_format_info.h"
#include "io/status.h"
#include "io/writer.h"
#include "scene/io_base.h"
#include "scene/manager.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "testing/test_writer.h"

namespace orvan {
namespace {

std::string Fixture(const char* name) { return std::string(ORVAN_WRITER_FIXTURE_DIR) + "/" + name; }

// Copies a null-terminated array of strings. A null list gives an empty vector, so an expected
// value of {} stands for "no answer" in the tables below.
std::vector<std::string> List(const void* list) {
    std::vector<std::string> out;
    for (const char* const* item = static_cast<const char* const*>(list); item && *item; ++item)
        out.push_back(*item);
    return out;
}

// The manager is created by the member initializer, before SetUp runs, and SetUp stops the test if
// that failed. The registry belongs to the manager, so the reference from Get ends with TearDown.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(mManager, nullptr); }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    FbxIOPluginRegistry& Get() { return *mManager->GetIOPluginRegistry(); }

    FbxManager* mManager = FbxManager::Create();
};

TEST_F(Registry, WriterFormatsInRegistrationOrder) {
    // The row number is the registry index that the other tests rely on: 0 to 2 are the first FBX
    // group, 3 to 5 the FBX 6 group, 7 is OBJ, 8 Collada and 16 the last built-in.
    const struct {
        const char* description;
        const char* extension;
        bool fbx;
        const char* newestVersion;
    } kWriters[] = {
        {"FBX binary (*.fbx)", "fbx", true, "FBX201400"},
        {"FBX ascii (*.fbx)", "fbx", true, "FBX201400"},
        {"FBX encrypted (*.fbx)", "fbx", true, "FBX201400"},
        {"FBX 6.0 binary (*.fbx)", "fbx", true, "FBX201000"},
        {"FBX 6.0 ascii (*.fbx)", "fbx", true, "FBX201000"},
        {"FBX 6.0 encrypted (*.fbx)", "fbx", true, "FBX201000"},
        {"Corvale DXF (*.dxf)", "dxf", false, nullptr},
        {"Vexor OBJ (*.obj)", "obj", false, nullptr},
        {"Collada DAE (*.dae)", "dae", false, nullptr},
        {"Biovision BVH (*.bvh)", "bvh", false, nullptr},
        {"Motion Analysis HTR (*.htr)", "htr", false, nullptr},
        {"Motion Analysis TRC (*.trc)", "trc", false, nullptr},
        {"Acclaim ASF (*.asf)", "asf", false, nullptr},
        {"Acclaim AMC (*.amc)", "amc", false, nullptr},
        {"Vicon C3D (*.c3d)", "c3d", false, nullptr},
        {"Adaptive Optics AOA (*.aoa)", "aoa", false, nullptr},
        {"Superfluo MCD (*.mcd)", "mcd", false, nullptr},
    };
    FbxIOPluginRegistry& registry = Get();
    ASSERT_EQ(registry.GetWriterFormatCount(), 17);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(registry.GetWriterFormatDescription(i), kWriters[i].description);
        EXPECT_STREQ(registry.GetWriterFormatExtension(i), kWriters[i].extension);
        EXPECT_EQ(registry.WriterIsFBX(i), kWriters[i].fbx);
        EXPECT_TRUE(registry.WriterIsBuiltIn(i));
        // Of the built-in writers, the FBX ones alone have versions. Their lists start with the
        // newest, and the others answer null rather than an empty list.
        const char* const* versions = registry.GetWriterVersionList(i);
        if (kWriters[i].newestVersion) {
            ASSERT_NE(versions, nullptr);
            EXPECT_STREQ(versions[0], kWriters[i].newestVersion);
        } else {
            EXPECT_EQ(versions, nullptr);
        }
        // No writer folder has bound its factory in this program.
        EXPECT_EQ(registry.CreateWriter(mManager, nullptr, i), nullptr);
    }
    EXPECT_EQ(List(registry.GetWriterVersionList(2)),
              (std::vector<std::string>{"FBX201400", "FBX201300", "FBX201200", "FBX201100"}));
    EXPECT_EQ(List(registry.GetWriterVersionList(5)),
              (std::vector<std::string>{"FBX201000", "FBX200900", "FBX200611"}));
    EXPECT_EQ(registry.GetNativeWriterFormat(), 0);
    EXPECT_EQ(registry.GetNativeReaderFormat(), 0);
}

TEST_F(Registry, ReaderFormatsAreListedButNeverCreated) {
    // Reader and writer indices are separate numberings and must not be mixed: OBJ is reader 2 but
    // writer 7, and FBX takes one reader entry against six writer entries.
    const char* const kReaders[][2] = {
        {"FBX (*.fbx)", "fbx"},
        {"Corvale DXF (*.dxf)", "dxf"},
        {"Vexor OBJ (*.obj)", "obj"},
        {"Halvex 3DS (*.3ds)", "3ds"},
        {"Collada DAE (*.dae)", "dae"},
        {"Alembic ABC (*.abc)", "abc"},
        {"Biovision BVH (*.bvh)", "bvh"},
        {"Motion Analysis HTR (*.htr)", "htr"},
        {"Motion Analysis TRC (*.trc)", "trc"},
        {"Acclaim ASF (*.asf)", "asf"},
        {"Acclaim AMC (*.amc)", "amc"},
        {"Vicon C3D (*.c3d)", "c3d"},
        {"Adaptive Optics AOA (*.aoa)", "aoa"},
        {"Superfluo MCD (*.mcd)", "mcd"},
        {"(*.zip)", "zip"},
    };
    FbxIOPluginRegistry& registry = Get();
    ASSERT_EQ(registry.GetReaderFormatCount(), 15);
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(registry.GetReaderFormatDescription(i), kReaders[i][0]);
        EXPECT_STREQ(registry.GetReaderFormatExtension(i), kReaders[i][1]);
        EXPECT_EQ(registry.ReaderIsFBX(i), i == 0);
        EXPECT_TRUE(registry.ReaderIsBuiltIn(i));
        EXPECT_EQ(registry.CreateReader(mManager, nullptr, i), nullptr);
    }
    // Reader and writer of one format share their texts.
    EXPECT_EQ(registry.GetReaderFormatDescription(2), registry.GetWriterFormatDescription(7));
}

TEST_F(Registry, LookupsByExtensionDescriptionAndFileName) {
    FbxIOPluginRegistry& registry = Get();
    // Six writers share the extension "fbx", and the lowest index wins. Case is ignored.
    EXPECT_EQ(registry.FindWriterByExtension("FBX"), 0);
    EXPECT_EQ(registry.FindWriterByExtension("obj"), 7);
    EXPECT_EQ(registry.FindWriterByExtension("3ds"), -1);  // a reader only
    EXPECT_EQ(registry.FindReaderByExtension("3DS"), 3);
    EXPECT_EQ(registry.FindWriterByExtension(""), -1);
    EXPECT_EQ(registry.FindWriterByExtension(nullptr), -1);
    // Descriptions are compared without case but in full, so the shortened "FBX ascii" in the next
    // check finds nothing.
    EXPECT_EQ(registry.FindWriterByDescription("fbx ASCII (*.FBX)"), 1);
    EXPECT_EQ(registry.FindWriterByDescription("FBX ascii"), -1);
    EXPECT_EQ(registry.FindWriterByDescription(nullptr), -1);
    EXPECT_EQ(registry.FindReaderByDescription("alembic abc (*.abc)"), 5);

    // The text after the last dot is the extension: "x.tar.obj" gives obj and index 7, while
    // "dir.obj/file" gives "obj/file", which matches nothing. The ioBase column is the answer of
    // FbxIOBase, which falls back on writer 0 when the registry finds no format.
    const struct {
        const char* name;
        bool found;
        int index;
        int ioBase;
    } kNames[] = {
        {"scene.Dae", true, 8, 8},   {"x.tar.obj", true, 7, 7}, {"dir.obj/file", false, -1, 0},
        {"no_dot", false, 55, 0},    {"trailing.", false, -1, 0}, {"a.FBX", true, 0, 0},
        {"take.mcd", true, 16, 16},
    };
    FbxIOBase* io = FbxIOBase::Create(mManager, "io");
    ASSERT_NE(io, nullptr);
    for (const auto& c : kNames) {
        SCOPED_TRACE(c.name);
        // 55 is neither a valid index nor the failure value, so it shows whether the call wrote
        // its output. A name without a dot leaves it alone, whereas an unknown or empty extension
        // sets it to -1.
        int index = 55;
        EXPECT_EQ(registry.FindWriterFormatForFileName(c.name, index), c.found);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(io->GetWriterFormatFromFileName(c.name), c.ioBase);
    }
    int untouched = 55;
    EXPECT_FALSE(registry.FindWriterFormatForFileName(nullptr, untouched));
    EXPECT_FALSE(registry.FindReaderFormatForFileName(nullptr, untouched));
    EXPECT_EQ(untouched, 55);
    EXPECT_EQ(io->GetWriterFormatFromFileName(nullptr), 0);
    EXPECT_TRUE(registry.FindReaderFormatForFileName("clip.ABC", untouched));
    EXPECT_EQ(untouched, 5);
    // Readers fall back on the native reader as writers on the native writer.
    EXPECT_EQ(io->DetectReaderFileFormat("clip.ABC"), 5);
    EXPECT_EQ(io->DetectReaderFileFormat("a.FBX"), 0);
    EXPECT_EQ(io->DetectReaderFileFormat("no_dot"), registry.GetNativeReaderFormat());
    EXPECT_EQ(io->DetectWriterFileFormat("scene.Dae"), 8);
}

TEST_F(Registry, IndicesOutsideTheListAnswerTheFailureValues) {
    FbxIOPluginRegistry& registry = Get();
    // Writers occupy 0 to 16, so 17 is the first index past the end. For the readers below, which
    // occupy 0 to 14, that is 15.
    for (int index : {-1, 17, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(registry.GetWriterFormatDescription(index), nullptr);
        EXPECT_EQ(registry.GetWriterFormatExtension(index), nullptr);
        EXPECT_EQ(registry.GetWriterVersionList(index), nullptr);
        EXPECT_FALSE(registry.WriterIsFBX(index));
        EXPECT_FALSE(registry.WriterIsBuiltIn(index));
        EXPECT_EQ(registry.CreateWriter(mManager, nullptr, index), nullptr);
    }
    for (int index : {-1, 15}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(registry.GetReaderFormatDescription(index), nullptr);
        EXPECT_EQ(registry.GetReaderFormatExtension(index), nullptr);
        EXPECT_FALSE(registry.ReaderIsFBX(index));
        EXPECT_FALSE(registry.ReaderIsBuiltIn(index));
        EXPECT_EQ(registry.CreateReader(mManager, nullptr, index), nullptr);
    }
    // Both outputs start at 9 to show that a refused registration overwrites them with -1 and 0
    // instead of leaving old values behind.
    int first = 9, count = 9;
    registry.RegisterWriter(nullptr, nullptr, first, count);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(registry.GetWriterFormatCount(), 17);
}

TEST(FbxFormatInfo, RequestsByFormat) {
    using Info = const void* (*)(int, int);
    // The first six requests line up with the six entries of lists in each case: extensions,
    // descriptions, versions, their long texts, their short names, and one request that answers
    // null.
    const int kRequests[] = {0, 1, 2, 3, 4, 7, 0xFBFB};
    // Index 3 is outside both FBX writer plug-ins: only the per-plug-in
    // lists answer.
    const struct {
        Info info;
        int format;
        std::vector<std::vector<std::string>> lists;  // per request, [] for null
        bool isFbx;
    } kCases[] = {
        {&FbxWriterFbx7GetInfo, 0,
         {{"fbx", "fbx", "fbx"},
          {"FBX binary (*.fbx)", "FBX ascii (*.fbx)", "FBX encrypted (*.fbx)"},
          {"FBX201400", "FBX201300", "FBX201200", "FBX201100"},
          {"Compatible with Tessarin 2014 applications and 2014 FBX plug-ins",
           "Compatible with Tessarin 2013 applications and 2013 FBX plug-ins",
           "Compatible with Tessarin 2012 applications and 2012 FBX plug-ins",
           "Compatible with Tessarin 2011 applications and 2011 FBX plug-ins"},
          {"FBX 2014", "FBX 2013", "FBX 2012", "FBX 2011"},
          {}},
         true},
        {&FbxWriterFbx6GetInfo, 2,
         {{"fbx", "fbx", "fbx"},
          {"FBX 6.0 binary (*.fbx)", "FBX 6.0 ascii (*.fbx)", "FBX 6.0 encrypted (*.fbx)"},
          {"FBX201000", "FBX200900", "FBX200611"},
          {"Compatible with Tessarin 2010 applications, 2010 FBX plug-ins and Kestralyn 2009",
           "Compatible with Tessarin 2009 applications and 2009 FBX plug-ins",
           "Compatible with Tessarin 2006 FBX plug-ins and Kestralyn 7.5, 7.0, 6.0"},
          {"FBX 2010", "FBX 2009", "FBX 2006"},
          {}},
         true},
        {&FbxWriterFbx7GetInfo, 3,
         {{"fbx", "fbx", "fbx"}, {"FBX binary (*.fbx)", "FBX ascii (*.fbx)", "FBX encrypted (*.fbx)"}, {}, {}, {}, {}},
         false},
        {&FbxReaderFbx::GetInfo, 3, {{"fbx"}, {"FBX (*.fbx)"}, {}, {}, {}, {}}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        // Stops before the seventh request, 0xFBFB. Its answer points to a single flag byte, which
        // List would misread as an array of string pointers.
        for (int r = 0; r < 6; ++r) {
            SCOPED_TRACE(kRequests[r]);
            EXPECT_EQ(List(c.info(kRequests[r], c.format)), c.lists[r]);
        }
        const unsigned char* flag = static_cast<const unsigned char*>(c.info(0xFBFB, c.format));
        if (c.isFbx) {
            ASSERT_NE(flag, nullptr);
            EXPECT_EQ(*flag, 1);
        } else {
            EXPECT_EQ(flag, nullptr);
        }
    }
}

TEST(FbxIOPluginRegistryMemory, EveryRegistrationIsWholeOrAbsent) {
    // Fails the first allocation, then the second, and so on. The loop ends with the first run
    // that makes fewer than n requests, which is also the run where the full counts are checked.
    for (long n = 1;; ++n) {
        testing::CountingAllocator allocator;
        allocator.FailAt(n);
        // Null is a valid result here, when the request for the registry itself fails. A later
        // failure gives a usable but incomplete registry, which IsComplete must admit.
        FbxIOPluginRegistry* registry = FbxConstructNew<FbxIOPluginRegistry>();
        const bool injected = allocator.Injected();
        if (registry) {
            SCOPED_TRACE(n);
            EXPECT_EQ(registry->IsComplete(), !injected);
            // The FBX groups are listed with all three formats or not at all.
            int fbx = 0;
            for (int i = 0; i < registry->GetWriterFormatCount(); ++i) fbx += registry->WriterIsFBX(i) ? 1 : 0;
            // Only 0, 3 or 6 FBX entries may occur. A count of 4 or 5 would mean that a failure
            // had left part of a group in the list.
            EXPECT_EQ(fbx % 3, 0);
            if (!injected) {
                EXPECT_EQ(registry->GetWriterFormatCount(), 17);
                EXPECT_EQ(registry->GetReaderFormatCount(), 15);
            }
            FbxDestroyAndFree(registry);
        }
        EXPECT_EQ(allocator.Live(), 0) << "failing request " << n;
        if (!injected) break;
    }
}

TEST(FbxIOPluginRegistryMemory, ManagerIsNotHandedOutWithoutAWholeRegistry) {
    for (long n = 1;; ++n) {
        testing::CountingAllocator allocator;
        allocator.FailAt(n);
        FbxManager* manager = FbxManager::Create();
        const bool injected = allocator.Injected();
        if (manager) {
            // A registry built on its own may be incomplete, but a manager must not be: any
            // manager returned has all 17 writers, even if some allocation failed on the way.
            // Otherwise Create gives null and leaves nothing allocated.
            EXPECT_EQ(manager->GetIOPluginRegistry()->GetWriterFormatCount(), 17) << "failing request " << n;
            manager->Destroy();
        }
        EXPECT_EQ(allocator.Live(), 0) << "failing request " << n;
        if (!injected) {
            EXPECT_NE(manager, nullptr);
            break;
        }
    }
}

// Receives two numbers: the format within the plug-in's own group and the index in the registry.
// For registry index 4 these are 1 and 4, since the FBX 6 group starts at 3. The caller owns the
// writer and frees it with FbxDestroyAndFree.
FbxWriter* MakeTestWriter(FbxManager* manager, FbxExporter*, int pluginFormat, int registryIndex) {
    // Stands for the FBX 6 factory: ASCII is format 1 of its group.
    if (pluginFormat != 1) return nullptr;
    return FbxConstructNew<testing::FbxTestWriter>(manager, registryIndex, nullptr);
}

TEST_F(Registry, BoundFactoriesAreToldTheirOwnFormat) {
    FbxBindBuiltInWriter(eFbxBuiltInWriterFbx6, &MakeTestWriter);
    FbxWriter* writer = Get().CreateWriter(mManager, nullptr, 4);
    // Bindings are not tied to a manager, so this one would outlive the test. It is removed before
    // the first assertion, because a failing ASSERT returns at once and would leave the factory
    // bound for tests that expect CreateWriter to give null.
    FbxBindBuiltInWriter(eFbxBuiltInWriterFbx6, nullptr);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetWriterId(), 4);
    EXPECT_TRUE(writer->IsBuiltIn());
    EXPECT_EQ(Get().CreateWriter(mManager, nullptr, 3), nullptr);
    EXPECT_EQ(Get().CreateWriter(mManager, nullptr, 4), nullptr);  // unbound again
    FbxDestroyAndFree(writer);
}

// ---- Plug-in modules

class WriterModule : public Registry {
protected:
    // Asks the loaded fixture module which format and index its last creation was given, so the
    // test sees what the registry really passed on.
    void LastCreate(int& format, int& index) {
        // RTLD_NOLOAD yields a handle only if the module is already in the process, so this also
        // proves that the registry keeps it loaded. The handle adds a reference, which dlclose
        // gives back.
        void* handle = dlopen(Fixture("orvan_writer_full.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        auto last = reinterpret_cast<void (*)(int*, int*)>(dlsym(handle, "OrvanFixtureLastCreate"));
        ASSERT_NE(last, nullptr);
        last(&format, &index);
        dlclose(handle);
    }
};

TEST_F(WriterModule, TwoFormatsAppendedThenReplacedInPlace) {
    FbxIOPluginRegistry& registry = Get();
    int first = 0, count = 0;
    registry.RegisterWriterModule(Fixture("orvan_writer_full.so").c_str(), first, count);
    // The module is appended behind the 17 built-in writers, so its formats 0 and 1 become indices
    // 17 and 18.
    EXPECT_EQ(first, 17);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(registry.GetWriterFormatCount(), 19);
    EXPECT_STREQ(registry.GetWriterFormatDescription(17), "Fixture A (*.fxa)");
    EXPECT_STREQ(registry.GetWriterFormatDescription(18), "Fixture OBJ (*.obj)");
    EXPECT_FALSE(registry.WriterIsBuiltIn(18));
    EXPECT_FALSE(registry.WriterIsFBX(18));
    EXPECT_EQ(registry.FindWriterByExtension("obj"), 7);  // the first one still

    FbxWriter* writer = registry.CreateWriter(mManager, nullptr, 18);
    ASSERT_NE(writer, nullptr);
    int format = -1, index = -1;
    LastCreate(format, index);
    // The module is told its own format number, 18 - 17 = 1, along with the full registry index.
    EXPECT_EQ(format, 1);
    EXPECT_EQ(index, 18);
    EXPECT_FALSE(writer->IsBuiltIn());

    // A file written by a plug-in's writer says so in its header.
    testing::FailingStream stream;
    FbxStatus status;
    {
        // The block ends the file's life before the writer it was given is destroyed below.
        FbxFieldFile file(&status);
        ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, writer, 7400, true, false));
        EXPECT_TRUE(file.WriteHeader());
        EXPECT_TRUE(file.WriteWholeHeaderExtension(nullptr));
        EXPECT_TRUE(file.ProjectCreateSection());
        EXPECT_TRUE(file.ProjectClose());
    }
    FbxDestroyAndFree(writer);
    const testing::FbxBinaryFile read = testing::ReadBinary(stream.Bytes());
    ASSERT_EQ(read.sections.size(), 1u);
    // The header extension is the first record of the first section, and the flag record is looked
    // up inside it.
    const testing::FbxBinaryRecord* flags = read.sections[0].records[0].Find("OtherFlags");
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(testing::DumpRecords({*flags}), "OtherFlags: {\n\tFlagIOPlugin: I1\n}\n");

    // With the last argument true, entries are replaced instead of added. The built-in OBJ writer
    // at 7 gives way to the module's, the module's earlier entries are reused, and the total stays
    // at 19.
    registry.RegisterWriterModule(Fixture("orvan_writer_full.so").c_str(), first, count, true);
    EXPECT_EQ(first, 17);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(registry.GetWriterFormatCount(), 19);
    EXPECT_STREQ(registry.GetWriterFormatDescription(7), "Fixture OBJ (*.obj)");
    EXPECT_STREQ(registry.GetWriterFormatDescription(17), "Fixture A (*.fxa)");
    EXPECT_STREQ(registry.GetWriterFormatDescription(18), "Fixture OBJ (*.obj)");
    EXPECT_FALSE(registry.WriterIsBuiltIn(7));
    writer = registry.CreateWriter(mManager, nullptr, 7);
    ASSERT_NE(writer, nullptr);
    // An entry's format cannot be worked out from its position once it has been replaced: index 7
    // must still create the module's format 1.
    LastCreate(format, index);
    EXPECT_EQ(format, 1);  // its own format, although it sits at index 7
    EXPECT_EQ(index, 7);
    FbxDestroyAndFree(writer);
}

TEST_F(WriterModule, RefusedModulesRegisterNothing) {
    const std::string kRefused[] = {
        Fixture("elsewhere/orvan_writer_full.so"),  // outside the executable's folder
        Fixture("orvan_writer_noinfo.so"),          // without "GetInfoWriter"
        Fixture("missing.so"),
        "orvan_writer_full.so",  // relative: the current folder's
        "",
    };
    FbxIOPluginRegistry& registry = Get();
    for (const std::string& path : kRefused) {
        SCOPED_TRACE(path);
        // Set again for each path, so that -1 and 0 must come from this refusal and not from the
        // one before.
        int first = 5, count = 5;
        registry.RegisterWriterModule(path.c_str(), first, count);
        EXPECT_EQ(first, -1);
        EXPECT_EQ(count, 0);
        registry.RegisterReaderModule(path.c_str(), first, count);
        EXPECT_EQ(first, -1);
        EXPECT_EQ(count, 0);
    }
    int first = 5, count = 5;
    registry.RegisterWriterModule(nullptr, first, count);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(count, 0);
    // The module without readers is released again.
    registry.RegisterReaderModule(Fixture("orvan_writer_full.so").c_str(), first, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(registry.GetWriterFormatCount(), 17);
    EXPECT_EQ(registry.GetReaderFormatCount(), 15);
    // A null handle shows that the refused module did not stay loaded. Should it be found after
    // all, the reference gained here is given back.
    void* handle = dlopen(Fixture("orvan_writer_noinfo.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr);
    if (handle) dlclose(handle);

    // The module helpers take null and empty arguments themselves and answer with their failure
    // values.
    EXPECT_EQ(FbxModuleLoad(nullptr), nullptr);
    EXPECT_EQ(FbxModuleLoad(""), nullptr);
    EXPECT_EQ(FbxGetModuleProcAddress(nullptr, "CreateWriter"), nullptr);
    EXPECT_FALSE(FbxModuleFree(nullptr));
}

}  // namespace
}  // namespace orvan
