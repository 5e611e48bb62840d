#include "src/version.h"

namespace r7m {
const char* LibraryVersion() { return "0.1.0"; }
}  // namespace r7m
