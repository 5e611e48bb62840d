// The account set's collation and T-SQL functions for ordinary SQLite clients, as a
// loadable extension (lib/r7mstdcost/tsql.so of an install):
//
//   sqlite3 -cmd ".load /usr/lib/r7mstdcost/tsql" acct.db
//   connection.enable_load_extension(True); connection.load_extension(".../tsql")
//
// An account set's indexes and views use the TSQL collation and the functions the
// dialect engine names, so without them a client can neither read its text columns in
// order nor check or vacuum it. The extension registers exactly what the library's own
// connections get (RegisterTsqlFunctions).
//
// The registration calls the SQLite library that the runtime is linked with. That must
// be the client's own SQLite: a client built with a copy of SQLite of its own (rather
// than the system's libsqlite3) is refused with a message instead of being handed
// functions of another library.
// The routines table's type, without the macros that would route this file's own
// calls through it: the registration below calls the linked library directly.
#define SQLITE_CORE 1
#include <sqlite3ext.h>

#include "runtime/data/sqlite/functions.h"

extern "C" {

__attribute__((visibility("default"))) int sqlite3_tsql_init(sqlite3* db, char** error,
                                                             const sqlite3_api_routines* api) {
  // The client's routines are this process's libsqlite3 when their addresses are ours.
  if (api == nullptr || api->create_collation != &::sqlite3_create_collation ||
      api->libversion_number() != ::sqlite3_libversion_number()) {
    if (error != nullptr && api != nullptr && api->mprintf != nullptr) {
      *error = api->mprintf(
          "the tsql extension needs a client that uses the system's SQLite library "
          "(libsqlite3 %s); this client has SQLite built in",
          ::sqlite3_libversion());
    }
    return SQLITE_ERROR;
  }
  try {
    rt::data::sqlite::RegisterTsqlFunctions(db);
  } catch (...) {
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

// The entry point SQLite tries first, whatever the file is called.
__attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** error,
                                                                  const sqlite3_api_routines* api) {
  return sqlite3_tsql_init(db, error, api);
}

}  // extern "C"
