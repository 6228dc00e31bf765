/*
 * Drives the module's C functions through sequences of chosen calls with good, odd and wrong
 * arguments, and stops the process when an answer breaks their contract. ResolveApi fills the
 * function table; RunSequence then repeats Sequence::Step and ends with Sequence::Check. Handles
 * that calls answer go into Pools, from which later calls draw theirs. Saves that answer true are
 * read back by readers of their format. Callbacks are plain functions, so the table and what a
 * callback did live in file-level variables, which allow one running sequence at a time.
 */
#include "tools/fuzz/call_sequences.h"

#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/path.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/fbx_binary_reader.h"
#include "testing/fbx_decipher.h"
#include "testing/motion_file_readers.h"
#include "testing/thread_count.h"

namespace orvan::fuzz {
namespace {

// What a saved FBX file is: its encoding and the last top-level section of
// a whole ASCII file.
struct FbxFileKind {
    // The defaults describe a binary FBX 7 file, which is what Check relies on when it passes a
    // plain FbxFileKind{} for format 0.
    bool ascii = false;
    bool encrypted = false;
    const char* lastSection = "Takes";
};
// The formats whose files are read back: FBX 7 (0-2) and FBX 6 (3-5),
// binary, ASCII and encrypted each, and the ASCII default of unknown formats.
bool FbxFileKindOf(int format, FbxFileKind& kind);
// Sets `failure` when it answers false and leaves it alone otherwise.
bool WholeFile(const std::string& path, const FbxFileKind& kind, std::string& failure);

// ---- Choices

uint32_t Pick(Chooser& c, uint32_t n) { return n ? c.Below(n) : 0; }
// Draws one choice whatever the answer, so the chooser's later draws do not shift with the
// outcome. 0 percent is never true and 100 always is.
bool Chance(Chooser& c, uint32_t percent) { return c.Below(100) < percent; }

// ---- The handles the sequence has seen

enum Kind {
    // The values index Pools::live and are drawn as numbers by AnyObject, so they must run from 0
    // without gaps, with kKindCount last.
    kNode,
    kAttribute,
    kMesh,
    kSkin,
    kCluster,
    kPose,
    kBlendShape,
    kChannel,
    kShape,
    kMaterial,
    kTexture,
    kCamera,
    kLight,
    kKindCount
};

// Node lists and status objects: never freed, so they are kept here until
// the process ends, which also keeps them reachable for the leak checker
// (the vectors themselves are never destroyed: the check runs after the
// static destructors).
std::vector<OrvanFbxNodeList*>& gNodeLists = *new std::vector<OrvanFbxNodeList*>();
std::vector<OrvanFbxStatus*>& gStatuses = *new std::vector<OrvanFbxStatus*>();

// The module's functions for the callbacks, and what a callback did.
const Api* gApi = nullptr;
// kNone until an acting callback has run; kDestroyed and kCreated say which way it replaced the
// context. Callback() resets the mark, ActingText sets it and AfterCallback reads it.
enum CallbackAct { kNone, kDestroyed, kCreated };
CallbackAct gCallbackActed = kNone;

// A ring of the latest call names, for the report after a crash.
const char* gRecent[64];
// Counts on without a reset; the slot is the count modulo 64. Unsigned wrap-around keeps the slots
// in order, because 64 divides the type's range. The ring holds bare pointers, so the names put
// into it must be string literals.
unsigned gRecentNext = 0;

// The handles of the present context by kind, and a bounded stock of earlier ones. The pools own
// nothing: they neither free nor read what a handle points to.
struct Pools {
    std::vector<void*> live[kKindCount];
    // Handles of closed or replaced contexts: stale after Destroy, foreign
    // after a second Create.
    std::vector<void*> old;
    bool open = false;

    // A refused creation answers null and adds nothing. The same handle may be added twice, for
    // instance by MeshGetNode, which just makes it likelier to be drawn.
    void Add(Kind kind, const void* handle) {
        if (handle) live[kind].push_back(const_cast<void*>(handle));
    }
    // Has to follow each Create or Destroy, so that `live` holds handles of the present context
    // alone. Once 4096 old handles are kept, further ones are dropped.
    void Retire() {
        for (auto& pool : live) {
            // Bounded: enough old handles to pick from, without growing for
            // the whole run.
            for (void* h : pool)
                if (old.size() < 4096) old.push_back(h);
            pool.clear();
        }
    }
};

class Sequence {
public:
    // Keeps references to all four arguments, the folder's string included, so they have to
    // outlive the sequence.
    Sequence(const Api& api, Chooser& chooser, const std::string& folder, Counters& counters)
        : a(api), c(chooser), mFolder(folder), mCounters(counters) {}

    void Step();
    bool Check(std::string& failure);

private:
    void Note(const char* name) {
        gRecent[gRecentNext++ % 64] = name;
        ++mCounters.calls;
    }
    // Records the name before the function runs, so that after a crash inside it the name is the
    // latest in the ring. The CALL macro relies on this: the callee expression is evaluated before
    // the arguments are drawn.
    template <class F>
    F Via(const char* name, F function) {
        Note(name);
        return function;
    }

    // A handle where one of `kind` is expected: mostly a live one, else
    // null, stale or foreign, one of another kind, a node list or status,
    // or an address the module never gave out.
    void* Handle(Kind kind) {
        // One draw decides the class: below 62 a live handle, then 8 parts in 100 null, 8 old, 10
        // of a random kind, 4 a node list, 3 a status, 2 junk, 2 inside an object and 1 the first
        // live one. An empty pool falls through to the next test: without live handles a draw of
        // 10 gives null, and without old ones a draw of 75 goes on to a random kind.
        const uint32_t r = c.Below(100);
        if (r < 62 && !p.live[kind].empty()) return p.live[kind][Pick(c, p.live[kind].size())];
        if (r < 70) return nullptr;
        if (r < 78 && !p.old.empty()) return p.old[Pick(c, p.old.size())];
        if (r < 88) {
            const auto& other = p.live[Pick(c, kKindCount)];
            if (!other.empty()) return other[Pick(c, other.size())];
        }
        if (r < 92 && !gNodeLists.empty()) return gNodeLists[Pick(c, gNodeLists.size())];
        if (r < 95 && !gStatuses.empty()) return gStatuses[Pick(c, gStatuses.size())];
        // The address belongs to this Sequence: readable memory, but not an object of the module.
        if (r < 97) return &mJunk[Pick(c, 4)];
        if (r < 99 && !p.live[kind].empty())  // inside a real object, not its start
            return static_cast<char*>(p.live[kind][Pick(c, p.live[kind].size())]) + 8;
        return !p.live[kind].empty() ? p.live[kind][0] : nullptr;
    }
    // The cast checks nothing, and that is intended: a handle of another kind reaches the typed
    // parameter just as a careless caller would pass it.
    template <class T>
    T* H(Kind kind) {
        return static_cast<T*>(Handle(kind));
    }
    // For the functions that accept an object of any kind. The kind is drawn first, and Handle may
    // still answer null, an old handle or junk for it.
    void* AnyObject() { return Handle(static_cast<Kind>(Pick(c, kKindCount))); }

