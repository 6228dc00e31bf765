/*
 * Checks which fields the curve and curve node store functions write, and in what order. A test
 * builds curves or nodes and passes a store call as a callback to WriteBody, which returns the
 * bytes and status of a file kept in memory. ASCII output is compared as text, while binary output
 * is parsed back by ReadRecords and compared as a dump or array by array through ArrayOf. The
 * allocation test swaps the file for a writer that only notes field names. The fixture keeps the
 * curve engine running around each test, so curves must be made and destroyed within that span.
 */
#include "animation/curves/kfcurve_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "animation/curves/kfcurve_engine.h"
#include "animation/curves/kfcurve_node.h"
#include "core/pointer_map.h"
#include "io/fbx/curve_field_writer.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "object/kfcurve_node_data_type.h"
#include "testing/comma_locale.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "animation/curves/tests/kfcurve_node_test_util.h"

namespace orvan {
namespace {

using testing::FbxBinaryFile;
using testing::FbxBinaryRecord;
using testing::FbxBinaryValue;

using testing::kSecond;

// The result of one WriteBody call. The status lives here because the field file is given its
// address, so errors raised during the body or on closing can still be read once the file object
// is gone.
struct Written {
    std::vector<uint8_t> bytes;
    FbxStatus status;
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Writes the body through the adapter on a memory stream: binary files get
// their header (record offsets need it), ASCII files only the body lines.
Written WriteBody(bool binary, const std::function<void(KFCurveFieldWriter&)>& body) {
    Written out;
    testing::FailingStream stream;
    {
        // The inner scope ends the file object before the stream's bytes are taken, and the
        // stream, declared outside, outlives the file that writes to it.
        FbxFieldFile file(&out.status);
        file.SetFbx7Features(true);
        if (file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, binary, false)) {
            // Binary files get their header and a section (the reader walks
            // the footer); the section's identity fields are dropped on reading.
            if (binary) {
                // EXPECT is used here because an ASSERT macro returns without a value, which does
                // not compile in a function that returns Written.
                EXPECT_TRUE(file.WriteHeader());
                EXPECT_TRUE(file.ProjectCreateSection());
            }
            FbxCurveFieldWriter writer(file);
            body(writer);
            file.ProjectCloseSection();
        }
        // Closing comes before the bytes are copied, so the copy includes whatever closing still
        // writes, such as the binary footer.
        EXPECT_TRUE(file.ProjectClose());
    }
    out.bytes = stream.Bytes();
    return out;
}

// Parses the bytes and keeps the top-level records of the first section, minus the three identity
// fields. Records nested inside a kept one are not filtered. With no section the result is empty,
// so callers check the size before they index.
std::vector<FbxBinaryRecord> ReadRecords(const Written& written) {
    FbxBinaryFile file;
    std::string error;
    EXPECT_TRUE(testing::ReadFbxBinary(written.bytes, file, error)) << error;
    if (file.sections.empty()) return {};
    std::vector<FbxBinaryRecord> records;
    for (const FbxBinaryRecord& record : file.sections[0].records)
        if (record.name != "FileId" && record.name != "CreationTime" && record.name != "Creator")
            records.push_back(record);
    return records;
}

// Copies an unencoded array value into a typed vector. Only the byte size is checked, not the
// element type, so a float array can be read as uint32_t to compare its exact bits. On a mismatch
// the test fails, but the vector still has arrayCount zeroed elements, so indexing up to that
// count stays in range.
template <typename T>
std::vector<T> ArrayOf(const FbxBinaryValue& value) {
    std::vector<T> out(value.arrayCount);
    if (value.arrayEncoding == 0 && value.bytes.size() == out.size() * sizeof(T))
        std::memcpy(out.data(), value.bytes.data(), value.bytes.size());
    else
        ADD_FAILURE() << "array of " << value.arrayCount << " with " << value.bytes.size() << " bytes";
    return out;
}

// Gives the bit pattern of a float, so that a comparison tells 0 from -0 and lets equal NaNs
// match, which == would not.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class KFCurveStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFCurveEngineInit()); }
    // Curves go first because the engine must still be running when they are destroyed.
    void TearDown() override {
        for (KFCurve* curve : mCurves) KFCurveDestroy(curve);
        KFCurveEngineRelease();
    }
    // Curves made here are destroyed by TearDown. Those handed to a node with SetCurve are created
    // directly instead and never enter mCurves.
    KFCurve* NewCurve() {
        KFCurve* curve = KFCurveCreate();
        mCurves.push_back(curve);
        return curve;
    }
    // Ten default keys, one per second with values 0..9: all of them point to
    // the engine's one default record.
    KFCurve* TenSharedKeys() {
        KFCurve* curve = NewCurve();
        curve->SetValue(1.5f);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(curve->KeyAppendFast(FbxTime(i * kSecond), float(i)), i);
        return curve;
    }
    std::vector<KFCurve*> mCurves;
};

TEST_F(KFCurveStoreTest, TenSharedKeysInAsciiAreOneStoredAttribute) {
    KFCurve* curve = TenSharedKeys();
    // Equal pointers at both ends show that the keys share one record. The expected single
    // attribute with a reference count of 10 rests on this.
    ASSERT_EQ(curve->KeyGetAttr(0), curve->KeyGetAttr(9));
    // A locale with a decimal comma is active during the write, so "Default: 1.5" also proves that
    // numbers are formatted independently of the locale.
    testing::ScopedCommaLocale comma;
    Written w = WriteBody(false, [&](KFCurveFieldWriter& file) {
        EXPECT_TRUE(KFCurveFbxStore(*curve, file, false, false, kKFCurveKeyVersion4008));
    });
    // How the expected numbers arise: times step by kSecond, 46186158000 ticks; the flags 8456 are
    // 0x2108, the value the binary test checks; data word 2 is 3333 + 3333 * 65536 = 218434821.
    // The space after each closing brace is part of the format.
    ASSERT_FALSE(w.status.Error()) << w.status.GetErrorString();
    // Default extrapolation writes no block; 4008 in ASCII keeps the data
    // words as integers (word 2 holds the weights 3333 and 3333).
    EXPECT_EQ(w.Text(),
              "Default: 1.5\n"
              "KeyVer: 4008\n"
              "KeyTime: *10 {\n"
              "\ta: 0,46186158000,92372316000,138558474000,184744632000,230930790000,277116948000,"
              "323303106000,369489264000,415675422000\n"
              "} \n"
              "KeyValueFloat: *10 {\n\ta: 0,1,2,3,4,5,6,7,8,9\n} \n"
              "; KeyAttrFlags: Cubic|TangeantAuto|GenericTimeIndependent\n"
              "KeyAttrFlags: *1 {\n\ta: 8456\n} \n"
              "; KeyAttrDataFloat: RightAuto:0, NextLeftAuto:0\n"
              "KeyAttrDataFloat: *4 {\n\ta: 0,0,218434821,0\n} \n"
              "KeyAttrRefCount: *1 {\n\ta: 10\n} \n");
}

TEST_F(KFCurveStoreTest, TenSharedKeysInBinaryAreTheSameFieldSequence) {
    KFCurve* curve = TenSharedKeys();
    Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
        EXPECT_TRUE(KFCurveFbxStore(*curve, file, false, false, kKFCurveKeyVersion4008));
    });
    ASSERT_FALSE(w.status.Error()) << w.status.GetErrorString();
    // The dump shows an array by element count and byte size, for example 10 times of 8 bytes give
    // l[10,0,80]. It does not show the elements, which is why they are unpacked and checked
    // separately below.
    const std::vector<FbxBinaryRecord> records = ReadRecords(w);
    // Binary files carry the data words as a float array, bit for bit.
    EXPECT_EQ(testing::DumpRecords(records),
              "Default: D1.5\n"
              "KeyVer: I4008\n"
              "KeyTime: l[10,0,80]\n"
              "KeyValueFloat: f[10,0,40]\n"
              "KeyAttrFlags: i[1,0,4]\n"
              "KeyAttrDataFloat: f[4,0,16]\n"
              "KeyAttrRefCount: i[1,0,4]\n");
    // Guards the fixed indexes below: 0 is the default, 1 the key version, and 2 to 6 are the five
    // key arrays.
    ASSERT_EQ(records.size(), 7u);
    const std::vector<int64_t> times = ArrayOf<int64_t>(records[2].values[0]);
    const std::vector<float> values = ArrayOf<float>(records[3].values[0]);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(times[i], i * kSecond);
        EXPECT_EQ(values[i], float(i));
    }
    EXPECT_EQ(ArrayOf<uint32_t>(records[4].values[0]), std::vector<uint32_t>{0x2108u});
    EXPECT_EQ(ArrayOf<uint32_t>(records[5].values[0]), (std::vector<uint32_t>{0u, 0u, 3333u | (3333u << 16), 0u}));
    EXPECT_EQ(ArrayOf<uint32_t>(records[6].values[0]), std::vector<uint32_t>{10u});
}

