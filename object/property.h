#pragma once

#include <cstdint>
#include <type_traits>

#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "core/vector.h"
#include "object/class_id.h"
#include "object/criteria.h"
#include "object/data_type.h"
#include "object/property_handle.h"
#include "object/value_types.h"

namespace orvan {

class FbxAnimCurve;
class FbxAnimCurveNode;
class FbxAnimEvaluator;
class FbxAnimLayer;
class FbxAnimStack;
class FbxObject;
class FbxProperty;

/// Property flag bits.
constexpr uint32_t kFbxPropertyStatic = 0x01;
constexpr uint32_t kFbxPropertyAnimatable = 0x02;
constexpr uint32_t kFbxPropertyAnimated = 0x04;
constexpr uint32_t kFbxPropertyImported = 0x08;
constexpr uint32_t kFbxPropertyUserDefined = 0x10;
constexpr uint32_t kFbxPropertyHidden = 0x20;
constexpr uint32_t kFbxPropertyNotSavable = 0x40;
constexpr uint32_t kFbxPropertyLockedMember0 = 0x80;
constexpr uint32_t kFbxPropertyLockedAll = 0x780;
constexpr uint32_t kFbxPropertyMutedMember0 = 0x800;
constexpr uint32_t kFbxPropertyMutedAll = 0x7800;

/// Kinds of the owner's property notification.
constexpr int kFbxPropertyNotifyAboutToSet = 0;
constexpr int kFbxPropertyNotifySet = 1;
constexpr int kFbxPropertyNotifyAboutToGet = 2;

/// What the owners of both ends are told around a connect or disconnect.
struct FbxConnectEvent {
    enum Kind : int32_t {
        eConnectRequest = 0,
        eConnect = 1,
        eConnected = 2,
        eDisconnectRequest = 3,
        eDisconnect = 4,
        eDisconnected = 5,
    };
    /// eSrc: the destination side asked (a source is connected to it);
    /// eDst: the source side asked.
    enum Direction : int32_t { eSrc = 0, eDst = 1 };

    int32_t mKind;
    int32_t mDirection;
    FbxProperty* mSrc;
    FbxProperty* mDst;
};

namespace detail {

constexpr FbxTypeCode TypeOfRecord(const FbxHalfFloat*) { return kFbxTypeHalfFloat; }
constexpr FbxTypeCode TypeOfRecord(const FbxDouble2*) { return kFbxTypeVector2; }
constexpr FbxTypeCode TypeOfRecord(const FbxDouble3*) { return kFbxTypeVector; }
constexpr FbxTypeCode TypeOfRecord(const FbxDouble4*) { return kFbxTypeVector4; }
constexpr FbxTypeCode TypeOfRecord(const FbxDouble4x4*) { return kFbxTypeMatrix; }
constexpr FbxTypeCode TypeOfRecord(const FbxString*) { return kFbxTypeKString; }
constexpr FbxTypeCode TypeOfRecord(const FbxTime*) { return kFbxTypeTime; }
constexpr FbxTypeCode TypeOfRecord(const FbxBlob*) { return kFbxTypeBlob; }
constexpr FbxTypeCode TypeOfRecord(const FbxDistance*) { return kFbxTypeDistance; }
constexpr FbxTypeCode TypeOfRecord(const FbxDateTime*) { return kFbxTypeDateTime; }

}  // namespace detail

/// The type code under which values of `T` are read and written: integers
/// by width and sign, every enumeration as 17 (a 32-bit index) and every
/// object pointer as 20.
template <typename T>
constexpr FbxTypeCode FbxTypeOf() {
    if constexpr (std::is_same_v<T, bool>) {
        return kFbxTypeBool;
    } else if constexpr (std::is_enum_v<T>) {
        return kFbxTypeEnum;
    } else if constexpr (std::is_integral_v<T>) {
        constexpr bool kSigned = std::is_signed_v<T>;
        if constexpr (sizeof(T) == 1) return kSigned ? kFbxTypeByte : kFbxTypeUByte;
        else if constexpr (sizeof(T) == 2) return kSigned ? kFbxTypeShort : kFbxTypeUShort;
        else if constexpr (sizeof(T) == 4) return kSigned ? kFbxTypeInteger : kFbxTypeUInteger;
        else return kSigned ? kFbxTypeLongLong : kFbxTypeULongLong;
    } else if constexpr (std::is_same_v<T, float>) {
        return kFbxTypeFloat;
    } else if constexpr (std::is_same_v<T, double>) {
        return kFbxTypeNumber;
    } else if constexpr (std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>) {
        return kFbxTypeReference;
    } else {
        return detail::TypeOfRecord(static_cast<const T*>(nullptr));
    }
}

/// The handle through which properties are created, read, written,
/// connected and destroyed. It adds to the page operations the owner's
/// notifications around every read and write and the connection events to
/// both owners. Copies are handles to the same property; they own nothing.
class FbxProperty {
public:
    FbxProperty() = default;
    explicit FbxProperty(const FbxPropertyHandle& handle) : mHandle(handle) {}

