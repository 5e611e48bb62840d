/*
 * Turns T-SQL batch text into engine SQL once and then runs it against a backend. Prepared batches
 * are kept in a process-wide LRU cache keyed by engine name and text. PrepareBatch parses the text
 * and stores each statement's engine texts in a PreparedBatch, keyed by the statement's address.
 * Long texts are parsed statement by statement, and repeated single-row literal inserts reuse one
 * translation. The Interpreter walks the statement trees with a Frame holding variables, markers
 * and the return value, sending SQL through RunSql, which binds parameters and rewrites temp-table
 * and store marks. Its state (rowcount_, nesting, transaction depth, outcome_) is shared by nested
 * EXEC calls and is reset by RunBatch and CallProcedure.
 */
#include "runtime/tsql/interpreter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/tsql/parser.h"
#include "runtime/tsql/values.h"

namespace rt::tsql {
namespace {

// Most prepared batches the cache holds; once it is exceeded, the least recently used entry is
// dropped.
constexpr size_t kCacheCapacity = 256;
// Batches from this size on are parsed and translated statement by statement.
constexpr size_t kStreamFrom = 32 * 1024;
// Batches from this size on are not kept in the cache.
constexpr size_t kNoCacheFrom = 256 * 1024;
// How much of a run of data statements goes to the backend in one piece.
constexpr size_t kRunTogetherCount = 1000;
constexpr size_t kRunTogetherBytes = 512 * 1024;
// Deepest procedure nesting; RunProcedure refuses a call once nesting_ has reached it, matching
// the limit of 32 in its error text.
constexpr int kMaxNesting = 32;

}  // namespace

// A statement's engine texts, made once when the batch is prepared.
struct Translation {
  std::vector<SqlText> statements;  // data and definition statements
  SqlText query;                    // SELECT INTO's query, assignments' query, condition, value
  std::vector<SqlText> values;      // DECLARE initial values, EXEC and RAISERROR arguments
  std::vector<SqlType> item_types;  // static types of the select list
  std::vector<bool> item_identity;  // IDENTITY() items
  std::vector<bool> item_star;      // "*" items
  VariableTypes vars;               // the scope the statement was translated in
};

// Owns a parsed batch plus the translations of its statements. Translations are keyed by statement
// address, so the trees in `batch` must outlive every lookup. Once built, it is shared read-only
// through shared_ptr<const>.
class PreparedBatch {
 public:
  // A top-level statement of a long batch: its syntax tree, or, for a data statement
  // that needs no variable, only its engine texts (the tree is dropped once
  // translated, so a batch of thousands of inserts holds little more than its SQL).
  struct TopEntry {
    // Null when the entry is a flattened data statement whose engine texts are in `flat`.
    const Stmt* stmt = nullptr;
    std::vector<SqlText> flat;
  };
  std::unique_ptr<Batch> batch;
  bool streamed = false;  // `top` lists the top-level statements in order
  std::vector<TopEntry> top;
  // Keys are nodes inside `batch`, including statements nested in blocks, branches and procedure
  // bodies.
  std::unordered_map<const Stmt*, Translation> translations;
  std::unordered_map<const Stmt*, VariableTypes> scopes;  // CREATE PROCEDURE bodies
  // The text names @@ROWCOUNT: the SELECTs whose rows nobody reads are still counted.
  bool reads_rowcount = false;

  // Looking up a statement that the Translator never visited raises error 102 rather than
  // returning an empty translation.
  const Translation& Of(const Stmt& s) const {
    auto it = translations.find(&s);
    if (it == translations.end()) throw ComError(102, "T-SQL", "Statement was not translated.");
    return it->second;
  }
};

namespace {

// Literals and user variables are worked out in process by Evaluate without a trip to the engine.
// @@ names are not frame variables, so they go to the engine, where ParamsOf supplies their
// values.
bool IsSimple(const Expr& e) {
  return IsLiteral(e) || (e.kind == ExprKind::kVariable && e.text.rfind("@@", 0) != 0);
}

// Variables declared anywhere in a list of statements (T-SQL scopes them to the
// batch or the procedure, not to blocks).
void CollectDeclarations(const std::vector<StmtPtr>& list, VariableTypes* vars);

// Recurses only into IF/WHILE branches and blocks. A DECLARE later in the text still counts for
// earlier statements, and a second DECLARE of a name overwrites its type. CREATE PROCEDURE bodies
// are not entered; they get their own scope in the Translator.
void CollectDeclarations(const Stmt& s, VariableTypes* vars) {
  switch (s.kind) {
    case StmtKind::kDeclare:
      for (const auto& v : s.vars) (*vars)[Lower(v.name)] = v.type;
      break;
    case StmtKind::kIf:
    case StmtKind::kWhile:
      if (s.then_branch) CollectDeclarations(*s.then_branch, vars);
      if (s.else_branch) CollectDeclarations(*s.else_branch, vars);
      break;
    case StmtKind::kBlock:
      CollectDeclarations(s.body, vars);
      break;
    default:
      break;
  }
}

void CollectDeclarations(const std::vector<StmtPtr>& list, VariableTypes* vars) {
  for (const auto& s : list) CollectDeclarations(*s, vars);
}

// Walks a statement tree and stores a Translation for every statement it visits, nested ones
// included, using the Generator for the engine text. Undeclared assignment targets, INTO outside
// the first core, and OUTPUT on a non-variable are reported here as ComError, before anything
// runs.
class Translator {
 public:
  Translator(PreparedBatch& prepared, Generator& generator) : p_(prepared), g_(generator) {}

  void List(const std::vector<StmtPtr>& list, const VariableTypes& vars) {
    for (const auto& s : list) One(*s, vars);
  }

