// The soft-key bar record: the program's own, read from its compiled image,
// and records that are not well formed.
#include "../shell/resource.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "soft_key_record.h"
#include "support/resource_image_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using softkey::SoftKeyBarRecord;
using softkey::SoftKeyButton;

// The Win32 resource type RT_RCDATA, under which the bar record is looked up.
constexpr WORD kRcData = 10;

TEST(SoftKeyRecordTest, ProgramImageHoldsTheTwoKeyBar)
{
    const auto data = host::FindResourceData(*host::LoadModule(host::ProgramImage()), kRcData, IDR_MENUBAR);
    // Two header words, menu id and key count, then seven words a key: 2 + 2 * 7 = 16 words. They
    // are spelled as plain numbers so that a changed identifier or style constant cannot alter
    // both sides of the comparison unseen.
    const test::Bytes expectedWords = test::Words({0, 2,                                              //
                                                   0xFFFE, 103, 4, 0x10, 40001, 0, 0xFFFF,            //
                                                   0xFFFE, 104, 4, 0x10, 40002, 0, 0xFFFF});
    EXPECT_EQ(test::Bytes(data.begin(), data.end()), expectedWords);

    // The same words under their names: 103 must be IDM_REFRESH, 40001 IDS_REFRESH, and 0x10 the
    // two styles combined.
    const SoftKeyBarRecord expected{
        0,
        {
            SoftKeyButton{0xFFFE, IDM_REFRESH, TBSTATE_ENABLED, TBSTYLE_BUTTON | TBSTYLE_AUTOSIZE, IDS_REFRESH, 0,
                          softkey::kNoSubMenu},
            SoftKeyButton{0xFFFE, IDM_RIGHTKEY, TBSTATE_ENABLED, TBSTYLE_BUTTON | TBSTYLE_AUTOSIZE, IDS_RIGHTKEY, 0,
                          softkey::kNoSubMenu},
        },
    };
    EXPECT_EQ(softkey::ParseSoftKeyBarRecord(data), expected);
}

TEST(SoftKeyRecordTest, ReadsEveryWordOfEveryKey)
{
    // Every word differs, so two fields read in the wrong order would show.
    const auto record = softkey::ParseSoftKeyBarRecord(test::Words({7, 1, 11, 12, 13, 14, 15, 16, 17}));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->menuId, 7);
    ASSERT_EQ(record->buttons.size(), 1u);
    EXPECT_EQ(record->buttons[0], (SoftKeyButton{11, 12, 13, 14, 15, 16, 17}));

    // A count of zero is a valid record without keys, not a parse failure.
    const auto empty = softkey::ParseSoftKeyBarRecord(test::Words({0, 0}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->buttons.empty());
}

// The data must be exactly 2 + 7 * count words, neither shorter nor longer. A count of 0xFFFF
// would need 458,747 words, and that case holds nine.
TEST(SoftKeyRecordTest, RejectsDataThatIsNotOneRecord)
{
    // Well formed until the extra byte, so the odd size is its one fault.
    test::Bytes oddSize = test::Words({0, 1, 1, 2, 3, 4, 5, 6, 7});
    oddSize.push_back(std::byte{0});
    struct {
        const char* fault;
        test::Bytes data;
    } const cases[] = {
        {"empty", {}},
        {"one byte", {std::byte{0}}},
        {"no key count", test::Words({0})},
        {"an odd size", oddSize},
        {"two keys counted, one present", test::Words({0, 2, 1, 2, 3, 4, 5, 6, 7})},
        {"one key counted, two present",
         test::Words({0, 1, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7})},
        {"a key cut short", test::Words({0, 1, 1, 2, 3, 4, 5, 6})},
        {"a huge count", test::Words({0, 0xFFFF, 1, 2, 3, 4, 5, 6, 7})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(softkey::ParseSoftKeyBarRecord(c.data), std::nullopt) << c.fault;
}

}  // namespace
