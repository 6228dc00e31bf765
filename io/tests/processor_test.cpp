/*
 * Exercises the general processor walk, the reference copier built on it and the library rules
 * that choose which references to copy. Most tests build a document whose object holds a
 * '|'-separated reference property, run a copier with an output folder over it, then compare the
 * files on disk and the property's new value. Because a run rewrites the property, a test that
 * wants a second copy from the same source sets the value again first. Tracked runs fill a change
 * map from which RevertPropertyChanges restores old values. The last test repeats a tracked run
 * with one allocation failing each time.
 */
#include "io/processor.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "core/file.h"
#include "core/path.h"
#include "io/processor_shader_dependency.h"
#include "io/processor_xref_copy.h"
#include "object/property.h"
#include "scene/collection.h"
#include "scene/data_type_registry.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/library.h"
#include "scene/manager.h"
#include "scene/message.h"
#include "testing/counting_alloc.h"
#include "testing/reusing_alloc.h"
#include "testing/scratch_files.h"

namespace orvan {
namespace {

class Processors : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        ASSERT_TRUE(mTree.Ok());
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    // The document comes back through the reference parameter, and relative values are resolved
    // against the folder of its url. The object name matters where a message is expected to quote
    // it.
    FbxProperty Reference(FbxDocument*& document, const std::string& url, const std::string& value,
                          const char* objectName = "Holder") {
        return testing::DocumentWithReference(mManager, url, value, &document, objectName);
    }
    // Returns null when the copier cannot be created, so callers assert on the result before they
    // use it.
    FbxProcessorXRefCopy* Copier(const std::string& output) {
        FbxProcessorXRefCopy* copier = FbxProcessorXRefCopy::Create(mManager, "Copier");
        if (copier) copier->OutputDirectory.Set(FbxString(output.c_str()));
        return copier;
    }

