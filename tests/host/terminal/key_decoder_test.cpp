// The keys in what a terminal sends: cursor and function keys in every form
// terminals use, from the first key on; Esc alone only once nothing follows;
// Alt with a key that key; sequences the phone has no key for passed over
// whole; and everything in the order it came.
#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = host::TerminalKey::Kind;
using Keys = std::vector<host::TerminalKey>;

host::TerminalKey K(Kind kind) { return {kind, 0}; }
host::TerminalKey C(char32_t c) { return {Kind::Character, c}; }

// The keys of `bytes`, read as a terminal sends them: a "|" ends one read
// and begins the next; at the end the delay passes with nothing more.
Keys Decode(const std::string& bytes, bool expireAtEnd = true)
{
    host::KeyDecoder decoder(true);
    Keys keys;
    size_t start = 0;
    for (;;) {
        const size_t bar = bytes.find('|', start);
        const std::string part = bytes.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        std::vector<uint8_t> raw(part.begin(), part.end());
        decoder.Push(raw, keys);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    if (expireAtEnd && decoder.Pending())
        decoder.Expire(keys);
    return keys;
}

std::string Describe(const Keys& keys)
{
    std::string out;
    // Appended piece by piece: GCC 12 at -O3 takes a chain of operator+ here for an overlapping copy.
    for (const host::TerminalKey& key : keys) {
        if (key.kind == Kind::Character) {
            out += '\'';
            out += std::to_string(static_cast<unsigned>(key.character));
            out += "' ";
        } else {
            out += "kind";
            out += std::to_string(static_cast<int>(key.kind));
            out += ' ';
        }
    }
    return out.empty() ? "(none)" : out;
}

TEST(KeyDecoder, EachFormOfEachKeyAndWhatIsNoKey)
{
    const struct {
        const char* what;
        std::string bytes;
        Keys expected;
    } cases[] = {
        {"cursor keys, normal form", "\x1b[A\x1b[B\x1b[C\x1b[D", {K(Kind::Up), K(Kind::Down), K(Kind::Right), K(Kind::Left)}},
        {"cursor keys, application form", "\x1bOA\x1bOB\x1bOC\x1bOD", {K(Kind::Up), K(Kind::Down), K(Kind::Right), K(Kind::Left)}},
        {"Ctrl-Left and Shift-Up: the key without its modifier", "\x1b[1;5D\x1b[1;2A", {K(Kind::Left), K(Kind::Up)}},
        {"Home and End in their three forms", "\x1b[H\x1bOH\x1b[1~\x1b[F\x1bOF\x1b[4~",
         {K(Kind::Home), K(Kind::Home), K(Kind::Home), K(Kind::End), K(Kind::End), K(Kind::End)}},
        {"rxvt's Home and End", "\x1b[7~\x1b[8~", {K(Kind::Home), K(Kind::End)}},
        {"st's Delete, and F1 with a modifier in the same form", "\x1b[P\x1b[1;2P", {K(Kind::Delete), K(Kind::SoftLeft)}},
        {"rxvt's Shift and Ctrl forms of the cursor keys", "\x1b[d\x1bOd\x1b[a\x1bOb\x1bOc",
         {K(Kind::Left), K(Kind::Left), K(Kind::Up), K(Kind::Down), K(Kind::Right)}},
        {"rxvt's Ctrl and Shift forms of Home, End and Delete, then a key", "\x1b[7^\x1b[8$\x1b[3$x",
         {K(Kind::Home), K(Kind::End), K(Kind::Delete), C('x')}},
        {"Delete, Page Up, Page Down", "\x1b[3~\x1b[5~\x1b[6~", {K(Kind::Delete), K(Kind::PageUp), K(Kind::PageDown)}},
        {"F1 and F2 as xterm, VT220 and the Linux console send them", "\x1bOP\x1bOQ\x1b[11~\x1b[12~\x1b[[A\x1b[[B",
         {K(Kind::SoftLeft), K(Kind::SoftRight), K(Kind::SoftLeft), K(Kind::SoftRight), K(Kind::SoftLeft),
          K(Kind::SoftRight)}},
        {"F5, F6, F7", "\x1b[15~\x1b[17~\x1b[18~\x1b[[E", {K(Kind::Charger), K(Kind::LevelDown), K(Kind::LevelUp), K(Kind::Charger)}},
        {"the keypad's Enter", "\x1bOM", {K(Kind::Enter)}},
        {"a lone Esc, once the delay has passed", "\x1b", {K(Kind::Close)}},
        {"Esc after a key", "a\x1b", {C('a'), K(Kind::Close)}},
        {"Alt-x is x", "\x1bx", {C('x')}},
        {"Alt-Enter is Enter, Alt-Backspace Backspace", "\x1b\r\x1b\x7f", {K(Kind::Enter), K(Kind::Backspace)}},
        // ESC ESC could be Alt-Esc, but it is what tmux sends for two Esc
        // presses less than its escape-time apart (it holds the first back
        // to see whether a sequence follows): two closes, as the user meant.
        {"two Esc presses that come together are two closes", "\x1b\x1b", {K(Kind::Close), K(Kind::Close)}},
        {"and three are three", "\x1b\x1b\x1b", {K(Kind::Close), K(Kind::Close), K(Kind::Close)}},
        {"an Esc press, then Alt-x", "\x1b\x1bx", {K(Kind::Close), C('x')}},
        {"an Esc press, then Alt-O once the delay has passed", "\x1b\x1bO", {K(Kind::Close), C('O')}},
        {"Alt-Left is Left", "\x1b\x1b[D", {K(Kind::Left)}},
        {"Alt-Ctrl-C is no quit", "\x1b\x03", {}},
        {"Alt with a UTF-8 character is the character", "\x1b\xc3\xa9", {C(U'\u00E9')}},
        {"urxvt's Ctrl-Shift forms of Delete, Home, End, Page Up, Page Down", "\x1b[3@\x1b[7@\x1b[8@\x1b[5@\x1b[6@",
         {K(Kind::Delete), K(Kind::Home), K(Kind::End), K(Kind::PageUp), K(Kind::PageDown)}},
        // kitty's keyboard protocol and xterm's modifyOtherKeys, left on by
        // another program, send Esc and Ctrl-C as sequences: still a close.
        {"Esc and Ctrl-C as kitty and xterm's formatOtherKeys send them", "\x1b[27u\x1b[99;5u",
         {K(Kind::Close), K(Kind::Close)}},
        {"Ctrl-C, Ctrl-Shift-C and Shift-Esc as modifyOtherKeys sends them", "\x1b[27;5;99~\x1b[27;6;67~\x1b[27;2;27~",
         {K(Kind::Close), K(Kind::Close), K(Kind::Close)}},
        {"in those forms Alt-Esc and Alt-Ctrl-C are no close, nor is a key let go", "\x1b[27;3u\x1b[99;7u\x1b[99;5:3u\x1b[27;1:3u",
         {}},
        {"kitty's characters: plain, Shift, Alt, with its text, with its shifted key, held down; Ctrl-x no key",
         "\x1b[97u\x1b[97;2u\x1b[120;3u\x1b[97;2;65u\x1b[97:65;2u\x1b[98;1:2u\x1b[120;5u",
         {C('a'), C('A'), C('x'), C('A'), C('A'), C('b')}},
        {"kitty's Enter, Backspace, Tab, and the keypad's Enter, 1 and Left", "\x1b[13u\x1b[127u\x1b[9u\x1b[57414u\x1b[57400u\x1b[57417u",
         {K(Kind::Enter), K(Kind::Backspace), K(Kind::Enter), C('1'), K(Kind::Left)}},
        {"modifyOtherKeys: Ctrl-Enter, Alt-x, Shift-1", "\x1b[27;5;13~\x1b[27;3;120~\x1b[27;2;33~",
         {K(Kind::Enter), C('x'), C('!')}},
        {"a cursor key let go, as kitty reports it, is no key", "\x1b[1;1:3A\x1b[1;1:1B", {K(Kind::Down)}},
        // An old-style mouse report's three bytes are the button and the
        // place plus 32: column 95 is DEL, and none of them is typed.
        {"X10 mouse reports passed over whole, then a key", "\x1b[M 5*\x1b[M#\x7f" "5q", {C('q')}},
        {"a function key the phone lacks (F3, F12, Insert)", "\x1bOR\x1b[24~\x1b[2~", {}},
        {"bracketed paste marks", "\x1b[200~hi\x1b[201~", {C('h'), C('i')}},
        {"a terminal's reports: cursor position, device attributes", "\x1b[12;40R\x1b[?64;1;2c", {}},
        {"a mouse report (SGR)", "\x1b[<0;10;5M", {}},
        {"an OSC string ended by BEL, then a key", "\x1b]11;rgb:0000/0000/0000\x07q", {C('q')}},
        {"an OSC string ended by ST, then a key", "\x1b]52;c;aGk=\x1b\\q", {C('q')}},
        {"a DCS string, its Esc-less body ignored", "\x1bP1$r0m\x1b\\", {}},
        {"a sequence cut short by the delay is dropped", "\x1b[1;", {}},
        {"so is an SS3 cut short after its modifier", "\x1bO5", {}},
        {"Alt-O: Esc and a sequence's first byte, with nothing after them", "\x1bO", {C('O')}},
        {"a sequence broken by a control byte: that byte counts", "\x1b[1\r", {K(Kind::Enter)}},
        {"a sequence broken by Esc: the new one counts", "\x1b[\x1b[D", {K(Kind::Left)}},
        {"Ctrl-C is Close", "\x03", {K(Kind::Close)}},
        {"other control keys are no key", "\x01\x13\x11\t", {}},
        {"Enter as CR or LF, Backspace as DEL or BS", "\r\n\x7f\x08",
         {K(Kind::Enter), K(Kind::Enter), K(Kind::Backspace), K(Kind::Backspace)}},
        {"keys in one burst stay in their order", "a\x1b[Db\x7f\x1b[H\r",
         {C('a'), K(Kind::Left), C('b'), K(Kind::Backspace), K(Kind::Home), K(Kind::Enter)}},
        {"a sequence split across reads is still one key", "\x1b|[|1|5|~", {K(Kind::Charger)}},
        {"an Esc alone in a read, the rest in the next", "\x1b|OD", {K(Kind::Left)}},
        {"a UTF-8 character split across reads", "\xe6\x97|\xa5", {C(U'\u65E5')}},
        {"a bad UTF-8 byte becomes a mark and what follows is kept", "\xff" "a", {C(0xFFFD), C('a')}},
        {"a character cut short by a sequence", "\xe6\x1b[C", {C(0xFFFD), K(Kind::Right)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.expected)) << c.what;
        // However the terminal's bytes are split into reads (here one byte
        // a read, each within the delay), the keys are the same.
        std::string oneByteAReads;
        for (char byte : c.bytes)
            if (byte != '|')
                oneByteAReads += std::string(1, byte) + "|";
        if (!oneByteAReads.empty())
            oneByteAReads.pop_back();
        EXPECT_EQ(Describe(Decode(oneByteAReads)), Describe(c.expected)) << c.what << ", one byte a read";
    }
}

// A key whose bytes come in several reads (a slow link, a serial console),
// each read within the delay: at every gap the decoder says a key is under
// way, so the caller waits the delay again rather than expire it, gives no
// key before the last piece, and then the one key.
TEST(KeyDecoder, AKeyInSeveralReadsIsOneKey)
{
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        Keys expected;
    } cases[] = {
        {"F5 in four reads", {"\x1b", "[", "15", "~"}, {K(Kind::Charger)}},
        {"Ctrl-Left in three", {"\x1b[1", ";5", "D"}, {K(Kind::Left)}},
        {"an SS3 key split after its ESC O", {"\x1bO", "D"}, {K(Kind::Left)}},
        {"a character of four bytes in four reads", {"\xf0", "\x9f", "\x98", "\x80"}, {C(U'\U0001F600')}},
        {"kitty's Ctrl-C split at each number", {"\x1b[", "99;", "5", "u"}, {K(Kind::Close)}},
        {"modifyOtherKeys' Ctrl-C split", {"\x1b[27;", "5;9", "9~"}, {K(Kind::Close)}},
        {"urxvt's Ctrl-Shift-Delete split before its end", {"\x1b[3", "@"}, {K(Kind::Delete)}},
        {"an X10 mouse report split through its bytes, then a key", {"\x1b[M", " 5", "*q"}, {C('q')}},
        {"an OSC string in pieces, then a key", {"\x1b]11;", "rgb:0/0/0", "\x1b", "\\q"}, {C('q')}},
    };
    for (const auto& c : cases) {
        host::KeyDecoder decoder(true);
        Keys keys;
        for (size_t i = 0; i < c.pieces.size(); i++) {
            const std::vector<uint8_t> raw(c.pieces[i].begin(), c.pieces[i].end());
            decoder.Push(raw, keys);
            if (i + 1 < c.pieces.size()) {
                EXPECT_TRUE(decoder.Pending()) << c.what << ": after piece " << i + 1;
                EXPECT_EQ(Describe(keys), Describe({})) << c.what << ": after piece " << i + 1;
            }
        }
        EXPECT_FALSE(decoder.Pending()) << c.what << ": after the last piece";
        EXPECT_EQ(Describe(keys), Describe(c.expected)) << c.what;
    }
}

