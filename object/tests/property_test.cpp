/*
 * Checks FbxProperty as objects use it: values with their notifications, limits, names, copying,
 * and connections with their events. The fixture keeps a class root page, and objects built on it
 * see its properties as inherited defaults. Tests mostly find a property by name under an object's
 * root, act on it and compare the shared log, where the fake objects record what they were asked
 * and told. A fake object can also be set to refuse a notification or an event, which shows that a
 * refusal stops the operation.
 */
#include "object/property.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "object/object.h"
#include "object/tests/fake_object.h"
#include "object/type_conversion.h"

namespace orvan {
namespace {

using testing::FakeObject;
using Log = std::vector<std::string>;

class PropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mNumber.Create("Number", kFbxTypeNumber));
        ASSERT_TRUE(mVector4.Create("Vector4", kFbxTypeVector4));
        ASSERT_TRUE(mEnum.Create("Enum", kFbxTypeEnum));
        ASSERT_TRUE(mText.Create("KString", kFbxTypeKString));
        mClassRoot = FbxPropertyHandle::CreateNamedRootPage("FbxFake", kFbxTypeUndefined);
        ASSERT_TRUE(mClassRoot.IsValid());
    }
    // Objects go first because their pages build on the class page. The types go last, since the
    // class properties were created with them.
    void TearDown() override {
        mObjects.clear();
        mClassRoot.DestroyProperty();
        for (FbxDataType* type : {&mNumber, &mVector4, &mEnum, &mText}) type->Destroy();
    }

    // Objects are held through unique_ptr, so the returned pointer stays valid when the vector
    // grows. Whatever is made here has the mesh class of the test world, which the criteria tests
    // rely on.
    FakeObject* Make(const char* name) {
        mObjects.push_back(std::make_unique<FakeObject>(name, mWorld.mMesh, mClassRoot, &mLog));
        return mObjects.back().get();
    }
    // Creates the property on the class page, where it has no owning object. Objects see it as
    // inherited, with the class value as their default.
    FbxProperty ClassProperty(const char* name, const FbxDataType& type) {
        return FbxProperty::Create(FbxProperty(mClassRoot), type, name);
    }
    // Joins the log with single blanks, so a test can compare a whole sequence, such as "o:0 o:1",
    // in one step.
    std::string Joined() const {
        std::string text;
        for (const std::string& entry : mLog) text += (text.empty() ? "" : " ") + entry;
        return text;
    }

    testing::ObjectWorld mWorld;
    FbxDataType mNumber, mVector4, mEnum, mText;
    FbxPropertyHandle mClassRoot;
    Log mLog;
    // Declared last, so it is destroyed before the log and the test world that the objects were
    // given.
    std::vector<std::unique_ptr<FakeObject>> mObjects;
};

// ---- Values and notifications

