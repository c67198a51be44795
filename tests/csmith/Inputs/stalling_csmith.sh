#!/bin/sh
# A stand-in for csmith that never finishes writing the program of seed 1 (as csmith itself now
# and then searches for minutes) and at once writes a small program in csmith's form for any
# other seed: called as csmith --seed S ... -o FILE.
seed= out=
while [ $# -gt 0 ]; do
  case $1 in
    --seed) seed=$2; shift ;;
    -o) out=$2; shift ;;
  esac
  shift
done
[ "$seed" = 1 ] && exec sleep 100000
cat > "$out" <<PROGRAM
#include "csmith.h"
static uint32_t g_1 = 0x${seed}u;
int main(void)
{
  crc32_gentab();
  transparent_crc(g_1 * 3u, "g_1", 0);
  platform_main_end(crc32_context ^ 0xFFFFFFFFUL, 0);
  return 0;
}
PROGRAM
