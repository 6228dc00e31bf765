/*
 * Stores the content of objects in a temporary file and reads it back, with a plain record
 * standing in for the object. The fixture sets the temp folder to a scratch folder and installs
 * three hooks; the peripheral asks them whether an object is loaded and has them write or read its
 * content through a stream. The tests then compare restored text, the raw bytes on disk and what
 * remains in the folder. Hooks, temp folder and the shared peripherals are process-wide state, so
 * a test that changes them depends on the fixture to reset the first two.
 */
#include "core/temp_file_peripheral.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/path.h"
#include "testing/counting_alloc.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

/// Stands in for an object with bulk content: the hooks below treat the
/// peripheral's object pointers as pointers to this record.
struct FakeContent {
    bool loaded = true;
    // Makes the write hook fail before it puts a single byte in the stream.
    bool failWrite = false;
    std::string text;
    // Kept apart from text, so a test can tell what came out of the file from what was in memory
    // all along.
    std::string restored;
};

// Valid only for pointers made by AsObject. The const is cast away because the hooks receive both
// const and mutable objects.
FakeContent* Fake(const FbxObject* object) {
    return reinterpret_cast<FakeContent*>(const_cast<FbxObject*>(object));
}
FbxObject* AsObject(FakeContent& content) { return reinterpret_cast<FbxObject*>(&content); }

bool IsLoaded(const FbxObject* object) { return Fake(object)->loaded; }

// Writes the length as a raw int and then the bytes without a terminator. With a little-endian
// four-byte int, "first" becomes 05 00 00 00 and five letters.
bool WriteContent(FbxObject* object, FbxStream& stream) {
    FakeContent* content = Fake(object);
    if (content->failWrite) return false;
    const int size = static_cast<int>(content->text.size());
    return stream.Write(&size, sizeof(size)) == sizeof(size) && stream.Write(content->text.data(), size) == size;
}

bool ReadContent(FbxObject* object, FbxStream& stream) {
    int size = 0;
    // A negative length is refused before the cast to size_t would turn it into a huge one.
    if (stream.Read(&size, sizeof(size)) != sizeof(size) || size < 0) return false;
    std::string text(static_cast<size_t>(size), '\0');
    if (stream.Read(&text[0], size) != size) return false;
    // Set only after a full read, so a short stream leaves the earlier value in place.
    Fake(object)->restored = text;
    return true;
}

std::string ReadPeripheralFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TempFilePeripheralTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mScratch.Ok());
        FbxPathSetTempFolder((mScratch.Path() + "/").c_str());
        const FbxPeripheralContentHooks hooks = {&IsLoaded, &WriteContent, &ReadContent};
        FbxSetPeripheralContentHooks(&hooks);
    }
    // Both settings outlive the fixture, so they are cleared for the tests that follow.
    void TearDown() override {
        FbxSetPeripheralContentHooks(nullptr);
        FbxPathSetTempFolder(nullptr);
    }

    testing::ScratchFolder mScratch;
};

