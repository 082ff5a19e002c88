#pragma once
// Whether the window can have a display before Qt is asked for one: Qt ends the process (SIGABRT)
// when its platform plugin finds no display, so the application checks first and says so itself.
//
// The platform is the one Qt would pick: "-platform <name>" among the arguments, else
// QT_QPA_PLATFORM, else the desktop's default. Several names separated by ";" are tried in turn.
// An X11 platform ("xcb") needs DISPLAY, a Wayland one WAYLAND_DISPLAY (or WAYLAND_SOCKET), the
// default either; every other platform (offscreen, minimal, eglfs, vnc, …) needs neither.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// The value of an environment variable; absent when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The line to print when no platform the window could use has its display; absent when one has.
std::optional<std::string> missingDisplayMessage(const std::vector<std::string>& arguments,
                                                 const EnvironmentLookup& environment);

// The process's own environment.
std::optional<std::string> processEnvironment(const char* name);

}  // namespace tolva
