// Plug-ins over dlopen. SOLMARK_PLUGIN_RELATIVE_DIR is the plug-in directory relative to the
// directory the programs are installed in, SOLMARK_PLUGIN_INSTALL_DIR the same as installed; the
// build sets both. Libraries are opened RTLD_NOW so that every symbol is bound, or the load fails,
// before the plug-in's code runs, and RTLD_LOCAL so that one plug-in's libraries never satisfy
// another's symbols.
#include "platform/plugin.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#ifndef SOLMARK_PLUGIN_RELATIVE_DIR
#error "the build defines SOLMARK_PLUGIN_RELATIVE_DIR"
#endif
#ifndef SOLMARK_PLUGIN_INSTALL_DIR
#error "the build defines SOLMARK_PLUGIN_INSTALL_DIR"
#endif

namespace platform {
namespace {

// The directory of the running program, "" when the system does not say.
std::string ProgramDirectory() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "";
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string LoaderError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

std::mutex& LoadedMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string PluginDirectory() {
  const char* override_dir = secure_getenv("SOLMARK_PLUGIN_DIR");
  if (override_dir != nullptr && override_dir[0] != '\0') return override_dir;
  const std::string program_dir = ProgramDirectory();
  if (!program_dir.empty()) return program_dir + "/" + SOLMARK_PLUGIN_RELATIVE_DIR;
  return SOLMARK_PLUGIN_INSTALL_DIR;
}

Plugin* Plugin::Load(const std::string& file_name, std::string* reason) {
  // Loaded plug-ins are never unloaded: the list only grows, and its entries stay where they are.
  static std::vector<std::unique_ptr<Plugin>> loaded;
  const std::lock_guard<std::mutex> lock(LoadedMutex());
  for (const auto& plugin : loaded) {
    if (plugin->file_name_ == file_name) return plugin.get();
  }
  const std::string path = PluginDirectory() + "/" + file_name;
  // The loader's words for a file it cannot open carry the whole path; the system's are enough.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = file_name + ": " + std::strerror(errno);
    return nullptr;
  }
  close(fd);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *reason = LoaderError();
    if (reason->compare(0, path.size(), path) == 0) reason->replace(0, path.size(), file_name);
    return nullptr;
  }
  loaded.push_back(std::unique_ptr<Plugin>(new Plugin(file_name, handle)));
  return loaded.back().get();
}

void* Plugin::Symbol(const char* name, std::string* reason) const {
  dlerror();
  void* address = dlsym(handle_, name);
  if (address == nullptr) *reason = LoaderError();
  return address;
}

}  // namespace platform
