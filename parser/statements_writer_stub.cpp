// Stand-in for the intermediate writer's function entry until the writer lands (the writer's
// change removes this file).
#include "parser/statements.h"

void emit_function(Front &, FunctionState &) {}