    testing::ScratchTree mTree;
    FbxManager* mManager = nullptr;
};

// Counts the calls of the walk.
class CountingProcessor : public FbxProcessor {
public:
    // EndCollection and ProcessObject answer false on purpose. ProcessCollection still returning
    // true shows that their answers are ignored, while mAgree lets a test make BeginCollection
    // refuse.
    CountingProcessor(FbxManager* manager) : FbxProcessor(manager, "") {}
    bool BeginCollection(FbxCollection*) override {
        ++mBegins;
        return mAgree;
    }
    bool EndCollection(FbxCollection*) override {
        ++mEnds;
        return false;
    }
    bool ProcessObject(FbxObject* object) override {
        mSeen.push_back(object);
        return false;
    }
    int mBegins = 0;
    int mEnds = 0;
    bool mAgree = true;
    std::vector<FbxObject*> mSeen;
};

TEST_F(Processors, TheWalkVisitsEverySourceBetweenBeginAndEnd) {
    FbxCollection* collection = FbxCollection::Create(mManager, "Set");
    ASSERT_NE(collection, nullptr);
    CountingProcessor counting(mManager);
    // An empty collection is still bracketed by one begin and one end.
    EXPECT_TRUE(counting.ProcessCollection(collection));
    EXPECT_EQ(counting.mBegins, 1);
    EXPECT_EQ(counting.mEnds, 1);
    EXPECT_TRUE(counting.mSeen.empty());

    // The cast selects the overload that takes a containing object, which makes the new object a
    // source of the collection. The walk then meets A before B, in order of creation.
    FbxObject* a = FbxObject::Create(static_cast<FbxObject*>(collection), "A");
    FbxObject* b = FbxObject::Create(static_cast<FbxObject*>(collection), "B");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(counting.ProcessCollection(collection));  // the members' answers do not count
    EXPECT_EQ(counting.mSeen, (std::vector<FbxObject*>{a, b}));
    // A refusal from BeginCollection ends the walk at once: the two objects seen earlier stay the
    // only ones, and the end count stays at 2 from the two runs before.
    counting.mAgree = false;
    EXPECT_FALSE(counting.ProcessCollection(collection));
    EXPECT_EQ(counting.mSeen.size(), 2u);
    EXPECT_EQ(counting.mEnds, 2);
    EXPECT_FALSE(counting.ProcessCollection(nullptr));

    FbxProcessor* base = FbxProcessor::Create(mManager, "Base");
    ASSERT_NE(base, nullptr);
    // The base class declines a single object, yet its walk over a collection succeeds, because
    // the answers for members are not part of the result.
    EXPECT_FALSE(base->ProcessOneObject(a));
    EXPECT_TRUE(base->ProcessCollection(collection));
}

TEST_F(Processors, EveryProcessorClassIsCreatedByName) {
    for (const char* name :
         {"FbxProcessor", "FbxProcessorXRefCopy", "FbxProcessorXRefCopyUserLibrary", "FbxProcessorShaderDependency"}) {
        SCOPED_TRACE(name);
        const FbxClassId id = mManager->FindClassByName(name);
        ASSERT_TRUE(id.IsValid());
        FbxObject* object = mManager->CreateObjectOfClass(id, "p");
        ASSERT_NE(object, nullptr);
        // The name must be that of the class asked for, since an object of a base class would
        // still pass the check below.
        EXPECT_STREQ(object->GetClassId().GetName(), name);
        EXPECT_TRUE(object->GetClassId().Is(FbxProcessor::ClassId));
    }
    // Pins the defaults. The other tests lean on them: they set just the options they change, so a
    // new default here would alter what those tests exercise.
    FbxProcessorXRefCopyUserLibrary* library = FbxProcessorXRefCopyUserLibrary::Create(mManager, "");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->UpdateProperties.Get());
    EXPECT_FALSE(library->TrackUpdatedProperties.Get());
    EXPECT_TRUE(library->ForceCopy.Get());
    EXPECT_TRUE(library->CopyFileTimes.Get());
    EXPECT_FALSE(library->CopyAllAssets.Get());
    EXPECT_TRUE(library->CopyExternalAssets.Get());
    EXPECT_FALSE(library->CopyAbsoluteUrlAssets.Get());
}

// These tests compare paths in the '/'-rooted form the kit keeps on POSIX
// systems; drive paths are cleaned with '\\' and need their own expectations.
#if !defined(_WIN32)

