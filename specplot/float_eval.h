// The transform's results are defined bit for bit in IEEE single precision:
// every float operation must round to float. x87 arithmetic keeps
// intermediates in extended precision and gives other bytes, so such a build
// is refused.
#pragma once
#include <cfloat>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "float expressions are evaluated in extended precision (x87); build with -msse2 -mfpmath=sse"
#endif
