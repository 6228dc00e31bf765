/*
 * Holds a cache description and moves it to and from an XML file through libxml2. Write checks the
 * types, builds the whole document in memory and then saves it through FbxSafeOutput, so nothing
 * reaches the disk when building fails. Read loads the file into a buffer, parses it and lets
 * ReadRoot copy the elements into the same members that the setters, AddExtra and AddChannel fill.
 * Element and attribute names and the data type table are shared by both directions, so a change
 * on one side needs its match on the other.
 */
#include "components/qv/qvCache/qv_cache_description.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "core/number_format.h"
#include "core/safe_output.h"
#include "scene/xml.h"

namespace orvan {
namespace {

// The position is the data type code, so the order must follow qvCacheDataType. Code 5 has a null
// slot, which both lookups have to test before using it.
constexpr const char* kDataTypeNames[] = {"UnknownData", "Double", "DoubleArray", "DoubleVectorArray",
                                          "Int32Array", nullptr, "FloatVectorArray"};

// Only the pointer type changes, so the text must already be UTF-8, as libxml2 expects; that is
// why strings pass through GetUtf8 first.
const xmlChar* DescX(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

/// A number the way "%d" scans it, saturated at the 32-bit limits; 0 when
/// the text does not begin with one.
int32_t ScanInt(const char* text, const char** end) {
    char* stop = nullptr;
    errno = 0;
    // Scanning in 64 bits lets an oversized number be seen and clamped: "99999999999" gives
    // 2147483647. Even beyond 64 bits strtoll returns its own limit, which is clamped the same
    // way.
    const long long value = std::strtoll(text, &stop, 10);
    // Set before the check for a missing number, so the caller always learns where scanning
    // stopped; for "12-40" that is the "-".
    if (end) *end = stop;
    if (stop == text) return 0;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool SetIntProp(xmlNode* node, const char* name, int32_t value) {
    // The longest value, "-2147483648", takes 11 characters and a terminator.
    char text[16];
    FbxFormat(text, sizeof text, "%d", value);
    return xmlNewProp(node, DescX(name), DescX(text)) != nullptr;
}

/// An attribute's text, or false when it is missing.
bool GetProp(xmlNode* node, const char* name, FbxString& out) {
    // Asking first keeps a missing attribute apart from one that is present but empty, which is
    // accepted.
    if (!FbxXmlHasAttribute(node, name)) return false;
    out = FbxXmlGetAttribute(node, name);
    return true;
}

// Output callback for libxml2: it returns the bytes taken, or -1 on error. A partial write counts
// as an error, so a full disk cannot pass for success.
int WriteToFile(void* context, const char* buffer, int length) {
    FbxFile* file = static_cast<FbxFile*>(context);
    if (length <= 0) return 0;
    return file->Write(buffer, static_cast<size_t>(length)) == static_cast<size_t>(length) ? length : -1;
}

// libxml2 calls this when the save context closes. It leaves the file open because Write still has
// to check it for errors, close it and commit it.
int KeepFileOpen(void*) {
    return 0;
}

}  // namespace

const char* qvCacheDataTypeName(int32_t type) {
    // Out-of-range codes and the null slot of code 5 both end up as "UnknownData".
    if (type < 0 || type > 6 || !kDataTypeNames[type]) return kDataTypeNames[0];
    return kDataTypeNames[type];
}

int32_t qvCacheDataTypeFromName(const char* name) {
    if (!name) return 0;
    // Starts at 1 because "UnknownData" gives 0 anyway, through the final return.
    for (int32_t type = 1; type <= 6; ++type)
        if (kDataTypeNames[type] && !std::strcmp(name, kDataTypeNames[type])) return type;
    return 0;
}

qvCacheDescription::qvCacheDescription(const qvString& path)
    : mPath(path),
      mExtras(0, qvStringArrayType()),
      mCacheType(qvCacheOneFilePerFrame),
      mRangeStart(0),
      mRangeEnd(0),
      mTimePerFrame(kDefaultTimePerFrame),
      mRangePresent(0),
      mFormat(u"mcc") {}

qvCacheDescription::~qvCacheDescription() {
    // The list holds plain pointers to descriptions made by AddChannel, which this object owns.
    for (int i = 0; i < mChannels.GetCount(); ++i) FbxDestroyAndFree(mChannels[i]);
    mChannels.Clear();
}

void qvCacheDescription::SetRange(int32_t start, int32_t end) {
    mRangeStart = start;
    mRangeEnd = end;
    // This flag, not the values, decides whether Write emits a "time" element, so a range of 0 to
    // 0 is still written.
    mRangePresent = 1;
}

bool qvCacheDescription::AddExtra(const qvString& text) {
    return qvStringArrayPush(mExtras, text);
}

const qvString& qvCacheDescription::GetExtra(int index) const {
    return qvStringArrayAt(mExtras, index);
}

bool qvCacheDescription::AddChannel(const qvString& name, int32_t dataType, const qvString& interpretation,
                                    int32_t samplingType, int32_t rate, int32_t start, int32_t end) {
    qvCacheChannelDescription* channel = FbxConstructNew<qvCacheChannelDescription>();
    if (!channel) return false;
    channel->mName = name;
    channel->mDataType = dataType;
    channel->mInterpretation = interpretation;
    channel->mSamplingType = samplingType;
    channel->mSamplingRate = rate;
    channel->mStartTime = start;
    channel->mEndTime = end;
    // Assigning a string reports no failure, so a copy that came out short is recognised by its
    // length. The channel is not in the list at this point and must be destroyed here.
    if (channel->mName.Length() != name.Length() || channel->mInterpretation.Length() != interpretation.Length() ||
        mChannels.Add(channel) < 0) {
        FbxDestroyAndFree(channel);
        return false;
    }
    return true;
}

const qvCacheChannelDescription* qvCacheDescription::GetChannel(int index) const {
    return index >= 0 && index < mChannels.GetCount() ? mChannels[index] : nullptr;
}

int32_t qvCacheDescription::GetChannelSamplingType(int index) const {
    const qvCacheChannelDescription* channel = GetChannel(index);
    return channel ? channel->mSamplingType : 1;
}

int32_t qvCacheDescription::GetChannelSamplingRate(int index) const {
    const qvCacheChannelDescription* channel = GetChannel(index);
    return channel ? channel->mSamplingRate : -1;
}

// A stored time may itself be -1, so GetChannel returning null is the sure sign of a bad index.
int32_t qvCacheDescription::GetChannelStartTime(int index) const {
    const qvCacheChannelDescription* channel = GetChannel(index);
    return channel ? channel->mStartTime : -1;
}

int32_t qvCacheDescription::GetChannelEndTime(int index) const {
    const qvCacheChannelDescription* channel = GetChannel(index);
    return channel ? channel->mEndTime : -1;
}

bool qvCacheDescription::Write() {
    // Only the two types that have a text can be written; qvCacheNoFiles is refused before any
    // document is built.
    if (mCacheType != qvCacheOneFile && mCacheType != qvCacheOneFilePerFrame) return false;
    // The attribute below can say only "Regular" or "Irregular", so any other code would be
    // changed silently by writing it.
    for (int i = 0; i < mChannels.GetCount(); ++i)
        if (mChannels[i]->mSamplingType != 0 && mChannels[i]->mSamplingType != 1) return false;
    FbxXmlSetUp();
    xmlDoc* document = xmlNewDoc(DescX("1.0"));
    xmlNode* root = document ? xmlNewDocNode(document, nullptr, DescX("Tessarin_Cache_File"), nullptr) : nullptr;
    // From here on each step runs only while ok holds, and every path reaches xmlFreeDoc at the
    // end, which frees the root and all nodes attached to it.
    bool ok = root != nullptr;
    if (ok) xmlDocSetRootElement(document, root);
    if (ok) {
        xmlNode* type = xmlNewChild(root, nullptr, DescX("cacheType"), nullptr);
        ok = type && xmlNewProp(type, DescX("Type"), DescX(mCacheType == qvCacheOneFile ? "OneFile" : "OneFilePerFrame")) &&
             xmlNewProp(type, DescX("Format"), DescX(mFormat.GetUtf8()));
    }
    if (ok && mRangePresent) {
        char range[32];
        // Two numbers of up to 11 characters, the dash and the terminator need 24 bytes. A
        // negative start gives text such as "-500-1000", which ReadRoot can still split.
        FbxFormat(range, sizeof range, "%d-%d", mRangeStart, mRangeEnd);
        xmlNode* time = xmlNewChild(root, nullptr, DescX("time"), nullptr);
        ok = time && xmlNewProp(time, DescX("Range"), DescX(range));
    }
    if (ok) {
        xmlNode* perFrame = xmlNewChild(root, nullptr, DescX("cacheTimePerFrame"), nullptr);
        ok = perFrame && SetIntProp(perFrame, "TimePerFrame", mTimePerFrame);
    }
    if (ok) {
        xmlNode* version = xmlNewChild(root, nullptr, DescX("cacheVersion"), nullptr);
        ok = version && xmlNewProp(version, DescX("Version"), DescX(mVersion.GetUtf8()));
    }
    // Extras are character data, escaped on output, never markup.
    for (int i = 0; ok && i < mExtras.GetCount(); ++i)
        ok = xmlNewTextChild(root, nullptr, DescX("extra"), DescX(qvStringArrayAt(mExtras, i).GetUtf8())) != nullptr;
    xmlNode* channels = ok ? xmlNewChild(root, nullptr, DescX("Channels"), nullptr) : nullptr;
    ok = ok && channels;
    for (int i = 0; ok && i < mChannels.GetCount(); ++i) {
        qvCacheChannelDescription* c = mChannels[i];
        char name[24];
        // The number only makes the element name distinct; ReadRoot ignores the name and takes
        // channels in document order.
        FbxFormat(name, sizeof name, "channel%d", i);
        xmlNode* node = xmlNewChild(channels, nullptr, DescX(name), nullptr);
        ok = node && xmlNewProp(node, DescX("ChannelName"), DescX(c->mName.GetUtf8())) &&
             xmlNewProp(node, DescX("ChannelType"), DescX(qvCacheDataTypeName(c->mDataType))) &&
             xmlNewProp(node, DescX("ChannelInterpretation"), DescX(c->mInterpretation.GetUtf8())) &&
             xmlNewProp(node, DescX("SamplingType"), DescX(c->mSamplingType ? "Irregular" : "Regular")) &&
             SetIntProp(node, "SamplingRate", c->mSamplingRate) && SetIntProp(node, "StartTime", c->mStartTime) &&
             SetIntProp(node, "EndTime", c->mEndTime);
    }
    // Saved through a context of its own with the format option, so no
    // process-wide libxml2 setting changes; the temporary file takes the
    // description's name only when every byte reached it.
    bool saved = false;
    if (ok) {
        FbxFile file;
        FbxSafeOutput output;
        if (output.Open(file, mPath.GetUtf8())) {
            // The context writes into file through the two callbacks, so it has to be closed
            // before the file is.
            xmlSaveCtxt* context = xmlSaveToIO(&WriteToFile, &KeepFileOpen, &file, nullptr, XML_SAVE_FORMAT);
            bool written = false;
            if (context) {
                const long bytes = xmlSaveDoc(context, document);
                // Buffered output may be flushed only on closing, so a write error can first
                // appear there; both results have to be good.
                written = xmlSaveClose(context) >= 0 && bytes >= 0;
            }
            written = written && file.GetError() == 0;
            // Close comes first in the condition so that the file is closed even after a failed
            // write, and a failing Close also prevents the commit.
            if (file.Close() && written) saved = output.Commit();
        }
    }
    if (document) xmlFreeDoc(document);
    return saved;
}

// Nothing held is cleared first: extras and channels from the file are added to those already in
// the object.
bool qvCacheDescription::Read() {
    FbxFile file;
    if (!file.Open(mPath.GetUtf8(), FbxFile::eReadOnly)) return false;
    const int64_t size = file.GetSize();
    // Descriptions are small; anything beyond this is not one.
    if (size < 0 || size > 0x4000000) return false;
    // The extra byte is for the terminator, since the parser is given the text without a length.
    char* text = static_cast<char*>(FbxMalloc(static_cast<size_t>(size) + 1));
    if (!text) return false;
    const bool whole = file.Read(text, static_cast<size_t>(size)) == static_cast<size_t>(size);
    text[size] = '\0';
    file.Close();
    // A short read skips parsing, so a truncated buffer is never taken for a description. The
    // flags forbid network access and keep the parser from printing.
    xmlNode* root = whole ? FbxXmlReadMemory(text, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING) : nullptr;
    FbxFree(text);
    if (!root) return false;
    // The document owns the whole tree, so it is what must be freed, whether or not ReadRoot
    // succeeds.
    xmlDoc* document = root->doc;
    const bool ok = ReadRoot(root);
    FbxXmlFreeDocument(document);
    return ok;
}

// Walks the root's children in any order and skips elements it does not know. A known element
// without its required attribute ends the read, leaving what was filled so far.
bool qvCacheDescription::ReadRoot(void* rootNode) {
    xmlNode* root = static_cast<xmlNode*>(rootNode);
    // Either root name is accepted, while Write produces only the first.
    if (!FbxXmlIsElementNamed(root, "Tessarin_Cache_File") && !FbxXmlIsElementNamed(root, "Vexor_Cache_File"))
        return false;
    FbxString value;
    for (xmlNode* child = root->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (FbxXmlIsElementNamed(child, "cacheType")) {
            if (!GetProp(child, "Type", value)) return false;
            if (value == "OneFile")
                mCacheType = qvCacheOneFile;
            else if (value == "OneFilePerFrame")
                mCacheType = qvCacheOneFilePerFrame;
            else
                return false;
            // Unlike "Type", "Format" may be missing, and then "mcc" replaces whatever format was
            // set before.
            mFormat = GetProp(child, "Format", value) ? qvString(value.Buffer(), qvEncodingUtf8) : qvString(u"mcc");
        } else if (FbxXmlIsElementNamed(child, "cacheVersion")) {
            if (!GetProp(child, "Version", value)) return false;
            mVersion = qvString(value.Buffer(), qvEncodingUtf8);
        } else if (FbxXmlIsElementNamed(child, "time")) {
            if (!GetProp(child, "Range", value)) return false;
            const char* end = nullptr;
            mRangeStart = ScanInt(value.Buffer(), &end);
            // The first scan stops at the separating dash, not at a leading sign: "-500-1000"
            // gives -500 and 1000. Without a dash the end is 0, so "100" gives 100 and 0.
            mRangeEnd = (end && *end == '-') ? ScanInt(end + 1, nullptr) : 0;
            mRangePresent = 1;
        } else if (FbxXmlIsElementNamed(child, "cacheTimePerFrame")) {
            if (!GetProp(child, "TimePerFrame", value)) return false;
            // Text that is not a number gives 0 here; the default of 250 survives only when the
            // element is absent.
            mTimePerFrame = ScanInt(value.Buffer(), nullptr);
        } else if (FbxXmlIsElementNamed(child, "extra")) {
            // xmlNodeGetContent returns a copy that the caller must release, so the result of
            // AddExtra is kept until after xmlFree.
            xmlChar* content = xmlNodeGetContent(child);
            const bool added = AddExtra(qvString(content ? reinterpret_cast<const char*>(content) : "", qvEncodingUtf8));
            if (content) xmlFree(content);
            if (!added) return false;
        } else if (FbxXmlIsElementNamed(child, "Channels")) {
            for (xmlNode* node = child->children; node; node = node->next) {
                // Indented output, which Write produces, has whitespace text nodes between the
                // channel elements; they carry no attributes and would fail the checks below.
                if (node->type == XML_TEXT_NODE) continue;
                FbxString name, type, interpretation, sampling, rate, start, end;
                // All seven attributes are required, and one missing from a single channel fails
                // the whole read.
                if (!GetProp(node, "ChannelName", name) || !GetProp(node, "ChannelType", type) ||
                    !GetProp(node, "ChannelInterpretation", interpretation) ||
                    !GetProp(node, "SamplingType", sampling) || !GetProp(node, "SamplingRate", rate) ||
                    !GetProp(node, "StartTime", start) || !GetProp(node, "EndTime", end))
                    return false;
                // An unknown type name gives type 0 and the channel is kept, not refused. Any
                // sampling text other than "Regular" counts as irregular.
                if (!AddChannel(qvString(name.Buffer(), qvEncodingUtf8), qvCacheDataTypeFromName(type.Buffer()),
                                qvString(interpretation.Buffer(), qvEncodingUtf8), sampling == "Regular" ? 0 : 1,
                                ScanInt(rate.Buffer(), nullptr), ScanInt(start.Buffer(), nullptr),
                                ScanInt(end.Buffer(), nullptr)))
                    return false;
            }
        }
    }
    return true;
}

}  // namespace orvan