// Rebuilds the keys of a stored array layout as (time, value, shape) and
// checks them against the curve, key for key.
void ExpectSameKeys(const KFCurve& curve, const std::vector<FbxBinaryRecord>& records, size_t first) {
    // The index first names the time array; values, flags, data words and run lengths must follow
    // in that order. A failed ASSERT leaves only this function, and the calling test carries on.
    ASSERT_GE(records.size(), first + 5);
    const std::vector<int64_t> times = ArrayOf<int64_t>(records[first].values[0]);
    const std::vector<float> values = ArrayOf<float>(records[first + 1].values[0]);
    const std::vector<uint32_t> flags = ArrayOf<uint32_t>(records[first + 2].values[0]);
    // Stored as floats but read as raw words, four per attribute record, because word 2 packs two
    // 16-bit weights and has no meaning as a float.
    const std::vector<uint32_t> data = ArrayOf<uint32_t>(records[first + 3].values[0]);
    const std::vector<uint32_t> runs = ArrayOf<uint32_t>(records[first + 4].values[0]);
    ASSERT_EQ(times.size(), size_t(curve.KeyGetCount()));
    ASSERT_EQ(values.size(), times.size());
    ASSERT_EQ(data.size(), flags.size() * 4);
    ASSERT_EQ(runs.size(), flags.size());
    // Counts keys across all runs. Run lengths of 2 and 1, for instance, would pair record 0 with
    // keys 0 and 1, and record 1 with key 2.
    size_t key = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        for (uint32_t n = 0; n < runs[r]; ++n, ++key) {
            // Stops before times and values are read past their end if the run lengths add up to
            // more than the number of keys.
            ASSERT_LT(key, times.size());
            SCOPED_TRACE(key);
            const KFCurveKeyAttr* attr = curve.KeyGetAttr(int(key));
            ASSERT_NE(attr, nullptr);
            EXPECT_EQ(times[key], curve.KeyGetTime(int(key)).Get());
            EXPECT_EQ(Bits(values[key]), Bits(curve.KeyGetValue(int(key))));
            EXPECT_EQ(flags[r], attr->mFlags);
            for (int wd = 0; wd < 4; ++wd) EXPECT_EQ(data[r * 4 + wd], attr->mData[wd]);
        }
    }
    // Catches the opposite case, run lengths that add up to fewer keys than were stored.
    EXPECT_EQ(key, times.size());
}

