// How a desktop knows the intro's window: its class on X11 and app id on
// Wayland, which is the name of the intro's desktop entry, and the title
// that names it for a person.
#pragma once

inline constexpr const char window_class[] = "org.kepyr.memberlist";
inline constexpr const char window_title[] = "KEP∙YR Member List";
