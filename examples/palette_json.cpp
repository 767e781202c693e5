// palette-json IMAGE.bmp
//
// Prints the palette swatchgrid would chart for IMAGE.bmp as one JSON object:
//
//   {"width": W, "height": H, "exact": true, "count": N, "colours": ["rrggbb", ...]}
//
// An exact palette lists its N colours in chart order; a computed one all 256
// entries. On a file swatchgrid refuses it prints one line on stderr and
// exits with swatchgrid's status (1, 2 or 3).
#include <cstdio>

#include <swatchgrid/swatchgrid.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: palette-json IMAGE.bmp\n");
    return 1;
  }
  // swatchgrid refuses a path whose chart name would not fit.
  char output[bmpio::kOutputNameSize];
  if (!bmpio::make_output_name(argv[1], bmpio::kPaletteSuffix, output)) {
    std::fprintf(stderr, "palette-json: %s: %s\n", argv[1], bmpio::kNameTooLongSentence);
    return 1;
  }
  const swatchgrid::PaletteResult result = swatchgrid::palette_of_file(argv[1]);
  if (!result) {
    std::fprintf(stderr, "palette-json: %s: %s\n", argv[1], bmpio::describe(result).c_str());
    return swatchgrid::exit_status(result);
  }
  const swatchgrid::ImagePalette& p = result.palette;
  std::printf("{\"width\": %u, \"height\": %u, \"exact\": %s, \"count\": %u, \"colours\": [",
              p.width, p.height, p.exact() ? "true" : "false", p.count);
  for (unsigned i = 0; i < p.count; ++i) {
    const unsigned char* e = p.entries + 4 * i;  // blue, green, red, 0
    std::printf("%s\"%02x%02x%02x\"", i == 0 ? "" : ", ", e[2], e[1], e[0]);
  }
  std::printf("]}\n");
  return 0;
}
