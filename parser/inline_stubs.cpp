// Inline expansion is not built yet: calls of inline functions stay calls.
#include "parser/statements.h"

void expand_inline_calls(Front &, tree_node **, bool, bool) {}