TEST(KeyDecoder, AltWithTheFirstByteOfASequenceIsThatKeyOnceTheDelayHasPassed)
{
    // ESC [, ESC O and the strings' ESC P, ESC ] ... begin sequences, so
    // each waits out the delay; then it was Alt with the key, and the
    // keys after it count.
    for (char first : std::string("[OP]X^_")) {
        host::KeyDecoder decoder(true);
        Keys keys;
        const uint8_t alt[] = {0x1b, static_cast<uint8_t>(first)};
        decoder.Push(alt, keys);
        EXPECT_TRUE(decoder.Pending()) << "Alt-" << first;
        decoder.Expire(keys);
        const uint8_t next[] = {'x'};
        decoder.Push(next, keys);
        EXPECT_EQ(Describe(keys), Describe({C(static_cast<char32_t>(first)), C('x')})) << "Alt-" << first;
    }
}

TEST(KeyDecoder, EscWaitsForTheDelayBeforeItCounts)
{
    host::KeyDecoder decoder(true);
    Keys keys;
    const uint8_t esc[] = {0x1b};
    decoder.Push(esc, keys);
    EXPECT_TRUE(keys.empty()) << "an Esc could be the start of a sequence";
    EXPECT_TRUE(decoder.Pending());
    decoder.Expire(keys);
    EXPECT_EQ(Describe(keys), Describe({K(Kind::Close)}));
    EXPECT_FALSE(decoder.Pending());
    // Nothing is pending after a whole key.
    const uint8_t left[] = {0x1b, '[', 'D'};
    keys.clear();
    decoder.Push(left, keys);
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(Describe(keys), Describe({K(Kind::Left)}));
}

}  // namespace
