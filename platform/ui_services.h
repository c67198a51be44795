// Desktop services of the IDE pieces: message boxes, help, keyboard state and the system
// directory. Linux has no counterpart of these desktop calls, so each one has a form that a
// user and a test can observe:
//   - a message box writes "caption: text" to standard error;
//   - a help request writes one line naming the help file and topic to standard error;
//   - when KY_UI_LOG names a file, both also append one line there (see log_line below);
//   - the Ctrl key reads as down when KY_UI_CTRL is "1" or "down";
//   - the system directory (where a default INI file is looked for) is KY_SYSTEM_DIR, else /etc.
// These functions use nothing but the C++ library and POSIX, so the vocabulary library can
// compile this file into itself (a shared library cannot take the non-PIC platform archive).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Message box styles the tool set uses (values as in the desktop API, so logs compare).
constexpr unsigned mb_icon_warning = 0x30;
constexpr unsigned mb_task_modal = 0x2000;
constexpr unsigned mb_set_foreground = 0x10000;

// Shows a message box; returns 1 (the OK button), as the box has no other choice.
int message_box(void *owner, const char *text, const char *caption, unsigned style);

// Help commands.
constexpr unsigned help_context = 0x0001;        // open a topic of a help file
constexpr unsigned help_context_popup = 0x0008;  // show a topic as a pop-up

// Opens a help file at a topic; true when the request was made. A pop-up request resolves a
// relative help file name against the current directory, so the log records that directory.
bool win_help(void *window, const char *help_file, unsigned command, unsigned long context);

// Virtual key code of the Ctrl key, and the key-state query: bit 15 set when the key is down.
constexpr int vk_control = 0x11;
int16_t key_state(int virtual_key);

// The system directory without a trailing separator; false when it cannot be determined.
bool system_directory(std::string *out);

// The current directory, and changing it; false on failure.
bool get_current_directory(std::string *out);
bool set_current_directory(const char *path);

// The handle of the running program as the loader knows it (never null on success).
void *program_module();

}  // namespace platform
