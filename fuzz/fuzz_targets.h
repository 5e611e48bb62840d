// The fuzz targets: one function per parser that takes untrusted text. Each feeds the
// bytes to the parser, lets it refuse them as it documents (a raised ComError or a
// usage error), and checks what must hold for every input. A libFuzzer entry point
// (fuzz/*_fuzzer.cc) and the regression test that replays fuzz/corpus/ both call
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace r7m::fuzz {

// Each returns "" when the input was handled as documented, otherwise what broke.
// A crash, a leak or undefined behaviour shows through the sanitizers instead.
std::string FuzzCParse(const uint8_t* data, size_t size);
std::string FuzzConnectionString(const uint8_t* data, size_t size);
std::string FuzzTsql(const uint8_t* data, size_t size);
std::string FuzzJsonArgument(const uint8_t* data, size_t size);

}  // namespace r7m::fuzz
