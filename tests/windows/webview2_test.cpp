// The hand-declared WebView2 interfaces against the published reference, and
// the backend's own COM objects: the environment options and the web view's
// handlers, driven through stand-ins for WebView2's objects.
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/win32/com.h"
#include "platform/win32/webview2_abi.h"
#include "platform/win32/webview_objects.h"

namespace lumarind::win32 {
namespace {

namespace wv = lumarind::webview2;

// --- Vtable slots ----------------------------------------------------------------------

// The vtable slot of a virtual member function, read from a pointer to it.
// Under the Itanium C++ ABI, which mingw-w64's g++ follows, such a pointer is
// two words: 1 + the function's byte offset in the vtable, and the adjustment
// of `this` (0 along a chain of single inheritance). -1 for anything else.
template <typename Member>
int slot_of(Member member) {
  static_assert(std::is_member_function_pointer_v<Member>);
  struct {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  } bits;
  static_assert(sizeof bits == sizeof member);
  std::memcpy(&bits, &member, sizeof bits);
  if ((bits.pointer & 1) == 0 || bits.adjustment != 0) return -1;
  return static_cast<int>((bits.pointer - 1) / sizeof(void*));
}

struct Slot {
  const char* method;
  int declared;   // decoded from our declaration
  int published;  // the reference's, SDK 1.0.3719.77
};

#define LUMARIND_SLOT(Class, method, published) \
  Slot { #Class "::" #method, slot_of(&Class::method), published }

using wv::ICoreWebView2;
using wv::ICoreWebView2_4;
using wv::ICoreWebView2AcceleratorKeyPressedEventArgs;
using wv::ICoreWebView2Controller;
using wv::ICoreWebView2Controller2;
using wv::ICoreWebView2DownloadStartingEventArgs;
using wv::ICoreWebView2Environment;
using wv::ICoreWebView2EnvironmentOptions;
using wv::ICoreWebView2NavigationCompletedEventArgs;
using wv::ICoreWebView2NavigationStartingEventArgs;
using wv::ICoreWebView2NewWindowRequestedEventArgs;
using wv::ICoreWebView2ProcessFailedEventArgs;
using wv::ICoreWebView2Settings;
using AcceleratorKeyPressedHandler = Handler<wv::AcceleratorKeyPressedHandler>;
using ControllerCompletedHandler = Handler<wv::ControllerCompletedHandler>;
using DocumentTitleChangedHandler = Handler<wv::DocumentTitleChangedHandler>;
using DownloadStartingHandler = Handler<wv::DownloadStartingHandler>;
using EnvironmentCompletedHandler = Handler<wv::EnvironmentCompletedHandler>;
using NavigationCompletedHandler = Handler<wv::NavigationCompletedHandler>;
using NavigationStartingHandler = Handler<wv::NavigationStartingHandler>;
using NewWindowRequestedHandler = Handler<wv::NewWindowRequestedHandler>;
using ProcessFailedHandler = Handler<wv::ProcessFailedHandler>;

// Every method the program calls or implements, with its published slot;
// what we implement is read from our own classes too, so a virtual of ours
// that comes before an interface's methods shows.
// IUnknown::QueryInterface has a template overload beside the method.
using QueryInterfaceMethod = HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**);

const Slot slots[] = {
    Slot{"IUnknown::QueryInterface",
         slot_of(static_cast<QueryInterfaceMethod>(&IUnknown::QueryInterface)), 0},
    LUMARIND_SLOT(IUnknown, AddRef, 1),
    LUMARIND_SLOT(IUnknown, Release, 2),

    LUMARIND_SLOT(ICoreWebView2, get_Settings, 3),
    LUMARIND_SLOT(ICoreWebView2, get_Source, 4),
    LUMARIND_SLOT(ICoreWebView2, Navigate, 5),
    LUMARIND_SLOT(ICoreWebView2, NavigateToString, 6),
    LUMARIND_SLOT(ICoreWebView2, add_NavigationStarting, 7),
    LUMARIND_SLOT(ICoreWebView2, add_ContentLoading, 9),
    LUMARIND_SLOT(ICoreWebView2, add_NavigationCompleted, 15),
    LUMARIND_SLOT(ICoreWebView2, add_ProcessFailed, 25),
    LUMARIND_SLOT(ICoreWebView2, Reload, 31),
    LUMARIND_SLOT(ICoreWebView2, get_CanGoBack, 38),
    LUMARIND_SLOT(ICoreWebView2, get_CanGoForward, 39),
    LUMARIND_SLOT(ICoreWebView2, GoBack, 40),
    LUMARIND_SLOT(ICoreWebView2, GoForward, 41),
    LUMARIND_SLOT(ICoreWebView2, add_NewWindowRequested, 44),
    LUMARIND_SLOT(ICoreWebView2, add_DocumentTitleChanged, 46),
    LUMARIND_SLOT(ICoreWebView2, get_DocumentTitle, 48),
    LUMARIND_SLOT(ICoreWebView2, remove_WindowCloseRequested, 60),  // its last
    LUMARIND_SLOT(ICoreWebView2_4, add_DownloadStarting, 75),
    LUMARIND_SLOT(ICoreWebView2_4, remove_DownloadStarting, 76),  // its last

    LUMARIND_SLOT(ICoreWebView2Controller, put_IsVisible, 4),
    LUMARIND_SLOT(ICoreWebView2Controller, put_Bounds, 6),
    LUMARIND_SLOT(ICoreWebView2Controller, MoveFocus, 12),
    LUMARIND_SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed, 19),
    LUMARIND_SLOT(ICoreWebView2Controller, Close, 24),
    LUMARIND_SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),  // its last
    LUMARIND_SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27),

    LUMARIND_SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),

    LUMARIND_SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6),
    LUMARIND_SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
    LUMARIND_SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed, 16),

    LUMARIND_SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3),
    LUMARIND_SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8),
    LUMARIND_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3),
    LUMARIND_SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6),
    LUMARIND_SLOT(ICoreWebView2DownloadStartingEventArgs, put_Cancel, 5),
    LUMARIND_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_KeyEventKind, 3),
    LUMARIND_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_VirtualKey, 4),
    LUMARIND_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_PhysicalKeyStatus, 6),
    LUMARIND_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, put_Handled, 8),
    LUMARIND_SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3),
    LUMARIND_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3),
    LUMARIND_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus, 4),

    LUMARIND_SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
    LUMARIND_SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, 4),
    LUMARIND_SLOT(ICoreWebView2EnvironmentOptions, get_Language, 5),
    LUMARIND_SLOT(ICoreWebView2EnvironmentOptions, put_Language, 6),
    LUMARIND_SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
    LUMARIND_SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
    LUMARIND_SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9),
    LUMARIND_SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),
    LUMARIND_SLOT(EnvironmentOptions, QueryInterface, 0),
    LUMARIND_SLOT(EnvironmentOptions, AddRef, 1),
    LUMARIND_SLOT(EnvironmentOptions, Release, 2),
    LUMARIND_SLOT(EnvironmentOptions, get_AdditionalBrowserArguments, 3),
    LUMARIND_SLOT(EnvironmentOptions, put_AdditionalBrowserArguments, 4),
    LUMARIND_SLOT(EnvironmentOptions, get_Language, 5),
    LUMARIND_SLOT(EnvironmentOptions, put_Language, 6),
    LUMARIND_SLOT(EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
    LUMARIND_SLOT(EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
    LUMARIND_SLOT(EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9),
    LUMARIND_SLOT(EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),

    LUMARIND_SLOT(wv::NavigationStartingHandler, Invoke, 3),
    LUMARIND_SLOT(wv::ContentLoadingHandler, Invoke, 3),
    LUMARIND_SLOT(wv::NavigationCompletedHandler, Invoke, 3),
    LUMARIND_SLOT(wv::DocumentTitleChangedHandler, Invoke, 3),
    LUMARIND_SLOT(wv::NewWindowRequestedHandler, Invoke, 3),
    LUMARIND_SLOT(wv::DownloadStartingHandler, Invoke, 3),
    LUMARIND_SLOT(wv::ProcessFailedHandler, Invoke, 3),
    LUMARIND_SLOT(wv::AcceleratorKeyPressedHandler, Invoke, 3),
    LUMARIND_SLOT(wv::EnvironmentCompletedHandler, Invoke, 3),
    LUMARIND_SLOT(wv::ControllerCompletedHandler, Invoke, 3),
    LUMARIND_SLOT(NavigationStartingHandler, Release, 2),
    LUMARIND_SLOT(NavigationStartingHandler, Invoke, 3),
    LUMARIND_SLOT(DocumentTitleChangedHandler, Invoke, 3),
    LUMARIND_SLOT(NavigationCompletedHandler, Invoke, 3),
    LUMARIND_SLOT(ProcessFailedHandler, Invoke, 3),
    LUMARIND_SLOT(NewWindowRequestedHandler, Invoke, 3),
    LUMARIND_SLOT(DownloadStartingHandler, Invoke, 3),
    LUMARIND_SLOT(AcceleratorKeyPressedHandler, Invoke, 3),
    LUMARIND_SLOT(EnvironmentCompletedHandler, Invoke, 3),
    LUMARIND_SLOT(ControllerCompletedHandler, Invoke, 3),
};

#undef LUMARIND_SLOT

TEST(WebView2Abi, EverySlotUsedIsThePublishedOne) {
  for (const Slot& slot : slots) EXPECT_EQ(slot.declared, slot.published) << slot.method;
}

// --- Stand-ins for WebView2's objects ------------------------------------------------------

// A WebView2 object at the binary level, as COM defines one: a pointer to a
// table of functions, one per vtable slot, with `this` first. It can be handed
// out as any interface whose slots fit its table, answers QueryInterface with
// itself, and records every call past IUnknown by its slot. A call answers
// S_OK unless its slot was made to fail; an answered slot writes a copy of its
// text through its first argument (an LPWSTR*), or its 32-bit number (a BOOL*,
// an enumeration's pointer); a keeping slot holds a reference to the interface
// that is its first argument, as add_ methods keep their handlers; a reading
// slot keeps a copy of the text that is its first argument (an LPCWSTR). No
// slot reads arguments it was not told about, so one function serves every
// signature (the x64 caller cleans its arguments).
class FakeObject {
 public:
  FakeObject() : table_(table().data()) {}
  FakeObject(const FakeObject&) = delete;
  FakeObject& operator=(const FakeObject&) = delete;

  template <typename Interface>
  Interface* as() {
    return reinterpret_cast<Interface*>(this);
  }
  void fail(std::size_t slot) { results_.at(slot) = E_FAIL; }
  void answer(std::size_t slot, std::wstring text) { texts_[slot] = std::move(text); }
  void answer(std::size_t slot, std::int32_t number) { numbers_[slot] = number; }
  void keep(std::size_t slot) { kept_[slot]; }
  void read(std::size_t slot) { read_[slot]; }
  // The texts a reading slot was given, in order.
  const std::vector<std::wstring>& texts_given(std::size_t slot) const { return read_.at(slot); }
  // The interface kept by the last call of a keeping slot.
  template <typename Interface>
  Interface* kept(std::size_t slot) const {
    const auto found = kept_.find(slot);
    return found == kept_.end() ? nullptr : static_cast<Interface*>(found->second.get());
  }
  const std::vector<std::size_t>& calls() const { return calls_; }

 private:
  static constexpr std::size_t slot_count = 80;
  using Function = void (*)();

  static HRESULT STDMETHODCALLTYPE query_interface(FakeObject* self, REFIID, void** out) {
    if (out == nullptr) return E_POINTER;
    ++self->references_;
    *out = self;
    return S_OK;
  }
  static ULONG STDMETHODCALLTYPE add_ref(FakeObject* self) {
    return static_cast<ULONG>(++self->references_);
  }
  static ULONG STDMETHODCALLTYPE release(FakeObject* self) {
    return static_cast<ULONG>(--self->references_);
  }
  template <std::size_t Slot>
  static HRESULT STDMETHODCALLTYPE method(FakeObject* self, std::uintptr_t first) {
    return self->call(Slot, first);
  }

  HRESULT call(std::size_t slot, std::uintptr_t first) {
    calls_.push_back(slot);
    if (FAILED(results_[slot])) return results_[slot];
    if (const auto text = texts_.find(slot); text != texts_.end()) {
      return give_string(text->second, reinterpret_cast<LPWSTR*>(first));
    }
    if (const auto number = numbers_.find(slot); number != numbers_.end()) {
      *reinterpret_cast<std::int32_t*>(first) = number->second;
      return S_OK;
    }
    if (const auto reading = read_.find(slot); reading != read_.end()) {
      reading->second.emplace_back(reinterpret_cast<LPCWSTR>(first));
      return S_OK;
    }
    if (const auto keeping = kept_.find(slot); keeping != kept_.end()) {
      auto* object = reinterpret_cast<IUnknown*>(first);
      object->AddRef();
      keeping->second = ComRef<IUnknown>(object);
    }
    return S_OK;
  }

  template <std::size_t... Slots>
  static std::array<Function, slot_count> make_table(std::index_sequence<Slots...>) {
    std::array<Function, slot_count> out = {reinterpret_cast<Function>(&method<Slots>)...};
    out[0] = reinterpret_cast<Function>(&query_interface);
    out[1] = reinterpret_cast<Function>(&add_ref);
    out[2] = reinterpret_cast<Function>(&release);
    return out;
  }
  static const std::array<Function, slot_count>& table() {
    static const std::array<Function, slot_count> functions =
        make_table(std::make_index_sequence<slot_count>());
    return functions;
  }

  const Function* table_;  // first, where a COM object keeps its table
  std::array<HRESULT, slot_count> results_{};
  std::map<std::size_t, std::wstring> texts_;
  std::map<std::size_t, std::int32_t> numbers_;
  std::map<std::size_t, ComRef<IUnknown>> kept_;
  std::map<std::size_t, std::vector<std::wstring>> read_;
  std::vector<std::size_t> calls_;
  LONG references_ = 1;
};

// The slot of a virtual method, for the stand-ins (the table above checks it).
template <typename Member>
std::size_t slot(Member method) {
  return static_cast<std::size_t>(slot_of(method));
}

// --- The environment options -----------------------------------------------------------

// What a string getter answers: its text, or none for null.
template <typename Getter>
std::optional<std::wstring> read(ICoreWebView2EnvironmentOptions& options, Getter get) {
  wchar_t untouched[] = L"(not written)";
  LPWSTR text = untouched;  // a getter writes null too
  if (FAILED((options.*get)(&text))) return L"(failed)";
  if (text == nullptr) return std::nullopt;
  if (text == untouched) return untouched;
  std::wstring out = text;
  CoTaskMemFree(text);
  return out;
}

TEST(EnvironmentOptions, AnswerAsTheReferenceOptionsDo) {
  ComRef<ICoreWebView2EnvironmentOptions> held(new EnvironmentOptions(L"--given"));
  using Options = ICoreWebView2EnvironmentOptions;
  Options& options = *held.get();
  struct Case {
    const char* property;
    HRESULT (STDMETHODCALLTYPE Options::*get)(LPWSTR*);
    HRESULT (STDMETHODCALLTYPE Options::*put)(LPCWSTR);
    std::optional<std::wstring> first;  // before any put
  };
  const Case cases[] = {
      {"AdditionalBrowserArguments", &Options::get_AdditionalBrowserArguments,
       &Options::put_AdditionalBrowserArguments, L"--given"},
      {"Language", &Options::get_Language, &Options::put_Language, std::nullopt},
      {"TargetCompatibleBrowserVersion", &Options::get_TargetCompatibleBrowserVersion,
       &Options::put_TargetCompatibleBrowserVersion, L"144.0.3719.77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    EXPECT_EQ(read(options, c.get), c.first);
    EXPECT_EQ((options.*c.put)(L"set"), S_OK);
    EXPECT_EQ(read(options, c.get), L"set");
    EXPECT_EQ((options.*c.put)(L""), S_OK);
    EXPECT_EQ(read(options, c.get), L"") << "an empty string is a string";
    EXPECT_EQ((options.*c.put)(nullptr), S_OK);
    EXPECT_EQ(read(options, c.get), std::nullopt) << "putting null unsets it";
    EXPECT_EQ((options.*c.get)(nullptr), E_POINTER);
  }

  BOOL allow = TRUE;
  EXPECT_EQ(options.get_AllowSingleSignOnUsingOSPrimaryAccount(&allow), S_OK);
  EXPECT_EQ(allow, FALSE);
  EXPECT_EQ(options.put_AllowSingleSignOnUsingOSPrimaryAccount(TRUE), S_OK);
  EXPECT_EQ(options.get_AllowSingleSignOnUsingOSPrimaryAccount(&allow), S_OK);
  EXPECT_EQ(allow, TRUE);
  EXPECT_EQ(options.get_AllowSingleSignOnUsingOSPrimaryAccount(nullptr), E_POINTER);
}

// --- Refusals --------------------------------------------------------------------------

// A web view on stand-ins, its events recorded; every page event refused.
struct Refusing {
  FakeObject controller;
  FakeObject core;
  FakeObject args;
  std::vector<std::string> asked;
  int load_state_changes = 0;
  std::optional<WebView> web_view;

  Refusing() {
    core.keep(slot(&ICoreWebView2::add_NavigationStarting));
    core.keep(slot(&ICoreWebView2::add_NewWindowRequested));
    core.keep(slot(&ICoreWebView2_4::add_DownloadStarting));
    web_view.emplace(ComRef<ICoreWebView2Controller>(controller.as<ICoreWebView2Controller>()),
                     ComRef<ICoreWebView2>(core.as<ICoreWebView2>()));
    WebViewEvents events;
    const auto refuse = [this](std::string_view uri) {
      asked.emplace_back(uri);
      return true;
    };
    events.navigation_starting = [refuse](std::string_view uri) { return !refuse(uri); };
    events.new_window_requested = refuse;
    events.download_starting = refuse;
    events.load_state_changed = [this] { ++load_state_changes; };
    EXPECT_TRUE(web_view->add_events(std::move(events)));
  }
};

// One page event, raised through the handler the web view added for it.
struct Refusal {
  const char* event;
  void (*raise)(Refusing&);
  std::size_t refusing_slot;  // the call that carries the refusal out
};

template <typename Interface, typename Args, typename Adder>
void raise(Refusing& r, Adder add) {
  auto* handler = r.core.kept<Interface>(slot(add));
  ASSERT_NE(handler, nullptr) << "no handler was added";
  handler->Invoke(r.core.as<ICoreWebView2>(), r.args.as<Args>());
}

const Refusal refusals[] = {
    {"a navigation",
     [](Refusing& r) {
       r.args.answer(slot(&ICoreWebView2NavigationStartingEventArgs::get_Uri),
                     L"https://refused.test/");
       raise<wv::NavigationStartingHandler, ICoreWebView2NavigationStartingEventArgs>(
           r, &ICoreWebView2::add_NavigationStarting);
     },
     slot(&ICoreWebView2NavigationStartingEventArgs::put_Cancel)},
    {"a new window",
     [](Refusing& r) {
       r.args.answer(slot(&ICoreWebView2NewWindowRequestedEventArgs::get_Uri),
                     L"https://refused.test/");
       raise<wv::NewWindowRequestedHandler, ICoreWebView2NewWindowRequestedEventArgs>(
           r, &ICoreWebView2::add_NewWindowRequested);
     },
     slot(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled)},
    {"a download",
     [](Refusing& r) {
       raise<wv::DownloadStartingHandler, ICoreWebView2DownloadStartingEventArgs>(
           r, &ICoreWebView2_4::add_DownloadStarting);
     },
     slot(&ICoreWebView2DownloadStartingEventArgs::put_Cancel)},
};

TEST(WebViewRefusals, ARefusalThePageTakesLeavesTheWebViewOpen) {
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.event);
    Refusing r;
    refusal.raise(r);
    EXPECT_EQ(r.args.calls().back(), refusal.refusing_slot);
    EXPECT_EQ(r.asked.size(), 1u) << "the browser decides";
    EXPECT_FALSE(r.web_view->closed());
    EXPECT_TRUE(r.controller.calls().empty());
    EXPECT_EQ(r.load_state_changes, 0);
  }
}

