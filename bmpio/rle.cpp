#include "bmpio/rle.h"
