// Every input kept in fuzz/corpus/<target>/ (seeds, and the inputs that once broke a
// parser) replayed through its fuzz target, in the normal build: what a fuzzing run
// found stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/fuzz_targets.h"

namespace r7m::fuzz {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* folder;
  std::string (*run)(const uint8_t*, size_t);
};

void PrintTo(const Target& target, std::ostream* os) { *os << target.folder; }

const Target kTargets[] = {
    {"cparse", FuzzCParse},
    {"connection_string", FuzzConnectionString},
    {"tsql", FuzzTsql},
    {"json_args", FuzzJsonArgument},
};

class FuzzRegressionTest : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegressionTest, KeptInputsHoldTheTargetsInvariants) {
  const fs::path folder = fs::path(R7M_SOURCE_DIR) / "fuzz" / "corpus" / GetParam().folder;
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  int inputs = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    EXPECT_EQ(GetParam().run(reinterpret_cast<const uint8_t*>(data.data()), data.size()), "")
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
}  // namespace r7m::fuzz
