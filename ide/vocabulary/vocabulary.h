// The four exports of the assembler vocabulary library, called by the IDE kernel while the user
// edits assembly source. C linkage so the kernel finds them by their plain names.
#pragma once

#define KYMAWRD_EXPORT extern "C" __attribute__((visibility("default")))

// Length of the directive that equals `word` exactly (case-sensitive), or 0. With show_help
// nonzero it also opens the directive's help: the full topic when Ctrl is down, else the pop-up
// topic, looked up in `help_dir`.
KYMAWRD_EXPORT int isADirective(const char *word, void *window, int show_help, const char *help_dir);

// Length of the instruction mnemonic that equals `word` (any case), or 0.
KYMAWRD_EXPORT int isMnemonic(const char *word);

// The directive names in table order and the mnemonics in byte order, blank-separated; the
// texts are constant and owned by the library.
KYMAWRD_EXPORT const char *getDirectives();
KYMAWRD_EXPORT const char *getMnemonics();