  // The scope is copied into each translation, so t.vars shows exactly what the statement was
  // translated against.
  void One(const Stmt& s, const VariableTypes& vars) {
    Translation t;
    t.vars = vars;
    switch (s.kind) {
      case StmtKind::kSelect: {
        // Only the first core may carry INTO or variable assignments; the later cores
        // (set-operation parts) are checked below for INTO.
        const SelectCore& core = s.select->cores[0];
        bool assigns = false;
        for (const auto& item : core.items) assigns |= !item.assign_var.empty();
        for (const auto& item : core.items) {
          t.item_types.push_back(g_.StaticType(*item.expr, vars));
          t.item_identity.push_back(item.expr->kind == ExprKind::kIdentity);
          t.item_star.push_back(item.expr->kind == ExprKind::kStar);
          // The scope was collected from the whole batch or procedure beforehand, so it does not
          // matter where the DECLARE stands in the text.
          if (!item.assign_var.empty() && !vars.count(Lower(item.assign_var))) {
            throw ComError(137, "T-SQL",
                           "Must declare the scalar variable \"" + item.assign_var + "\".");
          }
        }
        for (size_t i = 1; i < s.select->cores.size(); ++i) {
          if (!s.select->cores[i].into.empty()) {
            throw ComError(102, "T-SQL", "Incorrect syntax near 'INTO'.");
          }
        }
        // SELECT INTO and SELECT @v = ... get a query text, run by SelectInto or by Run's
        // assignment branch. A plain SELECT gets statements[0], which Run sends to fetch rows.
        if (!core.into.empty() || assigns) {
          t.query = g_.Query(*s.select, vars, true);
        } else {
          t.statements = g_.Statement(s, vars);
        }
        break;
      }
      case StmtKind::kInsert:
      case StmtKind::kUpdate:
      case StmtKind::kDelete:
      case StmtKind::kCreateTable:
      case StmtKind::kCreateView:
      case StmtKind::kAlterTableAdd:
      case StmtKind::kDropTable:
      case StmtKind::kDropView:
      case StmtKind::kCreateIndex:
      case StmtKind::kDropIndex:
      case StmtKind::kTruncate:
        t.statements = g_.Statement(s, vars);
        break;
      case StmtKind::kDeclare:
        for (const auto& v : s.vars) {
          // One entry per variable, so t.values[i] lines up with s.vars[i] in Run. An empty
          // SqlText tells Evaluate to compute a simple value in process.
          t.values.push_back(v.init && !IsSimple(*v.init) ? g_.Scalar(*v.init, vars) : SqlText());
        }
        break;
      case StmtKind::kSetVar:
        if (!vars.count(Lower(s.var))) {
          throw ComError(137, "T-SQL", "Must declare the scalar variable \"" + s.var + "\".");
        }
        if (!IsSimple(*s.value)) t.query = g_.Scalar(*s.value, vars);
        break;
      case StmtKind::kIf:
      case StmtKind::kWhile:
        // Test reads this condition's first cell as an integer truth value.
        t.query = g_.Condition(*s.condition, vars);
        // The branches get translation entries of their own, keyed by their own addresses.
        if (s.then_branch) One(*s.then_branch, vars);
        if (s.else_branch) One(*s.else_branch, vars);
        break;
      case StmtKind::kBlock:
        List(s.body, vars);
        break;
      case StmtKind::kReturn:
      case StmtKind::kPrint:
      case StmtKind::kExecText:
        if (s.value && !IsSimple(*s.value)) t.query = g_.Scalar(*s.value, vars);
        break;
      case StmtKind::kExec:
      case StmtKind::kRaise:
      case StmtKind::kThrow:
        for (const auto& a : s.args) {
          // One entry per argument, even one without a value, so t.values[i] matches stmt.args[i]
          // in Exec, THROW and RAISERROR.
          t.values.push_back(a.value && !IsSimple(*a.value) ? g_.Scalar(*a.value, vars)
                                                            : SqlText());
          // An OUTPUT argument must be a plain variable, because Exec writes the output back by
          // that variable's name.
          if (a.output && (!a.value || a.value->kind != ExprKind::kVariable)) {
            throw ComError(102, "T-SQL", "Incorrect syntax near 'OUTPUT'.");
          }
        }
        if (!s.return_var.empty() && !vars.count(Lower(s.return_var))) {
          throw ComError(137, "T-SQL",
                         "Must declare the scalar variable \"" + s.return_var + "\".");
        }
        break;
      case StmtKind::kCreateProc: {
        // A procedure sees its parameters plus every declaration in its body, but none of the
        // enclosing batch's variables. The scope is saved in p_.scopes so that RunProcedure can
        // create the frame variables.
        VariableTypes scope;
        for (const auto& param : s.params) scope[Lower(param.name)] = param.type;
        CollectDeclarations(s.body, &scope);
        List(s.body, scope);
        p_.scopes[&s] = scope;
        break;
      }
      default:
        break;
    }
    // Stored even for kinds with nothing to translate, so Of succeeds for every visited statement.
    p_.translations[&s] = std::move(t);
  }

 private:
  PreparedBatch& p_;
  Generator& g_;
};

// The engine texts of a data statement that refers to no variable, or false (the
// statement then keeps its tree and is translated with the rest of the batch, which
// also reports its errors in the usual order).
// Whether a statement's translation fills a permanent table from a query.
bool FillsTable(const std::vector<SqlText>& statements) {
  // True when any engine statement fills a permanent table from a query. RunTop runs such an entry
  // on its own so that AfterFill is told before anything else runs.
  for (const auto& sql : statements)
    if (!sql.fills_table.empty()) return true;
  return false;
}

// Only INSERT, UPDATE and DELETE are flattened. A translation error returns false, so the tree is
// kept and the error surfaces when the batch is translated in order. Any parameter other than a
// positional marker (a variable or an @@ name) also keeps the tree, since its value depends on run
// time.
bool Flatten(const Stmt& s, const VariableTypes& vars, Generator& generator,
             std::vector<SqlText>* out) {
  if (s.kind != StmtKind::kInsert && s.kind != StmtKind::kUpdate && s.kind != StmtKind::kDelete) {
    return false;
  }
  try {
    *out = generator.Statement(s, vars);
  } catch (const ComError&) {
    return false;
  }
  for (const auto& sql : *out) {
    for (const auto& p : sql.params) {
      if (p.kind != ParamRef::Kind::kMarker) return false;
    }
  }
  return true;
}

// The single-row inserts of literals in a long batch, by shape. The first insert of a
// shape is parsed and translated in full; its engine text, less its values, serves the
// inserts of the same shape after it, with their own values written in by the
// generator. A shape is kept only when the full translation is exactly that text
// followed by the values and ")", so a later insert reads as it would have read.
class InsertShapes {
 public:
  explicit InsertShapes(Generator& generator) : generator_(generator) {}

  // Writes the engine text of an insert of a shape seen before; false for a shape not
  // seen yet (the parser then reads it in full and Learn() follows) or not reusable.
  bool Fill(const std::string& shape, const std::vector<ExprPtr>& values,
            std::vector<SqlText>* out) {
    // A miss remembers the shape in pending_, so the Learn call that follows the full parse can
    // record it.
    auto it = heads_.find(shape);
    if (it == heads_.end()) {
      pending_ = shape;
      return false;
    }
    // A shape seen before but not reusable maps to nullopt, so every insert of that shape is
    // parsed in full.
    if (!it->second) return false;
    // The text is the head, then each value's InsertLiteral text joined by ", ", then ")". For
    // example, two values v1 and v2 give head + v1 + ", " + v2 + ")".
    SqlText sql = *it->second;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) sql.text += ", ";
      sql.text += generator_.InsertLiteral(*values[i]);
    }
    sql.text += ')';
    out->push_back(std::move(sql));
    return true;
  }

