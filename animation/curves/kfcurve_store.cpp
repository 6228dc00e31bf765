/*
 * Writes animation curves, and the trees of curve nodes that hold them, as named fields through a
 * KFCurveFieldWriter. KFCurveNodeStore opens a block for a node, stores its curve with
 * KFCurveFbxStore, then recurses into its children and its next layer. KFCurveFbxStore writes the
 * default value and, depending on the key version, the keys as one letter-coded list or as
 * parallel arrays from KFCurveFbxStoreKeyArrays. Text files in the array layout also get comments
 * that spell out flags and data. Failure is reported by a false result, while the enclosing node
 * blocks are still closed.
 */
#include "animation/curves/kfcurve_store.h"

#include <cstring>

#include "animation/curves/kfcurve_engine.h"
#include "animation/curves/kfcurve_node.h"
#include "core/fbx_string.h"
#include "core/text_conversion.h"
#include "object/kfcurve_node_data_type.h"

namespace orvan {

namespace {

// Comment text is flushed once it passes this many characters, so that no
// single comment line grows with the number of attributes.
constexpr int kCommentFlushLength = 2048;
constexpr int kNumberBufferSize = 128;

const KFCurveKeyShape kZeroShape = {0u, {0u, 0u, 0u, 0u}};

// Lets callers read a key that has no attribute record as all zeros. The result refers to the
// record itself, so it must not outlive it.
const KFCurveKeyShape& ShapeOf(const KFCurveKeyAttr* attr) { return attr ? *attr : kZeroShape; }

char ExtrapolationLetter(int mode) {
    switch (mode) {
        case kKFCurveExtrapolationConstant: return 'C';
        case kKFCurveExtrapolationRepetition: return 'R';
        case kKFCurveExtrapolationMirrorRepetition: return 'M';
        case kKFCurveExtrapolationKeepSlope: return 'K';
        default: return '0';
    }
}

// Mode 0 gets no field, nor does constant extrapolation with count 0. Constant with count 2 is
// stored, as Type C and Repetition 2.
bool ExtrapolationIsStored(int mode, int count) {
    return mode != 0 && !(mode == kKFCurveExtrapolationConstant && count == 0);
}

void WriteExtrapolation(KFCurveFieldWriter& file, const char* name, int mode, int count) {
    if (!ExtrapolationIsStored(mode, count)) return;
    file.FieldWriteBegin(name);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedChar("Type", ExtrapolationLetter(mode));
    file.FieldWriteNamedInt("Repetition", count);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// The letter tells a reader how many numbers follow: none after 'n', one after 'r' or 'l', and two
// after 'a', right weight before next-left weight.
void WriteWeights(KFCurveFieldWriter& file, const KFCurveKeyShape& shape) {
    const uint32_t weighted = shape.mFlags & kKFCurveWeightedAll;
    char letter = 'n';
    if (weighted == kKFCurveWeightedAll)
        letter = 'a';
    else if (weighted == kKFCurveWeightedRight)
        letter = 'r';
    else if (weighted == kKFCurveWeightedNextLeft)
        letter = 'l';
    file.FieldWriteChar(letter);
    if (weighted & kKFCurveWeightedRight) file.FieldWriteDouble(static_cast<double>(shape.GetDataValue(2)));
    if (weighted & kKFCurveWeightedNextLeft) file.FieldWriteDouble(static_cast<double>(shape.GetDataValue(3)));
}

// Writes the tangent part of a cubic key, after its 'U'. The first letter fixes which fields
// follow, so letters and number counts must stay in step with whatever reads the list. The data of
// a key describes the segment to its right: word 0 belongs to its own right side, word 1 to the
// left side of the next key.
void WriteCubicTangent(const KFCurve& curve, KFCurveFieldWriter& file, int index, int keyVersion) {
    const KFCurveKeyShape& shape = ShapeOf(curve.KeyGetAttr(index));
    const uint32_t mode = shape.mFlags & kKFCurveTangentModeMask;
    const double word0 = static_cast<double>(shape.GetDataFloat(0));
    const double word1 = static_cast<double>(shape.GetDataFloat(1));
    const int count = curve.KeyGetCount();
    if (mode == kKFCurveTangentTcb) {
        file.FieldWriteChar('t');
        file.FieldWriteDouble(word0);
        file.FieldWriteDouble(word1);
        file.FieldWriteDouble(static_cast<double>(shape.GetDataFloat(2)));
    } else if (mode == kKFCurveTangentUser || mode == kKFCurveTangentUserBreak) {
        file.FieldWriteChar(mode == kKFCurveTangentUser ? 's' : 'b');
        file.FieldWriteDouble(word0);
        file.FieldWriteDouble(word1);
        WriteWeights(file, shape);
    } else if (mode == kKFCurveTangentAuto || mode == kKFCurveTangentAutoBreak) {
        // From this version on an automatic tangent keeps its own letters: 'a' alone when both
        // words are zero, otherwise 'p' or 'q' with words and weights. A clamp letter closes the
        // entry in both cases.
        if (keyVersion >= kKFCurveKeyVersion4005) {
            // An unordered comparison (NaN) counts as a non-zero slope.
            if (word0 == 0.0 && word1 == 0.0) {
                file.FieldWriteChar('a');
            } else {
                file.FieldWriteChar(mode == kKFCurveTangentAuto ? 'p' : 'q');
                file.FieldWriteDouble(word0);
                file.FieldWriteDouble(word1);
                WriteWeights(file, shape);
            }
            file.FieldWriteChar((shape.mFlags & kKFCurveGenericClamp) ? 'c' : 'n');
            return;
        }
        // Older versions keep 'a' for keys whose two sides are both zero. This key's left side is
        // stored in word 1 of the key before it; the first key has none and passes.
        const bool previousFlat = index == 0 || ShapeOf(curve.KeyGetAttr(index - 1)).GetDataFloat(1) == 0.0f;
        const bool flat = word0 == 0.0 && previousFlat;
        const bool hasNext = index + 1 < count;
        if (flat) {
            // A following cubic key with user tangents needs its left slope written here, since
            // that slope belongs to this segment; 'd' announces it.
            const bool nextIsUser = hasNext &&
                                    (curve.KeyGetInterpolation(index + 1) == kKFCurveInterpolationCubic) &&
                                    (curve.KeyGetFlags(index + 1) & kKFCurveTangentUser);
            if (nextIsUser) {
                file.FieldWriteChar('d');
                file.FieldWriteDouble(static_cast<double>(curve.KeyGetLeftDerivative(index + 1)));
                WriteWeights(file, shape);
            } else {
                file.FieldWriteChar('a');
            }
            return;
        }
        // A non-zero automatic tangent becomes explicit slopes. With word 0 at 0 and the previous
        // key's word 1 at 0.5 the key is not flat, so the derivatives computed by the curve are
        // written in place of the stored words. The last key gets 0 for the missing next slope.
        file.FieldWriteChar((shape.mFlags & kKFCurveTangentBreak) ? 'b' : 's');
        file.FieldWriteDouble(static_cast<double>(curve.KeyGetRightDerivative(index)));
        file.FieldWriteDouble(hasNext ? static_cast<double>(curve.KeyGetLeftDerivative(index + 1)) : 0.0);
        WriteWeights(file, shape);
    }
}

// The keys form one flat list without separators: time, value, interpolation letter, then what
// that letter calls for. A constant key that holds its own value reads time, value, C, s.
void WriteLetterCodedKeys(const KFCurve& curve, KFCurveFieldWriter& file, int keyVersion) {
    const int count = curve.KeyGetCount();
    file.FieldWriteNamedInt("KeyCount", count);
    file.FieldWriteBegin("Key");
    for (int i = 0; i < count; ++i) {
        file.FieldWriteTime(curve.KeyGetTime(i));
        file.FieldWriteDouble(static_cast<double>(curve.KeyGetValue(i)));
        const uint32_t flags = curve.KeyGetFlags(i);
        switch (flags & kKFCurveInterpolationMask) {
            case kKFCurveInterpolationConstant:
                file.FieldWriteChar('C');
                file.FieldWriteChar((flags & kKFCurveConstantNext) ? 'n' : 's');
                break;
            case kKFCurveInterpolationLinear:
                file.FieldWriteChar('L');
                break;
            case kKFCurveInterpolationCubic:
                file.FieldWriteChar('U');
                WriteCubicTangent(curve, file, i, keyVersion);
                break;
            default:
                break;
        }
    }
    file.FieldWriteEnd();
}

// ---- comments of the array layout

struct FlagName {
    uint32_t mBits;
    const char* mName;
};

// An entry matches when all its bits are set, so entries may overlap: a cubic key with 0x6000 gets
// both GenericTimeIndependent and GenericClampProgressive. The spelling is part of the text
// written.
const FlagName kCubicFlagNames[] = {
    {0x100u, "TangeantAuto|"},           {0x200u, "TangeantTCB|"},
    {0x400u, "TangeantUser|"},           {0x800u, "GenericBreak|"},
    {0x1000u, "GenericClamp|"},          {0x2000u, "GenericTimeIndependent|"},
    {0x6000u, "GenericClampProgressive|"}, {0x100000u, "TangeantShowLeft|"},
    {0x200000u, "TangeantShowRight|"},
};

const FlagName kAlwaysFlagNames[] = {
    {0x1000000u, "WeightedRight|"}, {0x2000000u, "WeightedNextLeft|"}, {0x10000000u, "VelocityRight|"},
    {0x20000000u, "VelocityNextLeft|"}, {0x20000u, "SelectLeft|"},   {0x40000u, "SelectRight|"},
    {0x80000u, "Marked4Manipulation|"},
};

// Each name ends in "|", which WriteFlagsComment relies on when it cuts the last character. Flags
// 0x108 give "Cubic|TangeantAuto|".
void AppendFlagNames(FbxString& text, uint32_t flags) {
    if (flags & 0x2u) text += "Constant|";
    if (flags & 0x4u) text += "Linear|";
    if (flags & 0x8u) text += "Cubic|";
    if (flags & 0x2u) text += (flags & kKFCurveConstantNext) ? "ConstantNext|" : "ConstantStandard|";
    if (flags & 0x8u)
        for (const FlagName& name : kCubicFlagNames)
            if ((flags & name.mBits) == name.mBits) text += name.mName;
    for (const FlagName& name : kAlwaysFlagNames)
        if ((flags & name.mBits) == name.mBits) text += name.mName;
}

void AppendNumber(FbxString& text, const char* label, double value) {
    char number[kNumberBufferSize];
    FormatString(number, sizeof number, "%g", value);
    text += label;
    text += number;
}

// The flags decide how the same words are read: TCB takes word 2 as a float, while the slope form
// reads packed halves, which GetDataValue numbers from 2 to 5.
void AppendDataDescription(FbxString& text, const KFCurveKeyShape& shape) {
    if (shape.mFlags & kKFCurveTangentTcb) {
        AppendNumber(text, "TCBTension:", shape.GetDataFloat(0));
        AppendNumber(text, ", TCBContinuity:", shape.GetDataFloat(1));
        AppendNumber(text, ", TCBBias:", shape.GetDataFloat(2));
    } else if (shape.mFlags & kKFCurveTangentAuto) {
        AppendNumber(text, "RightAuto:", shape.GetDataFloat(0));
        AppendNumber(text, ", NextLeftAuto:", shape.GetDataFloat(1));
    } else {
        AppendNumber(text, "RightSlope:", shape.GetDataFloat(0));
        AppendNumber(text, ", NextLeftSlope:", shape.GetDataFloat(1));
        AppendNumber(text, ", RightWeight:", shape.GetDataValue(2));
        AppendNumber(text, ", NextLeftWeight:", shape.GetDataValue(3));
        AppendNumber(text, ", RightVelocity:", shape.GetDataValue(4));
        AppendNumber(text, ", NextLeftVelocity:", shape.GetDataValue(5));
    }
}

// Within a loop, text is written once it is longer than the limit: 2048 characters stay, 2049 go
// out. A line can therefore exceed the limit by the last attribute's text. The final call writes
// any remainder, and later lines start without the heading.
void FlushComment(KFCurveFieldWriter& file, FbxString& text, bool last) {
    if (last ? text.IsEmpty() : text.GetLen() <= kCommentFlushLength) return;
    file.WriteComment(text.Buffer());
    text = FbxString();
}

// Flags 0x4 followed by 0x108 give " KeyAttrFlags: Linear, Cubic|TangeantAuto". The cut must come
// before the comma is added, or it would remove the blank after the comma instead of the bar.
void WriteFlagsComment(KFCurveFieldWriter& file, const FbxArray<uint32_t>& flags) {
    FbxString text(" KeyAttrFlags: ");
    for (int i = 0; i < flags.GetCount(); ++i) {
        AppendFlagNames(text, flags[i]);
        // Drops the attribute's last "|" (or the blank before it when it has
        // no named flag).
        if (!text.IsEmpty()) text = text.Left(text.GetLen() - 1);
        if (i + 1 < flags.GetCount()) text += ", ";
        FlushComment(file, text, false);
    }
    FlushComment(file, text, true);
}

void WriteDataComment(KFCurveFieldWriter& file, const FbxArray<const KFCurveKeyAttr*>& records) {
    FbxString text(" KeyAttrDataFloat: ");
    for (int i = 0; i < records.GetCount(); ++i) {
        AppendDataDescription(text, ShapeOf(records[i]));
        if (i + 1 < records.GetCount()) text += "; ";
        FlushComment(file, text, false);
    }
    FlushComment(file, text, true);
}

}  // namespace

// Times and values have one entry per key, while flags and data are stored once per run of
// neighbouring keys that share a record. Keys with records A, A, B give two flags, eight data
// words and the reference counts 2 and 1, which add up to the key count. No keys means nothing
// written and success.
bool KFCurveFbxStoreKeyArrays(const KFCurve& curve, KFCurveFieldWriter& file, int keyVersion) {
    const int count = curve.KeyGetCount();
    if (count <= 0) return true;
    FbxArray<int64_t> times;
    FbxArray<float> values;
    FbxArray<const KFCurveKeyAttr*> records;
    FbxArray<uint32_t> flags;
    FbxArray<uint32_t> data;
    FbxArray<uint32_t> runs;
    if (!times.Resize(count) || !values.Resize(count)) return false;
    bool ok = true;
    // Null is also a legal record, so the loop tests i == 0 separately; otherwise a first key
    // without attributes would open no run.
    const KFCurveKeyAttr* current = nullptr;
    uint32_t run = 0;
    for (int i = 0; i < count && ok; ++i) {
        times[i] = curve.KeyGetTime(i).Get();
        values[i] = curve.KeyGetValue(i);
        const KFCurveKeyAttr* attr = curve.KeyGetAttr(i);
        // Runs are cut where the record itself changes: two records with equal
        // contents stay two stored attributes.
        if (i == 0 || attr != current) {
            if (i > 0) ok = runs.Add(run) >= 0;
            current = attr;
            run = 0;
            const KFCurveKeyShape& shape = ShapeOf(attr);
            ok = ok && records.Add(attr) >= 0 && flags.Add(shape.mFlags) >= 0;
            // Four words are added for each record, so the data array stays four times as long as
            // the flags array.
            for (int w = 0; w < 4 && ok; ++w) ok = data.Add(shape.mData[w]) >= 0;
        }
        ++run;
    }
    // The loop closes a run when the next one starts, so the last run is added here.
    if (!ok || runs.Add(run) < 0) return false;

    const bool binary = file.IsBinary();
    // Text files of versions other than 4007 get the words as integers, which keeps packed halves
    // exact in print; binary files keep the bits either way.
    const bool dataAsFloats = binary || keyVersion == kKFCurveKeyVersion4007;
    // The words are handed over bit for bit: words 2 and 3 hold packed 16-bit
    // halves, not floats. Built before the first field so that a failure
    // leaves nothing half written.
    static_assert(sizeof(float) == sizeof(uint32_t), "data words are 32-bit");
    FbxArray<float> words;
    if (dataAsFloats) {
        if (!words.Resize(data.GetCount())) return false;
        std::memcpy(words.GetArray(), data.GetArray(), sizeof(float) * static_cast<size_t>(data.GetCount()));
    }

    file.FieldWriteBegin("KeyTime");
    file.FieldWriteArrayLongLong(count, times.GetArray(), 1, 0);
    file.FieldWriteEnd();
    file.FieldWriteBegin("KeyValueFloat");
    file.FieldWriteArrayFloat(count, values.GetArray(), 1, 0);
    file.FieldWriteEnd();
    // Comments go out ahead of the field they describe, and just in text files.
    if (!binary) WriteFlagsComment(file, flags);
    file.FieldWriteBegin("KeyAttrFlags");
    file.FieldWriteArrayUInt(flags.GetCount(), flags.GetArray(), 1, 0);
    file.FieldWriteEnd();
    if (!binary && keyVersion != kKFCurveKeyVersion4007) WriteDataComment(file, records);
    file.FieldWriteBegin("KeyAttrDataFloat");
    if (dataAsFloats)
        file.FieldWriteArrayFloat(words.GetCount(), words.GetArray(), 1, 0);
    else
        file.FieldWriteArrayInt(data.GetCount(), reinterpret_cast<const int32_t*>(data.GetArray()), 1, 0);
    file.FieldWriteEnd();
    file.FieldWriteBegin("KeyAttrRefCount");
    file.FieldWriteArrayUInt(runs.GetCount(), runs.GetArray(), 1, 0);
    file.FieldWriteEnd();
    return true;
}

// The default value is written first in every case, and `onlyDefault` stops there, even when
// colour was asked for. If the key arrays fail, the default and KeyVer are already in the file,
// while extrapolation and colour are left out.
bool KFCurveFbxStore(const KFCurve& curve, KFCurveFieldWriter& file, bool onlyDefault, bool withColor,
                     int keyVersion) {
    file.FieldWriteNamedDouble("Default", static_cast<double>(curve.GetValue()));
    if (onlyDefault) return true;
    if (curve.KeyGetCount() > 0) {
        file.FieldWriteNamedInt("KeyVer", keyVersion);
        if (keyVersion < kKFCurveKeyVersion4007)
            WriteLetterCodedKeys(curve, file, keyVersion);
        else if (!KFCurveFbxStoreKeyArrays(curve, file, keyVersion))
            return false;
        WriteExtrapolation(file, "Pre-Extrapolation", curve.GetPreExtrapolation(), curve.GetPreExtrapolationCount());
        WriteExtrapolation(file, "Post-Extrapolation", curve.GetPostExtrapolation(),
                           curve.GetPostExtrapolationCount());
    }
    if (withColor) {
        const float* color = curve.GetColor();
        file.FieldWriteBegin("Color");
        for (int i = 0; i < 3; ++i) file.FieldWriteDouble(static_cast<double>(color[i]));
        file.FieldWriteEnd();
    }
    return true;
}

// ---- curve nodes

bool KFCurveNodeStore(const KFCurveNode& node, KFCurveFieldWriter& file, bool onlyDefaults, bool shortNames,
                      bool noUserName, const char* fieldName, bool withColor, int keyVersion) {
    const char* name = node.GetName();
    // Just these three data types have a short form; other nodes keep their full name.
    if (shortNames) {
        const char* typeName = node.GetDataTypeName();
        if (std::strcmp(typeName, "Lcl Translation") == 0)
            name = "T";
        else if (std::strcmp(typeName, "Lcl Rotation") == 0)
            name = "R";
        else if (std::strcmp(typeName, "Lcl Scaling") == 0)
            name = "S";
    }
    bool ok = true;
    file.FieldWriteBegin(fieldName);
    file.FieldWriteString(name);
    file.FieldWriteBlockBegin();
    // Compared with the node's full name, not the short one, so a user name equal to the full name
    // is left out even when the block is headed "T".
    if (!noUserName && std::strcmp(node.GetUserName(), node.GetName()) != 0)
        file.FieldWriteNamedString("UserName", node.GetUserName());
    int timeWarpId = 0;
    if (node.GetTimeWarp() && KFCurveNodeFindTimeWarpId(node.GetTimeWarp(), timeWarpId))
        file.FieldWriteNamedInt("TimeWarpID", timeWarpId);
    if (node.GetCurve()) ok = KFCurveFbxStore(*node.GetCurve(), file, onlyDefaults, withColor, keyVersion);
    for (int i = 0; i < node.GetCount(); ++i) {
        const KFCurveNode* child = node.Get(i);
        // The recursive call stands before `&& ok`, so it runs even after an earlier failure: if
        // the first channel fails, the second is still written and the result stays false.
        if (child)
            ok = KFCurveNodeStore(*child, file, onlyDefaults, shortNames, noUserName, "Channel", withColor,
                                  keyVersion) &&
                 ok;
    }
    if (node.GetLayerId() != 0) file.FieldWriteNamedInt("LayerID", node.GetLayerId());
    if (node.GetLayerType() != 0) file.FieldWriteNamedInt("LayerType", node.GetLayerType());
    // The next layer is written inside this node's block and stores its own next layer in turn, so
    // layers nest. They are stored without colour, and not at all when just defaults are wanted.
    if (node.GetNextLayer() && !onlyDefaults)
        ok = KFCurveNodeStore(*node.GetNextLayer(), file, false, shortNames, noUserName, "LayerChannel", false,
                              keyVersion) &&
             ok;
    // Reached whatever `ok` says, so each block opened above is closed.
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return ok;
}

}  // namespace orvan
