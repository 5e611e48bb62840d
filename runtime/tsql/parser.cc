/*
 * Parses a T-SQL batch into the AST by recursive descent over tokens pulled lazily from a Lexer.
 * Run reads the top-level statements in order, and each statement function consumes its tokens by
 * advancing the absolute index i_. Expressions descend through the OR, AND, NOT, predicate,
 * additive, multiplicative, unary and primary levels. Tokens sit in a window that Forget trims
 * once a statement has been handed to the streaming sink. A single-row INSERT of literals may
 * first be offered to a second sink as a shape string plus its values. Constructs outside the
 * supported subset raise ComError 102 through Unsupported, and plain syntax errors raise it
 * through Fail.
 */
#include "runtime/tsql/parser.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/tsql/lexer.h"

namespace rt::tsql {
namespace {

// Built once on first use as a function-local static. IsReservedWord upper-cases a word before
// looking it up, so the set holds only upper-case spellings.
const std::unordered_set<std::string_view>& ReservedWords() {
  static const std::unordered_set<std::string_view> kWords = {
      "ADD",      "ALL",       "ALTER",    "AND",          "ANY",        "AS",        "ASC",
      "BACKUP",   "BEGIN",     "BETWEEN",  "BREAK",        "BROWSE",     "BULK",      "BY",
      "CASCADE",  "CASE",      "CHECK",    "CHECKPOINT",   "CLOSE",      "CLUSTERED", "COLLATE",
      "COLUMN",   "COMMIT",    "COMPUTE",  "CONSTRAINT",   "CONTINUE",   "CONVERT",   "CREATE",
      "CROSS",    "CURRENT",   "CURSOR",   "DATABASE",     "DEALLOCATE", "DECLARE",   "DEFAULT",
      "DELETE",   "DENY",      "DESC",     "DISTINCT",     "DROP",       "ELSE",      "END",
      "ESCAPE",   "EXCEPT",    "EXEC",     "EXECUTE",      "EXISTS",     "EXIT",      "FETCH",
      "FOR",      "FOREIGN",   "FROM",     "FULL",         "FUNCTION",   "GOTO",      "GRANT",
      "GROUP",    "HAVING",    "IDENTITY", "IF",           "IN",         "INDEX",     "INNER",
      "INSERT",   "INTERSECT", "INTO",     "IS",           "JOIN",       "KEY",       "LEFT",
      "LIKE",     "MERGE",     "NOCHECK",  "NONCLUSTERED", "NOT",        "NULL",      "OF",
      "OFF",      "ON",        "OPEN",     "OPTION",       "OR",         "ORDER",     "OUTER",
      "OVER",     "PERCENT",   "PIVOT",    "PRIMARY",      "PRINT",      "PROC",      "PROCEDURE",
      "PUBLIC",   "RAISERROR", "READ",     "REFERENCES",   "RETURN",     "REVOKE",    "RIGHT",
      "ROLLBACK", "SAVE",      "SELECT",   "SET",          "SOME",       "TABLE",     "THEN",
      "TO",       "TOP",       "TRAN",     "TRANSACTION",  "TRUNCATE",   "UNION",     "UNIQUE",
      "UPDATE",   "USE",       "VALUES",   "VIEW",         "WAITFOR",    "WHEN",      "WHERE",
      "WHILE",    "WITH",      "THROW",    "GO",
  };
  return kWords;
}

class Parser {
 public:
  // text_ only views the caller's string, which must outlive the Parser; the lexer reads that same
  // text.
  explicit Parser(const std::string& text) : text_(text), lexer_(text) {}

  // Without take, every statement goes into the batch and the full text is kept. With take, each
  // parsed statement is passed to the sink, and one the sink accepts (returns true) is not added.
  // Semicolons between statements are skipped here.
  std::unique_ptr<Batch> Run(const StatementSink& take = nullptr,
                             const LiteralInsertSink& offer = nullptr) {
    auto batch = std::make_unique<Batch>();
    if (!take) batch->text = text_;
    while (!AtEnd()) {
      if (IsPunct(";")) {
        ++i_;
        continue;
      }
      // The literal-insert path is tried only on a leading INSERT. When it declines, the reader is
      // back at INSERT and the ordinary parse below runs.
      if (offer && IsWord("INSERT") && OfferLiteralInsert(offer)) {
        Forget();
        continue;
      }
      StmtPtr s = Statement(/*top_level=*/true);
      // Forget runs before the sink sees the statement, so the tokens of handed-on statements are
      // not held; the last token read is kept for messages.
      if (take) Forget();
      if (take && take(s)) continue;
      batch->statements.push_back(std::move(s));
    }
    // marker_count is the number of "?" markers met in the whole batch, which is one past the
    // highest param_index handed out.
    batch->marker_count = markers_;
    return batch;
  }

 private:
  // ---- token helpers ------------------------------------------------------------

  // Tokens are read as the parser reaches them and kept from the start of the current
  // statement on (a streaming parse forgets those of the statements handed on). Each
  // token lives in a place of its own, so a reference to it stays good while more are
  // read; the window holds pointers, so reaching a token read before is one index.
  const Token& Tok(size_t j) const {
    // The subtraction is unsigned, so this requires j >= base_: tokens before base_ have been
    // dropped.
    const size_t k = j - base_;
    if (k < window_.size()) [[likely]]
      return *window_[k];
    return ReadUpTo(j);
  }
  [[gnu::noinline]] const Token& ReadUpTo(size_t j) const {
    // Reads tokens until index j is in the window or kEnd has been read. Token objects reused from
    // spare_ keep their string capacity.
    while (!ended_ && base_ + window_.size() <= j) {
      std::unique_ptr<Token> t;
      if (spare_.empty()) {
        t = std::make_unique<Token>();
      } else {
        t = std::move(spare_.back());
        spare_.pop_back();
      }
      *t = lexer_.Next();
      ended_ = t->kind == TokenKind::kEnd;
      window_.push_back(std::move(t));
    }
    // Asking beyond the end returns the kEnd token, so Peek past the end of the batch is always
    // kEnd. With five tokens read, the last being kEnd, Tok(9) gives token 4.
    return *window_[std::min(j, base_ + window_.size() - 1) - base_];
  }
  // Drops the tokens before the last one read; messages may still name that one.
  void Forget() {
    // Example: base_ = 0, i_ = 10 and 11 tokens in the window drop 9, leaving tokens 9 and 10 with
    // base_ = 9; token 9 is the last one consumed. Dropped tokens go to spare_ until it holds
    // kSpareTokens; the rest are freed by the erase.
    if (i_ <= base_ + 1) return;
    size_t drop = std::min(i_ - 1 - base_, window_.size() - 1);
    const auto end = window_.begin() + static_cast<std::ptrdiff_t>(drop);
    for (auto it = window_.begin(); it != end && spare_.size() < kSpareTokens; ++it)
      spare_.push_back(std::move(*it));
    window_.erase(window_.begin(), end);
    base_ += drop;
  }

  const Token& Peek(size_t k = 0) const { return Tok(i_ + k); }
  bool AtEnd() const { return Peek().kind == TokenKind::kEnd; }
  bool IsPunct(const char* p, size_t k = 0) const {
    return Peek(k).kind == TokenKind::kPunct && Peek(k).text == p;
  }
  bool IsWord(const char* w, size_t k = 0) const {
    const Token& t = Peek(k);
    return t.kind == TokenKind::kIdentifier && SameText(t.text, w);
  }
  bool AcceptWord(const char* w) {
    if (!IsWord(w)) return false;
    ++i_;
    return true;
  }
  bool AcceptPunct(const char* p) {
    if (!IsPunct(p)) return false;
    ++i_;
    return true;
  }
  void ExpectWord(const char* w) {
    if (!AcceptWord(w)) Fail();
  }
  void ExpectPunct(const char* p) {
    if (!AcceptPunct(p)) Fail();
  }

  [[noreturn]] void Fail(size_t k = 0) const {
    // k picks which token ahead to name. The quoted text is the token's own source bytes, so
    // quotes and brackets show as written, cut to 40 bytes.
    const Token& t = Peek(k);
    std::string near;
    size_t at = t.offset;
    if (t.kind == TokenKind::kEnd) {
      // SQL Server names the last token when the batch ends too early.
      const Token& last = i_ > base_ ? Tok(i_ - 1) : t;
      near = std::string(text_.substr(last.offset, last.end - last.offset));
      at = last.offset;
    } else {
      near = std::string(text_.substr(t.offset, t.end - t.offset));
    }
    if (near.size() > 40) near = near.substr(0, 40);
    throw ComError(102, "T-SQL",
                   "Incorrect syntax near '" + near + "'. (" + DescribePosition(text_, at) + ")");
  }