TEST_F(Processors, CopiesReferencedFilesAndRewritesTheReferences) {
    ASSERT_TRUE(mTree.Write("elsewhere/wood.png", "wood"));
    ASSERT_TRUE(mTree.Write("doc/textures/stone.png", "stone"));
    // A fixed, old time lets the test tell a preserved time from the moment of copying.
    ASSERT_TRUE(FbxFileSetModificationTime(mTree.At("elsewhere/wood.png").c_str(), 1000000000u));
    FbxDocument* document = nullptr;
    // The list mixes an absolute path outside the document's folder with a relative one inside it,
    // which take different routes to their destination.
    FbxProperty ref = Reference(document, mTree.At("doc/scene.fbx"),
                                mTree.At("elsewhere/wood.png") + "|textures/stone.png");
    ASSERT_TRUE(ref.IsValid());
    // This property holds text that would resolve as a reference, so its data type is the one
    // thing that keeps it from being processed.
    FbxProperty plain = FbxProperty::CreateOnObject(ref.GetFbxObject(), FbxDataTypeKString, "Plain", "", true, nullptr);
    ASSERT_TRUE(plain.Set(FbxString("textures/stone.png")));
    FbxProcessorXRefCopy* copier = Copier(mTree.At("out"));
    ASSERT_NE(copier, nullptr);

    EXPECT_TRUE(copier->ProcessCollection(document));
    // The outside file loses its folders and lands directly in the output folder, while the inside
    // one keeps its relative path, which becomes out/textures/stone.png.
    EXPECT_STREQ(ref.Get<FbxString>(), "wood.png|textures/stone.png");
    EXPECT_EQ(mTree.Read("out/wood.png"), "wood");
    EXPECT_EQ(mTree.Read("out/textures/stone.png"), "stone");
    EXPECT_EQ(FbxFileGetModificationTime(mTree.At("out/wood.png").c_str()), 1000000000u);
    EXPECT_STREQ(plain.Get<FbxString>(), "textures/stone.png");  // another data type is left alone
    // Tracking is off by default, so rewriting the property recorded nothing.
    EXPECT_EQ(copier->GetChangeMap().GetSize(), 0);

    // Unchanged files with the same time and size are not copied again
    // without "ForceCopy"; a different size is.
    ASSERT_TRUE(ref.Set(FbxString(mTree.At("elsewhere/wood.png").c_str())));
    // "WOOD" has the same 4 bytes in length as the source and gets the same time below, so the two
    // files differ in content alone. If it survives, no copy was made.
    ASSERT_TRUE(mTree.Write("out/wood.png", "WOOD"));
    ASSERT_TRUE(FbxFileSetModificationTime(mTree.At("out/wood.png").c_str(), 1000000000u));
    copier->ForceCopy.Set(false);
    EXPECT_TRUE(copier->ProcessOneObject(ref.GetFbxObject()));
    EXPECT_EQ(mTree.Read("out/wood.png"), "WOOD");
    // Now the time matches but the size is 6 against 4, which must be enough to bring back "wood".
    ASSERT_TRUE(mTree.Write("out/wood.png", "WOODEN"));
    ASSERT_TRUE(FbxFileSetModificationTime(mTree.At("out/wood.png").c_str(), 1000000000u));
    ASSERT_TRUE(ref.Set(FbxString(mTree.At("elsewhere/wood.png").c_str())));
    EXPECT_TRUE(copier->ProcessOneObject(ref.GetFbxObject()));
    EXPECT_EQ(mTree.Read("out/wood.png"), "wood");

    // Without "UpdateProperties" the files are copied and nothing changes.
    ASSERT_TRUE(ref.Set(FbxString("textures/stone.png")));
    // Removing the earlier copy makes its return proof of a new one. ForceCopy is still off, so
    // this also covers a destination that is missing.
    ASSERT_TRUE(FbxFileRemove(mTree.At("out/textures/stone.png").c_str()));
    copier->UpdateProperties.Set(false);
    // Even with tracking on, nothing is recorded when properties are not updated.
    copier->TrackUpdatedProperties.Set(true);
    EXPECT_TRUE(copier->ProcessOneObject(ref.GetFbxObject()));
    EXPECT_EQ(mTree.Read("out/textures/stone.png"), "stone");
    EXPECT_STREQ(ref.Get<FbxString>(), "textures/stone.png");
    EXPECT_EQ(copier->GetChangeMap().GetSize(), 0);
    EXPECT_FALSE(copier->ProcessOneObject(nullptr));
}

TEST_F(Processors, TrackedChangesKeepTheFirstValueAndRevert) {
    ASSERT_TRUE(mTree.Write("elsewhere/wood.png", "wood"));
    FbxDocument* document = nullptr;
    const std::string first = mTree.At("elsewhere/wood.png");
    FbxProperty ref = Reference(document, mTree.At("doc/scene.fbx"), first);
    FbxProcessorXRefCopy* copier = Copier(mTree.At("out"));
    ASSERT_TRUE(ref.IsValid() && copier);
    copier->TrackUpdatedProperties.Set(true);
    EXPECT_TRUE(copier->ProcessCollection(document));
    EXPECT_STREQ(ref.Get<FbxString>(), "wood.png");
    // The extra "./" names the same file with different text. The second run rewrites the property
    // again, and the map must still hold the value from before the first run, not this one.
    ASSERT_TRUE(ref.Set(FbxString(mTree.At("elsewhere/./wood.png").c_str())));
    EXPECT_TRUE(copier->ProcessCollection(document));
    ASSERT_EQ(copier->GetChangeMap().GetSize(), 1);
    // Two runs over one property leave one entry at each level of the map. The old value is part
    // of the inner entry's key.
    const auto& changes = copier->GetChangeMap().begin()->GetValue();
    ASSERT_EQ(changes.GetSize(), 1);
    EXPECT_STREQ(changes.begin()->GetKey().mOldValue, first.c_str());
    copier->RevertPropertyChanges();
    EXPECT_STREQ(ref.Get<FbxString>(), first.c_str());
    // Reverting writes the values back but leaves the map filled.
    EXPECT_EQ(copier->GetChangeMap().GetSize(), 1);
}