    // Three in four draws give a real list once one exists; before that they fall to the null
    // case. The rest are a status passed as a list or a handle from the object pools.
    OrvanFbxNodeList* List() {
        const uint32_t r = c.Below(100);
        if (r < 75 && !gNodeLists.empty()) return gNodeLists[Pick(c, gNodeLists.size())];
        if (r < 85) return nullptr;
        if (r < 92 && !gStatuses.empty()) return reinterpret_cast<OrvanFbxNodeList*>(gStatuses[0]);
        return static_cast<OrvanFbxNodeList*>(AnyObject());
    }
    // The counterpart of List() for status objects: 70 in 100 real, 15 null, 7 a node list in its
    // place and 8 a handle from the object pools.
    OrvanFbxStatus* Status() {
        const uint32_t r = c.Below(100);
        if (r < 70 && !gStatuses.empty()) return gStatuses[Pick(c, gStatuses.size())];
        if (r < 85) return nullptr;
        if (r < 92 && !gNodeLists.empty()) return reinterpret_cast<OrvanFbxStatus*>(gNodeLists[0]);
        return static_cast<OrvanFbxStatus*>(AnyObject());
    }

    // Eleven of the 24 cases are special values. The others give -100 to 100 in steps of 0.01: a
    // draw of 12345 becomes (12345 - 10000) / 100 = 23.45.
    double Number() {
        switch (c.Below(24)) {
            case 0: return std::numeric_limits<double>::quiet_NaN();
            case 1: return std::numeric_limits<double>::infinity();
            case 2: return -std::numeric_limits<double>::infinity();
            case 3: return std::numeric_limits<double>::denorm_min();
            // A negative subnormal: its magnitude is below the smallest normal double, about
            // 2.2e-308.
            case 4: return -2.2e-310;
            case 5: return -0.0;
            case 6: return DBL_MAX;
            case 7: return -DBL_MAX;
            case 8: return 1e300;
            case 9: return std::numeric_limits<double>::signaling_NaN();
            // The conversion rounds up to 2^63, one more than a long long can hold, so converting
            // it back is out of range.
            case 10: return static_cast<double>(LLONG_MAX);
            default: return (static_cast<double>(c.Below(20001)) - 10000.0) / 100.0;
        }
    }
    // Mostly 0 to 1 in steps of 0.001, the usual range of weights and colours; the rest come from
    // Number().
    double Weight() { return Chance(c, 85) ? c.Below(1001) / 1000.0 : Number(); }

    // The odd counts are passed on as they are only with a null array: Doubles and the triangle
    // case in Step lower them when they hand out a real one.
    int Count() {
        switch (c.Below(12)) {
            case 0: return -1;
            case 1: return INT_MIN;
            case 2: return INT_MAX;
            case 3: return 0;
            case 4: return 1 << 20;
            // Three times this count no longer fits an int: 715827883 * 3 = 2147483649, which is
            // over INT_MAX by 2.
            case 5: return INT_MAX / 3 + 1;
            // Now and then arrays large enough to be deflated and formatted
            // on the workers, whose joining each save checks.
            case 6: return 1000 + static_cast<int>(c.Below(3000));
            default: return static_cast<int>(c.Below(40));
        }
    }
    // Six draws in ten give 0 to 11, small enough to hit elements that exist in the small meshes
    // and lists built here; the others are negative or INT_MAX.
    int Index() {
        switch (c.Below(10)) {
            case 0: return -1;
            case 1: return INT_MIN;
            case 2: return INT_MAX;
            case 3: return -2;
            default: return static_cast<int>(c.Below(12));
        }
    }

    // `count` elements of `stride` doubles; null (with whatever count) now
    // and then. A real array always holds at least what its count says.
    const double* Doubles(int& count, int stride) {
        // `count` is an output. It keeps an odd value such as INT_MAX only when the answer is
        // null; with a real array it is first brought into 0 to 4096.
        count = Count();
        if (Chance(c, 12)) return nullptr;
        if (count < 0 || count > 4096) count = static_cast<int>(c.Below(64));
        // The 16 spare elements keep data() from being null when the count is 0. The buffer is
        // shared, so the pointer holds only until the next call of Doubles.
        mDoubles.assign(static_cast<size_t>(count) * stride + 16, 0.0);
        for (double& d : mDoubles) d = Chance(c, 96) ? (static_cast<double>(c.Below(2001)) - 1000.0) / 100.0 : Number();
        return mDoubles.data();
    }
    const double* Matrix() {
        if (Chance(c, 8)) return nullptr;
        mMatrix.assign(16, 0.0);
        // Every fifth element of a 4 × 4 matrix is on its diagonal: 0, 5, 10 and 15.
        for (int i = 0; i < 16; ++i) mMatrix[i] = i % 5 == 0 ? 1.0 : 0.0;
        // Two in five matrices have all 16 elements replaced, mostly by -10 to 10 in steps of 0.1,
        // so they need not be affine or invertible.
        if (Chance(c, 40))
            for (double& d : mMatrix) d = Chance(c, 90) ? (static_cast<double>(c.Below(201)) - 100.0) / 10.0 : Number();
        return mMatrix.data();
    }

    // The long name is rebuilt in mName with the same text and size each time, so two names drawn
    // for one call may both point to it.
    const char* Name() {
        switch (c.Below(16)) {
            case 0: return nullptr;
            case 1: return "";
            case 2:
                mName.assign(65536, 'n');
                mName[100] = '/';
                return mName.c_str();
            case 3: return "\xff\xfe\xc3\x28 \xe2\x82 latin\xe9";
            case 4: return "sub/dir\\name:with|seps";
            case 5: return "Model::Clash";
            case 6: return "quote\" new\nline\ttab\x01";
            case 7: return "\xf0\x9f\x98\x80 snake";
            default: {
                static const char* const kNames[] = {"Rig", "Hips", "Spine", "Cube", "Mesh", "Bulge", "UVMap", "A",
                                                     "Lambert", "Mass"};
                return kNames[Pick(c, 10)];
            }
        }
    }
    // Properties: the names objects have, new ones, and bad ones.
    const char* PropertyName() {
        // Draws 11 to 13 fall to Name(), which yields names that objects need not have as well as
        // null and malformed ones. Case 9 differs from case 2 in letter case alone.
        switch (c.Below(14)) {
            case 0: return nullptr;
            case 1: return "";
            case 2: return "Lcl Translation";
            case 3: return "Visibility";
            case 4: return "DiffuseColor";
            case 5: return "FieldOfView";
            case 6: return "Intensity";
            case 7: return "ShadingModel";
            case 8: return "\xff\xfe bad";
            case 9: return "lcl translation";
            case 10: return "Lcl Rotation";
            default: return Name();
        }
    }
    // Half of the draws share the four names s0.fbx to s3.fbx, so saves often write over an
    // earlier file. The empty name is answered without the folder in front.
    std::string FileName() {
        std::string name;
        switch (c.Below(16)) {
            case 0: return "";
            case 1: name = "sub/../dir/x.fbx"; break;  // a missing folder on the way
            case 2: name = "missing/x.fbx"; break;
            case 3: name = "\xff\xfe\xc3\x28.fbx"; break;
            case 4: name = "back\\slash.fbx"; break;
            case 5: name = "folder"; break;  // made a folder below
            case 6: name = "plain/x.fbx"; break;  // under a regular file
            case 7: name = std::string(300, 'l') + ".fbx"; break;  // longer than a file name may be
            default: name = "s" + std::to_string(c.Below(4)) + ".fbx"; break;
        }
        return mFolder + "/" + name;
    }
    // 0 to 16 are the formats with a writer of their own in the checks below; 17 and 18 are the
    // first numbers past them.
    int Format() {
        switch (c.Below(10)) {
            case 0: return -1;
            case 1: return INT_MIN;
            case 2: return INT_MAX;
            case 3: return 17;
            case 4: return 18;
            // The FBX writers, 7 and 6, most often, so that many saves reach the end.
            case 5: case 6: case 7: return static_cast<int>(c.Below(6));
            default: return static_cast<int>(c.Below(17));
        }
    }

