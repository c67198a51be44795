// kygen: the code generator. Intermediate file in, Cortex-M0 assembly source out.
#include "codegen/kygen.h"

int main(int argc, char **argv) { return kygen_main(argc, argv); }
