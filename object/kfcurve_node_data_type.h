#pragma once

namespace orvan {

/// Value type of a curve node: the size of one value, its numeric
/// components and their names, and how a value is reset, read from text and
/// written as text. The built-in types live from the first use of the table
/// to unload in one process-wide table sorted by name.
class KFCurveNodeDataType {
public:
    /// Room in the process-wide table; the built-in set uses 47 slots.
    static constexpr int kMaxTypes = 50;

    /// A type with the base answers (size 0, no components, every operation
    /// false or null), registered when `registerType` is set.
    KFCurveNodeDataType(const char* name, bool registerType);
    KFCurveNodeDataType(const KFCurveNodeDataType&) = delete;
    KFCurveNodeDataType& operator=(const KFCurveNodeDataType&) = delete;
    /// A type that is destroyed leaves the table, so no lookup meets it afterwards.
    virtual ~KFCurveNodeDataType();

    /// Sets `value` to the type's default.
    virtual bool InitValue(void* value) const;
    virtual bool FromText(const char* text, void* value) const;
    /// Writes the value into `buffer`, cut to `bufferSize` - 1 characters and
    /// always terminated; false only for a missing buffer or value.
    virtual bool ToText(char* buffer, int bufferSize, const void* value) const;
    virtual const char* GetComponentName(int index) const;

    const char* GetName() const { return mName; }
    int GetSize() const { return mSize; }
    int GetComponentCount() const { return mComponentCount; }
    /// The type whose value layout this one shares; a family's first type is its own base.
    const KFCurveNodeDataType* GetBaseType() const { return mBaseType; }
    /// True for "Bool", "Action", "Integer", "Enum", "Camera Index" and "Visibility".
    bool IsDiscrete() const;
    /// The "Time" type for "Time", the "Number" type for every other type.
    const KFCurveNodeDataType* GetValueType() const;
    /// Component by component within `tolerance`; byte equality for types
    /// without components.
    bool IsEqual(const void* value, const void* other, double tolerance) const;

    /// Adds `type` to the table and re-sorts it; answers the type that the
    /// name found before, or null. A full table refuses the type (null, not added).
    static const KFCurveNodeDataType* Register(const KFCurveNodeDataType* type);
    static int GetTypeCount();
    /// Null outside 0 .. GetTypeCount() - 1.
    static const KFCurveNodeDataType* GetTypeAt(int index);

protected:
    KFCurveNodeDataType(const char* name, int size, int componentCount, const KFCurveNodeDataType* baseType);

private:
    int mSize;
    int mComponentCount;
    const char* mName;
    const KFCurveNodeDataType* mBaseType;
};

/// One double; written with two decimals.
class KFCurveNodeNumberType : public KFCurveNodeDataType {
public:
    explicit KFCurveNodeNumberType(const char* name, const KFCurveNodeDataType* baseType = nullptr);
    bool InitValue(void* value) const override;
    bool FromText(const char* text, void* value) const override;
    bool ToText(char* buffer, int bufferSize, const void* value) const override;
    const char* GetComponentName(int index) const override;
};

/// Doubles written as "{a,b,...}" with two decimals each: the vector (3),
/// vector4 (4) and matrix (16, row after row) families.
class KFCurveNodeBraceType : public KFCurveNodeDataType {
public:
    /// `componentNames` holds `nameCount` names; other indices are named
    /// "?". A null table names no component at all.
    KFCurveNodeBraceType(const char* name, int componentCount, const char* const* componentNames,
                         int nameCount, const KFCurveNodeDataType* baseType);
    bool InitValue(void* value) const override;
    bool FromText(const char* text, void* value) const override;
    bool ToText(char* buffer, int bufferSize, const void* value) const override;
    const char* GetComponentName(int index) const override;

private:
    const char* const* mComponentNames;
    int mNameCount;
};

/// One time value, read and written with the global time mode and format.
class KFCurveNodeTimeType : public KFCurveNodeDataType {
public:
    explicit KFCurveNodeTimeType(const char* name);
    bool InitValue(void* value) const override;
    bool FromText(const char* text, void* value) const override;
    bool ToText(char* buffer, int bufferSize, const void* value) const override;
    const char* GetComponentName(int index) const override;
};

/// The registered type of that name, or null; "Trigger" gives the "Action" type.
const KFCurveNodeDataType* FbxGetDataTypeFromName(const char* name);

}  // namespace orvan
