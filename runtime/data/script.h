// Scripts of several T-SQL batches separated by lines that hold only "GO" (the
// convention of SQL Server's tools; GO itself is not T-SQL).
#pragma once

#include <string>
#include <vector>

#include "runtime/data/ado.h"

namespace rt::data {

// The batches of a script, in order, without the GO lines; blank batches dropped.
std::vector<std::string> SplitScript(const std::string& text);

// Runs each batch of `text` on `connection` in order. A failing batch raises its
// ComError with its number, the description ending with the batch's first line
// number in the script; batches after it do not run.
void RunScript(Connection& connection, const std::string& text);

}  // namespace rt::data