TEST_F(KFCurveStoreTest, MixedCurveReadsBackKeyForKey) {
    KFCurve* curve = NewCurve();
    curve->SetValue(-2.0f);
    KFCurveKey user{};
    user.Set(FbxTime(0), 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 0.5f, -0.25f,
             kKFCurveWeightedAll, 0.2f, 0.7f);
    KFCurveKey linear{};
    linear.Set(FbxTime(kSecond), 2.0f, kKFCurveInterpolationLinear, 0);
    KFCurveKey tcb{};
    tcb.SetTcb(FbxTime(3 * kSecond), 4.0f, 0.1f, -0.2f, 0.3f);
    KFCurveKey constant{};
    constant.Set(FbxTime(4 * kSecond), 5.0f, kKFCurveInterpolationConstant, 0);
    constant.mFlags |= kKFCurveConstantNext;
    // Keys go in by ascending time, so each returned index is the next one, and the later checks
    // can rely on these positions.
    ASSERT_EQ(curve->KeyAdd(user.mTime, user), 0);
    ASSERT_EQ(curve->KeyAdd(linear.mTime, linear), 1);
    // Key 2 shares key 0's record: A, B, A makes three runs of one.
    ASSERT_EQ(curve->KeyAddFromCurve(FbxTime(2 * kSecond), curve, 0), 2);
    ASSERT_EQ(curve->KeyAdd(tcb.mTime, tcb), 3);
    ASSERT_EQ(curve->KeyAdd(constant.mTime, constant), 4);
    // Confirms that keys 0 and 2 share a record. Runs join only neighbouring keys, so the shared
    // record is still written twice, and the expected run lengths are five ones.
    ASSERT_EQ(curve->KeyGetAttr(0), curve->KeyGetAttr(2));
    curve->SetPostExtrapolation(kKFCurveExtrapolationRepetition);
    curve->SetPostExtrapolationCount(2);
    const float color[3] = {0.25f, 0.5f, 1.0f};
    curve->SetColor(color);

    for (int version : {4007, 4008}) {
        SCOPED_TRACE(version);
        Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
            EXPECT_TRUE(KFCurveFbxStore(*curve, file, false, true, version));
        });
        ASSERT_FALSE(w.status.Error()) << w.status.GetErrorString();
        const std::vector<FbxBinaryRecord> records = ReadRecords(w);
        // Nine records: the default, the key version, five arrays, the post-extrapolation block
        // and the colour. Pre-extrapolation was never set and adds none.
        ASSERT_EQ(records.size(), 9u) << testing::DumpRecords(records);
        EXPECT_EQ(records[1].values[0].integer, version);
        ExpectSameKeys(*curve, records, 2);
        EXPECT_EQ(ArrayOf<uint32_t>(records[6].values[0]), (std::vector<uint32_t>{1u, 1u, 1u, 1u, 1u}));
        // Characters are dumped as their codes, so C82 is the letter R for repetition.
        EXPECT_EQ(testing::DumpRecords({records[7], records[8]}),
                  "Post-Extrapolation: {\n\tType: C82\n\tRepetition: I2\n}\n"
                  "Color: D0.25 D0.5 D1\n");
    }
}

