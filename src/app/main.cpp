// lumarind: the browser in a desktop window.
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/build_settings.h"
#include "core/core.h"
#include "embedded/embedded.h"
#include "host/host.h"
#include "platform/gtk/gtk_platform.h"
#include "ui/theme.h"

LUMARIND_EMBEDDED(inter_regular)

namespace {

constexpr std::string_view usage =
    "Usage: lumarind [ADDRESS]\n"
    "\n"
    "Opens the browser window on the home page, and ADDRESS in a tab when it is an\n"
    "HTTPS address without credentials.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "While a browser runs on the profile folder, a second start hands ADDRESS to it\n"
    "(where it opens in a new tab) and brings its window forward.\n"
    "\n"
    "Environment: LUMARIND_NATIVE_PROFILE (the profile folder), LUMARIND_SMOKE (the\n"
    "window stays behind the others and never takes the focus).\n";

// The icon sizes a desktop asks for, from the panel's to the switcher's.
constexpr std::size_t icon_sizes[] = {16, 24, 32, 48, 64, 96, 128, 256};

lumarind::gtk::Resources resources() {
  lumarind::gtk::Resources out;
  out.icons = [] {
    std::vector<lumarind::gtk::IconImage> images;
    for (const std::size_t n : icon_sizes) {
      images.push_back({static_cast<std::uint32_t>(n), lumarind::brand_icon(n)});
    }
    return images;
  };
  out.fonts.push_back(lumarind::embedded::inter_regular);
  out.application_id = lumarind::config::app_id;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using lumarind::config::program_name;
  const std::optional<std::string> first =
      argc > 1 ? std::optional<std::string>(argv[1]) : std::nullopt;
  if (first == "--help") {
    std::cout << usage;
    return 0;
  }
  if (first == "--version") {
    std::cout << program_name << ' ' << lumarind::config::version << '\n';
    return 0;
  }

  if (first && first->starts_with('-')) {
    std::cerr << "lumarind: unknown option '" << *first << "'\n"
              << "Try 'lumarind --help' for more information.\n";
    return 2;
  }

  lumarind::gtk::Opened opened = lumarind::gtk::open_platform(resources(), first);
  if (!opened.platform) {
    std::cerr << "lumarind: " << opened.error << '\n';
    return 1;
  }
  // One browser per profile: a start on a profile that a browser already
  // holds hands its address over to it and ends.
  if (const lumarind::StartClaim claim = lumarind::claim_profile_folder(*opened.platform);
      !claim.go_on) {
    if (!claim.message.empty()) std::cerr << "lumarind: " << claim.message << '\n';
    return claim.exit_status;
  }
  // A window that cannot be made is a failure to whoever started the
  // program, so it ends with status 1, not 0.
  // The first frame's caches are made while GTK loads its theme, which the
  // session's first question to the platform waits for. (Made while GTK
  // opened the display, they slowed that down as much as they saved.)
  std::unique_ptr<lumarind::Session> session =
      lumarind::Session::start(*opened.platform, lumarind::prepare_first_frame());
  if (!session) {
    std::cerr << "lumarind: the window could not be created\n";
    return 1;
  }
  opened.platform->run();
  session->finish();
  return 0;
}
