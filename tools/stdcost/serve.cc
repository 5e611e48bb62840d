// stdcost serve --config FILE [--listen ADDR:PORT] | --hash-token: the two public
// classes as a network service (JSON-RPC 2.0 over HTTP or HTTPS), with the requisition
// report and the server's health and metrics beside them.
//
// Connection threads (cpp-httplib's task queue, `connections` of them) read requests,
// run their calls and write the answers. At most `workers` calls run at once, each a
// host transaction of its own on the thread that read its request: a call takes one
// of the `workers` slots only once its body is read whole and checked, and gives it
// back before its answer is written, so a slow or hostile client holds a connection
// thread for at most its time-outs and never a slot. Requests wait for a slot in a
// bounded queue; when it is full the answer is 503 with Retry-After. The call runs on
// the thread that read it, not handed to another: a hand-over and back costs two
// thread switches a call, about as much as a small call's own work.
#include <httplib.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/data/ado.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/html_report.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/requisition.h"
#include "tools/stdcost/serve_config.h"
#include "tools/stdcost/serve_metrics.h"
#include "tools/stdcost/serve_rpc.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace serve {
namespace {

using Clock = std::chrono::steady_clock;

// ---- the log: one JSON line per request on stderr ----------------------------------

std::mutex log_mutex;

// "2026-12-14T04:10:02.133Z". The date and time to the second are written once a
// second per thread; a line a call must cost little beside a small call.
std::string UtcNow() {
  struct Second {
    std::time_t seconds = -1;
    char text[24] = {};  // "2026-12-14T04:10:02."
  };
  thread_local Second last;
  auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  if (ms < 0) ms += 1000;
  if (seconds != last.seconds) {
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    std::snprintf(last.text, sizeof last.text, "%04d-%02d-%02dT%02d:%02d:%02d.", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    last.seconds = seconds;
  }
  std::string text = last.text;
  text += static_cast<char>('0' + ms / 100);
  text += static_cast<char>('0' + ms / 10 % 10);
  text += static_cast<char>('0' + ms % 10);
  text += 'Z';
  return text;
}

void WriteLogLine(std::string line) {
  line += '\n';
  std::lock_guard<std::mutex> lock(log_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Only fixed names, the account name of the configuration, the configured user
// name and numbers reach the log: never a token, a dsn or a request's text.
void LogRequest(const std::string& method, const std::string& account, const std::string& user,
                const std::string& outcome, double ms) {
  char number[32];
  std::snprintf(number, sizeof number, "%.3f", ms);
  std::string line;
  line.reserve(160);
  line += "{\"time\": \"";
  line += UtcNow();
  line += "\", \"method\": ";
  line += JsonString(method);
  line += ", \"account\": ";
  line += JsonString(account);
  line += ", \"user\": ";
  line += JsonString(user);
  line += ", \"outcome\": ";
  line += JsonString(outcome);
  line += ", \"ms\": ";
  line += number;
  line += '}';
  WriteLogLine(std::move(line));
}

void LogEvent(const std::string& event, const std::string& detail = "") {
  WriteLogLine("{\"time\": \"" + UtcNow() + "\", \"event\": " + JsonString(event) +
               (detail.empty() ? "" : ", \"detail\": " + JsonString(detail)) + "}");
}

// ---- the call slots ---------------------------------------------------------------

// At most `slots` calls run at once, each on the connection thread that read its
// request; at most `queue` requests wait for a slot, in the order they came.
class CallSlots {
 public:
  CallSlots(int slots, int queue, Metrics* metrics)
      : slots_(slots), queue_(queue), metrics_(metrics) {}

  // Takes a slot, waiting for one while every slot is taken; false when `queue`
  // requests wait already.
  bool Acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (running_ < slots_ && waiting_ == 0) {
      ++running_;
      return true;
    }
    if (waiting_ >= queue_) return false;
    const uint64_t ticket = next_ticket_++;
    metrics_->waiting = ++waiting_;
    freed_.wait(lock, [&] { return running_ < slots_ && ticket == serving_; });
    ++serving_;
    metrics_->waiting = --waiting_;
    ++running_;
    // The next in line may find a slot too.
    lock.unlock();
    freed_.notify_all();
    return true;
  }

  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
    }
    freed_.notify_all();
  }

 private:
  const int slots_;
  const int queue_;
  Metrics* metrics_;
  std::mutex mutex_;
  std::condition_variable freed_;
  int running_ = 0;                         // slots taken
  int waiting_ = 0;                         // requests waiting for a slot
  uint64_t next_ticket_ = 0, serving_ = 0;  // the queue's order
};

// ---- the connection threads --------------------------------------------------------

// Set on a thread that answers every request of its connection with 503: the
// connections that find every connection thread busy and the backlog full.
thread_local bool t_refusing = false;

// cpp-httplib's task queue with bounds: `threads` connection threads and at most
// `backlog` connections waiting for one. A connection beyond that goes to one
// refusing thread (its own bounded backlog), which answers 503; past that too, the
// accepting thread answers it itself, which slows accepting, as it should.
class ConnectionQueue : public httplib::TaskQueue {
 public:
  ConnectionQueue(int threads, int backlog) : capacity_(threads + backlog) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(&tasks_, false); });
    refuser_ = std::thread([this] { Work(&refused_, true); });
  }

  void enqueue(std::function<void()> fn) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counted by the connections taken, not by the threads found waiting: a thread
    // that has not reached its wait yet (just started, or between two connections)
    // leaves no room for one more.
    if (tasks_.size() + static_cast<size_t>(busy_) < static_cast<size_t>(capacity_)) {
      tasks_.push_back(std::move(fn));
    } else if (refused_.size() < static_cast<size_t>(capacity_ - static_cast<int>(threads_.size()))) {
      refused_.push_back(std::move(fn));
    } else {
      lock.unlock();
      t_refusing = true;
      fn();
      t_refusing = false;
      return;
    }
    lock.unlock();
    wake_.notify_all();
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    refuser_.join();
  }

 private:
  void Work(std::deque<std::function<void()>>* tasks, bool refusing) {
    t_refusing = refusing;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !tasks->empty(); });
      if (tasks->empty()) return;
      std::function<void()> fn = std::move(tasks->front());
      tasks->pop_front();
      if (!refusing) ++busy_;
      lock.unlock();
      fn();
      lock.lock();
      if (!refusing) --busy_;
    }
  }

  const int capacity_;  // connection threads and waiting connections
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_, refused_;
  std::vector<std::thread> threads_;
  std::thread refuser_;
  int busy_ = 0;  // connections a connection thread is serving
  bool stopping_ = false;
};