// Writes a value of `code` that differs from the zero value.
void MakeDistinct(void* value, FbxTypeCode code) {
    switch (code) {
        case kFbxTypeByte: *static_cast<int8_t*>(value) = -7; break;
        case kFbxTypeUByte: *static_cast<uint8_t*>(value) = 200; break;
        case kFbxTypeShort: *static_cast<int16_t*>(value) = -300; break;
        case kFbxTypeUShort: *static_cast<uint16_t*>(value) = 60000; break;
        case kFbxTypeUInteger: *static_cast<uint32_t*>(value) = 4000000000u; break;
        case kFbxTypeLongLong: *static_cast<int64_t*>(value) = -(int64_t{1} << 40); break;
        case kFbxTypeULongLong: *static_cast<uint64_t*>(value) = uint64_t{1} << 63; break;
        case kFbxTypeHalfFloat: *static_cast<FbxHalfFloat*>(value) = FbxHalfFloat(2.0f); break;
        case kFbxTypeBool: *static_cast<bool*>(value) = true; break;
        case kFbxTypeInteger: *static_cast<int32_t*>(value) = -123456; break;
        case kFbxTypeFloat: *static_cast<float*>(value) = 0.25f; break;
        case kFbxTypeNumber: *static_cast<double*>(value) = 1e300; break;
        // The last component is the one changed, so a transfer that stops short of the full size
        // would be noticed.
        case kFbxTypeVector2: static_cast<FbxDouble2*>(value)->mData[1] = 2.0; break;
        case kFbxTypeVector: static_cast<FbxDouble3*>(value)->mData[2] = 3.0; break;
        case kFbxTypeVector4: static_cast<FbxDouble4*>(value)->mData[3] = 4.0; break;
        case kFbxTypeMatrix: (*static_cast<FbxDouble4x4*>(value))[3][0] = 5.0; break;
        case kFbxTypeEnum: *static_cast<int32_t*>(value) = 2; break;
        case kFbxTypeKString: *static_cast<FbxString*>(value) = "text"; break;
        case kFbxTypeTime: *static_cast<FbxTime*>(value) = FbxTime(FbxTime::kTicksPerSecond); break;
        case kFbxTypeBlob: static_cast<FbxBlob*>(value)->Assign("abc", 3); break;
        case kFbxTypeDistance: *static_cast<FbxDistance*>(value) = FbxDistance(2.5f, "m"); break;
        case kFbxTypeDateTime: *static_cast<FbxDateTime*>(value) = FbxDateTime(1, 2, 2020, 3, 4, 5, 6); break;
        default: break;
    }
}

// Owns one value of a type known at run time. The destructor also runs when an ASSERT leaves the
// test early, and it needs the stored code to release the value the right way.
struct Scratch {
    explicit Scratch(FbxTypeCode type) : mType(type), mValue(FbxTypeAllocate(type)) {}
    ~Scratch() { FbxTypeDeallocate(mType, mValue); }
    FbxTypeCode mType;
    void* mValue;
};

TEST_F(PropertyTest, TypedSetAndGetThroughEveryCodeNotifyTheOwner) {
    for (FbxTypeCode code = kFbxTypeByte; code <= kFbxTypeDateTime; ++code) {
        // MakeDistinct has no case for references, so there would be no second value to write.
        if (code == kFbxTypeReference) continue;
        SCOPED_TRACE(code);
        FbxDataType type;
        ASSERT_TRUE(type.Create("T", code));
        ClassProperty("P", type);
        FakeObject* object = Make("o");
        FbxProperty property = object->GetRootProperty().FindChild("P");
        ASSERT_EQ(property.GetType(), code);
        Scratch zero(code), distinct(code), read(code);
        MakeDistinct(distinct.mValue, code);

        mLog.clear();  // the class default: asked, not stored, nothing more
        EXPECT_FALSE(property.Set(zero.mValue, code, true));
        EXPECT_EQ(Joined(), "o:0");

        mLog.clear();
        EXPECT_TRUE(property.Set(distinct.mValue, code, true));
        // Code 0 asks before the change and code 1 reports it afterwards. The refused store above
        // logged the question alone.
        EXPECT_EQ(Joined(), "o:0 o:1");
        EXPECT_EQ(property.GetValueInheritType(), eFbxOverride);

        mLog.clear();
        EXPECT_TRUE(property.Get(read.mValue, code));
        // A read sends one notification of its own, code 2, before the value is handed over.
        EXPECT_EQ(Joined(), "o:2");
        EXPECT_TRUE(FbxTypeCompare(read.mValue, distinct.mValue, code));

        mLog.clear();  // back to the default: the own value is dropped, which is a store
        EXPECT_TRUE(property.Set(zero.mValue, code, true));
        EXPECT_EQ(Joined(), "o:0 o:1");
        EXPECT_EQ(property.GetValueInheritType(), eFbxInherit);

        // The objects go before the class property they see. After that the property variable is
        // good for its index alone, because its page went with the object; the class page knows
        // the property by the same index. Removing it frees the name P for the next type.
        mObjects.clear();
        FbxPropertyHandle(mClassRoot.GetPage(), property.GetHandle().GetIndex()).DestroyProperty();
        type.Destroy();
    }
}

