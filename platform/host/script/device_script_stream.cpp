/*
 * Lets the script parser pull bytes straight from a stream's buffer, bypassing the stream itself,
 * so its eof and fail flags stay unchanged.
 */
#include "host/script/device_script_stream.h"

namespace host {

namespace {

class StreamBytes final : public ScriptBytes {
    using Traits = std::istream::traits_type;

public:
    explicit StreamBytes(std::istream& in) : buffer_(in.rdbuf()) {}
    std::optional<char> Next() override
    {
        // A stream with no buffer reads as an empty script.
        if (buffer_ == nullptr)
            return std::nullopt;
        const auto next = buffer_->sbumpc();
        // Tested before narrowing to char, so a 0xFF byte isn't taken for the end.
        if (Traits::eq_int_type(next, Traits::eof()))
            return std::nullopt;
        return Traits::to_char_type(next);
    }
    // sgetc peeks without consuming, leaving the byte for Next.
    bool AtEnd() override { return buffer_ == nullptr || Traits::eq_int_type(buffer_->sgetc(), Traits::eof()); }

private:
    std::streambuf* buffer_;
};

}  // namespace

Result<DeviceScript> ParseDeviceScript(std::istream& in)
{
    StreamBytes bytes(in);
    return ParseDeviceScript(bytes);
}

}  // namespace host
