// Class names and titles compared as Win32 compares them, by the windows of
// this process and by the registry of running copies alike.
#include "host/text/case_fold.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace {

using host::EqualIgnoringCase;

// Checks EqualIgnoringCase over a table of UTF-16 pairs, each in both orders. A pair's label names
// it in failures and, passed through CaseName, in the test's own name, so labels have to stay
// distinct after that conversion.
struct NamePair {
    const char* label;
    std::u16string_view a;
    std::u16string_view b;
    bool match;
};

// GoogleTest finds this by the argument's type and prints the label where it would otherwise dump
// the struct's bytes.
void PrintTo(const NamePair& pair, std::ostream* out) { *out << pair.label; }

class CaseFoldTest : public ::testing::TestWithParam<NamePair> {};

TEST_P(CaseFoldTest, ComparesIgnoringCaseUnitByUnit)
{
    const NamePair& pair = GetParam();
    EXPECT_EQ(EqualIgnoringCase(pair.a, pair.b), pair.match) << pair.label;
    // The swapped call catches a comparison that folds only one of its sides.
    EXPECT_EQ(EqualIgnoringCase(pair.b, pair.a), pair.match) << pair.label << " (swapped)";
}

// Many pairs sit where a simple rule goes wrong. "[" and "{", like U+00D7 and U+00F7, are 0x20
// apart as letters and their capitals are, yet must differ. In Latin Extended-A the capital is
// even in U+0104/U+0105 but odd in U+0141/U+0142, so one parity rule would join U+0141 to U+0140.
// Final sigma is 0x1F from its capital, not 0x20. Folding is one unit to one unit, so "straße"
// with six units cannot equal "STRASSE" with seven.
INSTANTIATE_TEST_SUITE_P(
    Table, CaseFoldTest,
    ::testing::Values(NamePair{"ASCII", u"pellworth", u"PellWorth", true},
                      NamePair{"ASCII different", u"pellworth", u"pellwortx", false},
                      NamePair{"lengths differ", u"abc", u"abc ", false},
                      NamePair{"both empty", u"", u"", true},
                      NamePair{"punctuation is not case", u"[@]", u"{`}", false},
                      NamePair{"Latin-1", u"\u00E9t\u00E9 \u00E0 \u00FE", u"\u00C9T\u00C9 \u00C0 \u00DE", true},
                      NamePair{"y diaeresis", u"\u00FF", u"\u0178", true},
                      NamePair{"times and divide are not a pair", u"\u00D7", u"\u00F7", false},
                      NamePair{"Latin Extended-A, even capitals", u"\u0105\u010D\u0151", u"\u0104\u010C\u0150", true},
                      NamePair{"Latin Extended-A, odd capitals", u"\u0142\u00F3d\u017A", u"\u0141\u00D3D\u0179", true},
                      NamePair{"L with stroke is not L with middle dot", u"\u0141", u"\u0140", false},
                      NamePair{"dotless i stays itself", u"\u0131", u"I", false},
                      NamePair{"Greek", u"\u03C9\u03BC\u03AD\u03B3\u03B1", u"\u03A9\u039C\u0388\u0393\u0391", true},
                      NamePair{"Greek final sigma", u"\u03C2", u"\u03A3", true},
                      NamePair{"Cyrillic", u"\u043C\u043E\u0441\u043A\u0432\u0430 \u0451",
                               u"\u041C\u041E\u0421\u041A\u0412\u0410 \u0401", true},
                      NamePair{"fullwidth", u"\uFF41", u"\uFF21", true},
                      NamePair{"sharp s is not two letters", u"stra\u00DFe", u"STRASSE", false},
                      NamePair{"surrogates compare as they are", u"\xD83D\xDE00", u"\xD83D\xDE00", true}),
    [](const ::testing::TestParamInfo<NamePair>& param) { return support::CaseName(param.param.label); });

}  // namespace
