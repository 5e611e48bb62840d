// Version of the library, for the program and for diagnostics.
#pragma once

namespace r7m {
// "major.minor.patch".
const char* LibraryVersion();
}  // namespace r7m
