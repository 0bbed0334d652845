// The Linux desktop backend: GTK 3 for the window, the fields and the dialogs,
// WebKitGTK for the web views, GStreamer for the sound. It only translates the
// seam; the browser's rules stay in the portable code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lumarind::gtk {

// One size of the window's icon: size x size words 0xAARRGGBB, straight alpha.
struct IconImage {
  std::uint32_t size = 0;
  std::vector<std::uint32_t> argb;
};

// What the program hands the backend, so the backend needs none of its modules.
struct Resources {
  // Draws the window's icon in its sizes. It runs on a thread of its own,
  // started once the window's first frame is on the screen, so that it never
  // takes the processor from the window's start.
  std::function<std::vector<IconImage>()> icons;
  // Font files the text fields use (Inter), registered for this process only.
  std::vector<std::span<const unsigned char>> fonts;
  // The desktop entry's name: the program's name, window class and
  // application id, so that docks and task bars match the window to its
  // launcher. Empty for a window of no application (tests).
  std::string application_id;
};

struct Opened {
  std::unique_ptr<Platform> platform;  // none when the desktop cannot be reached
  std::string error;                   // why, for the user
};

// Connects to the desktop's display (X11 or Wayland).
Opened open_platform(Resources resources, std::optional<std::string> first_argument);

}  // namespace lumarind::gtk
