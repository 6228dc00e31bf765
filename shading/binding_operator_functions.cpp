// The built-in functions that a binding operator can name.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/process_static.h"
#include "core/string_pool.h"
#include "nodes/axis_system.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "nodes/system_unit.h"
#include "scene/data_type_registry.h"
#include "scene/scene.h"
#include "shading/binding_operator.h"

namespace orvan {

namespace {

using Op = FbxBindingOperator;

// A new value of `code` holding `value`, handed to the caller.
template <typename T>
bool HandOut(FbxTypeCode code, const T& value, FbxTypeCode* type, void** result) {
    // The storage is chosen by the type code while the write goes through T, so the two must
    // agree. The code kFbxTypeInteger goes with an int32_t, for instance, and kFbxTypeVector with
    // an FbxDouble3.
    void* stored = FbxTypeAllocate(code);
    // The outputs are set only once the allocation has succeeded, so a false from here leaves the
    // caller's type and result untouched.
    if (!stored) return false;
    *static_cast<T*>(stored) = value;
    *type = code;
    *result = stored;
    return true;
}

// The forward functions test this before they evaluate an input, so a null argument ends the call
// with nothing allocated.
bool BadForward(const Op* op, const FbxObject* object, const FbxTypeCode* type, void* const* result) {
    return !op || !object || !type || !result;
}

// A null input is refused as well, because the inverse functions read through it directly. The
// input carries no type code: the caller must pass the type that the function casts to, such as an
// int32_t for ConditionalOperator or a float for OneOverXOp.
bool BadInverse(const Op* op, const FbxObject* target, const void* input, void* const* result,
                const FbxTypeCode* type) {
    return !op || !target || !input || !result || !type;
}

// Writes `value` into the property that feeds the entry `name` on the
// target; false when there is no such property.
bool WriteEntry(const Op* op, FbxObject* target, const char* name, const void* value, FbxTypeCode code) {
    FbxProperty property;
    if (!op->FindInputProperty(target, name, &property)) return false;
    // Set receives an untyped pointer, so `value` must point at an object of the type that `code`
    // names.
    property.Set(value, code, true);
    return true;
}

// The result of an inverse that hands out a value and writes one entry.
bool WriteIfAsked(const Op* op, FbxObject* target, const char* name, const void* value, FbxTypeCode code,
                  bool writeTarget) {
    // When no write is asked for, that counts as success. Callers hand out their value first, so
    // if the write then finds no property they return false although `result` already holds a
    // value.
    return writeTarget ? WriteEntry(op, target, name, value, code) : true;
}

// The scale factor of a unit counts centimetres, so 100 stands for one metre. MultiplyDistOp
// converts through this unit in both directions.
const FbxSystemUnit kMetre(100.0);

// ---- The functions

class AssignOp : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        // The value and its type go straight from the input to the caller without HandOut, so the
        // result has whatever type "X" evaluates to.
        return !BadForward(op, object, type, result) && op->EvaluateInput(object, "X", type, result);
    }
};

// Chooses between two inputs by a boolean third. Only the chosen branch is evaluated, and its type
// becomes the type of the result, so the two branches may differ in type.
class ConditionalOperator : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        bool predicate = false;
        const bool known = op->EvaluateInputAs(object, "predicate", &predicate);
        // A failed predicate still hands out the "ifFalse" value, and says false.
        const bool branch = op->EvaluateInput(object, known && predicate ? "ifTrue" : "ifFalse", type, result);
        return known && branch;
    }
    bool EvaluateInverse(const Op* op, FbxObject* target, const void* input, void** result, FbxTypeCode* type,
                         bool writeTarget, int) const override {
        if (BadInverse(op, target, input, result, type)) return false;
        // The inverse works on the predicate alone: the input is read as a 32-bit integer, handed
        // out unchanged and written to the property behind "predicate". The branch entries play no
        // part.
        const int32_t value = *static_cast<const int32_t*>(input);
        if (!HandOut(kFbxTypeInteger, value, type, result)) return false;
        // The outcome of the write is not passed on. Once the value is handed out the call answers
        // true, even when no property feeds "predicate"; SwitchOperator does the same for
        // "switch".
        if (writeTarget) WriteEntry(op, target, "predicate", &value, kFbxTypeInteger);
        return true;
    }
};

