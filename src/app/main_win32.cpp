// The Windows program: the browser on the Win32 backend. Its text fields use
// the same Inter face the chrome is painted with.
#include "config/build_settings.h"
#include "core/core.h"
#include "embedded/embedded.h"
#include "platform/win32/win32.h"

LUMARIND_EMBEDDED(inter_regular)

int main() {
  lumarind::Win32Options options;
  options.field_font = lumarind::embedded::inter_regular;
  options.title = lumarind::config::program_name;
  const auto platform = lumarind::make_win32_platform(options);
  if (!platform) return 0;
  return lumarind::run_browser(*platform);
}
