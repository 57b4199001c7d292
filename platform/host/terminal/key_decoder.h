// The keys in the bytes a terminal sends, decoded here rather than by curses
// so that they come right from the first key, whatever mode the terminal's
// cursor keys are in, and in the order they were typed.
//
// A cursor or function key comes as an escape sequence, in either form a
// terminal may send: CSI (ESC [ ... final) or SS3 (ESC O final), with or
// without modifiers (Ctrl-Left is Left), rxvt's forms of them too. A key by
// its code, as kitty's keyboard protocol and xterm's modifyOtherKeys send
// every key (Esc as ESC [ 27 u, Ctrl-C as ESC [ 99 ; 5 u or
// ESC [ 27 ; 5 ; 99 ~), is the same key; one let go is none. Esc alone is
// the Close key; since it is also how every sequence begins, it counts only
// once nothing has followed it for kEscapeDelay. ESC before a key (Alt with
// that key) is that key, never Close; but ESC ESC is two Esc presses, as a
// terminal multiplexer that holds an Esc back sends them, unless a key's
// sequence follows (Alt-Left as ESC ESC [ D). A sequence that names no key of
// the phone (a function key it lacks, a terminal's report, a mouse report,
// OSC and other strings) is passed over whole, and so is one that breaks off.
#pragma once

#include "host/terminal/typed_bytes.h"

#include <chrono>
#include <cstdint>
#include <optional>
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
    explicit KeyDecoder(bool utf8) : utf8_(utf8), typed_(utf8) {}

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
    enum class State { Ground, Escape, Csi, LinuxFunction, Ss3, String, StringEscape, MouseReport };
    // The numbers of a CSI sequence kept: a key's code, its modifiers and
    // the text it types, each with its first sub-number (the shifted key, the
    // press or release).
    static constexpr int kFields = 3;
    static constexpr int kParts = 2;

    void Ground(uint8_t byte, std::vector<TerminalKey>& out);
    void Escape(uint8_t byte, std::vector<TerminalKey>& out);
    void Csi(uint8_t byte, std::vector<TerminalKey>& out);
    void Ss3(uint8_t byte, std::vector<TerminalKey>& out);
    void CsiNumber(uint8_t byte);
    void CsiEnd(uint8_t final, bool rxvtTilde, std::vector<TerminalKey>& out);
    // A key that ends a sequence; after an Alt prefix, Close is no key.
    void Emit(TerminalKey key, std::vector<TerminalKey>& out);
    void EmitCoded(std::optional<TerminalKey> key, std::vector<TerminalKey>& out);
    void EmitKind(TerminalKey::Kind kind, std::vector<TerminalKey>& out) { Emit(TerminalKey{kind, 0}, out); }
    void TakeTyped(std::vector<TerminalKey>& out);

    bool utf8_;
    TypedBytes typed_;
    std::vector<char32_t> characters_;
    State state_ = State::Ground;
    bool alt_ = false;         // an ESC came before this key
    bool escapeBefore_ = false;  // in Escape: another ESC came just before this one, a press of its own
    bool privateCsi_ = false;  // a CSI whose parameters begin with < = > ? (a report, a mouse event)
    bool intermediate_ = false;
    bool numbered_ = false;    // a CSI with any parameter byte
    int parameters_ = 0;       // how many separators (; or :) so far
    int field_ = 0;            // where the next digit goes
    int part_ = 0;
    uint32_t numbers_[kFields][kParts] = {};  // capped; 0 where none was given
    int mouseBytesLeft_ = 0;   // of an X10 mouse report's button and place
    uint8_t introducer_ = 0;   // the byte after ESC that began this sequence, while nothing has followed it
};

}  // namespace host
