#include "host/terminal/key_decoder.h"

#include <optional>
#include <string_view>

namespace host {

namespace {

using Kind = TerminalKey::Kind;

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kCtrlC = 0x03;
// A number larger than any key's code (a Unicode code point) is as good as
// any other.
constexpr uint32_t kNumberCap = 0x110000;

// A key's modifiers as kitty and modifyOtherKeys send them: one more than
// the bits of the modifier keys held.
constexpr uint32_t kShift = 1, kAlt = 2, kCtrl = 4;
// kitty's event type of a key let go (1 is a press, 2 a repeat).
constexpr uint32_t kReleased = 3;

bool IsFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsParameter(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }

// ESC [ NUMBER ~, as VT220-style terminals send the keys of the editing pad
// and the function keys.
std::optional<Kind> TildeKey(uint32_t number)
{
    switch (number) {
    case 1: case 7: return Kind::Home;
    case 4: case 8: return Kind::End;
    case 3: return Kind::Delete;
    case 5: return Kind::PageUp;
    case 6: return Kind::PageDown;
    case 11: return Kind::SoftLeft;   // F1
    case 12: return Kind::SoftRight;  // F2
    case 15: return Kind::Charger;    // F5
    case 17: return Kind::LevelDown;  // F6
    case 18: return Kind::LevelUp;    // F7
    default: return std::nullopt;
    }
}

// The final byte of ESC [ ... or ESC O ..., where the two forms agree.
std::optional<Kind> LetterKey(uint8_t final)
{
    switch (final) {
    case 'A': return Kind::Up;
    case 'B': return Kind::Down;
    case 'C': return Kind::Right;
    case 'D': return Kind::Left;
    case 'H': return Kind::Home;
    case 'F': return Kind::End;
    case 'P': return Kind::SoftLeft;   // F1
    case 'Q': return Kind::SoftRight;  // F2
    // rxvt's Shift (ESC [ a) and Ctrl (ESC O a) forms of the cursor keys.
    case 'a': return Kind::Up;
    case 'b': return Kind::Down;
    case 'c': return Kind::Right;
    case 'd': return Kind::Left;
    default: return std::nullopt;
    }
}

TerminalKey Key(Kind kind) { return TerminalKey{kind, 0}; }
TerminalKey Character(char32_t c) { return TerminalKey{Kind::Character, c}; }

// kitty's codes for the keypad, from Unicode's private use area: KP_0 is
// 57399, up to KP_DELETE at 57426.
std::optional<TerminalKey> KeypadKey(uint32_t code)
{
    constexpr std::string_view kTyped = "0123456789./*-+";  // KP_0 to KP_ADD
    if (code >= 57399 && code < 57399 + kTyped.size())
        return Character(static_cast<char32_t>(kTyped[code - 57399]));
    switch (code) {
    case 57414: return Key(Kind::Enter);
    case 57415: return Character('=');
    case 57416: return Character(',');
    case 57417: return Key(Kind::Left);
    case 57418: return Key(Kind::Right);
    case 57419: return Key(Kind::Up);
    case 57420: return Key(Kind::Down);
    case 57421: return Key(Kind::PageUp);
    case 57422: return Key(Kind::PageDown);
    case 57423: return Key(Kind::Home);
    case 57424: return Key(Kind::End);
    case 57426: return Key(Kind::Delete);
    default: return std::nullopt;
    }
}

bool IsTypable(uint32_t c)
{
    // kitty's function keys (57344 up) are no text, nor are control codes.
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && c < 0x110000 && !(c >= 0xD800 && c <= 0xDFFF) &&
           !(c >= 57344 && c <= 57454);
}

// A key by its code, with the modifiers held (`modifiers` as sent, 0 where
// none was), the shifted key and the text it types where the terminal says
// them: as kitty's keyboard protocol sends every key it has to tell apart
// (ESC [ code ; modifiers u), and xterm's modifyOtherKeys a key with
// modifiers (ESC [ 27 ; modifiers ; code ~). Alt with a key is that key, as
// elsewhere, and never a close; Ctrl with a character is a control key, of
// which the phone has only Ctrl-C.
std::optional<TerminalKey> CodedKey(uint32_t code, uint32_t shifted, uint32_t modifiers, uint32_t text)
{
    const uint32_t held = modifiers > 0 ? modifiers - 1 : 0;
    const bool alt = (held & kAlt) != 0;
    switch (code) {
    case 27: return alt ? std::nullopt : std::optional(Key(Kind::Close));
    case '\r': return Key(Kind::Enter);
    case 0x7F:
    case 0x08: return Key(Kind::Backspace);
    default: break;
    }
    if (held & kCtrl) {
        if ((code == 'c' || code == 'C') && !alt)
            return Key(Kind::Close);
        return std::nullopt;
    }
    if (const auto keypad = KeypadKey(code))
        return keypad;
    uint32_t typed = code;
    if (text != 0)
        typed = text;
    else if ((held & kShift) && shifted != 0)
        typed = shifted;
    else if ((held & kShift) && code >= 'a' && code <= 'z')
        typed = code - 'a' + 'A';
    if (!IsTypable(typed))
        return std::nullopt;
    return Character(typed);
}

}  // namespace

void KeyDecoder::Push(std::span<const uint8_t> bytes, std::vector<TerminalKey>& out)
{
    for (uint8_t byte : bytes) {
        if (state_ != State::Ground && state_ != State::Escape)
            introducer_ = 0;  // something follows it
        switch (state_) {
        case State::Ground: Ground(byte, out); break;
        case State::Escape: Escape(byte, out); break;
        case State::Csi: Csi(byte, out); break;
        case State::Ss3: Ss3(byte, out); break;
        case State::MouseReport:
            // Its button and place, one byte each, whatever they are.
            if (--mouseBytesLeft_ == 0)
                state_ = State::Ground;
            break;
        case State::LinuxFunction:
            // The Linux console's F1 to F5: ESC [ [ A to E.
            state_ = State::Ground;
            if (byte == 'A' || byte == 'B' || byte == 'E')
                EmitKind(byte == 'A' ? Kind::SoftLeft : byte == 'B' ? Kind::SoftRight : Kind::Charger, out);
            alt_ = false;
            break;
        case State::String:
            // OSC, DCS and the like end with BEL or ST (ESC \).
            if (byte == kBell)
                state_ = State::Ground;
            else if (byte == kEsc)
                state_ = State::StringEscape;
            break;
        case State::StringEscape:
            if (byte == '\\') {
                state_ = State::Ground;
            } else {
                state_ = State::Escape;  // the string broke off where a new sequence began
                Escape(byte, out);
            }
            break;
        }
    }
    TakeTyped(out);
}

void KeyDecoder::Ground(uint8_t byte, std::vector<TerminalKey>& out)
{
    if (byte >= 0x20 && byte != 0x7F) {
        typed_.Push(byte, characters_);
        if (!typed_.Partial())
            alt_ = false;
        return;
    }
    // A control byte ends any half-typed character before it.
    typed_.Flush(characters_);
    TakeTyped(out);
    switch (byte) {
    case kEsc:
        state_ = State::Escape;
        escapeBefore_ = false;
        alt_ = false;
        return;
    case '\r':
    case '\n':
        EmitKind(Kind::Enter, out);
        break;
    case 0x08:
    case 0x7F:
        EmitKind(Kind::Backspace, out);
        break;
    case kCtrlC:  // where the terminal passes it on as a key
        EmitKind(Kind::Close, out);
        break;
    default:
        break;  // a control key the phone does not have
    }
    alt_ = false;
}

void KeyDecoder::Escape(uint8_t byte, std::vector<TerminalKey>& out)
{
    // ESC ESC is two Esc presses, as tmux sends them when they come within
    // its escape-time, or Alt with the key whose sequence the second ESC
    // begins (Alt-Left as rxvt sends it): the first ESC waits to see.
    switch (byte) {
    case kEsc:
        if (escapeBefore_)
            out.push_back(Key(Kind::Close));
        escapeBefore_ = true;
        return;
    case '[':
        introducer_ = byte;
        state_ = State::Csi;
        alt_ = escapeBefore_;
        escapeBefore_ = false;
        privateCsi_ = false;
        intermediate_ = false;
        numbered_ = false;
        parameters_ = 0;
        field_ = 0;
        part_ = 0;
        for (auto& field : numbers_)
            for (uint32_t& number : field)
                number = 0;
        return;
    case 'O':
        introducer_ = byte;
        state_ = State::Ss3;
        alt_ = escapeBefore_;
        escapeBefore_ = false;
        return;
    case ']':  // OSC
    case 'P':  // DCS
    case '_':  // APC
    case '^':  // PM
    case 'X':  // SOS
        introducer_ = byte;
        state_ = State::String;
        alt_ = false;
        escapeBefore_ = false;
        return;
    default:
        // Alt with a key: the key itself, after the Esc pressed before it.
        if (escapeBefore_)
            out.push_back(Key(Kind::Close));
        escapeBefore_ = false;
        state_ = State::Ground;
        alt_ = true;
        Ground(byte, out);
        return;
    }
}

void KeyDecoder::CsiNumber(uint8_t byte)
{
    numbered_ = true;
    if (byte >= '<') {
        privateCsi_ = true;
    } else if (byte == ';') {
        parameters_++;
        field_++;
        part_ = 0;
    } else if (byte == ':') {
        parameters_++;
        part_++;
    } else if (field_ < kFields && part_ < kParts) {
        uint32_t& number = numbers_[field_][part_];
        if (number < kNumberCap)
            number = number * 10 + static_cast<uint32_t>(byte - '0');
    }
}

void KeyDecoder::Csi(uint8_t byte, std::vector<TerminalKey>& out)
{
    if (IsParameter(byte)) {
        CsiNumber(byte);
        return;
    }
    // rxvt ends the Ctrl and Shift forms of its ~ keys with ^ and $ (ESC [ 7 $
    // is Shift-Home), though $ is a byte that has a final one still to come.
    const bool rxvtTilde = (byte == '^' || byte == '$') && numbers_[0][0] != 0 && parameters_ == 0 && !intermediate_;
    if (IsIntermediate(byte) && !rxvtTilde) {
        intermediate_ = true;
        return;
    }
    if (byte == '[' && !numbered_ && !intermediate_) {
        state_ = State::LinuxFunction;
        return;
    }
    if (byte == 'M' && !numbered_ && !intermediate_) {
        // An X10 mouse report, ESC [ M and three bytes, left on by another
        // program: passed over whole, so that none of its bytes is typed.
        state_ = State::MouseReport;
        mouseBytesLeft_ = 3;
        alt_ = false;
        return;
    }
    if (IsFinal(byte) || rxvtTilde) {
        state_ = State::Ground;
        if (!privateCsi_ && !intermediate_)
            CsiEnd(byte, rxvtTilde, out);
        alt_ = false;
        return;
    }
    // A byte no sequence holds: the sequence broke off here.
    state_ = State::Ground;
    alt_ = false;
    Ground(byte, out);
}

void KeyDecoder::CsiEnd(uint8_t final, bool rxvtTilde, std::vector<TerminalKey>& out)
{
    const uint32_t number = numbers_[0][0];
    const uint32_t modifiers = numbers_[1][0];
    // kitty, asked to, reports a key let go as well as pressed.
    if (numbers_[1][1] == kReleased)
        return;
    if (final == 'u' && number != 0) {
        EmitCoded(CodedKey(number, numbers_[0][1], modifiers, numbers_[2][0]), out);
        return;
    }
    if (final == '~' && number == 27 && parameters_ == 2) {
        EmitCoded(CodedKey(numbers_[2][0], 0, modifiers, 0), out);
        return;
    }
    // urxvt ends the Ctrl-Shift forms of its ~ keys with @ (ESC [ 3 @ is
    // Ctrl-Shift-Delete).
    const bool rxvtCtrlShift = final == '@' && number != 0 && parameters_ == 0;
    std::optional<Kind> kind = final == '~' || rxvtTilde || rxvtCtrlShift ? TildeKey(number) : LetterKey(final);
    // ESC [ P with no number is st's Delete (its keypad is never switched
    // here); F1 in this form always comes with its modifier.
    if (final == 'P' && number == 0 && parameters_ == 0)
        kind = Kind::Delete;
    if (kind)
        EmitKind(*kind, out);
}

void KeyDecoder::Ss3(uint8_t byte, std::vector<TerminalKey>& out)
{
    if (IsParameter(byte))
        return;  // a modifier, as some terminals send it
    state_ = State::Ground;
    if (IsFinal(byte)) {
        if (byte == 'M')
            EmitKind(Kind::Enter, out);  // the keypad's Enter
        else if (std::optional<Kind> kind = LetterKey(byte))
            EmitKind(*kind, out);
        alt_ = false;
        return;
    }
    alt_ = false;
    Ground(byte, out);
}

void KeyDecoder::EmitCoded(std::optional<TerminalKey> key, std::vector<TerminalKey>& out)
{
    // In a locale of one byte a character, only its characters are typed,
    // however the terminal names the key.
    if (key && !(key->kind == Kind::Character && !utf8_ && key->character > 0xFF))
        Emit(*key, out);
}

void KeyDecoder::Emit(TerminalKey key, std::vector<TerminalKey>& out)
{
    if (alt_ && key.kind == Kind::Close)
        return;
    out.push_back(key);
}

void KeyDecoder::TakeTyped(std::vector<TerminalKey>& out)
{
    for (char32_t c : characters_)
        out.push_back(TerminalKey{Kind::Character, c});
    characters_.clear();
}

void KeyDecoder::Expire(std::vector<TerminalKey>& out)
{
    // A terminal sends a sequence in one go: one that has not gone past its
    // first byte was Alt with that key (Alt-O, Alt-[, Alt-P); an ESC alone
    // was Esc, and so was one before it.
    if (state_ == State::Escape) {
        if (escapeBefore_)
            out.push_back(Key(Kind::Close));
        out.push_back(Key(Kind::Close));
    } else if (introducer_ != 0 && (state_ == State::Csi || state_ == State::Ss3 || state_ == State::String)) {
        // After ESC ESC, the first was an Esc press of its own.
        if (alt_ && state_ != State::String)
            out.push_back(Key(Kind::Close));
        out.push_back(Character(introducer_));
    }
    introducer_ = 0;
    state_ = State::Ground;
    alt_ = false;
    escapeBefore_ = false;
    // A character cut short shows as a mark now rather than with the next key.
    typed_.Flush(characters_);
    TakeTyped(out);
}

}  // namespace host
