/*
 * Reads lists through a shared library that is loaded on demand. LoadableListReader returns a
 * function whose first call runs Load; the outcome, found or failed, is kept for later calls. Each
 * call then forwards the path to the library or reports the stored reason.
 */
#include "list_module.h"

#include "list_reader.h"

#include <dlfcn.h>

#include <filesystem>

#ifndef KELVANO_CLI_MODULE_NAME
#define KELVANO_CLI_MODULE_NAME "kelvano-cli-list.so"
#endif
#ifndef KELVANO_CLI_MODULE_DIR_FROM_BIN
#define KELVANO_CLI_MODULE_DIR_FROM_BIN "../lib/kelvano"
#endif

namespace {

using ReadFunction = ListReading (*)(const std::string&);

// Only files beside the program or in its own library folder are loaded,
// never a name searched along a path someone else may set.
ReadFunction Load(std::string& why) {
  std::error_code ignored;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
  // The first folder that holds the file decides; if loading fails there, the second is not tried.
  for (const auto& dir : {self, self / KELVANO_CLI_MODULE_DIR_FROM_BIN}) {
    const auto path = (dir / KELVANO_CLI_MODULE_NAME).lexically_normal();
    if (!std::filesystem::exists(path, ignored)) continue;
    // RTLD_NOW resolves undefined symbols here, so a missing one is reported by dlerror instead of
    // ending a later call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      why = dlerror();
      return nullptr;
    }
    if (auto read = reinterpret_cast<ReadFunction>(dlsym(module, kListModuleSymbol))) return read;
    why = path.string() + " has no " + kListModuleSymbol;
    return nullptr;
  }
  why = std::string("cannot find ") + KELVANO_CLI_MODULE_NAME + " beside the program";
  return nullptr;
}

}  // namespace

ListReader LoadableListReader() {
  return [](const std::string& path) {
    // Must be initialised before `read`, because Load writes the reason into it.
    static std::string why;
    static const ReadFunction read = Load(why);
    if (!read) return ListReading{{}, "cannot read list files: " + why};
    return read(path);
  };
}
