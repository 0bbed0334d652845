/*
 * Carries strings across the COM boundary: take_string copies and frees a received one,
 * give_string allocates one for the receiver to free. Both use the COM task allocator.
 */
#include "platform/win32/com.h"

#include <objbase.h>

#include <algorithm>

#include "platform/win32/wide.h"

namespace lumarind::win32 {

std::optional<std::string> take_string(HRESULT result, LPWSTR text) {
  std::optional<std::string> out;
  if (SUCCEEDED(result) && text != nullptr) out = from_wide(text);
  if (text != nullptr) CoTaskMemFree(text);
  return out;
}

HRESULT give_string(const std::optional<std::wstring>& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!text) return S_OK;
  // Includes the terminator: three characters need 8 bytes with 2-byte wchar_t.
  const std::size_t bytes = (text->size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::copy(text->c_str(), text->c_str() + text->size() + 1, copy);
  *out = copy;
  return S_OK;
}

}  // namespace lumarind::win32