TEST(WebViewRefusals, ARefusalThePageWillNotTakeClosesTheWebView) {
  const std::vector<std::size_t> hidden_and_closed = {slot(&ICoreWebView2Controller::put_IsVisible),
                                                      slot(&ICoreWebView2Controller::Close)};
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.event);
    Refusing r;
    r.args.fail(refusal.refusing_slot);
    refusal.raise(r);
    EXPECT_EQ(r.args.calls().back(), refusal.refusing_slot);
    EXPECT_TRUE(r.web_view->closed());
    EXPECT_EQ(r.controller.calls(), hidden_and_closed);
    EXPECT_EQ(r.load_state_changes, 1) << "the browser is told once";

    // Everything after is harmless: nothing reaches WebView2 again.
    const std::size_t core_calls = r.core.calls().size();
    EXPECT_FALSE(r.web_view->navigate("https://example.test/"));
    EXPECT_EQ(r.web_view->source(), std::nullopt);
    EXPECT_FALSE(r.web_view->can_go_back());
    EXPECT_FALSE(r.web_view->can_go_forward());
    r.web_view->go_back();
    r.web_view->go_forward();
    r.web_view->reload();
    r.web_view->set_bounds(PixelRect{0, 0, 10, 10});
    r.web_view->set_visible(true);
    r.web_view->move_focus();
    EXPECT_FALSE(r.web_view->has_focus());
    EXPECT_FALSE(r.web_view->open_settings());
    EXPECT_FALSE(r.web_view->set_web_messages_enabled(false));
    EXPECT_FALSE(r.web_view->add_accelerator_handler([](const AcceleratorKey&) {}));
    refusal.raise(r);  // a second refusal the page will not take
    EXPECT_EQ(r.load_state_changes, 1);
    r.web_view.reset();
    EXPECT_EQ(r.core.calls().size(), core_calls);
    EXPECT_EQ(r.controller.calls(), hidden_and_closed) << "closed only once";
  }
}