TEST_F(PropertyTest, TemplateAccessorsUseTheValueTypesCode) {
    ClassProperty("Size", mNumber);
    FakeObject* object = Make("o");
    FbxPropertyT<double> size(object->GetRootProperty().FindChild("Size"));
    EXPECT_TRUE(size.Set(2.5));
    EXPECT_EQ(size.Get(), 2.5);
    EXPECT_EQ(size.GetFloat(), 2.5f);
    // The stored 2.5 is converted to the type asked for, and a character type keeps the whole
    // part, 2.
    EXPECT_EQ(size.GetChar(), 2);
    enum class Mode { eA, eB, eC };
    // The qualified name reaches the generic Set of the base class, which the typed class hides
    // with its own. The enumerator is written as its number, 2, into a double property, and comes
    // back through the same conversion.
    EXPECT_TRUE(size.FbxProperty::Set(Mode::eC));
    EXPECT_EQ(size.FbxProperty::Get<Mode>(), Mode::eC);
    static_assert(FbxTypeOf<uint16_t>() == kFbxTypeUShort);
    static_assert(FbxTypeOf<int64_t>() == kFbxTypeLongLong);
    static_assert(FbxTypeOf<FbxObject*>() == kFbxTypeReference);
    static_assert(FbxTypeOf<FbxDouble4x4>() == kFbxTypeMatrix);
}

TEST_F(PropertyTest, VetoedSetAndGetChangeNothing) {
    FbxProperty classSize = ClassProperty("Size", mNumber);
    ASSERT_TRUE(classSize.Set(1.0));  // no owner: no notification
    EXPECT_TRUE(mLog.empty());
    FakeObject* object = Make("o");
    FbxProperty size = object->GetRootProperty().FindChild("Size");

    object->mRefusedNotification = kFbxPropertyNotifyAboutToSet;
    // The owner is asked first, and its refusal ends the call. The log shows the question and no
    // report of a change.
    EXPECT_FALSE(size.Set(5.0));
    EXPECT_EQ(Joined(), "o:0");
    object->mRefusedNotification = kFbxPropertyNotifyAboutToGet;
    double value = 9.0;
    EXPECT_FALSE(size.Get(&value, kFbxTypeNumber));
    // A refused read leaves the caller's variable as it was.
    EXPECT_EQ(value, 9.0);
    EXPECT_EQ(size.Get<double>(), 0.0);  // a typed read keeps its zero value
    // No notification has the number -1, so this ends the refusals. The read then shows the class
    // value 1.0, which proves that the refused 5.0 was not stored.
    object->mRefusedNotification = -1;
    EXPECT_EQ(size.Get<double>(), 1.0);

    object->SetObjectFlags(FbxObject::kInitialized, false);  // not yet constructed: nobody is asked
    mLog.clear();
    EXPECT_TRUE(size.Set(5.0));
    EXPECT_TRUE(mLog.empty());
}

TEST_F(PropertyTest, LimitsAsDoubles) {
    FbxProperty quad = ClassProperty("Quad", mVector4);
    FbxProperty mode = ClassProperty("Mode", mEnum);
    FbxProperty size = ClassProperty("Size", mNumber);
    // A four-part vector cannot be expressed as one double, so limits of this kind are refused and
    // none is stored. Enums and numbers accept them, and texts do not.
    EXPECT_FALSE(quad.SupportSetLimitAsDouble());
    EXPECT_FALSE(quad.SetMinLimit(0.0));
    EXPECT_FALSE(quad.HasMinLimit());
    EXPECT_TRUE(mode.SetMinLimit(1.0));
    EXPECT_TRUE(size.SetLimits(-1.0, 4.0));
    EXPECT_EQ(size.GetMinLimit(), -1.0);
    EXPECT_EQ(size.GetMaxLimit(), 4.0);
    EXPECT_FALSE(quad.SetLimits(0.0, 1.0));
    EXPECT_EQ(ClassProperty("Text", mText).SetMaxLimit(1.0), false);
}