// Maps a number to one of the numbered inputs, so that a selector of 2 evaluates the entry
// "case_2". The inverse searches the cases for a given value and hands out the number of the one
// that holds it.
class SwitchOperator : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        int32_t selector = 0;
        if (!op->EvaluateInputAs(object, "switch", &selector)) return false;
        char name[32];
        // The longest name, "case_-2147483648", takes 16 characters and a terminator, so 32 bytes
        // hold any selector. A negative selector simply forms a name that has to match an entry
        // like any other.
        std::snprintf(name, sizeof(name), "case_%d", static_cast<int>(selector));
        // "default" is used when the case has no entry and also when its evaluation fails, so a
        // failing case goes unnoticed as long as "default" can be evaluated.
        return op->EvaluateInput(object, name, type, result) || op->EvaluateInput(object, "default", type, result);
    }
    bool EvaluateInverse(const Op* op, FbxObject* target, const void* input, void** result, FbxTypeCode* type,
                         bool writeTarget, int) const override {
        if (BadInverse(op, target, input, result, type)) return false;
        FbxProperty first;
        // The data type of the property behind "case_0" decides how the untyped input is read, so
        // the search can't start without that property.
        if (!op->FindInputProperty(target, "case_0", &first)) return false;
        // Zero is both the number of "case_0" and the answer when nothing matches. The loop
        // therefore starts at 1 and never compares "case_0".
        int32_t found = 0;
        const FbxDataType dataType = first.GetPropertyDataType();
        // Only the registered "Vector" and "Float" types themselves are
        // searched; "Color" and the like are not.
        const bool vector = dataType == FbxDataTypeVector;
        const bool scalar = dataType == FbxDataTypeFloat;
        // The entry count bounds the case numbers. With the entries "switch", "case_0", "case_1"
        // and "case_2" the count is 4 and i runs from 1 to 3. A gap in the numbering is skipped,
        // but a case numbered at or above the count is not reached.
        for (int i = 1; (vector || scalar) && i < op->GetEntryCount(); ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "case_%d", i);
            FbxTypeCode caseType = kFbxTypeUndefined;
            void* caseValue = nullptr;
            if (!op->EvaluateInput(target, name, &caseType, &caseValue)) continue;
            bool match = false;
            // The type of this case is tested in addition to that of "case_0", because each case
            // can be fed by a different property and the casts below hold only for the matching
            // type.
            if (vector && caseType == kFbxTypeVector) {
                const FbxDouble3& wanted = *static_cast<const FbxDouble3*>(input);
                const FbxDouble3& value = *static_cast<const FbxDouble3*>(caseValue);
                // The comparison is exact, without a tolerance, so a value that went through
                // rounding elsewhere may match no case. Among equal cases the lowest number wins,
                // as the loop stops at the first match.
                match = value[0] == wanted[0] && value[1] == wanted[1] && value[2] == wanted[2];
            } else if (scalar && caseType == kFbxTypeFloat) {
                match = static_cast<double>(*static_cast<const float*>(caseValue)) ==
                        static_cast<double>(*static_cast<const float*>(input));
            }
            // Each evaluated case value belongs to this loop and has to be released on every pass,
            // including the one that breaks out. The comparison must come before this call, since
            // caseValue can't be read afterwards.
            Op::FreeEvaluationResult(caseType, caseValue);
            if (match) {
                found = i;
                break;
            }
        }
        if (!HandOut(kFbxTypeInteger, found, type, result)) return false;
        if (writeTarget) WriteEntry(op, target, "switch", &found, kFbxTypeInteger);
        return true;
    }
};

class TRSToMatrix : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        FbxDouble3 t{}, r{}, s{};
        // The three inputs are evaluated in separate statements, so a missing "T" doesn't keep "R"
        // and "S" from being evaluated. The test below then requires all of them.
        const bool haveT = op->EvaluateInputAs(object, "T", &t);
        const bool haveR = op->EvaluateInputAs(object, "R", &r);
        const bool haveS = op->EvaluateInputAs(object, "S", &s);
        if (!haveT || !haveR || !haveS) return false;
        const FbxAffineMatrix matrix{FbxVector4(t), FbxVector4(r), FbxVector4(s)};
        FbxDouble4x4 value;
        // The matrix is copied element by element into the plain 4x4 type that kFbxTypeMatrix
        // stands for. The translation lies in the last row: T = (1, 2, 3) ends up in value[3][0]
        // to value[3][2].
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) value[row][column] = matrix[row][column];
        return HandOut(kFbxTypeMatrix, value, type, result);
    }
};

