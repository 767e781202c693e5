// bit_cast for every standard library the project builds with: std::bit_cast
// where the library has it, else the compiler built-in that std::bit_cast is
// made of (older libc++ releases lack the library function but their clang
// has the built-in). Both are constexpr and give the same bits.
#pragma once
#include <type_traits>
#include <version>

#if defined(__cpp_lib_bit_cast)
#include <bit>
#endif

namespace bmpio::detail {

#if defined(__cpp_lib_bit_cast)
using std::bit_cast;
#else
template <typename To, typename From>
  requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
           std::is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

}  // namespace bmpio::detail
