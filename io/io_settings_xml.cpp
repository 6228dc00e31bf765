// Presets: the option tree, or one branch of it, as an XML file and back.
#include <charconv>
#include <climits>
#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "core/path.h"
#include "io/io_settings.h"
#include "scene/manager.h"
#include "scene/xml.h"

namespace orvan {
namespace {

/// Presets are small; anything larger is not one and is not parsed.
constexpr int64_t kMaxPresetBytes = 16 * 1024 * 1024;

/// How a value is written and read, by data type name.
enum ValueKind { kNoValue, kBoolValue, kIntValue, kDoubleValue, kTimeValue, kTextValue, kEnumValue };

// Names match with case. "Alias" counts as an enumeration, so the ExportFileVersion option is
// saved with its items and selection. A null or unknown name gives kNoValue, and the writer then
// stores no value.
ValueKind KindOfTypeName(const char* name) {
    if (!name) return kNoValue;
    const struct {
        const char* name;
        ValueKind kind;
    } kKinds[] = {{"Bool", kBoolValue},     {"Integer", kIntValue}, {"Number", kDoubleValue},
                  {"Time", kTimeValue},     {"KString", kTextValue}, {"Warning", kTextValue},
                  {"Enum", kEnumValue},     {"Alias", kEnumValue}};
    for (const auto& k : kKinds)
        if (std::strcmp(name, k.name) == 0) return k.kind;
    return kNoValue;
}

/// What a preset's "dt" stands for: the named kinds, nothing for the
/// registered text types that carry no value, text for anything else.
ValueKind KindOfPresetType(const FbxString* typeName) {
    // An element without "dt" is read as text, so its "v" is passed to the option as a string.
    if (!typeName) return kTextValue;
    const ValueKind kind = KindOfTypeName(*typeName);
    if (kind != kNoValue) return kind;
    for (const char* silent : {"Presets", "Statistics", "Units"})
        if (*typeName == FbxString(silent)) return kNoValue;
    return kTextValue;
}

/// Decimal digits by hand: the standard integer formatter keeps a table that
/// would pin a module holding this code in memory for good.
FbxString FormatInt(int64_t value) {
    // Large enough for the longest 64-bit value, 19 digits and a sign. The digits are filled in
    // from the end backwards, and no terminator is needed because the length is passed on.
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    char* digit = end;
    // Negating in unsigned arithmetic keeps the smallest 64-bit value valid; negating it as a
    // signed number would overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The body runs at least once, so 0 gives "0". For -305 it stores 5, 0 and 3 from right to
    // left, and the sign goes in front afterwards.
    do {
        *--digit = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--digit = '-';
    return FbxString(digit, static_cast<size_t>(end - digit));
}

/// Seventeen significant digits, as "%.17g" prints them in the "C" locale,
/// so a value read back is the value written.
FbxString FormatDouble(double value) {
    // Seventeen digits with sign, point and exponent take about 24 characters, so the conversion
    // cannot run out of room and its error code is not checked. For example, 0.1 becomes
    // "0.10000000000000001".
    char buffer[64];
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 17);
    return FbxString(buffer, static_cast<size_t>(end.ptr - buffer));
}

const char* SkipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        ++text;
    return text;
}

/// A decimal integer after leading white space and an optional '+', as the
/// run-time library reads one, saturated at the 32-bit limits; 0 for none.
int32_t ParseInt(const char* text) {
    // std::from_chars accepts neither leading white space nor a '+', so both are removed first; it
    // handles '-' itself. Anything after the digits is ignored, so "12abc" gives 12.
    text = SkipBlanks(text);
    if (*text == '+') ++text;
    int64_t value = 0;
    const std::from_chars_result end = std::from_chars(text, text + std::strlen(text), value);
    // Here the number does not even fit 64 bits and `value` was left unchanged, so the sign in the
    // text decides which limit to return.
    if (end.ec == std::errc::result_out_of_range) return *text == '-' ? INT32_MIN : INT32_MAX;
    if (end.ec != std::errc()) return 0;
    // The value fits 64 bits but perhaps not 32: "3000000000" becomes 2147483647.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

/// A number read without regard to the host's locale; 0 for none.
double ParseDouble(const char* text) {
    text = SkipBlanks(text);
    if (*text == '+') ++text;
    double value = 0.0;
    const std::from_chars_result end = std::from_chars(text, text + std::strlen(text), value);
    // Any error gives 0, including a number out of range: "1e999" reads as 0, not as the largest
    // double.
    return end.ec == std::errc() ? value : 0.0;
}

/// The attribute's text as the file spells it. References to entities the
/// document declares are kept as written: a preset never expands them.
bool ReadAttribute(const xmlNode* node, const char* name, FbxString& out) {
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        // Attributes with a namespace prefix never match, so "x:v" is not taken for "v".
        if (attribute->ns || std::strcmp(reinterpret_cast<const char*>(attribute->name), name) != 0) continue;
        // From here on the attribute counts as present, even with an empty value. When nothing
        // matches, `out` keeps its old content.
        out = "";
        // The parser splits a value at entity references it has not expanded. For "a&foo;b" the
        // children are a text, a reference and a text, which are joined again to the same
        // spelling.
        for (const xmlNode* child = attribute->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE && child->content) {
                out += reinterpret_cast<const char*>(child->content);
            } else if (child->type == XML_ENTITY_REF_NODE) {
                out += "&";
                out += reinterpret_cast<const char*>(child->name);
                out += ";";
            }
        }
        return true;
    }
    return false;
}