// --- Pages that cannot be had ----------------------------------------------------------

// A web view on stand-ins whose browser gives a page for every failure.
struct Failing {
  FakeObject controller;
  FakeObject core;
  std::vector<std::pair<PageFailureKind, std::string>> failures;
  std::vector<std::string> starts;
  std::vector<std::string> titles;
  std::optional<WebView> web_view;

  Failing() {
    for (const std::size_t adds :
         {slot(&ICoreWebView2::add_NavigationStarting),
          slot(&ICoreWebView2::add_NavigationCompleted), slot(&ICoreWebView2::add_ProcessFailed),
          slot(&ICoreWebView2::add_DocumentTitleChanged)}) {
      core.keep(adds);
    }
    core.read(slot(&ICoreWebView2::NavigateToString));
    core.read(slot(&ICoreWebView2::Navigate));
    core.answer(slot(&ICoreWebView2::get_Source), L"https://shown.test/page");
    core.answer(slot(&ICoreWebView2::get_DocumentTitle), L"data:text/html,...");
    web_view.emplace(ComRef<ICoreWebView2Controller>(controller.as<ICoreWebView2Controller>()),
                     ComRef<ICoreWebView2>(core.as<ICoreWebView2>()), 0xFFFFFFu);
    WebViewEvents events;
    events.navigation_starting = [this](std::string_view uri) {
      starts.emplace_back(uri);
      return uri.substr(0, 8) == "https://";
    };
    events.title_changed = [this](std::string_view title) { titles.emplace_back(title); };
    events.page_failed = [this](const PageFailure& failure) {
      failures.emplace_back(failure.kind, failure.uri);
      return std::string("<p>the browser's page</p>");
    };
    EXPECT_TRUE(web_view->add_events(std::move(events)));
  }

