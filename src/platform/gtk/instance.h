// One browser per profile folder. The holder keeps a lock on a file in the
// folder, which the kernel drops when the process ends however it ends, and
// answers on the session bus under a name made from the folder; a later start
// that finds the lock taken hands its first argument to the holder there.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace lumarind::gtk {

// What a later start handed over: its first argument, and the activation it
// was started with (a startup-notification id or an xdg-activation token;
// empty when it had none).
struct HandOver {
  std::optional<std::string> argument;
  std::string activation;
};

class ProfileInstance {
 public:
  ProfileInstance() = default;
  ~ProfileInstance();
  ProfileInstance(const ProfileInstance&) = delete;
  ProfileInstance& operator=(const ProfileInstance&) = delete;

  // Takes the folder's lock, or hands `argument` and `activation` to the
  // process that holds it.
  ProfileClaim claim(const std::filesystem::path& folder,
                     const std::optional<std::string>& argument, const std::string& activation);

  // Answers later starts from now on, calling `receive` from the main loop
  // for each; nothing when this process holds no lock.
  void serve(std::function<void(HandOver)> receive);

  // The name on the session bus the holder of `folder` answers under.
  static std::string bus_name(const std::filesystem::path& folder);

 private:
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer data);
  static void on_bus_acquired(GDBusConnection* connection, const gchar*, gpointer data);

  int lock_ = -1;
  std::string folder_;  // the locked folder, as held
  std::function<void(HandOver)> receive_;
  guint owner_ = 0;
  guint registration_ = 0;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* interface_ = nullptr;
};

}  // namespace lumarind::gtk
