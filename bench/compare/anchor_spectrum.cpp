// The spectrum job done the way a user would assemble it from common parts:
// stb_image to read the BMP, FFTW's single-precision 2-D transform (planned
// with FFTW_MEASURE from wisdom imported at start), stb_image_write to store
// the result. It does what specplot does, step for step: grey or colour,
// the picture centred in a power-of-two canvas with its edges extended,
// samples scaled by 2^-8 and multiplied by (-1)^(x+y), the forward transform,
// ln(1 + |F|^2) against the centre coefficient mapped to bytes. Only the
// comparison script builds it; nothing of the project links it.
//
//   anchor_spectrum WISDOM IN.bmp OUT.bmp     transform with imported wisdom
//   anchor_spectrum --plan WISDOM PH PW       measure a plan, export wisdom
//
// With ANCHOR_STAGES set in the environment it also prints, on stderr, the
// milliseconds of each step: load, plan and buffers, samples, transform,
// display bytes (the last three once per channel), freeing, write.
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

unsigned next_pow2(unsigned v) {
  unsigned p = 1;
  while (p < v) p <<= 1;
  return p;
}

int plan_only(const char* wisdom, unsigned ph, unsigned pw) {
  fftwf_import_wisdom_from_filename(wisdom);
  fftwf_complex* a = fftwf_alloc_complex(std::size_t{ph} * pw);
  fftwf_complex* b = fftwf_alloc_complex(std::size_t{ph} * pw);
  fftwf_plan plan = fftwf_plan_dft_2d(static_cast<int>(ph), static_cast<int>(pw), a, b,
                                      FFTW_FORWARD, FFTW_MEASURE);
  fftwf_destroy_plan(plan);
  fftwf_free(a);
  fftwf_free(b);
  return fftwf_export_wisdom_to_filename(wisdom) ? 0 : 1;
}

// Milliseconds since the previous mark, printed under a step's name when
// the stages are asked for.
struct Stages {
  bool print = std::getenv("ANCHOR_STAGES") != nullptr;
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  void mark(const char* step) {
    const auto now = std::chrono::steady_clock::now();
    if (print) {
      std::fprintf(stderr, "%s %.1f\n", step,
                   std::chrono::duration<double, std::milli>(now - last).count());
    }
    last = now;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--plan") == 0) {
    return plan_only(argv[2], static_cast<unsigned>(std::atoi(argv[3])),
                     static_cast<unsigned>(std::atoi(argv[4])));
  }
  if (argc != 4) return 1;
  Stages stages;
  fftwf_import_wisdom_from_filename(argv[1]);
  // Rows in file order (bottom row first), as specplot transforms them.
  stbi_set_flip_vertically_on_load(1);
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(argv[2], &w, &h, &n, 3);
  if (pixels == nullptr) return 2;
  const std::size_t count = std::size_t(w) * h;
  bool grey = true;
  for (std::size_t i = 0; i < count && grey; ++i) {
    grey = pixels[3 * i] == pixels[3 * i + 1] && pixels[3 * i + 1] == pixels[3 * i + 2];
  }
  stages.mark("load");
  const unsigned ph = next_pow2(h), pw = next_pow2(w);
  const unsigned top = (ph - h) / 2, left = (pw - w) / 2;
  const std::size_t area = std::size_t{ph} * pw;
  fftwf_complex* spatial = fftwf_alloc_complex(area);
  fftwf_complex* spectrum = fftwf_alloc_complex(area);
  fftwf_plan plan = fftwf_plan_dft_2d(static_cast<int>(ph), static_cast<int>(pw), spatial,
                                      spectrum, FFTW_FORWARD, FFTW_MEASURE);
  const int channels = grey ? 1 : 3;
  std::vector<unsigned char> out(area * channels);
  // Source column of every canvas column: the edges extend into the margins.
  std::vector<unsigned> column(pw);
  for (unsigned x = 0; x < pw; ++x) {
    column[x] = 3 * static_cast<unsigned>(std::min(std::max(int(x) - int(left), 0), w - 1));
  }
  stages.mark("plan_buffers");
  for (int c = 0; c < channels; ++c) {
    for (unsigned y = 0; y < ph; ++y) {
      const int sy = std::min(std::max(int(y) - int(top), 0), h - 1);
      const unsigned char* row = pixels + 3 * std::size_t(sy) * w + c;
      fftwf_complex* samples = spatial + std::size_t{y} * pw;
      const float sign = (y & 1) ? -0.00390625f : 0.00390625f;
      for (unsigned x = 0; x < pw; ++x) {
        samples[x][0] = row[column[x]] * ((x & 1) ? -sign : sign);
        samples[x][1] = 0.0f;
      }
    }
    stages.mark("samples");
    fftwf_execute(plan);
    stages.mark("transform");
    const fftwf_complex& centre = spectrum[std::size_t{ph / 2} * pw + pw / 2];
    const float l0 = std::log1p(centre[0] * centre[0] + centre[1] * centre[1]);
    const float scale = l0 > 0 ? 255.0f / l0 : 0.0f;
    for (std::size_t i = 0; i < area; ++i) {
      const float q = spectrum[i][0] * spectrum[i][0] + spectrum[i][1] * spectrum[i][1];
      out[i * channels + c] = static_cast<unsigned char>(std::log1p(q) * scale);
    }
    stages.mark("display");
  }
  fftwf_destroy_plan(plan);
  fftwf_free(spatial);
  fftwf_free(spectrum);
  stbi_image_free(pixels);
  stages.mark("free");
  // Canvas row 0 becomes the first row stored, the bottom one.
  stbi_flip_vertically_on_write(1);
  const int written =
      stbi_write_bmp(argv[3], static_cast<int>(pw), static_cast<int>(ph), channels, out.data());
  stages.mark("write");
  return written ? 0 : 4;
}
