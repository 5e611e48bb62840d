// Raised errors: chaining with the operation's tag, conversion of foreign
// exceptions, and the thread's pending error.
#include "runtime/com/error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace rt {
namespace {

// Each row gives the caught error's source, the tag order and whether help is kept, along with the
// chained source that Rethrow should produce.
struct ChainCase {
  const char* label;
  const char* caught_source;
  TagOrder order;
  bool keep_help;
  const char* expected_source;
};

TEST(ErrorChainTest, EachOrderWithAndWithoutHelp) {
  const ChainCase cases[] = {
      {"tag first, help kept", "Provider", TagOrder::kTagFirst, true, "Op\r\nProvider"},
      {"tag first, help dropped", "Provider", TagOrder::kTagFirst, false, "Op\r\nProvider"},
      {"tag last, help kept", "Provider", TagOrder::kTagLast, true, "Provider\r\nOp"},
      {"tag last, help dropped", "Provider", TagOrder::kTagLast, false, "Provider\r\nOp"},
      {"empty caught source still gets the line break", "", TagOrder::kTagFirst, false, "Op\r\n"},
      {"chains grow", "Step\r\nProvider", TagOrder::kTagFirst, true, "Op\r\nStep\r\nProvider"},
  };
  for (const ChainCase& c : cases) {
    // Rethrow must keep the number and description; only the source and the help fields change.
    ComError caught(-2147217900, c.caught_source, "Invalid object name 't_Foo'.", "sql.chm", 42);
    try {
      // Rethrow always throws, so continue skips the failure below. The tag is joined to the
      // caught source with CRLF, in front or behind; even an empty caught source gives "Op\r\n".
      Rethrow(caught, "Op", c.order, c.keep_help);
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), -2147217900) << c.label;
      EXPECT_EQ(e.Description(), "Invalid object name 't_Foo'.") << c.label;
      EXPECT_EQ(e.Source(), c.expected_source) << c.label;
      // Dropping help clears the file to "" and the context to 0.
      EXPECT_EQ(e.HelpFile(), c.keep_help ? "sql.chm" : "") << c.label;
      EXPECT_EQ(e.HelpContext(), c.keep_help ? 42 : 0) << c.label;
      // what() gives the description, not the chained source.
      EXPECT_STREQ(e.what(), "Invalid object name 't_Foo'.") << c.label;
      continue;
    }
    ADD_FAILURE() << c.label << ": Rethrow returned";
  }
}

TEST(ErrorChainTest, ForeignExceptionsBecomeComErrors) {
  // CurrentAsComError is called inside catch(...), where the exception in flight is available, and
  // converts whatever the thrower raised.
  auto convert = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      return CurrentAsComError();
    }
    return ComError(0, "", "");
  };
  ComError kept = convert([] { throw ComError(457, "Collection", "dup", "h", 1); });
  EXPECT_EQ(kept.Number(), 457);
  EXPECT_EQ(kept.Source(), "Collection");
  EXPECT_EQ(kept.HelpContext(), 1);
  // A non-ComError exception becomes number 440 with what() as its description; a thrown int also
  // becomes 440.
  ComError foreign = convert([] { throw std::out_of_range("position 9"); });
  EXPECT_EQ(foreign.Number(), 440);
  EXPECT_EQ(foreign.Description(), "position 9");
  EXPECT_EQ(convert([] { throw 3; }).Number(), 440);
}

// The pending error is per thread: a fresh thread sees number 0 even while the main thread holds
// 13.
TEST(PendingErrorTest, BelongsToItsThread) {
  ClearPendingError();
  SetPendingError(ComError(13, "Mine", "Type mismatch", "vb.chm", 7));
  std::thread([] { EXPECT_EQ(Err().number, 0); }).join();
  EXPECT_EQ(Err().number, 13);
  EXPECT_EQ(Err().source, "Mine");
  EXPECT_EQ(Err().help_file, "vb.chm");
  EXPECT_EQ(Err().help_context, 7);
  // Clearing resets both the number and the description.
  ClearPendingError();
  EXPECT_EQ(Err().number, 0);
  EXPECT_EQ(Err().description, "");
}

}  // namespace
}  // namespace rt
