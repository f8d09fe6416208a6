// The product's version. It is written once, as the project's version in the top
// CMakeLists.txt, and reaches the code as compile definitions of this library.
#pragma once

namespace morvane {

inline constexpr unsigned kVersionMajor = MORVANE_VERSION_MAJOR;
inline constexpr unsigned kVersionMinor = MORVANE_VERSION_MINOR;
inline constexpr unsigned kVersionPatch = MORVANE_VERSION_PATCH;

} // namespace morvane

// MORVANE_VERSION_STRING ("0.2.2") is a string literal, so that texts can be
// joined to it at compile time.