  // Uses the same number as a syntax error, so callers see one code for both; only the message
  // says the construct was recognised and refused.
  [[noreturn]] void Unsupported(const std::string& what, size_t offset) const {
    throw ComError(102, "T-SQL",
                   "Incorrect syntax near '" + what + "': not supported by this engine. (" +
                       DescribePosition(text_, offset) + ")");
  }

  // A bracketed or double-quoted token is always a name, even [SELECT]. A plain word is a name
  // only when it is not reserved.
  bool IsNameToken(size_t k = 0) const {
    const Token& t = Peek(k);
    return t.kind == TokenKind::kQuoted ||
           (t.kind == TokenKind::kIdentifier && !IsReservedWord(t.text));
  }

  // An identifier (plain or quoted) that may be a keyword in this position.
  std::string AnyIdentifier() {
    const Token& t = Peek();
    if (t.kind != TokenKind::kIdentifier && t.kind != TokenKind::kQuoted) Fail();
    ++i_;
    return t.text;
  }

  std::string Identifier() {
    if (!IsNameToken()) Fail();
    return Tok(i_++).text;
  }

  // name: part(.part)*, parts may be empty ("TEMPDB..#t").
  Name MultiPartName() {
    Name name;
    name.push_back(Identifier());
    while (IsPunct(".")) {
      ++i_;
      // An empty part records a skipped part: TEMPDB..#t gives {"TEMPDB", "", "#t"}. Parts after a
      // dot may be reserved words.
      if (IsPunct(".")) {
        name.emplace_back();
        continue;
      }
      name.push_back(AnyIdentifier());
    }
    return name;
  }

  // ---- single-row inserts of literals ---------------------------------------------

  // Reads `INSERT [INTO] name (columns) VALUES (literals)` with nothing after the row
  // but the next statement, spelling its shape on the way, and offers it. The values
  // are read by Expression(), as the full parse reads them. Anything else, or a refusal,
  // puts the reader back where it was: the statement is then parsed as usual.
  bool OfferLiteralInsert(const LiteralInsertSink& offer) {
    const size_t start = i_;
    // Rewinding works because nothing calls Forget between start and here, so every token read
    // since start is still in the window.
    if (ReadLiteralInsert() && offer(shape_, values_)) return true;
    i_ = start;
    return false;
  }

  // Each token adds a kind letter taken from the enum's order (kIdentifier gives 'A', kPunct gives
  // 'G'), then its text, then a separator byte. So [t] and t give different shapes although their
  // text is the same.
  void ShapeToken(const Token& t) {
    shape_ += static_cast<char>('A' + static_cast<int>(t.kind));
    shape_ += t.text;
    shape_ += '\x1f';
  }

  // The table name, column names and punctuation enter the shape token by token, while each value
  // adds only a type letter, so two inserts into the same columns with different values share a
  // shape. Example: INSERT INTO t (a, b) VALUES (1, N'x') ends with 'n', the comma token, 'N' and
  // the closing parenthesis.
  bool ReadLiteralInsert() {
    shape_.clear();
    values_.clear();
    ShapeToken(Peek());  // INSERT
    ++i_;
    if (IsWord("INTO")) ShapeToken(Tok(i_++));
    if (!IsNameToken()) return false;
    ShapeToken(Tok(i_++));
    while (IsPunct(".")) {
      ShapeToken(Tok(i_++));
      if (Peek().kind != TokenKind::kIdentifier && Peek().kind != TokenKind::kQuoted) return false;
      ShapeToken(Tok(i_++));
    }
    // A "(" followed by SELECT is an INSERT ... SELECT source, not a column list. An insert with
    // no column list is declined as well.
    if (!IsPunct("(") || IsWord("SELECT", 1)) return false;
    ShapeToken(Tok(i_++));
    for (;;) {
      if (!IsNameToken()) return false;
      ShapeToken(Tok(i_++));
      if (IsPunct(")")) break;
      if (!IsPunct(",")) return false;
      ShapeToken(Tok(i_++));
    }
    ShapeToken(Tok(i_++));  // )
    if (!IsWord("VALUES") || !IsPunct("(", 1)) return false;
    ShapeToken(Tok(i_++));
    ShapeToken(Tok(i_++));
    for (;;) {
      // A value is one literal token, NULL, or a minus sign and a number, and a comma or
      // the row's closing parenthesis follows it.
      size_t width = IsPunct("-") ? 2 : 1;
      const Token& v = Peek(width - 1);
      const bool literal = width == 2 ? v.kind == TokenKind::kNumber
                                      : v.kind == TokenKind::kNumber ||
                                            v.kind == TokenKind::kString || IsWord("NULL");
      if (!literal || !(IsPunct(",", width) || IsPunct(")", width))) return false;
      ExprPtr e = Expression();
      // Checked again on the built node: whatever Expression made of the tokens must still pass
      // IsLiteral.
      if (!IsLiteral(*e)) return false;
      // Value letters: n for a number, 0 for NULL, N for a national string, s for a plain string.
      shape_ += e->kind == ExprKind::kNumber ? 'n'
                : e->kind == ExprKind::kNull ? '0'
                : e->national                ? 'N'
                                             : 's';
      values_.push_back(std::move(e));
      if (IsPunct(")")) break;
      ShapeToken(Tok(i_++));  // ,
    }
    ShapeToken(Tok(i_++));  // )
    // Another row would belong to the same statement.
    return !IsPunct(",");
  }

  // ---- statements -----------------------------------------------------------------

  StmtPtr Statement(bool top_level) {
    // Picks the statement by its first token; top_level matters only for CREATE PROCEDURE. pos and
    // end below record the byte range from the first token to the end of the last token consumed.
    const Token& t = Peek();
    size_t start = t.offset;
    StmtPtr s;
    if (t.kind != TokenKind::kIdentifier) {
      if (IsPunct("(")) {
        s = std::make_unique<Stmt>();
        s->kind = StmtKind::kSelect;
        s->select = Query();
      } else {
        Fail();
      }
    } else if (IsWord("SELECT")) {
      s = std::make_unique<Stmt>();
      s->kind = StmtKind::kSelect;
      s->select = Query();
    } else if (IsWord("INSERT")) {
      s = Insert();
    } else if (IsWord("UPDATE")) {
      s = Update();
    } else if (IsWord("DELETE")) {
      s = Delete();
    } else if (IsWord("CREATE") || IsWord("ALTER")) {
      s = CreateOrAlter(top_level);
    } else if (IsWord("DROP")) {
      s = Drop();
    } else if (IsWord("TRUNCATE")) {
      ++i_;
      ExpectWord("TABLE");
      s = std::make_unique<Stmt>();
      s->kind = StmtKind::kTruncate;
      s->target = MultiPartName();
    } else if (IsWord("DECLARE")) {
      s = Declare();
    } else if (IsWord("SET")) {
      s = Set();
    } else if (IsWord("IF")) {
      ++i_;
      s = std::make_unique<Stmt>();
      s->kind = StmtKind::kIf;
      s->condition = Expression();
      s->then_branch = Statement(false);
      // Semicolons may sit between the THEN statement and ELSE, so IF @x = 1 SELECT 1; ELSE SELECT
      // 2 keeps its ELSE.
      SkipSemicolons();
      if (AcceptWord("ELSE")) s->else_branch = Statement(false);
    } else if (IsWord("WHILE")) {
      ++i_;
      s = std::make_unique<Stmt>();
      s->kind = StmtKind::kWhile;
      s->condition = Expression();
      // The loop body is one statement; a BEGIN ... END block makes it many.
      s->then_branch = Statement(false);
    } else if (IsWord("BEGIN")) {
      s = Begin();
    } else if (IsWord("BREAK") || IsWord("CONTINUE")) {
      s = std::make_unique<Stmt>();
      s->kind = IsWord("BREAK") ? StmtKind::kBreak : StmtKind::kContinue;
      ++i_;
    } else if (IsWord("RETURN")) {
      ++i_;
      s = std::make_unique<Stmt>();
      s->kind = StmtKind::kReturn;
      // RETURN takes a value only when an expression can start next. Followed by a reserved word
      // such as END, it returns no value.
      if (StartsExpression()) s->value = Expression();
    } else if (IsWord("EXEC") || IsWord("EXECUTE")) {
      s = Exec();
    } else if (IsWord("PRINT")) {
      ++i_;
      s = std::make_unique<Stmt>();
      s->kind = StmtKind::kPrint;
      s->value = Expression();
    } else if (IsWord("RAISERROR")) {
      s = RaiseError();
    } else if (IsWord("THROW")) {
      ++i_;
      s = std::make_unique<Stmt>();
      s->kind = StmtKind::kThrow;
      if (StartsExpression()) {
        // THROW takes either no arguments or exactly three separated by commas; a shorter list
        // fails at the missing comma. Its arguments reuse the EXEC argument type.
        for (int k = 0; k < 3; ++k) {
          if (k > 0) ExpectPunct(",");
          ExecArg a;
          a.value = Expression();
          s->args.push_back(std::move(a));
        }
      }
    } else if (IsWord("COMMIT") || IsWord("ROLLBACK")) {
      s = std::make_unique<Stmt>();
      s->kind = IsWord("COMMIT") ? StmtKind::kCommitTran : StmtKind::kRollbackTran;
      ++i_;
      // A name after TRAN, TRANSACTION or WORK is read and dropped. A word that would start the
      // next statement is not taken as the name.
      if (AcceptWord("TRAN") || AcceptWord("TRANSACTION") || AcceptWord("WORK")) {
        if (IsNameToken() && !StartsStatementWord()) ++i_;
      }
    } else {
      Fail();
    }
    s->pos = start;
    // end is the end offset of the last consumed token, so semicolons that follow are left out.
    s->end = i_ > 0 ? Tok(i_ - 1).end : start;
    return s;
  }