TEST_F(PropertyTest, NamesAndHierarchy) {
    FakeObject* object = Make("Box");
    FbxProperty root = object->GetRootProperty();
    FbxProperty translation = FbxProperty::Create(root, mNumber, "Translation", "Move");
    FbxProperty x = FbxProperty::Create(translation, mNumber, "X");
    // On an object the root property goes by the object's name, while the class root has the name
    // given to its page.
    EXPECT_STREQ(root.GetName().Buffer(), "Box");
    EXPECT_STREQ(FbxProperty(mClassRoot).GetNameAsText(), "FbxFake");
    // The path starts below the root, so the object's name is not part of it.
    EXPECT_STREQ(x.GetHierarchicalName().Buffer(), "Translation|X");
    EXPECT_STREQ(translation.GetHierarchicalName().Buffer(), "Translation");
    EXPECT_STREQ(translation.GetLabel().Buffer(), "Move");
    // X was created without a label. With true the name stands in for the missing label, with
    // false the answer stays empty.
    EXPECT_STREQ(x.GetLabel(false).Buffer(), "");
    EXPECT_STREQ(x.GetLabel(true).Buffer(), "X");
    EXPECT_EQ(root.FindHierarchical("Translation|X"), x);
    EXPECT_EQ(x.GetPropertyDataType(), mNumber);
    EXPECT_EQ(root.FindChildOfType("Translation", mNumber), translation);
    EXPECT_FALSE(root.FindChildOfType("Translation", mText).IsValid());
}

