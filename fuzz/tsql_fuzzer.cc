// libFuzzer entry point of FuzzTsql (fuzz_targets.h): a broken invariant aborts, so
// libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string broken = r7m::fuzz::FuzzTsql(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "FuzzTsql: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
