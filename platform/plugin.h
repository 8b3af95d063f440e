// Plug-ins: shared libraries of this package that a program loads only when it first needs what they
// hold (the window and terminal frame backends), so that a program that never shows a frame never
// loads their libraries. A plug-in, once loaded, stays loaded until the process ends: what it starts
// (a window system connection, a terminal library) may keep state that must outlive any one user.
// Plug-ins live in the package's private library directory (PluginDirectory); the environment
// variable SOLMARK_PLUGIN_DIR names another one (a build tree, a staged install). Symbols of the
// program that a plug-in uses are resolved against the program itself, all at load time, so a
// plug-in that does not fit the program fails to load instead of failing later (plugin_posix.cpp).
#ifndef PLATFORM_PLUGIN_H_
#define PLATFORM_PLUGIN_H_

#include <string>

namespace platform {

// The directory the plug-ins are looked for in: SOLMARK_PLUGIN_DIR when set and not empty (ignored in
// a program running with raised privileges), else the package's directory relative to the running
// program's own (bin/../lib/<triplet>/solmark-tools), else the directory it was installed to.
std::string PluginDirectory();

// A plug-in opened from PluginDirectory().
class Plugin {
 public:
  // Loads file_name from the plug-in directory with every symbol bound now. On success returns the
  // plug-in (the same one on every call for the same file). On failure returns nullptr with a short
  // reason in *reason: "FILE: <the system's words>" when the file cannot be read, else the loader's
  // own words (which name a missing library it depends on); nothing stays loaded.
  static Plugin* Load(const std::string& file_name, std::string* reason);

  // The address of the exported symbol name, or nullptr with the loader's words in *reason.
  void* Symbol(const char* name, std::string* reason) const;

  const std::string& file_name() const { return file_name_; }

 private:
  Plugin(std::string file_name, void* handle) : file_name_(std::move(file_name)), handle_(handle) {}

  std::string file_name_;
  void* handle_;
};

}  // namespace platform

#endif  // PLATFORM_PLUGIN_H_