    const FbxPropertyHandle& GetHandle() const { return mHandle; }
    bool IsValid() const { return mHandle.IsValid(); }
    bool Equals(const FbxProperty& other) const { return mHandle == other.mHandle; }
    bool Differs(const FbxProperty& other) const { return !Equals(other); }
    bool operator==(const FbxProperty& other) const { return Equals(other); }
    bool operator!=(const FbxProperty& other) const { return Differs(other); }
    /// The object that owns the property's page; null for class-level and
    /// data-type pages.
    FbxObject* GetFbxObject() const { return mHandle.GetOwnerObject(); }

    // ---- Creation and destruction

    /// A new child of `parent` labelled `label` when one is given; invalid
    /// when the parent is invalid or memory runs out.
    static FbxProperty Create(const FbxProperty& parent, const FbxDataType& dataType, const char* name,
                              const char* label = "");
    /// With `checkForDup`, a child of that name (case-sensitive) is answered
    /// as it is, whatever its data type, and `found` is set.
    static FbxProperty CreateChild(const FbxProperty& parent, const FbxDataType& dataType, const char* name,
                                   const char* label, bool checkForDup, bool* found);
    static FbxProperty CreateOnObject(FbxObject* object, const FbxDataType& dataType, const char* name,
                                      const char* label, bool checkForDup, bool* found);
    /// A child made like `templateProperty`: name, data type, label, minimum
    /// and maximum, flags 0x01-0x10, 0x40, 0x20, enum texts.
    static FbxProperty CreateFrom(const FbxProperty& parent, const FbxProperty& templateProperty, bool checkForDup);
    static FbxProperty CreateFromOnObject(FbxObject* object, const FbxProperty& templateProperty, bool checkForDup);
    /// Disconnects every end (with events) and removes the property; the
    /// handle becomes invalid.
    bool Destroy();
    /// The children first, then the property.
    bool DestroyRecursively();
    bool DestroyChildren();

    // ---- Definition

    /// The name; for a root property the owner object's name when the page
    /// has an owner.
    FbxString GetName() const { return FbxString(GetNameAsText()); }
    const char* GetNameAsText() const;
    /// With `fallBack`, an empty label gives the name.
    FbxString GetLabel(bool fallBack = false) const;
    bool SetLabel(const char* label) { return mHandle.SetLabel(label); }
    /// The names from the topmost non-root ancestor down, joined with "|".
    FbxString GetHierarchicalName() const;
    /// The data type the property was created with, else the primary data
    /// type of its type code.
    FbxDataType GetPropertyDataType() const;
    FbxTypeCode GetType() const { return mHandle.GetType(); }
    int32_t GetUserTag() const { return mHandle.GetUserTag(); }
    bool SetUserTag(int32_t tag) { return mHandle.SetUserTag(tag); }
    void* GetUserDataPtr() const { return mHandle.GetUserDataPtr(); }
    bool SetUserDataPtr(void* data) { return mHandle.SetUserDataPtr(data); }

    int AddEnumValue(const char* text) { return mHandle.AddEnumValue(text); }
    bool InsertEnumValue(int index, const char* text) { return mHandle.InsertEnumValue(index, text); }
    bool SetEnumValue(int index, const char* text) { return mHandle.SetEnumValue(index, text); }
    bool RemoveEnumValue(int index) { return mHandle.RemoveEnumValue(index); }
    int GetEnumCount() const { return mHandle.GetEnumCount(); }
    const char* GetEnumValue(int index) const { return mHandle.GetEnumValue(index); }

