// The core's trace hook: every public and unit function reports its entry,
// and argument checks name the offending parameter, to this one place. In
// this program the hook does nothing.
#ifndef VELKOR_CORE_TRACE_H
#define VELKOR_CORE_TRACE_H

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace core {

// A traced parameter: a name and a number. Only numbers (handles, lengths,
// item numbers, modes, whether a pointer was given) can be traced, so no PIN,
// password or key byte can ever reach the hook.
struct TraceArg {
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr TraceArg(const char *parameter, T number)
        : name(parameter), value(static_cast<uint64_t>(number)) {}

    const char *name;
    uint64_t value;
};

inline void trace(const char * /*event*/, const char * /*file*/, int /*line*/,
                  std::initializer_list<TraceArg> /*arguments*/ = {}) {}

} // namespace core

// "dev_New enter", with the parameters as name and number.
#define CORE_TRACE_ENTER(function, ...) ::core::trace(function " enter", __FILE__, __LINE__, {__VA_ARGS__})
// An argument check that refused `parameter`.
#define CORE_TRACE_BAD_ARGUMENT(parameter) ::core::trace("invalid parameter " parameter, __FILE__, __LINE__)

#endif