  void start(const wchar_t* uri) {
    FakeObject args;
    args.answer(slot(&ICoreWebView2NavigationStartingEventArgs::get_Uri), uri);
    core.kept<wv::NavigationStartingHandler>(slot(&ICoreWebView2::add_NavigationStarting))
        ->Invoke(core.as<ICoreWebView2>(), args.as<ICoreWebView2NavigationStartingEventArgs>());
  }
  void complete(bool success, wv::WebErrorStatus status = wv::web_error_unknown) {
    FakeObject args;
    args.answer(slot(&ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess),
                std::int32_t{success ? TRUE : FALSE});
    args.answer(slot(&ICoreWebView2NavigationCompletedEventArgs::get_WebErrorStatus),
                std::int32_t{status});
    core.kept<wv::NavigationCompletedHandler>(slot(&ICoreWebView2::add_NavigationCompleted))
        ->Invoke(core.as<ICoreWebView2>(), args.as<ICoreWebView2NavigationCompletedEventArgs>());
  }
  void process_failed(wv::ProcessFailedKind kind) {
    FakeObject args;
    args.answer(slot(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind),
                std::int32_t{kind});
    core.kept<wv::ProcessFailedHandler>(slot(&ICoreWebView2::add_ProcessFailed))
        ->Invoke(core.as<ICoreWebView2>(), args.as<ICoreWebView2ProcessFailedEventArgs>());
  }
  void title() {
    core.kept<wv::DocumentTitleChangedHandler>(slot(&ICoreWebView2::add_DocumentTitleChanged))
        ->Invoke(core.as<ICoreWebView2>(), nullptr);
  }
  std::size_t pages_shown() const {
    return core.texts_given(slot(&ICoreWebView2::NavigateToString)).size();
  }
};

