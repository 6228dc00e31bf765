// The TRC, AOA/MCD and C3D readers of testing/motion_file_readers.h.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "testing/motion_file_readers.h"
#include "testing/reader_text.h"

namespace orvan::testing {

// ---- TRC

MarkerTracks ReadTrcMarkers(const std::string& text, std::string& error) {
    using namespace reader_text;
    // Drops whatever was read so far and answers an empty map. A file without markers gives an
    // empty map too, and success never writes `error`, so the caller must pass it in empty to tell
    // the two apart.
    const auto fail = [&error](const std::string& why) {
        error = why;
        return MarkerTracks();
    };
    const std::vector<std::string> lines = Lines(text);
    // Six lines are needed before any of the fixed indices 0 to 5 below may be used.
    if (lines.size() < 6 || lines[0].rfind("PathFileType\t4\t(X/Y/Z)\t", 0) != 0) return fail("no TRC first line");
    const std::vector<std::string> keys = Fields(lines[1]), values = Fields(lines[2]);
    // -1 stands for a key that was not found; the check after the loop refuses it together with
    // negative counts.
    int frames = -1, markers = -1;
    std::string units;
    // Keys are matched by name, so their column order does not matter, and the shorter of the two
    // lines ends the search.
    for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        if (keys[i] == "NumFrames" && !Integer(values[i], frames)) return fail("NumFrames");
        if (keys[i] == "NumMarkers" && !Integer(values[i], markers)) return fail("NumMarkers");
        if (keys[i] == "Units") units = values[i];
    }
    if (frames < 0 || markers < 0) return fail("no NumFrames or NumMarkers");
    // 0.0 marks an unknown or absent unit. With "mm", a stored 250 becomes 25 centimetres.
    const double toCentimetres = units == "mm" ? 0.1 : units == "cm" ? 1.0 : units == "m" ? 100.0 : 0.0;
    if (toCentimetres == 0.0) return fail("Units \"" + units + "\"");
    // A name stands every third field from the third on.
    const std::vector<std::string> names = Fields(lines[3]);
    if (names.size() < 2 || names[0] != "Frame#" || names[1] != "Time") return fail("no Frame# Time line");
    MarkerTracks tracks;
    // Leads from a marker's column index back to its name when the frame rows are read.
    std::vector<std::string> order;
    for (int m = 0; m < markers; ++m) {
        // Frame# and Time take fields 0 and 1, so marker 0 is named at field 2 and marker 1 at
        // field 5.
        const size_t at = 2 + 3 * static_cast<size_t>(m);
        if (at >= names.size() || names[at].empty()) return fail("marker " + std::to_string(m + 1) + " has no name");
        if (tracks.count(names[at])) return fail("two markers named " + names[at]);
        order.push_back(names[at]);
        // Creates the empty track at once, so a marker is present in the result even when there
        // are no frames.
        tracks[names[at]];
    }
    // Axis labels count markers from 1: X1 Y1 Z1 stand at fields 2 to 4, X2 Y2 Z2 at 5 to 7.
    const std::vector<std::string> axes = Fields(lines[4]);
    for (int m = 0; m < markers; ++m) {
        const size_t at = 2 + 3 * static_cast<size_t>(m);
        const std::string k = std::to_string(m + 1);
        if (at + 2 >= axes.size() || axes[at] != "X" + k || axes[at + 1] != "Y" + k || axes[at + 2] != "Z" + k)
            return fail("no X Y Z labels for marker " + k);
    }
    if (!lines[5].empty()) return fail("no empty line before the frames");
    if (lines.size() != 6 + static_cast<size_t>(frames)) return fail("not NumFrames rows");
    for (int f = 0; f < frames; ++f) {
        // Only spaces and carriage returns are cut from the end. Tabs stay, because they delimit
        // the empty fields of a last marker that is missing in this frame, and the field count
        // must still match.
        std::string row = lines[6 + f];
        while (!row.empty() && (row.back() == ' ' || row.back() == '\r')) row.pop_back();
        const std::vector<std::string> fields = Fields(row);
        int number = 0;
        double time = 0.0;
        // Two markers need 8 fields. Frame numbers must run from 1 without gaps; the time has to
        // be a number but is not kept.
        if (fields.size() != 2 + 3 * static_cast<size_t>(markers) || !Integer(fields[0], number) || number != f + 1 ||
            !Number(fields[1], time))
            return fail("row " + std::to_string(f + 1) + " is not a frame of every marker");
        for (int m = 0; m < markers; ++m) {
            Position p{};
            // Three empty fields mean the marker is missing in this frame. It is stored as NaN, so
            // every track keeps one entry per frame; a rejected field is a fault only when at
            // least one of the three holds text.
            bool empty = true, whole = true;
            for (int c = 0; c < 3; ++c) {
                const std::string& field = fields[2 + 3 * m + c];
                empty = empty && field.empty();
                whole = Number(field, p[c]) && whole;
                p[c] *= toCentimetres;
            }
            if (empty) p = {NAN, NAN, NAN};
            else if (!whole) return fail("row " + std::to_string(f + 1) + " holds a field that is no number");
            tracks[order[m]].push_back(p);
        }
    }
    return tracks;
}

