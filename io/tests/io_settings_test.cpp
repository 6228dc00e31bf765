/*
 * Checks the option tree that FbxIOSettings::Create builds: default values and flags, lookup by
 * paths joined with "|", enumerations, motion options, and creation when memory runs out. Tests on
 * the fixture get a new manager and a new tree, so edits made by one test do not reach another.
 * Within a test the tree carries its state from top to bottom, and many expectations depend on the
 * edits made above them. The allocation test stays outside the fixture and creates its own trees,
 * with a counting allocator in place around each creation.
 */
#include "io/io_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/io_plugin_registry.h"
#include "io/io_settings_groups.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

class Settings : public ::testing::Test {
protected:
    // The manager already exists here, since its member initializer runs when the fixture is
    // constructed. A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests use
    // mSettings without a null check.
    void SetUp() override {
        ASSERT_NE(mManager, nullptr);
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        ASSERT_NE(mSettings, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, hence the null test. The settings need no
        // Destroy of their own: an FBX manager destroys the objects created with it.
        if (mManager) mManager->Destroy();
    }
    // Counts direct children only, by walking the sibling chain. A path lookup yields one property
    // even if a group was added twice, so duplicates show up only in this count.
    int ChildrenNamed(const char* parentPath, const char* name) const {
        int count = 0;
        for (FbxProperty child = mSettings->GetProperty(parentPath).GetChild(); child.IsValid();
             child = child.GetSibling())
            count += child.GetName() == FbxString(name) ? 1 : 0;
        return count;
    }
    // The position in the result equals the enumeration index, so tests can compare order as well
    // as content. An option without enumeration values gives an empty vector.
    std::vector<std::string> EnumValues(const char* path) const {
        std::vector<std::string> values;
        const FbxProperty option = mSettings->GetProperty(path);
        for (int i = 0; i < option.GetEnumCount(); ++i) values.push_back(option.GetEnumValue(i));
        return values;
    }

    FbxManager* mManager = FbxManager::Create();
    FbxIOSettings* mSettings = nullptr;
};

constexpr uint32_t kHidden = kFbxPropertyUIHidden;
constexpr uint32_t kNotSavable = kFbxPropertyNotSavable;
constexpr uint32_t kGroup = kFbxPropertyUIGroup;

// A flag named in neither mask of a row is not checked. The Template row, with 0 and 0, tests the
// value alone, while Compress_Level must read "1", be hidden and not savable, and not be a group.
TEST_F(Settings, FreshTreeHoldsEveryDefault) {
    const struct {
        const char* path;
        const char* value;  // the value as text, "" for groups
        uint32_t set;       // flags that must be set
        uint32_t clear;     // flags that must be clear
    } kRows[] = {
        {"IOSRoot", "", kGroup | kHidden, 0},
        {"Export", "", kGroup | 0x80000, kHidden | kNotSavable},
        {"Export|AdvOptGrp|Fbx|Compress_Level", "1", kHidden | kNotSavable, kGroup},
        {"Export|AdvOptGrp|Fbx|Compress_Minsize", "1024", kHidden | kNotSavable, kGroup},
        {"Export|AdvOptGrp|Fbx|EMBEDDED", "false", kHidden | kNotSavable, kGroup},
        {"Export|AdvOptGrp|Fbx|Template", "false", 0, 0},
        {"Export|AdvOptGrp|Fbx|Material", "true", 0, 0},
        {"Export|AdvOptGrp|Fbx|Password_Enable", "false", kNotSavable, 0},
        {"Export|AdvOptGrp|Fbx|Password", "", kNotSavable, 0},
        {"Export|AdvOptGrp|Fbx|AsciiFbx", "0", 0, kHidden | kNotSavable | kGroup},
        {"Export|AdvOptGrp|Fbx|VersionsUIAlias", "0", kHidden | kNotSavable, 0},
        {"Export|AdvOptGrp|Fbx|VersionsCompDescriptions", "0", kHidden | kNotSavable, 0},
        {"Export|AdvOptGrp|Collada", "", kGroup | kHidden, kNotSavable},
        {"Export|AdvOptGrp|Collada|FrameRate", "30.000000", 0, kHidden | kGroup},
        {"Export|AdvOptGrp|Dxf", "", kGroup | kHidden, 0},
        {"Export|AdvOptGrp|FileFormat", "", kGroup | kHidden | kNotSavable, 0},
        {"Export|AdvOptGrp|FileFormat|Obj", "", kGroup, kHidden | kNotSavable},
        {"Export|AdvOptGrp|FileFormat|Biovision_BVH", "", kGroup, kHidden},
        {"Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation", "false", 0, kNotSavable},
        {"Export|AdvOptGrp|FileFormat|Acclaim_AMC|MotionWriteDefaultAsBaseTR", "false", 0, 0},
        {"Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", "30.000000", 0, 0},
        {"Export|IncludeGrp|EmbedTextureGrp|EmbedTexture", "false", 0, kHidden | kNotSavable},
        {"Export|IncludeGrp|BindPose", "true", kHidden, kNotSavable},
        {"Export|IncludeGrp|Animation", "true", kFbxPropertyUIBoolGroup, kGroup},
        {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd", "200", 0, 0},
        {"Export|StatisticsGrp", "", kGroup | kHidden | kFbxPropertyUIX, 0},
        {"Export|FirstTimeRunNotice", "", kNotSavable | kFbxPropertyUIX, kHidden},
        {"Export|FirstTimeRunNotice|FirstTimeRunNotice", "*** Welcome! ***", 0, 0},
        {"Export|AdvOptGrp|UI|PluginVersionsURL", "", kHidden, kNotSavable},
        {"Export|AdvOptGrp|UnitsGrp|UnitsSelector", "0", kFbxPropertyUIDisabled, 0},
        {"Import|StatisticsGrp", "", kGroup, kHidden},
        {"Import|AdvOptGrp|AxisConvGrp", "", kGroup | kHidden | kNotSavable, 0},
        {"Export|AdvOptGrp|AxisConvGrp", "", kGroup, kHidden | kNotSavable},
        {"Import|AdvOptGrp|Cache|CacheSize", "8", 0, 0},
        {"Import|IncludeGrp|MergeMode", "1", 0, 0},
        {"Import|IncludeGrp|Animation|ExtraGrp|Take", "-1", 0, 0},
        {"Import|PresetsGrp", "", kGroup | kFbxPropertyUIP, 0},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.path);
        const FbxProperty option = mSettings->GetProperty(row.path);
        // A missing option ends the test here, because the reads below need a valid property.
        // Wrong values or flags only use EXPECT, so the remaining rows are still checked.
        ASSERT_TRUE(option.IsValid());
        // The string is new for each row, so a Get that writes nothing leaves it empty instead of
        // showing the previous row's value.
        FbxString text;
        option.Get(&text, kFbxTypeKString);
        // Booleans are spelled out here, so the table does not depend on how the property system
        // turns them into text.
        if (option.GetType() == kFbxTypeBool) text = FbxPropertyGetBool(option) ? "true" : "false";
        EXPECT_STREQ(text, row.value);
        // Comparing with the whole mask requires every listed bit. A plain non-zero test would
        // pass with only one of them set.
        EXPECT_EQ(option.GetFlags() & row.set, row.set);
        EXPECT_EQ(option.GetFlags() & row.clear, 0u);
    }
    // The fallback 7 differs from the stored 1, so a failed lookup cannot pass as the right value.
    // The same holds for 0.0 against 30.0 below.
    EXPECT_EQ(mSettings->GetIntProp("Export|AdvOptGrp|Fbx|Compress_Level", 7), 1);
    EXPECT_EQ(mSettings->GetDoubleProp("Export|AdvOptGrp|Collada|FrameRate", 0.0), 30.0);
    EXPECT_EQ(EnumValues("Import|IncludeGrp|MergeMode"),
              (std::vector<std::string>{"Add", "Add and update animation", "Update animation"}));
    // The table above found index 1 for MergeMode, which is the second text in the list.
    EXPECT_EQ(mSettings->GetEnumPropText("Import|IncludeGrp|MergeMode", "none"), "Add and update animation");
    EXPECT_EQ(EnumValues("Export|AdvOptGrp|Fbx|ExportFileVersion"),
              (std::vector<std::string>{"FBX201400", "FBX201300", "FBX201200", "FBX201100", "FBX201000",
                                        "FBX200900", "FBX200611"}));
    EXPECT_EQ(mSettings->GetEnumPropText("Export|AdvOptGrp|Fbx|ExportFileVersion", ""), "FBX201400");
    EXPECT_STREQ(mSettings->GetProperty("Export|AdvOptGrp|Fbx|ExportFileVersion").GetPropertyDataType().GetName(),
                 "Alias");
    EXPECT_EQ(EnumValues("Export|AdvOptGrp|Fbx|VersionsUIAlias").front(), "FBX 2014");
    EXPECT_EQ(EnumValues("Export|AdvOptGrp|Fbx|VersionsCompDescriptions").back(),
              "Compatible with Tessarin 2006 FBX plug-ins and Kestralyn 7.5, 7.0, 6.0");
    EXPECT_EQ(EnumValues("Import|AdvOptGrp|UnitsGrp|UnitsSelector").size(), 9u);
    // The export selector has no entries at all, although its import counterpart has nine; the
    // table also expects it to be disabled.
    EXPECT_TRUE(EnumValues("Export|AdvOptGrp|UnitsGrp|UnitsSelector").empty());
    const FbxProperty precision = mSettings->GetProperty(
        "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedTPrec");
    // 0.00009 has no exact binary form, so this exact comparison also shows that the value was not
    // narrowed to float on its way into the property.
    EXPECT_EQ(FbxPropertyGetDouble(precision), 0.00009);
    EXPECT_EQ(precision.GetMinLimit(), 0.0);
    EXPECT_EQ(precision.GetMaxLimit(), 1.0);
    // Eight formats ask for the motion base group and six for the FBX group.
    EXPECT_EQ(ChildrenNamed("Export|AdvOptGrp|FileFormat", "Motion_Base"), 1);
    EXPECT_EQ(ChildrenNamed("Export|AdvOptGrp", "Fbx"), 1);
    EXPECT_EQ(ChildrenNamed("IOSRoot", "Export"), 1);
    EXPECT_EQ(mSettings->GetStringProp("Export|AdvOptGrp|Fbx|Password", "unset"), "");
    EXPECT_TRUE(mSettings->GetObjectFlags(FbxObject::kSystem));
}

TEST_F(Settings, OptionFunctionsAddTheirGroupsOnlyBelowExistingParents) {
    // Both options are moved off their defaults, false to true and 1 to 5. Option functions that
    // wrote their defaults again would then be noticed below.
    ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true));
    FbxProperty level = mSettings->GetProperty("Export|AdvOptGrp|Fbx|Compress_Level");
    ASSERT_TRUE(FbxPropertySetInt(level, 5));
    // The FBX function stops at its group, as the motion base one does.
    FbxBuiltInWriterOptions(eFbxBuiltInWriterFbx7)(*mSettings);
    FbxBuiltInWriterOptions(eFbxBuiltInWriterAmc)(*mSettings);
    EXPECT_TRUE(mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", false));
    EXPECT_EQ(mSettings->GetIntProp("Export|AdvOptGrp|Fbx|Compress_Level", 0), 5);
    EXPECT_EQ(ChildrenNamed("Export|AdvOptGrp|FileFormat", "Motion_Base"), 1);
    EXPECT_EQ(ChildrenNamed("Export|AdvOptGrp|FileFormat", "Acclaim_AMC"), 1);

    // Without the file-format group only the FBX, Collada and DXF groups come back.
    for (const char* path : {"Export|AdvOptGrp|FileFormat", "Export|AdvOptGrp|Fbx", "Export|AdvOptGrp|Collada",
                             "Export|AdvOptGrp|Dxf"}) {
        // The four groups are siblings under Export|AdvOptGrp, so destroying one leaves the paths
        // of the others valid for the next pass.
        FbxProperty doomed = mSettings->GetProperty(path);
        // Label records are found through their property, so they are removed while the property
        // still exists.
        mSettings->RemoveLabelRecords(doomed);
        ASSERT_TRUE(doomed.DestroyRecursively());
    }
    mManager->GetIOPluginRegistry()->FillWriterOptions(*mSettings);
    EXPECT_FALSE(mSettings->GetProperty("Export|AdvOptGrp|FileFormat").IsValid());
    EXPECT_TRUE(mSettings->GetProperty("Export|AdvOptGrp|Fbx|Compress_Level").IsValid());
    EXPECT_TRUE(mSettings->GetProperty("Export|AdvOptGrp|Collada|FrameRate").IsValid());
    EXPECT_TRUE(mSettings->GetProperty("Export|AdvOptGrp|Dxf|Triangulate").IsValid());
    // An option function that fell back to a higher parent would put its group directly under
    // AdvOptGrp. Counts cannot be negative, so a sum of 0 proves that neither group is there.
    EXPECT_EQ(ChildrenNamed("Export|AdvOptGrp", "Obj") + ChildrenNamed("Export|AdvOptGrp", "Motion_Base"), 0);
}