TEST(WebViewFailures, EachErrorStatusIsReadAsItsKindOfFailure) {
  using Kind = std::optional<PageFailureKind>;
  const struct {
    wv::WebErrorStatus status;
    Kind kind;
  } cases[] = {
      {wv::web_error_unknown, std::nullopt},  // also a server's own error page
      {wv::web_error_certificate_common_name_is_incorrect, PageFailureKind::Insecure},
      {wv::web_error_certificate_expired, PageFailureKind::Insecure},
      {wv::web_error_client_certificate_contains_errors, PageFailureKind::Insecure},
      {wv::web_error_certificate_revoked, PageFailureKind::Insecure},
      {wv::web_error_certificate_is_invalid, PageFailureKind::Insecure},
      {wv::web_error_server_unreachable, PageFailureKind::Network},
      {wv::web_error_timeout, PageFailureKind::TimedOut},
      {wv::web_error_http_invalid_server_response, PageFailureKind::Network},
      {wv::web_error_connection_aborted, PageFailureKind::Reset},
      {wv::web_error_connection_reset, PageFailureKind::Reset},
      {wv::web_error_disconnected, PageFailureKind::Network},
      {wv::web_error_cannot_connect, PageFailureKind::Refused},
      {wv::web_error_host_name_not_resolved, PageFailureKind::NoSuchHost},
      {wv::web_error_operation_canceled, std::nullopt},  // the policy's refusals too
      {wv::web_error_redirect_failed, PageFailureKind::Network},
      {wv::web_error_unexpected_error, PageFailureKind::Network},
      {static_cast<wv::WebErrorStatus>(17), std::nullopt},  // credentials asked for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    EXPECT_EQ(failure_kind(c.status), c.kind);
    Failing f;
    f.start(L"https://down.test/");
    f.complete(false, c.status);
    EXPECT_EQ(f.pages_shown(), c.kind ? 1u : 0u);
    if (c.kind) {
      EXPECT_EQ(f.failures.back(), std::make_pair(*c.kind, std::string("https://down.test/")));
    }
  }
}

