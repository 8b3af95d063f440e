// Modules for the plug-in tests (plugin_test.cpp), one source built three ways: the plain probe,
// a library the needy probe depends on, and the needy probe (built without a path to that library,
// so loading it fails as a plug-in does whose graphics library is not installed).
extern "C" {
#if defined(PLUGIN_PROBE_DEPENDENCY)
int plugin_probe_dependency_value() { return 41; }
#elif defined(PLUGIN_PROBE_NEEDY)
int plugin_probe_dependency_value();
int plugin_probe_answer() { return plugin_probe_dependency_value() + 1; }
#else
int plugin_probe_answer() { return 42; }
#endif
}
