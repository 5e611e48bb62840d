// The objects the dialect engine needs in a PostgreSQL database (the citext extension,
// the procedure table tsql_procedures, T-SQL's functions and operators, the transaction
// lock function), and when they are made.
//
// Making them needs CREATE on the schema; running the library must not. The suite's
// installer (stdcost init) makes them with the schema, as the database's owner, and
// marks the database with the version of the set it made (a comment on
// tsql_procedures). Later connections read the mark with one catalogue query and make
// nothing when it is current, so a role with only read and write rights on the suite's
// tables runs every operation. A database whose mark is missing or older (a new empty
// database, an account set made by an earlier release) is brought up to date by the
// first connection that may create objects; one that may not gets an error that says
// what to do.
// Thread safety: functions only; a connection belongs to the calling thread.
#pragma once

#include <string>

namespace rt::data::odbc {

class PhysicalConnection;

// The mark of the current set of objects: "r7m engine objects <fingerprint>".
std::string PostgresSetupMark();

// Makes the objects where the database's mark is not current and records the mark.
// Raises ComError: the engine's own, or one that names the missing rights when the
// login may not create objects.
void PreparePostgresDatabase(PhysicalConnection& conn);

}  // namespace rt::data::odbc