// The browser's page stands for the failed address: the web view reports
// that address and tries it again on Reload; the page's own start is not the
// page's navigation, and it has no title of its own.
TEST(WebViewFailures, TheBrowsersPageStandsForTheFailedAddress) {
  Failing f;
  f.start(L"https://down.test/a");
  f.complete(false, wv::web_error_host_name_not_resolved);
  ASSERT_EQ(f.pages_shown(), 1u);
  EXPECT_EQ(f.core.texts_given(slot(&ICoreWebView2::NavigateToString))[0],
            L"<p>the browser's page</p>");
  f.start(L"data:text/html;charset=utf-8;base64,PHA+");
  EXPECT_EQ(f.starts, std::vector<std::string>{"https://down.test/a"});
  f.complete(true);
  f.title();
  EXPECT_EQ(f.titles, std::vector<std::string>{""});
  EXPECT_EQ(f.web_view->source(), "https://down.test/a");

  f.web_view->reload();
  EXPECT_EQ(f.core.texts_given(slot(&ICoreWebView2::Navigate)),
            std::vector<std::wstring>{L"https://down.test/a"});
  EXPECT_EQ(std::count(f.core.calls().begin(), f.core.calls().end(), slot(&ICoreWebView2::Reload)),
            0);
  // The address loads again: the web view is the page's once more.
  f.start(L"https://down.test/a");
  f.complete(true);
  f.title();
  EXPECT_EQ(f.titles.back(), "data:text/html,...");  // what the stand-in answers
  EXPECT_EQ(f.web_view->source(), "https://shown.test/page");
  f.web_view->reload();
  EXPECT_EQ(std::count(f.core.calls().begin(), f.core.calls().end(), slot(&ICoreWebView2::Reload)),
            1);
  // A page that starts the same kind of address itself asks the policy.
  f.start(L"data:text/html,x");
  EXPECT_EQ(f.starts.back(), "data:text/html,x");
}