TEST_F(Processors, RevertPassesOverObjectsDestroyedSinceTheRun) {
    ASSERT_TRUE(mTree.Write("elsewhere/wood.png", "wood"));
    const std::string first = mTree.At("elsewhere/wood.png");
    FbxDocument* document = nullptr;
    FbxProperty kept = Reference(document, mTree.At("doc/scene.fbx"), first, "Kept");
    ASSERT_TRUE(kept.IsValid());
    // Adds a further object with a reference of its own to the same document, so that the next
    // walk reaches it together with "Kept".
    auto holder = [&](const char* name, const char* value) {
        FbxObject* object = FbxObject::Create(static_cast<FbxObject*>(document), name);
        FbxProperty ref =
            object ? FbxProperty::CreateOnObject(object, FbxDataTypeXRefUrl, "Ref", "", true, nullptr)
                   : FbxProperty();
        EXPECT_TRUE(ref.Set(FbxString(value)));
        return ref;
    };
    FbxProcessorXRefCopy* copier = Copier(mTree.At("out"));
    ASSERT_NE(copier, nullptr);
    copier->TrackUpdatedProperties.Set(true);

    // Under the sanitizer, a read of the destroyed object is an error.
    FbxObject* gone = holder("Gone", first.c_str()).GetFbxObject();
    EXPECT_TRUE(copier->ProcessCollection(document));
    EXPECT_EQ(copier->GetChangeMap().GetSize(), 2);
    // The object goes after it was recorded, so the map still has an entry for it when the revert
    // runs. That entry must be passed over while "Kept" is restored.
    gone->Destroy();
    copier->RevertPropertyChanges();
    EXPECT_STREQ(kept.Get<FbxString>(), first.c_str());

    // A new object at a destroyed one's address (freed blocks given out
    // again, as the sanitizer's allocator never does) keeps its own value.
    testing::ReusingAllocator reusing;
    FbxObject* replaced = holder("Replaced", first.c_str()).GetFbxObject();
    EXPECT_TRUE(copier->ProcessCollection(document));
    replaced->Destroy();
    FbxProperty newcomer = holder("Newcomer", "mine.png");
    // Without this match the rest would prove nothing. The old pointer is compared as an address
    // and is not read through.
    ASSERT_EQ(static_cast<void*>(newcomer.GetFbxObject()), static_cast<void*>(replaced));
    copier->RevertPropertyChanges();
    EXPECT_STREQ(kept.Get<FbxString>(), first.c_str());
    // The map recorded the other path for an object at this address, so an address alone must not
    // be enough to identify the object to restore.
    EXPECT_STREQ(newcomer.Get<FbxString>(), "mine.png");
}