  // Told the statement that was offered last and parsed in full, and its engine texts
  // (empty when it did not translate on its own).
  void Learn(const Stmt& s, const std::vector<SqlText>& flat) {
    // Acts only after a Fill miss; statements that were never offered as inserts find pending_
    // empty.
    if (pending_.empty()) return;
    std::optional<SqlText> head;
    // Only a single-row insert that translates to exactly one engine statement, with no parameters
    // and no table fill, can serve as a head.
    if (s.kind == StmtKind::kInsert && s.rows.size() == 1 && flat.size() == 1 &&
        flat[0].params.empty() && flat[0].fills_table.empty()) {
      std::string tail;
      bool literal = true;
      for (size_t i = 0; i < s.rows[0].size() && literal; ++i) {
        std::string value = generator_.InsertLiteral(*s.rows[0][i]);
        // An empty InsertLiteral means the value has no literal form; the loop stops and the shape
        // is stored as not reusable.
        literal = !value.empty();
        if (i) tail += ", ";
        tail += value;
      }
      tail += ')';
      const std::string& text = flat[0].text;
      // The translation must end with exactly the rebuilt tail. For example, a text ending "VALUES
      // (1, 2)" with tail "1, 2)" leaves a head ending "VALUES (", which Fill extends for later
      // inserts.
      if (literal && text.size() > tail.size() &&
          text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
        head = flat[0];
        head->text.resize(text.size() - tail.size());
      }
    }
    // emplace never overwrites an existing shape. A not-reusable shape is stored as nullopt, so
    // later Fill calls return false without setting pending_ again.
    heads_.emplace(std::move(pending_), std::move(head));
    pending_.clear();
  }

 private:
  Generator& generator_;
  std::unordered_map<std::string, std::optional<SqlText>> heads_;
  std::string pending_;
};

// Checks each "@@" occurrence for a case-insensitive "@@rowcount". A mention anywhere in the text
// counts, including inside a string literal.
bool MentionsRowCount(const std::string& text) {
  static constexpr std::string_view kName = "@@rowcount";
  for (size_t at = text.find("@@"); at != std::string::npos; at = text.find("@@", at + 2)) {
    // Fewer characters remain than the name needs, so no later occurrence can match either.
    if (text.size() - at < kName.size()) break;
    if (SameText(std::string_view(text).substr(at, kName.size()), kName)) return true;
  }
  return false;
}

// A process-wide LRU cache of prepared batches; one mutex guards both the list and the index.
// Preparation runs outside the lock, so two threads may prepare the same text; whichever stores it
// first wins, and both callers get that copy.
class BatchCache {
 public:
  static BatchCache& Instance() {
    // The instance is created on first use and never destroyed.
    static BatchCache* cache = new BatchCache;
    return *cache;
  }

  std::shared_ptr<const PreparedBatch> Get(const std::string& text, Generator& generator) {
    // A text this long is a one-off (the rows of a copy spelt out): neither looked up
    // nor kept, which would only copy it and hold its memory.
    const bool cached = text.size() < kNoCacheFrom;
    // For lookup, the key views the caller's strings; a stored key views its own list entry's
    // strings instead.
    const Key key{generator.EngineName(), text};
    if (cached) {
      std::lock_guard lock(mutex_);
      auto it = index_.find(key);
      if (it != index_.end()) {
        // splice moves the hit to the front without invalidating iterators, so the index entry
        // stays correct.
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->prepared;
      }
    }
    auto prepared = std::make_shared<PreparedBatch>();
    // Short texts are parsed in one go. Longer ones are parsed through the two callbacks below,
    // which fill `top` in text order.
    if (text.size() < kStreamFrom) {
      prepared->batch = ParseBatch(text);
    } else {
      prepared->streamed = true;
      VariableTypes declared;
      InsertShapes shapes(generator);
      prepared->batch = ParseBatch(
          text,
          [&](StmtPtr& s) {
            CollectDeclarations(*s, &declared);
            PreparedBatch::TopEntry entry;
            if (Flatten(*s, declared, generator, &entry.flat)) {
              shapes.Learn(*s, entry.flat);
              prepared->top.push_back(std::move(entry));
              return true;
            }
            // An empty translation records a pending shape as not reusable.
            shapes.Learn(*s, {});
            entry.stmt = s.get();
            prepared->top.push_back(std::move(entry));
            return false;
          },
          [&](const std::string& shape, std::vector<ExprPtr>& values) {
            PreparedBatch::TopEntry entry;
            if (!shapes.Fill(shape, values, &entry.flat)) return false;
            prepared->top.push_back(std::move(entry));
            return true;
          });
    }
    prepared->reads_rowcount = MentionsRowCount(text);
    VariableTypes vars;
    // The top-level scope holds every declaration anywhere in the batch's statements.
    CollectDeclarations(prepared->batch->statements, &vars);
    // Translation happens before caching, so a batch that fails to translate throws and is never
    // stored.
    Translator(*prepared, generator).List(prepared->batch->statements, vars);
    if (!cached) return prepared;
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    // Another thread stored the same key in the meantime; its copy is returned and this one is
    // discarded.
    if (it != index_.end()) return it->second->prepared;
    lru_.push_front(Entry{std::string(key.engine), text, prepared});
    // The index key is built from the entry's own strings after the push, so it stays valid as
    // long as the node does.
    index_.emplace(lru_.front().KeyOf(), lru_.begin());
    // Evicts from the back, which holds the least recently used batch.
    if (lru_.size() > kCacheCapacity) {
      index_.erase(lru_.back().KeyOf());
      lru_.pop_back();
    }
    return prepared;
  }

  size_t Size() {
    std::lock_guard lock(mutex_);
    return lru_.size();
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    lru_.clear();
    index_.clear();
  }

 private:
  // A batch is kept per engine and text. The index's keys look into the strings of
  // their list entry (a list node stays where it is), so a lookup copies nothing.
  struct Key {
    std::string_view engine;
    std::string_view text;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      // Combines the text and engine hashes; equality still compares both views in full.
      return std::hash<std::string_view>()(k.text) * 31 + std::hash<std::string_view>()(k.engine);
    }
  };
  struct Entry {
    std::string engine;
    std::string text;
    std::shared_ptr<const PreparedBatch> prepared;
    Key KeyOf() const { return Key{engine, text}; }
  };
  std::mutex mutex_;
  std::list<Entry> lru_;
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace

// The returned shared_ptr keeps the batch alive even if the cache later evicts it.
std::shared_ptr<const PreparedBatch> PrepareBatch(const std::string& text, Generator& generator) {
  return BatchCache::Instance().Get(text, generator);
}

size_t CachedBatchCount() { return BatchCache::Instance().Size(); }
// Clearing drops only the cache's references; frames holding `keep` stay valid.
void ClearBatchCache() { BatchCache::Instance().Clear(); }

// ---------------------------------------------------------------------------------

