/*
 * Keeps the process-wide registry of curve value types and implements how their values are reset,
 * compared, read and printed. Constructing a type normally places it in a name-sorted pointer
 * array, and destroying it closes the gap, so lookups by name can use binary search. The entry
 * points of the table first trigger the lazy creation of the built-in set, guarded by a flag
 * because those constructors come back through the same registration path. Types are shared
 * descriptors: callers own the raw value memory and pass it in as an untyped pointer. Number types
 * handle one double, brace types a fixed run of doubles, and the time type hands its text work to
 * FbxTime.
 */
#include "object/kfcurve_node_data_type.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fbx_time.h"
#include "core/number_format.h"
#include "core/process_static.h"

namespace orvan {
namespace {

// Filled by the constructors of the types, the built-in ones first, kept
// sorted by name in unsigned byte order.
const KFCurveNodeDataType* gTypes[KFCurveNodeDataType::kMaxTypes];
int gTypeCount;
// Set once the built-in types are being made (BuiltIns below).
bool gBuiltInsStarted;

// The global time mode and the global display format; style 5 shows frames
// with a '*' when a residual remains.
constexpr int kGlobalTimeMode = 0;
constexpr int kGlobalTimeFormat = 2;
constexpr int kTimeStringStyle = 5;

// "%.2f" of any double fits: DBL_MAX needs 309 digits before the point.
constexpr int kCurveNumberTextSize = 330;

// Binary search that relies on the strcmp order Register maintains. When several types share a
// name, it returns whichever of them the halving meets first, not necessarily the oldest.
int FindIndex(const char* name) {
    int low = 0;
    int high = gTypeCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = std::strcmp(gTypes[middle]->GetName(), name);
        if (order == 0) return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

// Appends `piece` to the caller's buffer, cut at its last character, which
// always holds the terminator.
void AppendCut(char* buffer, int bufferSize, int& used, const char* piece) {
    // Stops one short of the size to leave room for the terminator. With bufferSize 4 and used 1,
    // the piece "0.00" adds "0." at 1 and 2, and the terminator lands at 3. Once the buffer is
    // full, later calls add nothing.
    for (; *piece && used < bufferSize - 1; ++piece) buffer[used++] = *piece;
    buffer[used] = '\0';
}

void AppendNumber(char* buffer, int bufferSize, int& used, double value) {
    // Sign, 309 digits, point, two decimals and terminator come to 314 characters, so the largest
    // double is never cut here, only by the caller's buffer.
    char text[kCurveNumberTextSize];
    {
        // A failed format leaves an empty piece, so a brace value keeps its commas and braces
        // around the gap.
        if (FbxFormat(text, sizeof text, "%.2f", value) < 0) text[0] = '\0';
    }
    AppendCut(buffer, bufferSize, used, text);
}

// The position in each of these tables is the component index. The types keep the pointer rather
// than a copy, so the tables have to last as long as the types do.
const char* const kXyz[] = {"x", "y", "z"};
const char* const kXyzw[] = {"x", "y", "z", "w"};
const char* const kRgb[] = {"r", "g", "b"};
const char* const kRgba[] = {"r", "g", "b", "a"};
const char* const kUv[] = {"U", "V"};
const char* const kHsb[] = {"H", "S", "B"};

class VectorType : public KFCurveNodeBraceType {
public:
    // The component count stays 3 whatever nameCount says; nameCount only limits how far the name
    // table may be read.
    explicit VectorType(const char* name, const KFCurveNodeDataType* base = nullptr,
                        const char* const* names = kXyz, int nameCount = 3)
        : KFCurveNodeBraceType(name, 3, names, nameCount, base) {}
};

class Vector4Type : public KFCurveNodeBraceType {
public:
    explicit Vector4Type(const char* name, const KFCurveNodeDataType* base = nullptr,
                         const char* const* names = kXyzw)
        : KFCurveNodeBraceType(name, 4, names, 4, base) {}
};

class MatrixType : public KFCurveNodeBraceType {
public:
    explicit MatrixType(const char* name, const KFCurveNodeDataType* base = nullptr)
        : KFCurveNodeBraceType(name, 16, nullptr, 0, base) {}
};

// The built-in types in the order they are created; the table ends up sorted
// by name whatever this order. They are made on the first use of the table,
// never by static constructors at load, and leave it at unload.
struct BuiltInTypes {
    // Each member's constructor registers that member, so constructing this struct is what fills
    // the table. The family heads come first because later members take their addresses as base
    // types.
    const KFCurveNodeNumberType kNumber{"Number"};
    const KFCurveNodeTimeType kTime{"Time"};
    const VectorType kVector{"Vector"};
    const Vector4Type kVector4{"Vector4"};
    const MatrixType kMatrix{"Matrix"};
    const KFCurveNodeNumberType kReal{"Real", &kNumber};
    const KFCurveNodeNumberType kInteger{"Integer", &kNumber};
    const KFCurveNodeNumberType kFloat{"Float", &kNumber};
    const KFCurveNodeNumberType kAction{"Action", &kNumber};
    const KFCurveNodeNumberType kIntensity{"Intensity", &kNumber};
    const KFCurveNodeNumberType kConeAngle{"Cone angle", &kNumber};
    const KFCurveNodeNumberType kFog{"Fog", &kNumber};
    const KFCurveNodeNumberType kShape{"Shape", &kNumber};
    const KFCurveNodeNumberType kFieldOfView{"FieldOfView", &kNumber};
    const KFCurveNodeNumberType kFieldOfViewX{"FieldOfViewX", &kNumber};
    const KFCurveNodeNumberType kFieldOfViewY{"FieldOfViewY", &kNumber};
    const KFCurveNodeNumberType kOpticalCenterX{"OpticalCenterX", &kNumber};
    const KFCurveNodeNumberType kOpticalCenterY{"OpticalCenterY", &kNumber};
    const KFCurveNodeNumberType kRoll{"Roll", &kNumber};
    const KFCurveNodeNumberType kCameraIndex{"Camera Index", &kNumber};
    const KFCurveNodeNumberType kTimeWarp{"TimeWarp", &kNumber};
    const KFCurveNodeNumberType kVisibility{"Visibility", &kNumber};
    const KFCurveNodeNumberType kBool{"Bool", &kNumber};
    const KFCurveNodeNumberType kEnum{"Enum", &kNumber};
    const VectorType kColor{"Color", &kVector, kRgb};
    const Vector4Type kColorAndAlpha{"ColorAndAlpha", &kVector4, kRgba};
    // Two names for three components: a value still takes three doubles, and index 2 is named "?".
    const VectorType kTranslationUV{"Translation UV", &kVector, kUv, 2};
    const VectorType kScalingUV{"Scaling UV", &kVector, kUv, 2};
    const VectorType kHSB{"HSB", &kVector, kHsb};
    const VectorType kTranslation{"Translation", &kVector};
    const VectorType kScaling{"Scaling", &kVector};
    const VectorType kRotation{"Rotation", &kVector};
    const VectorType kLclTranslation{"Lcl Translation", &kVector};
    const VectorType kLclScaling{"Lcl Scaling", &kVector};
    const VectorType kLclRotation{"Lcl Rotation", &kVector};
    const MatrixType kMatrixTranslation{"Matrix Translation", &kMatrix};
    const MatrixType kMatrixScaling{"Matrix Scaling", &kMatrix};
    const MatrixType kMatrixRotation{"Matrix Rotation", &kMatrix};
    const MatrixType kMatrixTransformation{"Matrix Transformation", &kMatrix};
    const VectorType kOrientation{"Orientation", &kVector};
    const VectorType kLookAt{"Look at", &kVector};
    const Vector4Type kQuaternion{"Quaternion", &kVector4};
    const Vector4Type kLclQuaternion{"Lcl Quaternion", &kVector4};
    const KFCurveNodeNumberType kOcclusion{"Occlusion", &kNumber};
    const KFCurveNodeNumberType kWeight{"Weight", &kNumber};
    const KFCurveNodeNumberType kIKReachTranslation{"IK Reach Translation", &kNumber};
    const KFCurveNodeNumberType kIKReachRotation{"IK Reach Rotation", &kNumber};
};

const BuiltInTypes& BuiltIns() {
    // Has to be set before the construction below. Each built-in constructor calls Register, which
    // calls MakeBuiltIns; with the flag still false that would enter this function again while the
    // set is half made.
    gBuiltInsStarted = true;
    static FbxProcessStatic<const BuiltInTypes> types;
    return types.Get();
}

// Every entry point to the table makes the built-in types first, so that a
// type of the caller's registers after them, as it would after a load.
void MakeBuiltIns() {
    if (!gBuiltInsStarted) BuiltIns();
}

}  // namespace

// The name pointer is stored as given, so the string must outlive the type.
KFCurveNodeDataType::KFCurveNodeDataType(const char* name, bool registerType)
    : mSize(0), mComponentCount(0), mName(name), mBaseType(this) {
    if (registerType) Register(this);
}

KFCurveNodeDataType::KFCurveNodeDataType(const char* name, int size, int componentCount,
                                         const KFCurveNodeDataType* baseType)
    : mSize(size), mComponentCount(componentCount), mName(name), mBaseType(baseType ? baseType : this) {
    // The result is dropped: a type refused by a full table still works through its own pointer,
    // but no lookup by name or index reaches it.
    Register(this);
}

KFCurveNodeDataType::~KFCurveNodeDataType() {
    // Searches by address, not by name, because another type may carry the same name. A type that
    // was never registered matches nothing and leaves the table alone.
    for (int i = 0; i < gTypeCount; ++i) {
        if (gTypes[i] != this) continue;
        // Closing the gap keeps the order that FindIndex needs. With 47 types and i = 45, one
        // pointer moves down; for the last entry the size is zero.
        std::memmove(&gTypes[i], &gTypes[i + 1], sizeof(gTypes[0]) * static_cast<size_t>(gTypeCount - i - 1));
        gTypes[--gTypeCount] = nullptr;
        break;
    }
}

bool KFCurveNodeDataType::InitValue(void*) const {
    return false;
}
bool KFCurveNodeDataType::FromText(const char*, void*) const {
    return false;
}
bool KFCurveNodeDataType::ToText(char*, int, const void*) const {
    return false;
}
const char* KFCurveNodeDataType::GetComponentName(int) const {
    return nullptr;
}

// Compares identity, not names or bases: a caller's own type called "Bool", or one based on the
// built-in one, is not discrete.
bool KFCurveNodeDataType::IsDiscrete() const {
    const BuiltInTypes& b = BuiltIns();
    return this == &b.kBool || this == &b.kAction || this == &b.kInteger || this == &b.kEnum ||
           this == &b.kCameraIndex || this == &b.kVisibility;
}

const KFCurveNodeDataType* KFCurveNodeDataType::GetValueType() const {
    const BuiltInTypes& b = BuiltIns();
    // The cast gives both branches a common pointer type; the time and number classes are siblings
    // and do not convert to each other.
    return this == &b.kTime ? static_cast<const KFCurveNodeDataType*>(&b.kTime) : &b.kNumber;
}

bool KFCurveNodeDataType::IsEqual(const void* value, const void* other, double tolerance) const {
    if (!value || !other) return false;
    if (this != &BuiltIns().kTime && mComponentCount != 0) {
        const double* a = static_cast<const double*>(value);
        const double* b = static_cast<const double*>(other);
        // The test is negated so that a NaN difference counts as unequal. This also makes two
        // equal infinities differ, since their difference is NaN.
        for (int i = 0; i < mComponentCount; ++i)
            if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
        return true;
    }
    // The tolerance plays no part here. A type of size 0 compares no bytes, so any two non-null
    // values are equal.
    return std::memcmp(value, other, static_cast<size_t>(mSize)) == 0;
}

const KFCurveNodeDataType* KFCurveNodeDataType::Register(const KFCurveNodeDataType* type) {
    if (!type || !type->mName) return nullptr;
    MakeBuiltIns();
    // Has to run before the insertion, or it could find the new type itself. Null comes back both
    // for a new name and for a refusal; only the type count tells them apart.
    const KFCurveNodeDataType* previous = FbxGetDataTypeFromName(type->mName);
    // Three slots are spare beyond the built-in set; a full table refuses.
    if (gTypeCount >= kMaxTypes) return nullptr;
    // Appending and re-sorting comes down to placing the type after every
    // name that does not sort above its own.
    int at = gTypeCount;
    // The strict comparison puts a duplicate name after the existing ones. Adding "Shape" to
    // "Fog", "Roll", "Time" moves "Time" up, stops at "Roll" and leaves slot 2 free.
    while (at > 0 && std::strcmp(gTypes[at - 1]->mName, type->mName) > 0) {
        gTypes[at] = gTypes[at - 1];
        --at;
    }
    gTypes[at] = type;
    ++gTypeCount;
    return previous;
}

int KFCurveNodeDataType::GetTypeCount() {
    MakeBuiltIns();
    return gTypeCount;
}

// An index is only good until the next registration or destruction, since either can shift the
// entries.
const KFCurveNodeDataType* KFCurveNodeDataType::GetTypeAt(int index) {
    MakeBuiltIns();
    return index >= 0 && index < gTypeCount ? gTypes[index] : nullptr;
}

const KFCurveNodeDataType* FbxGetDataTypeFromName(const char* name) {
    if (!name) return nullptr;
    MakeBuiltIns();
    // The alias takes no slot and is tested before the table, so a type registered as "Trigger" is
    // never found by that name.
    if (std::strcmp(name, "Trigger") == 0) return &BuiltIns().kAction;
    const int index = FindIndex(name);
    return index >= 0 ? gTypes[index] : nullptr;
}

KFCurveNodeNumberType::KFCurveNodeNumberType(const char* name, const KFCurveNodeDataType* baseType)
    : KFCurveNodeDataType(name, static_cast<int>(sizeof(double)), 1, baseType) {}

bool KFCurveNodeNumberType::InitValue(void* value) const {
    if (!value) return false;
    *static_cast<double*>(value) = 0.0;
    return true;
}

bool KFCurveNodeNumberType::FromText(const char* text, void* value) const {
    // These pointers are the only grounds for false; the parser's outcome is not reported, so true
    // does not prove that the text held a number.
    if (!text || !value) return false;
    *static_cast<double*>(value) = FbxParseDouble(text);
    return true;
}

bool KFCurveNodeNumberType::ToText(char* buffer, int bufferSize, const void* value) const {
    if (!buffer || bufferSize < 1 || !value) return false;
    int used = 0;
    buffer[0] = '\0';
    // Two decimals lose precision: 0.004 is written "0.00" and reads back as zero. Cutting is not
    // a failure either: 1234.5 in a buffer of 5 gives "1234" and true.
    AppendNumber(buffer, bufferSize, used, *static_cast<const double*>(value));
    return true;
}

const char* KFCurveNodeNumberType::GetComponentName(int) const {
    return nullptr;
}

// The size follows from the count, so 3, 4 and 16 components take 24, 32 and 128 bytes with 8-byte
// doubles. The name table is kept by pointer.
KFCurveNodeBraceType::KFCurveNodeBraceType(const char* name, int componentCount,
                                           const char* const* componentNames, int nameCount,
                                           const KFCurveNodeDataType* baseType)
    : KFCurveNodeDataType(name, componentCount * static_cast<int>(sizeof(double)), componentCount, baseType),
      mComponentNames(componentNames),
      mNameCount(nameCount) {}

bool KFCurveNodeBraceType::InitValue(void* value) const {
    if (!value) return false;
    double* components = static_cast<double*>(value);
    for (int i = 0; i < GetComponentCount(); ++i) components[i] = 0.0;
    return true;
}

bool KFCurveNodeBraceType::FromText(const char* text, void* value) const {
    // The brace must be the very first character; leading blanks are refused.
    if (!text || !value || text[0] != '{') return false;
    double* components = static_cast<double*>(value);
    const int count = GetComponentCount();
    const char* at = text;
    for (int i = 0; i < count; ++i) {
        // Each number starts right after the brace or the previous comma;
        // blanks before it are allowed, blanks before a comma are not.
        const char* end = nullptr;
        const double number = FbxParseDouble(at + 1, &end);
        // Nothing was consumed, as in "{,2,3}", so the component is missing.
        if (end == at + 1) return false;
        // Components are stored as they are read, so a later failure leaves the earlier ones
        // overwritten. A caller that needs the old value must keep a copy.
        components[i] = number;
        at = end;
        // For three components, "{1,2}" fails here after the second number, because '}' stands
        // where a comma is due. This also stops the next pass from stepping beyond the end of a
        // short text.
        if (i + 1 < count && *at != ',') return false;
    }
    // Text after the closing brace is ignored, but a surplus component fails because a comma
    // stands here.
    return *at == '}';
}

bool KFCurveNodeBraceType::ToText(char* buffer, int bufferSize, const void* value) const {
    if (!buffer || bufferSize < 1 || !value) return false;
    const double* components = static_cast<const double*>(value);
    int used = 0;
    buffer[0] = '\0';
    AppendCut(buffer, bufferSize, used, "{");
    // The loop does not stop when the buffer fills. Components 1, 2.5 and -3 in a buffer of 8 give
    // "{1.00,2", which FromText would refuse for its missing parts.
    for (int i = 0; i < GetComponentCount(); ++i) {
        if (i > 0) AppendCut(buffer, bufferSize, used, ",");
        AppendNumber(buffer, bufferSize, used, components[i]);
    }
    AppendCut(buffer, bufferSize, used, "}");
    return true;
}

const char* KFCurveNodeBraceType::GetComponentName(int index) const {
    if (!mComponentNames) return nullptr;
    // A null table answers null for every index, while a present table answers "?" for indices
    // outside it, so callers see two kinds of unnamed component.
    return index >= 0 && index < mNameCount ? mComponentNames[index] : "?";
}

// The zero component count sends IsEqual to its byte comparison, and the null base makes the type
// its own base.
KFCurveNodeTimeType::KFCurveNodeTimeType(const char* name)
    : KFCurveNodeDataType(name, static_cast<int>(sizeof(FbxTime)), 0, nullptr) {}

bool KFCurveNodeTimeType::InitValue(void* value) const {
    if (!value) return false;
    *static_cast<FbxTime*>(value) = FbxTime(0);
    return true;
}

bool KFCurveNodeTimeType::FromText(const char* text, void* value) const {
    if (!text || !value) return false;
    // Any result of the parse is not passed on: true only means that both pointers were given.
    static_cast<FbxTime*>(value)->SetTimeString(text, kGlobalTimeMode, kGlobalTimeFormat);
    return true;
}

bool KFCurveNodeTimeType::ToText(char* buffer, int bufferSize, const void* value) const {
    if (!buffer || bufferSize < 1 || !value) return false;
    static_cast<const FbxTime*>(value)->GetTimeString(buffer, static_cast<size_t>(bufferSize),
                                                      kTimeStringStyle, kGlobalTimeMode, kGlobalTimeFormat);
    return true;
}

const char* KFCurveNodeTimeType::GetComponentName(int) const {
    return "?";
}

}  // namespace orvan
