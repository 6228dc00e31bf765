#include "core/string_pool.h"

#include "core/alloc.h"
#include "core/process_static.h"

namespace orvan {
namespace {

FbxStringPool* gPool = nullptr;

// Key of the symbol table, ordered by the second text, then the first.
struct SymbolKey {
    FbxString mFirst;
    FbxString mSecond;
};

struct SymbolKeyCompare {
    int operator()(const SymbolKey& a, const SymbolKey& b) const {
        const int order = a.mSecond.Compare(b.mSecond.Buffer());
        return order != 0 ? order : a.mFirst.Compare(b.mFirst.Buffer());
    }
};

struct SymbolTable {
    FbxMap<SymbolKey, int32_t, SymbolKeyCompare> mMap;
    int32_t mNextId = 1;
};

// Made on first use, so that it exists before any static constructor can ask
// for a symbol, and emptied when the program is unloaded.
SymbolTable& GetSymbolTable() {
    static FbxProcessStatic<SymbolTable> table;
    return table.Get();
}

}  // namespace

FbxStringPool* FbxStringPool::Create() {
    if (gPool) return nullptr;
    gPool = FbxConstructNew<FbxStringPool>();
    return gPool;
}

void FbxStringPool::Destroy() {
    FbxDestroyAndFree(gPool);
    gPool = nullptr;
}

FbxStringPool* FbxStringPool::Get() { return gPool; }

const FbxStringPool::Map::RecordType* FbxStringPool::Intern(const char* text) {
    // Most texts are pooled already: they are found without a copy.
    const char* wanted = text ? text : "";
    const Map::RecordType* found = mMap.FindWith([wanted](const FbxString& key) {
        const int order = key.Compare(wanted);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    });
    if (found) return found;
    const FbxString key(text);
    // A copy that found no memory is empty: interning it would give the
    // caller the symbol of "" in place of its own text.
    if (*wanted && key.IsEmpty()) return nullptr;
    return mMap.Insert(key, 1).first;
}

FbxStringSymbol::FbxStringSymbol(const char* text) : mNode(gPool ? gPool->Intern(text) : nullptr) {}

FbxStringSymbol FbxStringSymbol::ConstructFromTextOrNull(const char* text) {
    return text ? FbxStringSymbol(text) : FbxStringSymbol();
}

FbxSymbol::FbxSymbol(const char* first, const char* second) : mId(0) {
    SymbolTable& table = GetSymbolTable();
    const SymbolKey key{FbxString(first), FbxString(second)};
    if ((first && *first && key.mFirst.IsEmpty()) || (second && *second && key.mSecond.IsEmpty())) return;
    const auto inserted = table.mMap.Insert(key, table.mNextId);
    if (!inserted.first) return;
    if (inserted.second) ++table.mNextId;
    mId = inserted.first->GetValue();
}

}  // namespace orvan