  void SkipSemicolons() {
    while (IsPunct(";")) ++i_;
  }

  bool StartsStatementWord(size_t k = 0) const {
    // Words that begin a statement or close a block; they keep such a word from being taken as an
    // optional transaction name.
    static const char* kStarts[] = {
        "SELECT",   "INSERT",   "UPDATE", "DELETE",  "CREATE", "ALTER",     "DROP",
        "TRUNCATE", "DECLARE",  "SET",    "IF",      "WHILE",  "BEGIN",     "BREAK",
        "CONTINUE", "RETURN",   "EXEC",   "EXECUTE", "PRINT",  "RAISERROR", "THROW",
        "COMMIT",   "ROLLBACK", "END",    "ELSE",    "GO",     "SAVE",      "WITH"};
    for (const char* w : kStarts)
      if (IsWord(w, k)) return true;
    return false;
  }

  // Decides whether an optional expression follows (RETURN, THROW). A reserved word ends the
  // statement unless it is one that begins an expression. A number, string, variable, quoted name
  // or "?" always starts one.
  bool StartsExpression() const {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::kEnd:
        return false;
      case TokenKind::kPunct:
        return t.text == "(" || t.text == "-" || t.text == "+" || t.text == "~";
      case TokenKind::kIdentifier:
        if (IsWord("NULL") || IsWord("CASE") || IsWord("NOT") || IsWord("EXISTS") ||
            IsWord("CONVERT"))
          return true;
        return !IsReservedWord(t.text);
      default:
        return true;
    }
  }

  StmtPtr Begin() {
    ++i_;  // BEGIN
    auto s = std::make_unique<Stmt>();
    // BEGIN TRAN starts a transaction with an optional name. Any other BEGIN opens a block, read
    // statement by statement up to its END.
    if (AcceptWord("TRAN") || AcceptWord("TRANSACTION")) {
      s->kind = StmtKind::kBeginTran;
      if (IsNameToken() && !StartsStatementWord()) ++i_;
      return s;
    }
    if (IsWord("TRY") || IsWord("CATCH")) Unsupported("BEGIN " + Peek().text, Peek().offset);
    s->kind = StmtKind::kBlock;
    for (;;) {
      SkipSemicolons();
      if (AcceptWord("END")) break;
      // If the batch ends inside a block, the syntax error names the last token.
      if (AtEnd()) Fail();
      s->body.push_back(Statement(false));
    }
    return s;
  }

  StmtPtr Insert() {
    ++i_;  // INSERT
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::kInsert;
    AcceptWord("INTO");
    s->target = MultiPartName();
    // A parenthesis right after the target opens the column list, unless SELECT follows it; then
    // it begins a parenthesised query source.
    if (IsPunct("(") && !IsWord("SELECT", 1)) {
      ++i_;
      do {
        s->columns.push_back(Identifier());
      } while (AcceptPunct(","));
      ExpectPunct(")");
    }
    // VALUES may list several rows, each kept as its own vector of expressions.
    if (AcceptWord("VALUES")) {
      do {
        ExpectPunct("(");
        std::vector<ExprPtr> row;
        do {
          row.push_back(Expression());
        } while (AcceptPunct(","));
        ExpectPunct(")");
        s->rows.push_back(std::move(row));
      } while (AcceptPunct(","));
    } else if (AcceptWord("DEFAULT")) {
      ExpectWord("VALUES");
      s->default_values = true;
    } else if (IsWord("SELECT") || IsPunct("(")) {
      s->select = Query();
    } else if (IsWord("EXEC") || IsWord("EXECUTE")) {
      Unsupported("INSERT ... EXEC", Peek().offset);
    } else {
      Fail();
    }
    return s;
  }

  ExprPtr TopClause() {
    // Returns null when there is no TOP. TOP (expr) takes any expression; without parentheses only
    // a primary is read, such as TOP 10 or TOP @n.
    if (!AcceptWord("TOP")) return nullptr;
    if (AcceptPunct("(")) {
      auto e = Expression();
      ExpectPunct(")");
      return e;
    }
    return Primary();
  }

  StmtPtr Update() {
    size_t at = Peek().offset;
    ++i_;  // UPDATE
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::kUpdate;
    if (IsWord("TOP")) Unsupported("UPDATE TOP", at);
    s->target = MultiPartName();
    // Table hints in WITH (...) after the target are skipped unread.
    if (AcceptWord("WITH")) SkipParenthesized();
    ExpectWord("SET");
    do {
      Assignment a;
      // Each SET item assigns either a variable or a (possibly qualified) column. The operator is
      // kept as written, compound forms included, unlike SET @v op= which Set rewrites.
      if (Peek().kind == TokenKind::kVariable) {
        a.var = Tok(i_++).text;
      } else {
        a.column = MultiPartName();
      }
      const Token& op = Peek();
      if (op.kind != TokenKind::kPunct || (op.text != "=" && op.text != "+=" && op.text != "-=" &&
                                           op.text != "*=" && op.text != "/=")) {
        Fail();
      }
      a.op = op.text;
      ++i_;
      a.value = Expression();
      s->sets.push_back(std::move(a));
    } while (AcceptPunct(","));
    if (AcceptWord("FROM")) s->from = FromList();
    if (AcceptWord("WHERE")) s->where = Expression();
    // An OPTION (...) query hint is skipped.
    if (IsWord("OPTION")) {
      ++i_;
      SkipParenthesized();
    }
    return s;
  }

  StmtPtr Delete() {
    size_t at = Peek().offset;
    ++i_;  // DELETE
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::kDelete;
    if (IsWord("TOP")) Unsupported("DELETE TOP", at);
    AcceptWord("FROM");
    s->target = MultiPartName();
    // In DELETE t x WHERE ..., a name after the target that is not FROM or WHERE is an alias and
    // is dropped.
    if (IsNameToken() && !IsWord("FROM") && !IsWord("WHERE")) ++i_;  // an alias of the target
    // A second FROM gives the joined form, DELETE t FROM t JOIN u ON ....
    if (AcceptWord("FROM")) s->from = FromList();
    if (AcceptWord("WHERE")) s->where = Expression();
    return s;
  }

  void SkipParenthesized() {
    // Skips a balanced parenthesised run of any tokens, nested parentheses included. Reaching the
    // end of the batch first is a syntax error.
    ExpectPunct("(");
    int depth = 1;
    while (depth > 0) {
      if (AtEnd()) Fail();
      if (IsPunct("(")) ++depth;
      if (IsPunct(")")) --depth;
      ++i_;
    }
  }

