// kyasm's Cortex-M instruction rows live in the shared Thumb instruction library.
#pragma once

#include "formats/thumb_isa.h"