struct Interpreter::Frame {
  // Raw pointer for lookups; `keep` below owns the batch for the frame's lifetime.
  const PreparedBatch* prepared = nullptr;
  std::shared_ptr<const PreparedBatch> keep;  // holds the batch while it runs
  struct Variable {
    SqlType type;
    Value value;
  };
  // Keyed by lowercased name; every variable in scope is present from the frame's start or its
  // DECLARE onward.
  std::unordered_map<std::string, Variable> vars;
  // Positional parameter values of the batch. Procedure frames leave this empty, so a marker
  // reached there raises the missing-parameter error.
  std::span<const Value> markers;
  // Set by RETURN and read by RunProcedure after the body finishes.
  int64_t return_value = 0;
};

// Decides whether the store call around a value must stay. The answer is true whenever the target
// table, column or declared type cannot be found. The column is matched by name case-insensitively
// or, without a name, by position. If the value comes from a known source column, that column's
// declared type replaces the site's static type before StoreIdle decides.
bool Interpreter::StoreNeeded(const StoreSite& site) {
  if (site.table.empty()) return true;
  const std::vector<ColumnMeta>* columns =
      backend_.TableColumns(site.temp ? backend_.TempTableName(site.table) : site.table);
  if (!columns) return true;
  const ColumnMeta* target = nullptr;
  if (site.column.empty()) {
    if (site.position >= 0 && static_cast<size_t>(site.position) < columns->size())
      target = &(*columns)[static_cast<size_t>(site.position)];
  } else {
    // With duplicate names, the last match is used.
    for (const auto& c : *columns)
      if (Lower(c.name) == Lower(site.column)) target = &c;
  }
  if (!target) return true;
  const SqlType column = ParseTypeName(target->declared_type);
  SqlType value = site.value;
  bool value_is_column = false;
  if (!site.source_table.empty()) {
    const std::vector<ColumnMeta>* source = backend_.TableColumns(
        site.source_temp ? backend_.TempTableName(site.source_table) : site.source_table);
    if (source) {
      for (const auto& c : *source) {
        if (Lower(c.name) != Lower(site.source_column)) continue;
        value = ParseTypeName(c.declared_type);
        value_is_column = true;
      }
    }
  }
  return !generator_.StoreIdle(column, value, value_is_column);
}

// Temp-table names between kTempOpen and kTempClose are replaced with the backend's names. For
// each store site, the head (kStoreOpen to kStoreValue) and tail (kStoreTail to kStoreClose) are
// dropped when StoreNeeded says so, keeping the value between. Sites are counted in order of
// appearance. For example, "A[open]f([value]x[tail])[close]B" becomes "AxB" when dropped, and
// "Af(x)B" when kept.
std::string Interpreter::Resolve(const SqlText& sql) {
  if (!sql.has_temp && sql.stores.empty()) return sql.text;
  std::vector<bool> keep(sql.stores.size(), true);
  for (size_t i = 0; i < sql.stores.size(); ++i) keep[i] = StoreNeeded(sql.stores[i]);
  // Only the marks the translation wrote are looked for (a text literal may hold the
  // same bytes).
  static constexpr char kMarks[] = {kTempOpen, kStoreOpen, kStoreValue, kStoreTail, kStoreClose};
  // Prefix removal drops kTempOpen and suffix removal drops the four store marks, relying on the
  // array's order.
  std::string_view marks(kMarks, sizeof kMarks);
  if (!sql.has_temp) marks.remove_prefix(1);
  if (sql.stores.empty()) marks.remove_suffix(4);
  std::string out;
  out.reserve(sql.text.size() + 16);
  size_t site = 0;     // the store site whose marks come next
  bool skip = false;   // inside the head or tail of a store call left out
  size_t i = 0;
  while (i < sql.text.size()) {
    size_t at = sql.text.find_first_of(marks, i);
    if (at == std::string::npos) at = sql.text.size();
    if (!skip) out.append(sql.text, i, at - i);
    if (at == sql.text.size()) break;
    switch (sql.text[at]) {
      case kTempOpen: {
        size_t close = sql.text.find(kTempClose, at);
        // An unterminated temp mark leaves the rest of the text copied as it stands.
        if (close == std::string::npos) {
          if (!skip) out.append(sql.text, at, std::string::npos);
          return out;
        }
        if (!skip) {
          out += backend_.TempTableName(std::string_view(sql.text).substr(at + 1, close - at - 1));
        }
        i = close + 1;
        continue;
      }
      case kStoreOpen:
      case kStoreTail:
        // Sites with no StoreNeeded answer are kept.
        skip = site < keep.size() && !keep[site];
        break;
      case kStoreClose:
        ++site;
        skip = false;
        break;
      default:  // kStoreValue
        skip = false;
    }
    i = at + 1;
  }
  return out;
}

// Parameters are bound before the marks are resolved; the text actually sent is what tracing
// records.
RowSet Interpreter::RunSql(const SqlText& sql, Frame& frame, bool want_rows) {
  std::vector<Value> params = ParamsOf(sql, frame);
  std::string resolved;
  const bool resolve = sql.has_temp || !sql.stores.empty();
  if (resolve) resolved = Resolve(sql);
  const std::string& text = resolve ? resolved : sql.text;
  if (tracing_) outcome_.ran.push_back(text);
  return backend_.Run(text, params, want_rows);
}

// Values come in the order of sql.params. Markers index frame.markers, and a missing one raises
// 0x80040E10. @@rowcount and @@trancount reflect interpreter state, and @@fetch_status is always
// -1. Other names are looked up in frame.vars exactly as stored in the ParamRef, with no
// lowercasing here.
std::vector<Value> Interpreter::ParamsOf(const SqlText& sql, Frame& frame) {
  std::vector<Value> params;
  params.reserve(sql.params.size());
  for (const auto& p : sql.params) {
    if (p.kind == ParamRef::Kind::kMarker) {
      if (p.index < 0 || static_cast<size_t>(p.index) >= frame.markers.size()) {
        throw ComError(static_cast<int32_t>(0x80040E10), "T-SQL",
                       "No value given for one or more required parameters.");
      }
      params.push_back(frame.markers[p.index]);
    } else if (p.name == "@@rowcount") {
      params.emplace_back(rowcount_);
    } else if (p.name == "@@trancount") {
      params.emplace_back(static_cast<int64_t>(tran_depth_));
    } else if (p.name == "@@fetch_status") {
      params.emplace_back(int64_t{-1});
    } else {
      auto it = frame.vars.find(p.name);
      if (it == frame.vars.end()) {
        throw ComError(137, "T-SQL", "Must declare the scalar variable \"" + p.name + "\".");
      }
      params.push_back(it->second.value);
    }
  }
  return params;
}

// Runs engine text that has no marks or frame parameters, without asking for rows.
void Interpreter::RunFixed(const std::string& sql, std::span<const Value> params) {
  if (tracing_) outcome_.ran.push_back(sql);
  backend_.Run(sql, params, false);
}