// The three float operations: both inputs are always evaluated.
template <float (*Combine)(double, double)>
class FloatPairOp : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        float x = 0.0f, y = 0.0f;
        const bool haveX = op->EvaluateInputAs(object, "X", &x);
        const bool haveY = op->EvaluateInputAs(object, "Y", &y);
        // HandOut comes last in the chain, so nothing is allocated when an input is missing. The
        // float inputs widen to double for Combine, and the result is rounded to float once,
        // inside it.
        return haveX && haveY && HandOut(kFbxTypeFloat, Combine(x, y), type, result);
    }
};

float Add(double x, double y) { return static_cast<float>(x + y); }
float Subtract(double x, double y) { return static_cast<float>(x - y); }
float Multiply(double x, double y) { return static_cast<float>(x * y); }
// The power is formed as exp(y * ln x): for x = 2 and y = 3 that is exp(3 * 0.6931), which is 8 up
// to rounding.
float Power(double x, double y) { return static_cast<float>(std::exp(y * std::log(x))); }

// Multiplies a distance by a factor and gives a plain float in metres, whatever unit the distance
// is stored in. The inverse puts the whole product into "X" and sets "Y" to 1, so a later forward
// evaluation gives the product back.
class MultiplyDistOp : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        FbxDistance x;
        float y = 0.0f;
        const bool haveX = op->EvaluateInputAs(object, "X", &x);
        const bool haveY = op->EvaluateInputAs(object, "Y", &y);
        if (!haveX || !haveY) return false;
        // The conversion happens before the multiplication. An X of 250 in centimetres becomes
        // 2.5, and with Y = 2 the result is 5.
        const float metres = static_cast<float>(x.GetValue() * x.GetUnit().GetConversionFactorTo(kMetre));
        return HandOut(kFbxTypeFloat, static_cast<float>(static_cast<double>(metres) * y), type, result);
    }
    bool EvaluateInverse(const Op* op, FbxObject* target, const void* input, void** result, FbxTypeCode* type,
                         bool writeTarget, int index) const override {
        if (BadInverse(op, target, input, result, type)) return false;
        FbxDistance distance;
        // The index tells which type the input has and which type is handed out: for 0 an
        // FbxDistance that is passed on unchanged, for 1 a float in metres.
        if (index == 0) {
            distance = *static_cast<const FbxDistance*>(input);
            if (!HandOut(kFbxTypeDistance, distance, type, result)) return false;
        } else if (index == 1) {
            FbxDistance current;
            // The present value of "X" is evaluated only for its unit, so that the new distance
            // stays in the unit the property already uses.
            if (!op->EvaluateInputAs(target, "X", &current)) return false;
            const float factor = static_cast<float>(kMetre.GetConversionFactorTo(current.GetUnit()));
            // With "X" in centimetres the factor is 100, so an input of 5 becomes 500 and the
            // distance written is 500 centimetres. Evaluated forward with Y = 1, that is 5 again.
            const float value = static_cast<float>(static_cast<double>(factor) * *static_cast<const float*>(input));
            if (!HandOut(kFbxTypeFloat, value, type, result)) return false;
            distance = FbxDistance(value, current.GetUnit());
        } else {
            // No other index has a meaning: nothing is handed out.
            return false;
        }
        if (!writeTarget) return true;
        FbxProperty x, y;
        // Both properties are looked up before either is set, so a missing "Y" can't leave "X"
        // changed on its own.
        if (!op->FindInputProperty(target, "X", &x) || !op->FindInputProperty(target, "Y", &y)) return false;
        const float one = 1.0f;
        x.Set(&distance, kFbxTypeDistance, true);
        y.Set(&one, kFbxTypeFloat, true);
        return true;
    }
};

class OneOverXOp : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        float x = 0.0f;
        // A zero "X" is not refused: the floating-point division yields infinity, which is handed
        // out like any other result.
        return op->EvaluateInputAs(object, "X", &x) &&
               HandOut(kFbxTypeFloat, static_cast<float>(1.0 / static_cast<double>(x)), type, result);
    }
    bool EvaluateInverse(const Op* op, FbxObject* target, const void* input, void** result, FbxTypeCode* type,
                         bool writeTarget, int) const override {
        if (BadInverse(op, target, input, result, type)) return false;
        // A reciprocal is its own inverse, so the same formula serves both directions: 4 gives
        // 0.25 forward, and 0.25 gives 4 back.
        const float value = static_cast<float>(1.0 / static_cast<double>(*static_cast<const float*>(input)));
        return HandOut(kFbxTypeFloat, value, type, result) &&
               WriteIfAsked(op, target, "X", &value, kFbxTypeFloat, writeTarget);
    }
};