/// The attributes of one preset element, fetched before any is applied.
struct PresetAttributes {
    // The array sizes, the enum below and kNames in the constructor must agree in count and order,
    // because a name's position there is its index here.
    FbxString values[11];
    bool present[11] = {};
    enum { kDt, kUIG, kUIBG, kUID, kUIH, kV, kMin, kMax, kUIX, kUIP, kLabel };

    explicit PresetAttributes(const xmlNode* node) {
        static const char* const kNames[] = {"dt", "UIG", "UIBG", "UID", "UIH", "v",
                                             "min", "max", "UIX", "UIP", "lbENU"};
        for (int i = 0; i < 11; ++i) present[i] = ReadAttribute(node, kNames[i], values[i]);
    }
    // Null means the attribute is absent, which callers treat differently from an empty one. The
    // pointer refers into this object and is valid only while it lives.
    const FbxString* Get(int which) const { return present[which] ? &values[which] : nullptr; }
};

// Turns options into nested XML elements by recursion, with the option's name as the element name.
// A failed XML call ends the walk at once and the false travels up to SavePreset, which then does
// not save.
class PresetWriter {
public:
    explicit PresetWriter(FbxXmlWriter& xml) : mXml(xml) {}

    /// The element of a savable option and of its savable options below.
    bool WriteTree(const FbxProperty& option) {
        // Skipping is not a failure, so this returns true and the siblings are still written. The
        // whole branch below a skipped option is left out with it.
        if (!option.IsValid() || option.GetFlag(kFbxPropertyNotSavable)) return true;
        // The attributes go in before the children, while this option's element is still the
        // current one.
        if (!mXml.BeginElement(option.GetNameAsText()) || !WriteAttributes(option)) return false;
        for (FbxProperty child = option.GetChild(); child.IsValid(); child = child.GetSibling())
            if (!WriteTree(child)) return false;
        return mXml.EndElement();
    }

private:
    // A cleared flag is written as "0" and not left out, because the reader changes a flag only
    // when its attribute is present.
    bool Flag(const char* name, const FbxProperty& option, uint32_t flag) {
        return mXml.AddAttribute(name, option.GetFlag(flag) ? "1" : "0");
    }

