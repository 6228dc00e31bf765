#pragma once

#include "io/writer.h"

namespace orvan {
namespace testing {

/// A writer that writes nothing: the base's own behaviour made concrete, for
/// tests of what the base and the file layer do with a writer.
class FbxTestWriter : public FbxWriter {
public:
    FbxTestWriter(FbxManager* manager = nullptr, int writerId = 0, FbxStatus* status = nullptr)
        : FbxWriter(manager, writerId, status) {}

    bool FileCreate(const char*) override { return mOpen = true; }
    bool FileClose() override {
        mOpen = false;
        return true;
    }
    bool IsFileOpen() override { return mOpen; }
    void GetWriteOptions() override {}
    bool Write(FbxDocument*) override { return true; }
    bool PreprocessScene(FbxScene&) override { return true; }
    bool PostprocessScene(FbxScene&) override { return true; }

private:
    bool mOpen = false;
};

}  // namespace testing
}  // namespace orvan