TEST_F(TempFilePeripheralTest, StoreTwiceSupersedesAndRestoresTheLast) {
    ::orvan::testing::CountingAllocator counting;
    {
        FbxTempFilePeripheral peripheral;
        FakeContent a;
        a.text = "first";
        FakeContent b;
        b.text = "other";
        EXPECT_FALSE(peripheral.RestoreContent(AsObject(a)));
        ASSERT_TRUE(peripheral.StoreContent(AsObject(a)));
        // Copied out because the name is still needed after Clear has removed the file.
        const std::string name = peripheral.GetStream().GetFileName().Buffer();
        EXPECT_EQ(name.rfind(mScratch.Path() + "/tolp", 0), 0u) << name;
        FbxFileStatus status;
        ASSERT_TRUE(FbxFileGetStatus(&status, name.c_str()));
        // Only the owner may read and write the file.
        EXPECT_EQ(status.permissions & 0777, 0600u);

        ASSERT_TRUE(peripheral.StoreContent(AsObject(b)));
        a.text = "second";
        ASSERT_TRUE(peripheral.StoreContent(AsObject(a)));
        // Read through a separate stream with no Clear before it, so the records must have reached
        // the file by the time StoreContent returns.
        const std::string bytes = ReadPeripheralFile(name.c_str());
        // A record is one mark byte, the four-byte length and the text: 1 + 4 + 5 = 10 bytes here,
        // 11 for "second". The explicit sizes are needed because the zero bytes would otherwise
        // end the literals early. Storing an object again appends a record and turns the mark of
        // its old one from FF to FE; the old bytes stay.
        const std::string record1 = std::string("\xFE\x05\0\0\0first", 10);
        const std::string record2 = std::string("\xFF\x05\0\0\0other", 10);
        const std::string record3 = std::string("\xFF\x06\0\0\0second", 11);
        EXPECT_EQ(bytes, record1 + record2 + record3);

        ASSERT_TRUE(peripheral.RestoreContent(AsObject(a)));
        EXPECT_EQ(a.restored, "second");
        ASSERT_TRUE(peripheral.RestoreContent(AsObject(b)));
        EXPECT_EQ(b.restored, "other");

        // A store that fails leaves nothing to restore rather than half a record.
        a.failWrite = true;
        EXPECT_FALSE(peripheral.StoreContent(AsObject(a)));
        // The earlier "second" record is not offered as a fallback, although it was stored
        // successfully.
        EXPECT_FALSE(peripheral.RestoreContent(AsObject(a)));
        a.failWrite = false;
        a.loaded = false;
        EXPECT_FALSE(peripheral.StoreContent(AsObject(a)));
        EXPECT_FALSE(peripheral.StoreContent(nullptr));

        // Clear deletes the file and forgets the stored objects. The next store begins a new file,
        // which holds that one record alone.
        ASSERT_TRUE(peripheral.Clear());
        EXPECT_FALSE(FbxPathFileExists(name.c_str()));
        EXPECT_FALSE(peripheral.RestoreContent(AsObject(b)));
        ASSERT_TRUE(peripheral.StoreContent(AsObject(b)));
        EXPECT_EQ(ReadPeripheralFile(peripheral.GetStream().GetFileName()), record2);
    }
    // Checked after the inner scope, since destroying the peripheral is what removes its last
    // file.
    EXPECT_TRUE(FbxPathIsFolderEmpty(mScratch.Path().c_str()));
    EXPECT_EQ(counting.Live(), 0);
}

TEST_F(TempFilePeripheralTest, WithoutHooksOrFolderNothingIsStored) {
    FakeContent a;
    FbxSetPeripheralContentHooks(nullptr);
    FbxTempFilePeripheral peripheral;
    EXPECT_FALSE(peripheral.StoreContent(AsObject(a)));
    const FbxPeripheralContentHooks hooks = {&IsLoaded, &WriteContent, &ReadContent};
    // The hooks go back in first, so the missing folder is the only reason left for the next store
    // to fail.
    FbxSetPeripheralContentHooks(&hooks);
    FbxPathSetTempFolder((mScratch.Path() + "/missing/").c_str());
    EXPECT_FALSE(peripheral.StoreContent(AsObject(a)));
    EXPECT_EQ(peripheral.GetStream().GetState(), FbxStream::eClosed);
}

TEST_F(TempFilePeripheralTest, NullPeripheralAndProcessWideInstances) {
    FakeContent a;
    FbxNullPeripheral none;
    // Storing here succeeds and keeps nothing, even for null, which is why restoring the same
    // object fails. CanStore does tell null apart.
    EXPECT_TRUE(none.StoreContent(AsObject(a)));
    EXPECT_TRUE(none.StoreContent(nullptr));
    EXPECT_FALSE(none.RestoreContent(AsObject(a)));
    EXPECT_TRUE(none.CanStore(AsObject(a)));
    EXPECT_FALSE(none.CanStore(nullptr));
    EXPECT_FALSE(none.CanRestore(AsObject(a)));

    EXPECT_EQ(FbxGetTempFilePeripheral(), nullptr);
    FbxPeripheralsSetUp();
    FbxTempFilePeripheral* made = FbxGetTempFilePeripheral();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(FbxGetNullPeripheral(), nullptr);
    // A second set-up keeps the existing instance, so pointers already handed out stay good.
    FbxPeripheralsSetUp();
    EXPECT_EQ(FbxGetTempFilePeripheral(), made);
    ASSERT_TRUE(made->StoreContent(AsObject(a)));
    // The name is copied while the peripheral exists, because tear-down destroys it along with its
    // file.
    const FbxString name = made->GetStream().GetFileName();
    FbxPeripheralsTearDown();
    EXPECT_EQ(FbxGetTempFilePeripheral(), nullptr);
    EXPECT_EQ(FbxGetNullPeripheral(), nullptr);
    EXPECT_FALSE(FbxPathFileExists(name));
}

}  // namespace
}  // namespace orvan
