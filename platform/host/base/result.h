// The host's one way to say that something failed: a Result holds either
// what was asked for or the Failure that stopped it. Nothing of the host
// throws across a wing, and nothing ever unwinds through the program's code;
// a caller looks at the result and decides, as Win32 code looks at a return
// value and GetLastError.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace host {

struct Failure {
    std::string message;   // for the person who started the run, without "pellworth: "
    int error = 0;         // errno where the kernel gave one, else 0
    bool stopped = false;  // a stop signal ended the wait before the work was done

    bool operator==(const Failure&) const = default;
};

inline Failure Fail(std::string message, int error = 0) { return Failure{std::move(message), error, false}; }
inline Failure Stopped() { return Failure{{}, 0, true}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return Ok(); }

    // Only when Ok().
    T& operator*() & { return std::get<0>(state_); }
    const T& operator*() const& { return std::get<0>(state_); }
    T&& operator*() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }

    // Only when !Ok().
    const Failure& Error() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool Ok() const noexcept { return !failure_; }
    explicit operator bool() const noexcept { return Ok(); }

    // Only when !Ok().
    const Failure& Error() const { return *failure_; }

private:
    std::optional<Failure> failure_;
};

}  // namespace host
