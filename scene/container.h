#pragma once

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "object/object.h"

namespace orvan {

/// The description of a container template: its name, path, package and
/// version, and the names of the templates it extends (owned strings).
class FbxContainerTemplate : public FbxObject {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxContainerTemplate* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxContainerTemplate* Create(FbxObject* container, const char* name);

    FbxContainerTemplate(FbxManager* manager, const char* name);
    ~FbxContainerTemplate() override;
    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;

    /// Appends a copy of the text; its index, -1 when memory runs out.
    int AddExtends(const char* text);
    void ClearExtends();
    int GetExtendsCount() const { return mExtends.GetCount(); }
    /// The index-th name; the empty text outside 0 .. count - 1.
    const char* GetExtendsAt(int index) const;

    FbxPropertyT<FbxString> mContainerTemplateName;
    FbxPropertyT<FbxString> mContainerTemplatePath;
    FbxPropertyT<FbxString> mContainerTemplatePackageName;
    FbxPropertyT<FbxString> mContainerTemplateVersion;

private:
    void FreeTemplateDocument();

    /// The parsed template document that readers fill; null on the writing
    /// side. The cell itself is the template's own.
    void** mTemplateDocument;
    FbxArray<FbxString*> mExtends;
};

/// Scene content built from a template: it names the template, its path and
/// version, and a view. Its template object is made with it and stays an
/// object of the manager when the container goes.
class FbxContainer : public FbxObject {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxContainer* Create(FbxManager* manager, const char* name);
    [[nodiscard]] static FbxContainer* Create(FbxObject* container, const char* name);

    FbxContainer(FbxManager* manager, const char* name) : FbxObject(manager, name), mContainerTemplate(nullptr) {}
    FbxClassId GetClassId() const override { return ClassId; }
    /// The base construction, then a template of the same name in the
    /// manager, connected to nothing.
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;

    /// Null when the template could not be made.
    FbxContainerTemplate* GetContainerTemplate() const { return mContainerTemplate; }

    FbxPropertyT<FbxString> mTemplateName;
    FbxPropertyT<FbxString> mTemplatePath;
    FbxPropertyT<FbxString> mTemplateVersion;
    FbxPropertyT<FbxString> mViewName;

private:
    FbxContainerTemplate* mContainerTemplate;
};

}  // namespace orvan