// A non-empty translation is run, and its first cell is the value, or NULL when no row or column
// comes back. Otherwise the expression is evaluated in process.
Value Interpreter::Evaluate(const Expr& expr, const SqlText* translated, Frame& frame) {
  if (translated && !translated->text.empty()) {
    RowSet rows = RunSql(*translated, frame, true);
    if (rows.rows.empty() || rows.rows[0].empty()) return std::monostate{};
    return rows.rows[0][0];
  }
  switch (expr.kind) {
    case ExprKind::kNumber: {
      const std::string& t = expr.text;
      // Below 19 characters, an integer always fits int64. For example, "123" stays an integer,
      // "1.5" becomes a Decimal only if the engine keeps exact decimals, and "1e3" is always a
      // double.
      if (t.find_first_of(".eE") == std::string::npos && t.size() < 19) return std::stoll(t);
      // Every digit, where the engine keeps them (money's largest value has 19).
      if (generator_.KeepsExactDecimals() && t.find_first_of("eE") == std::string::npos) {
        if (auto d = Decimal::Parse(t)) return *d;
      }
      return std::stod(t);
    }
    case ExprKind::kString:
      return expr.text;
    case ExprKind::kVariable: {
      auto it = frame.vars.find(Lower(expr.text));
      if (it == frame.vars.end()) {
        throw ComError(137, "T-SQL", "Must declare the scalar variable \"" + expr.text + "\".");
      }
      return it->second.value;
    }
    default:
      // Any other kind without a translation evaluates to NULL.
      return std::monostate{};
  }
}

// True only when the first cell is a non-zero integer; no row, NULL, or any other type counts as
// false.
bool Interpreter::Test(const SqlText& condition, Frame& frame) {
  RowSet rows = RunSql(condition, frame, true);
  if (rows.rows.empty()) return false;
  const Value& v = rows.rows[0][0];
  if (auto* i = std::get_if<int64_t>(&v)) return *i != 0;
  return false;
}

// The value is coerced to the variable's declared type, not kept as given.
void Interpreter::Assign(Frame& frame, const std::string& name, const Value& value) {
  auto it = frame.vars.find(Lower(name));
  if (it == frame.vars.end()) {
    throw ComError(137, "T-SQL", "Must declare the scalar variable \"" + name + "\".");
  }
  it->second.value = CoerceValue(value, it->second.type);
}

// Picks a type for each result column. The backend's declared type comes first; otherwise the
// static type of the aligned select item is used. For items (a, *, b) and 5 columns, column 0
// takes a's type, column 4 takes b's, and columns 1 to 3 stay untyped.
void Interpreter::KeepResult(RowSet rows, const Stmt& stmt, Frame& frame) {
  const Translation& t = frame.prepared->Of(stmt);
  QueryResult result;
  size_t n = rows.columns.size();
  result.types.resize(n);
  // Select items line up with the columns from the front until the first "*" and
  // from the back after the last one.
  size_t items = t.item_types.size();
  size_t first_star = items, last_star = items;
  for (size_t i = 0; i < items; ++i) {
    if (t.item_star[i]) {
      if (first_star == items) first_star = i;
      last_star = i;
    }
  }
  for (size_t c = 0; c < n; ++c) {
    if (!rows.columns[c].declared_type.empty()) {
      result.types[c] = ParseTypeName(rows.columns[c].declared_type);
      continue;
    }
    if (c < first_star && c < items) {
      result.types[c] = t.item_types[c];
    } else if (last_star < items) {
      size_t from_end = n - 1 - c;
      if (from_end < items - 1 - last_star) result.types[c] = t.item_types[items - 1 - from_end];
    }
    // A static type named NUMBER is reported as the default SqlType instead.
    if (result.types[c].name == "NUMBER") result.types[c] = SqlType();
  }
  result.rows = std::move(rows);
  // Only the batch's first result is kept; Run checks outcome_.first before calling this.
  outcome_.first = std::move(result);
}

// Describes the resolved query to learn its columns, creates the target with those names and
// types, then fills it with InsertFromQuery. The backend's declared type wins; only items before
// the first "*" line up with columns for static types and IDENTITY().
void Interpreter::SelectInto(const Stmt& stmt, Frame& frame) {
  const Translation& t = frame.prepared->Of(stmt);
  std::string query = Resolve(t.query);
  std::vector<ColumnMeta> cols = backend_.Describe(query);
  size_t items = t.item_types.size();
  size_t first_star = items;
  for (size_t i = 0; i < items; ++i)
    if (t.item_star[i] && first_star == items) first_star = i;
  std::vector<OutputColumn> out;
  for (size_t c = 0; c < cols.size(); ++c) {
    OutputColumn oc;
    oc.name = cols[c].name;
    bool aligned = c < first_star && c < items;
    if (aligned && t.item_identity[c]) oc.identity = true;
    if (!cols[c].declared_type.empty()) {
      oc.type = ParseTypeName(cols[c].declared_type);
    } else if (aligned) {
      oc.type = t.item_types[c];
    }
    out.push_back(std::move(oc));
  }
  const Name& target = stmt.select->cores[0].into;
  SqlText create = generator_.CreateTable(target, out);
  RunSql(create, frame, false);
  SqlText insert = generator_.InsertFromQuery(target, t.query);
  try {
    RowSet done = RunSql(insert, frame, false);
    // @@ROWCOUNT becomes the number of inserted rows.
    rowcount_ = done.changes;
    outcome_.records_affected += done.changes;
  } catch (...) {
    // SELECT INTO that fails leaves no table behind.
    try {
      // A failure while dropping is swallowed, so the insert's own error is the one rethrown.
      Stmt drop;
      drop.kind = StmtKind::kDropTable;
      drop.names.push_back(target);
      for (const auto& sql : generator_.Statement(drop, {})) RunSql(sql, frame, false);
    } catch (...) {
    }
    throw;
  }
}

// Argument values are evaluated in the caller's frame. OUTPUT values are written back to the named
// variables afterwards, and the return code goes to the return variable. The procedure name is the
// last part of the target name.
void Interpreter::Exec(const Stmt& stmt, Frame& frame) {
  const Translation& t = frame.prepared->Of(stmt);
  std::vector<BoundArgument> args;
  for (size_t i = 0; i < stmt.args.size(); ++i) {
    BoundArgument a;
    a.name = stmt.args[i].name;
    a.output = stmt.args[i].output;
    if (stmt.args[i].value) a.value = Evaluate(*stmt.args[i].value, &t.values[i], frame);
    args.push_back(std::move(a));
  }
  std::string name = stmt.target.back();
  std::vector<Value> outputs;
  int64_t result = RunProcedure(name, args, &outputs);
  for (size_t i = 0; i < stmt.args.size(); ++i) {
    // The Translator ensured every OUTPUT argument is a variable, so its value expression's text
    // is the name.
    if (stmt.args[i].output) Assign(frame, stmt.args[i].value->text, outputs[i]);
  }
  if (!stmt.return_var.empty()) Assign(frame, stmt.return_var, Value(result));
}

