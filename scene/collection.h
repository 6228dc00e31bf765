#pragma once

#include "object/object.h"

namespace orvan {

/// An object that groups other objects: its members are exactly the source
/// objects of its root property, in connection order. It owns nothing; the
/// manager keeps ownership of every member.
class FbxCollection : public FbxObject {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxCollection* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxCollection* Create(FbxObject* container, const char* name);

    FbxCollection(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }

    /// Disconnects every member; none is destroyed.
    virtual void Clear();
    /// Connects the object as a member; the answer of the connection.
    [[nodiscard]] virtual bool AddMember(FbxObject* object);
    virtual bool RemoveMember(FbxObject* object);
    virtual bool IsMember(const FbxObject* object) const;
    /// Sets or clears object flag 0x08 on every member, in order.
    virtual void SetMembersFlag08(bool value);

    int GetMemberCount() const { return mRootProperty.GetSrcObjectCount(); }
    /// Null out of range.
    FbxObject* GetMember(int index = 0) const;
    /// Members that the criteria accepts (a class and those derived from it
    /// with FbxCriteria::ObjectType), counted and indexed in member order.
    int GetMemberCount(const FbxCriteria& criteria) const;
    FbxObject* GetMember(const FbxCriteria& criteria, int index = 0) const;
    FbxObject* FindMember(const FbxCriteria& criteria, const char* name) const;
};

/// A collection in which an object belongs to at most one collection of a
/// given class (the collection's own runtime-visible class).
class FbxCollectionExclusive : public FbxCollection {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxCollectionExclusive* Create(FbxManager* manager, const char* name);
    [[nodiscard]] static FbxCollectionExclusive* Create(FbxObject* container, const char* name);

    FbxCollectionExclusive(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    /// False, with nothing changed, when the object is already a member of a
    /// collection of this collection's class (or a class derived from it).
    [[nodiscard]] bool AddMember(FbxObject* object) override;
};

/// Walks the source objects of one class of an object's root property.
class FbxSourceIterator {
public:
    /// Counts the matches; the first Next answers the first of them.
    FbxSourceIterator(FbxObject* object, const FbxClassId& classId);
    /// Counts again, goes back before the first match and answers it.
    FbxObject* Reset();
    /// The next match, or null once the walk has left [0, count).
    FbxObject* Next();

private:
    void Recount();

    FbxProperty mProperty;
    FbxClassId mClassId;
    int mCount;
    int mIndex;
};

/// Walks the destination objects of one class of an object's root property.
class FbxDestinationIterator {
public:
    FbxDestinationIterator(FbxObject* object, const FbxClassId& classId);
    /// Counts again, goes back before the first match and answers it.
    FbxObject* Reset();
    /// Counts again and goes back before the first match.
    void Recount();
    /// The next match, or null once the walk has left [0, count).
    FbxObject* Next();

private:
    FbxProperty mProperty;
    FbxClassId mClassId;
    int mCount;
    int mIndex;
};

}  // namespace orvan
