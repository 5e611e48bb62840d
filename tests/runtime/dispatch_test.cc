// Late-bound dispatch by name and by id, by-reference and missing arguments, and
// the component registry.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/com/object.h"
#include "runtime/com/registry.h"
#include "runtime/lumo/lumo.h"

namespace rt {
namespace {

// A component in the style of the suite's: Swap(a&, b&) exchanges its arguments,
// Greet(name, [greeting]) has an optional argument, Total is a property.
class Sample : public Object {
 public:
  std::string ClassName() const override { return "Sample"; }
  // Invoke, GetIdOfName and InvokeById all go through the one static DispatchTable, so name lookup
  // and id lookup reach the same entries.
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override {
    return Table().Invoke(*this, name, kind, args);
  }
  int32_t GetIdOfName(std::string_view name) const override { return Table().IdOf(name); }
  Variant InvokeById(int32_t id, CallKind kind, std::span<Variant> args) override {
    return Table().InvokeId(*this, id, kind, args);
  }
  // Public so the Total handler can read and write it through self.
  int32_t total = 0;

 private:
  // The function-local static builds the table once, on first use. Each entry is a name, an id and
  // a handler that takes the object, the call kind and the argument span.
  static const DispatchTable<Sample>& Table() {
    static const DispatchTable<Sample> table = {
        {"Swap", 1,
         [](Sample&, CallKind, std::span<Variant> a) {
           // A count outside 2..2 raises kErrWrongArgCount. Swapping the span's elements changes
           // the caller's own storage, which is how by-reference arguments come back out of
           // Invoke.
           CheckArgCount(a, 2, 2, "Sample");
           std::swap(a[0], a[1]);
           return Variant();
         }},
        {"Greet", 2,
         [](Sample&, CallKind, std::span<Variant> a) {
           CheckArgCount(a, 1, 2, "Sample");
           // Position 1 counts as absent both when the span is shorter and when it holds Missing,
           // so both calls below fall back to "hello".
           std::string greeting = HasArg(a, 1) ? a[1].ToString() : "hello";
           return Variant(greeting + " " + a[0].ToString());
         }},
        {"Total", 3,
         [](Sample& self, CallKind kind, std::span<Variant> a) {
           // A put stores a[0] as a Long; every other call kind reads the value back.
           if (kind == CallKind::kPut) {
             self.total = a[0].ToLong();
             return Variant();
           }
           return Variant(self.total);
         }},
    };
    return table;
  }
};

// Returns the number of a ComError raised by fn, or 0 if fn returns normally; other exception
// types pass through to the test.
int RaisedBy(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ComError& e) {
    return e.Number();
  }
  return 0;
}

TEST(DispatchTest, ByReferenceArgumentsComeBackThroughInvoke) {
  auto sample = std::make_shared<Sample>();
  std::vector<Variant> args = {Variant("left"), Variant(int32_t{7})};
  sample->Invoke("swap", CallKind::kMethod, args);  // names ignore letter case
  EXPECT_EQ(args[0].ToLong(), 7);
  EXPECT_EQ(args[1].ToString(), "left");

  // Call passes copies: the caller's values stay as they were.
  std::vector<Variant> kept = {Variant("a"), Variant("b")};
  // Call hands the object copies, so Swap exchanges the copies and kept stays in its original
  // order.
  Call(sample, "Swap", kept);
  EXPECT_EQ(kept[0].ToString(), "a");
}

TEST(DispatchTest, MissingOptionalArgumentsTakeTheirDefault) {
  auto sample = std::make_shared<Sample>();
  EXPECT_EQ(Call(sample, "Greet", {Variant("Li")}).ToString(), "hello Li");
  EXPECT_EQ(Call(sample, "Greet", {Variant("Li"), Variant::Missing()}).ToString(), "hello Li");
  EXPECT_EQ(Call(sample, "Greet", {Variant("Li"), Variant("hi")}).ToString(), "hi Li");
  EXPECT_TRUE(Variant::Missing().IsMissing());
  EXPECT_FALSE(Variant::Error(5).IsMissing());
  std::vector<Variant> one = {Variant("x")};
  // Asking past the end of the arguments yields Missing rather than raising.
  EXPECT_TRUE(ArgAt(one, 3).IsMissing());
}

TEST(DispatchTest, PropertiesIdsAndRefusals) {
  auto sample = std::make_shared<Sample>();
  Put(sample, "Total", Variant(int32_t{12}));
  EXPECT_EQ(Get(sample, "total").ToLong(), 12);
  // Ids are found by name regardless of letter case; an unknown name gives -1 rather than raising.
  EXPECT_EQ(sample->GetIdOfName("GREET"), 2);
  EXPECT_EQ(sample->GetIdOfName("Nope"), -1);
  std::vector<Variant> args = {Variant("Wang")};
  EXPECT_EQ(sample->InvokeById(2, CallKind::kMethod, args).ToString(), "hello Wang");
  // An unknown name and an unknown id both raise kErrNotSupported, and a null ObjectPtr raises
  // kErrObjectNotSet before any lookup.
  EXPECT_EQ(RaisedBy([&] { Call(sample, "Nope"); }), kErrNotSupported);
  EXPECT_EQ(RaisedBy([&] { sample->InvokeById(99, CallKind::kMethod, args); }), kErrNotSupported);
  EXPECT_EQ(RaisedBy([&] { Call(sample, "Swap", {Variant(int32_t{1})}); }), kErrWrongArgCount);
  EXPECT_EQ(RaisedBy([] { Call(ObjectPtr(), "Swap"); }), kErrObjectNotSet);
}

TEST(DispatchTest, LumoLookupHandsTheValueBackByReference) {
  ObjectPtr dictionary = CreateObject("Lumo.Dictionary");
  // The key is passed as an index argument of the Value put. Lookup with "fyear" then finds it, so
  // keys match regardless of letter case, and the found value is written back into args[1].
  Put(dictionary, "Value", Variant(int32_t{5}), {Variant("FYear")});
  std::vector<Variant> args = {Variant("fyear"), Variant()};
  EXPECT_TRUE(dictionary->Invoke("Lookup", CallKind::kMethod, args).ToBool());
  EXPECT_EQ(args[1].ToLong(), 5);
  std::vector<Variant> absent = {Variant("FPeriod"), Variant("untouched")};
  // A failed Lookup returns false and leaves the out argument as it was.
  EXPECT_FALSE(dictionary->Invoke("Lookup", CallKind::kMethod, absent).ToBool());
  EXPECT_EQ(absent[1].ToString(), "untouched");
  // With the key absent, this call yields its second argument, 1.
  EXPECT_EQ(Call(dictionary, "Value", {Variant("FPeriod"), Variant(int32_t{1})}).ToLong(), 1);
}

TEST(RegistryTest, CreatesByProgIdOrClassIdAndRefusesUnknownNames) {
  Registry& registry = Registry::Instance();
  // Registers a ProgID, a factory and a class-id text. CreateObject accepts either name, and
  // ProgIDs match regardless of letter case.
  registry.Register(
      "Test.Sample", [] { return std::make_shared<Sample>(); },
      "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(CreateObject("TEST.SAMPLE")->ClassName(), "Sample");
  EXPECT_EQ(CreateObject("{11111111-2222-3333-4444-555555555555}")->ClassName(), "Sample");
  EXPECT_TRUE(registry.IsRegistered("test.sample"));
  // Once unregistered, the name raises kErrCannotCreate, just as a name that was never registered
  // does.
  registry.Unregister("Test.Sample");
  EXPECT_FALSE(registry.IsRegistered("Test.Sample"));
  EXPECT_EQ(RaisedBy([] { CreateObject("Test.Sample"); }), kErrCannotCreate);
  EXPECT_EQ(RaisedBy([] { CreateObject("No.Such.Component"); }), kErrCannotCreate);
}

TEST(RegistryTest, AnOverrideStandsInForAComponentOfARegistryFile) {
  Registry& registry = Registry::Instance();
  // The default registry file maps the suite's ProgIDs to the suite plug-in.
  ASSERT_TRUE(registry.IsRegistered("ZephBase.SystemProfile"));
  // The override is keyed without regard to letter case and wins over the registry-file entry
  // until RemoveOverride.
  registry.Override("zephbase.systemprofile", [] { return std::make_shared<Sample>(); });
  EXPECT_EQ(CreateObject("ZephBase.SystemProfile")->ClassName(), "Sample");
  registry.RemoveOverride("ZephBase.SystemProfile");
  // Stays null if creation raises; the class name is checked only when an object was made.
  ObjectPtr real;
  try {
    real = CreateObject("ZephBase.SystemProfile");
  } catch (const ComError&) {
    // The plug-in may not provide it in every build; it is not the stand-in either way.
  }
  if (real) {
    EXPECT_NE(real->ClassName(), "Sample");
  }
}

}  // namespace
}  // namespace rt
