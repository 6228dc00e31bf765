/*
 * Checks localization tables and the object that picks among them by writing XLIFF files to a
 * scratch folder and reading them back. The table tests build entries or hand-written units, push
 * them through the writer or the reader, and compare the result as plain rows in table order. The
 * later tests set a folder, and in one case a prefix, before asking for languages, since those
 * settings decide which files are found. Tables and localizations come from Create or Load and are
 * given back with Destroy, which the allocation test holds to an exact count.
 */
#include "scene/localization.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/counting_alloc.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

// Binary mode keeps the bytes as written, so the "\n" inside the expected text matches on
// platforms that translate line ends. A file that cannot be opened gives an empty string, and the
// searches on it then fail.
std::string ReadLocalizationFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The units are pasted in as raw markup, so a caller must escape its own text. The language goes
// into target-language, which the reader holds against the table's own language.
std::string Xliff(const std::string& language, const std::string& units) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">"
           "<file source-language=\"en\" target-language=\"" +
           language + "\" datatype=\"FBX\"><body>" + units + "</body></file></xliff>\n";
}

struct Row {
    std::string id, source, target;
    bool operator==(const Row& o) const { return id == o.id && source == o.source && target == o.target; }
};

std::vector<Row> Rows(const FbxLocalizationTable& table) {
    std::vector<Row> rows;
    FbxString id, source, target;
    // The false return of GetEntry past the last index is what ends the loop, so no separate count
    // is needed.
    for (int i = 0; table.GetEntry(i, &id, &source, &target); ++i)
        rows.push_back({id.Buffer(), source.Buffer(), target.Buffer()});
    return rows;
}

TEST(LocalizationTable, XliffRoundTripKeepsEscapedAndNonAsciiText) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string path = scratch.At("t-fr.xlf");
    FbxLocalizationTable* table = FbxLocalizationTable::Create("fr");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->AddEntry("k1", "Save & exit", "Enregistrer & quitter <ok>"));
    // An entry without an id is filed under its source text: this one comes back below with "Open"
    // as both id and source.
    EXPECT_TRUE(table->AddEntry("", "Open", "Ouvrir \xC3\xA9t\xC3\xA9"));
    // An empty target is accepted and written as an empty element, but reading drops it, so k2 is
    // in the file and not in the loaded table.
    EXPECT_TRUE(table->AddEntry("k2", "", ""));
    // With neither id nor source there is no key to file the text under. The call still answers
    // true, and no row for it comes back.
    EXPECT_TRUE(table->AddEntry("", "", "dropped"));
    EXPECT_FALSE(table->AddEntry("k3", "x", nullptr));
    ASSERT_TRUE(table->WriteXliff(path.c_str()));
    table->Destroy();

    const std::string bytes = ReadLocalizationFile(path);
    EXPECT_NE(bytes.find("<source>Save &amp; exit</source>"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("<target>Enregistrer &amp; quitter &lt;ok&gt;</target>"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("<trans-unit id=\"k2\">\n        <target/>"), std::string::npos) << bytes;

    FbxLocalizationTable* read = FbxLocalizationTable::Load("fr", path.c_str());
    ASSERT_NE(read, nullptr);
    // The rows are expected in byte order of their ids, not in the order added: 'O' (0x4F) sorts
    // before 'k' (0x6B), although k1 went in first.
    EXPECT_EQ(Rows(*read), (std::vector<Row>{{"Open", "Open", "Ouvrir \xC3\xA9t\xC3\xA9"},
                                              {"k1", "Save & exit", "Enregistrer & quitter <ok>"}}));
    EXPECT_STREQ(read->Lookup("k1"), "Enregistrer & quitter <ok>");
    EXPECT_TRUE(read->Has("Open"));
    EXPECT_FALSE(read->Has("k2"));
    EXPECT_STREQ(read->Lookup(""), "");
    // A miss answers with the default if one is given, and otherwise with the id itself.
    EXPECT_STREQ(read->Lookup("missing", "default"), "default");
    EXPECT_STREQ(read->Lookup("missing"), "missing");
    read->Destroy();
}

TEST(LocalizationTable, ReaderRules) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string path = scratch.At("r.xlf");
    // Five units leave two rows. The second "Same" replaces the first, the unit whose target is
    // marked "de" is skipped in a "fr" table while the one marked "fr" stays, and the last has
    // neither id nor source to be keyed by.
    WriteFile(path, Xliff("fr",
                          "<trans-unit><source>Same</source><target>first</target></trans-unit>"
                          "<trans-unit><source>Same</source><target>second</target></trans-unit>"
                          "<trans-unit id=\"de\"><source>x</source><target xml:lang=\"de\">nein</target></trans-unit>"
                          "<trans-unit id=\"fr\"><source>y</source><target xml:lang=\"fr\">oui</target></trans-unit>"
                          "<trans-unit><target>no source of its own</target></trans-unit>"));
    FbxLocalizationTable* table = FbxLocalizationTable::Load("fr", path.c_str());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Rows(*table), (std::vector<Row>{{"Same", "Same", "second"}, {"fr", "y", "oui"}}));
    table->Destroy();

    // A file for another language reads as an empty table, still a success.
    FbxLocalizationTable* other = FbxLocalizationTable::Create("ja");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->ReadXliff(path.c_str()));
    EXPECT_FALSE(other->GetEntry(0, nullptr, nullptr, nullptr));
    other->Destroy();

    const std::string broken = scratch.At("broken.xlf");
    // The open elements are never closed. Load answers null for such a file just as it does for a
    // missing one, so a caller cannot tell the two apart from the result.
    WriteFile(broken, "<xliff><file source-language=\"en\"><body>");
    EXPECT_EQ(FbxLocalizationTable::Load("fr", broken.c_str()), nullptr);
    EXPECT_EQ(FbxLocalizationTable::Load("fr", scratch.At("missing.xlf").c_str()), nullptr);
}

