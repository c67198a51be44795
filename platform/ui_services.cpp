// Observable stand-ins for the desktop services: see ui_services.h for the forms they take.
#include "platform/ui_services.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Appends one whole line to the file named by KY_UI_LOG in a single write, so lines from
// several processes never interleave.
void log_line(const std::string &line) {
  const char *path = std::getenv("KY_UI_LOG");
  if (path == nullptr || *path == '\0') return;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text = line + "\n";
  ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;  // a lost log line must not change what the program does
  ::close(fd);
}

void write_error_line(const std::string &line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string hex(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", value);
  return buf;
}

}  // namespace

int message_box(void * /*owner*/, const char *text, const char *caption, unsigned style) {
  std::string t = text ? text : "";
  std::string c = caption ? caption : "";
  write_error_line(c + ": " + t);
  log_line("message_box caption=" + c + " style=" + hex(style) + " text=" + t);
  return 1;
}

bool win_help(void * /*window*/, const char *help_file, unsigned command, unsigned long context) {
  std::string file = help_file ? help_file : "";
  // Built in one step: assigning "?" after a failed call makes g++ 12 -O3 see a false overlap.
  std::string dir;
  const std::string shown_dir = get_current_directory(&dir) ? dir : std::string("?");
  const char *kind = command == help_context_popup ? "popup" : command == help_context ? "context" : "other";
  std::string topic = std::to_string(context);
  write_error_line("help: " + file + " " + kind + " " + topic);
  log_line("help file=" + file + " command=" + kind + " context=" + topic + " dir=" + shown_dir);
  return true;
}

int16_t key_state(int virtual_key) {
  if (virtual_key != vk_control) return 0;
  const char *state = std::getenv("KY_UI_CTRL");
  bool down = state != nullptr && (std::strcmp(state, "1") == 0 || std::strcmp(state, "down") == 0);
  return down ? int16_t(0x8000) : int16_t(0);
}

bool system_directory(std::string *out) {
  const char *dir = std::getenv("KY_SYSTEM_DIR");
  std::string d = dir != nullptr ? dir : "/etc";
  if (d.empty()) return false;
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  *out = d;
  return true;
}

bool get_current_directory(std::string *out) {
  // No fixed limit: directories deeper than any buffer guess are still returned whole.
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::strlen(buf.c_str()));
      *out = buf;
      return true;
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return false;
    buf.resize(buf.size() * 2);
  }
}

bool set_current_directory(const char *path) { return path != nullptr && ::chdir(path) == 0; }

void *program_module() { return ::dlopen(nullptr, RTLD_LAZY); }

}  // namespace platform
