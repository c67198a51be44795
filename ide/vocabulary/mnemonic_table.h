// The Cortex-M instruction mnemonics the IDE editor knows, in ascending byte order. The list is
// wider than what kyasm encodes for Cortex-M0: the editor highlights the whole instruction set
// family, and the assembler reports what the core lacks.
#pragma once

namespace vocabulary {

// Holds the editor's instruction words in one array that serves both a lookup and a printed list.
// isMnemonic walks it to the closing null pointer and has no other bound, so that entry must stay
// last; join_words stops at the same null when it builds the text for getMnemonics at compile
// time. Entries must be lower case, because the lookup folds the letters of the user's word but
// not those of the table: "ADDS" matches "adds" and yields 4. An entry must not contain a blank
// either, since the joined text separates words by blanks. The order shows in that text, while the
// lookup does not depend on it.
inline constexpr const char *mnemonic_table[] = {
    "adc", "adcs", "add", "adds", "addw", "adr", "and", "ands", "asr", "asrs", "b", "bal", "bcc",
    "bcs", "beq", "bfc", "bfi", "bge", "bgt", "bhi", "bhs", "bic", "bics", "bkpt", "bl", "ble",
    "blo", "bls", "blt", "blx", "bmi", "bne", "bpl", "bvc", "bvs", "bx", "bxj", "cbnz", "cbz",
    "cdp", "cdp2", "clrex", "clz", "cmn", "cmp", "cps", "cpsd", "cpse", "cpy", "dbg", "dmb", "dsb",
    "eor", "eors", "isb", "it", "ite", "itee", "iteee", "iteet", "itet", "itete", "itett", "itt",
    "itte", "ittee", "ittet", "ittt", "ittte", "itttt", "ldc", "ldc2", "ldmdb", "ldmea", "ldmfd",
    "ldmia", "ldr", "ldrb", "ldrbt", "ldrd", "ldrex", "ldrexb", "ldrexd", "ldrexh", "ldrh", "ldrht",
    "ldrsb", "ldrsbt", "ldrsh", "ldrsht", "ldrt", "lsl", "lsls", "lsr", "lsrs", "mcr", "mcr2",
    "mcrr", "mcrr2", "mla", "mls", "mov", "movs", "movt", "movw", "mrc", "mrc2", "mrrc", "mrrc2",
    "mrs", "msr", "mul", "muls", "mvn", "mvns", "neg", "negs", "nop", "orn", "orns", "orr", "orrs",
    "pkhbt", "pkhtb", "pld", "pli", "pop", "push", "qadd", "qadd16", "qadd8", "qasx", "qdadd",
    "qdsub", "qsax", "qsub", "qsub16", "qsub8", "rbit", "rev", "rev16", "revsh", "rfe", "rfedb",
    "rfeia", "ror", "rors", "rrx", "rrxs", "rsb", "rsbs", "sadd16", "sadd8", "sasx", "sbc", "sbcs",
    "sbfx", "sdiv", "sel", "setend", "sev", "shadd16", "shadd8", "shasx", "shsax", "shsub16",
    "shsub8", "smc", "smlabb", "smlabt", "smlad", "smladx", "smlal", "smlalbb", "smlalbt", "smlald",
    "smlaldx", "smlaltb", "smlaltt", "smlatb", "smlatt", "smlawb", "smlawt", "smlsd", "smlsdx",
    "smlsld", "smlsldx", "smmla", "smmlar", "smmls", "smmlsr", "smmul", "smmulr", "smuad", "smuadx",
    "smulbb", "smulbt", "smull", "smultb", "smultt", "smulwb", "smulwt", "smusd", "smusdx", "srs",
    "srsdb", "srsia", "ssat", "ssat16", "ssax", "ssub16", "ssub8", "stc", "stc2", "stc2l", "stcl",
    "stmdb", "stmea", "stmfd", "stmia", "str", "strb", "strbt", "strd", "strex", "strexb", "strexd",
    "strexh", "strh", "strht", "strt", "sub", "subs", "subw", "svc", "sxtab", "sxtab16", "sxtah",
    "sxtb", "sxtb16", "sxth", "tbb", "tbh", "teq", "tst", "uadd16", "uadd8", "uasx", "ubfx", "udiv",
    "uhadd16", "uhadd8", "uhasx", "uhsax", "uhsub16", "uhsub8", "umaal", "umlal", "umull",
    "uqadd16", "uqadd8", "uqasx", "uqsax", "uqsub16", "uqsub8", "usad8", "usada8", "usat", "usat16",
    "usax", "usub16", "usub8", "uxtab", "uxtab16", "uxtah", "uxtb", "uxtb16", "uxth", "wfe", "wfi",
    "yield",
    nullptr,
};

}  // namespace vocabulary