TEST_F(KFCurveStoreTest, WhatIsWrittenBesidesTheKeys) {
    // This curve has an extrapolation mode but no keys, which shows that the missing keys alone
    // suppress the block.
    KFCurve* empty = NewCurve();
    empty->SetValue(3.0f);
    empty->SetPreExtrapolation(kKFCurveExtrapolationMirrorRepetition);
    KFCurve* keyed = TenSharedKeys();
    keyed->SetPreExtrapolation(kKFCurveExtrapolationConstant);
    keyed->SetPreExtrapolationCount(3);
    keyed->SetPostExtrapolation(0);
    // A null expected text marks the case whose key arrays are covered elsewhere; there only the
    // record count and the last record are compared. The "default only" case asks for colour too,
    // and the flag for defaults wins.
    const struct {
        const char* name;
        KFCurve* curve;
        bool onlyDefault;
        bool withColor;
        const char* expected;
    } kCases[] = {
        // Without keys neither "KeyVer" nor an extrapolation block.
        {"no keys", empty, false, true, "Default: D3\nColor: D1 D1 D1\n"},
        {"default only", keyed, true, true, "Default: D1.5\n"},
        // Constant with a repetition count is written; mode 0 is not.
        {"constant counted", keyed, false, false, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
            EXPECT_TRUE(KFCurveFbxStore(*c.curve, file, c.onlyDefault, c.withColor, kKFCurveKeyVersion4008));
        });
        const std::vector<FbxBinaryRecord> records = ReadRecords(w);
        if (c.expected) {
            EXPECT_EQ(testing::DumpRecords(records), c.expected);
        } else {
            // The seven records of a keyed curve plus one block for pre-extrapolation. C67 is the
            // letter C for constant.
            ASSERT_EQ(records.size(), 8u);
            EXPECT_EQ(testing::DumpRecords({records[7]}), "Pre-Extrapolation: {\n\tType: C67\n\tRepetition: I3\n}\n");
        }
    }
}

TEST_F(KFCurveStoreTest, AsciiDataWordsAreFloatsIn4007AndBitsIn4008) {
    KFCurve* curve = NewCurve();
    KFCurveKey key{};
    // No weights are given, so both keep the default 3333, which the comment line prints as 3333 /
    // 9999 = 0.333333.
    key.Set(FbxTime(0), 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 0.5f, -2.0f);
    ASSERT_EQ(curve->KeyAdd(key.mTime, key), 0);
    testing::ScopedCommaLocale comma;  // comments print numbers the "C" way
    Written w7 = WriteBody(false, [&](KFCurveFieldWriter& file) {
        KFCurveFbxStoreKeyArrays(*curve, file, kKFCurveKeyVersion4007);
    });
    Written w8 = WriteBody(false, [&](KFCurveFieldWriter& file) {
        KFCurveFbxStoreKeyArrays(*curve, file, kKFCurveKeyVersion4008);
    });
    const std::string t7 = w7.Text();
    const std::string t8 = w8.Text();
    // The match ends after the second word. The third holds packed weights, and its rendering as a
    // float is not checked here.
    EXPECT_NE(t7.find("KeyAttrDataFloat: *4 {\n\ta: 0.5,-2,"), std::string::npos) << t7;
    EXPECT_EQ(t7.find("; KeyAttrDataFloat"), std::string::npos) << t7;
    // These are the float bits read as signed integers: 0.5 is 0x3F000000 = 1056964608, and -2 is
    // 0xC0000000 = -1073741824.
    EXPECT_NE(t8.find("KeyAttrDataFloat: *4 {\n\ta: 1056964608,-1073741824,218434821,0\n"), std::string::npos) << t8;
    EXPECT_NE(t8.find("; KeyAttrFlags: Cubic|TangeantUser\n"), std::string::npos) << t8;
    EXPECT_NE(t8.find("; KeyAttrDataFloat: RightSlope:0.5, NextLeftSlope:-2, RightWeight:0.333333, "
                      "NextLeftWeight:0.333333, RightVelocity:0, NextLeftVelocity:0\n"),
              std::string::npos)
        << t8;
}

