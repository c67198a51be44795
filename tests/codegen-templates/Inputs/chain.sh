#!/bin/sh
# chain.sh SOURCE.c DIR [text]: builds SOURCE with the host's gcc and through the whole tool
# chain (kyparse, kygen, kyopt, kyasm, kylink), runs it on the emulated Cortex-M0 and compares
# what both print. The generated assembly stays in DIR/prog.s and DIR/opt.s for text checks;
# with "text" the chain stops after the assembler.
set -e
src=$1
inputs=$(dirname "$0")
root=$(cd "$inputs/../../.." && pwd)
rm -rf "$2" && mkdir -p "$2" && cd "$2"
kyparse -rr -m 0x3030 -o prog.i "$src"
kygen -o prog.s prog.i
kyopt -o opt.s prog.s
kyasm -o prog.o opt.s
[ "$3" = text ] && exit 0
gcc -w -fwrapv -o host "$src" "$inputs/host_put.c"
./host > expected.txt
kyasm -i "$root/tools/startup" -o startup.o "$root/tools/startup/startup.s"
kyasm -o put.o "$inputs/put.s"
kylink -o prog.lk "$inputs/link.cmd"
kyrun -l 50000000 prog.lk > out.txt
grep -v '^exit' out.txt | diff expected.txt -