    bool HasMinLimit() const { return mHandle.HasMinLimit(); }
    bool HasMaxLimit() const { return mHandle.HasMaxLimit(); }
    /// The limit as a double; 0 when there is none.
    double GetMinLimit() const;
    double GetMaxLimit() const;
    /// False for the types whose values are not one number (codes 15, 16
    /// and 18 to 23); the limit setters refuse exactly those.
    bool SupportSetLimitAsDouble() const;
    bool SetMinLimit(double minimum);
    bool SetMaxLimit(double maximum);
    /// True only when both limits were stored.
    bool SetLimits(double minimum, double maximum);

    // ---- Flags

    bool ModifyFlag(uint32_t flags, bool value) { return mHandle.ModifyFlag(flags, value); }
    /// Whether any of `flags` is set in the effective flags.
    bool GetFlag(uint32_t flags) const { return (mHandle.GetFlags() & flags) != 0; }
    uint32_t GetFlags() const { return mHandle.GetFlags(); }
    /// eFbxOverride when this level overrides any of the bits.
    FbxInheritType GetFlagInheritType(uint32_t flags) const;
    bool SetFlagInheritType(FbxInheritType mode, uint32_t flags) { return mHandle.SetFlagsInheritType(mode, flags); }
    /// Overridden at this level or by a second level of the chain.
    bool IsFlagOverridden(uint32_t flags) const { return !mHandle.GetFlagsInheritType(flags, true); }

    // ---- Value inheritance

    FbxInheritType GetValueInheritType() const { return mHandle.GetValueInheritType(false); }
    bool SetValueInheritType(FbxInheritType type) { return mHandle.SetValueInheritType(type); }
    /// This level, or a page between it and the topmost holder, overrides
    /// the value.
    bool IsValueModified() const { return mHandle.GetValueInheritType(true) != eFbxInherit; }
    /// Whether the value seen is the one of the chain's top, following the
    /// reference objects the owner was made from.
    bool IsValueOwnedInChain() const;

    // ---- Navigation

    FbxProperty GetParent() const { return FbxProperty(mHandle.GetParent()); }
    FbxProperty GetChild() const { return FbxProperty(mHandle.GetChild()); }
    FbxProperty GetSibling() const { return FbxProperty(mHandle.GetSibling()); }
    FbxProperty GetFirstDescendent() const { return FbxProperty(mHandle.GetFirstDescendent()); }
    FbxProperty GetNextDescendent(const FbxProperty& previous) const {
        return FbxProperty(mHandle.GetNextDescendent(previous.mHandle));
    }
    FbxProperty FindChild(const char* name, bool caseSensitive = true) const {
        return FbxProperty(mHandle.Find(name, caseSensitive));
    }
    FbxProperty FindChildOfType(const char* name, const FbxDataType& dataType, bool caseSensitive = true) const {
        return FbxProperty(mHandle.Find(name, dataType, caseSensitive));
    }
    /// Path components separated by "|".
    FbxProperty FindHierarchical(const char* name, bool caseSensitive = true) const {
        return FbxProperty(mHandle.FindHierarchical(name, "|", caseSensitive));
    }
    FbxProperty FindHierarchical(const char* name, const FbxDataType& dataType, bool caseSensitive = true) const {
        return FbxProperty(mHandle.FindHierarchical(name, dataType, "|", caseSensitive));
    }

    // ---- Values

    /// Asks the initialized owner first (a refusal stops the change), stores
    /// the value converted to the property's type (with `checkEqual`, a value
    /// equal to the inherited one is not stored) and then tells the owner.
    /// False when refused, not stored or not convertible.
    bool Set(const void* value, FbxTypeCode type, bool checkEqual);
    /// Asks the initialized owner first; a refusal leaves `value` untouched.
    bool Get(void* value, FbxTypeCode type) const;
    template <typename T>
    bool Set(const T& value, bool checkEqual = true) {
        return Set(&value, FbxTypeOf<T>(), checkEqual);
    }
    /// The value converted to `T`; the zero value when refused or not
    /// convertible.
    template <typename T>
    T Get() const {
        T value{};
        Get(&value, FbxTypeOf<T>());
        return value;
    }
    /// The owner's notifications, for callers that change a property by
    /// other means (connections) and announce it the same way.
    bool NotifyBeginSet();
    bool NotifySetDone();
    bool NotifyGet() const;