TEST_F(KFCurveStoreTest, LongCommentsAreCutIntoLinesAfter2048Characters) {
    // Alternate two records so that every key is a run of its own.
    KFCurve* curve = NewCurve();
    // The two records differ only in interpolation, so neighbouring keys never share one and each
    // of the 400 keys adds its own entry to the flags comment.
    KFCurveKey a{}, b{};
    a.Set(FbxTime(0), 0.0f, kKFCurveInterpolationLinear, 0);
    b.Set(FbxTime(0), 0.0f, kKFCurveInterpolationConstant, 0);
    for (int i = 0; i < 400; ++i) {
        KFCurveKey k = (i % 2) ? b : a;
        k.mTime = FbxTime(i * kSecond);
        ASSERT_EQ(curve->KeyAdd(k.mTime, k), i);
    }
    Written w = WriteBody(false, [&](KFCurveFieldWriter& file) {
        KFCurveFbxStoreKeyArrays(*curve, file, kKFCurveKeyVersion4008);
    });
    const std::string text = w.Text();
    std::string joined;
    int lines = 0;
    // Collects the comment lines of the flags field. Each search starts at the newline that ended
    // the previous line, so a comment directly below it is found as well. The semicolon is
    // dropped, and the loop stops at the comment for the data words.
    for (size_t at = 0; (at = text.find("\n;", at == 0 && text[0] == ';' ? 0 : at)) != std::string::npos;) {
        ++at;
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at + 1, end - at - 1);
        if (line.rfind(" KeyAttrDataFloat", 0) == 0) break;
        // The 40 spare characters allow for an entry that runs past the limit. The longest,
        // "Constant|ConstantStandard" with its separator, has 27.
        EXPECT_LE(line.size(), 2048u + 40u);
        joined += line;
        ++lines;
        at = end;
    }
    // The whole comment has about 7000 characters, so it cannot fit on one line.
    EXPECT_GT(lines, 1);
    std::string expected = " KeyAttrFlags: ";
    for (int i = 0; i < 400; ++i) {
        expected += (i % 2) ? "Constant|ConstantStandard" : "Linear";
        if (i + 1 < 400) expected += ", ";
    }
    // The pieces are joined with nothing between them, so equality proves that a cut neither drops
    // nor adds characters, not even at a separator.
    EXPECT_EQ(joined, expected);
}

TEST_F(KFCurveStoreTest, LetterCodedKeys) {
    KFCurve* curve = NewCurve();
    KFCurveKey autoKey{};
    autoKey.Set(FbxTime(0), 1.0f);  // Cubic Auto, both words 0
    KFCurveKey user{};
    user.Set(FbxTime(kSecond), 2.0f, kKFCurveInterpolationCubic, kKFCurveTangentUserBreak, 0.5f, 0.25f,
             kKFCurveWeightedRight, 0.5f);
    KFCurveKey constant{};
    constant.Set(FbxTime(2 * kSecond), 3.0f, kKFCurveInterpolationConstant, 0);
    ASSERT_EQ(curve->KeyAdd(autoKey.mTime, autoKey), 0);
    ASSERT_EQ(curve->KeyAdd(user.mTime, user), 1);
    ASSERT_EQ(curve->KeyAdd(constant.mTime, constant), 2);
    // Version 4005 replaces the arrays with a KeyCount and one Key field that lists the keys in
    // sequence, each as time, value and letter codes.
    Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
        EXPECT_TRUE(KFCurveFbxStore(*curve, file, false, false, kKFCurveKeyVersion4005));
    });
    const std::vector<FbxBinaryRecord> records = ReadRecords(w);
    const std::string dump = testing::DumpRecords(records);
    // 'U' 'a' 'n': flat Auto with clamp off; 'b' for User with Break, then the
    // weight letter 'r' and the right weight 0.5 as stored (4999 / 9999).
    char weight[64];
    // The requested 0.5 is 4999.5 parts of 9999 and is kept as 4999, so the file shows a little
    // less than 0.5. The division is done in float and then widened, and 17 digits reproduce that
    // double exactly.
    std::snprintf(weight, sizeof weight, "%.17g", double(4999.0f / 9999.0f));
    // Times are ticks inside a section of a version above 2000.
    const std::string expected = std::string("Default: D0\nKeyVer: I4005\nKeyCount: I3\nKey: L0 D1 C85 C97 C110 ") +
                                 "L46186158000 D2 C85 C98 D0.5 D0.25 C114 D" + weight + " L92372316000 D3 C67 C115\n";
    EXPECT_EQ(dump, expected);
}

