#pragma once

#include <cstdint>

#include "object/data_type.h"
#include "object/property_page.h"

namespace orvan {

class FbxConnectionPointFilter;
class FbxObject;

/// Addresses one property: a page and a property id in it. Every operation
/// forwards to the page and answers a neutral value (false, 0, null, the
/// empty text, an invalid handle) when the handle has no page. Copies are
/// cheap and own nothing.
class FbxPropertyHandle {
public:
    FbxPropertyHandle() : mPage(nullptr), mIndex(-1) {}
    FbxPropertyHandle(FbxPropertyPage* page, int32_t index) : mPage(page), mIndex(index) {}

    bool IsValid() const { return mPage && mIndex != -1; }
    bool operator==(const FbxPropertyHandle& other) const { return mPage == other.mPage && mIndex == other.mIndex; }
    bool operator!=(const FbxPropertyHandle& other) const { return !(*this == other); }
    /// Page address first, then index: the order of handles as map keys.
    bool operator<(const FbxPropertyHandle& other) const;

    FbxPropertyPage* GetPage() const { return mPage; }
    int32_t GetIndex() const { return mIndex; }

    // ---- Identity and owner

    FbxObject* GetOwnerObject() const;
    void SetOwnerObject(FbxObject* object);
    /// The page inherits from a page that belongs to an object.
    bool IsReferencing() const;
    /// Pages that inherit from this page, and the owner of the index-th one.
    int GetReferencedByCount() const;
    FbxObject* GetReferencedBy(int index) const;

    // ---- Definition

    const char* GetName() const;
    const char* GetLabel() const;
    bool SetLabel(const char* label);
    FbxTypeCode GetType() const;
    /// The root property of the definition's data-type page, or invalid.
    FbxPropertyHandle GetDataType() const;
    /// The data type the property was created with; invalid when it was
    /// created from a type code or a data-type page.
    FbxDataType GetPropertyDataType() const;
    int32_t GetUserTag() const;
    bool SetUserTag(int32_t tag);
    void* GetUserDataPtr() const;
    bool SetUserDataPtr(void* data);

    bool HasMinLimit() const { return HasLimit(0); }
    bool HasSoftMinLimit() const { return HasLimit(1); }
    bool HasMaxLimit() const { return HasLimit(2); }
    bool HasSoftMaxLimit() const { return HasLimit(3); }
    /// The limit converted into `out` of `type`; false when the slot is empty.
    bool GetMinLimit(void* out, FbxTypeCode type) const { return GetLimit(0, out, type); }
    bool GetSoftMinLimit(void* out, FbxTypeCode type) const { return GetLimit(1, out, type); }
    bool GetMaxLimit(void* out, FbxTypeCode type) const { return GetLimit(2, out, type); }
    bool GetSoftMaxLimit(void* out, FbxTypeCode type) const { return GetLimit(3, out, type); }
    /// Stores `value` of `type` converted to the property's type, making the
    /// slot on first use.
    bool SetMinLimit(const void* value, FbxTypeCode type) { return SetLimit(0, value, type); }
    bool SetSoftMinLimit(const void* value, FbxTypeCode type) { return SetLimit(1, value, type); }
    bool SetMaxLimit(const void* value, FbxTypeCode type) { return SetLimit(2, value, type); }
    bool SetSoftMaxLimit(const void* value, FbxTypeCode type) { return SetLimit(3, value, type); }

    /// Enum texts of properties of type 17; other types refuse every change.
    /// -1 when the text is already listed.
    int AddEnumValue(const char* text);
    bool InsertEnumValue(int index, const char* text);
    bool SetEnumValue(int index, const char* text);
    bool RemoveEnumValue(int index);
    int GetEnumCount() const;
    /// Null when the type is not 17 or the index is out of range; the empty
    /// text when the property is not found.
    const char* GetEnumValue(int index) const;

    // ---- Flags

    uint32_t GetFlags() const;
    /// Sets or clears the bits at this level, storing nothing where the
    /// inherited bits already answer the request.
    bool ModifyFlag(uint32_t flags, bool value);
    bool GetFlagsInheritType(uint32_t flags, bool checkChain) const;
    bool SetFlagsInheritType(FbxInheritType mode, uint32_t flags);

    // ---- Values

