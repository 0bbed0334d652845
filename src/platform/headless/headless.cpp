// The platform itself: its construction, the services it hands out, and the
// scripted dialogs, shell, keyboard, clock and system.
#include "platform/headless/headless.h"

#include <unistd.h>

#include <algorithm>

#include "platform/headless/civil_time.h"
#include "platform/headless/state.h"

namespace lumarind {

// The process id keeps two programs running at once out of each other's files: process 4321 gets
// lumarind-headless-4321. The folder is only named here, not created.
std::filesystem::path headless_temporary_folder() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  return base / ("lumarind-headless-" + std::to_string(::getpid()));
}

// --- The services ------------------------------------------------------------------

namespace {

class HeadlessFilePicker final : public FilePicker {
 public:
  explicit HeadlessFilePicker(HeadlessPlatform::Impl& p) : p_(p) {}
  std::optional<std::filesystem::path> choose_file(
      const std::vector<FileFilter>& filters) override {
    // Answers are used up in the order they were queued. With none left the result is nullopt, the
    // same as a queued nullopt, and the request is recorded either way.
    std::optional<std::filesystem::path> answer;
    if (!p_.dialog_answers.empty()) {
      answer = std::move(p_.dialog_answers.front());
      p_.dialog_answers.pop_front();
    }
    p_.dialog_records.push_back({filters, answer});
    return answer;
  }

 private:
  HeadlessPlatform::Impl& p_;
};

class HeadlessShell final : public Shell {
 public:
  explicit HeadlessShell(HeadlessPlatform::Impl& p) : p_(p) {}
  bool open_vpn_settings() override {
    // Counted before the outcome is looked at, so a request that is set to fail still shows in the
    // count.
    ++p_.vpn_settings_opened;
    return p_.shell_ok;
  }

 private:
  HeadlessPlatform::Impl& p_;
};

class HeadlessKeyboard final : public Keyboard {
 public:
  explicit HeadlessKeyboard(HeadlessPlatform::Impl& p) : p_(p) {}
  bool is_down(Key key) const override { return p_.held.count(key) > 0; }

 private:
  HeadlessPlatform::Impl& p_;
};

class HeadlessClock final : public Clock {
 public:
  explicit HeadlessClock(HeadlessPlatform::Impl& p) : p_(p) {}
  Instant now() const override { return p_.now; }
  LocalTime local_time() const override {
    // Local time follows the manual clock rather than the machine's. The cast drops fractions, so
    // 90.9 seconds after the start gives the configured start time plus 90 seconds.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(p_.now - p_.start).count();
    return local_time_after(p_.config.start_local_time, elapsed);
  }

 private:
  HeadlessPlatform::Impl& p_;
};

class HeadlessSystem final : public System {
 public:
  explicit HeadlessSystem(HeadlessPlatform::Impl& p) : p_(p) {}
  std::optional<std::string> environment(std::string_view name) const override {
    // A variable set to an empty string is found and returned as such; nullopt means only that the
    // name is absent.
    const auto it = p_.config.environment.find(name);
    if (it == p_.config.environment.end()) return std::nullopt;
    return it->second;
  }
  std::filesystem::path temporary_folder() const override { return p_.config.temporary_folder; }
  std::uint32_t process_id() const override { return p_.config.process_id; }
  bool client_area_animations() const override { return p_.config.client_area_animations; }
  PixelSize screen_size() const override { return p_.config.screen_size; }
  float system_scale() const override { return p_.config.system_scale; }
  std::optional<std::string> first_argument() const override { return p_.config.first_argument; }

 private:
  HeadlessPlatform::Impl& p_;
};

}  // namespace

// Every service the platform hands out, in one record owned by the Impl.
struct HeadlessPlatform::Impl::Services {
  std::unique_ptr<Window> window;
  std::unique_ptr<TextFields> fields;
  std::unique_ptr<WebViewShell> views;
  HeadlessFilePicker file_picker;
  HeadlessShell shell;
  HeadlessKeyboard keyboard;
  HeadlessClock clock;
  HeadlessSystem system;
  // The Impl's pointer to this record is assigned only after this constructor returns, so nothing
  // run from here may reach for services(p). Members are built in declaration order.
  Services(HeadlessPlatform& owner, HeadlessPlatform::Impl& p)
      : window(make_window_service(p)),
        fields(make_text_fields_service(p)),
        views(make_web_view_service(owner, p)),
        file_picker(p),
        shell(p),
        keyboard(p),
        clock(p),
        system(p) {}
};

namespace {

// Valid only once the platform's constructor has filled the pointer, which is not checked here. A
// const Impl still gives mutable services, since constness does not pass through the pointer.
HeadlessPlatform::Impl::Services& services(const HeadlessPlatform::Impl& p) { return *p.services; }

}  // namespace