// ---- the service -------------------------------------------------------------------

// What the logger of the current request needs to know, set by the handlers of the
// connection thread that answers it.
struct RequestNote {
  Clock::time_point start;
  std::string account, user;
  bool logged = false;  // the calls were logged one by one
};
thread_local RequestNote t_note;

constexpr char kJson[] = "application/json";

class Service {
 public:
  explicit Service(Config config);

  void Install(httplib::Server& server);

 private:
  // The user of the bearer token, or nullptr after answering 401.
  const User* Authorise(const httplib::Request& req, httplib::Response& res);
  // The account named by the path that `user` may reach, or nullptr after answering 404.
  const std::string* Account(const std::string& name, const User& user, httplib::Response& res);
  // Runs `job` in a call slot, waiting for one; false after answering 503 when the
  // queue for them is full.
  bool InSlot(httplib::Response& res, const std::function<void()>& job);
  // The context of a call by `user` on account set `name` (its `dsn`).
  std::string Context(const std::string& name, const std::string& dsn, const User& user) const;
  void Busy(httplib::Response& res);

  void Rpc(const httplib::Request& req, httplib::Response& res);
  void Requisitions(const httplib::Request& req, httplib::Response& res);
  void Requisition(const httplib::Request& req, httplib::Response& res, bool html);
  void Health(httplib::Response& res);

  const Config config_;
  Metrics metrics_;
  CallSlots slots_;
  // Each user's context on each account set, made once: (account, user) -> context.
  std::map<std::pair<std::string, const User*>, std::string> contexts_;
};

