// One browser per profile: what a start does with its claim on the profile
// folder, and what the running browser does with what a later start hands it.
#include <string>
#include <vector>

#include <filesystem>

#include "config/build_settings.h"
#include "fixture.h"
#include "support/temp_folder.h"

namespace lumarind {
namespace {

// Checks the two sides of sharing a profile on the headless platform: a starting process claims
// the folder and goes on, hands over or is refused, and a running session receives the argument of
// a later start. The first tests script the claim's outcome through config_ and build their own
// platforms, because a start that loses its claim never gets a window. The later tests use the
// fixture's session, hand it an argument, pump the messages and compare the whole tab list.
class OneBrowserPerProfile : public CoreSession {
 protected:
  std::vector<std::string> addresses() const {
    std::vector<std::string> out;
    for (const Tab& tab : session_->browser().tab_list) out.push_back(tab.address);
    return out;
  }
  std::size_t active() const { return session_->browser().active; }
};

// Each outcome is run on a fresh platform. A handed-over start and a successful one both have exit
// status 0, so go_on alone tells them apart.
TEST_F(OneBrowserPerProfile, AStartClaimsItsProfileAndGoesOnOnlyWhenItIsOurs) {
  const std::string invitation =
      std::string(config::party_base) + "?0123456789abcdef0123456789abcdef01234567";
  const struct {
    ProfileClaim claim;
    bool go_on;
    int exit_status;
    bool error_box;
  } cases[] = {
      {{ProfileClaimOutcome::Ours, {}}, true, 0, false},
      {{ProfileClaimOutcome::HandedOver, {}}, false, 0, false},
      {{ProfileClaimOutcome::Refused, "it does not answer"}, false, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.claim.outcome));
    config_.profile_claim = c.claim;
    // An invitation carries a query, so the check below would notice if the claim were given a
    // shortened or tidied form.
    config_.first_argument = invitation;
    // What saves killed half-way left behind; the browser that holds the
    // profile may still be writing the files of another start's.
    const std::vector<std::filesystem::path> left = {profile_ / "bookmarks-2147483000.tmp",
                                                     profile_ / "shell-2147483000.tmp"};
    std::filesystem::create_directories(profile_);
    // Written again for each case, since the case that owns the profile deletes them.
    for (const auto& file : left) lumarind::testing::write_bytes(file, "half a save");
    HeadlessPlatform platform(config_);
    const StartClaim start = claim_profile_folder(platform);
    // Leftovers go exactly when the start goes on; a start that does not own the folder must leave
    // them alone.
    for (const auto& file : left) EXPECT_EQ(std::filesystem::exists(file), !c.go_on) << file;
    EXPECT_EQ(start.go_on, c.go_on);
    EXPECT_EQ(start.exit_status, c.exit_status);
    // The folder as the core resolves it, and the first argument as given.
    ASSERT_EQ(platform.claims().size(), 1u);
    EXPECT_EQ(platform.claims()[0].first, profile_);
    EXPECT_EQ(platform.claims()[0].second, invitation);
    ASSERT_EQ(platform.message_boxes().size(), c.error_box ? 1u : 0u);
    // The box must name both the folder and the platform's reason, and the same text is returned
    // in start.message.
    if (c.error_box) {
      const std::string& text = platform.message_boxes()[0].text;
      EXPECT_NE(text.find(profile_.string()), std::string::npos) << text;
      EXPECT_NE(text.find("it does not answer"), std::string::npos) << text;
      EXPECT_EQ(start.message, text);
    }
    EXPECT_EQ(platform.has_window(), false) << "the claim comes before the window";
  }
}

// Carries the claim's result through run_browser: refused ends with 1, handed over with 0 and
// without any box, since the running browser takes over from there.
TEST_F(OneBrowserPerProfile, TheWholeProgramEndsWithTheClaimsStatus) {
  config_.profile_claim = {ProfileClaimOutcome::Refused, "no session bus"};
  HeadlessPlatform refused(config_);
  EXPECT_EQ(run_browser(refused), 1);
  EXPECT_FALSE(refused.has_window());

  config_.profile_claim = {ProfileClaimOutcome::HandedOver, {}};
  HeadlessPlatform handed_over(config_);
  EXPECT_EQ(run_browser(handed_over), 0);
  EXPECT_FALSE(handed_over.has_window());
  EXPECT_TRUE(handed_over.message_boxes().empty());
}

// A handed-over argument is taken as a start-up takes its first argument,
// in the window that is already there.
TEST_F(OneBrowserPerProfile, AHandedOverAddressOpensAsAtStartUpAndTheWindowComesForward) {
  const std::string page = "https://b.example/page";
  const std::string invitation =
      std::string(config::party_base) + "?0123456789abcdef0123456789abcdef01234567";
  const std::string shown = "https://a.example/";
  const struct {
    const char* what;
    // Chooses the start: with a page the session opens on shown, without one on the home page.
    bool page_showing;
    std::optional<std::string> argument;
    // The whole list expected afterwards; its last tab must also be the active one.
    std::vector<std::string> tabs;
  } cases[] = {
      {"an address beside a page: a tab of its own", true, page, {shown, page}},
      {"an address on the home page: there", false, page, {page}},
      {"plain HTTP: nothing", true, "http://b.example/", {shown}},
      {"an address with credentials: nothing", true, "https://u:p@b.example/", {shown}},
      {"no argument: nothing", true, std::nullopt, {shown}},
      {"an invitation: a room of its own", true, invitation,
       {shown, std::string(config::party_base)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    config_.first_argument = c.page_showing ? std::optional<std::string>(shown) : std::nullopt;
    restart();
    // Minimized first, so that coming forward can be seen even where the argument is refused.
    platform_->user_minimize();
    platform_->pump();
    // Counted from here because the restart may have presented the window already. Each hand-over
    // must add exactly one, whether or not it opens a tab.
    const std::size_t presented = platform_->presented();
    platform_->hand_over(c.argument);
    platform_->pump();
    EXPECT_EQ(addresses(), c.tabs);
    EXPECT_EQ(active(), c.tabs.size() - 1);
    EXPECT_EQ(platform_->presented(), presented + 1);
    EXPECT_FALSE(session_->window().is_minimized());
  }
}

// The session starts on its home tab, so the address is opened there and the list stays at one
// entry. The window must not be presented, unlike in the test above.
TEST_F(OneBrowserPerProfile, AParkedWindowTakesTheAddressButStaysBehind) {
  config_.environment["LUMARIND_SMOKE"] = "";
  start();
  platform_->hand_over("https://b.example/");
  platform_->pump();
  EXPECT_EQ(addresses(), std::vector<std::string>{"https://b.example/"});
  EXPECT_EQ(platform_->presented(), 0u);
}

}  // namespace
}  // namespace lumarind