class DegreeToRadian : public Op::Function {
public:
    // The single-precision values of pi/180 and 180/pi, widened.
    static constexpr double kForward = 0.01745329238474369;
    static constexpr double kInverse = 57.295780181884766;

    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        float x = 0.0f;
        // The product is formed in double precision and then rounded to float, so 180 gives about
        // 3.1415927.
        return op->EvaluateInputAs(object, "X", &x) &&
               HandOut(kFbxTypeFloat, static_cast<float>(x * kForward), type, result);
    }
    bool EvaluateInverse(const Op* op, FbxObject* target, const void* input, void** result, FbxTypeCode* type,
                         bool writeTarget, int) const override {
        if (BadInverse(op, target, input, result, type)) return false;
        const float value = static_cast<float>(*static_cast<const float*>(input) * kInverse);
        return HandOut(kFbxTypeFloat, value, type, result) &&
               WriteIfAsked(op, target, "X", &value, kFbxTypeFloat, writeTarget);
    }
};

// The counterpart of DegreeToRadian for three components. It keeps double precision from input to
// result, so its digits can differ from those of the scalar function for the same angle.
class VectorDegreeToVectorRadian : public Op::Function {
public:
    static constexpr double kForward = 0.017453292519943295;
    static constexpr double kInverse = 57.29577951308232;

    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        FbxDouble3 x{};
        if (!op->EvaluateInputAs(object, "X", &x)) return false;
        return HandOut(kFbxTypeVector, Scaled(x, kForward), type, result);
    }
    bool EvaluateInverse(const Op* op, FbxObject* target, const void* input, void** result, FbxTypeCode* type,
                         bool writeTarget, int) const override {
        if (BadInverse(op, target, input, result, type)) return false;
        const FbxDouble3 value = Scaled(*static_cast<const FbxDouble3*>(input), kInverse);
        return HandOut(kFbxTypeVector, value, type, result) &&
               WriteIfAsked(op, target, "X", &value, kFbxTypeVector, writeTarget);
    }

private:
    // Shared by both directions, which differ only in the factor: (180, 90, 0) becomes about
    // (3.1416, 1.5708, 0) with kForward, and kInverse turns it back.
    static FbxDouble3 Scaled(const FbxDouble3& v, double factor) {
        FbxDouble3 scaled;
        scaled.Set(v[0] * factor, v[1] * factor, v[2] * factor);
        return scaled;
    }
};

class SphericalToCartesian : public Op::Function {
public:
    // Here phi is measured from the up axis and theta runs around it, both in radians. "YUp" is a
    // required input like the other three; without it there is no result.
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        float rho = 0.0f, theta = 0.0f, phi = 0.0f;
        bool yUp = false;
        const bool haveRho = op->EvaluateInputAs(object, "rho", &rho);
        const bool haveTheta = op->EvaluateInputAs(object, "theta", &theta);
        const bool havePhi = op->EvaluateInputAs(object, "phi", &phi);
        const bool haveUp = op->EvaluateInputAs(object, "YUp", &yUp);
        if (!haveRho || !haveTheta || !havePhi || !haveUp) return false;
        // Sines and cosines of the single-precision angles, rounded to
        // single precision; the products are kept in double precision.
        const double sinPhi = static_cast<float>(std::sin(static_cast<double>(phi)));
        const double cosPhi = static_cast<float>(std::cos(static_cast<double>(phi)));
        const double sinTheta = static_cast<float>(std::sin(static_cast<double>(theta)));
        const double cosTheta = static_cast<float>(std::cos(static_cast<double>(theta)));
        const double r = rho;
        FbxDouble3 point;
        if (yUp) {
            // This is the Z-up point turned so that its height lands on Y: a Z-up (a, b, c)
            // becomes (a, c, -b). With rho 2 and both angles at 90 degrees, the Z-up point is (0,
            // 2, 0) and this one (0, 0, -2), up to rounding.
            point.Set(cosTheta * (sinPhi * r), cosPhi * r, sinTheta * (-r * sinPhi));
        } else {
            const double t = sinPhi * r;
            point.Set(cosTheta * t, sinTheta * t, cosPhi * r);
        }
        return HandOut(kFbxTypeVector, point, type, result);
    }
    bool EvaluateInverse(const Op* op, FbxObject* target, const void* input, void** result, FbxTypeCode* type,
                         bool, int) const override {
        if (BadInverse(op, target, input, result, type)) return false;
        const FbxDouble3& v = *static_cast<const FbxDouble3*>(input);
        const float x = static_cast<float>(v[0]), y = static_cast<float>(v[1]), z = static_cast<float>(v[2]);
        const float a = y * y, b = x * x, c = z * z;
        const float p = a + b;
        const float r = std::sqrt(c + p);
        FbxDouble3 spherical;
        spherical.Set(r, std::atan2(v[0], v[1]), std::atan2(v[2], static_cast<double>(std::sqrt(p))));
        return HandOut(kFbxTypeVector, spherical, type, result);
    }
};

