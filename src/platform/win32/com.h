// COM plumbing of the WebView2 backend: a holder of one reference, the
// IUnknown of our own objects, and our event and completion handlers.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32/webview2_abi.h"

namespace lumarind::win32 {

// Holds one reference of a COM object.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* adopted) : p_(adopted) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T** out() {
    reset();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

  template <typename U>
  ComRef<U> query(const GUID& iid) const {
    ComRef<U> other;
    if (p_ != nullptr) p_->QueryInterface(iid, reinterpret_cast<void**>(other.out()));
    return other;
  }

 private:
  T* p_ = nullptr;
};

// IUnknown for an object of ours that offers one interface: counted
// references, deleted with the last. Derived is the final class (CRTP), so no
// destructor slot is added to the interface's table.
template <typename Derived, typename Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const GUID& iid) : iid_(iid) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete static_cast<Derived*>(this);
    return static_cast<ULONG>(left);
  }

 private:
  LONG references_ = 1;
  GUID iid_;
};

// What Invoke of a handler interface takes: the sender and the event's
// arguments, or the result of a completed step and what it made.
template <typename Interface>
struct InvokeArguments;
template <typename Sender, typename Args>
struct InvokeArguments<webview2::EventHandler<Sender, Args>> {
  using First = Sender*;
  using Second = Args*;
};
template <typename Result>
struct InvokeArguments<webview2::CompletedHandler<Result>> {
  using First = HRESULT;
  using Second = Result*;
};

// A handler object of ours: Invoke forwards to a function.
template <typename Interface>
class Handler final : public ComObject<Handler<Interface>, Interface> {
  using First = typename InvokeArguments<Interface>::First;
  using Second = typename InvokeArguments<Interface>::Second;

 public:
  using Function = std::function<HRESULT(First, Second)>;
  Handler(const GUID& iid, Function function)
      : ComObject<Handler, Interface>(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
    return function_ ? function_(first, second) : S_OK;
  }

 private:
  Function function_;
};

template <typename Interface>
ComRef<Interface> make_handler(const GUID& iid, typename Handler<Interface>::Function function) {
  return ComRef<Interface>(new Handler<Interface>(iid, std::move(function)));
}

// A string WebView2 handed over, freed with CoTaskMemFree; none when the call
// failed or gave no string.
std::optional<std::string> take_string(HRESULT result, LPWSTR text);

// A copy for the caller, which frees it with CoTaskMemFree; null for none.
HRESULT give_string(const std::optional<std::wstring>& text, LPWSTR* out);

}  // namespace lumarind::win32