  SqlType TypeName() {
    // Upper-cases the type name and classifies it; an unknown type raises 2715, naming the type as
    // written. DECIMAL without a size gets (18, 0) and MONEY gets (19, 4). (MAX) sets precision 0,
    // DECIMAL(10) gets scale 0, and VARCHAR(50) gets precision 50.
    const Token& t = Peek();
    if (t.kind != TokenKind::kIdentifier && t.kind != TokenKind::kQuoted) Fail();
    size_t at = t.offset;
    std::string name = Upper(t.text);
    ++i_;
    if (name == "DOUBLE" && IsWord("PRECISION")) ++i_;
    SqlType type;
    type.name = name;
    type.kind = KindOfTypeName(name);
    if (type.kind == TypeKind::kUnknown) {
      throw ComError(2715, "T-SQL",
                     "Column, parameter, or variable: cannot find data type " + t.text + ". (" +
                         DescribePosition(text_, at) + ")");
    }
    if (type.kind == TypeKind::kDecimal) {
      type.precision = 18;
      type.scale = 0;
    }
    if (type.kind == TypeKind::kMoney) {
      type.precision = 19;
      type.scale = 4;
    }
    if (AcceptPunct("(")) {
      if (AcceptWord("MAX")) {
        type.precision = 0;
      } else {
        if (Peek().kind != TokenKind::kNumber) Fail();
        type.precision = std::stoi(Tok(i_++).text);
        if (AcceptPunct(",")) {
          if (Peek().kind != TokenKind::kNumber) Fail();
          type.scale = std::stoi(Tok(i_++).text);
        } else if (type.kind == TypeKind::kDecimal) {
          type.scale = 0;
        }
      }
      ExpectPunct(")");
    }
    return type;
  }

  StmtPtr CreateOrAlter(bool top_level) {
    size_t start = Peek().offset;
    bool alter = IsWord("ALTER");
    ++i_;
    // CREATE OR ALTER is handled as ALTER from here on.
    if (!alter && AcceptWord("OR")) {
      ExpectWord("ALTER");
      alter = true;
    }
    if (IsWord("PROC") || IsWord("PROCEDURE")) {
      // A procedure is accepted only as a top-level statement, because its body takes the rest of
      // the batch.
      if (!top_level) Fail();
      return CreateProcedure(start, alter);
    }
    // ALTER TABLE supports only ADD of column definitions; adding a constraint is refused by its
    // first word.
    if (alter && IsWord("TABLE")) {
      ++i_;
      auto s = std::make_unique<Stmt>();
      s->kind = StmtKind::kAlterTableAdd;
      s->target = MultiPartName();
      ExpectWord("ADD");
      do {
        if (IsWord("CONSTRAINT") || IsWord("PRIMARY") || IsWord("UNIQUE") || IsWord("FOREIGN"))
          Unsupported("ALTER TABLE ADD CONSTRAINT", Peek().offset);
        s->column_defs.push_back(ColumnDefinition());
      } while (AcceptPunct(","));
      return s;
    }
    // Apart from procedures and ALTER TABLE, ALTER accepts only VIEW. CREATE accepts TABLE, VIEW
    // or INDEX.
    if (alter && !IsWord("VIEW")) Unsupported("ALTER " + Peek().text, Peek().offset);
    if (AcceptWord("TABLE")) return CreateTable();
    if (AcceptWord("VIEW")) {
      auto s = std::make_unique<Stmt>();
      s->kind = StmtKind::kCreateView;
      s->alter = alter;
      s->target = MultiPartName();
      ExpectWord("AS");
      s->select = Query();
      return s;
    }
    // What remains must be CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX name ON table
    // (columns). index_columns pairs each column with true when it is DESC.
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::kCreateIndex;
    if (AcceptWord("UNIQUE")) s->unique = true;
    if (!AcceptWord("CLUSTERED")) AcceptWord("NONCLUSTERED");
    if (!AcceptWord("INDEX")) {
      Unsupported("CREATE " + Peek().text, Peek().offset);
    }
    s->index_name = Identifier();
    ExpectWord("ON");
    s->target = MultiPartName();
    ExpectPunct("(");
    do {
      std::string col = Identifier();
      bool desc = false;
      if (AcceptWord("DESC"))
        desc = true;
      else
        AcceptWord("ASC");
      s->index_columns.emplace_back(col, desc);
    } while (AcceptPunct(","));
    ExpectPunct(")");
    // INCLUDE columns, WITH options and an ON filegroup are read and dropped.
    if (AcceptWord("INCLUDE")) SkipParenthesized();
    if (AcceptWord("WITH")) SkipParenthesized();
    if (AcceptWord("ON")) Identifier();
    return s;
  }

  ColumnDef ColumnDefinition() {
    ColumnDef c;
    c.name = Identifier();
    size_t type_start = Peek().offset;
    c.type = TypeName();
    // type_text keeps the type exactly as written: for "price DECIMAL(10, 2) NOT NULL" it is
    // "DECIMAL(10, 2)".
    c.type_text = std::string(text_.substr(type_start, Tok(i_ - 1).end - type_start));
    // Column options may come in any order and any number. The first token that starts none of
    // them ends the definition and is left to the caller.
    for (;;) {
      if (AcceptWord("NOT")) {
        ExpectWord("NULL");
        c.not_null = true;
      } else if (AcceptWord("NULL")) {
      } else if (AcceptWord("IDENTITY")) {
        c.identity = true;
        if (AcceptPunct("(")) {
          c.seed = SignedInteger();
          ExpectPunct(",");
          c.step = SignedInteger();
          ExpectPunct(")");
        }
      } else if (AcceptWord("CONSTRAINT")) {
        Identifier();
      } else if (AcceptWord("PRIMARY")) {
        ExpectWord("KEY");
        c.primary_key = true;
        if (!AcceptWord("CLUSTERED")) AcceptWord("NONCLUSTERED");
      } else if (AcceptWord("UNIQUE")) {
        c.unique = true;
        if (!AcceptWord("CLUSTERED")) AcceptWord("NONCLUSTERED");
      } else if (AcceptWord("DEFAULT")) {
        // The default is read with Unary, not Expression, so it stops before a following NOT: in
        // DEFAULT 0 NOT NULL, NOT NULL stays an option. A parenthesised default is read whole as a
        // primary.
        c.default_value = Unary();
      } else if (AcceptWord("CHECK")) {
        ExpectPunct("(");
        c.check = Expression();
        ExpectPunct(")");
      } else if (AcceptWord("REFERENCES")) {
        c.references = MultiPartName();
        if (AcceptPunct("(")) {
          do {
            c.ref_columns.push_back(Identifier());
          } while (AcceptPunct(","));
          ExpectPunct(")");
        }
      } else if (AcceptWord("COLLATE")) {
        AnyIdentifier();  // every text column gets the engine's collation anyway
      } else {
        break;
      }
    }
    return c;
  }

  int64_t SignedInteger() {
    // A leading '-' is a token of its own, so the sign is applied here: "- 5" gives -5.
    bool negative = AcceptPunct("-");
    if (Peek().kind != TokenKind::kNumber) Fail();
    int64_t v = std::stoll(Tok(i_++).text);
    return negative ? -v : v;
  }

  std::vector<std::string> ColumnList() {
    // Reads a parenthesised column list for table constraints; ASC and DESC are accepted and
    // dropped.
    std::vector<std::string> cols;
    ExpectPunct("(");
    do {
      cols.push_back(Identifier());
      if (!AcceptWord("ASC")) AcceptWord("DESC");
    } while (AcceptPunct(","));
    ExpectPunct(")");
    return cols;
  }

