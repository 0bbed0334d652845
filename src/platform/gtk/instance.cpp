#include "platform/gtk/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

namespace lumarind::gtk {

namespace {

// The file in the profile folder whose lock says which process holds it.
constexpr const char* lock_file_name = "lock";

constexpr const char* object_path = "/org/lumarind/browser";
constexpr const char* interface_name = "org.lumarind.browser.Profile";
constexpr const char* interface_xml =
    "<node>"
    "  <interface name='org.lumarind.browser.Profile'>"
    "    <method name='Open'>"
    "      <arg type='s' name='folder' direction='in'/>"
    "      <arg type='b' name='has_argument' direction='in'/>"
    "      <arg type='s' name='argument' direction='in'/>"
    "      <arg type='s' name='activation' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";
constexpr const char* other_profile_error = "org.lumarind.browser.Error.OtherProfile";

// How long a later start waits for the holder to answer: it may be starting
// itself, with its lock taken and its name on the bus not yet.
constexpr auto answer_deadline = std::chrono::seconds(10);
constexpr int call_timeout_ms = 5000;
constexpr auto retry_interval = std::chrono::milliseconds(100);

// The folder as the holder and a later start both name it, whatever way each
// was given it (relative, through a link).
std::string folder_key(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) return folder.string();
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute : canonical).string();
}

// A lock on the folder's lock file, taken without waiting: the descriptor
// that holds it, -1 when another process holds it, or -2 when the folder
// cannot be made or written (then nobody can write it, nor lose its files).
// The descriptor is closed on exec, so no helper process keeps the lock
// after the browser is gone.
int try_lock(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path path = folder / lock_file_name;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -2;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  const int reason = errno;
  ::close(fd);
  return reason == EWOULDBLOCK ? -1 : -2;
}

std::string error_text(GError* error) {
  if (error == nullptr || error->message == nullptr) return "no answer";
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

}  // namespace

ProfileInstance::~ProfileInstance() {
  if (registration_ != 0 && connection_ != nullptr) {
    g_dbus_connection_unregister_object(connection_, registration_);
  }
  if (owner_ != 0) g_bus_unown_name(owner_);
  if (connection_ != nullptr) g_object_unref(connection_);
  if (interface_ != nullptr) g_dbus_node_info_unref(interface_);
  if (lock_ >= 0) ::close(lock_);
}

std::string ProfileInstance::bus_name(const std::filesystem::path& folder) {
  // FNV-1a of the folder's name: a bus name's elements allow only letters,
  // digits and '_', and the holder checks the folder it is sent anyway.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : folder_key(folder)) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("org.lumarind.browser.Profile_") + hex;
}

ProfileClaim ProfileInstance::claim(const std::filesystem::path& folder,
                                    const std::optional<std::string>& argument,
                                    const std::string& activation) {
  const int lock = try_lock(folder);
  if (lock >= 0) {
    lock_ = lock;
    folder_ = folder_key(folder);
    return {ProfileClaimOutcome::Ours, {}};
  }
  if (lock == -2) return {ProfileClaimOutcome::Ours, {}};

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    ProfileClaim refused{ProfileClaimOutcome::Refused,
                         "there is no session bus to reach it (" + error_text(error) + ")"};
    g_clear_error(&error);
    return refused;
  }
  const std::string name = bus_name(folder);
  const auto deadline = std::chrono::steady_clock::now() + answer_deadline;
  ProfileClaim outcome{ProfileClaimOutcome::Refused, "it does not answer"};
  for (;;) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, name.c_str(), object_path, interface_name, "Open",
        g_variant_new("(sbss)", folder_key(folder).c_str(), argument.has_value(),
                      argument.value_or(std::string()).c_str(), activation.c_str()),
        G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START, call_timeout_ms, nullptr, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      outcome = {ProfileClaimOutcome::HandedOver, {}};
      break;
    }
    const bool nobody = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    if (!nobody) {
      outcome.reason = "it does not answer (" + error_text(error) + ")";
      g_clear_error(&error);
      break;
    }
    g_clear_error(&error);
    // The holder may have ended meanwhile, or may not have its name yet.
    if (const int again = try_lock(folder); again != -1) {
      g_object_unref(bus);
      if (again >= 0) {
        lock_ = again;
        folder_ = folder_key(folder);
      }
      return {ProfileClaimOutcome::Ours, {}};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      outcome.reason = "it does not answer on this session's bus";
      break;
    }
    std::this_thread::sleep_for(retry_interval);
  }
  g_object_unref(bus);
  return outcome;
}

void ProfileInstance::serve(std::function<void(HandOver)> receive) {
  if (lock_ < 0 || owner_ != 0) return;
  receive_ = std::move(receive);
  interface_ = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
  if (interface_ == nullptr) return;
  // Owned without waiting: the bus answers on the main loop, and a later
  // start that comes meanwhile tries again.
  owner_ = g_bus_own_name(G_BUS_TYPE_SESSION, bus_name(folder_).c_str(),
                          G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, &ProfileInstance::on_bus_acquired,
                          nullptr, nullptr, this, nullptr);
}

void ProfileInstance::on_bus_acquired(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* self = static_cast<ProfileInstance*>(data);
  static const GDBusInterfaceVTable vtable = {&ProfileInstance::on_method_call, nullptr, nullptr,
                                              {}};
  self->registration_ = g_dbus_connection_register_object(
      connection, object_path, self->interface_->interfaces[0], &vtable, self, nullptr, nullptr);
  if (self->registration_ != 0) self->connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
}

void ProfileInstance::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<ProfileInstance*>(data);
  if (g_strcmp0(method, "Open") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "no such method");
    return;
  }
  const gchar* folder = nullptr;
  gboolean has_argument = FALSE;
  const gchar* argument = nullptr;
  const gchar* activation = nullptr;
  g_variant_get(parameters, "(&sb&s&s)", &folder, &has_argument, &argument, &activation);
  if (self->folder_ != folder) {
    g_dbus_method_invocation_return_dbus_error(invocation, other_profile_error,
                                               "this browser holds another profile folder");
    return;
  }
  HandOver hand_over;
  if (has_argument) hand_over.argument = std::string(argument);
  hand_over.activation = activation;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (self->receive_) self->receive_(std::move(hand_over));
}

}  // namespace lumarind::gtk
