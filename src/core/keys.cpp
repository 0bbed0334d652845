/*
 * Turns a key press into a browser command, or into nothing when no shortcut matches. The second
 * key_to_command gathers the held modifiers and a few facts about the application state, then
 * hands them as plain values to the first, which reads no shared state. The first sorts the
 * modifiers into exact combinations and looks the key up in the matching group alone. An empty
 * result leaves the key to the caller.
 */
#include <optional>

#include "core/core.h"

namespace lumarind {

namespace {

bool is_letter(Key key, char upper) { return key == letter_key(upper); }

// Relies on the digit keys having ten consecutive codes from Digit0: the code four above it gives
// 4, the code ten above it gives nothing.
std::optional<int> main_digit(Key key) {
  const auto code = static_cast<int>(key);
  const auto zero = static_cast<int>(Key::Digit0);
  if (code >= zero && code <= zero + 9) return code - zero;
  return std::nullopt;
}

Command with_index(CommandKind kind, std::uint64_t index) {
  return Command::with_index(kind, index);
}

Command of(CommandKind kind) { return Command::of(kind); }

Command open(PanelKind kind) {
  return Command::with_panel(CommandKind::OpenPanel, Panel{kind, std::nullopt});
}

}  // namespace

std::optional<Command> key_to_command(Key key, ShortcutModifiers held, const KeyContext& context) {
  // Each test is exact, so at most one of the four holds. Ctrl+Alt matches none of them, which
  // keeps AltGr typing on Windows, reported as Ctrl+Alt, from triggering shortcuts.
  const bool ctrl_only = held.ctrl && !held.shift && !held.alt;
  const bool ctrl_shift = held.ctrl && held.shift && !held.alt;
  const bool alt_only = held.alt && !held.ctrl && !held.shift;
  const bool none = !held.ctrl && !held.shift && !held.alt;

  if (ctrl_only) {
    if (key == Key::Tab) return of(CommandKind::NextTab);
    if (is_letter(key, 'T')) return of(CommandKind::NewTab);
    if (is_letter(key, 'W')) return of(CommandKind::CloseActiveTab);
    if (is_letter(key, 'R')) return of(CommandKind::Reload);
    if (is_letter(key, 'D')) return of(CommandKind::ToggleBookmark);
    if (is_letter(key, 'L')) return with_index(CommandKind::FocusField, address_field);
    if (is_letter(key, 'K')) return open(PanelKind::QuickSwitch);
    if (key == Key::OemComma) return open(PanelKind::Appearance);
    if (const auto digit = main_digit(key); digit && *digit >= 1) {
      // Ctrl+9 selects the last tab whatever the count: 12 tabs give index 11. The test for zero
      // keeps the unsigned subtraction from wrapping.
      if (*digit == 9) {
        const std::size_t last = context.tab_count > 0 ? context.tab_count - 1 : 0;
        return with_index(CommandKind::SelectTab, last);
      }
      // Ctrl+1 gives index 0. The index is not compared with tab_count, so Ctrl+5 with three tabs
      // still yields index 4.
      return with_index(CommandKind::SelectTab, static_cast<std::uint64_t>(*digit - 1));
    }
    return std::nullopt;
  }
  if (ctrl_shift) {
    if (is_letter(key, 'T')) return of(CommandKind::ReopenClosedTab);
    if (is_letter(key, 'O')) return open(PanelKind::Bookmarks);
    if (key == Key::Tab) return of(CommandKind::PreviousTab);
    return std::nullopt;
  }
  if (alt_only) {
    if (key == Key::Left) return of(CommandKind::Back);
    if (key == Key::Right) return of(CommandKind::Forward);
    if (key == Key::Home) return of(CommandKind::GoHome);
    if (is_letter(key, 'S')) return of(CommandKind::OpenKova);
    if (is_letter(key, 'G')) return of(CommandKind::OpenKovaSports);
    if (is_letter(key, 'P')) return of(CommandKind::OpenWatchParty);
    return std::nullopt;
  }
  if (none) {
    if (key == Key::F5) return of(CommandKind::Reload);
    // Escape is claimed here only with kova_mode set and no panel open; otherwise the empty result
    // lets handle_key_down run its own Escape step, which closes a panel first.
    if (key == Key::Escape && !context.panel_open && context.kova_mode) {
      return of(CommandKind::LeaveKova);
    }
  }
  return std::nullopt;
}

std::optional<Command> key_to_command(const Keyboard& keyboard, Key key,
                                      std::optional<bool> alt_from_message) {
  ShortcutModifiers held;
  held.ctrl = keyboard.is_down(Key::Control);
  held.shift = keyboard.is_down(Key::Shift);
  // A true value from the message is enough. False or absent falls back on the keyboard state, so
  // false does not overrule a key that reads as down.
  held.alt = alt_from_message.value_or(false) || keyboard.is_down(Key::Menu);
  const KeyContext context = with_app_state([](AppState& state) {
    return KeyContext{state.tabs.size(), state.panel.has_value(), state.kova_mode};
  });
  return key_to_command(key, held, context);
}

}  // namespace lumarind