  StmtPtr CreateTable() {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::kCreateTable;
    s->target = MultiPartName();
    ExpectPunct("(");
    do {
      // The check runs at the top of each round, so "(a INT, )" ends cleanly after the comma.
      if (IsPunct(")")) break;  // a trailing comma, as SQL Server allows
      std::string constraint_name;
      // A CONSTRAINT name belongs to the table constraint that follows it. If a column definition
      // follows instead, the name is a syntax error.
      if (AcceptWord("CONSTRAINT")) constraint_name = Identifier();
      TableConstraint tc;
      tc.name = constraint_name;
      if (AcceptWord("PRIMARY")) {
        ExpectWord("KEY");
        if (!AcceptWord("CLUSTERED")) AcceptWord("NONCLUSTERED");
        tc.kind = TableConstraint::Kind::kPrimaryKey;
        tc.columns = ColumnList();
        s->constraints.push_back(std::move(tc));
      } else if (AcceptWord("UNIQUE")) {
        if (!AcceptWord("CLUSTERED")) AcceptWord("NONCLUSTERED");
        tc.kind = TableConstraint::Kind::kUnique;
        tc.columns = ColumnList();
        s->constraints.push_back(std::move(tc));
      } else if (AcceptWord("FOREIGN")) {
        ExpectWord("KEY");
        tc.kind = TableConstraint::Kind::kForeignKey;
        tc.columns = ColumnList();
        ExpectWord("REFERENCES");
        tc.references = MultiPartName();
        if (IsPunct("(")) tc.ref_columns = ColumnList();
        s->constraints.push_back(std::move(tc));
      } else if (AcceptWord("CHECK")) {
        tc.kind = TableConstraint::Kind::kCheck;
        ExpectPunct("(");
        tc.check = Expression();
        ExpectPunct(")");
        s->constraints.push_back(std::move(tc));
      } else if (!constraint_name.empty()) {
        Fail();
      } else {
        s->column_defs.push_back(ColumnDefinition());
      }
    } while (AcceptPunct(","));
    ExpectPunct(")");
    // An ON filegroup after the table is read and dropped.
    if (AcceptWord("ON")) Identifier();
    return s;
  }

  StmtPtr CreateProcedure(size_t start, bool alter) {
    ++i_;  // PROC / PROCEDURE
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::kCreateProc;
    s->alter = alter;
    s->target = MultiPartName();
    // params_text is cut from the source, from the first parameter (inside the parenthesis when
    // there is one) to the end of the last parameter token. For CREATE PROC p (@a INT, @b INT = 0
    // OUTPUT) AS ... it is "@a INT, @b INT = 0 OUTPUT". With no parameters the end falls at or
    // before the start, and the text stays empty.
    size_t params_start = Peek().offset;
    bool parens = AcceptPunct("(");
    if (parens) params_start = Peek().offset;
    while (Peek().kind == TokenKind::kVariable) {
      ProcParam p;
      p.name = Tok(i_++).text;
      AcceptWord("AS");
      p.type = TypeName();
      // A parameter default is read with Unary, like a column default.
      if (AcceptPunct("=")) p.default_value = Unary();
      if (AcceptWord("OUTPUT") || AcceptWord("OUT")) p.output = true;
      if (AcceptWord("READONLY")) Unsupported("READONLY", Peek().offset);
      s->params.push_back(std::move(p));
      if (!AcceptPunct(",")) break;
    }
    size_t params_end = i_ > 0 ? Tok(i_ - 1).end : params_start;
    if (parens) ExpectPunct(")");
    s->params_text = params_end > params_start
                         ? std::string(text_.substr(params_start, params_end - params_start))
                         : std::string();
    // Procedure options after WITH are read as words and dropped.
    if (AcceptWord("WITH")) {
      do {
        AnyIdentifier();
      } while (AcceptPunct(","));
    }
    ExpectWord("AS");
    // The body runs to the end of the batch, as in SQL Server.
    while (!AtEnd()) {
      if (IsPunct(";")) {
        ++i_;
        continue;
      }
      s->body.push_back(Statement(false));
    }
    // source holds the text from CREATE or ALTER to the end of the batch; text_ is the whole batch
    // even in a streaming parse.
    s->source = std::string(text_.substr(start));
    return s;
  }

  StmtPtr Drop() {
    ++i_;  // DROP
    auto s = std::make_unique<Stmt>();
    if (AcceptWord("TABLE")) {
      s->kind = StmtKind::kDropTable;
    } else if (AcceptWord("VIEW")) {
      s->kind = StmtKind::kDropView;
    } else if (AcceptWord("PROC") || AcceptWord("PROCEDURE")) {
      s->kind = StmtKind::kDropProc;
    } else if (AcceptWord("INDEX")) {
      s->kind = StmtKind::kDropIndex;
      if (AcceptWord("IF")) {
        ExpectWord("EXISTS");
        s->if_exists = true;
      }
      Name n = MultiPartName();
      // DROP INDEX accepts ix ON t, or a dotted t.ix whose last part is the index and the rest the
      // table. A bare ix leaves the target empty.
      if (AcceptWord("ON")) {
        s->index_name = n.back();
        s->target = MultiPartName();
      } else {
        s->index_name = n.back();
        if (n.size() > 1) s->target = Name(n.begin(), n.end() - 1);
      }
      return s;
    } else {
      Unsupported("DROP " + Peek().text, Peek().offset);
    }
    // Other DROPs take an optional IF EXISTS, then a comma-separated list of names.
    if (AcceptWord("IF")) {
      ExpectWord("EXISTS");
      s->if_exists = true;
    }
    do {
      s->names.push_back(MultiPartName());
    } while (AcceptPunct(","));
    return s;
  }

  StmtPtr Declare() {
    ++i_;  // DECLARE
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::kDeclare;
    do {
      if (Peek().kind != TokenKind::kVariable) Fail();
      VarDecl v;
      v.name = Tok(i_++).text;
      AcceptWord("AS");
      // Table variables and cursors are refused, so every variable gets a scalar type.
      if (IsWord("TABLE") || IsWord("CURSOR"))
        Unsupported("DECLARE " + v.name + " " + Peek().text, Peek().offset);
      v.type = TypeName();
      if (AcceptPunct("=")) v.init = Expression();
      s->vars.push_back(std::move(v));
    } while (AcceptPunct(","));
    return s;
  }

  StmtPtr Set() {
    ++i_;  // SET
    auto s = std::make_unique<Stmt>();
    // SET @var starts an assignment; anything else is a session option.
    if (Peek().kind == TokenKind::kVariable) {
      s->kind = StmtKind::kSetVar;
      s->var = Tok(i_++).text;
      const Token& op = Peek();
      if (op.kind != TokenKind::kPunct || (op.text != "=" && op.text != "+=" && op.text != "-=" &&
                                           op.text != "*=" && op.text != "/=" && op.text != "%=")) {
        Fail();
      }
      size_t at = op.offset;
      std::string compound = op.text;
      ++i_;
      s->value = Expression();
      // SET @v op= x is SET @v = @v op (x): typed, converted and checked as that is.
      s->op = "=";
      // Example: SET @n *= 2 + 1 becomes SET @n = @n * (2 + 1). The parenthesis keeps the right
      // side grouped, and substr(0, 1) takes the operator's first character.
      if (compound != "=") {
        auto var = Make(ExprKind::kVariable, at);
        var->text = s->var;
        auto paren = Make(ExprKind::kParen, at);
        paren->args.push_back(std::move(s->value));
        s->value = Binary(compound.substr(0, 1), std::move(var), std::move(paren), at);
      }
      return s;
    }
    // Options are checked for form only; the statement keeps neither the option's name nor its
    // value.
    s->kind = StmtKind::kSetOption;
    if (AcceptWord("TRANSACTION")) {
      ExpectWord("ISOLATION");
      ExpectWord("LEVEL");
      if (AcceptWord("READ")) {
        if (!AcceptWord("COMMITTED") && !AcceptWord("UNCOMMITTED")) Fail();
      } else if (AcceptWord("REPEATABLE")) {
        ExpectWord("READ");
      } else if (!AcceptWord("SERIALIZABLE") && !AcceptWord("SNAPSHOT")) {
        Fail();
      }
      return s;
    }
    // SET NOCOUNT ON, SET ANSI_NULLS OFF, SET DATEFORMAT ymd, SET XACT_ABORT ON ...
    if (Peek().kind != TokenKind::kIdentifier) Fail();
    std::string option = Upper(Tok(i_++).text);
    while (AcceptPunct(",")) AnyIdentifier();
    // ROWCOUNT and IDENTITY_INSERT are refused. Any other option takes ON, OFF, or one word or
    // number, such as ymd.
    if (option == "ROWCOUNT" || option == "IDENTITY_INSERT")
      Unsupported("SET " + option, Peek().offset);
    if (AcceptWord("ON") || AcceptWord("OFF")) return s;
    if (Peek().kind == TokenKind::kIdentifier || Peek().kind == TokenKind::kNumber) {
      ++i_;
      return s;
    }
    Fail();
  }

