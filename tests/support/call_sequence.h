// The program's calls of the device as the host device's call record kept
// them, held to an expected sequence written as a table. Handles are named
// where they first appear (a call's result, or an argument) and must then be
// the same handle wherever the name comes again. A mismatch names the first
// entry that differs and prints both sequences.
#pragma once

#include "host/base/call_record.h"
#include "shown_text.h"

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sequence {

// One expected argument or result.
struct Value {
    enum class Kind { Number, Text, Handle, Null, NonNull, Any };
    Kind kind = Kind::Any;
    int64_t number = 0;
    std::u16string text;
    std::string name;
    int64_t offset = 0;  // Handle: the value passed is the handle plus this

    Value() = default;
    template <typename T>
        requires std::is_integral_v<T>
    Value(T n) : kind(Kind::Number), number(static_cast<int64_t>(n))
    {
    }
    Value(const char16_t* t) : kind(Kind::Text), text(t) {}
};

// A handle named in the table, bound where it first appears; with an
// offset, the handle with that added (a flag in its low bit).
inline Value H(const char* name, int64_t offset = 0)
{
    Value v;
    v.kind = Value::Kind::Handle;
    v.name = name;
    v.offset = offset;
    return v;
}
inline const Value Null = [] {
    Value v;
    v.kind = Value::Kind::Null;
    return v;
}();
// A pointer the program passes (a record, a buffer): its value is no matter.
inline const Value Ptr = [] {
    Value v;
    v.kind = Value::Kind::NonNull;
    return v;
}();
inline const Value Any{};

struct Call {
    std::string function;  // "message" for a message delivered to the program
    std::vector<Value> arguments;
    std::optional<Value> result;
    // This call and the next may come in either order (the arguments of one
    // call, evaluated in the order the compiler chooses).
    bool eitherOrderWithNext = false;
};
using Sequence = std::vector<Call>;

// The entries to compare: those whose function is not listed (and, for
// "message", whose message is not listed).
struct Ignore {
    std::vector<std::string> functions;
    std::vector<unsigned> messages;

    bool Skips(const host::RecordedCall& entry) const
    {
        if (entry.message)
            for (unsigned m : messages)
                if (entry.count > 1 && entry.arguments[1].value == m)
                    return true;
        for (const std::string& f : functions)
            if (f == entry.function)
                return true;
        return false;
    }
};

inline const char* MessageName(int64_t message)
{
    switch (message) {
    case 0x0001: return "WM_CREATE";
    case 0x0002: return "WM_DESTROY";
    case 0x0005: return "WM_SIZE";
    case 0x0006: return "WM_ACTIVATE";
    case 0x0007: return "WM_SETFOCUS";
    case 0x0008: return "WM_KILLFOCUS";
    case 0x000A: return "WM_ENABLE";
    case 0x000C: return "WM_SETTEXT";
    case 0x000E: return "WM_GETTEXTLENGTH";
    case 0x0010: return "WM_CLOSE";
    case 0x0081: return "WM_NCCREATE";
    case 0x0082: return "WM_NCDESTROY";
    case 0x0100: return "WM_KEYDOWN";
    case 0x0102: return "WM_CHAR";
    case 0x0111: return "WM_COMMAND";
    case 0x0113: return "WM_TIMER";
    case 0x00B1: return "EM_SETSEL";
    case 0x00C2: return "EM_REPLACESEL";
    default: return nullptr;
    }
}

// Whether argument `index` of `function` is a message number.
inline bool IsMessageArgument(const std::string& function, size_t index)
{
    return index == 1 && (function == "message" || function == "SendMessageW" || function == "PostMessageW" ||
                          function == "DefWindowProcW");
}

inline std::string NumberText(const std::string& function, size_t index, int64_t n)
{
    if (IsMessageArgument(function, index))
        if (const char* name = MessageName(n))
            return name;
    std::ostringstream out;
    if (n >= 0x10000)
        out << "0x" << std::hex << static_cast<uint64_t>(n) << std::dec;
    else
        out << n;
    return out.str();
}

inline std::string Shown(const std::string& function, size_t index, const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Number: return NumberText(function, index, v.number);
    case Value::Kind::Text: return ::Shown(v.text);
    case Value::Kind::Handle: return v.offset ? v.name + " + " + std::to_string(v.offset) : v.name;
    case Value::Kind::Null: return "0";
    case Value::Kind::NonNull: return "ptr";
    case Value::Kind::Any: return "*";
    }
    return "?";
}

inline std::string Shown(const Call& call)
{
    std::string line = call.function + "(";
    for (size_t i = 0; i < call.arguments.size(); ++i)
        line += (i ? ", " : "") + Shown(call.function, i, call.arguments[i]);
    line += ")";
    if (call.result)
        line += " -> " + Shown(call.function, 99, *call.result);
    if (call.eitherOrderWithNext)
        line += "  (either order with the next)";
    return line;
}

