// The steps of a kyparse run, in the order main calls them.
#pragma once

#include "parser/parser.h"

// Takes the options off the command line; false when no source operand remains.
bool parse_command_line(ParserState &ps, int argc, char **argv);
// -asp, -an and -md imply other options (before the outputs are opened).
void apply_output_implications(ParserState &ps);
// The error file and the output; false after a message when one cannot be made.
bool open_outputs(ParserState &ps);
// The options that imply others, the warning level and plain char.
void apply_option_implications(ParserState &ps);
// The include search list: -i, the include variable, the source's directory; path files
// expanded in place.
void build_search_list(ParserState &ps);
// Each -d text, the last given first.
void define_option_symbols(ParserState &ps);
// The source file, then the -h headers above it; false when one cannot be opened.
bool open_inputs(ParserState &ps);
// Writes the output built in memory (intermediate file, -e text or -md line).
void write_outputs(ParserState &ps);
// Closes the error file (removing it when nothing reached it) and gives the exit status.
int finish(ParserState &ps, int status);