// Loads the procedure's stored text with LoadProcedureSql and prepares it as a cached batch, using
// the last CREATE PROCEDURE in it. The body runs in a new frame whose variables start as NULL.
int64_t Interpreter::RunProcedure(const std::string& name, const std::vector<BoundArgument>& args,
                                  std::vector<Value>* outputs) {
  if (nesting_ >= kMaxNesting) {
    throw ComError(217, "T-SQL",
                   "Maximum stored procedure, function, trigger, or view nesting level exceeded "
                   "(limit 32).");
  }
  Value key = name;
  RowSet found = backend_.Run(generator_.LoadProcedureSql(), std::span<const Value>(&key, 1), true);
  // A missing row or a non-text first column both mean the procedure does not exist.
  if (found.rows.empty() || !std::holds_alternative<std::string>(found.rows[0][0])) {
    throw ComError(2812, "T-SQL", "Could not find stored procedure '" + name + "'.");
  }
  auto prepared = PrepareBatch(std::get<std::string>(found.rows[0][0]), generator_);
  const Stmt* proc = nullptr;
  for (const auto& s : prepared->batch->statements)
    if (s->kind == StmtKind::kCreateProc) proc = s.get();
  if (!proc) throw ComError(2812, "T-SQL", "Could not find stored procedure '" + name + "'.");

  Frame frame;
  frame.prepared = prepared.get();
  frame.keep = prepared;
  auto scope = prepared->scopes.find(proc);
  // Every CREATE PROCEDURE gets a scope from the Translator, so this lookup finds one.
  for (const auto& [var, type] : scope->second) frame.vars[var] = {type, std::monostate{}};

  // Arguments by position first, then by name, as SQL Server binds them.
  std::vector<int> bound_to(args.size(), -1);
  std::vector<bool> given(proc->params.size(), false);
  size_t position = 0;
  // Unnamed arguments take the next position; named ones match a parameter case-insensitively. For
  // example, EXEC p 1, @c = 3 with parameters (@a, @b, @c) binds @a and @c; @b then needs a
  // default or must be OUTPUT.
  for (size_t i = 0; i < args.size(); ++i) {
    int index = -1;
    if (args[i].name.empty()) {
      if (position >= proc->params.size()) {
        throw ComError(8144, "T-SQL",
                       "Procedure or function " + name + " has too many arguments specified.");
      }
      index = static_cast<int>(position++);
    } else {
      for (size_t k = 0; k < proc->params.size(); ++k)
        if (Lower(proc->params[k].name) == Lower(args[i].name)) index = static_cast<int>(k);
      if (index < 0) {
        throw ComError(8145, "T-SQL",
                       args[i].name + " is not a parameter for procedure " + name + ".");
      }
    }
    bound_to[i] = index;
    // An argument without a value leaves its parameter unset, so the default handling below
    // applies to it.
    if (args[i].value) {
      given[index] = true;
      const ProcParam& param = proc->params[index];
      frame.vars[Lower(param.name)].value = CoerceValue(*args[i].value, param.type);
    }
  }
  // Defaults are evaluated without a translation, so only numbers, strings and already-set frame
  // variables yield values; other expressions give NULL.
  for (size_t k = 0; k < proc->params.size(); ++k) {
    if (given[k]) continue;
    const ProcParam& param = proc->params[k];
    if (param.default_value) {
      frame.vars[Lower(param.name)].value =
          CoerceValue(Evaluate(*param.default_value, nullptr, frame), param.type);
    } else if (!param.output) {
      throw ComError(201, "T-SQL",
                     "Procedure or function '" + name + "' expects parameter '" + param.name +
                         "', which was not supplied.");
    }
  }

  ++nesting_;
  // Row counting is switched on if the procedure text mentions @@ROWCOUNT; the caller's setting
  // and nesting_ are restored on both normal and exceptional exit.
  const bool counted = count_rows_;
  count_rows_ = counted || prepared->reads_rowcount;
  try {
    RunList(proc->body, frame);
  } catch (...) {
    --nesting_;
    count_rows_ = counted;
    throw;
  }
  --nesting_;
  count_rows_ = counted;
  // One slot per argument, holding its bound parameter's final value whether or not it is OUTPUT;
  // callers copy back only the OUTPUT ones.
  if (outputs) {
    outputs->assign(args.size(), Value());
    for (size_t i = 0; i < args.size(); ++i) {
      if (bound_to[i] >= 0) (*outputs)[i] = frame.vars[Lower(proc->params[bound_to[i]].name)].value;
    }
  }
  return frame.return_value;
}

// Unstreamed batches run their statement list. Streamed batches walk `top` in order: trees run
// through Run, table fills run alone, and other flattened entries are sent in groups.
Interpreter::Flow Interpreter::RunTop(Frame& frame) {
  const PreparedBatch& p = *frame.prepared;
  if (!p.streamed) return RunList(p.batch->statements, frame);
  const auto& top = p.top;
  std::vector<Backend::DataStatement> run;
  for (size_t i = 0; i < top.size();) {
    if (top[i].stmt != nullptr) {
      Flow f = Run(*top[i].stmt, frame);
      if (f != Flow::kNormal) return f;
      ++i;
      continue;
    }
    if (FillsTable(top[i].flat)) {
      // The backend hears of the rows it added before anything else runs: on its own.
      RunData(top[i].flat, frame);
      ++i;
      continue;
    }
    // A run of data statements that need nothing from one another goes to the backend
    // in one piece (an engine across a network gets it in one exchange). @@ROWCOUNT
    // after the run is the last statement's, as when they run one by one.
    size_t end = i;
    size_t bytes = 0;
    run.clear();
    // A group stops at a tree, at a table-filling entry, at 1000 entries, or once 512 KiB is
    // reached; the entry that crosses the byte limit is still included.
    while (end < top.size() && top[end].stmt == nullptr && run.size() < kRunTogetherCount &&
           bytes < kRunTogetherBytes && !FillsTable(top[end].flat)) {
      for (const auto& sql : top[end].flat) {
        // Texts are resolved and parameters bound when the group is built, before any of it runs;
        // flattened entries refer only to markers.
        Backend::DataStatement s{Resolve(sql), ParamsOf(sql, frame)};
        bytes += s.sql.size();
        if (tracing_) outcome_.ran.push_back(s.sql);
        run.push_back(std::move(s));
      }
      ++end;
    }
    // RunAll returns one count per engine statement, in order; negative counts add nothing.
    std::vector<int64_t> changes = backend_.RunAll(run);
    // Each top-level statement's rows changed: the sum of its engine statements'.
    int64_t last = 0;
    // For example, entries with 1 and 2 engine statements and changes {3, 1, -1} give totals 3 and
    // 1. records_affected grows by 4 and @@ROWCOUNT ends at 1.
    for (size_t k = i, at = 0; k < end; ++k) {
      last = 0;
      for (size_t n = 0; n < top[k].flat.size() && at < changes.size(); ++n, ++at)
        last += changes[at] < 0 ? 0 : changes[at];
      outcome_.records_affected += last;
    }
    rowcount_ = last;
    i = end;
  }
  return Flow::kNormal;
}

