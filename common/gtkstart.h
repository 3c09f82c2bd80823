#pragma once

// Start-up steps that both GTK programs take.

namespace kuv {

// Right after the toolkit starts: Pango's font map reads Fontconfig's
// configuration and font list on a thread of its own once it exists.
// Made before the theme is read, that runs beside the theme instead of
// holding up the first text measured.
void start_font_setup();

} // namespace kuv