Service::Service(Config config)
    : config_(std::move(config)),
      metrics_(config_.limits.workers),
      slots_(config_.limits.workers, config_.limits.queue, &metrics_) {
  for (const auto& [name, dsn] : config_.accounts) {
    for (const User& user : config_.users) {
      try {
        contexts_[{name, &user}] = CallContext(dsn, user);
      } catch (const std::exception&) {
        // Made, and refused, at each call instead.
      }
    }
  }
}

std::string Service::Context(const std::string& name, const std::string& dsn,
                             const User& user) const {
  auto it = contexts_.find({name, &user});
  return it != contexts_.end() ? it->second : CallContext(dsn, user);
}

void JsonAnswer(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, kJson);
}

const User* Service::Authorise(const httplib::Request& req, httplib::Response& res) {
  const std::string header = req.get_header_value("Authorization");
  // The scheme's name is matched without regard to case, as HTTP has it.
  const User* user = nullptr;
  if (header.size() > 7 && rt::SameText(std::string_view(header).substr(0, 7), "Bearer ")) {
    user = Authenticate(config_, header.substr(7));
  }
  if (user == nullptr) {
    res.set_header("WWW-Authenticate", "Bearer");
    JsonAnswer(res, 401, ErrorResponse(-32001, "Unauthorized: a valid bearer token is needed"));
    return nullptr;
  }
  t_note.user = user->name;
  return user;
}

const std::string* Service::Account(const std::string& name, const User& user,
                                    httplib::Response& res) {
  auto it = config_.accounts.find(name);
  // One answer for an account set that does not exist and one the user may not
  // reach: a user learns nothing of the others.
  if (it == config_.accounts.end() || !user.Reaches(name)) {
    JsonAnswer(res, 404, ErrorResponse(-32004, "No such account set"));
    return nullptr;
  }
  t_note.account = name;
  return &it->second;
}

void Service::Busy(httplib::Response& res) {
  res.set_header("Retry-After", std::to_string(config_.limits.retry_after_seconds));
  JsonAnswer(res, 503, ErrorResponse(-32005, "Server busy: every worker is taken; try again"));
}

bool Service::InSlot(httplib::Response& res, const std::function<void()>& job) {
  if (!slots_.Acquire()) {
    Busy(res);
    return false;
  }
  struct Taken {
    Service* service;
    ~Taken() {
      --service->metrics_.in_flight;
      service->slots_.Release();
    }
  };
  ++metrics_.in_flight;
  Taken taken{this};
  job();
  return true;
}

void Service::Rpc(const httplib::Request& req, httplib::Response& res) {
  const User* user = Authorise(req, res);
  if (user == nullptr) return;
  const std::string* dsn = Account(req.matches[1], *user, res);
  if (dsn == nullptr) return;
  PreparedRequest request = PrepareRequest(req.body, *user, config_.limits);
  const std::string context = Context(t_note.account, *dsn, *user);
  std::string body;
  if (request.NeedsWorker()) {
    if (!InSlot(res, [&] { body = RunRequest(request, context); })) return;
  } else {
    body = RunRequest(request, context);
  }
  for (const PreparedRequest::Call& call : request.calls) {
    metrics_.Record(call.record.method, call.record.outcome, call.record.ms);
    LogRequest(call.record.method, t_note.account, t_note.user, call.record.outcome,
               call.record.ms);
  }
  t_note.logged = true;
  if (body.empty()) {
    res.status = 204;
  } else {
    JsonAnswer(res, 200, body);
  }
}

void Service::Requisitions(const httplib::Request& req, httplib::Response& res) {
  const User* user = Authorise(req, res);
  if (user == nullptr) return;
  const std::string* dsn = Account(req.matches[1], *user, res);
  if (dsn == nullptr) return;
  std::string body;
  int status = 200;
  if (!InSlot(res, [&] {
        try {
          auto rows = Query(ConnectionTextOf(*dsn),
                            "SELECT FID,FBillNo,FStatus,FReQustDate,FCostType "
                            "FROM StdCost_EffectRequisition ORDER BY FID");
          body = "[";
          bool first = true;
          while (rows && rows->State() == rt::data::kStateOpen && !rows->IsEOF()) {
            auto text = [&](const char* field) {
              rt::Variant v = rows->FieldValue(rt::Variant(field));
              return v.IsNull() || v.IsEmpty() ? std::string() : DisplayText(v);
            };
            std::string date = text("FReQustDate").substr(0, 10);
            body += std::string(first ? "" : ", ") + "{\"interId\": " + text("FID") +
                    ", \"billNo\": " + JsonString(text("FBillNo")) +
                    ", \"status\": " + (text("FStatus").empty() ? "null" : text("FStatus")) +
                    ", \"requestDate\": " + JsonString(date) + ", \"costTypeId\": " +
                    (text("FCostType").empty() ? "null" : text("FCostType")) + "}";
            first = false;
            rows->MoveNext();
          }
          body += "]";
        } catch (const rt::ComError& e) {
          status = 500;
          body = ErrorToJson(e);
        }
      })) {
    return;
  }
  JsonAnswer(res, status, body);
}