// @@ROWCOUNT becomes the sum over the statement's engine texts. AfterFill is told each filled
// table and its row count right after that text runs.
void Interpreter::RunData(const std::vector<SqlText>& statements, Frame& frame) {
  int64_t changed = 0;
  for (const auto& sql : statements) {
    const int64_t n = RunSql(sql, frame, false).changes;
    if (!sql.fills_table.empty()) backend_.AfterFill(sql.fills_table, n);
    changed += n;
  }
  rowcount_ = changed;
  outcome_.records_affected += changed;
}

// Stops at the first BREAK, CONTINUE or RETURN and passes it up to the enclosing loop or caller.
Interpreter::Flow Interpreter::RunList(const std::vector<StmtPtr>& list, Frame& frame) {
  for (const auto& s : list) {
    Flow f = Run(*s, frame);
    if (f != Flow::kNormal) return f;
  }
  return Flow::kNormal;
}

Interpreter::Flow Interpreter::Run(const Stmt& stmt, Frame& frame) {
  const Translation& t = frame.prepared->Of(stmt);
  switch (stmt.kind) {
    case StmtKind::kSelect: {
      const SelectCore& core = stmt.select->cores[0];
      if (!core.into.empty()) {
        SelectInto(stmt, frame);
        break;
      }
      if (!t.query.text.empty()) {  // SELECT @v = ...
        RowSet rows = RunSql(t.query, frame, true);
        // Variables are assigned from the last row only. With no rows, they keep their old values
        // while @@ROWCOUNT becomes 0.
        rowcount_ = static_cast<int64_t>(rows.rows.size());
        if (!rows.rows.empty()) {
          const auto& last = rows.rows.back();
          for (size_t i = 0; i < core.items.size() && i < last.size(); ++i) {
            if (!core.items[i].assign_var.empty()) Assign(frame, core.items[i].assign_var, last[i]);
          }
        }
        break;
      }
      // Rows that are not the batch's result are fetched only to be counted, and only
      // where @@ROWCOUNT may be read.
      bool want = !outcome_.first.has_value();
      RowSet rows = RunSql(t.statements[0], frame, want || count_rows_);
      rowcount_ = static_cast<int64_t>(rows.rows.size());
      if (want) KeepResult(std::move(rows), stmt, frame);
      break;
    }
    case StmtKind::kInsert:
    case StmtKind::kUpdate:
    case StmtKind::kDelete:
    case StmtKind::kTruncate:
      RunData(t.statements, frame);
      break;
    case StmtKind::kCreateTable:
    case StmtKind::kCreateView:
    case StmtKind::kAlterTableAdd:
    case StmtKind::kDropTable:
    case StmtKind::kDropView:
    case StmtKind::kCreateIndex:
    case StmtKind::kDropIndex:
      // Definition statements leave @@ROWCOUNT at 0.
      for (const auto& sql : t.statements) RunSql(sql, frame, false);
      rowcount_ = 0;
      break;
    case StmtKind::kDeclare:
      for (size_t i = 0; i < stmt.vars.size(); ++i) {
        const VarDecl& v = stmt.vars[i];
        // Every time a DECLARE runs, including each pass of a loop, the variable is reset to NULL
        // before its initial value is applied.
        auto& slot = frame.vars[Lower(v.name)];
        slot.type = v.type;
        slot.value = std::monostate{};
        if (v.init) slot.value = CoerceValue(Evaluate(*v.init, &t.values[i], frame), v.type);
      }
      break;
    case StmtKind::kSetVar: {
      Value v = Evaluate(*stmt.value, &t.query, frame);
      Assign(frame, stmt.var, v);
      rowcount_ = 1;  // a simple assignment, as SQL Server counts it
      break;
    }
    case StmtKind::kSetOption:
    case StmtKind::kEmpty:
      break;
    case StmtKind::kIf:
      // The chosen branch's flow is returned, so a BREAK or RETURN inside it reaches the enclosing
      // loop or list.
      if (Test(t.query, frame))
        return stmt.then_branch ? Run(*stmt.then_branch, frame) : Flow::kNormal;
      if (stmt.else_branch) return Run(*stmt.else_branch, frame);
      break;
    case StmtKind::kWhile:
      // The condition is re-tested before each pass. BREAK ends the loop, RETURN goes up, and
      // CONTINUE or normal flow goes on to the next test.
      while (Test(t.query, frame)) {
        Flow f = Run(*stmt.then_branch, frame);
        if (f == Flow::kBreak) break;
        if (f == Flow::kReturn) return f;
      }
      break;
    case StmtKind::kBlock:
      return RunList(stmt.body, frame);
    case StmtKind::kBreak:
      return Flow::kBreak;
    case StmtKind::kContinue:
      return Flow::kContinue;
    case StmtKind::kReturn:
      if (stmt.value) {
        Value v = CoerceValue(Evaluate(*stmt.value, &t.query, frame), ParseTypeName("INT"));
        // The value is coerced to INT, and NULL returns 0.
        frame.return_value = IsNull(v) ? 0 : std::get<int64_t>(v);
      }
      return Flow::kReturn;
    case StmtKind::kExec:
      Exec(stmt, frame);
      break;
    case StmtKind::kExecText: {
      // A value that is not text, such as NULL, does nothing. The text runs as its own batch in a
      // fresh frame without the caller's variables or markers. It counts toward nesting_, and its
      // control flow does not reach the caller.
      Value text = Evaluate(*stmt.value, &t.query, frame);
      if (!std::holds_alternative<std::string>(text)) break;
      auto prepared = PrepareBatch(std::get<std::string>(text), generator_);
      Frame inner;
      inner.prepared = prepared.get();
      inner.keep = prepared;
      ++nesting_;
      try {
        RunTop(inner);
      } catch (...) {
        --nesting_;
        throw;
      }
      --nesting_;
      break;
    }
    case StmtKind::kCreateProc: {
      std::string name = stmt.target.back();
      Value key = name;
      RowSet found =
          backend_.Run(generator_.LoadProcedureSql(), std::span<const Value>(&key, 1), true);
      // CREATE requires that no procedure of that name is stored, and ALTER requires that one is.
      if (!found.rows.empty() && !stmt.alter) {
        throw ComError(2714, "T-SQL",
                       "There is already an object named '" + name + "' in the database.");
      }
      if (found.rows.empty() && stmt.alter) {
        throw ComError(208, "T-SQL", "Invalid object name '" + name + "'.");
      }
      // The name, the parameter text and the full source are stored; RunProcedure later prepares
      // that source again.
      std::vector<Value> values{Value(name), Value(stmt.params_text), Value(stmt.source)};
      RunFixed(generator_.SaveProcedureSql(), values);
      // Returning kReturn also ends the enclosing statement list.
      return Flow::kReturn;  // the procedure's body is not run when it is made
    }
    case StmtKind::kDropProc:
      for (const auto& n : stmt.names) {
        Value key = n.back();
        RowSet done =
            backend_.Run(generator_.DropProcedureSql(), std::span<const Value>(&key, 1), false);
        // No changed row means nothing was dropped, which is an error unless IF EXISTS was given.
        if (done.changes == 0 && !stmt.if_exists) {
          throw ComError(3701, "T-SQL",
                         "Cannot drop the procedure '" + n.back() +
                             "', because it does not exist or you do not have permission.");
        }
      }
      break;
    case StmtKind::kPrint:
      // The value is evaluated, so its errors surface, but nothing is kept.
      Evaluate(*stmt.value, &t.query, frame);
      break;
    case StmtKind::kThrow: {
      // All three arguments are evaluated in order. The number, coerced to INT, becomes the error
      // code, and the message becomes its text.
      if (stmt.args.size() < 3) throw ComError(102, "T-SQL", "Incorrect syntax near 'THROW'.");
      const Value number = Evaluate(*stmt.args[0].value, &t.values[0], frame);
      const Value message = Evaluate(*stmt.args[1].value, &t.values[1], frame);
      Evaluate(*stmt.args[2].value, &t.values[2], frame);
      throw ComError(
          static_cast<int32_t>(std::get<int64_t>(CoerceValue(number, ParseTypeName("INT")))),
          "T-SQL", ValueText(message));
    }
    case StmtKind::kRaise: {
      std::vector<Value> args;
      for (size_t i = 0; i < stmt.args.size(); ++i)
        args.push_back(Evaluate(*stmt.args[i].value, &t.values[i], frame));
      // RAISERROR (message, severity, state, arguments...): %s and %d take the
      // arguments in order; severity below 11 is only information.
      std::string message = args.empty() ? std::string() : ValueText(args[0]);
      // Severity defaults to 16 when it is not given.
      int64_t severity =
          args.size() > 1 ? std::get<int64_t>(CoerceValue(args[1], ParseTypeName("INT"))) : 16;
      std::string text;
      // Substitution arguments start after message, severity and state.
      size_t next = 3;
      for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '%' && i + 1 < message.size()) {
          // Digits, '-' and '.' are skipped as width or precision. For example, "Row %d of %s"
          // with arguments 7 and 't' becomes "Row 7 of t"; a missing argument prints "(null)",
          // "%%" prints "%", and other % sequences are copied as they stand.
          size_t j = i + 1;
          while (j < message.size() && (std::isdigit(static_cast<unsigned char>(message[j])) ||
                                        message[j] == '-' || message[j] == '.'))
            ++j;
          if (j < message.size() &&
              (message[j] == 's' || message[j] == 'd' || message[j] == 'i' || message[j] == 'u')) {
            text += next < args.size() ? ValueText(args[next++]) : std::string("(null)");
            i = j;
            continue;
          }
          if (message[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
          }
        }
        text += message[i];
      }
      // Severity 11 or more raises an error. A numeric first argument becomes the error number,
      // otherwise 50000; lower severities have no visible effect.
      if (severity >= 11) {
        bool numbered = !args.empty() && std::holds_alternative<int64_t>(args[0]);
        throw ComError(numbered ? static_cast<int32_t>(std::get<int64_t>(args[0])) : 50000, "T-SQL",
                       text);
      }
      break;
    }
    case StmtKind::kBeginTran:
      // Only the outermost BEGIN starts an engine transaction; nested ones only raise the depth.
      if (tran_depth_++ == 0) {
        for (const auto& sql : generator_.BeginTransactionSql()) RunFixed(sql, {});
      }
      break;
    case StmtKind::kCommitTran:
      if (tran_depth_ == 0) {
        throw ComError(3902, "T-SQL",
                       "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
      }
      // Only the COMMIT that brings the depth back to zero commits in the engine.
      if (--tran_depth_ == 0) {
        for (const auto& sql : generator_.CommitTransactionSql()) RunFixed(sql, {});
      }
      break;
    case StmtKind::kRollbackTran:
      if (tran_depth_ == 0) {
        throw ComError(3903, "T-SQL",
                       "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
      }
      // ROLLBACK unwinds every nesting level at once.
      tran_depth_ = 0;
      for (const auto& sql : generator_.RollbackTransactionSql()) RunFixed(sql, {});
      break;
  }
  return Flow::kNormal;
}

// Resets the outcome and @@ROWCOUNT and checks that enough marker values were given before
// anything runs. Any failure rolls back a transaction left open and rethrows the error.
BatchOutcome Interpreter::RunBatch(const std::string& text, std::span<const Value> markers) {
  outcome_ = BatchOutcome();
  rowcount_ = 0;
  auto prepared = PrepareBatch(text, generator_);
  if (static_cast<size_t>(prepared->batch->marker_count) > markers.size()) {
    throw ComError(static_cast<int32_t>(0x80040E10), "T-SQL",
                   "No value given for one or more required parameters.");
  }
  Frame frame;
  frame.prepared = prepared.get();
  frame.keep = prepared;
  frame.markers = markers;
  // Row counting is on only when the batch text mentions @@ROWCOUNT.
  count_rows_ = prepared->reads_rowcount;
  try {
    RunTop(frame);
  } catch (...) {
    RollBackOpenTransaction();
    throw;
  }
  return std::move(outcome_);
}

// Errors from the rollback itself are swallowed, so the caller rethrows the original failure.
void Interpreter::RollBackOpenTransaction() {
  // A batch's or procedure's own BEGIN TRAN does not outlive its failure.
  if (tran_depth_ == 0) return;
  tran_depth_ = 0;
  try {
    for (const auto& sql : generator_.RollbackTransactionSql()) RunFixed(sql, {});
  } catch (...) {
  }
}

// Arguments bind by position only, since no names are passed. Row counting starts off and turns on
// only if the procedure's text mentions @@ROWCOUNT. OUTPUT values are copied back into `args`.
BatchOutcome Interpreter::CallProcedure(const std::string& name,
                                        std::vector<ProcedureArgument>& args,
                                        int64_t* return_value) {
  outcome_ = BatchOutcome();
  rowcount_ = 0;
  count_rows_ = false;
  std::vector<BoundArgument> bound;
  for (const auto& a : args) {
    BoundArgument b;
    b.value = a.value;
    b.output = a.output;
    bound.push_back(std::move(b));
  }
  std::vector<Value> outputs;
  int64_t result = 0;
  try {
    result = RunProcedure(name, bound, &outputs);
  } catch (...) {
    RollBackOpenTransaction();
    throw;
  }
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].output) args[i].value = outputs[i];
  if (return_value) *return_value = result;
  return std::move(outcome_);
}

}  // namespace rt::tsql