TEST(LocalizationTable, PoolsTextsAndFreesEverything) {
    testing::CountingAllocator counter;
    // Taken before the table exists, so the last check compares with a state that holds none of
    // its memory.
    const long before = counter.Live();
    FbxLocalizationTable* table = FbxLocalizationTable::Create("fr");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->AddEntry("a", "same", "same"));
    const long afterFirst = counter.Live();
    EXPECT_TRUE(table->AddEntry("a", "same", "same"));  // replaces, pools nothing new
    EXPECT_EQ(counter.Live(), afterFirst);
    table->Destroy();
    EXPECT_EQ(counter.Live(), before);
}

TEST(Localization, ScanMatchesPrefixWithoutCaseAndExtensionExactly) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    WriteFile(scratch.At("FBXLOG-EN.xlf"), Xliff("EN", "<trans-unit id=\"k\"><target>english</target></trans-unit>"));
    WriteFile(scratch.At("fbxlog-de.xlf"), Xliff("de", "<trans-unit id=\"k\"><target>deutsch</target></trans-unit>"));
    // Left out of the scan because the extension differs in case; the next file is left out for
    // its prefix. That leaves two languages out of four files.
    WriteFile(scratch.At("FBXLOG-fr.XLF"), Xliff("fr", ""));
    WriteFile(scratch.At("OTHER-it.xlf"), Xliff("it", ""));
    FbxLocalization* localization = FbxLocalization::Create();
    ASSERT_NE(localization, nullptr);
    localization->SetFolder(scratch.Path().c_str());
    localization->SetPrefix("FBXLOG");
    ASSERT_EQ(localization->GetLanguageCount(), 2);
    // The order ignores case: by byte value 'E' (0x45) would come before 'd' (0x64) and put EN
    // first.
    EXPECT_STREQ(localization->GetLanguage(0).Buffer(), "de");
    EXPECT_STREQ(localization->GetLanguage(1).Buffer(), "EN");
    EXPECT_STREQ(localization->GetLanguage(2).Buffer(), "");
    // No language has been chosen yet, so this is the English table picked by default, found
    // although its file spells the code "EN".
    FbxLocalizationTable* current = localization->GetCurrentTable();
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->Lookup("k"), "english");

    // A language that the scan did not list is refused, and the current table stays as it was.
    EXPECT_FALSE(localization->SetCurrentLanguage("it"));
    EXPECT_EQ(localization->GetCurrentTable(), current);
    EXPECT_TRUE(localization->SetCurrentLanguage("en"));
    EXPECT_EQ(localization->GetCurrentTable(), current);
    // The path is put together from folder, prefix and language without looking at the disk: the
    // file there ends in ".XLF", yet the answer ends in ".xlf".
    EXPECT_STREQ(localization->GetFileName("fr").Buffer(), (scratch.Path() + "/FBXLOG-fr.xlf").c_str());
    localization->Destroy();
}

TEST(Localization, EmptyPrefixNeverScans) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // With an empty prefix the English file name shrinks to "-en.xlf", so this is the name the
    // default language is loaded from.
    WriteFile(scratch.At("-en.xlf"), Xliff("en", "<trans-unit id=\"k\"><target>plain</target></trans-unit>"));
    FbxLocalization* localization = FbxLocalization::Create();
    ASSERT_NE(localization, nullptr);
    localization->SetFolder(scratch.Path().c_str());
    EXPECT_EQ(localization->GetLanguageCount(), 1);  // the English table loaded as current
    ASSERT_NE(localization->GetCurrentTable(), nullptr);
    EXPECT_STREQ(localization->GetCurrentTable()->Lookup("k"), "plain");
    localization->Destroy();
}

}  // namespace
}  // namespace orvan