// ---- AOA and MCD

MarkerTracks ReadAoaMarkers(const std::string& text, std::string& error) {
    using namespace reader_text;
    const auto fail = [&error](const std::string& why) {
        error = why;
        return MarkerTracks();
    };
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty()) return fail("no header line");
    // "key = value" pairs.
    const std::vector<std::string> w = Words(lines[0]);
    std::map<std::string, std::string> header;
    // The equals sign must be a word of its own: "frames = 2 nummarkers = 3 hz = 60" makes nine
    // words, three for each key.
    if (w.size() % 3 != 0) return fail("header \"" + lines[0] + "\"");
    for (size_t i = 0; i < w.size(); i += 3) {
        if (w[i + 1] != "=") return fail("header \"" + lines[0] + "\"");
        header[w[i]] = w[i + 2];
    }
    int frames = -1, markers = -1;
    double rate = 0.0;
    // The size is tested first, because looking up an absent key with [] would add it to the map.
    // The rate is only checked, not returned.
    if (header.size() != 3 || !Integer(header["frames"], frames) || !Integer(header["nummarkers"], markers) ||
        !Number(header["hz"], rate) || frames < 0 || markers < 0 || rate < 0.0)
        return fail("no frames, nummarkers and hz in \"" + lines[0] + "\"");
    // Ten frames of three markers need 31 lines, the header included.
    if (lines.size() != 1 + static_cast<size_t>(frames) * static_cast<size_t>(markers))
        return fail("not frames times nummarkers lines");
    MarkerTracks tracks;
    // Markers carry no names here, so they are keyed "1", "2" and so on, and exist even without
    // frames.
    for (int m = 0; m < markers; ++m) tracks[std::to_string(m + 1)];
    for (int f = 0; f < frames; ++f)
        for (int m = 0; m < markers; ++m) {
            const std::vector<std::string> v = Words(lines[1 + static_cast<size_t>(f) * markers + m]);
            Position p{};
            if (v.size() != 3 || !Number(v[0], p[0]) || !Number(v[1], p[1]) || !Number(v[2], p[2]))
                return fail("line " + std::to_string(2 + f * markers + m) + " is not three numbers");
            tracks[std::to_string(m + 1)].push_back(p);
        }
    return tracks;
}

// ---- C3D

namespace {

// Little-endian and unsigned, without a bounds check: the caller must have made sure that `at` + 1
// is inside the file.
int Word(const std::vector<uint8_t>& f, size_t at) { return f[at] | (f[at + 1] << 8); }
int SignedWord(const std::vector<uint8_t>& f, size_t at) {
    // Values from 0x8000 up are negative: 0xFFFF gives -1 and 0x8000 gives -32768.
    const int w = Word(f, at);
    return w >= 0x8000 ? w - 0x10000 : w;
}

// One parameter's value as the record holds it.
struct C3dValue {
    int type = 0;  // -1 characters, 1 byte, 2 word, 4 float
    std::vector<int> dimensions;  // as stored: the fastest first
    size_t data = 0;  // offset of the first element in the file
};

}  // namespace

// Reads exactly four bytes. 80 40 00 00 gives a high word of 0x4080, hence exponent 129 and
// fraction 0, and 0.5 times 2 to the power 1 is 1.0.
double DecodeDecFloat(const uint8_t* bytes) {
    // Two little-endian words, the one with sign and exponent first; the
    // mantissa has a hidden leading bit after the binary point.
    const uint32_t high = bytes[0] | (bytes[1] << 8);
    const uint32_t low = bytes[2] | (bytes[3] << 8);
    const int exponent = static_cast<int>((high >> 7) & 0xFF);
    // A zero exponent means zero, whatever the sign and mantissa bits hold.
    if (exponent == 0) return 0.0;
    // Dividing the 23 stored bits by 2^24 keeps the fraction below 0.5, so with the hidden bit the
    // sum lies in [0.5, 1).
    const double fraction = static_cast<double>(((high & 0x7F) << 16) | low) / 16777216.0;
    const double magnitude = std::ldexp(0.5 + fraction, exponent - 128);
    return (high & 0x8000) ? -magnitude : magnitude;
}