  StmtPtr Exec() {
    ++i_;  // EXEC
    auto s = std::make_unique<Stmt>();
    // EXEC (expr) becomes kExecText, with the expression as its value.
    if (IsPunct("(")) {
      ++i_;
      s->kind = StmtKind::kExecText;
      s->value = Expression();
      ExpectPunct(")");
      return s;
    }
    s->kind = StmtKind::kExec;
    // EXEC @rc = proc records the variable that receives the return value.
    if (Peek().kind == TokenKind::kVariable && IsPunct("=", 1)) {
      s->return_var = Tok(i_).text;
      i_ += 2;
    }
    s->target = MultiPartName();
    // There are no arguments when the next token cannot begin one, such as a reserved word opening
    // the next statement.
    if (!StartsExecArgument()) return s;
    do {
      ExecArg a;
      // @name = value passes by name; otherwise the argument is positional.
      if (Peek().kind == TokenKind::kVariable && IsPunct("=", 1)) {
        a.name = Tok(i_).text;
        i_ += 2;
      }
      // A null value marks DEFAULT.
      if (AcceptWord("DEFAULT")) {
        a.value = nullptr;
      } else if (Peek().kind == TokenKind::kIdentifier && !IsReservedWord(Peek().text) &&
                 !IsPunct("(", 1) && !IsPunct(".", 1)) {
        // A bare word is a text argument.
        auto e = std::make_unique<Expr>();
        // EXEC p abc passes the text abc. A word followed by "(" or "." is left to Expression, as
        // a function call or a qualified name.
        e->kind = ExprKind::kString;
        e->pos = Peek().offset;
        e->text = Tok(i_++).text;
        a.value = std::move(e);
      } else {
        a.value = Expression();
      }
      if (AcceptWord("OUTPUT") || AcceptWord("OUT")) a.output = true;
      s->args.push_back(std::move(a));
    } while (AcceptPunct(","));
    return s;
  }

  bool StartsExecArgument() const {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::kEnd:
        return false;
      case TokenKind::kPunct:
        return t.text == "-" || t.text == "+" || t.text == "(";
      case TokenKind::kIdentifier:
        if (IsWord("DEFAULT") || IsWord("NULL")) return true;
        return !IsReservedWord(t.text);
      default:
        return true;
    }
  }

  StmtPtr RaiseError() {
    // RAISERROR takes a parenthesised list of one or more expressions; options after WITH are read
    // and dropped. var holds the word RAISERROR.
    ++i_;
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::kRaise;
    s->var = "RAISERROR";
    ExpectPunct("(");
    do {
      ExecArg a;
      a.value = Expression();
      s->args.push_back(std::move(a));
    } while (AcceptPunct(","));
    ExpectPunct(")");
    if (AcceptWord("WITH")) {
      do {
        AnyIdentifier();
      } while (AcceptPunct(","));
    }
    return s;
  }

  // ---- queries --------------------------------------------------------------------

  SelectPtr Query() {
    // A query is one or more SELECT cores joined by set operators, with set_ops[k] joining
    // cores[k] and cores[k + 1]. A UNION ALL B EXCEPT C gives cores {A, B, C} and set_ops {"UNION
    // ALL", "EXCEPT"}. An ORDER BY after the last core belongs to the whole query.
    auto q = std::make_unique<Select>();
    q->cores.push_back(Core());
    for (;;) {
      if (IsWord("UNION")) {
        ++i_;
        q->set_ops.push_back(AcceptWord("ALL") ? "UNION ALL" : "UNION");
      } else if (IsWord("EXCEPT") || IsWord("INTERSECT")) {
        q->set_ops.push_back(Upper(Tok(i_++).text));
      } else {
        break;
      }
      q->cores.push_back(Core());
    }
    if (IsWord("ORDER") && IsWord("BY", 1)) {
      i_ += 2;
      do {
        OrderItem o;
        o.expr = Expression();
        if (AcceptWord("DESC"))
          o.descending = true;
        else
          AcceptWord("ASC");
        q->order_by.push_back(std::move(o));
      } while (AcceptPunct(","));
    }
    if (IsWord("OPTION")) {
      ++i_;
      SkipParenthesized();
    }
    if (IsWord("FOR")) Unsupported("FOR", Peek().offset);
    return q;
  }

  SelectCore Core() {
    SelectCore c;
    c.pos = Peek().offset;
    // A parenthesised SELECT used as a set branch is refused before SELECT is expected.
    if (IsPunct("(") && IsWord("SELECT", 1)) Unsupported("(SELECT ...) as a branch", Peek().offset);
    ExpectWord("SELECT");
    if (AcceptWord("DISTINCT"))
      c.distinct = true;
    else
      AcceptWord("ALL");
    // TOP comes before the select list. PERCENT is recorded; WITH TIES is refused.
    c.top = TopClause();
    if (c.top && AcceptWord("PERCENT")) c.top_percent = true;
    if (c.top && AcceptWord("WITH")) Unsupported("WITH TIES", Peek().offset);
    do {
      c.items.push_back(SelectListItem());
    } while (AcceptPunct(","));
    // The clauses follow in a fixed order: INTO, FROM, WHERE, GROUP BY, HAVING.
    if (AcceptWord("INTO")) c.into = MultiPartName();
    if (AcceptWord("FROM")) c.from = FromList();
    if (AcceptWord("WHERE")) c.where = Expression();
    if (IsWord("GROUP") && IsWord("BY", 1)) {
      i_ += 2;
      do {
        c.group_by.push_back(Expression());
      } while (AcceptPunct(","));
    }
    if (AcceptWord("HAVING")) c.having = Expression();
    return c;
  }

  SelectItem SelectListItem() {
    SelectItem item;
    // @v = expr assigns to a variable instead of producing a column; += is recognised only so that
    // it can be refused.
    if (Peek().kind == TokenKind::kVariable && Peek(1).kind == TokenKind::kPunct &&
        (Peek(1).text == "=" || Peek(1).text == "+=")) {
      if (Peek(1).text != "=") Unsupported("SELECT @v " + Peek(1).text, Peek(1).offset);
      item.assign_var = Tok(i_).text;
      i_ += 2;
      item.expr = Expression();
      return item;
    }
    // alias = expression
    if ((IsNameToken() || Peek().kind == TokenKind::kString) && IsPunct("=", 1)) {
      item.alias = Tok(i_).text;
      i_ += 2;
      item.expr = Expression();
      return item;
    }
    item.expr = Expression();
    // An alias may follow the expression with or without AS. Without AS it must be a non-reserved
    // name or a string, so FROM ends the item.
    if (AcceptWord("AS")) {
      if (Peek().kind == TokenKind::kString) {
        item.alias = Tok(i_++).text;
      } else {
        item.alias = AnyIdentifier();
      }
    } else if (IsNameToken() || Peek().kind == TokenKind::kString) {
      item.alias = Tok(i_++).text;
    }
    return item;
  }

  std::vector<TableRefPtr> FromList() {
    std::vector<TableRefPtr> list;
    do {
      list.push_back(TableSource());
    } while (AcceptPunct(","));
    return list;
  }

  // Joins chain to the left: a JOIN b ON x LEFT JOIN c ON y gives Join(Join(a, b), c). JOIN alone
  // and INNER JOIN are INNER, OUTER after LEFT, RIGHT or FULL is optional, CROSS JOIN has no ON,
  // and APPLY forms are refused.
  TableRefPtr TableSource() {
    TableRefPtr left = PrimarySource();
    for (;;) {
      std::string type;
      size_t at = Peek().offset;
      if (IsWord("JOIN")) {
        type = "INNER";
      } else if (IsWord("INNER") && IsWord("JOIN", 1)) {
        type = "INNER";
        ++i_;
      } else if ((IsWord("LEFT") || IsWord("RIGHT") || IsWord("FULL"))) {
        type = Upper(Peek().text);
        ++i_;
        AcceptWord("OUTER");
        if (!IsWord("JOIN")) Fail();
      } else if (IsWord("CROSS")) {
        if (IsWord("APPLY", 1)) Unsupported("CROSS APPLY", at);
        type = "CROSS";
        ++i_;
        if (!IsWord("JOIN")) Fail();
      } else if (IsWord("OUTER") && IsWord("APPLY", 1)) {
        Unsupported("OUTER APPLY", at);
      } else {
        break;
      }
      // Every branch above stops on the JOIN word, which is consumed here.
      ExpectWord("JOIN");
      auto join = std::make_unique<TableRef>();
      join->kind = TableRef::Kind::kJoin;
      join->pos = at;
      join->join_type = type;
      join->left = std::move(left);
      join->right = PrimarySource();
      if (type != "CROSS") {
        ExpectWord("ON");
        join->on = Expression();
      }
      left = std::move(join);
    }
    return left;
  }

