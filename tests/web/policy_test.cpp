/*
 * Checks the web rules that need no browser: which addresses a tab kind may load, what counts as a
 * room invitation, and where page content starts. The tests call the functions directly, mostly
 * with tables that pair an input with the expected answer, and print the address when a row fails.
 * They share no state; the one AppState is a local object.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/build_settings.h"
#include "web/web.h"

namespace lumarind {
namespace {

std::string kova(std::string_view rest) {
  return "https://" + std::string(config::kova_host) + std::string(rest);
}
std::string party(std::string_view rest) {
  return "https://" + std::string(config::party_host) + std::string(rest);
}

// The flags say whether a normal, Kova or Watch Party tab may go to the address.
struct KindCase {
  std::string address;
  bool normal, kova_tab, party_tab;
};

TEST(NavigationPolicy, EachKindKeepsItsOwnAddresses) {
  const KindCase cases[] = {
      {"https://example.com/page", true, false, false},
      {"http://example.com/", false, false, false},
      {"https://user:pw@example.com/", false, false, false},
      {"https://user@example.com/", false, false, false},
      {"ftp://example.com/", false, false, false},
      {"about:blank", false, false, false},
      {kova("/live/match"), true, true, false},
      {kova(":8443/"), true, false, false},
      {"https://www." + std::string(config::kova_host) + "/", true, false, false},
      {"http://" + std::string(config::kova_host) + "/", false, false, false},
      {party("/?abc"), true, false, true},
      {party(":444/"), true, false, false},
      {"https://a." + std::string(config::party_host) + "/", true, false, false},
  };
  // A normal tab takes HTTPS on other hosts and ports too, but no user name in the address. The
  // other two kinds also want their exact host and the default port: the Kova host with :8443
  // passes as normal but not as Kova.
  for (const KindCase& c : cases) {
    EXPECT_EQ(on_navigation_starting(TabKind::Normal, c.address), c.normal) << c.address;
    EXPECT_EQ(on_navigation_starting(TabKind::Kova, c.address), c.kova_tab) << c.address;
    EXPECT_EQ(on_navigation_starting(TabKind::Party, c.address), c.party_tab) << c.address;
  }
}

TEST(NavigationPolicy, NewWindowsAndDownloadsAreAlwaysRefused) {
  // True means refused here, the reverse of on_navigation_starting. The empty address shows that
  // the refusal does not depend on a readable one.
  for (const char* uri : {"https://example.com/", "blob:https://example.com/x", ""}) {
    EXPECT_TRUE(on_new_window_requested(uri)) << uri;
    EXPECT_TRUE(on_download_starting(uri)) << uri;
  }
}

TEST(RoomInvitation, OnlyTheRootWithFortyLowerCaseHexDigits) {
  const std::string hex40 = "0123456789abcdef0123456789abcdef01234567";
  const struct {
    std::string address;
    bool invitation;
  } cases[] = {
      {party("/?" + hex40), true},
      {party("/?" + std::string(40, 'f')), true},
      {"HTTPS://" + std::string(config::party_host) + "/?" + hex40, true},
      {party(":443/?" + hex40), true},
      {party("/?0123456789ABCDEF0123456789abcdef01234567"), false},
      {party("/?" + hex40.substr(1)), false},
      {party("/?" + hex40 + "0"), false},
      {party("/?" + hex40 + "#"), false},
      {party("/?" + hex40 + "#x"), false},
      {party("/room?" + hex40), false},
      {party("/"), false},
      {party("/?"), false},
      {party("/?g123456789abcdef0123456789abcdef01234567"), false},
      {party(":8443/?" + hex40), false},
      {kova("/?" + hex40), false},
      {"https://example.com/?" + hex40, false},
  };
  // The case of the scheme and an explicit :443 make no difference, while 39 or 41 digits, a
  // capital digit, another path or even a bare # at the end do.
  for (const auto& c : cases) EXPECT_EQ(is_room_invitation(c.address), c.invitation) << c.address;
}

TEST(ContentTop, ElevenInKovaModeWithoutAPanelElseNinetyThree) {
  AppState state;
  EXPECT_EQ(content_top(state), 93.0f);
  state.kova_mode = true;
  EXPECT_EQ(content_top(state), 11.0f);
  state.panel = Panel{PanelKind::Tools, {}};
  EXPECT_EQ(content_top(state), 93.0f);
  EXPECT_EQ(to_pixels(11.0f, 1.5f), 17);  // 16.5 rounds away from zero
  // 93 * 1.25 is 116.25 and goes down, so the result is the nearest pixel, not the next one up.
  EXPECT_EQ(to_pixels(93.0f, 1.25f), 116);
}

}  // namespace
}  // namespace lumarind