TEST_F(PropertyTest, CreateChildAndCreateFrom) {
    FakeObject* object = Make("o");
    bool found = true;
    // The second last argument asks for a search before creating. The flag starts as true so that
    // the false afterwards shows it was written.
    FbxProperty size = FbxProperty::CreateOnObject(object, mNumber, "Size", "", true, &found);
    EXPECT_FALSE(found);
    // The name alone decides the match. The text type asked for is ignored, and the existing
    // number property comes back with its type unchanged.
    FbxProperty again = FbxProperty::CreateOnObject(object, mText, "Size", "", true, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(again, size);
    EXPECT_EQ(again.GetType(), kFbxTypeNumber);
    EXPECT_FALSE(FbxProperty::CreateOnObject(nullptr, mNumber, "Size", "", false, &found).IsValid());
    EXPECT_FALSE(FbxProperty::CreateChild(FbxProperty(), mNumber, "Size", "", false, &found).IsValid());

    FbxProperty mode = FbxProperty::CreateOnObject(object, mEnum, "Mode", "Mode label", false, nullptr);
    mode.AddEnumValue("Off");
    mode.AddEnumValue("On");
    mode.SetLimits(0.0, 1.0);
    mode.ModifyFlag(kFbxPropertyAnimatable | kFbxPropertyHidden, true);
    FakeObject* other = Make("p");
    // Copies the definition: name, label, type, enum texts, limits and flags. With the last
    // argument true, as at the end of the test, the property already present is returned and no
    // second one is made.
    FbxProperty copy = FbxProperty::CreateFromOnObject(other, mode, false);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_STREQ(copy.GetName().Buffer(), "Mode");
    EXPECT_STREQ(copy.GetLabel().Buffer(), "Mode label");
    EXPECT_EQ(copy.GetPropertyDataType(), mEnum);
    EXPECT_EQ(copy.GetEnumCount(), 2);
    EXPECT_STREQ(copy.GetEnumValue(1), "On");
    EXPECT_EQ(copy.GetMaxLimit(), 1.0);
    EXPECT_EQ(copy.GetFlags(), kFbxPropertyAnimatable | kFbxPropertyHidden);
    EXPECT_EQ(FbxProperty::CreateFromOnObject(other, mode, true), copy);
}

TEST_F(PropertyTest, CompareAndCopyValues) {
    FakeObject* object = Make("o");
    FbxProperty a = FbxProperty::CreateOnObject(object, mNumber, "A", "", false, nullptr);
    FbxProperty b = FbxProperty::CreateOnObject(object, mNumber, "B", "", false, nullptr);
    FbxProperty t = FbxProperty::CreateOnObject(object, mText, "T", "", false, nullptr);
    a.Set(3.0);
    // B still has its zero value, so it differs from 3.0 until the copy is made.
    EXPECT_FALSE(a.CompareValue(b));
    EXPECT_TRUE(b.CopyValue(a));
    EXPECT_TRUE(a.CompareValue(b));
    EXPECT_FALSE(t.CopyValue(a));
    // Refuses reads but not writes, so setting A to 4.0 works while copying from it fails. B keeps
    // the 3.0 of the earlier copy.
    object->mRefusedNotification = kFbxPropertyNotifyAboutToGet;
    a.Set(4.0);
    EXPECT_FALSE(b.CopyValue(a));  // a refused read copies nothing
    object->mRefusedNotification = -1;
    EXPECT_EQ(b.Get<double>(), 3.0);
}

// ---- Connections and their events

TEST_F(PropertyTest, ConnectAndDisconnectEventsFollowTheProtocol) {
    ClassProperty("In", mNumber);
    FakeObject* destination = Make("dst");
    FakeObject* source = Make("src");
    FbxProperty in = destination->GetRootProperty().FindChild("In");
    mLog.clear();
    ASSERT_TRUE(in.ConnectSrcObject(source));
    // Three steps follow one another, numbered 0 to 2, and in each the source is told before the
    // destination. The first number is the step. The last is 0 for this connection by object and 1
    // for the disconnection by property below.
    EXPECT_EQ(Joined(), "src:0:0 dst:0:0 src:1:0 dst:1:0 src:2:0 dst:2:0");
    // Type 0 is completed to a source connection of the default kind.
    const FbxPropertyPageEntry* entry = in.GetHandle().GetPage()->GetLocalEntry(in.GetHandle().GetIndex());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mConnect->GetConnectionPoint().GetSrcType(0), 0x06u);
    EXPECT_EQ(in.GetSrcObject(0), source);
    EXPECT_TRUE(in.IsConnectedSrcObject(source));
    EXPECT_EQ(source->GetRootProperty().GetDstProperty(0), in);

    mLog.clear();
    // Started from the source's side this time. The order of the events stays source first,
    // whichever end makes the call.
    ASSERT_TRUE(source->GetRootProperty().DisconnectDstProperty(in));
    EXPECT_EQ(Joined(), "src:3:1 dst:3:1 src:4:1 dst:4:1 src:5:1 dst:5:1");
    EXPECT_EQ(in.GetSrcObjectCount(), 0);

    mLog.clear();  // the second answer is not asked for when the first refuses
    source->mRefusedEvent = FbxConnectEvent::eConnectRequest;
    EXPECT_FALSE(in.ConnectSrcObject(source));
    EXPECT_EQ(Joined(), "src:0:0");
}

TEST_F(PropertyTest, ConnectVetoedByTheDestinationSendsNoMoreEvents) {
    FakeObject* destination = Make("dst");
    FakeObject* source = Make("src");
    destination->mRefusedEvent = FbxConnectEvent::eConnectRequest;
    EXPECT_FALSE(destination->GetRootProperty().ConnectSrcObject(source));
    // Both ends are asked, the source agrees and the destination refuses. Steps 1 and 2 are then
    // left out for both of them.
    EXPECT_EQ(Joined(), "src:0:0 dst:0:0");
    EXPECT_FALSE(destination->GetRootProperty().IsConnectedSrcObject(source));
    EXPECT_EQ(destination->GetRootProperty().GetSrcObjectCount(), 0);
}