    // These have to be static, because a callback is a plain function pointer without room for a
    // Sequence; this is why they reach the module through gApi.
    static void Text(const char* text);
    // Callbacks that close or replace the context from inside, once per call.
    static void DestroyingText(const char* text);
    static void CreatingText(const char* text);
    static void ActingText(const char* text, CallbackAct act);
    // Resets the mark even when it answers null, so that AfterCallback cannot see what an earlier
    // call's callback did. Each call that takes the result must be followed by AfterCallback. Out
    // of 100 real callbacks, 8 destroy the context and 8 create a new one.
    TextCallback Callback() {
        gCallbackActed = kNone;
        if (Chance(c, 15)) return nullptr;
        const uint32_t r = c.Below(100);
        return r < 8 ? &Sequence::DestroyingText : r < 16 ? &Sequence::CreatingText : &Sequence::Text;
    }
    // After a call that took a callback: the context the callback left, and
    // the failure value the call owes when its context went away.
    void AfterCallback(const char* function, bool failed);

    void Save();
    void Rebuild();
    void EmptyElements();

    const Api& a;
    // The text of the last ASF file saved whole (see MotionFileWhole).
    std::string mLastAsf;
    Chooser& c;
    const std::string& mFolder;
    Counters& mCounters;
    Pools p;
    // This and the vectors below are buffers whose contents are lent to one module call; they are
    // overwritten when the next argument of their sort is drawn.
    std::string mName;
    std::vector<double> mDoubles;
    std::vector<double> mMatrix;
    std::vector<int> mInts;
    long mJunk[4] = {0, 1, 2, 3};
};

// Reading every byte makes the sanitizers catch a text that is not a whole
// NUL-terminated string.
volatile size_t gTextBytes = 0;
void Sequence::Text(const char* text) {
    if (!text) {
        std::fprintf(stderr, "fuzz: a callback got a null text\n");
        std::abort();
    }
    // Storing the length in a volatile variable keeps the compiler from dropping the strlen, whose
    // result nothing else needs.
    gTextBytes = gTextBytes + std::strlen(text);
}

// Reads the text, replaces the context and reads the text again, so a text freed along with its
// context is caught by the sanitizers.
void Sequence::ActingText(const char* text, CallbackAct act) {
    Text(text);
    if (gCallbackActed != kNone) return;
    // Marked before the module is entered, so a callback that arrives during Destroy or Create
    // does not act a second time.
    gCallbackActed = act;
    if (act == kDestroyed)
        gApi->Destroy();
    else
        gApi->Create();
    // The text stays readable for the whole callback.
    Text(text);
}

void Sequence::DestroyingText(const char* text) { ActingText(text, kDestroyed); }

void Sequence::CreatingText(const char* text) { ActingText(text, kCreated); }

// Without an acting callback there is nothing to do. Otherwise the handles are stale and go to the
// old ones, and the call has to have failed. Callers whose function has no answer to judge pass
// true for `failed`.
void Sequence::AfterCallback(const char* function, bool failed) {
    if (gCallbackActed == kNone) return;
    p.Retire();
    p.open = gCallbackActed == kCreated;
    if (!failed) {
        std::fprintf(stderr, "fuzz: %s answered success after its callback replaced the context\n", function);
        std::abort();
    }
}

// A save that answered true with a file the checks below refuse: the run
// stops there, or, when it keeps going, counts it after its line.
bool gKeepGoing = false;
long long gFileFaults = 0;
// Set by RunSequence, so that a report can name the sequence it happened in; -1 is printed when
// none has been set.
const Counters* gCounters = nullptr;
// Returns only in the keep-going mode, so its callers have to be written to go on after it.
void FileFault() {
    if (!gKeepGoing) std::abort();
    ++gFileFaults;
    std::fprintf(stderr, "fuzz: file fault %lld in sequence %lld (the last calls: %s)\n", gFileFaults,
                 gCounters ? gCounters->current : -1LL, RecentCalls().c_str());
}

// A Collada save writes a whole XML document whose root is COLLADA.
constexpr int kColladaFormat = 8;
// The parser is not told to recover, so a document that is cut short or malformed gives null. It
// is kept off the network and silent. The root's name belongs to the document, so it is compared
// before the document is freed.
void CheckColladaDocument(const char* path) {
    xmlDoc* document = xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const xmlNode* root = document ? xmlDocGetRootElement(document) : nullptr;
    const bool whole = root && std::strcmp(reinterpret_cast<const char*>(root->name), "COLLADA") == 0;
    if (document) xmlFreeDoc(document);
    if (whole) return;
    std::fprintf(stderr, "fuzz: a Collada save answered true without a whole document in %s\n", path);
    FileFault();
}

// A DXF save writes the drawing from its comment and first section to its EOF
// record.
constexpr int kDxfFormat = 6;
// An OBJ save writes the file whole, to its last line's end, and the material
// library it names beside it.
constexpr int kObjFormat = 7;
// Looks at the ends of the file rather than parsing it: a file cut short lacks the closing text,
// and an empty one fails at the first test.
void CheckTextFile(const std::string& path, int format) {
    const std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    auto starts = [&](const std::string& s) { return text.compare(0, s.size(), s) == 0; };
    // The size is compared first, since the unsigned subtraction would wrap for a text shorter
    // than the ending.
    auto ends = [&](const std::string& s) {
        return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
    };
    bool whole = false;
    if (format == kDxfFormat) {
        whole = starts("999\n") && text.find("\n  0\nSECTION\n  2\nHEADER\n") != std::string::npos &&
                ends("  0\nENDSEC\n  0\nEOF\n");
    } else {
        whole = starts("# \n# Calvorn OBJ file\n") && ends("\n");
        // A file that names no material library is accepted without one.
        const size_t at = text.find("\nmtllib ");
        if (whole && at != std::string::npos) {
            // The searched text "\nmtllib " is 8 characters long, so the name starts 8 after its
            // position. Its line has an end, because the whole text was just found to end with a
            // newline.
            const size_t from = at + 8;
            const std::string library = text.substr(from, text.find('\n', from) - from);
            const orvan::FbxString folder = orvan::FbxPathGetDirectory(path.c_str());
            // The library's name is relative to the OBJ file's folder, and the library must exist
            // there and not be empty.
            whole = !orvan::testing::ReadFileBytes(orvan::FbxPathJoin(folder, library.c_str()).Buffer()).empty();
        }
    }
    if (whole) return;
    const std::string tail = text.substr(text.size() < 40 ? 0 : text.size() - 40);
    std::fprintf(stderr, "fuzz: a save of format %d answered true: %s is not whole (%zu bytes, ending \"%s\")\n",
                 format, path.c_str(), text.size(), tail.c_str());
    FileFault();
}

// The motion formats, each through the test-only reader its tests use: a
// whole file reads back without a fault. An AMC file is read with the ASF
// the last good ASF save wrote: that save left its skeleton in the
// IO settings, and the AMC writer writes the bones of that skeleton.
constexpr int kFirstMotionFormat = 9;
constexpr int kAsfFormat = 12;
// The readers' results are thrown away; what counts is whether they leave `error` empty. The
// caller passes 9 to 16, so the default case stands for 15 and 16.
bool MotionFileWhole(const std::string& lastAsf, const std::string& path, int format, std::string& failure) {
    const std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    std::string error;
    switch (format) {
        case 9: (void)orvan::testing::ReadBvhPositions(text, error); break;
        case 10: (void)orvan::testing::ReadHtrPositions(text, error); break;
        case 11: (void)orvan::testing::ReadTrcMarkers(text, error); break;
        case 12: (void)orvan::testing::ReadAsfAmcPositions(text, "", error); break;
        case 13:
            if (lastAsf.empty())
                error = "an AMC save answered true with no ASF saved before it";
            else
                (void)orvan::testing::ReadAsfAmcPositions(lastAsf, text, error);
            break;
        case 14: {
            orvan::testing::C3dContents contents;
            (void)orvan::testing::ReadC3d(bytes, contents, error);
            break;
        }
        default: (void)orvan::testing::ReadAoaMarkers(text, error); break;
    }
    // Comes after the readers so that a missing or empty file is reported as such, instead of by
    // whatever a reader said about empty text.
    if (bytes.empty()) error = "no file";
    if (error.empty()) return true;
    failure = path + " (" + std::to_string(bytes.size()) + " bytes): " + error;
    return false;
}

// A false answer ends the method after the thread check, since any save may be refused. A true one
// is a promise, and the format then picks the check: Collada, DXF and OBJ, the motion formats, or
// FBX.
void Sequence::Save() {
    const std::string name = FileName();
    const bool useNull = Chance(c, 5);
    const int format = Format();
    Note("Save");
    ++mCounters.saves;
    std::fflush(stdout);
    // Taken right before the save to compare with the count after it. Where the system cannot
    // tell, both are -1 and the comparison passes.
    const int threads = orvan::testing::ProcessThreadCount();
    const bool saved = a.Save(useNull ? nullptr : name.c_str(), format);
    std::fflush(stdout);
    // Every worker a save starts is joined before it answers, whatever the answer.
    if (orvan::testing::ProcessThreadCount() != threads) {
        std::fprintf(stderr, "fuzz: a save of format %d left %d threads running (%d before)\n", format,
                     orvan::testing::ProcessThreadCount(), threads);
        std::abort();
    }
    if (!saved) return;
    ++mCounters.savesTrue;
    // A save that answers true wrote the whole file, whatever the scene holds.
    // The writers write the cleaned name ('\\' is a separator there, and the
    // Collada and OBJ writers make the missing folders); the FBX writers add
    // ".fbx" to a name without it (or ".tmp").
    std::string written = orvan::FbxPathClean(name.c_str()).Buffer();
    if (format == kColladaFormat) return CheckColladaDocument(written.c_str());
    if (format == kDxfFormat || format == kObjFormat) return CheckTextFile(written, format);
    std::string failure;
    if (format >= kFirstMotionFormat && format < 17) {
        if (MotionFileWhole(mLastAsf, written, format, failure)) {
            // Only an ASF file that read back whole replaces the kept text, so a later AMC file is
            // not judged against a broken skeleton.
            if (format == kAsfFormat) {
                const std::vector<uint8_t> asf = orvan::testing::ReadFileBytes(written);
                mLastAsf.assign(asf.begin(), asf.end());
            }
            return;
        }
        std::fprintf(stderr, "fuzz: a save of format %d answered true: %s\n", format, failure.c_str());
        FileFault();
    }
    FbxFileKind kind;
    // False for formats 6 to 16. In the keep-going mode a motion file refused above also arrives
    // here and must not be read as FBX.
    if (!FbxFileKindOf(format, kind)) return;
    // A dot before the last slash belongs to a folder: "a.b/s1" has no extension. The comparison
    // ignores case, so "s1.FBX" keeps its name, while "folder" is looked for as "folder.fbx".
    const size_t dot = written.rfind('.'), slash = written.rfind('/');
    std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : written.substr(dot + 1);
    for (char& ch : extension) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    if (extension != "fbx" && extension != "tmp") written += ".fbx";
    if (!WholeFile(written, kind, failure)) {
        std::fprintf(stderr, "fuzz: a save of format %d answered true: %s\n", format, failure.c_str());
        FileFault();
    }
}

// The same small scene, built twice with a closed context between: the
// second build takes the places the first one's objects left (under the
// sanitizers only when their quarantine is off, see --reuse-addresses), and
// every handle of the first build must be refused from then on.
struct SmallScene {
    OrvanFbxNode* node = nullptr;
    OrvanFbxMesh* mesh = nullptr;
    OrvanFbxSkin* skin = nullptr;
    OrvanFbxCluster* cluster = nullptr;
    OrvanFbxPose* pose = nullptr;
    OrvanFbxBlendShape* blendShape = nullptr;
    OrvanFbxBlendShapeChannel* channel = nullptr;
    OrvanFbxShape* shape = nullptr;
    OrvanFbxSurfaceMaterial* material = nullptr;
    OrvanFbxTexture* texture = nullptr;
    OrvanFbxCamera* camera = nullptr;
    OrvanFbxLight* light = nullptr;