TEST_F(Processors, ACopyNeverLandsOutsideTheOutputFolder) {
    ASSERT_TRUE(mTree.Write("x.png", "x"));
    ASSERT_TRUE(mTree.Write("out/y.png", "y"));
    FbxDocument* document = nullptr;
    // The scene file is written so that d1/d2 exists, since the file system must pass through
    // those folders to follow "../../".
    ASSERT_TRUE(mTree.Write("d1/d2/scene.fbx", ""));
    // From d1/d2 the first reference leads to x.png at the top of the tree. Joined unchanged to
    // out/sub it would lead to that same top-level x.png, outside the output folder and on top of
    // the source.
    FbxProperty ref = Reference(document, mTree.At("d1/d2/scene.fbx"), "../../x.png|missing/z.png");
    FbxProcessorXRefCopy* copier = Copier(mTree.At("out/sub"));
    ASSERT_TRUE(ref.IsValid() && copier);
    EXPECT_TRUE(copier->ProcessCollection(document));
    // The escaping reference lands in the folder under its bare name; the
    // one that does not resolve keeps its form.
    EXPECT_STREQ(ref.Get<FbxString>(), "x.png|missing/z.png");
    EXPECT_EQ(mTree.Read("out/sub/x.png"), "x");
    EXPECT_EQ(mTree.Read("out/y.png"), "y");
    EXPECT_FALSE(FbxPathFileExists(mTree.At("x.png.copy").c_str()));

    // A link planted at a destination is replaced, not written through.
    ASSERT_TRUE(ref.Set(FbxString("../../x.png")));
    // symlink fails when the name is taken, so the copy from the first run has to go first.
    ASSERT_TRUE(FbxFileRemove(mTree.At("out/sub/x.png").c_str()));
    ASSERT_EQ(symlink(mTree.At("out/y.png").c_str(), mTree.At("out/sub/x.png").c_str()), 0);
    EXPECT_TRUE(copier->ProcessCollection(document));
    // Had the copy followed the link, y.png would now contain "x".
    EXPECT_EQ(mTree.Read("out/y.png"), "y");
    EXPECT_EQ(mTree.Read("out/sub/x.png"), "x");
}

// Flattens each message into one line that a test can compare whole: class name, five attributes
// and the formatted text, joined by '|'. An attribute the message lacks shows as "?", so an absent
// one differs from an empty one.
class CollectingSink : public FbxMessageSink {
public:
    int Handle(FbxMessage* message) override {
        FbxString value;
        std::string line = message->GetClassName();
        for (const char* name : {"FbxMessageClass", "object", "property", "source", "dest"})
            line += std::string("|") + (message->GetAttribute(name, value) ? value.Buffer() : "?");
        char text[1024];
        // The cast relies on the messages sent here being FbxLogMsg objects; the class name at the
        // start of the line records what arrived.
        static_cast<FbxLogMsg*>(message)->FormatText(text, sizeof(text), nullptr);
        mLines.push_back(line + "|" + text);
        return 0;
    }
    std::vector<std::string> mLines;
};

TEST_F(Processors, AFailedCopyIsReportedAndTheReferenceStillRewritten) {
    ASSERT_TRUE(mTree.Write("doc/textures/stone.png", "stone"));
    // A plain file with the folder's name keeps out/textures from being created, so the copy fails
    // although the output folder itself is usable.
    ASSERT_TRUE(mTree.Write("out/textures", "a file where the folder would be"));
    FbxDocument* document = nullptr;
    FbxProperty ref = Reference(document, mTree.At("doc/scene.fbx"), "textures/stone.png", "Wall");
    FbxProcessorXRefCopy* copier = Copier(mTree.At("out"));
    ASSERT_TRUE(ref.IsValid() && copier);
    CollectingSink sink;
    ASSERT_TRUE(mManager->GetMessageEmitter()->AddSink(&sink));
    EXPECT_TRUE(copier->ProcessCollection(document));
    // The sink lives on the stack and was registered by address, so it is taken out before it goes
    // out of scope.
    mManager->GetMessageEmitter()->RemoveSink(&sink);
    EXPECT_STREQ(ref.Get<FbxString>(), "textures/stone.png");
    // The document's folder joined with the cleaned reference, as resolved.
    const std::string source = mTree.At("doc/textures\\stone.png");
    const std::string destination = mTree.At("out/textures/stone.png");
    ASSERT_EQ(sink.mLines.size(), 1u);
    EXPECT_EQ(sink.mLines[0], "FbxLogMsg|FbxLogMsg:Error|Wall|Ref|" + source + "|" + destination +
                                  "|Wall.Ref: Unable to copy copy \"" + source + "\" to \"" + destination + "\".");

    // An output folder that cannot be made stops the walk before it starts.
    ASSERT_TRUE(mTree.Write("file.txt", ""));
    copier->OutputDirectory.Set(FbxString(mTree.At("file.txt/out").c_str()));
    ASSERT_TRUE(ref.Set(FbxString("textures/stone.png")));
    EXPECT_FALSE(copier->ProcessCollection(document));
    EXPECT_FALSE(FbxPathFileExists(mTree.At("file.txt/out").c_str()));
}

