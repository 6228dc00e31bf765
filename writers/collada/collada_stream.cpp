/*
 * Writes large value arrays into an XML document while libxml2 saves it, so the tree never holds
 * their text. Place plants a numbered reference, Pass later scans the saved bytes, and Resolve
 * swaps each reference for the listed text, which writes itself into the ColladaStreamOutput. That
 * output gathers small writes in one block and can spread big arrays over worker threads, putting
 * the pieces back in sequence order. Texts must stay listed until saving ends, and a final Flush
 * is needed for the last bytes to reach the file.
 */
#include "writers/collada/collada_stream.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "core/number_format.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/array_workspace.h"

namespace orvan {

// ---- Output

namespace {

// A piece of reals: a multiple of 48 values, so that every piece starts an
// element of 2, 3 or 4 values and a line of 16; and few enough that their
// texts fit the slot's output, each at most 24 bytes with its separator
// while the value's magnitude is below 1e15.
constexpr int64_t kPieceValues = 48 * 227;
// From 1e15 on a text can take 16 digits, a point, six decimals, a sign and a separator: 25 bytes,
// one more than kMostShortText allows.
constexpr double kShortBelow = 1e15;
constexpr size_t kMostShortText = 24;
static_assert(kPieceValues * kMostShortText <= static_cast<size_t>(FbxArrayWorkspace::kPieceBytes),
              "a piece's text fits the slot");
static_assert(kPieceValues * 8 <= FbxArrayWorkspace::kPieceBytes, "a piece's values fit the slot");
// A piece holding a longer text: the writer formats it from its values.
constexpr size_t kLongPiece = static_cast<size_t>(-1);

// Uses the index within the piece, which gives the same separators as the index in the whole array
// only because pieces start at multiples of 48. The layout is a template argument because mFormat
// is a plain function pointer with no parameter for it.
template <ColladaRealLayout kLayout>
size_t FormatPiece(const uint8_t* values, int64_t count, int32_t perElement, bool, char* out, uint32_t*) {
    char* at = out;
    for (int64_t i = 0; i < count; ++i) {
        double value;
        std::memcpy(&value, values + 8 * i, 8);
        // The negated comparison also catches NaN, which compares false with everything. Text
        // already written for this piece is abandoned.
        if (!(std::fabs(value) < kShortBelow)) return kLongPiece;
        at = ColladaFormatLaidOut(at, value, i, perElement, kLayout);
    }
    return static_cast<size_t>(at - out);
}

}  // namespace

// Held bytes are not flushed here, so the owner calls Flush first or loses them.
ColladaStreamOutput::~ColladaStreamOutput() {
    FbxDestroyAndFree(mWorkspace);  // joins its workers
    FbxFree(mData);
}

FbxArrayWorkspace* ColladaStreamOutput::Workers() {
    if (mWorkspace || mNoWorkers) return mWorkspace;
    const int workers = FbxGetArrayCompressWorkers();
    // Set before the attempt, so that a failed start is not repeated for every array; later calls
    // return at the first line.
    mNoWorkers = true;
    if (workers < 2) return nullptr;
    mWorkspace = FbxConstructNew<FbxArrayWorkspace>();
    if (mWorkspace && mWorkspace->StartWorkers(workers) == 0) FbxDestroyAndFree(mWorkspace);
    return mWorkspace;
}

bool ColladaStreamOutput::WriteRealsOnWorkers(const FbxArraySource& source, int64_t count, int32_t perElement,
                                              ColladaRealLayout layout, bool inOrder) {
    // Five values per element, for example, are turned away: 10896 % 5 is 1, so the second piece
    // would start inside an element and break its lines in the wrong places.
    if (count < 2 * kPieceValues || perElement < 1 || 48 % perElement != 0 || mFailed) return false;
    FbxArrayWorkspace* workspace = Workers();
    if (!workspace) return false;
    const FbxArrayTextFormat format = layout == ColladaRealLayout::kLines ? &FormatPiece<ColladaRealLayout::kLines>
                                                                         : &FormatPiece<ColladaRealLayout::kVectors>;
    // Null when the values do not lie back to back, as ColladaComponentsSource answers for a
    // stride wider than its element.
    const uint8_t* packed = static_cast<const uint8_t*>(source.Packed());
    const int64_t pieces = (count + kPieceValues - 1) / kPieceValues;
    // The workspace is reused between arrays, so sequences go on from the last one rather than
    // from 0.
    const int64_t start = workspace->Queued();
    // The oldest piece out: waited for, written, released.
    const auto emit = [&](int64_t sequence) {
        workspace->WaitDone(sequence);
        FbxArrayPiece& piece = workspace->Piece(sequence);
        if (piece.mSize != kLongPiece) {
            Put(reinterpret_cast<const char*>(piece.mOutput), piece.mSize);
        } else {
            for (int64_t i = 0; i < piece.mCount; ++i) {
                // One byte more than a real's own room, for the separator. A failed output ends
                // the loop but still reaches Release, which the drain below relies on.
                char* at = Room(kColladaRealRoom + 1);
                if (!at) break;
                double value;
                std::memcpy(&value, piece.mInput + 8 * i, 8);
                Advance(ColladaFormatLaidOut(at, value, i, perElement, layout));
            }
        }
        workspace->Release(sequence);
    };
    for (int64_t p = 0; p < pieces; ++p) {
        const int64_t sequence = start + p;
        while (!workspace->SlotFree(sequence)) emit(workspace->Released());
        FbxArrayPiece& piece = workspace->Piece(sequence);
        piece.mSource = &source;
        piece.mPacked = packed;
        piece.mWidth = 8;
        piece.mFirst = p * kPieceValues;
        // The last piece takes the rest: 25000 values make 3 pieces, the last of 25000 - 21792 =
        // 3208.
        piece.mCount = p + 1 < pieces ? kPieceValues : count - p * kPieceValues;
        piece.mLast = p + 1 == pieces;
        piece.mFormat = format;
        piece.mValuesPerElement = perElement;
        piece.mCopy = false;
        piece.mRecords = nullptr;
        piece.mContext = nullptr;
        workspace->Queue(sequence);
        if (inOrder) workspace->EnsureFilled(sequence);
    }
    while (workspace->Outstanding() > 0) emit(workspace->Released());
    // True means the array was dealt with here, not that the writes succeeded; Failed tells that.
    return true;
}

bool ColladaStreamOutput::WriteRecordsOnWorkers(FbxArrayRecordText text, RecordsHere here, const void* context,
                                                int64_t count, size_t typicalBytes) {
    if (!text || !here || mFailed) return false;
    // A typical size of 0 counts as 1, which avoids dividing by zero. The estimate only sets the
    // piece size; records that turn out longer are caught in emit.
    int64_t perPiece = static_cast<int64_t>(FbxArrayWorkspace::RecordTextBytes() / (typicalBytes ? typicalBytes : 1));
    if (perPiece < 1) perPiece = 1;
    if (count < 2 * perPiece) return false;
    FbxArrayWorkspace* workspace = Workers();
    if (!workspace) return false;
    const int64_t pieces = (count + perPiece - 1) / perPiece;
    const int64_t start = workspace->Queued();
    // The oldest piece out: waited for, written with what it had no room
    // for, released.
    const auto emit = [&](int64_t sequence) {
        workspace->WaitDone(sequence);
        const FbxArrayPiece& piece = workspace->Piece(sequence);
        Put(reinterpret_cast<const char*>(piece.mOutput), piece.mSize);
        // mEndCount is how many records fitted. With mFirst 200, mCount 100 and mEndCount 97,
        // records 297 to 299 are made here, before the next piece is written.
        if (piece.mEndCount < piece.mCount && !mFailed)
            here(context, piece.mFirst + piece.mEndCount, piece.mCount - piece.mEndCount, *this);
        workspace->Release(sequence);
    };
    for (int64_t p = 0; p < pieces; ++p) {
        const int64_t sequence = start + p;
        if (!workspace->SlotFree(sequence)) {
            // The ring is full: what is queued goes to the workers first.
            workspace->Publish();
            while (!workspace->SlotFree(sequence)) emit(workspace->Released());
        }
        FbxArrayPiece& piece = workspace->Piece(sequence);
        piece.mSource = nullptr;
        piece.mPacked = nullptr;
        piece.mWidth = 1;
        piece.mFirst = p * perPiece;
        piece.mCount = count - piece.mFirst < perPiece ? count - piece.mFirst : perPiece;
        piece.mLast = p + 1 == pieces;
        piece.mFormat = nullptr;
        piece.mValuesPerElement = 1;
        piece.mCopy = false;
        piece.mRecords = text;
        piece.mContext = context;
        workspace->Queue(sequence);
    }
    // Pieces queued since the last publish must reach the workers before the drain waits for them.
    workspace->Publish();
    while (workspace->Outstanding() > 0) emit(workspace->Released());
    return true;
}

// The slow path of Room: allocates the block on first use and empties it when the rest is too
// small. Asking for more than kMostRoom gives null without marking the output failed.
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
    // A large run (a worker's piece) goes to the file as it is, after what
    // is held, rather than through the block.
    if (count >= kBlock / 4 && !mFailed) {
        // Flushing first keeps the byte order, since the held bytes come before this run.
        if (Flush() && mFile->Write(bytes, count) != count) mFailed = true;
        return;
    }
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

// The text is listed before its reference is made, because its position in mTexts is the number in
// the name.
xmlNode* ColladaStreams::Place(xmlNode* element, ColladaStreamedText* text) {
    if (!element || !text || mTexts.Add(text) < 0) {
        FbxDestroyAndFree(text);
        return nullptr;
    }
    // With four objects listed, the newest gets "_3", saved as "&_3;".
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

// Shares mTexts with the placed texts, so a kept object uses up a number that no reference names.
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
    // Skips "&_" and stops before ';': "&_12;" has length 5, so i runs over 2 and 3 and gives 12.
    for (size_t i = 2; i + 1 < mHeldLength; ++i) index = index * 10 + (mHeld[i] - '0');
    mHeldLength = 0;
    if (index >= mTexts.GetCount()) return false;
    return mTexts[static_cast<int>(index)]->Write(out) && !out.Failed();
}

// mHeldLength is the state between bytes and between calls: 0 is outside a reference, 1 is after
// '&', more is within the name. So "&_1" ending one call and "2;" opening the next still resolve
// to text 12.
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
                // The current byte is not consumed; the next round looks at it again as ordinary
                // output.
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

// ---- Sources

void ColladaComponentsSource::Fill(int64_t first, int64_t count, void* out) const {
    double* values = static_cast<double*>(out);
    int64_t element = first / mPerElement, k = first % mPerElement;
    for (int64_t i = 0; i < count; ++i) {
        values[i] = mData[element * mStride + k];
        if (++k == mPerElement) {
            k = 0;
            ++element;
        }
    }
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
    // The limit is one short because the sign may have taken a byte. The largest double needs 309
    // digits, a point and six decimals, so it fits. No terminating null is written; callers go by
    // the returned end.
    return std::to_chars(out, out + kColladaRealRoom - 1, std::fabs(value), std::chars_format::fixed, 6).ptr;
}

char* ColladaFormatInt(char* out, int64_t value) {
    return out + FbxFormatDecimal(out, value);
}

}  // namespace orvan
