// Bodies of the panels that are not lists: appearance, tools, shortcut editor,
// music, Orbit, scratchpad and stopwatch. Each paints into the content
// rectangle of the panel frame.
#pragma once

#include "dialog/panels.h"

namespace lumarind {

void paint_appearance_body(Paint& paint, const PanelContent& content);
void paint_tools_body(Paint& paint, const PanelContent& content);
void paint_shortcut_editor_body(Paint& paint, const PanelContent& content);
void paint_music_body(Paint& paint, const PanelContent& content);
void paint_orbit_body(Paint& paint, const PanelContent& content);
void paint_scratchpad_body(Paint& paint, const PanelContent& content);
void paint_stopwatch_body(Paint& paint, const PanelContent& content);

}  // namespace lumarind
