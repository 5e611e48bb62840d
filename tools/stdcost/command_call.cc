// stdcost call PROGID METHOD [ARG...]: a late-bound call of any registered
// component, arguments and results as JSON (json_values.h).
#include <vector>

#include "runtime/com/registry.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"

namespace stdcost {
namespace {

int RunCall(CommandContext& context, const std::vector<std::string>& args) {
  if (args.size() < 2) throw UsageError("call needs PROGID METHOD [ARG...]");
  const std::string& progid = args[0];
  const std::string& method = args[1];
  // Every argument is read before anything is created, so a usage error has no
  // effect at all.
  std::optional<std::string> dsn = context.Dsn();
  std::vector<rt::Variant> values;
  for (size_t i = 2; i < args.size(); ++i) values.push_back(ArgumentFromText(args[i], dsn));

  // The call always answers in JSON: a script reads the error object as it reads a
  // result.
  try {
    rt::ObjectPtr component = rt::CreateObject(progid);
    rt::Variant result = component->Invoke(method, rt::CallKind::kMethod, values);
    std::fprintf(context.out, "%s\n", CallResultToJson(result, values).c_str());
    return 0;
  } catch (...) {
    std::fprintf(context.out, "%s\n", ErrorToJson(rt::CurrentAsComError()).c_str());
    return 1;
  }
}

}  // namespace

CommandSpec CallCommand() {
  return {"call", "PROGID METHOD [ARG...]",
          "call METHOD of a new PROGID late bound; each ARG is JSON or @dsn; prints "
          "{\"result\": ..., \"byref\": [...]} or {\"error\": {...}}",
          RunCall};
}

}  // namespace stdcost
