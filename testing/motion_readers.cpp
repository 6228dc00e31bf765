/*
 * Turns motion-capture text into tracks of positions, keyed by joint or marker name with one entry
 * per frame. The BVH, ASF/AMC and HTR readers first gather a hierarchy, then walk it from parent
 * to child for each frame, composing transforms with the small matrix helpers; the TRC and AOA
 * readers check a header and take the positions as they stand. The text is cut up by `Tokens`,
 * `Lines` and `Fields`, which differ in whether empty pieces survive. The readers keep nothing
 * between calls. They write `error` only when something is wrong and do not clear it, so a caller
 * has to pass in an empty string.
 */
#include "testing/motion_readers.h"

#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace orvan::testing {
namespace {

// Column-vector 3 x 3 rotations: v' = M v.
using Matrix = std::array<std::array<double, 3>, 3>;

Matrix Identity() { return Matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

// With column vectors the right-hand factor acts first: Product(a, b) turns a point by `b`, then
// by `a`. The readers choose the order of rotations purely by which side they multiply on.
Matrix Product(const Matrix& a, const Matrix& b) {
    // Has to start at zero, because the loop below adds into each cell.
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
    return m;
}

// For a rotation matrix the transpose is also the inverse, which is how the ASF reader uses it.
Matrix Transposed(const Matrix& a) {
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a[c][r];
    return m;
}

Position Apply(const Matrix& m, const Position& v) {
    Position out{};
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

Position Sum(const Position& a, const Position& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Rotation by `degrees` about axis 0 (X), 1 (Y) or 2 (Z), right-handed.
Matrix AxisRotation(int axis, double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    Matrix m = Identity();
    // The two other axes in cyclic order, which keeps the sign of the sine right for each axis.
    // For Z (2) they are 0 and 1, so 90 degrees takes +X to +Y; for Y (1) they are 2 and 0, so 90
    // degrees takes +Z to +X.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i][i] = c;
    m[i][j] = -s;
    m[j][i] = s;
    m[j][j] = c;
    return m;
}

// Runs of separators count as one and no empty token comes out, so a missing value shifts the
// later ones to the left. Where empty columns carry meaning, `Fields` is used instead.
std::vector<std::string> Tokens(const std::string& line, const char* separators) {
    std::vector<std::string> out;
    std::string token;
    for (char ch : line) {
        if (std::string(separators).find(ch) != std::string::npos) {
            if (!token.empty()) out.push_back(token);
            token.clear();
        } else {
            token += ch;
        }
    }
    // The last token has no separator after it when the text ends right there.
    if (!token.empty()) out.push_back(token);
    return out;
}

// ---- BVH

struct BvhJoint {
    std::string name;
    // In the parent's axes.
    Position offset{};
    // In file order, which is also the order in which a frame lists the values.
    std::vector<std::string> channels;
    std::vector<int> children;
    // An End Site has no name and gets no track, but it still takes an index in the joint list.
    bool endSite = false;
};

}  // namespace

// Treats the whole file as one stream of words, so line breaks carry no meaning. The hierarchy is
// flattened into a list in file order, and the frame values are then taken from the same cursor,
// joint by joint and channel by channel.
JointTracks ReadBvhPositions(const std::string& text, std::string& error) {
    std::vector<std::string> words = Tokens(text, " \t\r\n");
    size_t at = 0;
    // Past the end this yields an empty string, so a file cut short fails the next keyword
    // comparison instead of reading outside `words`.
    auto next = [&]() -> std::string { return at < words.size() ? words[at++] : std::string(); };
    std::vector<BvhJoint> joints;
    // Indices of the joints whose braces are open; the top one owns the OFFSET and CHANNELS words
    // being read and becomes the parent of the next joint.
    std::vector<int> stack;
    int parentOfNew = -1;
    std::vector<int> parents;
    if (next() != "HIERARCHY") {
        error = "no HIERARCHY";
        return {};
    }
    while (at < words.size()) {
        std::string word = next();
        if (word == "ROOT" || word == "JOINT" || word == "End") {
            BvhJoint joint;
            if (word == "End") {
                joint.endSite = true;
                next();  // "Site"
            } else {
                joint.name = next();
            }
            parentOfNew = stack.empty() ? -1 : stack.back();
            // The new joint is not in the list yet, so the current size is the index it is about
            // to get.
            if (parentOfNew >= 0) joints[parentOfNew].children.push_back(static_cast<int>(joints.size()));
            parents.push_back(parentOfNew);
            joints.push_back(joint);
            if (next() != "{") {
                error = "no brace after " + word;
                return {};
            }
            stack.push_back(static_cast<int>(joints.size()) - 1);
        } else if (word == "OFFSET") {
            for (double& v : joints[stack.back()].offset) v = std::strtod(next().c_str(), nullptr);
        } else if (word == "CHANNELS") {
            const int n = std::atoi(next().c_str());
            for (int i = 0; i < n; ++i) joints[stack.back()].channels.push_back(next());
        } else if (word == "}") {
            stack.pop_back();
        } else if (word == "MOTION") {
            break;
        } else {
            error = "unexpected " + word;
            return {};
        }
    }
    if (next() != "Frames:") {
        error = "no Frames:";
        return {};
    }
    const int frames = std::atoi(next().c_str());
    if (next() != "Frame" || next() != "Time:") {
        error = "no Frame Time:";
        return {};
    }
    // Skips the frame time; the cursor now stands on the first channel value of the first frame.
    next();
    JointTracks tracks;
    for (int f = 0; f < frames; ++f) {
        // Both arrays hold the current frame's world transforms, indexed like `joints`. A parent
        // is listed before its children, so its entry is already filled in when a child reads it.
        std::vector<Matrix> rotation(joints.size(), Identity());
        std::vector<Position> position(joints.size());
        for (size_t j = 0; j < joints.size(); ++j) {
            const BvhJoint& joint = joints[j];
            Position local = joint.offset;
            Matrix turn = Identity();
            for (const std::string& channel : joint.channels) {
                if (at >= words.size()) {
                    error = "short frame";
                    return {};
                }
                const double value = std::strtod(next().c_str(), nullptr);
                // The channel's first letter gives the axis: "Yrotation" gives 'Y' - 'X' = 1.
                const int axis = channel[0] - 'X';
                if (channel.find("position") != std::string::npos) local[axis] = value;
                else turn = Product(turn, AxisRotation(axis, value));
            }
            if (parents[j] < 0) {
                position[j] = local;
                rotation[j] = turn;
            } else {
                // The parent's rotation turns the local offset before it is added. With the parent
                // at (0, 100, 0) turned 90 degrees about Z, a local (10, 0, 0) lands at (0, 110,
                // 0).
                position[j] = Sum(position[parents[j]], Apply(rotation[parents[j]], local));
                rotation[j] = Product(rotation[parents[j]], turn);
            }
            if (!joint.endSite) tracks[joint.name].push_back(position[j]);
        }
    }
    // A frame uses one word per channel, so joints with 6 and 3 channels over 10 frames must use
    // exactly 90 words and leave the cursor at the end.
    if (at != words.size()) error = "values left over";
    return tracks;
}

namespace {

// ---- ASF and AMC

struct AsfBone {
    std::string name;
    Position direction{};
    // In the file's own units; scaled to centimetres only when a frame is computed.
    double length = 0.0;
    Matrix axis = Identity();
    // The values on the bone's AMC line are matched to these by position.
    std::vector<std::string> dofs;
    std::vector<std::string> children;
};

// Rotations applied in the order the DOF tokens list them.
Matrix DofRotation(const std::vector<std::string>& dofs, const std::vector<double>& values, Position* translation) {
    Matrix m = Identity();
    // Stops at the shorter list, so DOFs without a value count as zero; a bone with no values at
    // all gets the identity.
    for (size_t i = 0; i < dofs.size() && i < values.size(); ++i) {
        const std::string& dof = dofs[i];
        // A token such as "ry" splits into its kind, 'r', and its axis, 'y' - 'x' = 1.
        const int axis = dof[1] - 'x';
        // Multiplies on the left, the reverse of the BVH reader: "rx ry rz" builds Rz·Ry·Rx, so
        // the first token acts first.
        if (dof[0] == 'r') m = Product(AxisRotation(axis, values[i]), m);
        else if (translation) (*translation)[axis] = values[i];
    }
    return m;
}

}  // namespace

// Reads the skeleton into `bones` section by section, then collects the motion one frame at a time
// and has `flush` turn each finished frame into positions.
JointTracks ReadAsfAmcPositions(const std::string& asf, const std::string& amc, std::string& error) {
    std::map<std::string, AsfBone> bones;
    std::vector<std::string> rootOrder;
    double lengthUnit = 1.0;
    std::istringstream in(asf);
    std::string line, section;
    AsfBone* current = nullptr;
    while (std::getline(in, line)) {
        // Commas and parentheses count as separators, so a bracketed pair splits into plain words.
        std::vector<std::string> t = Tokens(line, " \t,()\r");
        if (t.empty() || t[0][0] == '#') continue;
        if (t[0][0] == ':') {
            section = t[0];
            continue;
        }
        if (section == ":units" && t[0] == "length" && t.size() > 1) lengthUnit = std::strtod(t[1].c_str(), nullptr);
        if (section == ":root" && t[0] == "order") rootOrder.assign(t.begin() + 1, t.end());
        if (section == ":bonedata") {
            if (t[0] == "begin") {
                // Until the next "name" line there is no current bone, so properties standing
                // before the name are skipped.
                current = nullptr;
            } else if (t[0] == "name" && t.size() > 1) {
                // Stays valid while more bones are added, since a std::map does not move its
                // elements.
                current = &bones[t[1]];
                current->name = t[1];
            } else if (current && t[0] == "direction" && t.size() > 3) {
                for (int i = 0; i < 3; ++i) current->direction[i] = std::strtod(t[1 + i].c_str(), nullptr);
            } else if (current && t[0] == "length" && t.size() > 1) {
                current->length = std::strtod(t[1].c_str(), nullptr);
            } else if (current && t[0] == "axis" && t.size() > 4) {
                // "xyz": X applied first.
                Matrix m = Identity();
                for (int i = 0; i < 3; ++i)
                    m = Product(AxisRotation(t[4][i] - 'x', std::strtod(t[1 + (t[4][i] - 'x')].c_str(), nullptr)), m);
                current->axis = m;
            } else if (current && t[0] == "dof") {
                current->dofs.assign(t.begin() + 1, t.end());
            }
        }
        // The first word is the parent and the rest are its children. The line for "root" makes an
        // entry in `bones` as well, and the walk starts from it.
        if (section == ":hierarchy" && t[0] != "begin" && t[0] != "end") bones[t[0]].children.assign(t.begin() + 1, t.end());
    }
    // One file unit in centimetres: with "length 0.45" it is 2.54 / 0.45, about 5.64, so a bone of
    // length 2 spans about 11.29 cm.
    const double toCentimetres = 2.54 / lengthUnit;
    JointTracks tracks;
    std::istringstream motion(amc);
    std::map<std::string, std::vector<double>> values;
    // Computes one frame from the collected `values` and empties them for the next. The joint
    // tracks stay in step because each walk adds one entry to every bone it visits.
    auto flush = [&]() {
        if (values.empty()) return;
        const std::vector<double>& rootValues = values["root"];
        Position rootPosition{};
        const Matrix rootTurn = DofRotation(rootOrder, rootValues, &rootPosition);
        // The root's translation is in file units, like the bone lengths, and needs the same
        // scale.
        for (double& v : rootPosition) v *= toCentimetres;
        tracks["root"].push_back(rootPosition);
        struct Walk {
            std::map<std::string, AsfBone>& bones;
            std::map<std::string, std::vector<double>>& values;
            JointTracks& tracks;
            double scale;
            void Visit(const std::string& name, const Position& start, const Matrix& parentTurn) {
                const AsfBone& bone = bones[name];
                // A bone the frame does not mention gets an empty value list here, and so no
                // rotation of its own.
                const Matrix m = DofRotation(bone.dofs, values[name], nullptr);
                // The DOF rotation happens in the bone's own axes: into them, turn, and back out.
                // With all DOFs at zero the bracket collapses to the identity and the bone simply
                // follows its parent.
                const Matrix turn = Product(parentTurn, Product(bone.axis, Product(m, Transposed(bone.axis))));
                tracks[name].push_back(start);
                Position vector{};
                for (int i = 0; i < 3; ++i) vector[i] = bone.direction[i] * bone.length * scale;
                const Position end = Sum(start, Apply(turn, vector));
                // Children start where this bone ends and inherit its full rotation.
                for (const std::string& child : bone.children) Visit(child, end, turn);
            }
        } walk{bones, values, tracks, toCentimetres};
        for (const std::string& child : bones["root"].children) walk.Visit(child, rootPosition, rootTurn);
        values.clear();
    };
    bool inFrames = false;
    while (std::getline(motion, line)) {
        std::vector<std::string> t = Tokens(line, " \t\r");
        if (t.empty() || t[0][0] == ':' || t[0][0] == '#') continue;
        // A line holding a single number opens a new frame; bone lines start with a name.
        if (t.size() == 1 && std::isdigit(static_cast<unsigned char>(t[0][0]))) {
            // The number line of the next frame is what completes the previous one, so there is
            // nothing to compute at the first.
            if (inFrames) flush();
            inFrames = true;
            continue;
        }
        std::vector<double>& v = values[t[0]];
        for (size_t i = 1; i < t.size(); ++i) v.push_back(std::strtod(t[i].c_str(), nullptr));
    }
    // The last frame has no number line after it to trigger this.
    if (inFrames) flush();
    if (bones.empty()) error = "no bones";
    return tracks;
}

// ---- Helpers of the HTR, TRC, AOA and MCD readers

namespace {

// A final newline adds no extra empty line, which the exact line counts of the TRC and AOA readers
// rely on. A carriage return stays part of its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The tab-separated fields of a line, empty ones kept.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char ch : line) {
        if (ch == '\t')
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

// Accepts a text only if all of it is one finite number: "1.5x", "nan", an empty text and a value
// overflowing to infinity are refused. A trailing space or carriage return also fails, since
// parsing must end at the end of the string.
bool Number(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

}  // namespace

// ---- HTR

namespace {

// Angles (x, y, z) in degrees, X turning first: Rz Ry Rx.
Matrix EulerXyz(const Position& degrees) {
    return Product(AxisRotation(2, degrees[2]), Product(AxisRotation(1, degrees[1]), AxisRotation(0, degrees[0])));
}

struct HtrSegment {
    // Empty for a segment directly under GLOBAL.
    std::string parent;
    Position baseTranslation{};
    Matrix baseRotation = Identity();
    // Entry f belongs to frame number f + 1.
    std::vector<Position> translations, rotations;
};

}  // namespace

// Collects the whole file first, with each line read according to the section it stands in, and
// composes positions only after [EndOfFile] and the header counts have been checked.
JointTracks ReadHtrPositions(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::map<std::string, HtrSegment> segments;
    std::vector<std::string> order;
    std::string section;
    int frames = -1, declaredSegments = -1;
    bool ended = false;
    const auto fail = [&error](const std::string& why) {
        error = why;
        return JointTracks();
    };
    for (std::string line; std::getline(in, line);) {
        // Even an empty line after the end marker is refused; a newline closing the marker's own
        // line is fine.
        if (ended) return fail("text after [EndOfFile]");
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> t = Tokens(line, " \t\r");
        if (t.empty()) continue;
        if (t[0].front() == '[') {
            section = t[0];
            if (section == "[EndOfFile]") ended = true;
            continue;
        }
        if (section == "[Header]") {
            if (t.size() >= 2 && t[0] == "NumFrames") frames = std::atoi(t[1].c_str());
            if (t.size() >= 2 && t[0] == "NumSegments") declaredSegments = std::atoi(t[1].c_str());
            continue;
        }
        if (section == "[SegmentNames&Hierarchy]") {
            if (t.size() != 2) return fail("hierarchy line \"" + line + "\"");
            segments[t[0]].parent = t[1] == "GLOBAL" ? "" : t[1];
            order.push_back(t[0]);
            continue;
        }
        // What remains are base position and frame lines: a segment name or frame number, then
        // only numbers.
        std::vector<double> v;
        for (size_t i = 1; i < t.size(); ++i) {
            double value = 0.0;
            if (!Number(t[i], value)) return fail("no number in \"" + line + "\"");
            v.push_back(value);
        }
        if (section == "[BasePosition]") {
            // Seven numbers are required: three for the translation, three angles, and a last one
            // that must be a number but does not enter the result.
            if (!segments.count(t[0]) || v.size() != 7) return fail("base position \"" + line + "\"");
            segments[t[0]].baseTranslation = {v[0], v[1], v[2]};
            segments[t[0]].baseRotation = EulerXyz({v[3], v[4], v[5]});
            continue;
        }
        // Any other section is a segment's own block, named in brackets: "[hips]" has 6
        // characters, and the 4 from index 1 give "hips".
        const std::string name = section.size() > 2 ? section.substr(1, section.size() - 2) : "";
        if (!segments.count(name) || v.size() != 7) return fail("frame line \"" + line + "\" in " + section);
        HtrSegment& segment = segments[name];
        // Frame numbers must run from 1 without gaps: with two frames stored, the next line has to
        // say 3.
        if (std::atoi(t[0].c_str()) != static_cast<int>(segment.translations.size()) + 1)
            return fail("frames of " + name + " out of order");
        segment.translations.push_back({v[0], v[1], v[2]});
        segment.rotations.push_back({v[3], v[4], v[5]});
    }
    if (!ended) return fail("no [EndOfFile]");
    // Both counts start at -1, so a header lacking either of them fails here too.
    if (frames < 0 || declaredSegments != static_cast<int>(order.size())) return fail("header counts");
    JointTracks tracks;
    for (int f = 0; f < frames; ++f) {
        // Parents come before their children in the hierarchy section.
        std::map<std::string, std::pair<Matrix, Position>> global;
        for (const std::string& name : order) {
            const HtrSegment& segment = segments[name];
            // Checked before the lists are indexed by frame below.
            if (segment.translations.size() != static_cast<size_t>(frames))
                return fail(name + " has not NumFrames frames");
            Matrix turn = Identity();
            Position at{};
            if (!segment.parent.empty()) {
                if (!global.count(segment.parent)) return fail(name + "'s parent comes after it");
                turn = global[segment.parent].first;
                at = global[segment.parent].second;
            }
            const Position local = Sum(segment.baseTranslation, segment.translations[f]);
            at = Sum(at, Apply(turn, local));
            // Must follow the line above: a segment's origin is placed by its parent's rotation
            // alone, and its own rotation affects only its children.
            turn = Product(turn, Product(segment.baseRotation, EulerXyz(segment.rotations[f])));
            global[name] = {turn, at};
            tracks[name].push_back(at);
        }
    }
    return tracks;
}

// ---- TRC, AOA and MCD

MarkerTracks ReadTrcMarkers(const std::string& text, std::string& error) {
    const std::vector<std::string> lines = Lines(text);
    const auto fail = [&error](const std::string& why) {
        error = why;
        return MarkerTracks();
    };
    // The six lines are the five header lines and the empty one, all indexed below without further
    // checks.
    if (lines.size() < 6 || lines[0].rfind("PathFileType\t", 0) != 0) return fail("no TRC header");
    const std::vector<std::string> keys = Fields(lines[1]), values = Fields(lines[2]);
    int frames = -1, markers = -1;
    // The second line names the columns and the third holds their values, so the counts are found
    // by column name, wherever they stand.
    for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        if (keys[i] == "NumFrames") frames = std::atoi(values[i].c_str());
        if (keys[i] == "NumMarkers") markers = std::atoi(values[i].c_str());
    }
    if (frames < 0 || markers < 0) return fail("no NumFrames or NumMarkers");
    // Names stand every third field from the third on.
    const std::vector<std::string> names = Fields(lines[3]);
    if (names.size() < 2 || names[0] != "Frame#" || names[1] != "Time") return fail("no Frame# Time line");
    MarkerTracks tracks;
    std::vector<std::string> order;
    for (int m = 0; m < markers; ++m) {
        // Marker 0 has its name in field 2, marker 1 in field 5; the two fields between belong to
        // the same marker's other coordinates.
        const size_t at = 2 + 3 * static_cast<size_t>(m);
        if (at >= names.size() || names[at].empty()) return fail("marker " + std::to_string(m + 1) + " has no name");
        order.push_back(names[at]);
        // Creates the track even if no frame follows, so a file with zero frames still reports its
        // markers.
        tracks[names[at]];
    }
    if (!lines[5].empty()) return fail("no empty line before the frames");
    if (lines.size() != 6 + static_cast<size_t>(frames)) return fail("not NumFrames rows");
    for (int f = 0; f < frames; ++f) {
        std::string row = lines[6 + f];
        // One trailing space would otherwise stick to the last field and make it neither empty nor
        // a number.
        if (!row.empty() && row.back() == ' ') row.pop_back();
        const std::vector<std::string> fields = Fields(row);
        // With 2 markers a row has 2 + 3 · 2 = 8 fields. Missing values still count, as `Fields`
        // keeps empty ones.
        if (fields.size() != 2 + 3 * static_cast<size_t>(markers) || std::atoi(fields[0].c_str()) != f + 1)
            return fail("row " + std::to_string(f + 1) + " is not a frame of every marker");
        for (int m = 0; m < markers; ++m) {
            Position p{};
            bool empty = true, whole = true;
            for (int c = 0; c < 3; ++c) {
                const std::string& field = fields[2 + 3 * m + c];
                empty = empty && field.empty();
                // `Number` stands first so that each coordinate is parsed even after one has
                // failed.
                whole = Number(field, p[c]) && whole;
            }
            // Only a marker with all three fields empty is missing; one or two empty fields are an
            // error. Since `Number` refuses "nan", a NaN in a track can only come from here.
            if (empty) p = {NAN, NAN, NAN};
            else if (!whole) return fail("row " + std::to_string(f + 1) + " holds a field that is no number");
            tracks[order[m]].push_back(p);
        }
    }
    return tracks;
}

// Takes positions line by line after a single header line. With zero frames the result is empty,
// without even the marker names. The names are text keys in a sorted map, so iterating gives "10"
// before "2".
MarkerTracks ReadAoaMarkers(const std::string& text, std::string& error) {
    const std::vector<std::string> lines = Lines(text);
    int frames = -1, markers = -1;
    double rate = 0.0;
    if (lines.empty() ||
        std::sscanf(lines[0].c_str(), "frames = %d markers = %d Hz = %lf", &frames, &markers, &rate) != 3 ||
        frames < 0 || markers < 0) {
        error = "no header line";
        return MarkerTracks();
    }
    // The product is formed in size_t, so large header counts do not overflow an int here.
    if (lines.size() != 1 + static_cast<size_t>(frames) * static_cast<size_t>(markers)) {
        error = "not frames times markers lines";
        return MarkerTracks();
    }
    MarkerTracks tracks;
    for (int f = 0; f < frames; ++f)
        for (int m = 0; m < markers; ++m) {
            // Frames follow one another in blocks of `markers` lines: with 3 markers, frame index
            // 2 and marker index 1 give 1 + 2 · 3 + 1 = 8, the ninth line, which the error message
            // below reports as 9.
            const std::vector<std::string> words = Tokens(lines[1 + static_cast<size_t>(f) * markers + m], " ");
            Position p{};
            if (words.size() != 3 || !Number(words[0], p[0]) || !Number(words[1], p[1]) || !Number(words[2], p[2])) {
                error = "line " + std::to_string(2 + f * markers + m) + " is not three numbers";
                return MarkerTracks();
            }
            tracks[std::to_string(m + 1)].push_back(p);
        }
    return tracks;
}

}  // namespace orvan::testing