    int8_t GetChar() const { return Get<int8_t>(); }
    uint8_t GetUChar() const { return Get<uint8_t>(); }
    int16_t GetShort() const { return Get<int16_t>(); }
    uint16_t GetUShort() const { return Get<uint16_t>(); }
    uint32_t GetUInt() const { return Get<uint32_t>(); }
    int64_t GetLongLong() const { return Get<int64_t>(); }
    uint64_t GetULongLong() const { return Get<uint64_t>(); }
    FbxHalfFloat GetHalfFloat() const { return Get<FbxHalfFloat>(); }
    float GetFloat() const { return Get<float>(); }
    FbxDouble2 GetDouble2() const { return Get<FbxDouble2>(); }
    FbxDouble3 GetDouble3() const { return Get<FbxDouble3>(); }
    FbxDouble4 GetDouble4() const { return Get<FbxDouble4>(); }
    FbxDouble4x4 GetDouble4x4() const { return Get<FbxDouble4x4>(); }
    FbxBlob GetBlob() const { return Get<FbxBlob>(); }
    FbxDistance GetDistance() const { return Get<FbxDistance>(); }
    FbxDateTime GetDateTime() const { return Get<FbxDateTime>(); }

    /// The first source object, for reference properties.
    FbxObject* GetReferencedObject() const;
    /// Replaces every source object by `object`; false when refused or not
    /// connected (a null object only empties the sources).
    bool SetReferencedObject(FbxObject* object);

    /// Both values read in this property's type and compared exactly; false
    /// for type codes 0 and 20.
    bool CompareValue(const FbxProperty& other) const;
    /// Copies other's value when both have the same type code (not 0 or 20).
    bool CopyValue(const FbxProperty& other);

    // ---- Connections between properties

    [[nodiscard]] bool ConnectSrcProperty(const FbxProperty& source, uint32_t connectionType = 0);
    bool ConnectDstProperty(const FbxProperty& destination, uint32_t connectionType = 0);
    bool DisconnectSrcProperty(const FbxProperty& source);
    bool DisconnectDstProperty(const FbxProperty& destination);
    bool IsConnectedSrcProperty(const FbxProperty& source) const { return mHandle.IsConnectedSrc(source.mHandle); }
    bool IsConnectedDstProperty(const FbxProperty& destination) const {
        return mHandle.IsConnectedDst(destination.mHandle);
    }
    /// Ends that are properties other than root properties.
    int GetSrcPropertyCount() const;
    int GetSrcPropertyCount(const FbxCriteria& criteria) const;
    FbxProperty GetSrcProperty(int index) const;
    FbxProperty GetSrcProperty(const FbxCriteria& criteria, int index) const;
    int GetDstPropertyCount() const;
    int GetDstPropertyCount(const FbxCriteria& criteria) const;
    FbxProperty GetDstProperty(int index) const;
    FbxProperty GetDstProperty(const FbxCriteria& criteria, int index) const;

    // ---- Connections with objects (through their root properties)

    [[nodiscard]] bool ConnectSrcObject(FbxObject* object, uint32_t connectionType = 0);
    bool ConnectDstObject(FbxObject* object, uint32_t connectionType = 0);
    bool IsConnectedSrcObject(const FbxObject* object) const;
    bool IsConnectedDstObject(const FbxObject* object) const;
    bool DisconnectSrcObject(FbxObject* object);
    bool DisconnectDstObject(FbxObject* object);

    int GetSrcObjectCount() const;
    int GetSrcObjectCountByCriteria(const FbxCriteria& criteria) const;
    FbxObject* GetSrcObject(int index = 0) const;
    FbxObject* GetSrcObjectByCriteria(const FbxCriteria& criteria, int index = 0) const;
    FbxObject* GetSrcObjectOfClass(const FbxClassId& classId, int index = 0) const;
    /// The first source object from `startIndex` on that the criteria
    /// accepts and whose name is `name` exactly.
    FbxObject* FindSrcObject(const FbxCriteria& criteria, const char* name, int startIndex = 0) const;
    int GetDstObjectCount() const;
    int GetDstObjectCountByCriteria(const FbxCriteria& criteria) const;
    FbxObject* GetDstObject(int index = 0) const;
    FbxObject* GetDstObjectByCriteria(const FbxCriteria& criteria, int index = 0) const;
    FbxObject* GetDstObjectOfClass(const FbxClassId& classId, int index = 0) const;
    FbxObject* FindDstObject(const FbxCriteria& criteria, const char* name, int startIndex = 0) const;

