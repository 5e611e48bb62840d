// JSON-RPC 2.0 over the two public classes, as `stdcost serve` answers
// POST /v1/accounts/NAME/rpc.
//
// Methods are "CMStdCostPublic.MEMBER" and "CPeriodic.MEMBER" of the classes'
// interfaces and nothing else. Parameters are positional, in the JSON forms of
// `stdcost call` (json_values.h); the first is always the context, written "@dsn" and
// filled by the server. A text anywhere in the parameters that reads like a
// connection or context string is refused, so a caller can never point the library
// at another database. Each call runs as one host transaction on the calling thread.
//
// Error codes: -32700 not JSON, -32600 not a valid request (or a batch empty or too
// large, or values nested deeper than 66 levels), -32601 no such method, -32602 parameters of the
// wrong number, type or form (a connection string among them), -32003 the user's role may not call
// a member that writes, -32000 an error raised by the call (data: number, source, description,
// helpFile, helpContext), -32603 a fault of the server itself. The server's HTTP
// refusals carry -32001 (401, no valid token), -32004 (404, no such account set or
// requisition) and -32005 (503, busy).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/stdcost/serve_config.h"

namespace stdcost::serve {

// One member that can be called.
struct MethodEntry;

// What became of one call, for the log and the metrics. `method` is a known
// method's name or "other" (a caller's text never becomes a label).
struct CallRecord {
  std::string method;
  std::string outcome;  // ok, error, invalid, unknown-method, forbidden
  double ms = 0;
};

// A request body read and checked, nothing run yet. Cheap: no database.
struct PreparedRequest {
  struct Call {
    bool respond = true;        // false for a notification
    nlohmann::ordered_json id;  // null when it could not be read
    const MethodEntry* method = nullptr;
    nlohmann::ordered_json params;
    std::string error;   // a ready error member ("{...}"), empty when the call may run
    std::string result;  // the result member once the call has run
    CallRecord record;
  };
  bool batch = false;
  std::vector<Call> calls;

  // True when some call still has to run (on a worker).
  bool NeedsWorker() const;
};

// Reads `body` for `user`. Never raises.
PreparedRequest PrepareRequest(const std::string& body, const User& user, const Limits& limits);

// Runs every call that may run, in order, each its own transaction with `context`
// as its "@dsn", and gives the response body ("" when nothing is to be answered).
// Fills each call's record.
std::string RunRequest(PreparedRequest& request, const std::string& context);

// The names of every callable method with whether it writes, for documentation and
// the metrics.
std::vector<std::pair<std::string, bool>> MethodNames();

// The JSON-RPC error member {"code": N, "message": "..."} for the server's own
// refusals (busy, not authorised).
std::string ErrorMember(int code, const std::string& message);
// A whole response {"jsonrpc": "2.0", "error": ERROR, "id": null}.
std::string ErrorResponse(int code, const std::string& message);

}  // namespace stdcost::serve
