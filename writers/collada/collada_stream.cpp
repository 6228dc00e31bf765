#include "writers/collada/collada_stream.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "core/number_format.h"

namespace orvan {

// ---- Output

ColladaStreamOutput::~ColladaStreamOutput() {
    FbxFree(mData);
}

char* ColladaStreamOutput::Grow(size_t size) {
    if (mFailed || size > kMostRoom) return nullptr;
    if (!mData) {
        mData = static_cast<char*>(FbxMalloc(kBlock));
        if (!mData) {
            mFailed = true;
            return nullptr;
        }
    }
    if (kBlock - mLength < size && !Flush()) return nullptr;
    return mData + mLength;
}

void ColladaStreamOutput::Put(const char* bytes, size_t count) {
    while (count > 0 && !mFailed) {
        const size_t piece = count < kMostRoom ? count : kMostRoom;
        char* room = Room(piece);
        if (!room) return;
        std::memcpy(room, bytes, piece);
        Advance(room + piece);
        bytes += piece;
        count -= piece;
    }
}

bool ColladaStreamOutput::Flush() {
    if (mFailed) return false;
    if (mLength > 0 && mFile->Write(mData, mLength) != mLength) mFailed = true;
    mLength = 0;
    return !mFailed;
}

// ---- The references

ColladaStreams::~ColladaStreams() {
    Clear();
}

void ColladaStreams::Clear() {
    for (int i = 0; i < mTexts.GetCount(); ++i) FbxDestroyAndFree(mTexts[i]);
    mTexts.Clear();
    mHeldLength = 0;
}

xmlNode* ColladaStreams::Place(xmlNode* element, ColladaStreamedText* text) {
    if (!element || !text || mTexts.Add(text) < 0) {
        FbxDestroyAndFree(text);
        return nullptr;
    }
    char name[kFbxDecimalTextRoom + 2] = {'_'};
    name[1 + FbxFormatDecimal(name + 1, mTexts.GetCount() - 1)] = '\0';
    xmlNode* reference = xmlNewReference(nullptr, reinterpret_cast<const xmlChar*>(name));
    if (!reference || !xmlAddChild(element, reference)) {
        // The text stays listed, unreferenced, and goes with the others.
        if (reference) xmlFreeNode(reference);
        return nullptr;
    }
    return element;
}

bool ColladaStreams::Keep(ColladaStreamedText* object) {
    if (!object || mTexts.Add(object) < 0) {
        FbxDestroyAndFree(object);
        return false;
    }
    return true;
}

bool ColladaStreams::Resolve(ColladaStreamOutput& out) {
    // mHeld is "&_" + digits + ';'.
    int64_t index = 0;
    for (size_t i = 2; i + 1 < mHeldLength; ++i) index = index * 10 + (mHeld[i] - '0');
    mHeldLength = 0;
    if (index >= mTexts.GetCount()) return false;
    return mTexts[static_cast<int>(index)]->Write(out) && !out.Failed();
}

bool ColladaStreams::Pass(ColladaStreamOutput& out, const char* bytes, size_t count) {
    const char* const end = bytes + count;
    while (bytes < end) {
        if (mHeldLength == 0) {
            const char* amp = static_cast<const char*>(std::memchr(bytes, '&', static_cast<size_t>(end - bytes)));
            const char* stop = amp ? amp : end;
            out.Put(bytes, static_cast<size_t>(stop - bytes));
            bytes = stop;
            if (!amp) break;
            mHeld[mHeldLength++] = *bytes++;
            continue;
        }
        const char c = *bytes;
        if (mHeldLength == 1) {
            if (c != '_') {
                // An escape of the library's: the '&' goes on as it is.
                out.Put(mHeld, 1);
                mHeldLength = 0;
                continue;
            }
        } else if (c == ';') {
            mHeld[mHeldLength++] = *bytes++;
            if (!Resolve(out)) return false;
            continue;
        } else if (c < '0' || c > '9' || mHeldLength + 2 > sizeof mHeld) {
            return false;
        }
        mHeld[mHeldLength++] = *bytes++;
    }
    return !out.Failed();
}

// ---- Numbers

char* ColladaFormatReal(char* out, double value) {
    if (!std::isfinite(value)) {
        const int length = FbxFormat(out, kColladaRealRoom, "%f", value);
        return out + (length > 0 ? length : 0);
    }
    // "%f": the sign of a negative zero too, then six decimals of the
    // magnitude, correctly rounded.
    if (std::signbit(value)) *out++ = '-';
    return std::to_chars(out, out + kColladaRealRoom - 1, std::fabs(value), std::chars_format::fixed, 6).ptr;
}

char* ColladaFormatInt(char* out, int64_t value) {
    return out + FbxFormatDecimal(out, value);
}

}  // namespace orvan
