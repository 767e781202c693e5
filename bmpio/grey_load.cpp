#include "bmpio/grey_load.h"
