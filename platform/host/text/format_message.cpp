// FormatMessageW as the device does it for a template passed in
// (FORMAT_MESSAGE_FROM_STRING), with its arguments in a va_list or, with
// FORMAT_MESSAGE_ARGUMENT_ARRAY, in an array of DWORD_PTR.
//
// The host holds no message tables and no local heap for the caller, so
// FORMAT_MESSAGE_FROM_SYSTEM, FORMAT_MESSAGE_FROM_HMODULE and
// FORMAT_MESSAGE_ALLOCATE_BUFFER fail with ERROR_INVALID_PARAMETER.
//
// The whole template is read before anything is written (and read again as it
// is written, or its pieces kept in a small fixed cache and replayed, so that
// no allocation is made): a malformed one, or
// one whose arguments cannot be read as it asks, fails with
// ERROR_INVALID_PARAMETER and leaves the buffer as it was. Text that does not
// fit fails with ERROR_INSUFFICIENT_BUFFER and leaves the first nSize-1 units
// and a NUL. An empty message returns 0 with ERROR_NO_WORK_DONE, as the
// device does for an empty template: the call did nothing wrong, but 0 is
// also its failure value, so the caller needs a last error to tell.
#include "device.h"
#include "host/base/call_record.h"
#include "host/text/format_message_arguments.h"
#include "host/text/format_message_cache.h"
#include "host/text/format_message_field.h"
#include "host/text/format_message_template.h"
#include "host/text/format_message_writer.h"

#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace {

using namespace host::message;

constexpr DWORD kUnsupportedSources = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER;

DWORD Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

// The first reading of the template: whether it has inserts, and how a
// va_list's slots are to be read for them.
class TemplateSurvey final : public PieceSink {
public:
    bool Take(const Piece& piece) override
    {
        if (const Insert* insert = std::get_if<Insert>(&piece)) {
            hasInserts_ = true;
            planHolds_ = plan_.Add(*insert) && planHolds_;
        }
        return true;
    }

    // What a reading of a kept template found, without reading it again.
    void Restore(const TemplateCache::Entry& entry)
    {
        hasInserts_ = entry.hasInserts;
        planHolds_ = entry.planHolds;
        plan_.TakeFrom(entry.kinds);
    }

    bool HasInserts() const { return hasInserts_; }
    // False when a slot would be read as a number and followed as a string.
    bool PlanHolds() const { return planHolds_; }
    const SlotPlan& Plan() const { return plan_; }

private:
    bool hasInserts_ = false;
    bool planHolds_ = true;
    SlotPlan plan_;
};

// Where the inserts' values come from; nothing when the template has none.
// Held in place: a call makes no allocation of its own. The readers are
// plain members, not optionals: an optional of the va_list reader was
// cleared whole (1.7 KB) at every call, its slots included.
class InsertValues {
public:
    // False when they cannot be read as the template asks: there are none,
    // or a slot would be read as a number and followed as a string.
    bool Open(const TemplateSurvey& survey, DWORD flags, va_list* arguments)
    {
        if (arguments == nullptr)
            return false;
        if ((flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0) {
            array_ = ArrayArguments(reinterpret_cast<const DWORD_PTR*>(arguments));
            source_ = &array_;
            return true;
        }
        if (!survey.PlanHolds())
            return false;
        list_.Start(arguments, survey.Plan());
        source_ = &list_;
        return true;
    }

    ArgumentSource* Source() const { return source_; }

private:
    ArrayArguments array_{nullptr};
    VaListArguments list_;
    ArgumentSource* source_ = nullptr;
};

// The second reading: each piece into the output, until it no longer fits.
class PieceWriter final : public PieceSink {
public:
    PieceWriter(MessageWriter& out, ArgumentSource* arguments) : out_(out), arguments_(arguments) {}

    bool Take(const Piece& piece) override
    {
        fits_ = std::visit(
            [&](const auto& part) {
                using Part = std::decay_t<decltype(part)>;
                if constexpr (std::is_same_v<Part, Text>)
                    return out_.Put(part.units);
                else if constexpr (std::is_same_v<Part, LineBreak>)
                    return out_.TemplateBreak();
                else if constexpr (std::is_same_v<Part, HardBreak>)
                    return out_.HardBreak();
                else
                    return WriteInsert(out_, part, *arguments_);
            },
            piece);
        return fits_;
    }

    bool Fits() const { return fits_; }

private:
    MessageWriter& out_;
    ArgumentSource* arguments_;
    bool fits_ = true;
};

}  // namespace

namespace {
DWORD ServeFormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD /*dwMessageId*/, DWORD /*dwLanguageId*/,
                            LPWSTR lpBuffer, DWORD nSize, va_list* Arguments)
{
    if ((dwFlags & kUnsupportedSources) != 0 || (dwFlags & FORMAT_MESSAGE_FROM_STRING) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (lpSource == nullptr || lpBuffer == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);

    const std::u16string_view source(static_cast<LPCWSTR>(lpSource));
    const bool ignoreInserts = (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    // A template kept from an earlier call is not read again; one that
    // cannot be kept is read twice, as below.
    TemplateSurvey survey;
    const TemplateCache::Entry* kept = Templates().Keep(source, ignoreInserts);
    if (kept && kept->surveyed)
        survey.Restore(*kept);
    else if (kept)
        Templates().Replay(*kept, survey);
    else if (!ReadTemplate(source, ignoreInserts, survey))
        return Fail(ERROR_INVALID_PARAMETER);

    InsertValues arguments;
    if (survey.HasInserts() && !arguments.Open(survey, dwFlags, Arguments))
        return Fail(ERROR_INVALID_PARAMETER);

    MessageWriter out(lpBuffer, nSize, dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK);
    PieceWriter writer(out, arguments.Source());
    if (kept)
        Templates().Replay(*kept, writer);
    else
        ReadTemplate(source, ignoreInserts, writer);
    if (!out.Finish() || !writer.Fits())
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (out.Length() == 0)
        return Fail(ERROR_NO_WORK_DONE);
    return out.Length();
}
}  // namespace

DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize, va_list* Arguments)
{
    // The template is kept as text when the call says it is one.
    LPCWSTR text = (dwFlags & FORMAT_MESSAGE_FROM_STRING) ? static_cast<LPCWSTR>(lpSource) : nullptr;
    host::ApiCall call("FormatMessageW", dwFlags, text, lpBuffer, nSize, Arguments);
    return call.Returns(ServeFormatMessageW(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments));
}
