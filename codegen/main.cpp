// kygen: the code generator. Intermediate file in, Cortex-M0 assembly source out.
#include "codegen/kygen.h"

#include "rtlib/rtlib.h"

int main(int argc, char **argv) { return run_program(argc, argv, kygen_main); }