    // The order has to match kKinds in Rebuild, which pairs the two by position. Refused creations
    // leave nulls in the list.
    std::vector<void*> All() const {
        return {node, mesh, skin, cluster, pose, blendShape, channel, shape, material, texture, camera, light};
    }
};

// Makes the same calls in the same order each time, so that the second build asks the allocator
// for the same sizes as the first.
SmallScene BuildSmallScene(const Api& a) {
    static const double kPoints[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const int kTriangle[3] = {0, 1, 2};
    SmallScene s;
    s.node = a.CreateNode(nullptr, "Rig");
    s.mesh = a.MeshCreate("Cube", nullptr);
    a.MeshSetVertices(s.mesh, kPoints, 3);
    a.MeshAddTriangles(s.mesh, 0, kTriangle, 1);
    s.skin = a.MeshCreateSkin(s.mesh);
    s.cluster = a.ClusterCreate(s.node);
    // No bone is added to the pose, which lets Rebuild take any "PoseNode:" in its file as written
    // through an old handle.
    s.pose = a.CreateBindPose(nullptr);
    s.blendShape = a.AddBlendShape(s.mesh);
    s.channel = a.AddBlendChannel("Bulge", s.blendShape);
    s.shape = a.AddBlendFrame("Bulge100", s.channel, 100.0);
    s.material = a.CreatePhongMaterial("Skin", 0.5, 0.5, 0.5);
    s.texture = a.CreateTexture("skin.png", "SkinMap", 0, 0);
    s.camera = a.CameraCreate("Eye", nullptr, 0.1, 1000.0, 45.0);
    s.light = a.LightCreate("Lamp", nullptr, 0, 1, 1, 1, 100, true, true);
    return s;
}

// Builds a scene, closes its context and builds the same scene again, then offers each old handle
// to several functions. The functions must refuse it by their answers, and the file saved at the
// end must show no trace of it.
void Sequence::Rebuild() {
    Note("Rebuild");
    a.Create();
    const SmallScene old = BuildSmallScene(a);
    a.Destroy();
    a.Create();
    p.Retire();
    p.open = true;
    const SmallScene fresh = BuildSmallScene(a);
    mCounters.calls += 40;
    static const double kSevens[3] = {7, 7, 7};
    for (void* handle : old.All()) {
        if (!handle) continue;
        // A refused handle must give an empty string, not null. An answer such as "Rig" would mean
        // that the old address was taken for the new node.
        const char* name = a.NodeGetName(handle);
        if (!name || *name) {
            std::fprintf(stderr, "fuzz: a handle of a closed context was taken for \"%s\"\n", name ? name : "(null)");
            std::abort();
        }
        // All twelve kinds of handle go through here, not just the mesh. The point 7, 7, 7 occurs
        // nowhere in the small scene, so it can be searched for in the file.
        a.MeshSetVertices(handle, kSevens, 1);
        if (a.SetDoubleProperty(handle, "Intensity", 5.0) || a.MeshGetNode(static_cast<OrvanFbxMesh*>(handle))) {
            std::fprintf(stderr, "fuzz: a handle of a closed context was accepted\n");
            std::abort();
        }
        // Answers nothing to test, so its effect is looked for in the file. The fresh node is
        // valid, which leaves the pose as the one argument to refuse.
        a.AddBoneToPose(static_cast<OrvanFbxPose*>(handle), fresh.node, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,
                        0, 1);
        mCounters.calls += 4;
    }
    // The old mesh's points went nowhere: the new mesh keeps its own.
    const std::string path = mFolder + "/rebuild.fbx";
    std::fflush(stdout);
    // Format 1 is FBX 7 in ASCII, so the traces can be found by a plain text search.
    const bool saved = a.Save(path.c_str(), 1);
    std::fflush(stdout);
    ++mCounters.saves;
    if (saved) ++mCounters.savesTrue;
    const std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    if (saved && (text.find("a: 7,7,7") != std::string::npos || text.find("PoseNode:") != std::string::npos)) {
        std::fprintf(stderr, "fuzz: a handle of a closed context changed the new scene\n");
        std::abort();
    }
    // Must list the kinds in the order of SmallScene::All(), or handles would land in the wrong
    // pools.
    static const Kind kKinds[] = {kNode,    kMesh,    kSkin,     kCluster, kPose,   kBlendShape,
                                  kChannel, kShape,   kMaterial, kTexture, kCamera, kLight};
    const std::vector<void*> made = fresh.All(), gone = old.All();
    for (size_t k = 0; k < made.size(); ++k) {
        // The new handles join the live ones only after the checks. Where the allocator reused an
        // address, the same value can stand in both pools, and a draw from the old ones is then a
        // live handle.
        p.Add(kKinds[k], made[k]);
        if (gone[k] && p.old.size() < 4096) p.old.push_back(gone[k]);
    }
}

// Normals, UVs and colours with no elements: nothing may reach the file.
void Sequence::EmptyElements() {
    // The triangle itself is valid, so the mesh is written by a later save, whose layer check then
    // refuses a block that holds too few values.
    static const double kPoints[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const int kTriangle[3] = {0, 1, 2};
    Note("EmptyElements");
    OrvanFbxMesh* mesh = a.MeshCreate("Empty", nullptr);
    a.MeshSetVertices(mesh, kPoints, 3);
    a.MeshAddTriangles(mesh, 0, kTriangle, 1);
    const int counts[3] = {0, -1, INT_MIN};
    // The array and the count are drawn apart, so a real array also comes with a count of 0 or
    // less.
    a.MeshSetNormals(mesh, Chance(c, 50) ? kPoints : nullptr, counts[Pick(c, 3)]);
    a.MeshSetUV(mesh, Chance(c, 50) ? kPoints : nullptr, counts[Pick(c, 3)], "Empty");
    a.MeshSetColor(mesh, Chance(c, 50) ? kPoints : nullptr, counts[Pick(c, 3)]);
    mCounters.calls += 6;
    p.Add(kMesh, mesh);
}

// Gives the function and its own name as text to Via, so the ring and the call count cannot
// disagree with what is called.
#define CALL(name) Via(#name, a.name)

// Makes one weighted choice. Of 1000 draws 12 create, 6 destroy, 22 save, 4 rebuild and 6 add
// empty elements; the other 950 go to the 58 equally likely cases of the switch, where a function
// with two labels comes up twice as often.
void Sequence::Step() {
    // The weights: scene building most often, Create, Destroy and saves now
    // and then, so that sequences build scenes of some size.
    const uint32_t r = c.Below(1000);
    if (r < 12) {
        CALL(Create)();
        p.Retire();
        p.open = true;
        return;
    }
    if (r < 18) {
        CALL(Destroy)();
        p.Retire();
        p.open = false;
        return;
    }
    if (r < 40) return Save();
    if (r < 44) return Rebuild();
    if (r < 50) return EmptyElements();
    switch (c.Below(58)) {
        case 0: (void)CALL(FormatsCount)(); break;
        case 1:
            CALL(GetFormat)(Format(), Callback());
            // The answer is not judged here, so true is passed; the call still matters, because it
            // retires the handles when the callback replaced the context.
            AfterCallback("GetFormat", true);
            break;
        case 2:
            CALL(LogFormats)(Callback());
            AfterCallback("LogFormats", true);
            break;
        case 3: (void)CALL(IsFormatFbx)(Format()); break;
        case 4:
            // Status objects are not freed, so their number is capped for long runs; the same
            // holds for the node lists below.
            if (gStatuses.size() < 100000)
                if (OrvanFbxStatus* s = CALL(FbxStatusCreate)()) gStatuses.push_back(s);
            break;
        case 5: case 6: {
            OrvanFbxNode* parent = Chance(c, 30) ? nullptr : H<OrvanFbxNode>(kNode);
            p.Add(kNode, CALL(CreateNode)(parent, Name()));
            break;
        }
        case 7: p.Add(kNode, CALL(SkeletonCreateRoot)(Name())); break;
        case 8: p.Add(kNode, CALL(SkeletonCreateLimb)(Chance(c, 20) ? nullptr : H<OrvanFbxNode>(kNode), Name())); break;
        case 9: p.Add(kAttribute, CALL(MakeNodeSkeleton)(H<OrvanFbxNode>(kNode))); break;
        case 10: {
            double v[9];
            // Mostly -90 to 90 in quarter steps, the same range for all nine numbers.
            for (double& d : v) d = Chance(c, 90) ? (static_cast<double>(c.Below(721)) - 360.0) / 4.0 : Number();
            CALL(NodeSetLocal)(H<OrvanFbxNode>(kNode), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
            break;
        }
        case 11: CALL(NodeSetPreRotation)(H<OrvanFbxNode>(kNode), Number(), Number(), Number()); break;
        case 12: CALL(UpdateTransformation)(H<OrvanFbxNode>(kNode)); break;
        case 13: {
            // Any kind of handle may come in, null and junk included, and the answer must still be
            // a readable string.
            const char* name = CALL(NodeGetName)(AnyObject());
            if (!name) {
                std::fprintf(stderr, "fuzz: NodeGetName answered null\n");
                std::abort();
            }
            gTextBytes = gTextBytes + std::strlen(name);
            break;
        }
        case 14: gTextBytes = gTextBytes + std::strlen(CALL(NodeGetClassId)()); break;
        case 15: case 16: p.Add(kMesh, CALL(MeshCreate)(Name(), Chance(c, 40) ? nullptr : H<OrvanFbxNode>(kNode))); break;
        case 17: {
            int count;
            const double* points = Doubles(count, 3);
            // One call in four passes a handle meant to be a shape, as the function takes either.
            CALL(MeshSetVertices)(Chance(c, 25) ? Handle(kShape) : Handle(kMesh), points, count);
            break;
        }
        case 18: {
            int count;
            const double* normals = Doubles(count, 3);
            CALL(MeshSetNormals)(H<OrvanFbxMesh>(kMesh), normals, count);
            break;
        }
        case 19: {
            int count;
            const double* uvs = Doubles(count, 2);
            CALL(MeshSetUV)(H<OrvanFbxMesh>(kMesh), uvs, count, Name());
            break;
        }
        case 20: {
            int count;
            const double* colours = Doubles(count, 4);
            CALL(MeshSetColor)(H<OrvanFbxMesh>(kMesh), colours, count);
            break;
        }
        case 21: case 22: {
            int triangles = Count();
            const int* indices = nullptr;
            if (!Chance(c, 12)) {
                if (triangles < 0 || triangles > 4096) triangles = static_cast<int>(c.Below(16));
                // The three spare indices keep data() from being null when there are no triangles.
                mInts.assign(static_cast<size_t>(triangles) * 3 + 3, 0);
                // Indices go up to 23 whatever the mesh holds, so many name points that are not
                // there. PolygonsNameTheirPoints later checks that none of these reached a saved
                // file.
                for (int& i : mInts) i = Chance(c, 95) ? static_cast<int>(c.Below(24)) : Index();
                indices = mInts.data();
            }
            CALL(MeshAddTriangles)(H<OrvanFbxMesh>(kMesh), Chance(c, 90) ? static_cast<int>(c.Below(4)) : Index(),
                                   indices, triangles);
            break;
        }
        case 23: (void)CALL(MeshAddMaterial)(H<OrvanFbxMesh>(kMesh), H<OrvanFbxSurfaceMaterial>(kMaterial)); break;
        case 24: p.Add(kNode, CALL(MeshGetNode)(H<OrvanFbxMesh>(kMesh))); break;
        case 25: p.Add(kSkin, CALL(MeshCreateSkin)(H<OrvanFbxMesh>(kMesh))); break;
        case 26: p.Add(kCluster, CALL(ClusterCreate)(H<OrvanFbxNode>(kNode))); break;
        case 27: case 28: CALL(ClusterAddWeight)(H<OrvanFbxCluster>(kCluster), Index(), Weight()); break;
        case 29: CALL(ClusterSetLinkMatrix)(H<OrvanFbxCluster>(kCluster), Matrix()); break;
        case 30:
            (void)CALL(SkinAddCluster)(H<OrvanFbxSkin>(kSkin), H<OrvanFbxCluster>(kCluster), H<OrvanFbxNode>(kNode));
            break;
        case 31: {
            OrvanFbxPose* pose = CALL(CreateBindPose)(Callback());
            // Has to run before the pose is added: it moves the handles of the lost context out of
            // the live pools, and it ends the run if a pose was answered despite the loss.
            AfterCallback("CreateBindPose", pose == nullptr);
            p.Add(kPose, pose);
            break;
        }
        case 32: {
            const double* m = Matrix();
            double v[16];
            // Without a matrix each element is drawn by Number(), so this is where matrices full
            // of special values come from.
            for (int i = 0; i < 16; ++i) v[i] = m ? m[i] : Number();
            CALL(AddBoneToPose)(H<OrvanFbxPose>(kPose), H<OrvanFbxNode>(kNode), v[0], v[1], v[2], v[3], v[4], v[5],
                                v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]);
            break;
        }
        case 33: {
            int count = Count();
            OrvanFbxNode** nodes = nullptr;
            const double* matrices = nullptr;
            std::vector<OrvanFbxNode*> list;
            if (!Chance(c, 10)) {
                // In nine cases out of ten the node array is real and the count is made to fit it;
                // in the tenth both arrays are null and the count stays as drawn.
                if (count < 0 || count > 4096) count = static_cast<int>(c.Below(6));
                for (int i = 0; i < count; ++i) list.push_back(H<OrvanFbxNode>(kNode));
                // A null after the last node, not included in the count, so that data() is not
                // null for an empty list.
                list.push_back(nullptr);
                nodes = list.data();
                int n;
                matrices = Doubles(n, 16);
                // Doubles draws its own length, which may be shorter than the node count. With n =
                // 2 and count = 5 the buffer grows to 5 * 16 + 16 = 96 elements, and the pointer
                // is fetched again because growing may move it.
                if (matrices && n < count) {
                    mDoubles.resize(static_cast<size_t>(count) * 16 + 16, 0.0);
                    matrices = mDoubles.data();
                }
            }
            (void)CALL(MeshSetBindPose)(Name(), nodes, matrices, count);
            break;
        }
        case 34: CALL(MeshStoreBindPose)(H<OrvanFbxMesh>(kMesh)); break;
        case 35: gTextBytes = gTextBytes + std::strlen(CALL(PoseGetClassId)()); break;
        case 36:
            if (gNodeLists.size() < 100000)
                if (OrvanFbxNodeList* l = CALL(NodeListCreate)()) gNodeLists.push_back(l);
            break;
        case 37: (void)CALL(NodeListSize)(List()); break;
        case 38: p.Add(kNode, CALL(NodeListGetAt)(List(), Index())); break;
        case 39: case 40: {
            OrvanFbxPose* pose = H<OrvanFbxPose>(kPose);
            OrvanFbxNode* root = H<OrvanFbxNode>(kNode);
            // The four are drawn apart, so one list may stand in several places of the same call.
            OrvanFbxNodeList* lists[4] = {List(), List(), List(), List()};
            const double tolerance = Chance(c, 80) ? c.Below(100) / 1000.0 : Number();
            OrvanFbxStatus* status = Status();
            const bool valid = CALL(IsValidBindPoseVerbose)(pose, root, lists[0], lists[1], lists[2], lists[3],
                                                           tolerance, status, Callback());
            AfterCallback("IsValidBindPoseVerbose", !valid);
            break;
        }
        case 41: p.Add(kBlendShape, CALL(AddBlendShape)(H<OrvanFbxMesh>(kMesh))); break;
        case 42: p.Add(kChannel, CALL(AddBlendChannel)(Name(), H<OrvanFbxBlendShape>(kBlendShape))); break;
        case 43:
            p.Add(kShape, CALL(AddBlendFrame)(Name(), H<OrvanFbxBlendShapeChannel>(kChannel),
                                              Chance(c, 80) ? static_cast<double>(c.Below(201)) : Number()));
            break;
        case 44:
            p.Add(kMaterial, CALL(CreatePhongMaterial)(Name(), Weight(), Weight(), Weight()));
            break;
        case 45:
            // The two numbers run from -1 to 7 and from -1 to 3, which includes a negative value
            // for each.
            p.Add(kTexture, CALL(CreateTexture)(Chance(c, 20) ? nullptr : Name(), Name(),
                                                static_cast<int>(c.Below(9)) - 1, static_cast<int>(c.Below(5)) - 1));
            break;
        case 46:
            CALL(MaterialSetTexture)(H<OrvanFbxSurfaceMaterial>(kMaterial), H<OrvanFbxTexture>(kTexture),
                                     Chance(c, 90) ? c.Below(11) : 0xffffffffu);
            break;
        case 47:
            p.Add(kCamera, CALL(CameraCreate)(Name(), Chance(c, 40) ? nullptr : H<OrvanFbxNode>(kNode),
                                              Chance(c, 80) ? 0.1 : Number(), Chance(c, 80) ? 1000.0 : Number(),
                                              Chance(c, 80) ? 45.0 : Number()));
            break;
        case 48: (void)CALL(CameraSetProjectionType)(H<OrvanFbxCamera>(kCamera), Index()); break;
        case 49:
            p.Add(kLight, CALL(LightCreate)(Name(), Chance(c, 40) ? nullptr : H<OrvanFbxNode>(kNode), Index(),
                                            Weight(), Weight(), Weight(), Chance(c, 80) ? 100.0 : Number(),
                                            Chance(c, 50), Chance(c, 50)));
            break;
        case 50: (void)CALL(SetBoolProperty)(AnyObject(), PropertyName(), Chance(c, 50)); break;
        case 51:
            (void)CALL(SetLongProperty)(AnyObject(), PropertyName(),
                                        Chance(c, 80) ? static_cast<long long>(c.Below(100)) - 50 : LLONG_MIN);
            break;
        case 52: (void)CALL(SetDoubleProperty)(AnyObject(), PropertyName(), Number()); break;
        case 53: (void)CALL(SetDouble2Property)(AnyObject(), PropertyName(), Number(), Number()); break;
        case 54: (void)CALL(SetDouble3Property)(AnyObject(), PropertyName(), Number(), Number(), Number()); break;
        case 55:
            (void)CALL(SetDouble4Property)(AnyObject(), PropertyName(), Number(), Number(), Number(), Number());
            break;
        case 56: {
            const double* m = Matrix();
            double v[16];
            for (int i = 0; i < 16; ++i) v[i] = m ? m[i] : Number();
            CALL(SetDouble4x4Property)(AnyObject(), PropertyName(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                       v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]);
            break;
        }
        default:
            if (Chance(c, 50))
                (void)CALL(SetColorProperty)(AnyObject(), PropertyName(), Weight(), Weight(), Weight(), Weight());
            else
                CALL(SetStringProperty)(AnyObject(), PropertyName(), Chance(c, 20) ? nullptr : Name());
            break;
    }
}

// ---- What strict readers ask of layer elements

using orvan::testing::FbxBinaryRecord;

// A missing child, a child without values and an empty text all give the same empty string.
std::string StringChild(const FbxBinaryRecord& record, const char* name) {
    const FbxBinaryRecord* child = record.Find(name);
    return child && !child->values.empty() ? child->values[0].Text() : std::string();
}

// The values a field holds: an array's count (FBX 7), or the number of its
// values where they are written one by one (FBX 6).
uint32_t ArrayCount(const FbxBinaryRecord* record) {
    // Lower-case types are arrays and carry their count. The nine coordinates of one triangle give
    // 9 either way: as one array value with count 9, or as nine single values.
    if (!record || record->values.empty()) return 0;
    const char type = record->values[0].type;
    const bool array = type == 'd' || type == 'f' || type == 'i' || type == 'l' || type == 'b';
    return array ? record->values[0].arrayCount : static_cast<uint32_t>(record->values.size());
}

// The int values of a field: an array's (inflated when stored deflated,
// FBX 7), or its values one by one (FBX 6). False when an array's bytes do
// not hold its count.
bool IntValues(const FbxBinaryRecord& record, std::vector<int64_t>& out) {
    out.clear();
    if (record.values.empty()) return true;
    const orvan::testing::FbxBinaryValue& first = record.values[0];
    // Anything but an int array is taken value by value, so the caller gets the same list for both
    // versions.
    if (first.type != 'i') {
        for (const auto& value : record.values) out.push_back(value.integer);
        return true;
    }
    std::vector<int32_t> ints(first.arrayCount);
    const size_t bytes = ints.size() * sizeof(int32_t);
    // Encoding 0 is stored as it is, and its size has to match the count exactly.
    if (first.arrayEncoding == 0) {
        if (first.bytes.size() != bytes) return false;
        if (bytes) std::memcpy(ints.data(), first.bytes.data(), bytes);
    } else {
        // uncompress takes the room as input here and leaves the size it produced. Both are
        // needed: data that inflates to more than the count is refused by its answer, and less by
        // the comparison.
        uLongf inflated = static_cast<uLongf>(bytes);
        if (ints.empty() || uncompress(reinterpret_cast<Bytef*>(ints.data()), &inflated, first.bytes.data(),
                                       static_cast<uLong>(first.bytes.size())) != Z_OK || inflated != bytes)
            return false;
    }
    out.assign(ints.begin(), ints.end());
    return true;
}

// Every polygon names points the geometry has (the last vertex of each
// polygon stored complemented).
bool PolygonsNameTheirPoints(const FbxBinaryRecord& geometry, uint32_t points, std::string& error) {
    const FbxBinaryRecord* polygons = geometry.Find("PolygonVertexIndex");
    std::vector<int64_t> indices;
    if (!polygons) return true;
    if (!IntValues(*polygons, indices)) {
        error = "PolygonVertexIndex does not hold its count";
        return false;
    }
    for (size_t i = 0; i < indices.size(); ++i) {
        // A triangle on points 0, 1 and 2 is stored as 0, 1, -3, and ~(-3) = 2 gives the last
        // point back.
        const int64_t point = indices[i] < 0 ? ~indices[i] : indices[i];
        if (point >= points) {
            error = "PolygonVertexIndex " + std::to_string(i) + " names point " + std::to_string(point) + " of " +
                    std::to_string(points);
            return false;
        }
    }
    return true;
}

// Every element block of a geometry holds the array its kind keeps its
// values in, as long as its mapping needs (by control point and by polygon
// vertex, the counts a reader can take from the geometry itself).
bool GeometryLayersWhole(const FbxBinaryRecord& geometry, std::string& error) {
    // For each block: the child with its values, the child with its indices (null where the kind
    // has none) and how many numbers make one value.
    static const struct {
        const char* block;
        const char* values;
        const char* index;
        uint32_t stride;
    } kKinds[] = {{"LayerElementNormal", "Normals", "NormalsIndex", 3},
                  {"LayerElementBinormal", "Binormals", "BinormalsIndex", 3},
                  {"LayerElementTangent", "Tangents", "TangentsIndex", 3},
                  {"LayerElementColor", "Colors", "ColorIndex", 4},
                  {"LayerElementUV", "UV", "UVIndex", 2},
                  {"LayerElementSmoothing", "Smoothing", nullptr, 1},
                  {"LayerElementVisibility", "Visibility", nullptr, 1},
                  {"LayerElementEdgeCrease", "EdgeCrease", nullptr, 1},
                  {"LayerElementVertexCrease", "VertexCrease", nullptr, 1},
                  {"LayerElementHole", "Hole", nullptr, 1},
                  {"LayerElementMaterial", "Materials", nullptr, 1}};
    const uint32_t points = ArrayCount(geometry.Find("Vertices")) / 3;
    const uint32_t polygonVertices = ArrayCount(geometry.Find("PolygonVertexIndex"));
    // Comes first, because the counts used below mean nothing if the polygons name points that are
    // missing.
    if (!PolygonsNameTheirPoints(geometry, points, error)) return false;
    for (const FbxBinaryRecord& element : geometry.children) {
        for (const auto& kind : kKinds) {
            if (element.name != kind.block) continue;
            const FbxBinaryRecord* values = element.Find(kind.values);
            const std::string mapping = StringChild(element, "MappingInformationType");
            const std::string reference = StringChild(element, "ReferenceInformationType");
            // Two triangles on four points need 4 values by control point and 6 by polygon vertex.
            // For any other mapping the check asks for one value and no more.
            const uint32_t needed = mapping == "ByVertice" || mapping == "ByVertex" ? points
                                    : mapping == "ByPolygonVertex"                 ? polygonVertices
                                                                                   : 1;
            // A kind that has an index child counts as indexed unless its block says "Direct", so
            // a missing reference type asks for the index too.
            const bool indexed = kind.index && reference != "Direct";
            // With indices it is their number that must cover the mapping, since values may be
            // shared. Direct values are counted in whole tuples: 12 numbers make 4 normals.
            const uint32_t had = indexed ? ArrayCount(element.Find(kind.index)) : ArrayCount(values) / kind.stride;
            if (!values || (indexed && !element.Find(kind.index)) || had < needed) {
                error = element.name + " (" + mapping + ", " + reference + ") holds " + std::to_string(had) +
                        " of " + std::to_string(needed) + " values";
                return false;
            }
        }
    }
    return true;
}

// Descends into every record, since geometry may sit at any depth, and stops at the first block
// that fails with `error` describing it.
bool LayerElementsWhole(const std::vector<FbxBinaryRecord>& records, std::string& error) {
    for (const FbxBinaryRecord& record : records) {
        // FBX 6 keeps a mesh's vertices and layer elements in its model.
        const bool geometry = record.name == "Geometry" || (record.name == "Model" && record.Find("Vertices"));
        if (geometry && !GeometryLayersWhole(record, error)) return false;
        if (!LayerElementsWhole(record.children, error)) return false;
    }
    return true;
}

// ASCII files must parse and end with the expected section, because a file cut between two
// sections could still parse. Binary ones are deciphered first if needed, must yield at least one
// section, and have the layer elements in all sections checked.
bool WholeFile(const std::string& path, const FbxFileKind& kind, std::string& failure) {
    std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(path);
    std::string error;
    if (kind.ascii) {
        orvan::testing::FbxAsciiOutline outline;
        if (!bytes.empty() && orvan::testing::CheckFbxAscii(std::string(bytes.begin(), bytes.end()), outline, error) &&
            !outline.topLevel.empty() && outline.topLevel.back() == kind.lastSection)
            return true;
    } else {
        orvan::testing::FbxBinaryFile file;
        bool readable = !bytes.empty();
        if (readable && kind.encrypted) {
            std::vector<uint8_t> plain;
            readable = orvan::testing::DecipherFbxBinary(bytes, plain, error);
            // From here on `bytes` is the plain file, which the reader takes and whose size the
            // last message gives.
            bytes.swap(plain);
        }
        if (readable && orvan::testing::ReadFbxBinary(bytes, file, error) && !file.sections.empty()) {
            for (const auto& section : file.sections)
                if (!LayerElementsWhole(section.records, error)) {
                    failure = "a geometry a strict reader refuses: " + error;
                    return false;
                }
            return true;
        }
    }
    failure = "the file of " + std::to_string(bytes.size()) + " bytes is not whole: " + error;
    return false;
}

// Format 4 gives 4 % 3 = 1, so ASCII, and is at least 3, so it ends with "Version5". Numbers below
// 0 or from 17 up are judged as ASCII FBX 7.
bool FbxFileKindOf(int format, FbxFileKind& kind) {
    if (format < 0 || format >= 17) {
        kind.ascii = true;
        return true;
    }
    // Formats 6 to 16 are not FBX and leave `kind` as it was.
    if (format > 5) return false;
    kind.ascii = format % 3 == 1;
    kind.encrypted = format % 3 == 2;
    // FBX 6 files end with the "Version5" settings.
    kind.lastSection = format >= 3 ? "Version5" : "Takes";
    return true;
}

// The module must still answer: a fresh context, a tiny scene and a save
// of a whole file.
bool Sequence::Check(std::string& failure) {
    Note("Create");
    a.Create();
    // The handles of the sequence end with its context; the closing scene's own are not put in the
    // pools.
    p.Retire();
    OrvanFbxNode* node = a.CreateNode(nullptr, "Check");
    // A refused node skips the mesh, so one test of the mesh covers both.
    OrvanFbxMesh* mesh = node ? a.MeshCreate("CheckMesh", node) : nullptr;
    mCounters.calls += 2;
    if (!mesh) {
        failure = "the closing scene could not be built";
        return false;
    }
    static const double kPoints[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const int kTriangle[3] = {0, 1, 2};
    a.MeshSetVertices(mesh, kPoints, 3);
    a.MeshAddTriangles(mesh, 0, kTriangle, 1);
    mCounters.calls += 2;
    const std::string path = mFolder + "/check.fbx";
    // The file of an earlier sequence is removed, or it could pass for the one this save owes.
    std::remove(path.c_str());
    std::fflush(stdout);
    const bool saved = a.Save(path.c_str(), 0);
    std::fflush(stdout);
    ++mCounters.calls;
    ++mCounters.saves;
    if (saved) ++mCounters.savesTrue;
    // Comes before the answer is judged, so the context is closed whether the save went well or
    // not.
    a.Destroy();
    ++mCounters.calls;
    if (!saved) {
        failure = "the closing save answered false";
        return false;
    }
    return WholeFile(path, FbxFileKind{}, failure);
}

}  // namespace

// Expands the same list as ResolveApi, so a function added to the list is named here and looked up
// there without further edits.
std::vector<std::string> DrivenNames() {
    return {
#define ORVAN_FUZZ_NAME(name) #name,
        ORVAN_FUZZ_FUNCTIONS(ORVAN_FUZZ_NAME)
#undef ORVAN_FUZZ_NAME
    };
}

// Goes through the whole list and collects each name it cannot find, leaving that pointer null.
// Sequences call through the table without testing it, so they must not be run unless `missing`
// stays empty.
void ResolveApi(void* module, Api& api, std::vector<std::string>& missing) {
#define ORVAN_FUZZ_RESOLVE(name)                                                                     \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(module, "OrvanFbxExporter_" #name)); \
    if (!api.name) missing.push_back(#name);
    ORVAN_FUZZ_FUNCTIONS(ORVAN_FUZZ_RESOLVE)
#undef ORVAN_FUZZ_RESOLVE
}

// One step of SplitMix64: the state moves on by an odd constant and the two multiplications mix a
// copy of it. The same starting state gives the same draws, which makes a sequence repeatable.
uint64_t RandomChooser::Next() {
    uint64_t z = (mState += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// `n` must not be 0, which is why draws over a pool's size go through Pick.
uint32_t RandomChooser::Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

// Takes two bytes, the high one first: 0x01 0x23 is 291, and 291 % 100 = 91. Past the end of the
// data zeros are read, so each further draw is 0. Two bytes reach 65535, so a larger `n` would
// leave its upper values undrawn.
uint32_t ByteChooser::Below(uint32_t n) {
    uint32_t v = 0;
    for (int i = 0; i < 2; ++i) v = (v << 8) | (mPos < mSize ? mData[mPos++] : 0);
    return v % n;
}

// Off by default, in which case the first refused file ends the process.
void KeepGoingAfterFileFaults(bool keepGoing) { gKeepGoing = keepGoing; }

long long FileFaults() { return gFileFaults; }

// The file-level pointers are set before the first call, because callbacks and reports use them.
// They still point to the caller's objects after the return.
bool RunSequence(const Api& api, Chooser& chooser, const std::string& folder, int maxCalls, Counters& counters,
                 std::string& failure) {
    ++counters.sequences;
    gApi = &api;
    gCounters = &counters;
    Sequence sequence(api, chooser, folder, counters);
    // Most sequences start with a context; some make calls without one first.
    if (chooser.Below(10) != 0) {
        api.Create();
        ++counters.calls;
    }
    // Counts steps, not module calls: a Rebuild makes many calls in one step. A chooser that has
    // run out of choices ends the loop early.
    for (int i = 0; i < maxCalls && chooser.More(); ++i) sequence.Step();
    return sequence.Check(failure);
}

// Lists the names from the oldest to the latest. After 70 calls n is 64 and i runs from 6 to 69,
// which reads slots 6 to 63 and then 0 to 5. Comparing with != keeps this right when the counter
// wraps.
std::string RecentCalls() {
    std::string text;
    const unsigned n = gRecentNext < 64 ? gRecentNext : 64;
    for (unsigned i = gRecentNext - n; i != gRecentNext; ++i) {
        text += gRecent[i % 64];
        text += ' ';
    }
    return text;
}

}  // namespace orvan::fuzz