class IsSceneYUp : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result) || !FbxScene::ClassId.IsValid()) return false;
        // The scene is found through the connections of the object's root property, so an object
        // that isn't connected to a scene gives no answer rather than a default.
        const FbxScene* scene = FbxCast<FbxScene>(object->GetRootProperty().GetDstObjectOfClass(FbxScene::ClassId, 0));
        FbxGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
        if (!settings) return false;
        int sign = 0;
        // An X-up scene counts as Y-up too: only Z-up answers false.
        const bool yUp = settings->GetAxisSystem().GetUpVector(sign) != 3;
        return HandOut(kFbxTypeBool, yUp, type, result);
    }
};

constexpr const char* kUVRealm = "UVMapName";

// Turns a text into the number of its symbol. Both directions use the same realm, because a
// symbol's number has meaning only within the realm it was made in.
class SymbolIDOp : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        FbxString text;
        if (!op->EvaluateInputAs(object, "StringEntry", &text)) return false;
        return HandOut(kFbxTypeInteger, FbxSymbol(text.Buffer(), kUVRealm).GetId(), type, result);
    }
    bool EvaluateInverse(const Op* op, FbxObject* target, const void* input, void** result, FbxTypeCode* type,
                         bool writeTarget, int) const override {
        if (BadInverse(op, target, input, result, type)) return false;
        // The temporary string from ChannelName lives until the end of this full expression, so
        // its buffer stays valid while the symbol is made. Keeping only the pointer in a variable
        // would leave it dangling.
        const int32_t id = FbxSymbol(ChannelName(*static_cast<const int32_t*>(input)).Buffer(), kUVRealm).GetId();
        if (!HandOut(kFbxTypeInteger, id, type, result)) return false;
        // The text written names the id just handed out, not the input.
        const FbxString written = ChannelName(id);
        return WriteIfAsked(op, target, "StringEntry", &written, kFbxTypeKString, writeTarget);
    }

private:
    static FbxString ChannelName(int32_t number) {
        char text[32];
        std::snprintf(text, sizeof(text), "UVChannel_%d", static_cast<int>(number));
        return FbxString(text);
    }
};

class SpotDistributionChooser : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result)) return false;
        int32_t x = 0;
        // Only 1 is remapped: 0 stays 0, 1 becomes 4 and 2 stays 2. An input of 4 also gives 4, so
        // the result doesn't tell which of the two came in.
        return op->EvaluateInputAs(object, "X", &x) && HandOut(kFbxTypeInteger, x == 1 ? 4 : x, type, result);
    }
};

// "NodePosition" and "NodeDirection": a part of the global transform of the
// node joined to the property that the entry of the function's name reads.
template <bool kPosition>
class NodeTransformPart : public Op::Function {
public:
    bool Evaluate(const Op* op, const FbxObject* object, FbxTypeCode* type, void** result) const override {
        if (BadForward(op, object, type, result) || !FbxNode::ClassId.IsValid()) return false;
        const char* name = kPosition ? "NodePosition" : "NodeDirection";
        // The function's own name doubles as the destination to look for. The entry has to be a
        // property entry, since the node is reached through a property's connections and a
        // constant or an operator has none to follow.
        const FbxBindingTableEntry* entry = op->FindEntryByDestination(name);
        if (!entry || std::strcmp(entry->GetEntryType(true), "FbxPropertyEntry") != 0) return false;
        FbxProperty property;
        if (!op->FindInputProperty(object, name, &property)) return false;
        // Only the first connected node counts; further nodes on the same property are ignored.
        FbxNode* node = FbxCast<FbxNode>(property.GetSrcObjectOfClass(FbxNode::ClassId, 0));
        if (!node) return false;
        // The transform is taken at time zero, so the result doesn't follow an animated node.
        const FbxAffineMatrix& global = node->EvaluateGlobalTransform(FbxTime(0), eFbxSourcePivot, true, false);
        const FbxVector4 part = kPosition ? global.GetT() : global.GetR();
        FbxDouble4 value;
        for (int i = 0; i < 3; ++i) value[i] = part[i];
        // The fourth component is forced to 0 for a position, while the rotation keeps the one
        // GetR returned. "NodeDirection" thus yields the rotation part of the transform, not a
        // unit vector.
        value[3] = kPosition ? 0.0 : part[3];
        return HandOut(kFbxTypeVector4, value, type, result);
    }
};

