// Anchors the formats library; the cursor itself is header-only.
#include "formats/byte_cursor.h"
