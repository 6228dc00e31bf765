/*
 * Turns a document into lines of text and compares two such lists. DumpScene walks the document
 * and its members recursively and appends lines to one vector, passing along two pieces of shared
 * state: the names already given to objects, and the set of objects already dumped. Objects are
 * written by name and never by pointer, so the text depends on the scene and not on where it lies
 * in memory. Since a name is fixed when an object is first met, the order of the walk is part of
 * the result. DumpDifference then compares two dumps as multisets of lines.
 */
#include "testing/scene_dump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "io/io_settings.h"
#include "object/class_id.h"
#include "object/data_type.h"
#include "object/object.h"
#include "object/property.h"
#include "object/value_types.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/take_info.h"
#include "testing/failing_stream.h"

namespace orvan::testing {

namespace {

// Seventeen significant digits are enough to tell any two different finite doubles apart, so a
// change in the last bit shows up in the dump: 0.1 prints as 0.10000000000000001.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Padded with zeros to 16 digits, which with the terminator needs 17 of the 24 bytes.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// With size 0 the loop does not run, so `bytes` may be null and the result is the starting value.
uint64_t Digest(const void* bytes, size_t size) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<const uint8_t*>(bytes)[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

/// Names every object the dump meets: "Class::name", with "#k" from the
/// second object of the same class and name on, in the order first met.
class Names {
public:
    // The first call for an object fixes its name, and later calls return the stored one. That
    // first call may come from a connection or a reference value, before the object's own lines
    // are written. Three objects that share class and name become "C::n", "C::n#1" and "C::n#2".
    // The returned reference stays valid while more names are added, because std::map does not
    // move its elements.
    const std::string& Of(const FbxObject* object) {
        const auto found = mNames.find(object);
        if (found != mNames.end()) return found->second;
        std::string name = std::string(object->GetClassId().GetName()) + "::" + object->GetName();
        const int seen = mSeen[name]++;
        if (seen > 0) name += "#" + std::to_string(seen);
        return mNames[object] = name;
    }
    // Names a property through its owner, so asking for it can also give the owner its name and
    // number.
    std::string Of(const FbxProperty& property) {
        const FbxObject* owner = property.GetFbxObject();
        const std::string name = owner ? Of(owner) : std::string("(no owner)");
        return name + "." + property.GetHierarchicalName().Buffer();
    }

private:
    std::map<const FbxObject*, std::string> mNames;
    std::map<std::string, int> mSeen;
};

// Chooses the form by the property's type. Values that are exact as integers or text are written
// as such, and references go through `names`, so the text holds no address.
std::string ValueText(const FbxProperty& property, Names& names) {
    const auto list = [](const double* values, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += (i ? "," : "") + Number(values[i]);
        return text;
    };
    switch (property.GetType()) {
        case kFbxTypeVector2: return list(property.Get<FbxDouble2>().mData, 2);
        case kFbxTypeVector: return list(property.Get<FbxDouble3>().mData, 3);
        case kFbxTypeVector4: return list(property.Get<FbxDouble4>().mData, 4);
        case kFbxTypeMatrix: return list(property.Get<FbxDouble4x4>().mData[0].mData, 16);
        case kFbxTypeKString: return "\"" + std::string(property.Get<FbxString>().Buffer()) + "\"";
        // The time's raw integer count, free of any rounding to seconds or frames.
        case kFbxTypeTime: return std::to_string(property.Get<FbxTime>().Get());
        case kFbxTypeReference: {
            const FbxObject* object = property.Get<FbxReference>();
            return object ? names.Of(object) : "null";
        }
        // A blob is shown by its size and digest, which keeps the line short whatever it holds. A
        // size of zero or less is digested as no bytes at all.
        case kFbxTypeBlob: {
            const FbxBlob blob = property.Get<FbxBlob>();
            return "blob " + std::to_string(blob.GetSize()) + " " +
                   Hex(Digest(blob.Access(), static_cast<size_t>(blob.GetSize() > 0 ? blob.GetSize() : 0)));
        }
        case kFbxTypeDistance: {
            const FbxDistance distance = property.Get<FbxDistance>();
            return Number(distance.GetValue()) + " " + distance.GetUnitName().Buffer();
        }
        case kFbxTypeDateTime: return property.Get<FbxDateTime>().ToString().Buffer();
        case kFbxTypeUndefined: return "-";
        // The types not listed above are read through the property's conversion to double.
        default: return Number(property.Get<double>());
    }
}

// Writes the property's own line, then one line for each source and one for each destination.
// `owner` is the finished name of the object, passed in so that it is not looked up again for each
// property.
void DumpProperty(const FbxProperty& property, const std::string& owner, Names& names,
                  std::vector<std::string>& lines) {
    // Built by appending in place: save sweeps dump the whole scene at every
    // step, and each temporary string is an allocation.
    std::string at;
    at.reserve(owner.size() + 48);
    at.append(owner).append(" .").append(property.GetHierarchicalName().Buffer());
    char flags[12];
    std::snprintf(flags, sizeof flags, "%08x", static_cast<unsigned>(property.GetFlags()));
    std::string line;
    line.reserve(at.size() + 64);
    line.append(at).append(" ").append(property.GetPropertyDataType().GetName()).append(" flags ");
    line.append(flags).append(" = ").append(ValueText(property, names));
    // `line` is given away here, while `at` is kept because the connection lines below begin with
    // it.
    lines.push_back(std::move(line));
    // The index is part of the text because DumpDifference ignores where a line stands: if sources
    // 0 and 1 swap places, both lines change, while without the index the swap would go unseen. A
    // null source gives no line, and those after it keep their own index.
    for (int i = 0; i < property.GetSrcObjectCount(); ++i)
        if (const FbxObject* source = property.GetSrcObject(i))
            lines.push_back(at + " <- [" + std::to_string(i) + "] " + names.Of(source));
    for (int i = 0; i < property.GetSrcPropertyCount(); ++i)
        lines.push_back(at + " <- [" + std::to_string(i) + "] property " + names.Of(property.GetSrcProperty(i)));
    std::vector<std::string> destinations;
    for (int i = 0; i < property.GetDstObjectCount(); ++i)
        if (const FbxObject* destination = property.GetDstObject(i)) destinations.push_back(names.Of(destination));
    for (int i = 0; i < property.GetDstPropertyCount(); ++i)
        destinations.push_back("property " + names.Of(property.GetDstProperty(i)));
    // Objects and properties are sorted together, by their finished text. Connections made again
    // in another order therefore give the same lines, and two dumps can still be equal element by
    // element.
    std::sort(destinations.begin(), destinations.end());
    for (const std::string& destination : destinations) lines.push_back(at + " -> " + destination);
}

// Writes the object's flags, its root property, its other properties, its content and, for a
// curve, its keys. The root is dumped by a call of its own, ahead of the walk that starts at
// GetFirstProperty.
void DumpObject(const FbxObject& object, Names& names, std::vector<std::string>& lines) {
    const std::string name = names.Of(&object);
    std::string flags;
    // The first pair spells out its type because the loop's list takes its element type from it;
    // the bare braces after it could not supply one.
    for (const auto& [flag, text] : {std::pair<uint32_t, const char*>{FbxObject::kInitialized, " initialized"},
                                     {FbxObject::kSystem, " system"},
                                     {FbxObject::kSavable, " savable"},
                                     {FbxObject::kFlag08, " flag08"},
                                     {FbxObject::kContentLoaded, " loaded"},
                                     {FbxObject::kDerivedFlag, " derived"}})
        if (object.GetObjectFlags(flag)) flags += text;
    lines.push_back(name + " flags" + flags);
    DumpProperty(object.GetRootProperty(), name, names, lines);
    for (FbxProperty p = object.GetFirstProperty(); p.IsValid(); p = object.GetNextProperty(p))
        DumpProperty(p, name, names, lines);
    // The stream serves as a buffer in memory: the object writes its content there, and just the
    // size and digest reach the dump. An object whose ContentWriteTo returns false gets no content
    // line.
    FailingStream content;
    if (content.Open(nullptr)) {
        if (object.ContentWriteTo(content))
            lines.push_back(name + " content " + std::to_string(content.Bytes().size()) + " " +
                            Hex(Digest(content.Bytes().data(), content.Bytes().size())));
        (void)content.Close();
    }
    // Keys are written one by one, with time, value and interpolation, so a difference names the
    // key that changed.
    if (const FbxAnimCurve* curve = FbxCast<FbxAnimCurve>(&object))
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            lines.push_back(name + " key " + std::to_string(curve->KeyGetTime(k).Get()) + " " +
                            Number(curve->KeyGetValue(k)) + " " + std::to_string(curve->KeyGetInterpolation(k)));
}

void DumpDocument(const FbxDocument& document, Names& names, std::set<const FbxObject*>& done,
                  std::vector<std::string>& lines) {
    // Stops at a document already dumped, which also ends the recursion when documents contain
    // each other.
    if (!done.insert(&document).second) return;
    DumpObject(document, names, lines);
    // The info goes into `done` before the members are walked, so it is not dumped again if it is
    // also a member.
    if (const FbxDocumentInfo* info = document.GetDocumentInfo())
        if (done.insert(info).second) DumpObject(*info, names, lines);
    // The members are the source objects of the document's root property, taken in connection
    // order.
    const FbxProperty& root = document.GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        const FbxObject* member = root.GetSrcObject(i);
        if (!member) continue;
        // A sub-document is not put into `done` here, because DumpDocument does that itself and
        // would return at once if it found it there.
        if (const FbxDocument* inner = FbxCast<FbxDocument>(member)) {
            DumpDocument(*inner, names, done, lines);
        } else if (done.insert(member).second) {
            DumpObject(*member, names, lines);
        }
    }
}

// The take records of `document`, found by the names of its stacks (a
// record always bears a stack's name).
void DumpTakeInfos(const FbxDocument& document, Names& names, std::vector<std::string>& lines) {
    const std::string owner = names.Of(&document);
    // The count stands on its own line so that a record that no stack name leads to still shows
    // when it is added or removed.
    lines.push_back(owner + " takes " + std::to_string(document.GetTakeInfoCount()));
    // The array is filled with strings that this function must free, which the loop at the end
    // does once the names have served as lookup keys.
    FbxArray<FbxString*> stacks;
    document.FillAnimStackNameArray(stacks);
    for (int i = 0; i < stacks.GetCount(); ++i) {
        const FbxTakeInfo* take = stacks[i] ? document.GetTakeInfo(stacks[i]->Buffer()) : nullptr;
        if (!take) continue;
        // Times are written as raw integer counts, so the smallest shift is visible.
        std::string line = owner + " take \"" + take->mName.Buffer() + "\" import \"" + take->mImportName.Buffer() +
                           "\" description \"" + take->mDescription.Buffer() + "\" select " +
                           std::to_string(take->mSelect) + " local " + std::to_string(take->mLocalTimeStart.Get()) +
                           ".." + std::to_string(take->mLocalTimeStop.Get()) + " reference " +
                           std::to_string(take->mReferenceTimeStart.Get()) + ".." +
                           std::to_string(take->mReferenceTimeStop.Get()) + " offset " +
                           std::to_string(take->mImportOffset.Get()) + " type " +
                           std::to_string(take->mImportOffsetType) + " current layer " +
                           std::to_string(take->mCurrentLayer) + " layers";
        for (int k = 0; k < take->mLayerInfoList.GetCount(); ++k)
            if (const FbxTakeLayerInfo* layer = take->mLayerInfoList[k])
                line += " \"" + std::string(layer->mName.Buffer()) + "\"=" + std::to_string(layer->mId);
        lines.push_back(line);
    }
    for (int i = 0; i < stacks.GetCount(); ++i) FbxDestroyAndFree(stacks[i]);
}

// The IO settings: each option's type, flags and value. Options are never
// connected to anything, and a save sweep dumps them at every step: the
// connections are not asked for.
void DumpSettings(const FbxIOSettings& settings, Names& names, std::vector<std::string>& lines) {
    // Builds the same kind of line as DumpProperty does for a value, but leaves out the source and
    // destination lines.
    const std::string owner = names.Of(&settings);
    char flags[12];
    for (FbxProperty p = settings.GetFirstProperty(); p.IsValid(); p = settings.GetNextProperty(p)) {
        std::snprintf(flags, sizeof flags, "%08x", static_cast<unsigned>(p.GetFlags()));
        std::string line;
        line.reserve(owner.size() + 96);
        line.append(owner).append(" .").append(p.GetHierarchicalName().Buffer()).append(" ");
        line.append(p.GetPropertyDataType().GetName()).append(" flags ").append(flags).append(" = ");
        line.append(ValueText(p, names));
        lines.push_back(std::move(line));
    }
}

}  // namespace

// The settings come last, so naming them cannot change the "#k" of an object met earlier: the
// lines before them are the same with or without `settings`. Take records are written for
// `document` itself, not for its sub-documents.
std::vector<std::string> DumpScene(const FbxDocument& document, const FbxIOSettings* settings) {
    std::vector<std::string> lines;
    Names names;
    std::set<const FbxObject*> done;
    DumpDocument(document, names, done, lines);
    DumpTakeInfos(document, names, lines);
    if (settings) DumpSettings(*settings, names, lines);
    return lines;
}

std::vector<std::string> DumpDifference(const std::vector<std::string>& before,
                                        const std::vector<std::string>& after) {
    // Most callers compare a scene with itself after an operation that must
    // leave it alone: equal dumps need no counting.
    if (before == after) return {};
    // Counts how often each line occurs in `after`, and each line of `before` uses up one
    // occurrence. With A, A before and A after, the first A takes the count from 1 to 0 and the
    // second finds 0 and is reported as "- A". Lines that merely moved are not reported.
    std::map<std::string, int> count;
    for (const std::string& line : after) ++count[line];
    std::vector<std::string> difference;
    for (const std::string& line : before)
        if (count[line]-- <= 0) difference.push_back("- " + line);
    // The first pass has used up the counts, so they are built anew from `before` for the opposite
    // direction.
    count.clear();
    for (const std::string& line : before) ++count[line];
    for (const std::string& line : after)
        if (count[line]-- <= 0) difference.push_back("+ " + line);
    return difference;
}

}  // namespace orvan::testing