// ---- Creators

template <typename F>
class Creator : public Op::FunctionCreator {
public:
    // The pointer is kept and not copied, so the name must outlive the creator. The string
    // literals used below last as long as the program.
    explicit constexpr Creator(const char* name) : mName(name) {}
    const char* GetName() const override { return mName; }
    Op::Function* NewFunction() const override { return FbxConstructNew<F>(); }

private:
    const char* mName;
};

// The creators in registration order; process-wide objects made on first
// use, so that a later registration after an unregistration finds them, and
// alive until the module unloads, when the last manager unregisters them.
struct BuiltInCreatorSet {
    Creator<AssignOp> assign{"AssignOp"};
    Creator<ConditionalOperator> conditional{"ConditionalOperator"};
    Creator<SwitchOperator> switchOp{"SwitchOperator"};
    Creator<TRSToMatrix> trs{"TRSToMatrix"};
    Creator<FloatPairOp<Add>> add{"AddOp"};
    // This string is what the creator reports as its name, so respelling it would change the name
    // under which the function is registered.
    Creator<FloatPairOp<Subtract>> subtract{"SubstractOp"};
    Creator<FloatPairOp<Multiply>> multiply{"MultiplyOp"};
    Creator<MultiplyDistOp> multiplyDist{"MultiplyDistOp"};
    Creator<OneOverXOp> oneOverX{"OneOverXOp"};
    Creator<FloatPairOp<Power>> power{"PowerOp"};
    Creator<DegreeToRadian> degrees{"DegreeToRadian"};
    Creator<VectorDegreeToVectorRadian> vectorDegrees{"VectorDegreeToVectorRadian"};
    Creator<SphericalToCartesian> spherical{"SphericalToCartesian"};
    Creator<IsSceneYUp> yUp{"IsSceneYUp"};
    Creator<SymbolIDOp> symbol{"SymbolIDOp"};
    Creator<SpotDistributionChooser> spot{"SpotDistributionChooser"};
    Creator<NodeTransformPart<true>> position{"NodePosition"};
    Creator<NodeTransformPart<false>> direction{"NodeDirection"};
    // The list ends with a null pointer, which the loops in RegisterFunctions and
    // UnregisterFunctions rely on. A new creator needs its member, its place here and a larger
    // bound. The pointers refer to members of this same object, so a copy of the set would still
    // point into the original.
    Op::FunctionCreator* const creators[19] = {
        &assign, &conditional, &switchOp, &trs,           &add,   &subtract, &multiply, &multiplyDist, &oneOverX,
        &power,  &degrees,     &vectorDegrees, &spherical, &yUp,  &symbol,   &spot,     &position,     &direction,
        nullptr};
};

Op::FunctionCreator* const* BuiltInCreators() {
    // Each call returns the same list, so unregistering passes the very creator objects that were
    // registered.
    static FbxProcessStatic<BuiltInCreatorSet> set;
    return set.Get().creators;
}

}  // namespace

bool FbxBindingOperator::RegisterFunctions() {
    bool complete = true;
    // A creator that can't be registered doesn't stop the loop: the rest are still tried, and the
    // false at the end means that at least one is missing.
    for (FunctionCreator* const* creator = BuiltInCreators(); *creator; ++creator)
        if (!RegisterFunctionCreator(*creator)) complete = false;
    return complete;
}

void FbxBindingOperator::UnregisterFunctions() {
    for (FunctionCreator* const* creator = BuiltInCreators(); *creator; ++creator) UnregisterFunctionCreator(*creator);
}

}  // namespace orvan
