#include "swatchgrid/chart.h"

namespace swatchgrid {

std::uint8_t ChartBuffer[256 * 256];

// Placeholders until the renderers land.
void render_chart_1bit() {}
void render_chart_4bit() {}
void render_chart_8bit() {}

}  // namespace swatchgrid