void Service::Requisition(const httplib::Request& req, httplib::Response& res, bool html) {
  const User* user = Authorise(req, res);
  if (user == nullptr) return;
  const std::string account = req.matches[1];
  const std::string* dsn = Account(account, *user, res);
  if (dsn == nullptr) return;
  const std::string digits = req.matches[2];
  if (digits.size() > 9) {
    JsonAnswer(res, 404, ErrorResponse(-32004, "No such requisition"));
    return;
  }
  const int32_t id = std::stoi(digits);
  std::optional<stdcost::Requisition> requisition;
  std::string failure;
  if (!InSlot(res, [&] {
        try {
          requisition = ReadRequisition(ConnectionTextOf(*dsn), id);
        } catch (const rt::ComError& e) {
          failure = ErrorToJson(e);
        }
      })) {
    return;
  }
  if (!failure.empty()) {
    JsonAnswer(res, 500, failure);
  } else if (!requisition) {
    JsonAnswer(res, 404, ErrorResponse(-32004, "No such requisition"));
  } else if (html) {
    res.set_content(RequisitionHtml(*requisition, account), "text/html; charset=utf-8");
  } else {
    JsonAnswer(res, 200, RequisitionJson(*requisition));
  }
}

void Service::Health(httplib::Response& res) {
  // Each account set's database answering a query: what a load balancer needs to
  // know. No error text: it could name a server or a file.
  bool all = true;
  std::string accounts;
  for (const auto& [name, dsn] : config_.accounts) {
    bool up = false;
    try {
      up = !QueryValue(ConnectionTextOf(dsn), "SELECT 1").IsEmpty();
    } catch (...) {
      up = false;
    }
    all = all && up;
    accounts += std::string(accounts.empty() ? "" : ", ") + JsonString(name) + ": " +
                (up ? "\"ok\"" : "\"unreachable\"");
  }
  JsonAnswer(res, all ? 200 : 503,
             std::string("{\"status\": ") + (all ? "\"ok\"" : "\"degraded\"") +
                 ", \"accounts\": {" + accounts + "}}");
}