TEST_F(PropertyTest, EndsWithoutOwnerAreNeitherToldNorConnected) {
    FbxProperty classIn = ClassProperty("In", mNumber);
    FakeObject* source = Make("src");
    // The class property belongs to no object, so there is nobody at that end to ask. The
    // connection is refused before the source hears of it.
    EXPECT_FALSE(classIn.ConnectSrcObject(source));
    EXPECT_FALSE(classIn.ConnectSrcObject(nullptr));
    EXPECT_TRUE(mLog.empty());
    EXPECT_EQ(source->GetRootProperty().GetDstPropertyCount(), 0);
}

TEST_F(PropertyTest, DisconnectAllSrcGoesFromTheLastSource) {
    FakeObject* destination = Make("dst");
    FbxProperty root = destination->GetRootProperty();
    for (const char* name : {"first", "second", "third"}) ASSERT_TRUE(root.ConnectSrcObject(Make(name)));
    EXPECT_EQ(root.GetSrcObjectCount(), 3);
    mLog.clear();
    EXPECT_TRUE(root.DisconnectAllSrc());
    Log requests;
    for (const std::string& entry : mLog)
        if (entry.find(":3:") != std::string::npos && entry.rfind("dst", 0) != 0) requests.push_back(entry);
    // Removing from the end leaves the positions of the remaining sources unchanged.
    EXPECT_EQ(requests, (Log{"third:3:0", "second:3:0", "first:3:0"}));
    // Three sources, with three events told to two ends, make 18 entries.
    EXPECT_EQ(mLog.size(), 18u);
    EXPECT_EQ(root.GetSrcObjectCount(), 0);
}

TEST_F(PropertyTest, ObjectAndPropertyQueriesWithCriteria) {
    FakeObject* holder = Make("holder");
    FakeObject* camera = Make("cam");
    FbxProperty in = FbxProperty::CreateOnObject(holder, mNumber, "In", "", false, nullptr);
    FbxProperty other = FbxProperty::CreateOnObject(camera, mNumber, "Out", "", false, nullptr);
    // Built directly because Make is tied to the mesh class. The empty handle means that the
    // object has no class page to inherit from.
    mObjects.push_back(std::make_unique<FakeObject>("skin", mWorld.mSkinned, FbxPropertyHandle(), &mLog));
    FakeObject* skin = mObjects.back().get();
    mObjects.push_back(std::make_unique<FakeObject>("cam2", mWorld.mCamera, FbxPropertyHandle(), &mLog));
    FakeObject* camera2 = mObjects.back().get();
    ASSERT_TRUE(in.ConnectSrcObject(camera));
    ASSERT_TRUE(in.ConnectSrcProperty(other));
    ASSERT_TRUE(in.ConnectSrcObject(skin));
    ASSERT_TRUE(in.ConnectSrcObject(camera2));

    // Four sources are connected, but one is a property of another object. Objects and properties
    // are counted apart, hence 3 and 1.
    EXPECT_EQ(in.GetSrcObjectCount(), 3);
    EXPECT_EQ(in.GetSrcPropertyCount(), 1);
    EXPECT_EQ(in.GetSrcProperty(0), other);
    const FbxCriteria meshes = FbxCriteria::ObjectType(mWorld.mMesh);
    EXPECT_EQ(in.GetSrcObjectCountByCriteria(meshes), 2);  // "cam" is of the fake class, a mesh
    // The index counts matching objects: "cam" is mesh 0 and the skin is mesh 1. The strict
    // criterion below leaves the skin out, as its class merely derives from the mesh class.
    EXPECT_EQ(in.GetSrcObjectByCriteria(meshes, 1), skin);
    EXPECT_EQ(in.GetSrcObjectOfClass(mWorld.mCamera, 0), camera2);
    EXPECT_EQ(in.GetSrcObjectCountByCriteria(FbxCriteria::ObjectTypeStrict(mWorld.mMesh)), 1);
    EXPECT_EQ(in.FindSrcObject(meshes, "skin"), skin);
    // The search starts at position 2, past the skin at 1, and so finds nothing.
    EXPECT_EQ(in.FindSrcObject(meshes, "skin", 2), nullptr);
    EXPECT_EQ(holder->GetRootProperty().GetDstObjectCount(), 0);

    // Takes away the two mesh objects. The camera and the property source do not match and stay
    // connected.
    EXPECT_TRUE(in.DisconnectAllSrcObjectByCriteria(meshes));
    EXPECT_EQ(in.GetSrcObjectCount(), 1);
    EXPECT_EQ(in.GetSrcPropertyCount(), 1);
    EXPECT_TRUE(in.DisconnectAllSrcObject());
    EXPECT_EQ(in.GetSrcPropertyCount(), 1);
    EXPECT_TRUE(in.Destroy());
    EXPECT_FALSE(in.IsValid());
    // Destroying the property also removed the connection from the other end, which had recorded
    // it as a destination.
    EXPECT_EQ(other.GetDstPropertyCount(), 0);
}

