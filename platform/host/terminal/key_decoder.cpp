#include "host/terminal/key_decoder.h"

#include <optional>

namespace host {

namespace {

using Kind = TerminalKey::Kind;

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kCtrlC = 0x03;
// A number larger than any key's is as good as any other.
constexpr uint32_t kNumberCap = 10000;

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
    switch (byte) {
    case kEsc:
        alt_ = true;  // ESC ESC ...: Alt with whatever the second ESC begins
        return;
    case '[':
        introducer_ = byte;
        state_ = State::Csi;
        privateCsi_ = false;
        intermediate_ = false;
        parameters_ = 0;
        first_ = 0;
        return;
    case 'O':
        introducer_ = byte;
        state_ = State::Ss3;
        return;
    case ']':  // OSC
    case 'P':  // DCS
    case '_':  // APC
    case '^':  // PM
    case 'X':  // SOS
        introducer_ = byte;
        state_ = State::String;
        alt_ = false;
        return;
    default:
        // Alt with a key: the key itself.
        state_ = State::Ground;
        alt_ = true;
        Ground(byte, out);
        return;
    }
}

void KeyDecoder::Csi(uint8_t byte, std::vector<TerminalKey>& out)
{
    if (IsParameter(byte)) {
        if (byte >= '<')
            privateCsi_ = true;
        else if (byte == ';' || byte == ':')
            parameters_++;
        else if (parameters_ == 0 && first_ < kNumberCap)
            first_ = first_ * 10 + (byte - '0');
        return;
    }
    // rxvt ends the Ctrl and Shift forms of its ~ keys with ^ and $ (ESC [ 7 $
    // is Shift-Home), though $ is a byte that has a final one still to come.
    const bool rxvtTilde = (byte == '^' || byte == '$') && first_ != 0 && parameters_ == 0 && !intermediate_;
    if (IsIntermediate(byte) && !rxvtTilde) {
        intermediate_ = true;
        return;
    }
    if (byte == '[' && first_ == 0 && parameters_ == 0 && !privateCsi_ && !intermediate_) {
        state_ = State::LinuxFunction;
        return;
    }
    if (IsFinal(byte) || rxvtTilde) {
        state_ = State::Ground;
        if (!privateCsi_ && !intermediate_) {
            std::optional<Kind> kind = byte == '~' || rxvtTilde ? TildeKey(first_) : LetterKey(byte);
            // ESC [ P with no number is st's Delete (its keypad is never
            // switched here); F1 in this form always comes with its modifier.
            if (byte == 'P' && first_ == 0 && parameters_ == 0)
                kind = Kind::Delete;
            if (kind)
                EmitKind(*kind, out);
        }
        alt_ = false;
        return;
    }
    // A byte no sequence holds: the sequence broke off here.
    state_ = State::Ground;
    alt_ = false;
    Ground(byte, out);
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
    if (state_ == State::Escape && !alt_)
        out.push_back(TerminalKey{Kind::Close, 0});
    // A terminal sends a sequence in one go: one that has not gone past its
    // first byte was Alt with that key (Alt-O, Alt-[, Alt-P).
    else if (introducer_ != 0 && (state_ == State::Csi || state_ == State::Ss3 || state_ == State::String))
        out.push_back(TerminalKey{Kind::Character, introducer_});
    introducer_ = 0;
    state_ = State::Ground;
    alt_ = false;
    // A character cut short shows as a mark now rather than with the next key.
    typed_.Flush(characters_);
    TakeTyped(out);
}

}  // namespace host