TEST_F(Processors, TheLibraryRulesDecideWhichReferencesAreCopied) {
    ASSERT_TRUE(mTree.Write("doc/here.png", ""));
    ASSERT_TRUE(mTree.Write("sys/shared.png", ""));
    FbxLibrary* system = FbxLibrary::Create(mManager, "System");
    ASSERT_NE(system, nullptr);
    system->SetSystemLibrary(true);
    // The library's url makes sys/ the folder its relative references start from, so "shared.png"
    // on the asset names sys/shared.png.
    system->GetDocumentInfo()->mUrl.Set(FbxString(mTree.At("sys/lib.fbx").c_str()));
    FbxObject* asset = FbxObject::Create(static_cast<FbxObject*>(system), "Asset");
    ASSERT_NE(asset, nullptr);
    FbxProperty inherited = FbxProperty::CreateOnObject(asset, FbxDataTypeXRefUrl, "Ref", "", true, nullptr);
    ASSERT_TRUE(inherited.Set(FbxString("shared.png")));

    // Says where the tested object lives: in the document, moved into the system library, or in
    // the document as a reference to the library's asset that inherits the asset's property.
    enum Place { kDocument, kSystem, kReference };
    // Each row gives the value, the place, the three copy options and the expected answer. Rows
    // are paired to isolate one option: "/abs/a.png" is refused until either absolute or all is
    // set, and "gone.png", which does not resolve, needs external, while "here.png" passes without
    // it. The empty value is refused even with all three options on.
    const struct {
        const char* value;
        Place place;
        bool all, external, absolute;
        bool expected;
    } kCases[] = {
        {"/abs/a.png", kDocument, false, true, false, false},
        {"/abs/a.png", kDocument, false, true, true, true},
        {"/abs/a.png", kDocument, true, true, false, true},
        {"here.png", kDocument, false, false, false, true},    // resolves in its document
        {"gone.png", kDocument, false, false, false, false},
        {"gone.png", kDocument, false, true, false, true},
        {"here.png", kSystem, false, true, false, false},
        {"shared.png", kReference, false, true, false, false},  // the system library's file
        {"here.png", kReference, false, true, false, true},
        {"", kDocument, true, true, true, false},
    };
    FbxProcessorXRefCopyUserLibrary* rules = FbxProcessorXRefCopyUserLibrary::Create(mManager, "");
    ASSERT_NE(rules, nullptr);
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.value) + " place " + std::to_string(c.place));
        FbxDocument* document = nullptr;
        FbxProperty ref = Reference(document, mTree.At("doc/scene.fbx"), c.value);
        ASSERT_TRUE(ref.IsValid());
        FbxObject* object = ref.GetFbxObject();
        if (c.place == kSystem) {
            // The object is taken out of the document before it joins the library, so the rules
            // see it as the library's member alone.
            ASSERT_TRUE(document->RemoveMember(object));
            ASSERT_TRUE(system->AddMember(object));
        } else if (c.place == kReference) {
            // Passing the asset as the last argument makes the new object refer to it, which is
            // why FindProperty can find a "Ref" that was never created on this object.
            object = mManager->CreateObjectOfClass(FbxObject::ClassId, "Ref", document, asset);
            ASSERT_NE(object, nullptr);
            ref = object->FindProperty("Ref");
            // The result is not asserted because setting "shared.png" changes nothing; the
            // comparison after it confirms the value for both rows.
            ref.Set(FbxString(c.value));  // no change when it is the inherited value
            ASSERT_STREQ(ref.Get<FbxString>(), c.value);
        }
        rules->CopyAllAssets.Set(c.all);
        rules->CopyExternalAssets.Set(c.external);
        rules->CopyAbsoluteUrlAssets.Set(c.absolute);
        EXPECT_EQ(rules->ShouldProcessProperty(object, ref), c.expected);
    }
    EXPECT_FALSE(rules->ShouldProcessProperty(nullptr, inherited));
    EXPECT_TRUE(FbxIsSystemLibrary(system));
    EXPECT_FALSE(FbxIsSystemLibrary(nullptr));
    EXPECT_FALSE(FbxUrlResolvesInDocument(system, nullptr));
}

