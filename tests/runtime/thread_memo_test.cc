// What a thread keeps between calls: its own value per thread, and still usable from
// the process's exit handlers, which run after the main thread's own thread_local
// objects are gone.
#include "runtime/com/thread_memo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/data/connection_string.h"

namespace rt {
namespace {

TEST(ThreadMemoTest, EachThreadKeepsItsOwnValue) {
  struct Kept {
    std::string text;
  };
  ThreadMemo<Kept>()->text = "main";
  std::string seen_by_other;
  std::thread([&] {
    seen_by_other = ThreadMemo<Kept>()->text;
    ThreadMemo<Kept>()->text = "other";
  }).join();
  EXPECT_EQ(seen_by_other, "");
  EXPECT_EQ(ThreadMemo<Kept>()->text, "main");
}

// A test fixture that drops its database at exit parses a connection string there;
// the parser's memo of the last string must neither be used after it is gone nor
// give a wrong answer.
TEST(ThreadMemoDeathTest, ExitHandlersStillParseConnectionStrings) {
  EXPECT_EXIT(
      {
        data::ConnectionString::Parse("Provider=SQLite;Data Source=first.db");
        std::atexit([] {
          for (const char* path : {"first.db", "second.db", "second.db"}) {
            auto parsed =
                data::ConnectionString::Parse(std::string("Provider=SQLite;Data Source=") + path);
            if (parsed.GetOr("Data Source", "") != path) _exit(3);
          }
        });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace rt
