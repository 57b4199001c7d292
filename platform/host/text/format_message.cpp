// FormatMessageW as the device does it for a template passed in
// (FORMAT_MESSAGE_FROM_STRING), with its arguments in a va_list or, with
// FORMAT_MESSAGE_ARGUMENT_ARRAY, in an array of DWORD_PTR.
//
// The host holds no message tables and no local heap for the caller, so
// FORMAT_MESSAGE_FROM_SYSTEM, FORMAT_MESSAGE_FROM_HMODULE and
// FORMAT_MESSAGE_ALLOCATE_BUFFER fail with ERROR_INVALID_PARAMETER.
//
// The whole template is read before anything is written: a malformed one, or
// one whose arguments cannot be read as it asks, fails with
// ERROR_INVALID_PARAMETER and leaves the buffer as it was. Text that does not
// fit fails with ERROR_INSUFFICIENT_BUFFER and leaves the first nSize-1 units
// and a NUL. An empty message returns 0 with ERROR_NO_WORK_DONE, as the
// device does for an empty template: the call did nothing wrong, but 0 is
// also its failure value, so the caller needs a last error to tell.
#include "device.h"
#include "host/text/format_message_arguments.h"
#include "host/text/format_message_field.h"
#include "host/text/format_message_template.h"
#include "host/text/format_message_writer.h"

#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using namespace host::message;

constexpr DWORD kUnsupportedSources = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER;

DWORD Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

bool HasInserts(const std::vector<Piece>& pieces)
{
    for (const Piece& piece : pieces) {
        if (std::holds_alternative<Insert>(piece))
            return true;
    }
    return false;
}

// The source of the template's arguments; null when it has no inserts, and
// when they cannot be read as the template asks (no arguments, or a slot
// that would be read as a number and followed as a string).
std::unique_ptr<ArgumentSource> ArgumentsFor(const std::vector<Piece>& pieces, DWORD flags, va_list* arguments)
{
    if (arguments == nullptr)
        return nullptr;
    if ((flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0)
        return std::make_unique<ArrayArguments>(reinterpret_cast<const DWORD_PTR*>(arguments));
    std::optional<SlotPlan> plan = SlotPlan::For(pieces);
    if (!plan)
        return nullptr;
    return std::make_unique<VaListArguments>(arguments, *plan);
}

bool WritePiece(MessageWriter& out, const Piece& piece, ArgumentSource* arguments)
{
    return std::visit(
        [&](const auto& part) {
            using Part = std::decay_t<decltype(part)>;
            if constexpr (std::is_same_v<Part, Text>)
                return out.Put(part.units);
            else if constexpr (std::is_same_v<Part, LineBreak>)
                return out.TemplateBreak();
            else if constexpr (std::is_same_v<Part, HardBreak>)
                return out.HardBreak();
            else
                return WriteInsert(out, part, *arguments);
        },
        piece);
}

}  // namespace

DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD /*dwMessageId*/, DWORD /*dwLanguageId*/,
                            LPWSTR lpBuffer, DWORD nSize, va_list* Arguments)
{
    if ((dwFlags & kUnsupportedSources) != 0 || (dwFlags & FORMAT_MESSAGE_FROM_STRING) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (lpSource == nullptr || lpBuffer == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);

    const std::u16string_view source(static_cast<LPCWSTR>(lpSource));
    const bool ignoreInserts = (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    const std::optional<std::vector<Piece>> pieces = ParseTemplate(source, ignoreInserts);
    if (!pieces)
        return Fail(ERROR_INVALID_PARAMETER);

    std::unique_ptr<ArgumentSource> arguments;
    if (HasInserts(*pieces)) {
        arguments = ArgumentsFor(*pieces, dwFlags, Arguments);
        if (!arguments)
            return Fail(ERROR_INVALID_PARAMETER);
    }

    MessageWriter out(lpBuffer, nSize, dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK);
    bool fits = true;
    for (const Piece& piece : *pieces) {
        fits = WritePiece(out, piece, arguments.get());
        if (!fits)
            break;
    }
    if (!out.Finish() || !fits)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (out.Length() == 0)
        return Fail(ERROR_NO_WORK_DONE);
    return out.Length();
}
