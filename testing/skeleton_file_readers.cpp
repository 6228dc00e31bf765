// The BVH, ASF/AMC and HTR readers of testing/motion_file_readers.h.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "testing/motion_file_readers.h"
#include "testing/reader_text.h"

namespace orvan::testing {
namespace {

// Column-vector 3 x 3 rotations: v' = M v.
using Matrix = std::array<std::array<double, 3>, 3>;

Matrix Identity() { return Matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

// As vectors are columns, the product applies `b` first and then `a`. The result must start at
// zero because the loop adds to it.
Matrix Product(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
    return m;
}

// For a rotation the transpose is the inverse, which is how the ASF code undoes a bone's axis.
Matrix Transposed(const Matrix& a) {
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a[c][r];
    return m;
}

// Rotates `v` about the origin; translations are added separately with Sum.
Position Apply(const Matrix& m, const Position& v) {
    Position out{};
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

Position Sum(const Position& a, const Position& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Position Scaled(const Position& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// A right-handed rotation by `degrees` about axis 0 (X), 1 (Y) or 2 (Z).
Matrix AxisRotation(int axis, double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    Matrix m = Identity();
    // The two other axes in cyclic order, which gives the sine its right sign for each axis. For Y
    // (1), i is 2 and j is 0, so m[2][0] is -s and m[0][2] is s: a quarter turn takes Z to X.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i][i] = c;
    m[i][j] = -s;
    m[j][i] = s;
    m[j][j] = c;
    return m;
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The axis of "X", "Y" or "Z" (either case); -1 for anything else.
int AxisOf(char letter) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    return c >= 'X' && c <= 'Z' ? c - 'X' : -1;
}

// Whether `order` is a permutation of the three axis letters in uppercase.
bool AxisOrder(const std::string& order) {
    // The length and the set are both needed: "XXY" has three letters but a set of two, and "XYZX"
    // has the right set but four letters. "xyz" fails because the set holds uppercase letters.
    if (order.size() != 3) return false;
    std::set<char> letters(order.begin(), order.end());
    return letters == std::set<char>{'X', 'Y', 'Z'};
}

// The rotation of `angles` (by axis) applied in `order`, its first letter
// turning first about the fixed axes: "XYZ" is Rz·Ry·Rx.
Matrix OrderedRotation(const std::string& order, const Position& angles) {
    // Each new factor goes on the left, so "XYZ" grows as Rx, then Ry·Rx, then Rz·Ry·Rx. The
    // letters must be axis letters, since AxisOf returns -1 for others and that would index
    // outside `angles`; callers check the order with AxisOrder first.
    Matrix m = Identity();
    for (char letter : order) m = Product(AxisRotation(AxisOf(letter), angles[AxisOf(letter)]), m);
    return m;
}

// The rotation of `angles` (by axis) as the product the letters of `order`
// spell, each about the axes the ones before it turned: "ZYX" is Rz·Ry·Rx.
Matrix ProductRotation(const std::string& order, const Position& angles) {
    // Reversing the letters turns one convention into the other: "ZYX" is handed on as "XYZ",
    // whose factors pile up on the left to Rz·Ry·Rx.
    return OrderedRotation(std::string(order.rbegin(), order.rend()), angles);
}

// ---- BVH

struct BvhJoint {
    std::string name;  // empty for an End Site
    // Index into the list of joints, -1 for the root. A parent is stored before its children, so
    // its index is the smaller one and its transform is ready when a child needs it.
    int parent = -1;
    Position offset{};
    // Tells an offset of zero from a missing one; a block may neither repeat OFFSET nor close
    // without it.
    bool hasOffset = false;
    // In file order, which is both the order of the values in a frame line and the order in which
    // the rotations multiply.
    std::vector<std::string> channels;
};

// The match is exact, case included. Names that pass begin with X, Y or Z, so AxisOf gives a
// usable index for their first letter.
bool ChannelName(const std::string& channel) {
    static const std::set<std::string> kNames = {"Xposition", "Yposition", "Zposition",
                                                 "Xrotation", "Yrotation", "Zrotation"};
    return kNames.count(channel) > 0;
}

}  // namespace

// Reads the hierarchy as a stream of words and the motion line by line, then works out each
// joint's world position for each frame. A failure sets `error` and returns empty tracks, even
// when earlier frames were read; on success `error` is left as it was.
JointTracks ReadBvhPositions(const std::string& text, std::string& error) {
    using namespace reader_text;
    const auto fail = [&error](const std::string& why) {
        error = why;
        return JointTracks();
    };
    const std::vector<std::string> lines = Lines(text);
    // The hierarchy is free-form: its words up to the line that starts the motion.
    std::vector<std::string> words;
    size_t motionLine = 0;
    for (; motionLine < lines.size(); ++motionLine) {
        // Lines are split into words and joined into one list, so braces and keywords may be
        // spread over lines in any way.
        const std::vector<std::string> w = Words(lines[motionLine]);
        if (!w.empty() && w[0] == "MOTION") break;
        words.insert(words.end(), w.begin(), w.end());
    }
    if (motionLine == lines.size()) return fail("no MOTION");
    size_t at = 0;
    // Gives an empty word at the end of the hierarchy. It equals no keyword or brace, so a text
    // that breaks off there fails the check for what should follow.
    const auto next = [&]() { return at < words.size() ? words[at++] : std::string(); };
    if (next() != "HIERARCHY") return fail("no HIERARCHY");
    std::vector<BvhJoint> joints;
    // Indices of the blocks whose closing brace has not come yet, innermost last. The last one is
    // the parent of a new joint and the target of OFFSET and CHANNELS.
    std::vector<int> open;
    while (at < words.size()) {
        const std::string word = next();
        if (word == "ROOT" || word == "JOINT" || word == "End") {
            // ROOT needs an empty stack, and JOINT and End need an open block: a JOINT at the top
            // level compares false with true and fails.
            if ((word == "ROOT") != open.empty()) return fail(word + " where it cannot stand");
            // An End Site is known by its empty name, which is why a named joint without a name is
            // refused below.
            if (!open.empty() && joints[open.back()].name.empty()) return fail("a block inside an End Site");
            BvhJoint joint;
            joint.parent = open.empty() ? -1 : open.back();
            if (word == "End") {
                if (next() != "Site") return fail("End without Site");
            } else {
                joint.name = next();
                if (joint.name.empty() || joint.name == "{") return fail(word + " without a name");
            }
            if (next() != "{") return fail("no brace after " + word);
            // Stored when the block opens and not when it closes, which puts parents ahead of
            // their children.
            joints.push_back(joint);
            open.push_back(static_cast<int>(joints.size()) - 1);
        } else if (word == "OFFSET") {
            if (open.empty() || joints[open.back()].hasOffset) return fail("OFFSET out of place");
            BvhJoint& joint = joints[open.back()];
            for (double& v : joint.offset)
                if (!Number(next(), v)) return fail("OFFSET of " + joint.name + " is not three numbers");
            joint.hasOffset = true;
        } else if (word == "CHANNELS") {
            if (open.empty() || joints[open.back()].name.empty() || !joints[open.back()].channels.empty())
                return fail("CHANNELS out of place");
            // Zero channels are allowed, and the joint then keeps its fixed offset and takes its
            // parent's turn.
            int n = 0;
            if (!Integer(next(), n) || n < 0 || n > 6) return fail("a bad channel count");
            for (int i = 0; i < n; ++i) {
                const std::string channel = next();
                if (!ChannelName(channel)) return fail("no channel \"" + channel + "\"");
                joints[open.back()].channels.push_back(channel);
            }
        } else if (word == "}") {
            if (open.empty() || !joints[open.back()].hasOffset) return fail("a block without OFFSET");
            open.pop_back();
            // Once the root's block is closed, the hierarchy must be at its last word.
            if (open.empty() && at != words.size()) return fail("a second ROOT");
        } else {
            return fail("unexpected \"" + word + "\"");
        }
    }
    if (joints.empty() || !open.empty()) return fail("the hierarchy is not closed");
    size_t channelCount = 0;
    for (const BvhJoint& joint : joints) channelCount += joint.channels.size();

    // Past the end of the text this gives no words, so a missing line fails the same checks as a
    // blank one.
    const auto wordsOf = [&lines](size_t i) { return i < lines.size() ? Words(lines[i]) : std::vector<std::string>(); };
    if (wordsOf(motionLine) != std::vector<std::string>{"MOTION"}) return fail("MOTION is not a line of its own");
    const std::vector<std::string> framesLine = wordsOf(motionLine + 1), timeLine = wordsOf(motionLine + 2);
    int frames = 0;
    double frameTime = 0.0;
    if (framesLine.size() != 2 || framesLine[0] != "Frames:" || !Integer(framesLine[1], frames) || frames < 0)
        return fail("no Frames: line");
    if (timeLine.size() != 3 || timeLine[0] != "Frame" || timeLine[1] != "Time:" || !Number(timeLine[2], frameTime) ||
        frameTime < 0.0)
        return fail("no Frame Time: line");
    JointTracks tracks;
    // Makes an entry for each named joint up front, so a motion of zero frames still returns the
    // joints, with empty tracks.
    for (const BvhJoint& joint : joints)
        if (!joint.name.empty()) tracks[joint.name];
    size_t line = motionLine + 3;
    for (int f = 0; f < frames; ++f, ++line) {
        const std::vector<std::string> values = wordsOf(line);
        // The count must match exactly, which also keeps `v` below within the line. A blank line
        // among the frames counts as a frame with no values.
        if (values.size() != channelCount)
            return fail("frame " + std::to_string(f + 1) + " has " + std::to_string(values.size()) + " values for " +
                        std::to_string(channelCount) + " channels");
        // World rotation and position of each joint in this frame, under the same index as in
        // `joints`.
        std::vector<Matrix> turn(joints.size(), Identity());
        std::vector<Position> origin(joints.size());
        // Runs on across all joints, because a frame line lists the values joint after joint in
        // hierarchy order.
        size_t v = 0;
        for (size_t j = 0; j < joints.size(); ++j) {
            const BvhJoint& joint = joints[j];
            // Position channels add to the offset and do not replace it: an X offset of 5 with an
            // Xposition of 2 gives 7.
            Position translation = joint.offset;
            Matrix rotation = Identity();
            for (const std::string& channel : joint.channels) {
                double value = 0.0;
                if (!Number(values[v++], value)) return fail("frame " + std::to_string(f + 1) + " holds a non-number");
                const int axis = AxisOf(channel[0]);
                // The axis is the first letter of the channel and the rest tells position from
                // rotation. A rotation multiplies on the right, so the channels Zrotation,
                // Xrotation, Yrotation give Rz·Rx·Ry.
                if (channel.compare(1, std::string::npos, "position") == 0) translation[axis] += value;
                else rotation = Product(rotation, AxisRotation(axis, value));
            }
            if (joint.parent < 0) {
                origin[j] = translation;
                turn[j] = rotation;
            } else {
                // The joint's translation is expressed in its parent's axes, so the parent's turn
                // applies to it, while the joint's own rotation affects just its children.
                origin[j] = Sum(origin[joint.parent], Apply(turn[joint.parent], translation));
                turn[j] = Product(turn[joint.parent], rotation);
            }
            // End Sites are worked out like joints but have no name to record them under.
            if (!joint.name.empty()) tracks[joint.name].push_back(origin[j]);
        }
    }
    // Blank lines may follow the last frame; a line with words there means that the frame count is
    // wrong.
    for (; line < lines.size(); ++line)
        if (!wordsOf(line).empty()) return fail("more frame lines than Frames: says");
    return tracks;
}

// ---- ASF and AMC

namespace {

struct AsfBone {
    Position direction{};
    // In the file's own length unit; the conversion to centimetres happens when positions are
    // computed.
    double length = 0.0;
    // The bone's local frame. DOF values turn and shift the bone along these axes, not along those
    // of the world.
    Matrix axis = Identity();
    std::vector<std::string> dofs;  // lowercase
    std::vector<std::string> children;
    // Set by the bone data alone. Looking up a name in the map can create an entry, as happens for
    // the root and for a parent in the hierarchy, so being in the map does not prove that the bone
    // has data.
    bool declared = false;
};

// One limit pair "(min max)" as two words; "-inf" and "inf" stand for none.
bool LimitPair(const std::string& first, const std::string& second) {
    using namespace reader_text;
    // The words come from splitting at blanks, so "(-180 90)" arrives as "(-180" and "90)". Checks
    // the form and not that the first bound is the smaller.
    if (first.size() < 2 || second.size() < 2 || first.front() != '(' || second.back() != ')') return false;
    const auto bound = [](const std::string& text) {
        double v = 0.0;
        return text == "-inf" || text == "inf" || Number(text, v);
    };
    return bound(first.substr(1)) && bound(second.substr(0, second.size() - 1));
}

// The rotation of DOF values in their listed order (the first turning
// first) and the translation they give.
Matrix DofMotion(const std::vector<std::string>& dofs, const std::vector<double>& values, Position& translation) {
    // Each rotation goes on the left of those before it: "rx ry rz" gives Rz·Ry·Rx. Translations
    // are stored by axis, so their place in the list does not matter. The shorter list ends the
    // loop, so with no values at all the result is the identity and a zero translation, which is
    // how the rest pose and bones left out of a frame work.
    Matrix m = Identity();
    translation = {0, 0, 0};
    for (size_t i = 0; i < dofs.size() && i < values.size(); ++i) {
        const int axis = AxisOf(dofs[i][1]);
        if (dofs[i][0] == 'r') m = Product(AxisRotation(axis, values[i]), m);
        else if (dofs[i][0] == 't') translation[axis] = values[i];
    }
    return m;
}

bool DofName(const std::string& dof) {
    // Accepts "tx" to "tz" and "rx" to "rz" in lowercase. This ensures that DofMotion gets a valid
    // axis from the second letter.
    return dof.size() == 2 && (dof[0] == 'r' || dof[0] == 't') && AxisOf(dof[1]) >= 0 && std::islower(dof[1]);
}

}  // namespace

// Reads the ASF into bones, then the AMC into values per frame, and walks the bones from the root
// once for each frame. An empty `amc` asks for the rest pose as a single frame. Failure sets
// `error` and returns empty tracks.
JointTracks ReadAsfAmcPositions(const std::string& asf, const std::string& amc, std::string& error) {
    using namespace reader_text;
    const auto fail = [&error](const std::string& why) {
        error = why;
        return JointTracks();
    };
    // Keyed by name. The root has an entry here too, used for its list of children, while its
    // order, axis and position are kept in the variables below.
    std::map<std::string, AsfBone> bones;
    std::vector<std::string> rootOrder;
    std::string rootAxis;
    Position rootPosition{}, rootOrientation{};
    double lengthUnit = 0.0;
    bool degrees = false, hierarchyOpen = false, hierarchyClosed = false;
    std::string section, current;
    // Where the bone being read stands: the keyword its next line must start with.
    enum { eBegin, eId, eName, eDirection, eLength, eAxis, eDofOrEnd, eLimits, eEnd } expect = eBegin;
    // Number of limit pairs still to come for the current bone, one for each of its DOFs.
    size_t limitsLeft = 0;
    for (const std::string& line : Lines(asf)) {
        const std::vector<std::string> w = Words(line);
        if (w.empty()) {
            if (section == ":bonedata") return fail("a blank line in the bone data");
            continue;
        }
        if (w[0][0] == '#') continue;
        if (w[0][0] == ':') {
            // A new section may start between bones but not within one.
            if (section == ":bonedata" && expect != eBegin) return fail("bone " + current + " has no end");
            section = w[0];
            // These two may carry their value on the keyword's own line; other sections must have
            // the keyword alone.
            if (section == ":version" || section == ":name") continue;
            if (w.size() != 1) return fail(section + " holds more than its keyword");
            continue;
        }
        if (section == ":units") {
            if (w.size() != 2) return fail("units line \"" + line + "\"");
            if (w[0] == "length" && !Number(w[1], lengthUnit)) return fail("no length unit");
            // A unit other than "deg" leaves this false, and the file is refused once it has been
            // read.
            if (w[0] == "angle") degrees = w[1] == "deg";
        } else if (section == ":root") {
            if (w[0] == "order") {
                // Lowercased so that the root's order can be checked by DofName and used by
                // DofMotion in the same form as a bone's DOFs.
                for (size_t i = 1; i < w.size(); ++i) rootOrder.push_back(Lower(w[i]));
            } else if (w[0] == "axis" && w.size() == 2) {
                rootAxis = w[1];
            } else if ((w[0] == "position" || w[0] == "orientation") && w.size() == 4) {
                Position& p = w[0] == "position" ? rootPosition : rootOrientation;
                for (int i = 0; i < 3; ++i)
                    if (!Number(w[1 + i], p[i])) return fail(":root " + w[0] + " is not three numbers");
            } else {
                return fail(":root line \"" + line + "\"");
            }
        } else if (section == ":bonedata") {
            const auto want = [&](const char* keyword, size_t words) {
                return w[0] == keyword && w.size() == words;
            };
            // Each case accepts exactly one kind of line and sets what must follow, so a missing,
            // repeated or misplaced line fails where it occurs. The sole branch is after the axis,
            // where a bone has either a dof line with its limits or its end.
            switch (expect) {
                case eBegin:
                    if (!want("begin", 1)) return fail("no begin: \"" + line + "\"");
                    expect = eId;
                    break;
                case eId:
                    if (!want("id", 2)) return fail("no id after begin");
                    expect = eName;
                    break;
                case eName:
                    // The name "root" is refused because the hierarchy and the AMC use it for the
                    // skeleton's root.
                    if (!want("name", 2) || w[1] == "root") return fail("no name after id");
                    current = w[1];
                    if (bones[current].declared) return fail("bone " + current + " twice");
                    bones[current].declared = true;
                    expect = eDirection;
                    break;
                case eDirection:
                    if (!want("direction", 4)) return fail("no direction for " + current);
                    for (int i = 0; i < 3; ++i)
                        if (!Number(w[1 + i], bones[current].direction[i])) return fail("direction of " + current);
                    expect = eLength;
                    break;
                case eLength:
                    if (!want("length", 2) || !Number(w[1], bones[current].length)) return fail("no length for " + current);
                    expect = eAxis;
                    break;
                case eAxis: {
                    // The order is checked before OrderedRotation uses its letters as indices.
                    if (!want("axis", 5) || !AxisOrder(w[4])) return fail("axis of " + current + ": \"" + line + "\"");
                    Position angles{};
                    for (int i = 0; i < 3; ++i)
                        if (!Number(w[1 + i], angles[i])) return fail("axis of " + current);
                    bones[current].axis = OrderedRotation(w[4], angles);
                    expect = eDofOrEnd;
                    break;
                }
                case eDofOrEnd:
                    if (w[0] == "dof" && w.size() >= 2) {
                        for (size_t i = 1; i < w.size(); ++i) {
                            if (!DofName(w[i])) return fail("dof \"" + w[i] + "\" of " + current);
                            bones[current].dofs.push_back(w[i]);
                        }
                        limitsLeft = bones[current].dofs.size();
                        expect = eLimits;
                        break;
                    }
                    if (!want("end", 1)) return fail("no end for " + current + ": \"" + line + "\"");
                    expect = eBegin;
                    break;
                case eLimits: {
                    // The first pair shares its line with the keyword, and the others stand alone.
                    // With dofs rx ry rz the count goes from 3 to 0: the first line has three
                    // words and the next two lines have two each.
                    const bool first = limitsLeft == bones[current].dofs.size();
                    const size_t skip = first ? 1 : 0;
                    if ((first && w[0] != "limits") || w.size() != skip + 2 || !LimitPair(w[skip], w[skip + 1]))
                        return fail("limits of " + current + ": \"" + line + "\"");
                    if (--limitsLeft == 0) expect = eEnd;
                    break;
                }
                case eEnd:
                    if (!want("end", 1)) return fail("no end after the limits of " + current + ": \"" + line + "\"");
                    expect = eBegin;
                    break;
            }
        } else if (section == ":hierarchy") {
            if (w[0] == "begin" && w.size() == 1 && !hierarchyOpen) {
                hierarchyOpen = true;
            } else if (w[0] == "end" && w.size() == 1 && hierarchyOpen) {
                hierarchyClosed = true;
            } else if (hierarchyOpen && !hierarchyClosed && w.size() >= 2) {
                for (size_t i = 1; i < w.size(); ++i) {
                    // The children must already have data, so the bone data has to come before the
                    // hierarchy. The parent, w[0], is checked after the whole file is read,
                    // because it may be "root".
                    if (!bones.count(w[i]) || !bones[w[i]].declared) return fail("no bone " + w[i] + " in the hierarchy");
                    bones[w[0]].children.push_back(w[i]);
                }
            } else {
                return fail(":hierarchy line \"" + line + "\"");
            }
        }
    }
    if (lengthUnit <= 0.0 || !degrees) return fail("no length unit or angles not in degrees");
    if (!AxisOrder(rootAxis) || rootOrder.empty()) return fail("no :root axis or order");
    for (const std::string& dof : rootOrder)
        if (!DofName(dof)) return fail(":root order \"" + dof + "\"");
    if (!hierarchyClosed) return fail("no :hierarchy");
    // Each bone below the root once: the walk below ends.
    std::map<std::string, int> parents;
    // No bone gets a second parent and the root gets none. Two bones that name each other as
    // children pass this test, but the walk cannot reach them: a way in from the root would be a
    // second parent. Such bones get no track.
    for (const auto& [name, bone] : bones)
        for (const std::string& child : bone.children)
            if (++parents[child] > 1 || child == "root") return fail(child + " has two parents");
    for (const auto& [name, bone] : bones)
        if (name != "root" && !bone.declared) return fail("the hierarchy names " + name + ", which has no data");
    // The file's lengths are inches once divided by the unit, and an inch is 2.54 cm. With a unit
    // of 0.45, a length of 10 becomes about 56.4 cm.
    const double toCentimetres = 2.54 / lengthUnit;
    const Matrix rootAxisMatrix = OrderedRotation(rootAxis, rootOrientation);

    // The AMC's frames: bone name -> DOF values; none for the rest pose.
    std::vector<std::map<std::string, std::vector<double>>> frames;
    if (amc.empty()) {
        // One frame without values: DofMotion then finds nothing to apply to any bone, which
        // leaves the rest pose.
        frames.emplace_back();
    } else {
        bool fullySpecified = false, inDegrees = false;
        for (const std::string& line : Lines(amc)) {
            const std::vector<std::string> w = Words(line);
            if (w.empty() || w[0][0] == '#') continue;
            if (w[0][0] == ':') {
                // Header lines must come before the first frame number.
                if (!frames.empty()) return fail("a header line among the frames");
                fullySpecified = fullySpecified || w[0] == ":FULLY-SPECIFIED";
                inDegrees = inDegrees || w[0] == ":DEGREES";
                continue;
            }
            int number = 0;
            if (w.size() == 1 && Integer(w[0], number)) {
                // Frames must be numbered 1, 2, 3 and so on without gaps, so a frame's index is
                // its number less one.
                if (number != static_cast<int>(frames.size()) + 1) return fail("frame " + w[0] + " out of order");
                frames.emplace_back();
                continue;
            }
            if (frames.empty()) return fail("values before the first frame number");
            const std::vector<std::string>* dofs = nullptr;
            if (w[0] == "root") dofs = &rootOrder;
            else if (bones.count(w[0]) && bones[w[0]].declared) dofs = &bones[w[0]].dofs;
            // A bone without DOFs has no values to give and may not be named in a frame.
            if (!dofs || dofs->empty()) return fail("frame " + std::to_string(frames.size()) + " names " + w[0]);
            if (w.size() != dofs->size() + 1) return fail(w[0] + " has not one value per DOF");
            std::vector<double>& values = frames.back()[w[0]];
            // An empty list means the name is new in this frame, since each line accepted here
            // stores at least one value.
            if (!values.empty()) return fail(w[0] + " twice in a frame");
            for (size_t i = 1; i < w.size(); ++i) {
                double v = 0.0;
                if (!Number(w[i], v)) return fail(w[0] + " holds a non-number");
                values.push_back(v);
            }
        }
        if (!fullySpecified || !inDegrees) return fail("the AMC is not fully specified in degrees");
    }

    JointTracks tracks;
    for (auto& values : frames) {
        Position translation{};
        // Changes into the root's axis frame, applies the DOF rotation there and changes back.
        // With no rotation values the two axis matrices cancel, so the root's orientation alone
        // does not turn the skeleton.
        const Matrix rootTurn = Product(rootAxisMatrix, Product(DofMotion(rootOrder, values["root"], translation),
                                                                Transposed(rootAxisMatrix)));
        const Position rootAt = Sum(Scaled(rootPosition, toCentimetres), Scaled(translation, toCentimetres));
        tracks["root"].push_back(rootAt);
        // A bone still to be placed: where its parent ends, which is where it starts, and the turn
        // its parent has in the world.
        struct Pending {
            std::string name;
            Position parentEnd;
            Matrix parentTurn;
        };
        std::vector<Pending> pending;
        // Pushed in reverse, so that the stack gives the children back in the order the file lists
        // them.
        for (auto it = bones["root"].children.rbegin(); it != bones["root"].children.rend(); ++it)
            pending.push_back({*it, rootAt, rootTurn});
        while (!pending.empty()) {
            // Copied because pop_back destroys the element.
            const Pending p = pending.back();
            pending.pop_back();
            const AsfBone& bone = bones[p.name];
            Position t{};
            const Matrix m = DofMotion(bone.dofs, values[p.name], t);
            // The DOF rotation acts in the bone's own axis frame: the transpose goes into that
            // frame, m turns there, and the axis comes back out, all under the parent's turn.
            // Without values this reduces to the parent's turn.
            const Matrix turn = Product(p.parentTurn, Product(bone.axis, Product(m, Transposed(bone.axis))));
            // A bone's own translation is given in its axis frame, so it passes through the bone's
            // axis and then the parent's turn before it shifts the start.
            const Position start =
                Sum(p.parentEnd, Apply(p.parentTurn, Apply(bone.axis, Scaled(t, toCentimetres))));
            // A track holds where the bone starts, not where it ends; the end is passed on as the
            // start of its children.
            tracks[p.name].push_back(start);
            // The direction needs no bone axis of its own, since `turn` already comes back out of
            // that frame. A bone of length 2 with a unit of 0.45 reaches about 11.3 cm if its
            // direction has length one.
            const Position end = Sum(start, Apply(turn, Scaled(bone.direction, bone.length * toCentimetres)));
            for (auto it = bone.children.rbegin(); it != bone.children.rend(); ++it) pending.push_back({*it, end, turn});
        }
    }
    return tracks;
}

// ---- HTR

namespace {

struct HtrSegment {
    // Empty for a segment whose parent is GLOBAL, which places it directly in the world.
    std::string parent;
    Position baseTranslation{};
    Position baseAngles{};
    // Keeps a segment from having two base positions, or none.
    bool hasBase = false;
    // Grow together, one entry per frame, with frame 1 at index 0.
    std::vector<Position> translations, angles;
};

}  // namespace

// Collects the sections first and checks the header's counts and units against them afterwards, so
// positions are computed from complete data. A failure sets `error`, returns empty tracks and
// leaves `basePose` untouched, because that is filled after the last check.
JointTracks ReadHtrPositions(const std::string& text, std::string& error, std::map<std::string, Position>* basePose) {
    using namespace reader_text;
    const auto fail = [&error](const std::string& why) {
        error = why;
        return JointTracks();
    };
    std::map<std::string, HtrSegment> segments;
    // The segments in file order. The map sorts them by name, which would not keep parents ahead
    // of their children.
    std::vector<std::string> order;
    std::map<std::string, std::string> header;
    std::string section;
    bool ended = false;
    for (const std::string& line : Lines(text)) {
        // Tested before comments and blank lines are skipped, so those are refused here too.
        if (ended) return fail("text after [EndOfFile]");
        const std::vector<std::string> w = Words(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0].front() == '[') {
            if (w.size() != 1 || w[0].back() != ']') return fail("section line \"" + line + "\"");
            section = w[0].substr(1, w[0].size() - 2);
            ended = section == "EndOfFile";
            // Other section names must be segments already listed, so the hierarchy has to come
            // before the motion sections.
            if (section != "Header" && section != "SegmentNames&Hierarchy" && section != "BasePosition" && !ended &&
                !segments.count(section))
                return fail("a section of no segment: [" + section + "]");
            continue;
        }
        if (section == "Header") {
            if (w.size() != 2) return fail("header line \"" + line + "\"");
            header[w[0]] = w[1];
        } else if (section == "SegmentNames&Hierarchy") {
            if (w.size() != 2 || segments.count(w[0])) return fail("hierarchy line \"" + line + "\"");
            // This rule lets `pose` go through the segments once, and it also rules out a segment
            // that is its own ancestor.
            if (w[1] != "GLOBAL" && !segments.count(w[1])) return fail(w[0] + "'s parent comes after it");
            segments[w[0]].parent = w[1] == "GLOBAL" ? "" : w[1];
            order.push_back(w[0]);
        } else if (section == "BasePosition") {
            // Three translations, three angles and a seventh number, which must be readable but is
            // not kept.
            double v[7];
            if (w.size() != 8 || !segments.count(w[0]) || segments[w[0]].hasBase)
                return fail("base position \"" + line + "\"");
            for (int i = 0; i < 7; ++i)
                if (!Number(w[1 + i], v[i])) return fail("base position \"" + line + "\"");
            HtrSegment& s = segments[w[0]];
            s.baseTranslation = {v[0], v[1], v[2]};
            s.baseAngles = {v[3], v[4], v[5]};
            s.hasBase = true;
        } else if (segments.count(section)) {
            HtrSegment& s = segments[section];
            double v[7];
            int frame = 0;
            if (w.size() != 8 || !Integer(w[0], frame)) return fail("frame line \"" + line + "\" in " + section);
            for (int i = 0; i < 7; ++i)
                if (!Number(w[1 + i], v[i])) return fail("frame line \"" + line + "\" in " + section);
            // Each segment counts its own frames from 1 without gaps, which ties the index in its
            // lists to the frame number.
            if (frame != static_cast<int>(s.translations.size()) + 1) return fail("frames of " + section + " out of order");
            s.translations.push_back({v[0], v[1], v[2]});
            s.angles.push_back({v[3], v[4], v[5]});
        } else {
            return fail("a line outside any section: \"" + line + "\"");
        }
    }
    if (!ended) return fail("no [EndOfFile]");
    // A missing key reads as empty text and so fails the comparisons below like a wrong value.
    const auto value = [&header](const char* key) { return header.count(key) ? header[key] : std::string(); };
    int frames = 0, declared = 0;
    if (value("FileType") != "HTR" || value("DataType") != "HTRS" || !Integer(value("NumFrames"), frames) ||
        !Integer(value("NumSegments"), declared) || declared != static_cast<int>(order.size()) || frames < 0)
        return fail("the header's type or counts");
    const std::string rotationOrder = value("EulerRotationOrder");
    // Checked before `pose` uses the letters as axis indices.
    if (!AxisOrder(rotationOrder) || value("RotationUnits") != "Degrees") return fail("the header's rotations");
    double scale = 0.0;
    if (!Number(value("ScaleFactor"), scale) || scale <= 0.0) return fail("no ScaleFactor");
    const std::map<std::string, double> units = {{"mm", 0.1}, {"cm", 1.0}, {"m", 100.0}};
    if (!units.count(value("CalibrationUnits"))) return fail("CalibrationUnits " + value("CalibrationUnits"));
    // Unit and scale factor combine into one factor: millimetres with a ScaleFactor of 2 give 0.1
    // × 2 = 0.2 cm per file unit.
    const double toCentimetres = units.at(value("CalibrationUnits")) * scale;
    for (const std::string& name : order) {
        const HtrSegment& s = segments[name];
        if (!s.hasBase) return fail(name + " has no base position");
        // With this, each frame number below `frames` is a valid index into the lists of each
        // segment, as `pose` needs.
        if (s.translations.size() != static_cast<size_t>(frames)) return fail(name + " has not NumFrames frames");
    }
    // Parents come before their children in the hierarchy section.
    const auto pose = [&](int frame, std::map<std::string, Position>& at) {
        // World rotations for this pose, which the children read after their parent has been
        // entered.
        std::map<std::string, Matrix> turn;
        for (const std::string& name : order) {
            const HtrSegment& s = segments[name];
            Position local = s.baseTranslation;
            Matrix rotation = ProductRotation(rotationOrder, s.baseAngles);
            // A negative frame asks for the base pose alone. Otherwise the frame's values come on
            // top of the base: translations add up, and the frame's rotation multiplies on the
            // right, so it turns about the axes the base has already set.
            if (frame >= 0) {
                local = Sum(local, s.translations[frame]);
                rotation = Product(rotation, ProductRotation(rotationOrder, s.angles[frame]));
            }
            // Scaled after the sum, because the base and the frame's translation are both in file
            // units.
            local = Scaled(local, toCentimetres);
            if (s.parent.empty()) {
                at[name] = local;
                turn[name] = rotation;
            } else {
                // The translation is in the parent's axes, so the parent's turn carries it into
                // the world. A segment's own rotation moves its children but not itself.
                at[name] = Sum(at[s.parent], Apply(turn[s.parent], local));
                turn[name] = Product(turn[s.parent], rotation);
            }
        }
    };
    if (basePose) {
        // Cleared so that names from an earlier reading do not remain among the results.
        basePose->clear();
        pose(-1, *basePose);
    }
    JointTracks tracks;
    // Gives each segment a track even when the file has no frames.
    for (const std::string& name : order) tracks[name];
    for (int f = 0; f < frames; ++f) {
        std::map<std::string, Position> at;
        pose(f, at);
        for (const auto& [name, position] : at) tracks[name].push_back(position);
    }
    return tracks;
}

}  // namespace orvan::testing