// Failing the n-th allocation of a tracked copy run: the run ends, and
// everything the processor, the resolver and the change map hold goes with
// the manager.
TEST(ProcessorMemory, AFailedAllocationDuringACopyLeaksNothing) {
    testing::ScratchTree tree;
    ASSERT_TRUE(tree.Ok());
    ASSERT_TRUE(tree.Write("doc/textures/stone.png", "stone"));
    // A destination read as empty under a failed allocation once put the
    // copy in the working folder.
    const bool strayBefore = FbxPathFileExists("stone.png") || FbxPathFileExists("textures/stone.png");
    // Each round starts afresh and fails a later allocation. The loop ends with the first round in
    // which n exceeds the number of allocations the run makes, so that round completes
    // undisturbed.
    for (long n = 1;; ++n) {
        // Declared before the manager so that its live count covers everything the manager
        // allocates and frees.
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxDocument* document = nullptr;
        FbxProperty ref =
            testing::DocumentWithReference(manager, tree.At("doc/scene.fbx"), "textures/stone.png|gone.png", &document);
        FbxProcessorXRefCopy* copier = FbxProcessorXRefCopy::Create(manager, "Copier");
        ASSERT_TRUE(ref.IsValid() && copier);
        copier->OutputDirectory.Set(FbxString(tree.At("out").c_str()));
        copier->TrackUpdatedProperties.Set(true);
        ASSERT_TRUE(manager->GetXRefManager()->AddSearchFolder("doc", tree.At("doc").c_str()));
        // Armed after the setup, so n counts from the first allocation of the run itself and the
        // setup cannot fail.
        counter.FailAt(n);
        const bool processed = copier->ProcessCollection(document);
        // Read before the counter is disarmed below. Disarming in turn comes before the checks and
        // Destroy, whose own allocations must not be failed.
        const bool injected = counter.Injected();
        counter.FailAt(0);
        // The results are checked in the undisturbed round alone, because a failed allocation may
        // end the run at any point. Both parts of the value keep their text there, one being
        // inside the document and the other unresolved, and the property is still tracked as one
        // change.
        if (!injected) {
            EXPECT_TRUE(processed);
            EXPECT_STREQ(ref.Get<FbxString>(), "textures/stone.png|gone.png");
            EXPECT_EQ(copier->GetChangeMap().GetSize(), 1);
        }
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0) << "allocation " << n;
        // If such files were there before the test, finding them proves nothing, and the removal
        // below would delete a file the test did not make.
        if (!strayBefore) {
            EXPECT_FALSE(FbxPathFileExists("stone.png") || FbxPathFileExists("textures/stone.png"))
                << "allocation " << n;
            (void)FbxFileRemove("stone.png");
        }
        if (!injected) break;
    }
}

#endif  // !defined(_WIN32)

}  // namespace
}  // namespace orvan