  TableRefPtr PrimarySource() {
    auto ref = std::make_unique<TableRef>();
    ref->pos = Peek().offset;
    // "(" followed by SELECT starts a derived table, which must have an alias. Any other
    // parenthesis wraps a table source, such as a join, and returns it as it is.
    if (IsPunct("(")) {
      if (IsWord("SELECT", 1)) {
        ++i_;
        ref->kind = TableRef::Kind::kSubquery;
        ref->query = Query();
        ExpectPunct(")");
        AcceptWord("AS");
        ref->alias = Identifier();
        return ref;
      }
      ++i_;
      auto inner = TableSource();
      ExpectPunct(")");
      return inner;
    }
    ref->kind = TableRef::Kind::kTable;
    ref->name = MultiPartName();
    // A name followed by "(" would be a table-valued function call, which is refused.
    if (IsPunct("(")) Unsupported("table-valued function " + ref->name.back(), ref->pos);
    if (AcceptWord("AS")) {
      ref->alias = Identifier();
    } else if (IsNameToken() && !IsWord("WITH")) {
      ref->alias = Tok(i_++).text;
    }
    // Hints such as WITH (NOLOCK) after the table are skipped.
    if (IsWord("WITH") && IsPunct("(", 1)) {
      ++i_;
      SkipParenthesized();  // table hints (NOLOCK ...) have no meaning here
    }
    return ref;
  }

  // ---- expressions ---------------------------------------------------------------