void Service::Install(httplib::Server& server) {
  server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response& res) {
    t_note = RequestNote{};
    t_note.start = Clock::now();
    if (!t_refusing) return httplib::Server::HandlerResponse::Unhandled;
    res.set_header("Connection", "close");
    Busy(res);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Post(R"(/v1/accounts/([^/]+)/rpc)",
              [this](const httplib::Request& req, httplib::Response& res) { Rpc(req, res); });
  server.Get(
      R"(/v1/accounts/([^/]+)/requisitions)",
      [this](const httplib::Request& req, httplib::Response& res) { Requisitions(req, res); });
  server.Get(R"(/v1/accounts/([^/]+)/requisitions/([0-9]+))",
             [this](const httplib::Request& req, httplib::Response& res) {
               Requisition(req, res, false);
             });
  server.Get(
      R"(/v1/accounts/([^/]+)/requisitions/([0-9]+)\.html)",
      [this](const httplib::Request& req, httplib::Response& res) { Requisition(req, res, true); });
  server.Get("/health", [this](const httplib::Request&, httplib::Response& res) { Health(res); });
  server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(metrics_.Text(), "text/plain; version=0.0.4; charset=utf-8");
  });
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A request that could not be read whole leaves the connection in no state to
        // read another: it ends here, and its thread is free at once.
        if (res.status == 400 || res.status == 408 || res.status == 413) {
          res.set_header("Connection", "close");
        }
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const char* what = res.status == 413   ? "Payload Too Large"
                           : res.status == 404 ? "Not Found"
                           : res.status == 405 ? "Method Not Allowed"
                                               : "Bad Request";
        JsonAnswer(res, res.status, ErrorResponse(-32600, what));
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        JsonAnswer(res, 500, ErrorResponse(-32603, "Internal error"));
      });
  server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (t_note.logged) {
      t_note = RequestNote{};
      return;
    }
    if (res.status >= 400) metrics_.RecordHttp(res.status);
    double ms =
        t_note.start == Clock::time_point()
            ? 0
            : std::chrono::duration<double, std::milli>(Clock::now() - t_note.start).count();
    std::string path = req.path.substr(0, 200);
    LogRequest(req.method + " " + path, t_note.account, t_note.user, std::to_string(res.status),
               ms);
    t_note = RequestNote{};
  });
  const Limits& limits = config_.limits;
  server.set_payload_max_length(limits.max_body_bytes);
  // An answer is one small write: Nagle's algorithm would hold it for the client's
  // delayed acknowledgement, some 40 ms a call.
  server.set_tcp_nodelay(true);
  server.set_read_timeout(limits.read_timeout_ms / 1000, (limits.read_timeout_ms % 1000) * 1000);
  server.set_write_timeout(limits.write_timeout_ms / 1000, (limits.write_timeout_ms % 1000) * 1000);
  server.set_keep_alive_timeout(limits.keep_alive_seconds);
  server.set_keep_alive_max_count(limits.keep_alive_max_requests);
  server.new_task_queue = [limits] {
    return new ConnectionQueue(limits.connections, limits.connections);
  };
}

// ---- the command ---------------------------------------------------------------------

int HashToken(CommandContext& context) {
  std::string token((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  if (token.empty()) throw UsageError("serve --hash-token reads the token on standard input");
  std::fprintf(context.out, "%s\n", Hex(Sha256(token)).c_str());
  return 0;
}

struct ServeArgs {
  std::optional<std::string> config, listen;
  bool hash_token = false;
};

ServeArgs ParseArgs(const std::vector<std::string>& args) {
  ServeArgs parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const char* name, std::optional<std::string>* into) {
      const std::string prefix = std::string(name) + "=";
      std::string text;
      if (arg == name) {
        if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs a value");
        text = args[++i];
      } else if (arg.compare(0, prefix.size(), prefix) == 0) {
        text = arg.substr(prefix.size());
      } else {
        return false;
      }
      if (*into) throw UsageError(std::string(name) + " given twice");
      *into = text;
      return true;
    };
    if (arg == "--hash-token") {
      parsed.hash_token = true;
    } else if (!value("--config", &parsed.config) && !value("--listen", &parsed.listen)) {
      throw UsageError("serve does not know '" + arg +
                       "' (serve --config FILE [--listen ADDR:PORT])");
    }
  }
  if (parsed.hash_token && (parsed.config || parsed.listen)) {
    throw UsageError("serve --hash-token takes nothing else");
  }
  if (!parsed.hash_token && !parsed.config) throw UsageError("serve needs --config FILE");
  return parsed;
}

