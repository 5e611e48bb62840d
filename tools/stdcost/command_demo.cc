// stdcost demo: a first look at the library for a new user.
#include "runtime/com/registry.h"
#include "src/version.h"
#include "tools/stdcost/commands.h"

namespace stdcost {
namespace {

int RunDemo(CommandContext& context, const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError("demo takes no arguments");
  std::fprintf(context.out, "stdcost %s\n", r7m::LibraryVersion());
  for (const char* progid : {"R7MStdCostPublic.CMStdCostPublic", "R7MStdCostPublic.CPeriodic"}) {
    rt::ObjectPtr component = rt::CreateObject(progid);
    std::fprintf(context.out, "hello from %s (class %s)\n", progid, component->ClassName().c_str());
  }
  return 0;
}

}  // namespace

CommandSpec DemoCommand() {
  return {"demo", "", "walk through the library on an embedded account set", RunDemo};
}

}  // namespace stdcost