TEST_F(Settings, PathsAndTypedAccess) {
    const FbxProperty material = mSettings->GetProperty("Export|AdvOptGrp|Fbx|Material");
    ASSERT_TRUE(material.IsValid());
    // The root name may lead a path or be left out; both forms reach the same property.
    EXPECT_EQ(mSettings->GetProperty("IOSRoot|Export|AdvOptGrp|Fbx|Material"), material);
    EXPECT_EQ(mSettings->GetProperty("IOSRoot"), mSettings->GetRootProperty());
    // These cover wrong case in the first and in the last name, a trailing and a leading
    // separator, an absent child, an empty path and a null one.
    const char* kNothing[] = {"export|AdvOptGrp|Fbx|Material", "Export|AdvOptGrp|Fbx|material", "IOSRoot|",
                              "|Export", "Export|Missing", "", nullptr};
    for (const char* path : kNothing) {
        SCOPED_TRACE(path ? path : "null");
        EXPECT_FALSE(mSettings->GetProperty(path).IsValid());
        // Every getter must hand back the fallback it was given, and the setters whose result is
        // checked must report false.
        EXPECT_TRUE(mSettings->GetBoolProp(path, true));
        EXPECT_FALSE(mSettings->SetBoolProp(path, true));
        EXPECT_EQ(mSettings->GetIntProp(path, -3), -3);
        EXPECT_EQ(mSettings->GetDoubleProp(path, 2.5), 2.5);
        EXPECT_EQ(mSettings->GetTimeProp(path, FbxTime(77)), FbxTime(77));
        EXPECT_EQ(mSettings->GetStringProp(path, "dflt"), "dflt");
        EXPECT_EQ(mSettings->GetEnumPropText(path, "dflt"), "dflt");
        EXPECT_EQ(mSettings->GetEnumIndex(path, "FBX201400"), -1);
        EXPECT_FALSE(mSettings->SetFlag(path, kHidden, true));
        // No result is read from these three calls; they only have to return normally when there
        // is no option to act on.
        mSettings->SetEnumProp(path, "ASCII");
        mSettings->RemoveEnumPropValue(path, "ASCII");
        mSettings->EmptyEnumProp(path);
    }
    EXPECT_FALSE(mSettings->GetProperty("Export|Missing").IsValid());  // nothing was created

    // An int read as a bool converts through the property system.
    EXPECT_TRUE(mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|Compress_Level", false));
    // The opposite conversion: Material is true and reads as 1, while a failed lookup would give
    // 9.
    EXPECT_EQ(mSettings->GetIntProp("Export|AdvOptGrp|Fbx|Material", 9), 1);
    EXPECT_EQ(mSettings->GetTimeProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart", FbxTime(5)), FbxTime(0));

    // Adding an option again returns it, with the second call's flags and value.
    const FbxProperty group = mSettings->GetProperty("Export|AdvOptGrp");
    const int32_t first = 3, second = 4;
    // The two calls differ in the value and in all three booleans, so the checks below can tell
    // which call took effect.
    const FbxProperty a = mSettings->AddPropertyWithValue(group, "Extra", FbxDataTypeInteger, "Extra", &first, true,
                                                          false, true);
    const FbxProperty b = mSettings->AddPropertyWithValue(group, "Extra", FbxDataTypeInteger, "Extra", &second,
                                                          false, true, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(FbxPropertyGetInt(b), 4);
    // The mask includes the not-savable and group bits, so equality also proves that these are
    // clear. The last call thus leaves the option hidden and disabled, but savable.
    EXPECT_EQ(b.GetFlags() & (kHidden | kNotSavable | kFbxPropertyUIDisabled | kGroup),
              kHidden | kFbxPropertyUIDisabled);
    EXPECT_EQ(ChildrenNamed("Export|AdvOptGrp", "Extra"), 1);
    const FbxOptionLabelRecord* record = mSettings->GetLabelRecord(b);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mLabels.GetCount(), 6);
    EXPECT_STREQ(record->mLabels.GetStringAt(0), "Extra");
    EXPECT_STREQ(record->mLabels.GetStringAt(5), "");
    // An empty label falls back to the option's name, and a null value pointer is accepted.
    const FbxProperty unlabelled =
        mSettings->AddPropertyWithValue(group, "NoLabel", FbxDataTypeBool, "", nullptr, true, true, true);
    EXPECT_STREQ(mSettings->GetLabelRecord(unlabelled)->mLabels.GetStringAt(0), "NoLabel");
    // The new label has to reach both the localized lookup and the property's own label.
    mSettings->SetOptionLabel(unlabelled, "Shown");
    EXPECT_EQ(mSettings->GetLocalizedLabel(unlabelled), "Shown");
    EXPECT_EQ(unlabelled.GetLabel(), "Shown");

    // The last argument is the visibility, and the true before it extends the change to
    // descendants. The group starts out hidden, so this first call has a real effect, and hiding
    // it again must reach Triangulate two levels down.
    mSettings->SetPropertyVisible(mSettings->GetProperty("Export|AdvOptGrp|FileFormat"), true, true);
    EXPECT_FALSE(mSettings->GetProperty("Export|AdvOptGrp|FileFormat").GetFlag(kHidden));
    mSettings->SetPropertyVisible(mSettings->GetProperty("Export|AdvOptGrp|FileFormat"), true, false);
    EXPECT_TRUE(mSettings->GetProperty("Export|AdvOptGrp|FileFormat|Obj|Triangulate").GetFlag(kHidden));
    EXPECT_TRUE(mSettings->SetFlag("Export|AdvOptGrp|Fbx|Model", kFbxPropertyUIP, true));
    EXPECT_TRUE(mSettings->GetProperty("Export|AdvOptGrp|Fbx|Model").GetFlag(kFbxPropertyUIP));
}

TEST_F(Settings, Enumerations) {
    const char* path = "Export|AdvOptGrp|Fbx|ExportFileVersion";
    const FbxProperty versions = mSettings->GetProperty(path);
    // The last argument selects a comparison that ignores case. GetEnumIndex compares exactly,
    // whereas SetEnumProp and RemoveEnumPropValue accept lower case, as the calls below show.
    EXPECT_EQ(mSettings->FindEnumValue(versions, "fbx201300", true), 1);
    EXPECT_EQ(mSettings->FindEnumValue(versions, "fbx201300", false), -1);
    EXPECT_TRUE(mSettings->IsEnumExist(versions, "FBX200611"));
    EXPECT_FALSE(mSettings->IsEnumExist(versions, nullptr));
    EXPECT_EQ(mSettings->GetEnumIndex(path, "FBX201100"), 3);
    EXPECT_EQ(mSettings->GetEnumIndex(path, "fbx201100"), -1);
    mSettings->SetEnumProp(path, "fbx201000");
    EXPECT_EQ(mSettings->GetEnumPropText(path, ""), "FBX201000");
    mSettings->SetEnumProp(path, "FBX1999");  // no such value: nothing
    EXPECT_EQ(mSettings->GetIntProp(path, -1), 4);
    // Removing another value keeps the index, which then names the next text.
    mSettings->RemoveEnumPropValue(path, "FBX201400");
    // Index 4 was FBX201000 among seven values. With FBX201400 gone from the front, the six left
    // are FBX201300, 201200, 201100, 201000, 200900 and 200611, so index 4 now names FBX200900.
    EXPECT_EQ(mSettings->GetIntProp(path, -1), 4);
    EXPECT_EQ(mSettings->GetEnumPropText(path, ""), "FBX200900");
    // Removing the selected value selects 0.
    mSettings->RemoveEnumPropValue(path, "fbx200900");
    EXPECT_EQ(mSettings->GetIntProp(path, -1), 0);
    EXPECT_EQ(mSettings->GetEnumPropText(path, ""), "FBX201300");
    // An index of -1 is stored without complaint and names no entry, so the text getter returns
    // its fallback.
    mSettings->SetEnumPropIndex(path, -1);
    EXPECT_EQ(mSettings->GetEnumPropText(path, "none"), "none");
    mSettings->EmptyEnumProp(path);
    EXPECT_EQ(versions.GetEnumCount(), 0);
    // The index was -1 before the list was emptied, so 0 shows that emptying also resets the
    // selection.
    EXPECT_EQ(mSettings->GetIntProp(path, -1), 0);
}

TEST_F(Settings, MotionOptions) {
    FbxMotionBaseOptions& options = mSettings->GetExportMotionOptions();
    EXPECT_EQ(options.GetDirection(), 1);
    EXPECT_EQ(mSettings->GetImportMotionOptions().GetDirection(), 0);
    EXPECT_EQ(options.GetTimeMode(), 0);
    FbxProperty rate = mSettings->GetProperty("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate");
    const double kRate25 = 25.0, kRate0 = 0.0;
    ASSERT_TRUE(rate.Set(&kRate25, kFbxTypeNumber, true));
    FbxTime expected;
    // The period is the inverse of the rate: 25 frames per second give 1/25 = 0.04 seconds.
    expected.SetSecondDouble(1.0 / 25.0);
    EXPECT_EQ(options.GetFramePeriod(), expected);
    ASSERT_TRUE(rate.Set(&kRate0, kFbxTypeNumber, true));
    // A rate of 0 has no inverse, and the result is zero time.
    EXPECT_EQ(options.GetFramePeriod(), FbxTime(0));
    // The import side has no motion groups here: zero time as well.
    EXPECT_EQ(mSettings->GetImportMotionOptions().GetFramePeriod(), FbxTime(0));

    FbxObject* scene = FbxObject::Create(mManager, "asf");
    // The second argument says whether the options own the scene. It is stored in the tree as
    // MotionASFSceneOwned and decides what Load does with the scene.
    options.SetASFScene(scene, false);
    EXPECT_FALSE(mSettings->GetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", true));
    options.Load(1);
    EXPECT_EQ(options.GetASFScene(), scene);  // not owned: kept
    EXPECT_EQ(options.GetTimeMode(), FbxGetGlobalTimeMode());
    // Load replaces the rate of 0 set above with the rate of the global time mode, so the period
    // is usable again.
    EXPECT_EQ(FbxPropertyGetDouble(rate), FbxGetFrameRate(FbxGetGlobalTimeMode()));
    FbxTime frame;
    // Hours, minutes and seconds are 0 and the frame is 1, so this is the length of one frame in
    // the global time mode.
    frame.SetTime(0, 0, 0, 1, 0, FbxGetGlobalTimeMode());
    EXPECT_EQ(options.GetFramePeriod(), frame);
    // This hands the scene over to the options. The next Load destroys it, so the local pointer
    // must not be used after that.
    options.SetASFScene(scene, true);
    options.Load(1);
    EXPECT_EQ(options.GetASFScene(), nullptr);  // owned: destroyed
}

// One creation with the n-th request failing: the blocks left behind
// after destroying what was made, and whether a failure was injected.
long CreateFailing(FbxManager* manager, long n, bool& injected) {
    testing::CountingAllocator allocator;
    allocator.FailAt(n);
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    // Read before the lookups and Destroy below, so that only a failure during creation is
    // reported.
    injected = allocator.Injected();
    if (settings) {
        // A failed request may still end in a non-null result, but then the tree must be whole.
        // The samples come from separate groups, and the count of 7 would expose a version list
        // cut short.
        EXPECT_TRUE(settings->GetProperty("Import|AdvOptGrp|FileFormat").IsValid()) << n;
        EXPECT_TRUE(settings->GetProperty("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties").IsValid()) << n;
        EXPECT_TRUE(
            settings->GetProperty("Export|AdvOptGrp|FileFormat|Acclaim_AMC|MotionWriteDefaultAsBaseTR").IsValid())
            << n;
        EXPECT_EQ(settings->GetProperty("Export|AdvOptGrp|Fbx|ExportFileVersion").GetEnumCount(), 7) << n;
        settings->Destroy();
    } else {
        // Creation may return null only when a request was made to fail.
        EXPECT_TRUE(injected) << n;
    }
    return allocator.Live();
}

TEST(SettingsMemory, FailedAllocationGivesNoSettingsOrAWholeTree) {
    // One manager serves all passes. It is created before any counting allocator exists, so its
    // own blocks are not in the counts.
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    // The first object of a class fills process-wide caches that outlive it.
    FbxIOSettings::Create(manager, "warm-up")->Destroy();
    // A tree takes some 2,600 requests, each site repeated once per option:
    // every request of the first few hundred, then every 11th, covers them
    // all in a few seconds.
    for (long n = 1;; n += n < 400 ? 1 : 11) {
        // The step changes at 400, giving 399, 400, 411, 422 and so on, which keeps the run to
        // roughly 600 creations for 2,600 requests.
        bool injected = false;
        long live = CreateFailing(manager, n, injected);
        // A failure may take a path that fills a cache of its own once.
        if (live != 0) live = CreateFailing(manager, n, injected);
        // The last pass, where nothing fails, is checked too, so a complete creation followed by
        // Destroy must also leave no blocks behind.
        EXPECT_EQ(live, 0) << "failing request " << n;
        // No injected failure means that n lies beyond the last request of a creation, so larger
        // values would test nothing new.
        if (!injected) break;
    }
    manager->Destroy();
}

}  // namespace
}  // namespace orvan
