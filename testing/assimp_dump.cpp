/*
 * Turns the text of a dump into node positions in two passes. The first walks the tags from left
 * to right and collects the node tree with its matrices and, for the first animation, the keys of
 * each channel; one stack of open elements checks the nesting, another of open nodes supplies
 * parents. The second builds a local matrix per node and frame, multiplies it onto the parent's
 * global matrix and records the translation. Nodes and channels meet by name. A failed check in
 * either pass returns empty tracks with the reason in `error`.
 */
#include "testing/assimp_dump.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace orvan::testing {
namespace {

// Row-major 4 x 4, column vectors: the translation is the last column.
using Matrix4 = std::array<double, 16>;

Matrix4 Identity4() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// With column vectors a * b applies b first, so a parent's global matrix goes on the left and the
// child's local one on the right.
Matrix4 Product4(const Matrix4& a, const Matrix4& b) {
    // The braces zero the matrix, which the loops need because they add into it.
    Matrix4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) m[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
    return m;
}

// Three numbers for a position or scaling, four for a rotation; other counts are rejected before a
// key is stored.
struct Key {
    double time;
    std::vector<double> value;
};

// `parent` is an index into the node list, -1 for a node with none around it.
struct DumpNode {
    std::string name;
    int parent = -1;
    Matrix4 matrix = Identity4();
};

struct Channel {
    std::vector<Key> positions, rotations, scalings;
};

// Stops at the first token that is no number, so damaged text gives a short list, which the
// callers detect by its size.
std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    for (double v; in >> v;) out.push_back(v);
    return out;
}

// The value of attribute `name` in a tag's text; empty when it has none.
std::string Attribute(const std::string& tag, const std::string& name) {
    // The leading space keeps a search for one attribute from matching the tail of a longer
    // attribute name.
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size(), end = tag.find('"', start);
    return end == std::string::npos ? "" : tag.substr(start, end - start);
}

// The key at `time`: the last one not after it (the first before any).
const std::vector<double>* KeyAt(const std::vector<Key>& keys, double time) {
    // Nothing is interpolated: with keys at 0 and 2, time 1 gives the key at 0 and time 5 the key
    // at 2. The last match in list order wins, so the keys must be listed by rising time.
    const std::vector<double>* found = keys.empty() ? nullptr : &keys.front().value;
    for (const Key& key : keys)
        if (key.time <= time + 1e-9) found = &key.value;
    return found;
}

}  // namespace

