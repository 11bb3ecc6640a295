#pragma once

#include <QCollator>
#include <QString>

#include <string_view>

/// The localized comparisons the windows and the model's search use, in the default locale (`QLocale()`).
namespace quarnel::LocalizedText
{

/// `text` prepared for `caseInsensitiveContains`: composed (NFC), lower-cased by the default locale's rules, then
/// case-folded. Prepare a text once when it is compared many times.
QString caseInsensitiveKey(const QString &text);

/// True when `text` contains `fragment`, ignoring letter case by the default locale's rules but keeping diacritics
/// apart: "Café" contains "CAFÉ" but not "cafe", also when either is decomposed. A match covers whole characters,
/// so "e" is not found in an "e" that carries a combining accent. An empty fragment is contained in every text.
/// Both are UTF-8.
bool caseInsensitiveContains(std::string_view text, std::string_view fragment);

/// `caseInsensitiveContains` for a fragment already passed through `caseInsensitiveKey`.
bool containsCaseInsensitiveKey(std::string_view text, const QString &fragmentKey);

/// A text prepared once for many `caseInsensitiveContains` tests: its `caseInsensitiveKey`, and whether every
/// position in the key is a character boundary (plain ASCII without a CR LF pair), which spares the boundary test.
struct FoldedText {
    QString key;
    bool boundariesEverywhere = false;

    bool operator==(const FoldedText &) const = default;
};

/// Prepares many texts in the default locale as it is when the folder is made. Plain ASCII, by far the most
/// common path, is lower-cased directly when the locale lower-cases ASCII letters as ASCII (not so in Turkish, where
/// "I" becomes a dotless i); anything else takes `caseInsensitiveKey`. The result is the same either way.
class CaseFolder
{
public:
    CaseFolder();

    FoldedText fold(std::string_view text) const;

private:
    bool m_plainASCII = false;
};

/// `containsCaseInsensitiveKey` on a prepared text.
bool containsCaseInsensitiveKey(const FoldedText &text, const QString &fragmentKey);

/// `text` prepared for `standardContains`: decomposed (NFD), combining marks dropped, case-folded. Prepare a text
/// once when it is compared many times.
QString searchKey(const QString &text);

/// The standard containment, for filters that match loosely (History, the Rules pane): true when `text` contains
/// `fragment`, ignoring letter case and diacritics ("Über" contains "ube"). An empty fragment is contained in every
/// text. Both are UTF-8.
bool standardContains(std::string_view text, std::string_view fragment);

/// `standardContains` for a fragment already passed through `searchKey`.
bool containsSearchKey(std::string_view text, const QString &fragmentKey);

/// The order of names and paths in lists: the default locale's collation, case-insensitive, with digit runs
/// compared as numbers ("file2" before "file10"). Build it once per sort; building one costs far more than a
/// comparison.
QCollator standardCollator();

/// One comparison with a fresh `standardCollator()`: negative, zero or positive like `strcmp`. UTF-8 arguments.
int standardCompare(std::string_view a, std::string_view b);

} // namespace quarnel::LocalizedText
