#include "bmpio/dispatch.h"
