// Database files of the embedded engine (Provider=SQLite), looked at from outside a
// Connection: what a program needs to know of a file before it lets a connection open
// it, and the making of a new, marked file. Nothing here writes an existing file,
// takes a lock on it or leaves a side file beside it.
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace rt::data::embedded {

// The embedded engine's version ("3.46.1").
std::string EngineVersion();

// Whether `file` begins with the engine's database header. Reads its first bytes only;
// false when it cannot be read.
bool IsDatabaseFile(const std::string& file);

// The application id in the header of `file`: the number a program marks its own
// files with. 0 when there is none or the file is no database of the engine.
uint32_t ApplicationIdOf(const std::string& file);

// Whether the database `file` holds a table named one of `names` (as the catalogue
// spells it). Reads without writing: from the file as it is on disk when no
// write-ahead log lies beside it, else through a read-only connection (the log may
// hold the latest schema, and its side files exist already). False when the file
// cannot be read as a database.
bool HoldsTable(const std::string& file, std::initializer_list<std::string_view> names);

// Makes the new, empty database `file` with `application_id` in its header. Raises
// ComError (the engine's primary code and its message) when it cannot; what it made is then left
// for the caller to remove.
void CreateMarked(const std::string& file, uint32_t application_id);

}  // namespace rt::data::embedded
