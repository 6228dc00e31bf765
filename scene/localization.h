#pragma once

#include "core/fbx_string.h"

namespace orvan {

/// One language's string table: entries keyed by identifier (or, without
/// one, by the English source text), each with its source and translated
/// target text. Every text the entries point to is a pooled copy owned by
/// the table. Made by Create or Load, ended by Destroy.
class FbxLocalizationTable {
public:
    /// A new empty table; null when storage is lacking.
    [[nodiscard]] static FbxLocalizationTable* Create(const char* language);
    /// A new table filled from an XLIFF 1.2 file, or null when the file
    /// cannot be read.
    static FbxLocalizationTable* Load(const char* language, const char* path);
    void Destroy();

    /// Adds the translations of an XLIFF 1.2 file for this table's language.
    /// False when the file is missing or does not parse; a file for another
    /// language reads as nothing and still answers true.
    bool ReadXliff(const char* path);
    /// Writes every entry, in key order, as an XLIFF 1.2 file in UTF-8.
    /// False for a null or empty path or when nothing could be saved.
    bool WriteXliff(const char* path) const;

    /// The target stored under a non-empty identifier; else `defaultValue`
    /// when not null; else the identifier itself (the empty text for null).
    const char* Lookup(const char* identifier, const char* defaultValue = nullptr) const;
    /// True only for a non-empty identifier that has a target.
    bool Has(const char* identifier) const;
    /// Stores (identifier, source, target) under the identifier, or under the
    /// source when the identifier is empty, replacing what was there. Nothing
    /// is stored when both are empty (still true). False for a null target
    /// or when no memory is left.
    bool AddEntry(const char* identifier, const char* source, const char* target);
    /// The entry at `index` in key order; each out string may be null. False
    /// outside 0 .. count - 1.
    bool GetEntry(int index, FbxString* identifier, FbxString* source, FbxString* target) const;
    const char* GetLanguage() const;

    FbxLocalizationTable();
    ~FbxLocalizationTable();
    FbxLocalizationTable(const FbxLocalizationTable&) = delete;
    FbxLocalizationTable& operator=(const FbxLocalizationTable&) = delete;

private:
    struct Record;
    const char* Pool(const char* text);
    Record* mRecord;
};

/// One family of localisation files, prefix-language.xlf in one folder: finds
/// the languages present, loads each table on first use and keeps one as
/// current (English unless told otherwise). Owns its tables. A recursive
/// mutex guards its state, so it may be shared between threads; a table
/// handed out is read without the lock.
class FbxLocalization {
public:
    /// A new localisation with no folder, no prefix and the extension "xlf";
    /// null when storage is lacking.
    [[nodiscard]] static FbxLocalization* Create();
    /// Destroys every table, the state and the mutex.
    void Destroy();

    FbxString GetFolder() const;
    /// A null or empty text is ignored. A change after the scan moves where
    /// tables are loaded from but does not list the folder again.
    void SetFolder(const char* folder);
    FbxString GetPrefix() const;
    void SetPrefix(const char* prefix);
    /// The folder joined with prefix + "-" + language + "." + extension.
    FbxString GetFileName(const char* language) const;

    /// Lists the folder once ("./" when no folder is set) for the files of
    /// this family and makes English current when its file is there.
    void ScanFolder();
    int GetLanguageCount();
    /// The language at `index` in name order (letter case ignored); the empty
    /// text outside the range.
    FbxString GetLanguage(int index);
    /// The table of a language, loaded on first use; null when its file
    /// cannot be read (asking again tries the file again).
    FbxLocalizationTable* GetTable(const char* language);
    FbxLocalizationTable* GetCurrentTable();
    /// True when the language's table is (or became) current; false leaves
    /// the current table as it was.
    bool SetCurrentLanguage(const char* language);

    FbxLocalization();
    ~FbxLocalization();
    FbxLocalization(const FbxLocalization&) = delete;
    FbxLocalization& operator=(const FbxLocalization&) = delete;

private:
    struct State;
    State* mState;
};

}  // namespace orvan