bool ReadC3d(const std::vector<uint8_t>& f, C3dContents& out, std::string& error) {
    const auto fail = [&error](const std::string& why) {
        error = why;
        return false;
    };
    // Cleared once at the start; after a later fault `out` still holds what was read up to there.
    out = C3dContents();
    // 1024 bytes cover every fixed header offset read below. Blocks count from 1 and the header
    // fills the first, so the parameters cannot start before block 2.
    if (f.size() < 1024 || f[1] != 0x50 || f[0] < 2) return fail("no C3D header");
    out.mParameterStart = f[0];
    // Block 2 starts at byte 512.
    const size_t parameters = (static_cast<size_t>(f[0]) - 1) * 512;
    if (parameters + 4 > f.size()) return fail("the parameter section is past the end");
    // Checked before the first float is decoded, since this reader knows only the DEC form.
    if (f[parameters + 3] != 85) return fail("not a DEC file");
    out.mParameterBlocks = f[parameters + 2];
    out.mPointCount = Word(f, 2);
    out.mFirstFrame = Word(f, 6);
    out.mLastFrame = Word(f, 8);
    out.mScale = DecodeDecFloat(&f[12]);
    out.mDataStart = Word(f, 16);
    out.mFrameRate = DecodeDecFloat(&f[20]);
    // Header word n starts at byte 2 * (n - 1), so word 150 is at byte 298.
    if (Word(f, 2 * 149) != 12345) return fail("no key 12345 in header word 150");
    if (Word(f, 4) != 0) return fail("analog data");
    if (out.mFirstFrame < 1) return fail("frames are numbered from 1, the first is " + std::to_string(out.mFirstFrame));
    if (out.mLastFrame < out.mFirstFrame) return fail("the last frame comes before the first");
    // The data must follow the parameters directly: a section of 3 blocks from block 2 puts the
    // data at block 5.
    if (out.mParameterBlocks < 1 || out.mDataStart != out.mParameterStart + out.mParameterBlocks)
        return fail("the parameter section declares " + std::to_string(out.mParameterBlocks) +
                    " blocks from block " + std::to_string(out.mParameterStart) + ", the data start at block " +
                    std::to_string(out.mDataStart));
    const size_t sectionEnd = parameters + static_cast<size_t>(out.mParameterBlocks) * 512;
    if (sectionEnd > f.size()) return fail("the parameter section is cut short");

    // The records, each found from the last by its self-relative offset, all
    // inside the section the header declares.
    std::map<int, std::string> groups;
    std::map<std::string, C3dValue> point;
    size_t at = parameters + 4;
    // Ends at a record with an empty name or a zero offset. Otherwise the next record starts
    // beyond this one's offset word, so `at` grows on each pass and the loop cannot circle.
    while (true) {
        if (at + 2 > sectionEnd) return fail("a parameter record runs past its section");
        // The sign of the length only marks a locked entry in C3D; the name is as long as the
        // absolute value.
        const int nameLength = std::abs(static_cast<int8_t>(f[at]));
        const int id = static_cast<int8_t>(f[at + 1]);
        if (nameLength == 0) break;
        const size_t offsetAt = at + 2 + static_cast<size_t>(nameLength);
        if (offsetAt + 2 > sectionEnd || id == 0) return fail("a parameter record runs past its section");
        const std::string name(reinterpret_cast<const char*>(&f[at + 2]), static_cast<size_t>(nameLength));
        const int offset = Word(f, offsetAt);
        // A negative id defines a group, and the same id made positive attaches a parameter to it:
        // group -1 owns the parameters with id 1. The group has to come first, because its name is
        // needed right away.
        if (id < 0) {
            if (groups.count(-id)) return fail("group " + name + " twice");
            groups[-id] = name;
        } else {
            if (!groups.count(id)) return fail("parameter " + name + " before its group");
            out.mParameters.push_back(groups[id] + ":" + name);
            C3dValue value;
            size_t v = offsetAt + 2;
            if (v + 2 > sectionEnd) return fail(name + " runs past its section");
            value.type = static_cast<int8_t>(f[v]);
            const int count = f[v + 1];
            v += 2;
            // Starting at 1 makes a value without dimensions a single element; any dimension of 0
            // leaves no elements.
            size_t elements = 1;
            for (int d = 0; d < count; ++d) {
                if (v >= sectionEnd) return fail(name + " runs past its section");
                value.dimensions.push_back(f[v++]);
                elements *= static_cast<size_t>(value.dimensions.back());
            }
            value.data = v;
            const size_t size = value.type == -1 ? 1 : static_cast<size_t>(std::abs(value.type));
            if (value.type != -1 && value.type != 1 && value.type != 2 && value.type != 4)
                return fail(name + " has type " + std::to_string(value.type));
            // The extra byte is the length of the description that follows the value.
            if (v + elements * size + 1 > sectionEnd) return fail(name + " runs past its section");
            // The offset counts from its own position and must reach past the value and the
            // description length. Zero is exempt because it marks the last record.
            if (offset != 0 && offsetAt + static_cast<size_t>(offset) < v + elements * size + 1)
                return fail(name + "'s offset falls inside its value");
            // Only POINT values are kept for the checks below; other groups leave just their names
            // in mParameters.
            if (groups[id] == "POINT") point[name] = value;
        }
        if (offset == 0) break;
        at = offsetAt + static_cast<size_t>(offset);
    }
    // Takes a value without dimensions or with a single dimension of 1. Words are read unsigned,
    // so a frame count of 40000 stays positive.
    const auto scalar = [&](const char* name, double& result) {
        if (!point.count(name)) return false;
        const C3dValue& value = point[name];
        if (!(value.dimensions.empty() || (value.dimensions.size() == 1 && value.dimensions[0] == 1))) return false;
        if (value.type == 2) result = Word(f, value.data);
        else if (value.type == 4) result = DecodeDecFloat(&f[value.data]);
        else return false;
        return true;
    };
    double used = 0, frames = 0, dataStart = 0, scale = 0, rate = 0;
    if (!scalar("USED", used) || !scalar("FRAMES", frames) || !scalar("DATA_START", dataStart) ||
        !scalar("SCALE", scale) || !scalar("RATE", rate))
        return fail("POINT lacks USED, FRAMES, DATA_START, SCALE or RATE");
    // Exact comparison of the doubles works because header and parameter floats pass through the
    // same decoder. Frames 1 to 10 must give FRAMES 10.
    if (used != out.mPointCount || frames != out.mLastFrame - out.mFirstFrame + 1 || dataStart != out.mDataStart ||
        scale != out.mScale || rate != out.mFrameRate)
        return fail("the POINT parameters do not agree with the header");
    // Labels may be spread over LABELS, LABELS2, LABELS3 and so on; the first absent name ends the
    // search. Without points none are looked for.
    for (int chunk = 1; out.mPointCount > 0; ++chunk) {
        const std::string name = chunk == 1 ? "LABELS" : "LABELS" + std::to_string(chunk);
        if (!point.count(name)) break;
        const C3dValue& value = point[name];
        if (value.type != -1 || value.dimensions.size() != 2) return fail(name + " is not a 2-dimensional character array");
        // The fastest dimension comes first, so it is the length of one label: with width 4, label
        // index 2 starts 8 bytes into the value.
        const int width = value.dimensions[0], count = value.dimensions[1];
        for (int i = 0; i < count; ++i) {
            std::string label(reinterpret_cast<const char*>(&f[value.data + static_cast<size_t>(i * width)]),
                              static_cast<size_t>(width));
            while (!label.empty() && label.back() == ' ') label.pop_back();
            out.mLabels.push_back(label);
        }
    }
    if (out.mPointCount > 0 && static_cast<int>(out.mLabels.size()) != out.mPointCount)
        return fail("not one label per point");

    const size_t count = static_cast<size_t>(out.mLastFrame - out.mFirstFrame + 1);
    // A negative scale marks float samples: four floats make 16 bytes per point, against four
    // words or 8 bytes otherwise.
    const bool real = out.mScale < 0.0;
    const size_t pointSize = real ? 16 : 8;
    size_t data = (static_cast<size_t>(out.mDataStart) - 1) * 512;
    // Three points over 10 frames of word samples take 240 bytes. The check that follows covers
    // every read in the sample loop.
    const size_t end = data + count * static_cast<size_t>(out.mPointCount) * pointSize;
    if (end > f.size()) return fail("the data section is cut short");
    // Fewer than 512 bytes may remain, enough to fill up the last block.
    if (f.size() - end >= 512) return fail("more than a block after the last frame");
    for (size_t i = 0; i < count; ++i) {
        std::vector<C3dPoint> frame;
        // `data` is not reset between frames, so it walks the samples of all frames in one run.
        for (int p = 0; p < out.mPointCount; ++p, data += pointSize) {
            C3dPoint sample;
            if (real) {
                // Float positions are taken as stored; only word samples are multiplied by the
                // scale, so a raw 200 at scale 0.5 becomes 100.
                for (int c = 0; c < 3; ++c) sample.mPosition[c] = DecodeDecFloat(&f[data + 4 * c]);
                sample.mValid = DecodeDecFloat(&f[data + 12]) >= 0.0;
            } else {
                for (int c = 0; c < 3; ++c) sample.mPosition[c] = SignedWord(f, data + 2 * c) * out.mScale;
                // In both forms a negative fourth value marks the point as invalid; its position
                // is still stored.
                sample.mValid = SignedWord(f, data + 6) >= 0;
            }
            frame.push_back(sample);
        }
        out.mFrames.push_back(frame);
    }
    return true;
}

}  // namespace orvan::testing