JointTracks AssimpDumpPositions(const std::string& dump, int frames, std::string& error) {
    const auto fail = [&error](const std::string& why) {
        error = why;
        return JointTracks();
    };
    std::vector<DumpNode> nodes;
    std::vector<int> openNodes;
    std::vector<std::string> elements;
    std::map<std::string, Channel> channels;
    std::string channel;
    int animations = 0;
    for (size_t at = dump.find('<'); at != std::string::npos;) {
        // Comments are passed over whole, since a bracket inside one would otherwise be taken for
        // a tag.
        if (dump.compare(at, 4, "<!--") == 0) {
            const size_t end = dump.find("-->", at);
            if (end == std::string::npos) return fail("an open comment");
            at = dump.find('<', end);
            continue;
        }
        const size_t close = dump.find('>', at);
        if (close == std::string::npos) return fail("an open tag");
        const std::string tag = dump.substr(at, close - at + 1);
        const size_t next = dump.find('<', close);
        // The text up to the next tag, which for matrices and keys is their list of numbers.
        const std::string body = dump.substr(close + 1, next == std::string::npos ? std::string::npos : next - close - 1);
        at = next;
        if (tag[1] == '?') continue;
        if (tag[1] == '/') {
            const std::string name = tag.substr(2, tag.size() - 3);
            if (elements.empty() || elements.back() != name) return fail("</" + name + "> closes nothing");
            elements.pop_back();
            // Closing a node makes its own parent the innermost open one again, so the next
            // sibling is attached to the right place.
            if (name == "Node") openNodes.pop_back();
            if (name == "NodeAnim") channel.clear();
            continue;
        }
        // A self-closing tag has no end tag to come, so it must not go on the element stack.
        const bool empty = tag[tag.size() - 2] == '/';
        const size_t nameEnd = tag.find_first_of(" \t\n/>", 1);
        const std::string name = tag.substr(1, nameEnd - 1);
        const std::string parent = elements.empty() ? "" : elements.back();
        if (name == "Node") {
            DumpNode node;
            node.name = Attribute(tag, "name");
            node.parent = openNodes.empty() ? -1 : openNodes.back();
            nodes.push_back(node);
            openNodes.push_back(static_cast<int>(nodes.size()) - 1);
        } else if (name == "Matrix4" && parent == "Node") {
            const std::vector<double> v = Numbers(body);
            if (v.size() != 16) return fail("a node matrix of " + std::to_string(v.size()) + " numbers");
            for (int i = 0; i < 16; ++i) nodes[openNodes.back()].matrix[i] = v[i];
        } else if (name == "Animation") {
            ++animations;
        } else if (name == "NodeAnim" && animations == 1) {
            // Later animations leave `channel` empty, and the key branch below then ignores their
            // keys.
            channel = Attribute(tag, "node");
        } else if (!channel.empty() && (name == "PositionKey" || name == "RotationKey" || name == "ScalingKey")) {
            Key key{std::strtod(Attribute(tag, "time").c_str(), nullptr), Numbers(body)};
            if (key.value.size() != (name == "RotationKey" ? 4u : 3u)) return fail("a key of " + channel);
            Channel& c = channels[channel];
            (name == "PositionKey" ? c.positions : name == "RotationKey" ? c.rotations : c.scalings).push_back(key);
        }
        if (!empty) elements.push_back(name);
    }
    // An element still open here means that the text broke off early.
    if (!elements.empty() || nodes.empty()) return fail("no node tree");

    JointTracks tracks;
    for (int f = 0; f < frames; ++f) {
        std::vector<Matrix4> global(nodes.size());
        // Nodes were stored as their tags opened, so a parent comes before its children and its
        // global matrix is ready when they need it.
        for (size_t i = 0; i < nodes.size(); ++i) {
            Matrix4 local = nodes[i].matrix;
            const auto found = channels.find(nodes[i].name);
            if (found != channels.end()) {
                const std::vector<double>* t = KeyAt(found->second.positions, f);
                const std::vector<double>* q = KeyAt(found->second.rotations, f);
                const std::vector<double>* s = KeyAt(found->second.scalings, f);
                if (!t || !q) return fail(nodes[i].name + " has no position or rotation key");
                // The dump's quaternions are x, y, z, w.
                double x = (*q)[0], y = (*q)[1], z = (*q)[2], w = (*q)[3];
                // Normalized first, because the rotation formula below holds for unit quaternions.
                const double n = std::sqrt(x * x + y * y + z * z + w * w);
                x /= n, y /= n, z /= n, w /= n;
                const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                                     2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                                     2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
                local = Identity4();
                for (int row = 0; row < 3; ++row) {
                    // Scaling column c by s[c] gives rotation times scaling, so the scaling acts
                    // first; without scaling keys the factor is 1.
                    for (int c = 0; c < 3; ++c) local[row * 4 + c] = r[row * 3 + c] * (s ? (*s)[c] : 1.0);
                    local[row * 4 + 3] = (*t)[row];
                }
            }
            global[i] = nodes[i].parent < 0 ? local : Product4(global[nodes[i].parent], local);
            // Elements 3, 7 and 11 are the last column of the row-major matrix, its translation.
            tracks[nodes[i].name].push_back({global[i][3], global[i][7], global[i][11]});
        }
    }
    return tracks;
}

}  // namespace orvan::testing
