// The web views' side in the window: loads the web engine module on the first
// view and asks it for each one.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/gtk/internal.h"

// The build gives the module's file name and its installed folder, relative
// to the program's.
#if !defined(LUMARIND_WEB_ENGINE_FILE) || !defined(LUMARIND_WEB_ENGINE_DIR)
#error "LUMARIND_WEB_ENGINE_FILE and LUMARIND_WEB_ENGINE_DIR are set by the build"
#endif

namespace lumarind::gtk {

namespace {

// Where the module may be: beside the program (a build tree), then in the
// program's library folder, as installed. Both are found from the program's
// own path, never from the working directory or the environment.
std::vector<std::filesystem::path> engine_candidates() {
  std::error_code failure;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) return {};
  const std::filesystem::path folder = program.parent_path();
  return {folder / LUMARIND_WEB_ENGINE_FILE,
          (folder / LUMARIND_WEB_ENGINE_DIR / LUMARIND_WEB_ENGINE_FILE).lexically_normal()};
}

struct LoadedEngine {
  std::unique_ptr<WebEngine> engine;
  std::string error;
};

LoadedEngine load_engine() {
  std::string tried;
  for (const std::filesystem::path& candidate : engine_candidates()) {
    std::error_code failure;
    if (!std::filesystem::is_regular_file(candidate, failure)) {
      tried += (tried.empty() ? "" : ", ") + candidate.string();
      continue;
    }
    // Resolved now, so a missing library is reported here rather than met
    // later; never closed, since the engine's types and threads outlive it.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      return {nullptr, "the web engine cannot be loaded: " + std::string(why ? why : "")};
    }
    auto make = reinterpret_cast<MakeWebEngine>(dlsym(module, web_engine_entry));
    if (make == nullptr) {
      return {nullptr, "the web engine " + candidate.string() + " has no " + web_engine_entry};
    }
    std::unique_ptr<WebEngine> engine(make());
    if (!engine) return {nullptr, "the web engine " + candidate.string() + " made no engine"};
    return {std::move(engine), {}};
  }
  if (tried.empty()) return {nullptr, "the program's own folder cannot be found"};
  return {nullptr, std::string("the web engine ") + LUMARIND_WEB_ENGINE_FILE +
                       " is not installed (looked for " + tried + ")"};
}

}  // namespace

WebViews::~WebViews() = default;

WebViewCreation WebViews::create(const WebViewOptions& options, WebViewEvents events) {
  if (!host_.alive()) return {nullptr, "the main window is gone"};
  if (!engine_) {
    LoadedEngine loaded = load_engine();
    if (!loaded.engine) return {nullptr, loaded.error};
    engine_ = std::move(loaded.engine);
  }
  return engine_->create(host_, options, std::move(events));
}

bool WebViews::placement(GtkWidget* child, GdkRectangle& rect) {
  const HostedWebView* view = hosted_view(child);
  if (view == nullptr) return false;
  rect = view->logical_bounds();
  return true;
}

std::optional<bool> WebViews::offer_key(GtkWidget* focus, Key key, bool menu_down) {
  HostedWebView* view = hosted_view(focus);
  if (view == nullptr) return std::nullopt;
  return view->offer(key, menu_down);
}

}  // namespace lumarind::gtk