    // Writes the flags first, then the label, the type and the value. UIBG appears only on Bool
    // options, UIX only on groups and bool groups, and UIP only on groups.
    bool WriteAttributes(const FbxProperty& option) {
        const bool group = option.GetFlag(kFbxPropertyUIGroup);
        const bool boolGroup = option.GetFlag(kFbxPropertyUIBoolGroup);
        const FbxDataType dataType = option.GetPropertyDataType();
        const char* typeName = dataType.IsValid() ? dataType.GetName() : nullptr;
        bool ok = Flag("UIH", option, kFbxPropertyUIHidden) && Flag("UID", option, kFbxPropertyUIDisabled) &&
                  Flag("UIG", option, kFbxPropertyUIGroup);
        if (ok && option.GetType() == kFbxTypeBool) ok = Flag("UIBG", option, kFbxPropertyUIBoolGroup);
        if (ok && (group || boolGroup)) ok = Flag("UIX", option, kFbxPropertyUIX);
        if (ok && group) ok = Flag("UIP", option, kFbxPropertyUIP);
        ok = ok && mXml.AddAttribute("lbENU", option.GetLabel(true));
        // Plain groups end here without type or value. A bool group goes on, since it has a value
        // of its own.
        if (!ok || group) return ok;
        if (typeName && !mXml.AddAttribute("dt", typeName)) return false;
        return WriteValue(option, KindOfTypeName(typeName));
    }

    bool WriteValue(const FbxProperty& option, ValueKind kind) {
        switch (kind) {
            case kBoolValue:
                return mXml.AddAttribute("v", FbxPropertyGetBool(option) ? "1" : "0");
            case kIntValue:
                return mXml.AddAttribute("v", FormatInt(FbxPropertyGetInt(option))) && WriteLimits(option, true);
            case kDoubleValue:
                return mXml.AddAttribute("v", FormatDouble(FbxPropertyGetDouble(option))) &&
                       WriteLimits(option, false);
            case kTimeValue: {
                char buffer[100];
                FbxPropertyGetTime(option).GetTimeString(buffer, sizeof(buffer), 5, 0, 0);
                return mXml.AddAttribute("v", buffer);
            }
            case kTextValue: {
                FbxString text;
                option.Get(&text, kFbxTypeKString);
                return mXml.AddAttribute("v", text);
            }
            case kEnumValue: {
                const int selection = FbxPropertyGetInt(option);
                // With a negative selection neither "enumSelected" nor "v" is written, only the
                // items. Otherwise both are: the index, and the text that lets the reader find the
                // entry again in a list of different order.
                if (selection >= 0) {
                    const char* selected = option.GetEnumValue(selection);
                    if (selected && !mXml.AddAttribute("enumSelected", selected)) return false;
                    if (!mXml.AddAttribute("v", FormatInt(selection))) return false;
                }
                // The items are numbered from 0 without gaps, which the reader depends on: it
                // stops at the first missing number.
                for (int i = 0; i < option.GetEnumCount(); ++i) {
                    FbxString name = "enumItem_";
                    name += FormatInt(i);
                    if (!mXml.AddAttribute(name, option.GetEnumValue(i))) return false;
                }
                return true;
            }
            default:
                return true;
        }
    }

    bool WriteLimits(const FbxProperty& option, bool asInt) {
        // Limits are held as doubles. For integer options the fraction is cut off, so a limit of
        // 7.9 is written as "7".
        const auto text = [asInt](double limit) {
            return asInt ? FormatInt(static_cast<int64_t>(limit)) : FormatDouble(limit);
        };
        if (option.HasMinLimit() && !mXml.AddAttribute("min", text(option.GetMinLimit()))) return false;
        if (option.HasMaxLimit() && !mXml.AddAttribute("max", text(option.GetMaxLimit()))) return false;
        return true;
    }

    FbxXmlWriter& mXml;
};

bool SavePreset(const FbxProperty& top, const char* path) {
    // Each of these makes the save fail before any XML is built. WriteXmlFileBranch relies on the
    // validity test for a path that names no option.
    if (!path || !*path || !top.IsValid() || top.GetFlag(kFbxPropertyNotSavable)) return false;
    // A folder that is not there fails the save anyway; asking first keeps
    // the XML library from reporting it on the host's error stream.
    const FbxString folder = FbxPathGetDirectory(path);
    // An empty folder part means a bare file name, which needs no check.
    if (!folder.IsEmpty() && !FbxPathIsDirectory(folder)) return false;
    FbxXmlWriter xml;
    PresetWriter writer(xml);
    // Save is called only after the whole tree has been written, so an error on the way never puts
    // a partial preset at the path.
    return xml.IsValid() && writer.WriteTree(top) && xml.Save(path);
}

