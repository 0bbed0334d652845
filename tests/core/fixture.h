// A browser session over the headless platform, with a profile of its own.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/core.h"
#include "files/files.h"
#include "host/host.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "support/temp_folder.h"

namespace lumarind {

// SetUp creates neither platform nor session, so a test can first adjust `config_` or write into
// `profile_` and then call start().
class CoreSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of this run's own, so parallel runs never share a profile.
    profile_ = folder_.path() / "profile";
    // This variable takes precedence over the other profile locations, which keeps saves inside
    // the temporary folder.
    config_.environment["LUMARIND_NATIVE_PROFILE"] = profile_.string();
    // A small window keeps the many painted ticks cheap.
    config_.screen_size = {680, 560};
  }

  void TearDown() override {
    // The session was started with a reference to the platform, so it has to go first.
    session_.reset();
    platform_.reset();
    // The hook outlives the session; left in place, it would make the next test's saves fail.
    files::set_fault_hook(nullptr);
  }

  void start() {
    platform_ = std::make_unique<HeadlessPlatform>(config_);
    session_ = Session::start(*platform_);
    ASSERT_NE(session_, nullptr);
    platform_->pump();
  }

  void restart() {
    // `config_` and the folder stay, so the new session loads what the old one saved.
    session_.reset();
    platform_.reset();
    start();
  }

  void run(const Command& command) {
    // Takes the queue like a posted command and pumps, so the effects can be checked on return.
    queue_command(session_->window(), command);
    platform_->pump();
  }
  void run(CommandKind kind) { run(Command::of(kind)); }
  void open(PanelKind kind, std::optional<std::size_t> editing = std::nullopt) {
    run(Command::with_panel(CommandKind::OpenPanel, Panel{kind, editing}));
  }
  void key(std::string_view combo) {
    ASSERT_TRUE(platform_->press_combo(combo)) << combo;
    platform_->pump();
  }

  template <typename Read>
  static auto read(Read&& what) {
    // The plain `auto` return type gives a copy, which stays valid after the access to the state
    // ends.
    return with_app_state([&](AppState& state) { return what(state); });
  }
  static std::optional<std::string> notice() {
    return read([](AppState& s) -> std::optional<std::string> {
      if (!s.notice) return std::nullopt;
      return s.notice->text;
    });
  }
  static std::optional<PanelKind> panel() {
    return read([](AppState& s) -> std::optional<PanelKind> {
      if (!s.panel) return std::nullopt;
      return s.panel->kind;
    });
  }
  static void make_saves_fail() {
    // Each step reports "permission denied" until the hook is replaced.
    files::set_fault_hook([](files::Step) { return EACCES; });
  }

  testing::TempFolder folder_;
  std::filesystem::path profile_;
  HeadlessConfig config_;
  std::unique_ptr<HeadlessPlatform> platform_;
  std::unique_ptr<Session> session_;
};

}  // namespace lumarind
