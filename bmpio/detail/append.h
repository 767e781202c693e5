// printf-style text appended to a std::string: the sentences of the library
// and of bmpcheck are put together with it.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace bmpio::detail {

// Appends the formatted text to out, however long it is.
[[gnu::format(printf, 2, 3)]] inline void append_format(std::string* out, const char* format,
                                                        ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    const std::size_t at = out->size();
    out->resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out->data() + at, static_cast<std::size_t>(n) + 1, format, again);
    out->resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

}  // namespace bmpio::detail
