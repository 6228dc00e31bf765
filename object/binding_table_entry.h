#pragma once

#include "core/fbx_string.h"

namespace orvan {

/// One binding of a shading binding table: a source and a destination text,
/// each with the kind of thing it names ("FbxPropertyEntry",
/// "FbxConstantEntry", "FbxOperatorEntry", or "FbxUnknownEntry" while unset),
/// and a user value the entry does not own.
class FbxBindingTableEntry {
public:
    /// Empty ends of kind "FbxUnknownEntry", user data null.
    FbxBindingTableEntry();

    void SetSource(const char* source) { mSource = source; }
    const char* GetSource() const { return mSource.Buffer(); }
    void SetDestination(const char* destination) { mDestination = destination; }
    const char* GetDestination() const { return mDestination.Buffer(); }
    /// The kind of the source end when `isSource`, else of the destination end.
    void SetEntryType(const char* type, bool isSource);
    const char* GetEntryType(bool isSource) const;
    void SetUserDataPtr(void* userData) { mUserData = userData; }
    void* GetUserDataPtr() const { return mUserData; }

private:
    FbxString mSource;
    FbxString mDestination;
    FbxString mSourceType;
    FbxString mDestinationType;
    void* mUserData;
};

/// Looks at one end of an entry (the source when `isSource`) as a thing of
/// the view's kind. The entry is borrowed and may be null; a view without an
/// entry is never valid.
class FbxEntryView {
public:
    static constexpr const char* kEntryType = "FbxUnknownEntry";

    /// With `create`, an end not yet of the view's kind is stamped with it.
    FbxEntryView(FbxBindingTableEntry* entry, bool isSource, bool create = false);
    virtual ~FbxEntryView();

    /// The entry is set and its viewed end is of the view's kind.
    virtual bool IsValid() const;
    /// Stamps the viewed end with the view's kind; false without an entry.
    virtual bool Create();
    virtual const char* EntryType() const;

protected:
    /// The viewed end's text when the view is valid, else the empty text.
    const char* GetText() const;
    void SetText(const char* text);
    void CreateIfAsked(bool create);

private:
    bool mIsSource;
    FbxBindingTableEntry* mEntry;
};

/// An end that names a property.
class FbxPropertyEntryView : public FbxEntryView {
public:
    static constexpr const char* kEntryType = "FbxPropertyEntry";
    FbxPropertyEntryView(FbxBindingTableEntry* entry, bool isSource, bool create = false);
    const char* EntryType() const override;
    const char* GetProperty() const { return GetText(); }
    void SetProperty(const char* name) { SetText(name); }
};

/// An end that names a constant.
class FbxConstantEntryView : public FbxEntryView {
public:
    static constexpr const char* kEntryType = "FbxConstantEntry";
    FbxConstantEntryView(FbxBindingTableEntry* entry, bool isSource, bool create = false);
    const char* EntryType() const override;
    const char* GetConstant() const { return GetText(); }
    void SetConstant(const char* name) { SetText(name); }
};

/// An end that names an operator.
class FbxOperatorEntryView : public FbxEntryView {
public:
    static constexpr const char* kEntryType = "FbxOperatorEntry";
    FbxOperatorEntryView(FbxBindingTableEntry* entry, bool isSource, bool create = false);
    const char* EntryType() const override;
    const char* GetOperator() const { return GetText(); }
    void SetOperator(const char* name) { SetText(name); }
};

}  // namespace orvan