TEST_F(KFCurveStoreTest, CurveNodeTreeAsChannelFields) {
    const KFCurveNodeDataType* translation = FbxGetDataTypeFromName("Lcl Translation");
    ASSERT_NE(translation, nullptr);
    KFCurveNode* node = KFCurveNodeCreateFromDataType(translation, "Lcl Translation");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetCount(), 3);
    // Gives the channels their curves; without it the GetCurve() result used next could not be
    // relied on.
    node->CreateMissingCurves();
    node->Get(0)->GetCurve()->SetValue(4.0f);
    node->Get(0)->SetUserName("Left");
    Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
        // In argument order the flags ask for defaults only, short names ("T" for "Lcl
        // Translation"), user names kept, and colour. Colour is requested but missing from the
        // expected text because defaults only takes precedence.
        EXPECT_TRUE(KFCurveNodeStore(*node, file, true, true, false, "Channel", true, kKFCurveKeyVersion4005));
    });
    EXPECT_EQ(testing::DumpRecords(ReadRecords(w)),
              "Channel: S\"T\" {\n"
              "\tChannel: S\"X\" {\n\t\tUserName: S\"Left\"\n\t\tDefault: D4\n\t}\n"
              "\tChannel: S\"Y\" {\n\t\tDefault: D0\n\t}\n"
              "\tChannel: S\"Z\" {\n\t\tDefault: D0\n\t}\n"
              "\tLayerType: I1\n"
              "}\n");
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveStoreTest, NextLayerIsWrittenUnlessDefaultsOnly) {
    KFCurveNode* node = KFCurveNodeCreateFromTypeName("Visibility", "Vis", "Number");
    ASSERT_NE(node, nullptr);
    KFCurveNode* layer = KFCurveNodeCreateFromTypeName("Visibility", "Vis", "Number");
    ASSERT_NE(layer, nullptr);
    // The layer appears as a LayerChannel block nested inside the node's own block. Neither node
    // is given a curve here, so no Default field is expected.
    node->SetNextLayer(layer);
    const struct {
        bool onlyDefaults;
        const char* expected;
    } kCases[] = {
        {false, "Channel: S\"Visibility\" {\n\tUserName: S\"Vis\"\n"
                "\tLayerChannel: S\"Visibility\" {\n\t\tUserName: S\"Vis\"\n\t}\n}\n"},
        {true, "Channel: S\"Visibility\" {\n\tUserName: S\"Vis\"\n}\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.onlyDefaults);
        Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
            EXPECT_TRUE(KFCurveNodeStore(*node, file, c.onlyDefaults, true, false, "Channel", false,
                                         kKFCurveKeyVersion4004));
        });
        EXPECT_EQ(testing::DumpRecords(ReadRecords(w)), c.expected);
    }
    KFCurveNodeDestroy(node);
}

// Remembers the names of the fields begun; allocates nothing itself.
class RecordingWriter final : public KFCurveFieldWriter {
public:
    // Answering true selects the binary form of the output.
    bool IsBinary() const override { return true; }
    // Fields arrive either through this call or through one of the FieldWriteNamed methods. Both
    // kinds must record the name, or the list would miss fields.
    void FieldWriteBegin(const char* name) override { mFields.push_back(name); }
    void FieldWriteEnd() override {}
    void FieldWriteBlockBegin() override {}
    void FieldWriteBlockEnd() override {}
    void WriteComment(const char*) override {}
    void FieldWriteChar(char) override {}
    void FieldWriteDouble(double) override {}
    void FieldWriteString(const char*) override {}
    void FieldWriteTime(const FbxTime&) override {}
    void FieldWriteNamedInt(const char* name, int32_t) override { mFields.push_back(name); }
    void FieldWriteNamedDouble(const char* name, double) override { mFields.push_back(name); }
    void FieldWriteNamedChar(const char* name, char) override { mFields.push_back(name); }
    void FieldWriteNamedString(const char* name, const char*) override { mFields.push_back(name); }
    void FieldWriteArrayLongLong(int, const int64_t*, int, int) override {}
    void FieldWriteArrayFloat(int, const float*, int, int) override {}
    void FieldWriteArrayInt(int, const int32_t*, int, int) override {}
    void FieldWriteArrayUInt(int, const uint32_t*, int, int) override {}
    std::vector<std::string> mFields;
};

TEST_F(KFCurveStoreTest, FailedAllocationsWriteNoPartialKeyArrays) {
    KFCurve* curve = TenSharedKeys();
    // Fails the first allocation, then the second and so on, until a run finishes without reaching
    // the failing one. By then each allocation of the store call has failed once.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        RecordingWriter file;
        testing::CountingAllocator counting;
        // The baseline is taken before the store call, so an equal count afterwards shows that the
        // call released what it allocated, whether it succeeded or failed.
        const long live = counting.Live();
        counting.FailAt(n);
        const bool ok = KFCurveFbxStore(*curve, file, false, false, kKFCurveKeyVersion4008);
        const bool injected = counting.Injected();
        // Switches injection off before the checks, so that they cannot trigger it. The injected
        // flag is read first, while it still describes the store call.
        counting.FailAt(0);
        EXPECT_EQ(counting.Live(), live);
        if (!injected) {
            EXPECT_TRUE(ok);
            // The default, the key version and the five key arrays.
            EXPECT_EQ(file.mFields.size(), 7u);
            break;
        }
        EXPECT_FALSE(ok);
        // The list is the same at each failure point: the two scalar fields are written, and
        // either all five arrays follow or none.
        EXPECT_EQ(file.mFields, (std::vector<std::string>{"Default", "KeyVer"}));
    }
}

