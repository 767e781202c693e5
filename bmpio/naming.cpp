#include "bmpio/naming.h"

#include <cstring>

namespace bmpio {

int make_output_name(const char* path, const char (&suffix)[16],
                     char (&name)[kOutputNameSize]) {
  if (path == nullptr) return 0;
  // A path that does not end within the limit is refused outright: naming the
  // output after a truncated or missing base would put it somewhere unrelated.
  std::size_t length = 0;
  while (length < kPathLimit && path[length] != '\0') ++length;
  if (length == kPathLimit) return 0;

  // The last '.' after the first character ends the base.
  std::size_t base = 0;
  for (std::size_t i = length; i-- > 1;) {
    if (path[i] == '.') {
      base = i;
      break;
    }
  }
  if (base + 16 > kPathLimit) return 0;

  std::memcpy(name, path, base);
  std::memcpy(name + base, suffix, 16);
  return 1;
}

}  // namespace bmpio