TEST(WebViewFailures, ARendererThatEndedLeavesTheBrowsersPage) {
  for (const wv::ProcessFailedKind kind :
       {wv::browser_process_exited, wv::render_process_unresponsive,
        wv::frame_render_process_exited}) {
    Failing f;
    f.process_failed(kind);
    EXPECT_EQ(f.pages_shown(), 0u) << kind;
  }
  Failing f;
  f.start(L"https://shown.test/page");
  f.complete(true);
  f.process_failed(wv::render_process_exited);
  using Failures = std::vector<std::pair<PageFailureKind, std::string>>;
  EXPECT_EQ(f.failures, (Failures{{PageFailureKind::ProcessEnded, "https://shown.test/page"}}));
  EXPECT_EQ(f.pages_shown(), 1u);
  EXPECT_EQ(f.web_view->source(), "https://shown.test/page");
  // The renderer of the browser's page ends too: no renderer after renderer.
  f.process_failed(wv::render_process_exited);
  EXPECT_EQ(f.pages_shown(), 1u);
  f.web_view->reload();
  f.start(L"https://shown.test/page");
  f.process_failed(wv::render_process_exited);
  EXPECT_EQ(f.pages_shown(), 2u);
}

// The chrome's colour fills the view until a page has painted; from the first
// navigation that completes, a page without a background shows on the canvas.
TEST(WebViewFailures, PagesShowOnTheCanvasOnceOneHasCompleted) {
  Failing f;
  const std::size_t put_background = slot(&ICoreWebView2Controller2::put_DefaultBackgroundColor);
  const auto puts = [&] {
    return std::count(f.controller.calls().begin(), f.controller.calls().end(), put_background);
  };
  f.start(L"https://down.test/");
  f.complete(false, wv::web_error_operation_canceled);
  EXPECT_EQ(puts(), 0);
  f.start(L"https://shown.test/page");
  f.complete(true);
  EXPECT_EQ(puts(), 1);
  f.start(L"https://shown.test/next");
  f.complete(true);
  EXPECT_EQ(puts(), 1);
}

}  // namespace
}  // namespace lumarind::win32
