// The T-SQL parser: reads a batch into statements by the grammar alone (no
// semicolons or line breaks needed), covering the subset the library, the suite's
// schema and its procedures use. Anything else is refused as SQL Server refuses it:
// ComError 102 "Incorrect syntax near 'X'." with the line and column.
// Thread safety: pure function.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/tsql/ast.h"

namespace rt::tsql {

// Parses a whole batch. Raises ComError (102 and kin) on a syntax error.
std::unique_ptr<Batch> ParseBatch(const std::string& text);

// Receives each top-level statement as soon as it is read; returns true when it took
// the statement (which then stays out of the batch).
using StatementSink = std::function<bool(StmtPtr&)>;

// Parses a whole batch, offering each top-level statement to `take` as it is read, so
// that a long batch need not hold every syntax tree at once. A syntax error anywhere
// still raises before the caller runs anything. The batch's `text` stays empty.
std::unique_ptr<Batch> ParseBatch(const std::string& text, const StatementSink& take);

// Offered each top-level single-row INSERT whose values are all literals (numbers,
// strings, NULL) before it is read as a statement: `shape` spells the statement without
// its values (its tokens, and the kind of each value), `values` holds the values as the
// parser reads them. Returns true when it took the statement, which then is neither
// parsed further nor handed to the statement sink; false, and the statement is parsed
// as usual and handed on next. A long batch of copies is thousands of these, alike but
// for their values.
using LiteralInsertSink =
    std::function<bool(const std::string& shape, std::vector<ExprPtr>& values)>;

std::unique_ptr<Batch> ParseBatch(const std::string& text, const StatementSink& take,
                                  const LiteralInsertSink& offer);

// True when `word` is reserved in T-SQL (so it never reads as an alias).
bool IsReservedWord(std::string_view word);

}  // namespace rt::tsql