TEST_F(PropertyTest, ReferencedObjectReplacesEverySource) {
    FakeObject* holder = Make("holder");
    FakeObject* a = Make("a");
    FakeObject* b = Make("b");
    FbxProperty ref = FbxProperty::CreateOnObject(holder, mNumber, "Ref", "", false, nullptr);
    EXPECT_TRUE(ref.SetReferencedObject(a));
    EXPECT_TRUE(ref.SetReferencedObject(b));
    EXPECT_EQ(ref.GetSrcObjectCount(), 1);
    EXPECT_EQ(ref.GetReferencedObject(), b);
    // Null clears the reference, but the answer is false because no new object was connected. The
    // result alone does not tell whether the old one is gone.
    EXPECT_FALSE(ref.SetReferencedObject(nullptr));
    EXPECT_EQ(ref.GetReferencedObject(), nullptr);
}

TEST_F(PropertyTest, FlagsAndValueOwnershipThroughAReference) {
    FbxProperty classSize = ClassProperty("Size", mNumber);
    classSize.Set(1.0);
    FakeObject* object = Make("o");
    // A reference clone: its page instances the object's page.
    mObjects.push_back(std::make_unique<FakeObject>("ref", mWorld.mMesh, object->GetRootProperty().GetHandle(), &mLog));
    FakeObject* reference = mObjects.back().get();
    FbxProperty size = object->GetRootProperty().FindChild("Size");
    FbxProperty refSize = reference->GetRootProperty().FindChild("Size");
    EXPECT_EQ(reference->GetReferencedObject(), object);
    // True as long as neither the object nor the reference has set a value, so that the class
    // value 1.0 is what is seen.
    EXPECT_TRUE(refSize.IsValueOwnedInChain());
    size.Set(2.0);
    EXPECT_EQ(refSize.Get<double>(), 2.0);
    // The reference itself stored nothing. The override on the object above it is enough for the
    // value to count as modified.
    EXPECT_TRUE(refSize.IsValueModified());
    EXPECT_FALSE(refSize.IsValueOwnedInChain());
    refSize.Set(3.0);
    EXPECT_FALSE(refSize.IsValueOwnedInChain());

    EXPECT_TRUE(size.ModifyFlag(kFbxPropertyHidden, true));
    EXPECT_TRUE(refSize.GetFlag(kFbxPropertyHidden));
    EXPECT_EQ(size.GetFlagInheritType(kFbxPropertyHidden), eFbxOverride);
    // The inherit type looks at the reference's own level, which decides nothing. The overridden
    // question below looks along the chain and finds the object's override, so the two answers
    // differ for the same flag.
    EXPECT_EQ(refSize.GetFlagInheritType(kFbxPropertyHidden), eFbxInherit);
    EXPECT_TRUE(refSize.IsFlagOverridden(kFbxPropertyHidden));
    EXPECT_FALSE(refSize.IsFlagOverridden(kFbxPropertyAnimatable));
}

}  // namespace
}  // namespace orvan