  ExprPtr Make(ExprKind kind, size_t pos) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->pos = pos;
    return e;
  }

  ExprPtr Binary(const std::string& op, ExprPtr a, ExprPtr b, size_t pos) {
    auto e = Make(ExprKind::kBinary, pos);
    e->text = op;
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
  }

  ExprPtr Expression() {
    // A literal that a comma or a closing parenthesis ends (the values of an INSERT
    // come by the thousand) is an atom whatever the precedence: no need to descend.
    const TokenKind kind = Peek().kind;
    if ((kind == TokenKind::kNumber || kind == TokenKind::kString) &&
        (IsPunct(",", 1) || IsPunct(")", 1))) {
      return Primary();
    }
    return OrExpr();
  }

  // Precedence, lowest first: OR, AND, NOT, then comparison and IN/LIKE/BETWEEN/IS, then + - & |
  // ^, then * / %, then unary signs and ~. Each binary level loops, so equal operators group to
  // the left: a - b - c is (a - b) - c.
  ExprPtr OrExpr() {
    auto left = AndExpr();
    while (IsWord("OR")) {
      size_t at = Peek().offset;
      ++i_;
      left = Binary("OR", std::move(left), AndExpr(), at);
    }
    return left;
  }

  ExprPtr AndExpr() {
    auto left = NotExpr();
    while (IsWord("AND")) {
      size_t at = Peek().offset;
      ++i_;
      left = Binary("AND", std::move(left), NotExpr(), at);
    }
    return left;
  }

  ExprPtr NotExpr() {
    if (IsWord("NOT")) {
      size_t at = Peek().offset;
      ++i_;
      auto e = Make(ExprKind::kUnary, at);
      e->text = "NOT";
      // NOT recurses, so NOT NOT x is read. Its operand is a whole predicate, so NOT a = b negates
      // the comparison.
      e->args.push_back(NotExpr());
      return e;
    }
    return Predicate();
  }

  ExprPtr Predicate() {
    auto left = Additive();
    size_t at = Peek().offset;
    const Token& t = Peek();
    // A comparison takes one operator between two additive operands. The "!" forms are rewritten
    // so that later stages see only =, <>, <, >, <= and >=; a !< b becomes a >= b.
    if (t.kind == TokenKind::kPunct &&
        (t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" || t.text == ">" ||
         t.text == "<=" || t.text == ">=" || t.text == "!<" || t.text == "!>")) {
      std::string op = t.text;
      ++i_;
      // Quantified comparisons with ALL, ANY or SOME are refused.
      if (IsWord("ALL") || IsWord("ANY") || IsWord("SOME")) Unsupported(Peek().text, Peek().offset);
      if (op == "!=") op = "<>";
      if (op == "!<") op = ">=";
      if (op == "!>") op = "<=";
      return Binary(op, std::move(left), Additive(), at);
    }
    bool negated = false;
    // NOT after the left operand is taken only when IN, LIKE or BETWEEN follows it directly.
    if (IsWord("NOT") && (IsWord("IN", 1) || IsWord("LIKE", 1) || IsWord("BETWEEN", 1))) {
      negated = true;
      ++i_;
    }
    // IN takes a subquery or a list; args holds the tested value first, then the list items.
    if (AcceptWord("IN")) {
      auto e = Make(ExprKind::kIn, at);
      e->negated = negated;
      e->args.push_back(std::move(left));
      ExpectPunct("(");
      if (IsWord("SELECT")) {
        e->query = Query();
      } else {
        do {
          e->args.push_back(Expression());
        } while (AcceptPunct(","));
      }
      ExpectPunct(")");
      return e;
    }
    if (AcceptWord("LIKE")) {
      auto e = Make(ExprKind::kLike, at);
      e->negated = negated;
      e->args.push_back(std::move(left));
      e->args.push_back(Additive());
      // args holds the value, the pattern, and the ESCAPE character when one is given.
      if (AcceptWord("ESCAPE")) e->args.push_back(Additive());
      return e;
    }
    if (AcceptWord("BETWEEN")) {
      auto e = Make(ExprKind::kBetween, at);
      e->negated = negated;
      e->args.push_back(std::move(left));
      // The bounds are additive expressions, so the AND between them is not taken as a logical
      // AND: x BETWEEN 1 AND 2 AND y = 3 groups as (x BETWEEN 1 AND 2) AND y = 3.
      e->args.push_back(Additive());
      ExpectWord("AND");
      e->args.push_back(Additive());
      return e;
    }
    if (negated) Fail();
    // IS [NOT] NULL is the only IS form.
    if (AcceptWord("IS")) {
      auto e = Make(ExprKind::kIsNull, at);
      if (AcceptWord("NOT")) e->negated = true;
      ExpectWord("NULL");
      e->args.push_back(std::move(left));
      return e;
    }
    return left;
  }

  ExprPtr Additive() {
    auto left = Multiplicative();
    for (;;) {
      const Token& t = Peek();
      // &, | and ^ bind as tightly as + and -, so a + b & c is (a + b) & c.
      if (t.kind != TokenKind::kPunct ||
          (t.text != "+" && t.text != "-" && t.text != "&" && t.text != "|" && t.text != "^"))
        break;
      std::string op = t.text;
      size_t at = t.offset;
      ++i_;
      left = Binary(op, std::move(left), Multiplicative(), at);
    }
    return left;
  }

  ExprPtr Multiplicative() {
    auto left = Unary();
    for (;;) {
      const Token& t = Peek();
      if (t.kind != TokenKind::kPunct || (t.text != "*" && t.text != "/" && t.text != "%")) break;
      std::string op = t.text;
      size_t at = t.offset;
      ++i_;
      left = Binary(op, std::move(left), Unary(), at);
    }
    return left;
  }

  ExprPtr Unary() {
    const Token& t = Peek();
    if (t.kind == TokenKind::kPunct && (t.text == "-" || t.text == "+" || t.text == "~")) {
      size_t at = t.offset;
      std::string op = t.text;
      ++i_;
      auto operand = Unary();
      // A minus sign is folded into a number literal: -5 becomes the number "-5", positioned at
      // the sign. An operand already negative keeps a unary node, so - -5 is Unary(-, "-5") rather
      // than "--5".
      if (op == "-" && operand->kind == ExprKind::kNumber && operand->text[0] != '-') {
        operand->text = "-" + operand->text;
        operand->pos = at;
        return operand;
      }
      auto e = Make(ExprKind::kUnary, at);
      e->text = op;
      e->args.push_back(std::move(operand));
      return e;
    }
    return Primary();
  }

  ExprPtr Primary() {
    const Token& t = Peek();
    size_t at = t.offset;
    switch (t.kind) {
      case TokenKind::kNumber: {
        auto e = Make(ExprKind::kNumber, at);
        e->text = t.text;
        ++i_;
        // Hex literals lex as numbers but are refused here, found by the 'x' in their second
        // character, as in 0xAB.
        if (e->text.size() > 1 && (e->text[1] == 'x' || e->text[1] == 'X'))
          Unsupported("binary literal " + e->text, at);
        return e;
      }
      case TokenKind::kString: {
        auto e = Make(ExprKind::kString, at);
        e->text = t.text;
        e->national = t.national;
        ++i_;
        return e;
      }
      case TokenKind::kVariable: {
        auto e = Make(ExprKind::kVariable, at);
        e->text = t.text;
        ++i_;
        return e;
      }
      case TokenKind::kParam: {
        auto e = Make(ExprKind::kParam, at);
        // Markers are numbered from 0 in the order they are read across the whole batch, so the
        // third "?" gets param_index 2.
        e->param_index = markers_++;
        ++i_;
        return e;
      }
      case TokenKind::kPunct: {
        if (t.text == "(") {
          ++i_;
          if (IsWord("SELECT")) {
            auto e = Make(ExprKind::kSubquery, at);
            e->query = Query();
            ExpectPunct(")");
            return e;
          }
          auto e = Make(ExprKind::kParen, at);
          e->args.push_back(Expression());
          ExpectPunct(")");
          return e;
        }
        // A bare * is a select-list star; t.* is built by ColumnOrFunction.
        if (t.text == "*") {
          ++i_;
          return Make(ExprKind::kStar, at);
        }
        Fail();
      }
      case TokenKind::kQuoted:
        return ColumnOrFunction();
      case TokenKind::kIdentifier:
        break;
      case TokenKind::kEnd:
        Fail();
    }
    if (IsWord("NULL")) {
      ++i_;
      return Make(ExprKind::kNull, at);
    }
    if (IsWord("CASE")) return Case();
    if (IsWord("EXISTS")) {
      ++i_;
      auto e = Make(ExprKind::kExists, at);
      ExpectPunct("(");
      e->query = Query();
      ExpectPunct(")");
      return e;
    }
    if (IsWord("CAST") && IsPunct("(", 1)) {
      i_ += 2;
      auto e = Make(ExprKind::kCast, at);
      e->args.push_back(Expression());
      ExpectWord("AS");
      e->type = TypeName();
      ExpectPunct(")");
      return e;
    }
    // CONVERT(type, value[, style]) yields the same cast node as CAST, with the optional style
    // kept.
    if (IsWord("CONVERT") && IsPunct("(", 1)) {
      i_ += 2;
      auto e = Make(ExprKind::kCast, at);
      e->type = TypeName();
      ExpectPunct(",");
      e->args.push_back(Expression());
      if (AcceptPunct(",")) e->style = Expression();
      ExpectPunct(")");
      return e;
    }
    // IDENTITY(type[, seed, step]) as an expression, with seed and step read as signed integers.
    if (IsWord("IDENTITY") && IsPunct("(", 1)) {
      i_ += 2;
      auto e = Make(ExprKind::kIdentity, at);
      e->type = TypeName();
      if (AcceptPunct(",")) {
        e->seed = SignedInteger();
        ExpectPunct(",");
        e->step = SignedInteger();
      }
      ExpectPunct(")");
      return e;
    }
    // LEFT and RIGHT are reserved for joins but name functions when "(" follows.
    if (IsWord("LEFT") || IsWord("RIGHT")) {
      if (IsPunct("(", 1)) return ColumnOrFunction(/*allow_reserved=*/true);
    }
    // Any other reserved word cannot start an operand.
    if (IsReservedWord(t.text)) Fail();
    return ColumnOrFunction();
  }

  ExprPtr ColumnOrFunction(bool allow_reserved = false) {
    size_t at = Peek().offset;
    Name name;
    name.push_back(allow_reserved ? AnyIdentifier() : AnyIdentifier());
    // Dots build the name part by part. t.* or s.t.* ends in a qualified star, and an empty part
    // marks a skipped one, as in MultiPartName.
    while (IsPunct(".")) {
      ++i_;
      if (IsPunct("*")) {
        ++i_;
        auto e = Make(ExprKind::kStar, at);
        e->parts = std::move(name);
        return e;
      }
      if (IsPunct(".")) {
        name.emplace_back();
        continue;
      }
      name.push_back(AnyIdentifier());
    }
    if (IsPunct("(")) {
      ++i_;
      auto e = Make(ExprKind::kFunction, at);
      // A call's name is the upper-cased last part; the full parts are kept only when the name is
      // qualified. COUNT(*) sets star_arg, and DISTINCT or ALL may open the argument list.
      e->text = Upper(name.back());
      if (name.size() > 1) e->parts = name;
      if (AcceptPunct(")")) return Over(std::move(e));
      if (IsPunct("*")) {
        ++i_;
        e->star_arg = true;
        ExpectPunct(")");
        return Over(std::move(e));
      }
      if (AcceptWord("DISTINCT"))
        e->distinct = true;
      else
        AcceptWord("ALL");
      do {
        e->args.push_back(Expression());
      } while (AcceptPunct(","));
      ExpectPunct(")");
      return Over(std::move(e));
    }
    auto e = Make(ExprKind::kColumn, at);
    e->parts = std::move(name);
    return e;
  }

  // OVER (PARTITION BY ... ORDER BY ...) attaches a window to the call, and over_descending[k] is
  // the direction of over_order[k]. Both clauses are optional, so OVER () is accepted.
  ExprPtr Over(ExprPtr e) {
    if (!IsWord("OVER")) return e;
    ++i_;
    e->has_over = true;
    ExpectPunct("(");
    if (IsWord("PARTITION") && IsWord("BY", 1)) {
      i_ += 2;
      do {
        e->over_partition.push_back(Expression());
      } while (AcceptPunct(","));
    }
    if (IsWord("ORDER") && IsWord("BY", 1)) {
      i_ += 2;
      do {
        e->over_order.push_back(Expression());
        bool desc = AcceptWord("DESC");
        if (!desc) AcceptWord("ASC");
        e->over_descending.push_back(desc);
      } while (AcceptPunct(","));
    }
    ExpectPunct(")");
    return e;
  }

  ExprPtr Case() {
    auto e = Make(ExprKind::kCase, Peek().offset);
    ++i_;  // CASE
    // An operand before the first WHEN makes a simple CASE; without one, each WHEN is a condition.
    // args alternates the two: args[2k] is the k-th WHEN and args[2k + 1] its THEN result.
    if (!IsWord("WHEN")) e->operand = Expression();
    while (AcceptWord("WHEN")) {
      e->args.push_back(Expression());
      ExpectWord("THEN");
      e->args.push_back(Expression());
    }
    // At least one WHEN is required.
    if (e->args.empty()) Fail();
    if (AcceptWord("ELSE")) e->else_expr = Expression();
    ExpectWord("END");
    return e;
  }

  std::string_view text_;
  mutable Lexer lexer_;
  // At most this many dropped tokens are kept in spare_ for reuse.
  static constexpr size_t kSpareTokens = 256;
  mutable std::vector<std::unique_ptr<Token>> window_;  // window_[k]: token base_ + k
  mutable std::vector<std::unique_ptr<Token>> spare_;   // forgotten, to be read into again
  mutable size_t base_ = 0;                             // index of window_'s first token
  // Set once the kEnd token has been read; after that the lexer is not asked again.
  mutable bool ended_ = false;
  // Absolute index of the next token to consume; Peek(k) reads token i_ + k.
  size_t i_ = 0;
  // Count of "?" markers read so far, which is also the next marker's index.
  int markers_ = 0;
  std::string shape_;            // of the insert being offered
  std::vector<ExprPtr> values_;  // its values
};

}  // namespace

bool IsReservedWord(std::string_view word) {
  // Every reserved word is short: longer names need no lookup, and a shorter one
  // upper-cased fits in the string itself, without a heap allocation (this runs for
  // every name the parser reads).
  constexpr size_t kLongest = 12;
  if (word.size() > kLongest) return false;
  return ReservedWords().count(Upper(word)) > 0;
}

// Each overload parses the whole text with a fresh Parser. The sink overloads stream statements to
// take, and offer literal inserts, as Run does.
std::unique_ptr<Batch> ParseBatch(const std::string& text) { return Parser(text).Run(); }

std::unique_ptr<Batch> ParseBatch(const std::string& text, const StatementSink& take) {
  return Parser(text).Run(take);
}

std::unique_ptr<Batch> ParseBatch(const std::string& text, const StatementSink& take,
                                  const LiteralInsertSink& offer) {
  return Parser(text).Run(take, offer);
}

}  // namespace rt::tsql