// Matches recorded entries to the table, binding handle names as it goes.
class Matcher {
public:
    bool Matches(const host::RecordedCall& entry, const Call& expected)
    {
        if (expected.function != entry.function || expected.arguments.size() != entry.count)
            return false;
        std::map<std::string, int64_t> saved = names_;
        for (size_t i = 0; i < entry.count; ++i)
            if (!Matches(entry, entry.arguments[i], expected.arguments[i])) {
                names_ = saved;
                return false;
            }
        if (expected.result) {
            host::RecordedArgument result;
            result.kind = expected.result->kind == Value::Kind::Number ? host::RecordedArgument::Kind::Number
                                                                       : host::RecordedArgument::Kind::Address;
            result.value = entry.result;
            if (!entry.hasResult || !Matches(entry, result, *expected.result)) {
                names_ = saved;
                return false;
            }
        }
        return true;
    }

    // The entry as the table would write it, with the names bound so far.
    std::string Shown(const host::RecordedCall& entry) const
    {
        std::string line = std::string(entry.function) + "(";
        for (size_t i = 0; i < entry.count; ++i)
            line += (i ? ", " : "") + Shown(entry, i, entry.arguments[i]);
        line += ")";
        if (entry.hasResult) {
            host::RecordedArgument result;
            result.kind = host::RecordedArgument::Kind::Address;
            result.value = entry.result;
            line += " -> " + (NameOf(entry.result) ? *NameOf(entry.result) : NumberText(entry.function, 99, entry.result));
        }
        return line;
    }

private:
    bool Matches(const host::RecordedCall& entry, const host::RecordedArgument& actual, const Value& expected)
    {
        using Kind = Value::Kind;
        switch (expected.kind) {
        case Kind::Any: return true;
        case Kind::Null: return actual.value == 0;
        case Kind::NonNull: return actual.value != 0;
        case Kind::Number: return actual.kind != host::RecordedArgument::Kind::Text && actual.value == expected.number;
        case Kind::Text:
            return actual.kind == host::RecordedArgument::Kind::Text && !entry.textCut[actual.text] &&
                   entry.Text(actual) == expected.text;
        case Kind::Handle: {
            if (actual.value == 0 || actual.kind == host::RecordedArgument::Kind::Text)
                return false;
            const int64_t handle = actual.value - expected.offset;
            auto bound = names_.find(expected.name);
            if (bound != names_.end())
                return bound->second == handle;
            // One handle, one name.
            if (NameOf(handle))
                return false;
            names_[expected.name] = handle;
            return true;
        }
        }
        return false;
    }

    std::optional<std::string> NameOf(int64_t value) const
    {
        for (const auto& [name, bound] : names_)
            if (bound == value && value != 0)
                return name;
        return std::nullopt;
    }

    std::string Shown(const host::RecordedCall& entry, size_t index, const host::RecordedArgument& argument) const
    {
        switch (argument.kind) {
        case host::RecordedArgument::Kind::Text:
            return ::Shown(entry.Text(argument)) + (entry.textCut[argument.text] ? "..." : "");
        case host::RecordedArgument::Kind::Address:
            if (argument.value == 0)
                return "0";
            if (auto name = NameOf(argument.value))
                return *name;
            // A named handle with its low bit set.
            if (auto name = NameOf(argument.value - 1))
                return *name + " + 1";
            return NumberText(entry.function, index, argument.value);
        case host::RecordedArgument::Kind::Number: return NumberText(entry.function, index, argument.value);
        }
        return "?";
    }

    std::map<std::string, int64_t> names_;
};

// Empty when the record holds the expected sequence; otherwise the first
// difference and both sequences, side by side in turn.
inline std::string Compare(const std::vector<host::RecordedCall>& recorded, const Sequence& expected,
                           const Ignore& ignore = {})
{
    std::vector<const host::RecordedCall*> actual;
    for (const host::RecordedCall& entry : recorded)
        if (!ignore.Skips(entry))
            actual.push_back(&entry);
    Matcher matcher;
    size_t i = 0;
    for (; i < expected.size() && i < actual.size(); ++i) {
        if (matcher.Matches(*actual[i], expected[i]))
            continue;
        if (expected[i].eitherOrderWithNext && i + 1 < expected.size() && i + 1 < actual.size() &&
            matcher.Matches(*actual[i], expected[i + 1]) && matcher.Matches(*actual[i + 1], expected[i])) {
            ++i;
            continue;
        }
        break;
    }
    if (i == expected.size() && i == actual.size())
        return {};

    std::ostringstream out;
    out << "the calls differ at entry " << i << ":\n";
    out << "  expected: " << (i < expected.size() ? Shown(expected[i]) : "(no more calls)") << "\n";
    out << "  recorded: " << (i < actual.size() ? matcher.Shown(*actual[i]) : "(no more calls)") << "\n";
    out << "expected sequence:\n";
    for (size_t k = 0; k < expected.size(); ++k)
        out << (k == i ? " > " : "   ") << k << "  " << Shown(expected[k]) << "\n";
    out << "recorded sequence:\n";
    for (size_t k = 0; k < actual.size(); ++k)
        out << (k == i ? " > " : "   ") << k << "  " << matcher.Shown(*actual[k]) << "\n";
    return out.str();
}

}  // namespace sequence
