// The keys in the bytes a terminal sends, decoded here rather than by curses
// so that they come right from the first key, whatever mode the terminal's
// cursor keys are in, and in the order they were typed.
//
// A cursor or function key comes as an escape sequence, in either form a
// terminal may send: CSI (ESC [ ... final) or SS3 (ESC O final), with or
// without modifiers (Ctrl-Left is Left), rxvt's forms of them too. Esc alone is the Close key; since it
// is also how every sequence begins, it counts only once nothing has followed
// it for kEscapeDelay. ESC before a key (Alt with that key) is that key, never
// Close. A sequence that names no key of the phone (a function key it lacks,
// a terminal's report, OSC and other strings) is passed over whole, and so is
// one that breaks off.
#pragma once

#include "host/terminal/typed_bytes.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// A key as the terminal sends it: a function or cursor key, or a character.
struct TerminalKey {
    enum class Kind { Character, SoftLeft, SoftRight, Close, Enter, Backspace, Delete, Left, Right, Up, Down, Home,
                      End, PageUp, PageDown, Charger, LevelDown, LevelUp };
    Kind kind = Kind::Character;
    char32_t character = 0;

    bool operator==(const TerminalKey&) const = default;
};

// How long the rest of a sequence may take after its ESC; longer than a
// terminal or a network link takes between the bytes of one key, shorter
// than a person notices.
inline constexpr std::chrono::milliseconds kEscapeDelay{100};

class KeyDecoder {
public:
    explicit KeyDecoder(bool utf8) : typed_(utf8) {}

    // Adds to `out` the keys that `bytes` complete, in order.
    void Push(std::span<const uint8_t> bytes, std::vector<TerminalKey>& out);

    // Whether a sequence (or a lone ESC) has begun and not ended: the caller
    // waits at most kEscapeDelay for more, then calls Expire. So does a
    // character whose UTF-8 bytes have not all come.
    bool Pending() const { return state_ != State::Ground || typed_.Partial(); }

    // Nothing more came within the delay: a lone ESC is Close, ESC and a
    // sequence's first byte alone Alt with that key, a character cut short
    // a replacement mark; any sequence begun further is dropped.
    void Expire(std::vector<TerminalKey>& out);

private:
    enum class State { Ground, Escape, Csi, LinuxFunction, Ss3, String, StringEscape };

    void Ground(uint8_t byte, std::vector<TerminalKey>& out);
    void Escape(uint8_t byte, std::vector<TerminalKey>& out);
    void Csi(uint8_t byte, std::vector<TerminalKey>& out);
    void Ss3(uint8_t byte, std::vector<TerminalKey>& out);
    // A key that ends a sequence; after an Alt prefix, Close is no key.
    void Emit(TerminalKey key, std::vector<TerminalKey>& out);
    void EmitKind(TerminalKey::Kind kind, std::vector<TerminalKey>& out) { Emit(TerminalKey{kind, 0}, out); }
    void TakeTyped(std::vector<TerminalKey>& out);

    TypedBytes typed_;
    std::vector<char32_t> characters_;
    State state_ = State::Ground;
    bool alt_ = false;         // an ESC came before this key
    bool privateCsi_ = false;  // a CSI whose parameters begin with < = > ? (a report, a mouse event)
    bool intermediate_ = false;
    int parameters_ = 0;       // how many numbers so far
    uint32_t first_ = 0;       // the first number, capped
    uint8_t introducer_ = 0;   // the byte after ESC that began this sequence, while nothing has followed it
};

}  // namespace host