    /// Every end, the last first, each with its events; true when every
    /// disconnection succeeded.
    bool DisconnectAllSrc();
    bool DisconnectAllDst();
    bool DisconnectAllSrcByCriteria(const FbxCriteria& criteria);
    bool DisconnectAllDstByCriteria(const FbxCriteria& criteria);
    bool DisconnectAllSrcObject();
    bool DisconnectAllDstObject();
    bool DisconnectAllSrcObjectByCriteria(const FbxCriteria& criteria);
    bool DisconnectAllDstObjectByCriteria(const FbxCriteria& criteria);
    bool ClearConnectCache() { return mHandle.ClearConnectCache(); }

    // ---- Animation

    /// The evaluator of the owner's scene, or the manager's default evaluator
    /// when the owner is in no scene; null without owner, or when the scene
    /// has given up its evaluator.
    FbxAnimEvaluator* GetAnimationEvaluator() const;
    /// A new curve node animating this property in `layer` (the property must
    /// be animatable and the layer in a scene); null otherwise.
    [[nodiscard]] FbxAnimCurveNode* CreateCurveNode(FbxAnimLayer* layer);
    /// The curve node that animates the property in `layer`, made when there
    /// is none and `create` is set; null for an invalid handle, a property
    /// without owner or a null layer.
    FbxAnimCurveNode* GetCurveNode(FbxAnimLayer* layer, bool create = false);
    /// GetCurveNode in the owner itself when it is a layer, else in the first
    /// layer of the scene's current stack (its first stack when none is current).
    FbxAnimCurveNode* GetCurveNodeInCurrentLayer(bool create = false);
    /// GetCurveNode in the owner when it is a layer, else in the first layer
    /// of `stack` (null: the scene's first stack).
    FbxAnimCurveNode* GetCurveNodeInStack(FbxAnimStack* stack, bool create = false);
    /// The first curve of the channel `channelName` (null or "": the first
    /// channel) of the curve node found under `curveName`. With `create`, a
    /// missing curve node and a missing curve are made, the curve starting
    /// from the channel's value. Null for an invalid handle, a null layer, a
    /// null or empty curve name or a channel the node does not have.
    FbxAnimCurve* GetCurve(FbxAnimLayer* layer, const char* curveName, const char* channelName = nullptr,
                           bool create = false);
    /// GetCurve under the property's own name, first channel.
    FbxAnimCurve* GetCurveByPropertyName(FbxAnimLayer* layer, bool create = false);
    /// Whether the property's curve node in `layer` (null: the current
    /// layer) has a curve with a key.
    bool IsAnimated(FbxAnimLayer* layer = nullptr) const;
    /// The evaluator's value of the property at `time`, converted to `type`;
    /// false, with `value` untouched, without an evaluator or when the value
    /// cannot be had in that type.
    bool EvaluateValue(void* value, FbxTypeCode type, const FbxTime& time, bool forceEval = false) const;
    /// The evaluated value as `T`; the zero value when it cannot be had.
    template <typename T>
    T EvaluateValue(const FbxTime& time, bool forceEval = false) const {
        T value{};
        EvaluateValue(&value, FbxTypeOf<T>(), time, forceEval);
        return value;
    }

private:
    static FbxCriteria AnyObject();
    static FbxCriteria AnyObjectAnd(const FbxCriteria& criteria);
    [[nodiscard]] static bool Connect(const FbxProperty& source, const FbxProperty& destination, int32_t direction,
                        uint32_t connectionType);
    static bool Disconnect(const FbxProperty& source, const FbxProperty& destination, int32_t direction);
    int CountSrc(const FbxCriteria& criteria) const;
    int CountDst(const FbxCriteria& criteria) const;
    FbxProperty SrcAt(const FbxCriteria& criteria, int index) const;
    FbxProperty DstAt(const FbxCriteria& criteria, int index) const;
    FbxObject* FindObject(bool sources, const FbxCriteria& criteria, const char* name, int startIndex) const;
    bool DisconnectAll(bool sources, const FbxCriteria* criteria);

    FbxPropertyHandle mHandle;
};

/// A property read and written as values of `T`.
template <typename T>
class FbxPropertyT : public FbxProperty {
public:
    FbxPropertyT() = default;
    explicit FbxPropertyT(const FbxProperty& property) : FbxProperty(property) {}

    T Get() const { return FbxProperty::Get<T>(); }
    bool Set(const T& value) { return FbxProperty::Set<T>(value, true); }
};

}  // namespace orvan
