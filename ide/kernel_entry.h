// The one call between the launcher ZETHKYM and the IDE kernel library: the entry's name and
// its 21 arguments in their fixed order. Handles and texts travel at pointer width; the three
// fixed zeros are pointer-wide too, so a kernel may read them as either a number or a null.
#pragma once

#include <cstdint>

namespace ide {

inline constexpr char kernel_library_name[] = "ZETHDLL.DLL";
inline constexpr char kernel_entry_name[] = "ZethWinMain";

using KernelEntry = int (*)(void *kernel_module,            // 1 the loaded kernel library
                            void *instance,                 // 2 the launcher's instance
                            void *previous_instance,        // 3 always null
                            void *launcher_module,          // 4 the launcher program's module
                            const char *launch_command_line,// 5 the launcher's arguments
                            int show_command,               // 6 as given to the launcher
                            int toolset_code,               // 7 8
                            const char *application_id,     // 8 "ZETHCRTX"
                            const char *application_name,   // 9 "ZethKYM"
                            const char *ini_path,           // 10 INI file beside the launcher
                            const char *link_command_file_name,      // 11 "kymlKF.LKF"
                            const char *defaults_option_file_name,   // 12 "DEFSKYM.OPT"
                            const char *compiler_option_file_name,   // 13 "COMPKYM.OPT"
                            const char *assembler_option_file_name,  // 14 "ASMKYM.OPT"
                            intptr_t fixed_zero_1,          // 15 0
                            const char *file_extension,     // 16 ".kym"
                            const char *model_file_name,    // 17 "kym.MDL"
                            const char *vocabulary_dll_name,// 18 "KYMAWRD.DLL"
                            intptr_t fixed_zero_2,          // 19 0
                            intptr_t fixed_zero_3,          // 20 0
                            int misra_enabled);             // 21 1

}  // namespace ide
