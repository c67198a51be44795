#!/bin/sh
# chain.sh SOURCE.c DIR [run|text] [PARSER-OPTION...]: builds SOURCE with the host's gcc and
# through the whole tool chain (kyparse, kygen, kyopt, kyasm, kylink), runs it on the emulated
# Cortex-M0 and compares what both print. The generated assembly stays in DIR/prog.s and
# DIR/opt.s for text checks; with "text" the chain stops after the assembler.
set -e
src=$1
dir=$2
mode=${3:-run}
[ $# -ge 3 ] && shift 3 || shift $#
inputs=$(dirname "$0")
root=$(cd "$inputs/../../.." && pwd)
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
kyparse -rr -m 0x3030 "$@" -o prog.i "$src"
kygen -o prog.s prog.i
kyopt -o opt.s prog.s
kyasm -o prog.o opt.s
[ "$mode" = text ] && exit 0
gcc -w -fwrapv -o host "$src" "$root/tools/runtime/host_put.c"
./host > expected.txt
kyasm -i "$root/tools/startup" -o startup.o "$root/tools/startup/startup.s"
kyasm -o put.o "$root/tools/runtime/put.s"
kyasm -o runtime.o "$root/tools/runtime/runtime.s"
kyasm -o softfloat.o "$root/tools/runtime/softfloat.s"
kylink -o prog.lk "$inputs/link.cmd"
kyrun -l 50000000 prog.lk > out.txt
grep -v '^exit' out.txt | diff expected.txt -