HeadlessPlatform::Impl::Impl(HeadlessPlatform& o, HeadlessConfig c)
    : owner(o), config(std::move(c)) {
  // A window scale in the configuration wins over the system's, and the result is held within 1 to
  // 4: 0.5 becomes 1 and 5 becomes 4. The system service still reports its configured scale
  // unclamped.
  scale = std::clamp(config.window_scale.value_or(config.system_scale), 1.0f, 4.0f);
}

HeadlessPlatform::Impl::~Impl() = default;

// --- The platform -----------------------------------------------------------------

HeadlessPlatform::HeadlessPlatform(HeadlessConfig config)
    : impl_(std::make_unique<Impl>(*this, std::move(config))) {
  // Made after the Impl rather than inside its constructor, because the services keep references
  // to a finished Impl.
  impl_->services = std::make_unique<Impl::Services>(*this, *impl_);
}

HeadlessPlatform::~HeadlessPlatform() {
  // The list holds plain pointers to views owned elsewhere, which may outlive the platform. Their
  // way back is cut while the Impl still exists, since impl_ is destroyed only after this body.
  for (HeadlessWebView* v : impl_->live) v->platform_ = nullptr;
  impl_->live.clear();
  impl_->queue.clear();
}

Window* HeadlessPlatform::create_main_window(Events& events, PixelSize size) {
  Impl& p = *impl_;
  // One platform gives one window: a second call returns null. A configured failure returns before
  // anything is changed.
  if (p.config.fail_window_creation || p.window_created) return nullptr;
  p.window_created = true;
  // Only the address is kept, so the caller's events must stay alive for as long as the window can
  // report to them.
  p.events = &events;
  // A configured client size overrides the one asked for, and the restore size starts out equal to
  // it.
  p.size = p.config.client_size.value_or(size);
  p.restore_size = p.size;
  for (auto& f : p.fields) f = FieldState{};
  return services(p).window.get();
}

ProfileClaim HeadlessPlatform::claim_profile(const std::filesystem::path& folder,
                                             const std::optional<std::string>& argument) {
  // The claim is recorded for later inspection, but neither folder nor argument affects the
  // configured answer.
  impl_->claims.emplace_back(folder, argument);
  return impl_->config.profile_claim;
}

void HeadlessPlatform::show_error(std::string_view text, std::string_view caption) {
  impl_->message_boxes.push_back({std::string(text), std::string(caption)});
}

const std::vector<std::pair<std::filesystem::path, std::optional<std::string>>>&
HeadlessPlatform::claims() const {
  return impl_->claims;
}

void HeadlessPlatform::hand_over(std::optional<std::string> argument) {
  // Without a living window the argument is dropped, not kept for a later one.
  if (impl_->alive_window()) impl_->events->on_handed_over(std::move(argument));
}

TextFields& HeadlessPlatform::text_fields() { return *services(*impl_).fields; }
WebViewShell& HeadlessPlatform::web_views() { return *services(*impl_).views; }
Media& HeadlessPlatform::media() { return impl_->media; }
FilePicker& HeadlessPlatform::file_picker() { return services(*impl_).file_picker; }
Shell& HeadlessPlatform::shell() { return services(*impl_).shell; }
Keyboard& HeadlessPlatform::keyboard() { return services(*impl_).keyboard; }
Clock& HeadlessPlatform::clock() { return services(*impl_).clock; }
System& HeadlessPlatform::system() { return services(*impl_).system; }

// --- Media ---

void HeadlessPlatform::add_media_file(std::filesystem::path path, std::uint32_t length_ms) {
  impl_->media.player().add_file(std::move(path), length_ms);
}
void HeadlessPlatform::fail_next_media(MediaVerb verb) { impl_->media.player().fail_next(verb); }
const std::vector<std::string>& HeadlessPlatform::media_commands() const {
  return impl_->media.commands();
}
bool HeadlessPlatform::media_open() const { return impl_->media.is_open(); }

// --- File picker, shell, system ---

void HeadlessPlatform::queue_dialog_answer(std::optional<std::filesystem::path> answer) {
  impl_->dialog_answers.push_back(std::move(answer));
}
// This refers to the live record, so a later file request may move its elements; copy an entry to
// keep it.
const std::vector<DialogRecord>& HeadlessPlatform::dialog_requests() const {
  return impl_->dialog_records;
}
// Holds for every later request until set again, unlike the dialog answers, which serve once.
void HeadlessPlatform::set_shell_succeeds(bool succeeds) { impl_->shell_ok = succeeds; }
std::size_t HeadlessPlatform::vpn_settings_asked() const { return impl_->vpn_settings_opened; }
void HeadlessPlatform::set_environment(std::string name, std::optional<std::string> value) {
  // Nullopt removes the variable, and removing an absent one does nothing. Only the configured map
  // changes, never the process's real environment.
  if (value) {
    impl_->config.environment[std::move(name)] = std::move(*value);
  } else {
    impl_->config.environment.erase(name);
  }
}
void HeadlessPlatform::set_client_area_animations(bool on) {
  // Seen the next time the system service is asked, as it reads the configuration on each call; no
  // event is sent from here.
  impl_->config.client_area_animations = on;
}

}  // namespace lumarind
