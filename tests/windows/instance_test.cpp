// One browser per profile folder on Windows: the hand-over's bytes, the
// folder's name, the lock and the mailbox, all within this process (a second
// ProfileInstance is a later start; a send to a window of this thread reaches
// its procedure directly).
#include "platform/win32/instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace lumarind::win32 {
namespace {

using namespace std::chrono_literals;
using lumarind::testing::TempFolder;
using lumarind::testing::write_bytes;

// A later start that gives up soon.
constexpr ClaimTimes quick{1500ms, 500ms, 20ms};

// --- The hand-over's bytes -----------------------------------------------------------

std::optional<HandOverMessage> decode(const std::vector<std::byte>& bytes) {
  // An emptied vector may give a null pointer with length zero, so the decoder has to accept that
  // pair and answer with no message.
  return decode_hand_over(bytes.data(), bytes.size());
}

// No argument and an empty argument are different messages and must stay so after the trip, which
// is why both are listed. The last one has a network path and a character made of two UTF-16
// units.
TEST(HandOverBytes, RoundTripFromAnyAddress) {
  const HandOverMessage messages[] = {
      {L"C:\\USERS\\A\\PROFILE", std::nullopt},
      {L"C:\\USERS\\A\\PROFILE", L""},
      {L"C:\\USERS\\A\\PROFILE", L"https://example.com/a?b=c"},
      {L"\\\\SERVER\\SHARE\\CAF\u00C9", L"\xD83D\xDE00 \u00E9"},
  };
  for (const HandOverMessage& message : messages) {
    const std::vector<std::byte> bytes = encode_hand_over(message);
    EXPECT_EQ(decode(bytes), message);
    // The system may hand the bytes over at any alignment.
    std::vector<std::byte> shifted(bytes.size() + 1);
    // One byte further on, the 32-bit fields and the UTF-16 units lie at odd addresses, so the
    // decoder may not rely on reading them in place as aligned values.
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
    EXPECT_EQ(decode_hand_over(shifted.data() + 1, bytes.size()), message);
  }
}

// Writes the lowest byte first, as the header stores it: 0x80000000 becomes 00 00 00 80. All four
// bytes from the given offset must already exist, since the vector is not grown.
void set_u32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

// The header is three 32-bit fields: the argument flag at 0, the folder's length at 4 and the
// argument's length at 8. Lengths count UTF-16 units without the closing NUL. Each case starts
// from one good message and spoils it in one way.
TEST(HandOverBytes, RefuseAnythingButAWholeMessage) {
  // Folder "C:\P" (4 units) at 12, its NUL at 20; argument "ab" at 22, its NUL at 26.
  const std::vector<std::byte> good = encode_hand_over({L"C:\\P", L"ab"});
  // 12 for the header, (4 + 1) * 2 = 10 for the folder and (2 + 1) * 2 = 6 for the argument make
  // 28. The fixed offsets in the cases hold only for this layout, so the test stops if it changes.
  ASSERT_EQ(good.size(), 28u);
  ASSERT_TRUE(decode(good));
  struct Case {
    const char* what;
    std::function<void(std::vector<std::byte>&)> change;
  };
  const Case cases[] = {
      {"nothing", [](auto& b) { b.clear(); }},
      {"the header alone", [](auto& b) { b.resize(12); }},
      {"one byte short", [](auto& b) { b.pop_back(); }},
      {"one byte more", [](auto& b) { b.push_back(std::byte{0}); }},
      {"one unit more", [](auto& b) { b.insert(b.end(), 2, std::byte{0}); }},
      {"an argument flag of 2", [](auto& b) { set_u32(b, 0, 2); }},
      {"an argument without its flag", [](auto& b) { set_u32(b, 0, 0); }},
      {"the folder longer than sent", [](auto& b) { set_u32(b, 4, 5); }},
      {"the folder shorter than sent", [](auto& b) { set_u32(b, 4, 3); }},
      {"lengths that wrap 32 bits",
       [](auto& b) {
         // Doubled to bytes in 32 bits, the first length becomes 0 and the second -8, so the whole
         // would seem to need 12 + 0 + 2 - 8 + 2 = 8 bytes and to fit easily in the 28 sent. The
         // sizes must be compared without such wrapping.
         set_u32(b, 4, 0x80000000u);
         set_u32(b, 8, 0x80000000u - 4);
       }},
      {"the folder's NUL missing", [](auto& b) { b[20] = std::byte{'x'}; }},
      {"a NUL inside the folder", [](auto& b) { b[14] = std::byte{0}; }},
      {"the argument's NUL missing", [](auto& b) { b[26] = std::byte{'x'}; }},
      {"a NUL inside the argument", [](auto& b) { b[22] = std::byte{0}; }},
      {"an empty folder",
       [](auto& b) {
         // This message and the two long ones below come from the encoder itself, so their layout
         // is sound and it is the decoder's own limits that refuse them.
         b = encode_hand_over({L"", std::nullopt});
       }},
      {"a folder longer than any path",
       [](auto& b) {
         // 32768 units is one more than the 32767 that Windows allows for a path or a command
         // line.
         b = encode_hand_over({std::wstring(32768, L'a'), std::nullopt});
       }},
      {"an argument longer than any command line",
       [](auto& b) {
         b = encode_hand_over({L"C:\\P", std::wstring(32768, L'a')});
       }},
  };
  for (const Case& c : cases) {
    std::vector<std::byte> bytes = good;
    c.change(bytes);
    EXPECT_EQ(decode(bytes), std::nullopt) << c.what;
  }
  // The length claims 28 bytes, so the pointer has to be checked before anything is read.
  EXPECT_EQ(decode_hand_over(nullptr, good.size()), std::nullopt) << "no bytes at all";
}

// --- The folder's name ---------------------------------------------------------------

TEST(ProfileFolderKey, NamesOneFolderOneWayHoweverItIsSpelled) {
  TempFolder temp;
  const std::filesystem::path folder = temp.path() / "Profile";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(temp.path() / "Other");
  const std::wstring key = profile_folder_key(folder);
  // Differences in case, a closing backslash, a step through a sibling folder and forward slashes
  // must all vanish in the key; otherwise two starts on one folder would not recognize each other.
  const std::filesystem::path spellings[] = {
      temp.path() / "PROFILE", temp.path() / "profile\\", temp.path() / "Other" / ".." / "Profile",
      std::filesystem::path((temp.path() / "Profile").generic_wstring()),  // forward slashes
  };
  for (const auto& spelling : spellings) {
    EXPECT_EQ(profile_folder_key(spelling), key) << spelling.string();
  }
  const std::wstring other = profile_folder_key(temp.path() / "Other");
  EXPECT_NE(other, key);
  // The title is made from the key, so it has to differ between folders and agree between
  // spellings of the same one.
  EXPECT_NE(mailbox_title(other), mailbox_title(key));
  EXPECT_EQ(mailbox_title(profile_folder_key(temp.path() / "PROFILE")), mailbox_title(key));
}

// --- The lock and the mailbox --------------------------------------------------------

TEST(ProfileClaim, ALaterClaimHandsItsArgumentToTheHoldersMailbox) {
  TempFolder temp;
  // The parent is missing too, so claiming has to create more than one level.
  const std::filesystem::path folder = temp.path() / "missing" / "Profile";
  ProfileInstance holder(quick);
  ASSERT_EQ(holder.claim(folder, std::nullopt).outcome, ProfileClaimOutcome::Ours);
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the missing folder is made";
  std::vector<std::optional<std::string>> received;
  holder.serve([&](std::optional<std::string> argument) { received.push_back(argument); });
  ASSERT_NE(holder.mailbox(), nullptr);

  // The text travels as UTF-16 and comes back as UTF-8, so the last argument tries a two-byte and
  // a four-byte character. A missing argument and an empty one must arrive as different things.
  const std::optional<std::string> arguments[] = {
      std::nullopt,
      std::string(),
      std::string("https://example.com/"),
      std::string("caf\xC3\xA9 \xF0\x9F\x98\x80"),
  };
  for (const auto& argument : arguments) {
    ProfileInstance later(quick);
    // Spelled another way than the holder spelled it.
    const ProfileClaim claim = later.claim(temp.path() / "MISSING" / "profile", argument);
    EXPECT_EQ(claim.outcome, ProfileClaimOutcome::HandedOver) << claim.reason;
    // Calling back on an empty vector is undefined, so a hand-over that delivered nothing has to
    // stop the test here.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), argument);
  }
  EXPECT_EQ(received.size(), std::size(arguments)) << "each once";
}

TEST(ProfileClaim, AHolderWithoutAMailboxIsRefusedUntilItsLockIsFree) {
  TempFolder temp;
  const std::filesystem::path folder = temp.path() / "profile";
  // Held by pointer so that the lock can be let go at a chosen moment below.
  auto holder = std::make_unique<ProfileInstance>(quick);
  ASSERT_EQ(holder->claim(folder, std::nullopt).outcome, ProfileClaimOutcome::Ours);

  // This holder never calls serve, so there is a lock but nobody to hand the address to. The later
  // start must be told why it was refused and must not take the folder.
  const ProfileClaim refused = ProfileInstance(quick).claim(folder, "https://example.com/");
  EXPECT_EQ(refused.outcome, ProfileClaimOutcome::Refused);
  EXPECT_FALSE(refused.reason.empty());

  holder.reset();
  ProfileInstance next(quick);
  EXPECT_EQ(next.claim(folder, std::nullopt).outcome, ProfileClaimOutcome::Ours);
  EXPECT_EQ(ProfileInstance(quick).claim(folder, std::nullopt).outcome,
            ProfileClaimOutcome::Refused)
      << "the new holder keeps the lock";
}

TEST(ProfileClaim, AClaimStillTryingTakesTheLockWhenTheHolderEnds) {
  TempFolder temp;
  const std::filesystem::path folder = temp.path() / "profile";
  auto holder = std::make_unique<ProfileInstance>(quick);
  ASSERT_EQ(holder->claim(folder, std::nullopt).outcome, ProfileClaimOutcome::Ours);
  std::thread ending([&] {
    // Long enough for the other claim to meet the held lock first, and far below the 10 seconds it
    // keeps trying.
    std::this_thread::sleep_for(300ms);
    holder.reset();
  });
  ProfileInstance later(ClaimTimes{10s, 500ms, 20ms});
  const ProfileClaim claim = later.claim(folder, "https://example.com/");
  // Joined before any check, because the thread works on the local holder and a thread still
  // joinable at its destruction ends the program.
  ending.join();
  EXPECT_EQ(claim.outcome, ProfileClaimOutcome::Ours) << claim.reason;
  // The claim that waited really has the lock now: while it lives, a further start cannot get the
  // folder.
  EXPECT_NE(ProfileInstance(quick).claim(folder, std::nullopt).outcome, ProfileClaimOutcome::Ours);
}

TEST(ProfileClaim, AHolderThatDoesNotAnswerIsRefused) {
  TempFolder temp;
  const std::filesystem::path folder = temp.path() / "profile";
  std::promise<bool> serving;
  std::promise<void> release;
  bool received = false;
  // The holder's thread makes its mailbox and then reads no messages.
  std::thread holder_thread([&] {
    // Made on this thread because a window belongs to the thread that creates it. A message sent
    // from another thread waits until the owner reads messages, which this one never does, so the
    // sender has to give up after its time limit.
    ProfileInstance holder(quick);
    const bool ours = holder.claim(folder, std::nullopt).outcome == ProfileClaimOutcome::Ours;
    holder.serve([&](std::optional<std::string>) { received = true; });
    // Signalled only after serve, so the main thread's claim is sure to find a mailbox and fails
    // for lack of an answer, not for lack of a window.
    serving.set_value(ours && holder.mailbox() != nullptr);
    // Keeps the holder, and with it the lock and the window, alive until the claim has been
    // decided.
    release.get_future().wait();
  });
  ASSERT_TRUE(serving.get_future().get());
  const ProfileClaim claim = ProfileInstance(quick).claim(folder, "https://example.com/");
  // Must come before the join, or both threads would wait for each other. After the join, received
  // can be read without a race.
  release.set_value();
  holder_thread.join();
  EXPECT_EQ(claim.outcome, ProfileClaimOutcome::Refused);
  EXPECT_FALSE(claim.reason.empty());
  EXPECT_FALSE(received);
}

TEST(ProfileClaim, TheMailboxTakesOnlyAWholeHandOverForItsOwnFolder) {
  TempFolder temp;
  const std::filesystem::path folder = temp.path() / "profile";
  std::filesystem::create_directories(temp.path() / "other");
  ProfileInstance holder(quick);
  ASSERT_EQ(holder.claim(folder, std::nullopt).outcome, ProfileClaimOutcome::Ours);
  std::vector<std::optional<std::string>> received;
  holder.serve([&](std::optional<std::string> argument) { received.push_back(argument); });
  ASSERT_NE(holder.mailbox(), nullptr);

  // The folder in the message is the key and not the path as typed, since the mailbox compares it
  // with its own.
  const std::vector<std::byte> own =
      encode_hand_over({profile_folder_key(folder), L"https://example.com/"});
  const std::vector<std::byte> other =
      encode_hand_over({profile_folder_key(temp.path() / "other"), L"https://example.com/"});
  std::vector<std::byte> cut = own;
  cut.pop_back();
  struct Case {
    const char* what;
    ULONG_PTR tag;
    const std::vector<std::byte>* bytes;
    LRESULT answer;
  };
  const Case cases[] = {
      {"another tag", hand_over_tag + 1, &own, FALSE},
      {"another folder", hand_over_tag, &other, FALSE},
      {"a cut message", hand_over_tag, &cut, FALSE},
      {"its own folder", hand_over_tag, &own, TRUE},
  };
  for (const Case& c : cases) {
    COPYDATASTRUCT data{};
    data.dwData = c.tag;
    data.cbData = static_cast<DWORD>(c.bytes->size());
    // The structure's pointer is not const, though the bytes are only read; it is good for the
    // length of the send, which returns after the mailbox has answered.
    data.lpData = const_cast<std::byte*>(c.bytes->data());
    EXPECT_EQ(SendMessageW(holder.mailbox(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)),
              c.answer)
        << c.what;
  }
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], std::optional<std::string>("https://example.com/"));

  // Ends the mailbox but not the claim: the folder stays locked, and later starts are refused
  // since nobody can take their argument.
  holder.stop_serving();
  EXPECT_EQ(holder.mailbox(), nullptr);
  EXPECT_EQ(ProfileInstance(quick).claim(folder, std::nullopt).outcome,
            ProfileClaimOutcome::Refused)
      << "no mailbox, and the lock still held";
}

TEST(ProfileClaim, AFolderThatCannotBeMadeIsOurs) {
  TempFolder temp;
  // A plain file stands where the parent folder would have to be, so no folder can be made below
  // it.
  write_bytes(temp.path() / "file", "not a folder");
  const std::filesystem::path folder = temp.path() / "file" / "profile";
  // Both are alive at the same time and both are told the folder is theirs: where it cannot be
  // made, a start goes ahead without keeping others out.
  ProfileInstance first(quick), second(quick);
  EXPECT_EQ(first.claim(folder, std::nullopt).outcome, ProfileClaimOutcome::Ours);
  EXPECT_EQ(second.claim(folder, std::nullopt).outcome, ProfileClaimOutcome::Ours);
}

}  // namespace
}  // namespace lumarind::win32