    bool GetValue(void* out, FbxTypeCode type) const;
    bool SetValue(const void* value, FbxTypeCode type, bool checkEqual);
    /// The value of the topmost page holding one: the class default.
    bool GetDefaultValue(void* out, FbxTypeCode type) const;
    FbxInheritType GetValueInheritType(bool checkChain) const;
    bool SetValueInheritType(FbxInheritType type);

    // ---- Navigation (the whole chain; the root is never a child)

    FbxPropertyHandle GetParent() const;
    FbxPropertyHandle GetChild() const;
    FbxPropertyHandle GetSibling() const;
    FbxPropertyHandle GetFirstDescendent() const;
    FbxPropertyHandle GetNextDescendent(const FbxPropertyHandle& previous) const;
    bool IsChildOf(const FbxPropertyHandle& other) const;
    bool IsDescendentOf(const FbxPropertyHandle& other) const;
    FbxPropertyHandle Find(const char* name, bool caseSensitive) const;
    FbxPropertyHandle Find(const char* name, const FbxPropertyHandle& dataType, bool caseSensitive) const;
    FbxPropertyHandle Find(const char* name, const FbxDataType& dataType, bool caseSensitive) const;
    FbxPropertyHandle FindHierarchical(const char* name, const char* separators, bool caseSensitive) const;
    FbxPropertyHandle FindHierarchical(const char* name, const FbxPropertyHandle& dataType, const char* separators,
                                       bool caseSensitive) const;
    FbxPropertyHandle FindHierarchical(const char* name, const FbxDataType& dataType, const char* separators,
                                       bool caseSensitive) const;

    // ---- Creation and destruction

    /// A new child with a zero value of the type; the children of a compound
    /// data-type page are copied under it. Invalid when memory runs out.
    FbxPropertyHandle Add(const char* name, const FbxPropertyHandle& dataType);
    FbxPropertyHandle Add(const char* name, const FbxDataType& dataType);
    /// Handles to the root (index 0) of new pages; invalid when memory runs out.
    static FbxPropertyHandle CreateRootPage();
    static FbxPropertyHandle CreateInstancePage(const FbxPropertyHandle& parent);
    static FbxPropertyHandle CreateNamedRootPage(const char* name, FbxTypeCode type);
    static FbxPropertyHandle CreateDerivedRootPage(const char* name, const FbxPropertyHandle& parentDataType);
    /// Index 0 destroys and frees the whole page; another index removes the
    /// nearest entry of the id. The handle becomes invalid either way.
    bool DestroyProperty();
    /// Moves every entry of a root handle's page into the parent page.
    [[nodiscard]] bool PushPropertiesToParentInstance();
    bool BeginNameIndex();
    void EndNameIndex();

    // ---- Connections

    [[nodiscard]] bool ConnectSrc(const FbxPropertyHandle& source, uint32_t connectionType);
    bool ConnectDst(const FbxPropertyHandle& destination, uint32_t connectionType);
    bool DisconnectSrc(const FbxPropertyHandle& source);
    bool DisconnectDst(const FbxPropertyHandle& destination);
    bool IsConnectedSrc(const FbxPropertyHandle& source) const;
    bool IsConnectedDst(const FbxPropertyHandle& destination) const;
    /// Counts the ends the filter accepts (all of them for null); only a
    /// connection record of this page's own is consulted.
    int GetSrcCount(FbxConnectionPointFilter* filter) const;
    int GetDstCount(FbxConnectionPointFilter* filter) const;
    /// Invalid beyond the end.
    FbxPropertyHandle GetSrc(FbxConnectionPointFilter* filter, int index) const;
    FbxPropertyHandle GetDst(FbxConnectionPointFilter* filter, int index) const;
    /// The filtered views follow every change of the lists, so there is no
    /// cache that could go stale; kept for callers that ask.
    bool ClearConnectCache();
    /// Forgets the lists without events: only for graphs torn down whole.
    bool ClearAllConnections();

private:
    bool HasLimit(int slot) const;
    bool GetLimit(int slot, void* out, FbxTypeCode type) const;
    bool SetLimit(int slot, const void* value, FbxTypeCode type);
    FbxPropertyHandle At(int32_t id) const { return id == -1 ? FbxPropertyHandle() : FbxPropertyHandle(mPage, id); }

    FbxPropertyPage* mPage;
    int32_t mIndex;
};

}  // namespace orvan