TEST_F(KFCurveStoreTest, AutoKeysIn4004) {
    // Key 0 is flat and followed by a User key: 'd' with the next key's left
    // derivative; key 1 is User; key 2 is an Auto key that is not flat.
    KFCurve* curve = NewCurve();
    KFCurveKey flat{}, user{}, slope{};
    flat.Set(FbxTime(0), 0.0f);
    user.Set(FbxTime(kSecond), 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 2.0f, 3.0f);
    slope.Set(FbxTime(2 * kSecond), 0.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto, 0.5f, 0.0f);
    ASSERT_EQ(curve->KeyAdd(flat.mTime, flat), 0);
    ASSERT_EQ(curve->KeyAdd(user.mTime, user), 1);
    ASSERT_EQ(curve->KeyAdd(slope.mTime, slope), 2);
    Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
        EXPECT_TRUE(KFCurveFbxStore(*curve, file, false, false, kKFCurveKeyVersion4004));
    });
    const std::vector<FbxBinaryRecord> records = ReadRecords(w);
    ASSERT_EQ(records.size(), 4u);
    char text[256];
    // The derivatives are asked of the curve because Auto slopes are computed from neighbouring
    // keys. C100 is 'd' and C115 is 's', so in 4004 the sloped Auto key 2 uses the same letter as
    // the User key 1, with its evaluated right derivative in place of the stored 0.5.
    std::snprintf(text, sizeof text,
                  "Key: L0 D0 C85 C100 D%.17g C110 L%lld D1 C85 C115 D2 D3 C110 L%lld D0 C85 C115 D%.17g D0 C110\n",
                  double(curve->KeyGetLeftDerivative(1)), static_cast<long long>(kSecond),
                  static_cast<long long>(2 * kSecond), double(curve->KeyGetRightDerivative(2)));
    EXPECT_EQ(testing::DumpRecords({records[3]}), text);
}
// "D" and the double a float widens to, as the record dump prints it.
std::string D(float value) {
    char text[64];
    std::snprintf(text, sizeof text, " D%.17g", double(value));
    return text;
}

TEST_F(KFCurveStoreTest, LetterCodedTangentsWeightsAndClamp) {
    KFCurve* curve = NewCurve();
    // Each key covers another branch of the letter coding. They are one second apart and added in
    // order, so the array index is also the key index.
    KFCurveKey keys[6] = {};
    keys[0].SetTcb(FbxTime(0), 1.0f, 0.1f, -0.2f, 0.3f);
    keys[1].Set(FbxTime(1 * kSecond), 2.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto | kKFCurveGenericClamp,
                0.5f, 0.25f, kKFCurveWeightedAll, 0.2f, 0.7f);
    keys[2].Set(FbxTime(2 * kSecond), 3.0f, kKFCurveInterpolationCubic, kKFCurveTangentAutoBreak, 1.0f, 0.0f,
                kKFCurveWeightedNextLeft, kKFCurveDefaultWeight, 0.4f);
    keys[3].Set(FbxTime(3 * kSecond), 4.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, -1.0f, 2.0f,
                kKFCurveWeightedRight, 0.6f);
    keys[4].Set(FbxTime(4 * kSecond), 5.0f, kKFCurveInterpolationConstant, 0);
    keys[4].mFlags |= kKFCurveConstantNext;
    keys[5].Set(FbxTime(5 * kSecond), 6.0f, kKFCurveInterpolationLinear, 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(curve->KeyAdd(keys[i].mTime, keys[i]), i);
    Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
        EXPECT_TRUE(KFCurveFbxStore(*curve, file, false, false, kKFCurveKeyVersion4005));
    });
    const std::vector<FbxBinaryRecord> records = ReadRecords(w);
    ASSERT_EQ(records.size(), 4u);
    // Column 2 is the right weight and column 3 the next-left weight. They are read back from the
    // curve because weights are stored in steps of 1/9999: 0.2 would be 1999.8 steps, so the
    // stored value differs from the one requested.
    auto weight = [&](int key, int column) { return D(curve->KeyGetDataValue(key, column)); };
    // A letter's meaning depends on its position. C97 after 'U' is a flat Auto tangent, but after
    // the slopes it announces both weights; C110 closes an Auto key without clamp, but after the
    // 'C' of a Constant key it means that the next value is held. All entries but the first begin
    // with the separating space.
    const std::string key[6] = {
        // Tcb: tension, continuity and bias.
        "L0 D1 C85 C116" + D(0.1f) + D(-0.2f) + D(0.3f),
        // Auto with slopes: 'p', both weights, then the clamp letter.
        " L" + std::to_string(kSecond) + " D2 C85 C112 D0.5 D0.25 C97" + weight(1, 2) + weight(1, 3) + " C99",
        // Auto with Break: 'q', the next-left weight only, no clamp.
        " L" + std::to_string(2 * kSecond) + " D3 C85 C113 D1 D0 C108" + weight(2, 3) + " C110",
        // User: 's', the slopes and the right weight.
        " L" + std::to_string(3 * kSecond) + " D4 C85 C115 D-1 D2 C114" + weight(3, 2),
        // Constant holding the next key's value; Linear has no more letters.
        " L" + std::to_string(4 * kSecond) + " D5 C67 C110",
        " L" + std::to_string(5 * kSecond) + " D6 C76",
    };
    std::string expected = "Key: ";
    for (const std::string& k : key) expected += k;
    EXPECT_EQ(testing::DumpRecords({records[3]}), expected + "\n");
    EXPECT_EQ(testing::DumpRecords({records[2]}), "KeyCount: I6\n");
}