// Walks the XML and the option tree side by side, matching elements to child options by name.
// Elements without a matching option are skipped with everything below them. Options are never
// created, but enumerations may gain values.
class PresetReader {
public:
    explicit PresetReader(FbxIOSettings& settings) : mSettings(settings) {}

    // The option itself is left alone; ReadXmlFile therefore handles the label of the top element
    // on its own.
    void ApplyChildren(const xmlNode* element, const FbxProperty& option) {
        for (const xmlNode* child = element->children; child; child = child->next) Apply(child, option);
    }

private:
    void Apply(const xmlNode* element, const FbxProperty& parent) {
        // White space and comments between elements are nodes too and are passed over here.
        if (element->type != XML_ELEMENT_NODE) return;
        FbxProperty option = parent.FindChild(reinterpret_cast<const char*>(element->name), true);
        // Options that are never saved are never read either: a preset
        // cannot set a password or anything else kept out of presets.
        if (!option.IsValid() || option.GetFlag(kFbxPropertyNotSavable)) return;
        const PresetAttributes attributes(element);
        if (const FbxString* label = attributes.Get(PresetAttributes::kLabel)) {
            // Entry 0 of a record is the ENU label. An option without a record drops the label
            // from the preset.
            FbxOptionLabelRecord* record = mSettings.GetLabelRecord(option);
            if (record) record->mLabels.SetStringAt(0, *label);
        }
        const struct {
            int which;
            uint32_t flag;
        } kFlags[] = {{PresetAttributes::kUIG, kFbxPropertyUIGroup}, {PresetAttributes::kUIBG, kFbxPropertyUIBoolGroup},
                      {PresetAttributes::kUID, kFbxPropertyUIDisabled}, {PresetAttributes::kUIH, kFbxPropertyUIHidden},
                      {PresetAttributes::kUIX, kFbxPropertyUIX}, {PresetAttributes::kUIP, kFbxPropertyUIP}};
        // "1" sets the flag and any other text clears it; an absent attribute leaves it as it is.
        for (const auto& f : kFlags)
            if (const FbxString* value = attributes.Get(f.which)) option.ModifyFlag(f.flag, *value == FbxString("1"));
        // Limits and enumeration items are looked at only when "v" is present. The type comes from
        // the preset's "dt", not from the option itself.
        if (const FbxString* value = attributes.Get(PresetAttributes::kV))
            ApplyValue(element, option, KindOfPresetType(attributes.Get(PresetAttributes::kDt)), *value, attributes);
        ApplyChildren(element, option);
    }

    void ApplyValue(const xmlNode* element, FbxProperty& option, ValueKind kind, const FbxString& value,
                    const PresetAttributes& attributes) {
        switch (kind) {
            case kTextValue:
                option.Set(&value, kFbxTypeKString, true);
                break;
            case kIntValue: {
                FbxPropertySetInt(option, ParseInt(value));
                // A limit missing from the preset leaves the option's own limit in place. The text
                // is read as an integer, so "2.5" sets 2.
                if (const FbxString* minimum = attributes.Get(PresetAttributes::kMin))
                    option.SetMinLimit(ParseInt(*minimum));
                if (const FbxString* maximum = attributes.Get(PresetAttributes::kMax))
                    option.SetMaxLimit(ParseInt(*maximum));
                break;
            }
            case kDoubleValue: {
                const double number = ParseDouble(value);
                option.Set(&number, kFbxTypeNumber, true);
                if (const FbxString* minimum = attributes.Get(PresetAttributes::kMin))
                    option.SetMinLimit(ParseDouble(*minimum));
                if (const FbxString* maximum = attributes.Get(PresetAttributes::kMax))
                    option.SetMaxLimit(ParseDouble(*maximum));
                break;
            }
            case kBoolValue: {
                // Only the exact text "1" means true; "true" gives false.
                const bool flag = value == FbxString("1");
                option.Set(&flag, kFbxTypeBool, true);
                break;
            }
            case kTimeValue: {
                FbxTime time(0);
                time.SetTimeString(value, 0, 0);
                FbxPropertySetTime(option, time);
                break;
            }
            case kEnumValue:
                ApplyEnum(element, option, value);
                break;
            default:
                break;
        }
    }

