#pragma once

#include <cstdio>
#include <string>

#include "core/path.h"
#include "object/property.h"
#include "scene/data_type_registry.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace testing {

/// A scratch folder with files written and read by paths relative to it
/// ('/' separators).
class ScratchTree : public ScratchFolder {
public:
    /// Writes `content` to the file, making its folders; false when it cannot.
    bool Write(const std::string& relative, const std::string& content) const {
        const std::string path = At(relative);
        FbxPathCreateFolderTree(FbxPathGetDirectory(path.c_str()));
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        const bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
        return std::fclose(file) == 0 && ok;
    }

    /// The file's bytes; "<missing>" when it cannot be read. The path may use
    /// '\\' as the kit's relative paths do.
    static std::string ReadAbsolute(std::string path) {
        for (char& c : path)
            if (c == '\\') c = '/';
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return "<missing>";
        std::string content;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) content.append(buffer, got);
        std::fclose(file);
        return content;
    }
    std::string Read(const std::string& relative) const { return ReadAbsolute(At(relative)); }
};

/// A new document whose file is `url`, holding one object named `objectName`
/// with an "XRefUrl" property "Ref" set to `value`; the property is invalid
/// when something could not be made.
inline FbxProperty DocumentWithReference(FbxManager* manager, const std::string& url, const std::string& value,
                                         FbxDocument** document = nullptr, const char* objectName = "Holder") {
    FbxDocument* made = FbxDocument::Create(manager, "Doc");
    if (document) *document = made;
    FbxObject* holder = made ? FbxObject::Create(static_cast<FbxObject*>(made), objectName) : nullptr;
    if (!holder) return FbxProperty();
    made->GetDocumentInfo()->mUrl.Set(FbxString(url.c_str()));
    FbxProperty ref = FbxProperty::CreateOnObject(holder, FbxDataTypeXRefUrl, "Ref", "", true, nullptr);
    if (ref.IsValid() && !ref.Set(FbxString(value.c_str()))) return FbxProperty();
    return ref;
}

}  // namespace testing
}  // namespace orvan