TEST_F(KFCurveStoreTest, CurveNodeOptionsTimeWarpAndLayerId) {
    // The last argument, 2, is the layer number that returns as LayerID.
    KFCurveNode* node = KFCurveNodeCreateFromTypeName("Lcl Rotation", "Spin", "Lcl Rotation", 0, 2);
    ASSERT_NE(node, nullptr);
    KFCurveNode* warp = KFCurveNodeCreate("Warp", FbxGetDataTypeFromName("TimeWarp"));
    ASSERT_NE(warp, nullptr);
    ASSERT_TRUE(node->SetTimeWarp(warp));
    FbxPointerMap registry;
    // The registry maps an ID to a node address. Casting -5 through intptr_t extends the sign to
    // pointer width, and the file shows it again as -5.
    ASSERT_TRUE(registry.Add(static_cast<uintptr_t>(static_cast<intptr_t>(-5)), reinterpret_cast<uintptr_t>(warp)));
    // The registry is a local object behind a global setting, so the previous one must be restored
    // before this test returns. Only EXPECT checks stand in between, since a failed ASSERT would
    // return early and leave the setting pointing at a dead object.
    FbxPointerMap* previous = KFCurveNodeSetTimeWarpRegistry(&registry);
    const struct {
        const char* what;
        bool shortNames, noUserName;
        const char* expected;
    } kCases[] = {
        {"full names and user name", false, false,
         "Channel: S\"Lcl Rotation\" {\n\tUserName: S\"Spin\"\n\tTimeWarpID: I-5\n\tLayerID: I2\n}\n"},
        // The user name is compared with the node's own name, not the short one.
        {"short names, no user name", true, true, "Channel: S\"R\" {\n\tTimeWarpID: I-5\n\tLayerID: I2\n}\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
            EXPECT_TRUE(KFCurveNodeStore(*node, file, false, c.shortNames, c.noUserName, "Channel", false,
                                         kKFCurveKeyVersion4005));
        });
        EXPECT_EQ(testing::DumpRecords(ReadRecords(w)), c.expected);
    }
    // A warp the registry does not know is left out.
    KFCurveNodeSetTimeWarpRegistry(previous);
    // The field name comes from the caller, so the same node can be written as a LayerChannel. The
    // node still has its warp, and only the TimeWarpID field disappears.
    Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
        EXPECT_TRUE(KFCurveNodeStore(*node, file, false, true, true, "LayerChannel", false, kKFCurveKeyVersion4005));
    });
    EXPECT_EQ(testing::DumpRecords(ReadRecords(w)), "LayerChannel: S\"R\" {\n\tLayerID: I2\n}\n");
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveStoreTest, TheNextLayerIsStoredWithoutColourAndWithTheSameKeyVersion) {
    const KFCurveNodeDataType* number = FbxGetDataTypeFromName("Number");
    KFCurveNode* node = KFCurveNodeCreate("V", number);
    KFCurveNode* layer = KFCurveNodeCreate("V", number);
    ASSERT_TRUE(node && layer);
    // Both nodes get equal curves, so any difference between the two written blocks comes from the
    // nesting and not from the data.
    for (KFCurveNode* n : {node, layer}) {
        KFCurve* curve = KFCurveCreate();
        ASSERT_NE(curve, nullptr);
        curve->KeyAppendFast(FbxTime(0), 1.0f);
        n->SetCurve(curve);
    }
    node->SetNextLayer(layer);
    Written w = WriteBody(true, [&](KFCurveFieldWriter& file) {
        // Colour is requested, yet only the outer block has it, while KeyVer 4004 appears in both.
        // The single flat Auto key ends with 'a' (C97), unlike the flat key in AutoKeysIn4004,
        // which is followed by a User key and becomes 'd'.
        EXPECT_TRUE(KFCurveNodeStore(*node, file, false, true, true, "Channel", true, kKFCurveKeyVersion4004));
    });
    EXPECT_EQ(testing::DumpRecords(ReadRecords(w)),
              "Channel: S\"V\" {\n"
              "\tDefault: D0\n\tKeyVer: I4004\n\tKeyCount: I1\n\tKey: L0 D1 C85 C97\n\tColor: D1 D1 D1\n"
              "\tLayerChannel: S\"V\" {\n"
              "\t\tDefault: D0\n\t\tKeyVer: I4004\n\t\tKeyCount: I1\n\t\tKey: L0 D1 C85 C97\n"
              "\t}\n"
              "}\n");
    KFCurveNodeDestroy(node);
}

}  // namespace
}  // namespace orvan
