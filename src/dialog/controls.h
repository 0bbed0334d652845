// The controls every part of the chrome is built from. Each draws itself and
// appends its hit region.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "dialog/paint.h"
#include "raster/text_cache.h"

namespace lumarind {

void icon_button(Paint& paint, Rect rect, const Command& command, std::string_view icon,
                 float icon_size, Colour icon_colour);

// A key cap: a small box with a key's name centred at `centre_y`.
void key_cap(Paint& paint, Rect cap, std::string_view label, float centre_y);

void text_button(Paint& paint, Rect rect, const Command& command, std::string_view label,
                 bool primary);

void list_row(Paint& paint, Rect rect, const Command& command, std::optional<std::string_view> icon,
              std::string_view label, std::optional<std::string_view> hint);

// The box of text field `field`, with its text or placeholder; the scratchpad
// (field 4) draws its inactive text as lines.
void text_box(Paint& paint, Rect rect, std::size_t field, std::string_view placeholder);

// Records where the native field sits and, while it is not active, draws its
// text (or the placeholder) in the chrome.
void field_text(Paint& paint, std::size_t field, Rect rect, const TextStyle& style,
                std::string_view placeholder);

}  // namespace lumarind
