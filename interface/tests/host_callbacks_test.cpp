// Host callbacks that end or replace the export context from inside the
// call that invoked them: the interface functions linked into this program,
// so that the sanitizers see every read the call makes after the callback.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "OrvanFbxExporter.h"
#include "interface/export_context.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"

namespace {

using namespace orvan;

// What the callback does on its first call, and what it saw.
void (*gAction)() = nullptr;
int gCalls = 0;
std::string gText;

void ORVAN_CALL Acting(const char* text) {
    ++gCalls;
    if (gCalls == 1 && gAction) gAction();
    gText = text;  // read after the action, as a host that logs late would
}

struct CallbackCase {
    const char* function;
    // Calls the function with the callback above; the text is the result
    // the call answered, "" for none.
    std::function<std::string()> call;
    const char* failure;
};

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::string Verdict(bool value) { return value ? "true" : "false"; }

TEST(HostCallbacks, ACallbackThatEndsOrReplacesTheContextStopsTheCallWithItsFailureValue) {
    const CallbackCase cases[] = {
        {"GetFormat", [] { OrvanFbxExporter_GetFormat(0, Acting); return std::string(); }, ""},
        {"LogFormats", [] { OrvanFbxExporter_LogFormats(Acting); return std::string(); }, ""},
        {"CreateBindPose", [] { return std::string(OrvanFbxExporter_CreateBindPose(Acting) ? "pose" : ""); }, ""},
        {"IsValidBindPoseVerbose",
         [] {
             OrvanFbxNode* root = OrvanFbxExporter_CreateNode(nullptr, "Root");
             OrvanFbxNode* bone = OrvanFbxExporter_SkeletonCreateLimb(root, "Bone");
             OrvanFbxPose* pose = OrvanFbxExporter_CreateBindPose(nullptr);
             const double* m = kIdentity;
             OrvanFbxExporter_AddBoneToPose(pose, bone, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8],
                                            m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
             OrvanFbxNodeList* lists[4];
             for (OrvanFbxNodeList*& list : lists) list = OrvanFbxExporter_NodeListCreate();
             return Verdict(OrvanFbxExporter_IsValidBindPoseVerbose(pose, root, lists[0], lists[1], lists[2],
                                                                    lists[3], 1e-4,
                                                                    OrvanFbxExporter_FbxStatusCreate(), Acting));
         },
         "false"},
    };
    struct Action {
        const char* name;
        void (*act)();
        bool openAfter;
    };
    const Action actions[] = {{"Destroy", [] { OrvanFbxExporter_Destroy(); }, false},
                              {"Create", [] { OrvanFbxExporter_Create(); }, true}};
    FbxBindBuiltInWriters();

    for (const CallbackCase& c : cases) {
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(c.function) + " with " + action.name + " in its callback");
            OrvanFbxExporter_Create();
            gAction = action.act;
            gCalls = 0;
            gText.clear();
            EXPECT_EQ(c.call(), c.failure);
            gAction = nullptr;
            EXPECT_EQ(gCalls, 1);
            EXPECT_FALSE(gText.empty());

            // What the callback left is the context from then on.
            EXPECT_EQ(ExportContextScene() != nullptr, action.openAfter);
            if (action.openAfter) {
                orvan::testing::ScratchFolder folder;
                ASSERT_NE(OrvanFbxExporter_CreateNode(nullptr, "After"), nullptr);
                EXPECT_TRUE(OrvanFbxExporter_Save(folder.At("after.fbx").c_str(), -1));
            }
            OrvanFbxExporter_Destroy();
        }
    }
}

}  // namespace