    void ApplyEnum(const xmlNode* element, FbxProperty& option, const FbxString& value) {
        FbxString item;
        // Reading stops at the first number that is missing: with items 0, 1 and 3 present, item 3
        // is never seen.
        for (int n = 0;; ++n) {
            FbxString name = "enumItem_";
            name += FormatInt(n);
            if (!ReadAttribute(element, name, item)) break;
            // Items are only added, never removed or reordered, so the option's list can differ
            // from the one in the preset afterwards.
            if (!mSettings.IsEnumExist(option, item)) option.AddEnumValue(item);
        }
        // Selecting 0 first means that if the index from the preset is refused, the option ends at
        // its first entry and not at its earlier selection.
        FbxPropertySetInt(option, 0);
        FbxPropertySetInt(option, ParseInt(value));
        FbxString selected;
        if (ReadAttribute(element, "enumSelected", selected)) {
            // The text wins over the index. If the option lists A, B, C and the preset was saved
            // from A, C with C selected, its "v" of 1 would pick B, while the text finds C at 2.
            const int index = mSettings.FindEnumValue(option, selected, false);
            if (index >= 0) FbxPropertySetInt(option, index);
        }
    }

    FbxIOSettings& mSettings;
};

/// The file's text, zero-terminated, or null when it cannot be read or is
/// too large to be a preset. The caller frees it.
char* ReadPresetText(const char* path) {
    if (!path || !*path || !FbxPathFileExists(path) || FbxPathIsDirectory(path)) return nullptr;
    FbxFile file;
    if (!file.Open(path, FbxFile::eReadOnly, true)) return nullptr;
    const int64_t size = file.GetSize();
    char* text = nullptr;
    // Sizes up to and including the limit are accepted. A negative or larger size leaves `text`
    // null but still reaches the Close below.
    if (size >= 0 && size <= kMaxPresetBytes) {
        // The extra byte holds the terminator, so an empty file gives an empty string and not
        // null.
        text = static_cast<char*>(FbxMalloc(static_cast<size_t>(size) + 1));
        // A short read counts as a failure; a preset cut off in the middle is not passed to the
        // parser.
        if (text && file.Read(text, static_cast<size_t>(size)) != static_cast<size_t>(size)) {
            FbxFree(text);
            text = nullptr;
        }
        if (text) text[size] = '\0';
    }
    file.Close();
    return text;
}

}  // namespace

bool FbxIOSettings::WriteXmlFile(const char* path) { return SavePreset(mRootProperty, path); }

bool FbxIOSettings::WriteXmlFileBranch(const char* path, const char* optionPath) {
    // An unknown path gives an invalid property, which SavePreset turns into false.
    return SavePreset(GetProperty(optionPath), path);
}

bool FbxIOSettings::ReadXmlFile(const char* path) {
    char* text = ReadPresetText(path);
    if (!text) return false;
    // A preset that does not parse is answered with false, not reported on
    // the host's error stream.
    xmlNode* root = FbxXmlReadMemory(text, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // The text is released before the tree is used, so the parsed nodes must not point into it.
    FbxFree(text);
    if (!root) return false;
    // The root element's name is looked up as a path from the root, so it can be "IOSRoot" or the
    // name of an option directly below it.
    const FbxProperty top = GetProperty(reinterpret_cast<const char*>(root->name));
    if (top.IsValid() && !top.GetFlag(kFbxPropertyNotSavable)) {
        FbxString label;
        FbxOptionLabelRecord* record = GetLabelRecord(top);
        // Of the top element only the label is applied; its flags and value are ignored, and the
        // rest of the work starts with its children.
        if (record && ReadAttribute(root, "lbENU", label)) record->mLabels.SetStringAt(0, label);
        PresetReader(*this).ApplyChildren(root, top);
    }
    // Frees the whole document, including `root` and the names and texts in it, so this has to
    // come after the last use of any node.
    FbxXmlFreeDocument(root->doc);
    return true;
}

}  // namespace orvan