int RunServe(CommandContext& context, const std::vector<std::string>& args) {
  ServeArgs parsed = ParseArgs(args);
  if (parsed.hash_token) return HashToken(context);

  Config config;
  try {
    config = LoadConfig(*parsed.config);
    if (parsed.listen) ParseListen(*parsed.listen, &config.host, &config.port);
  } catch (const ConfigError& e) {
    std::fprintf(stderr, "stdcost serve: %s\n", e.what());
    return 2;
  }
  const bool tls = config.tls_cert.has_value();
  if (!tls && !IsLoopback(config.host) && !config.allow_plain_http_beyond_loopback) {
    std::fprintf(stderr,
                 "stdcost serve: %s is beyond the loopback and the configuration has no \"tls\": "
                 "tokens would cross the network in clear. Give \"tls\" {\"cert\", \"key\"}, or "
                 "set \"allow_plain_http_beyond_loopback\": true when a proxy in front speaks "
                 "TLS.\n",
                 config.host.c_str());
    return 2;
  }

  // SIGTERM and SIGINT are taken by one thread with sigwait, so the stop runs as
  // ordinary code; every thread made from here on inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<httplib::Server> server;
  if (tls) {
    server =
        std::make_unique<httplib::SSLServer>(config.tls_cert->c_str(), config.tls_key->c_str());
    if (!server->is_valid()) {
      std::fprintf(stderr, "stdcost serve: cannot load the TLS certificate %s or its key\n",
                   config.tls_cert->c_str());
      return 2;
    }
  } else {
    server = std::make_unique<httplib::Server>();
  }
  const std::string host = config.host;
  int port = config.port;
  const int drain_seconds = config.limits.drain_seconds;
  Service service(std::move(config));
  service.Install(*server);
  // SO_REUSEADDR lets a restarted server listen at once; no SO_REUSEPORT (cpp-httplib's
  // default), so that a second server started on a port already taken fails instead of
  // sharing its connections.
  int listener = -1;
  server->set_socket_options([&listener](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listener = sock;
  });
  if (port == 0) {
    port = server->bind_to_any_port(host);
  } else if (!server->bind_to_port(host, port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "stdcost serve: cannot listen on %s:%d\n", host.c_str(), config.port);
    return 1;
  }
  // cpp-httplib as built listens with a backlog of 5. When more clients connect at
  // once, the kernel drops the last step of the handshakes beyond it while the clients
  // take their connections as made and send: such a connection stalls, and some end
  // unanswered under their first request (16 clients connecting at once lost one first
  // request in ten). Listening again with a long backlog lets the accepting thread take
  // them all; the connection queue's bounds and its 503 decide what is served.
  if (listener >= 0) ::listen(listener, SOMAXCONN);

  std::mutex drain_mutex;
  std::condition_variable drained;
  bool done = false;
  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    {
      std::lock_guard<std::mutex> lock(drain_mutex);
      if (done) return;
    }
    LogEvent("draining", signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
    server->stop();
    std::unique_lock<std::mutex> lock(drain_mutex);
    if (!drained.wait_for(lock, std::chrono::seconds(drain_seconds), [&] { return done; })) {
      // What is still running never commits: the database rolls it back when the
      // process ends.
      LogEvent("drain deadline passed", "calls still running are abandoned, rolled back");
      std::fflush(stderr);
      _exit(1);
    }
  });

  const std::string address = (tls ? "https://" : "http://") +
                              (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                              ":" + std::to_string(port);
  std::fprintf(context.out, "stdcost serve: listening on %s\n", address.c_str());
  std::fflush(context.out);
  LogEvent("listening", address);
  server->listen_after_bind();
  // Every connection thread has ended: the calls they ran are done.
  {
    std::lock_guard<std::mutex> lock(drain_mutex);
    done = true;
  }
  drained.notify_all();
  // A stop that came from elsewhere than a signal leaves the stopper waiting.
  if (stopper.joinable()) {
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  LogEvent("stopped");
  return 0;
}

}  // namespace
}  // namespace serve

CommandSpec ServeCommand() {
  return {
      "serve", "--config FILE [--listen ADDR:PORT] | --hash-token",
      N_("the public classes as a JSON-RPC 2.0 service over HTTP(S), with the requisition "
         "report, /health and /metrics"),
      serve::RunServe,
      N_("--config FILE     the server's configuration (JSON, readable by its owner only):\n"
         "                  listen, tls {cert, key}, accounts {NAME: {dsn}}, users [{token_sha256,\n"
         "                  name, id, role read|write, lang}], limits {...}; see the user guide\n"
         "--listen A:P      listen there instead of the file's \"listen\" (port 0: any free port)\n"
         "--hash-token      read a token on standard input and print its SHA-256 (token_sha256)\n\n"
         "Endpoints: POST /v1/accounts/NAME/rpc (JSON-RPC 2.0, Authorization: Bearer TOKEN),\n"
         "GET /v1/accounts/NAME/requisitions[/ID[.html]], GET /health, GET /metrics.\n"
         "One JSON line per request on stderr. SIGTERM: stop accepting, finish the calls in\n"
         "flight (limits.drain_seconds), exit 0.\n")};
}

}  // namespace stdcost
