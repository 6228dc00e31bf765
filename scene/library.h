#pragma once

#include "core/fbx_string.h"
#include "scene/document.h"

namespace orvan {

class FbxLocalization;

/// A document of reusable assets (lights, surface materials, textures) and
/// of other libraries. Its two settings live as properties of its
/// information object: "SystemLibrary" and "LocalizationPrefix". It owns
/// the localisation it makes on first use.
class FbxLibrary : public FbxDocument {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxLibrary* Create(FbxManager* manager, const char* name);
    /// The new library becomes a member of the container; null when the
    /// container is null or has no manager.
    [[nodiscard]] static FbxLibrary* Create(FbxObject* container, const char* name);

    FbxLibrary(FbxManager* manager, const char* name);
    ~FbxLibrary() override;
    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    /// The translation from this library's localisation when its current
    /// table has the id; otherwise as any object localises.
    const char* Localize(const char* id, const char* defaultText = nullptr) const override;

    /// The first destination object that is a library, or null.
    FbxLibrary* GetParentLibrary() const;
    bool AddSubLibrary(FbxLibrary* library);
    bool RemoveSubLibrary(FbxLibrary* library);
    int GetSubLibraryCount() const;
    /// Null out of range.
    FbxLibrary* GetSubLibrary(int index) const;

    /// True for a light, surface material or texture (or a class derived
    /// from one of them).
    static bool IsAsset(const FbxObject* object);
    /// Connects the object as a member when it is an asset; false otherwise.
    bool AddAsset(FbxObject* object);
    bool RemoveAsset(FbxObject* object);
    int GetAssetCount() const;
    /// The index-th member that is an asset, in member order; null out of range.
    FbxObject* GetAsset(int index) const;

    /// Both setters do nothing without an information object.
    void SetSystemLibrary(bool value);
    /// False without an information object or without the property.
    bool IsSystemLibrary() const;
    void SetLocalizationPrefix(const char* prefix);
    /// The empty text without an information object; "FBXASSET" while the
    /// prefix is not set.
    FbxString GetLocalizationPrefix() const;
    /// Made (and handed to the manager) on first use; null when memory runs out.
    FbxLocalization* GetLocalization();

    /// Makes the sources of `source` (global settings and plain collections
    /// excepted), with every object they depend on (implementations and
    /// binding tables excepted), members of this library and takes them off
    /// `source`. True when no such source is left on `source`; false for a
    /// null source.
    bool ImportAssets(FbxObject* source);
    /// A clone of `object` together with the objects it depends on, made in
    /// `container`; implementations and binding tables among its sources are
    /// neither cloned nor linked to the clone. Null for a null object or when
    /// any clone fails.
    FbxObject* CloneAsset(FbxObject* object, FbxObject* container = nullptr);

private:
    void DestroyLocalization();

    FbxLocalization* mLocalization;
};

/// Binds the library class to its row of the class table.
void FbxBindLibraryClasses();

}  // namespace orvan
