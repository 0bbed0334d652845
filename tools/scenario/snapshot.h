// What `dump` prints: the browser's state as JSON, every value read from the
// browser's own records and functions, never worked out here.
#pragma once

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "platform/headless/headless.h"

namespace lumarind::scenario {

using Json = nlohmann::ordered_json;

// Every key of `dump`; `session` is none once the browser has ended.
Json state_json(HeadlessPlatform& platform, Session* session);

// The window as it is now.
Json window_json(const HeadlessPlatform& platform, Session* session);

// What the active web view itself holds beyond what the browser mirrors
// (`dump page`); null without one.
Json page_json(Session* session);

// The active tab's scripted web view, if it has one.
HeadlessWebView* active_web_view(Session* session);

}  // namespace lumarind::scenario
