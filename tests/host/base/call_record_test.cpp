// The call record's ring: only the program's own calls, the newest kept in
// order, every entry written whole however often its slot is used again.
#include "host/base/call_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Opens a record entry named "Inner". Outer calls it while its own ApiCall is still alive, so the
// checks that find "Outer" in each entry also show that the nested call was left out.
void Inner(int n) { host::ApiCall call("Inner", n); }

void Outer(int n, const char16_t* text)
{
    host::ApiCall call("Outer", n, text);
    Inner(n);  // the device serving a call: not the program's
    // Twice the argument, so that a result can be matched to its own call when the entries are
    // read back.
    call.Returns(n * 2);
}

TEST(CallRecordTest, KeepsTheNewestCallsInOrderAndOnlyThoseTheProgramMade)
{
    host::CallRecord& calls = host::Calls();
    const std::u16string longText(200, u'x');
    // Past 512 calls, the dropped count is what was made less what was kept: 700 - 512 = 188.
    struct Case {
        int made;
        size_t kept;
        uint64_t dropped;
    } cases[] = {{0, 0, 0}, {3, 3, 0}, {512, 512, 0}, {700, 512, 188}, {2000, 512, 1488}};  // the last many turns of the ring
    for (const Case& c : cases) {
        // The record is shared by the whole process, so each case starts it anew; otherwise the
        // entries and the dropped count of the case before would be counted too.
        calls.Start();
        for (int i = 0; i < c.made; ++i)
            Outer(i, i % 2 ? u"short" : longText.c_str());
        const auto entries = calls.Entries();
        ASSERT_EQ(entries.size(), c.kept) << c.made << " made";
        EXPECT_EQ(calls.Dropped(), c.dropped) << c.made << " made";
        for (size_t k = 0; k < entries.size(); ++k) {
            const host::RecordedCall& entry = entries[k];
            // The number of the call expected at place k, oldest first. With 700 made and 512
            // kept, k = 0 is call 188 and k = 511 is call 699.
            const int n = c.made - static_cast<int>(c.kept) + static_cast<int>(k);
            EXPECT_STREQ(entry.function, "Outer");
            ASSERT_EQ(entry.count, 2);
            EXPECT_EQ(entry.arguments[0].kind, host::RecordedArgument::Kind::Number);
            EXPECT_EQ(entry.arguments[0].value, n);
            ASSERT_EQ(entry.arguments[1].kind, host::RecordedArgument::Kind::Text);
            // Even calls passed 200 units, of which an entry keeps the first 96; odd ones passed
            // "short", which is kept whole.
            EXPECT_EQ(entry.Text(entry.arguments[1]), n % 2 ? u"short" : longText.substr(0, 96));
            EXPECT_EQ(entry.textCut[entry.arguments[1].text], n % 2 == 0) << "a text cut short says so";
            EXPECT_TRUE(entry.hasResult);
            EXPECT_EQ(entry.result, n * 2);
        }
    }
    calls.Stop();
}

TEST(CallRecordTest, KeepsCallsOnlyWhileStarted)
{
    host::CallRecord& calls = host::Calls();
    calls.Start();
    Outer(1, u"kept");
    calls.Stop();
    Outer(2, u"made while stopped");
    auto entries = calls.Entries();
    ASSERT_EQ(entries.size(), 1u) << "the calls kept stay readable after a stop, and none is added";
    EXPECT_EQ(entries[0].arguments[0].value, 1);

    calls.Start();
    Outer(3, u"kept again");
    calls.Stop();
    entries = calls.Entries();
    ASSERT_EQ(entries.size(), 1u) << "a start forgets what was kept before";
    EXPECT_EQ(entries[0].arguments[0].value, 3);
    EXPECT_EQ(calls.Dropped(), 0u);
}

}  // namespace
