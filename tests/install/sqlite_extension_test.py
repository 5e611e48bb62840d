"""An account set opened by ordinary SQLite clients with the tsql extension loaded.

sqlite_extension_test.py STDCOST EXTENSION [SQLITE3_SHELL]

Makes a sample account set with the program, then with Python's own sqlite3 module and
with the sqlite3 shell (when given): without the extension the account set's text
columns cannot be compared ("no such collation sequence: TSQL"); with it the
integrity check passes, a text query compares as the library does (letter case and
trailing blanks ignored), a view that calls T-SQL functions reads, and VACUUM works.
"""

import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

STDCOST, EXTENSION = sys.argv[1], sys.argv[2]
SHELL = sys.argv[3] if len(sys.argv) > 3 else ""

# Each case: a statement and what the client must give with the extension loaded.
CASES = [
    ("PRAGMA integrity_check", [("ok",)]),
    # The TSQL collation ignores letter case and trailing blanks, as SQL Server does.
    ("SELECT COUNT(*) FROM t_SystemProfile WHERE FCategory = 'stdcost  '",
     "stdcost-rows"),
    ("SELECT tsql_len('abc  '), tsql_datetime('2011-09-01')",
     [(3, "2011-09-01 00:00:00")]),
    # Dates compare as the dates they stand for, whatever ISO form wrote them.
    ("SELECT '2011-09-01' = '2011-09-01 00:00:00' COLLATE TSQL_DATETIME,"
     " '2011-09-01T10:00' < '2011-09-01 10:00:00.5' COLLATE TSQL_DATETIME",
     [(1, 1)]),
]


class AccountSetInOrdinaryClients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="r7m-ext-")
        cls.db = os.path.join(cls.folder, "acct.db")
        subprocess.run([STDCOST, "--db", cls.db, "init", "--sample", "4"], check=True,
                       stdout=subprocess.DEVNULL)
        raw = sqlite3.connect(cls.db)
        # Reading the rows back without any collation: the count the TSQL comparison
        # must find.
        cls.stdcost_rows = raw.execute(
            "SELECT COUNT(*) FROM t_SystemProfile WHERE lower(FCategory COLLATE BINARY)"
            " = 'stdcost'").fetchone()[0]
        raw.close()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def connect(self):
        connection = sqlite3.connect(self.db)
        connection.enable_load_extension(True)
        connection.load_extension(EXTENSION)
        connection.enable_load_extension(False)
        return connection

    def expected(self, want):
        return [(self.stdcost_rows,)] if want == "stdcost-rows" else want

    def test_without_the_extension_text_columns_cannot_be_compared(self):
        connection = sqlite3.connect(self.db)
        with self.assertRaisesRegex(sqlite3.OperationalError, "no such collation sequence: TSQL"):
            connection.execute("SELECT COUNT(*) FROM t_ICItem WHERE FNumber = 'x'").fetchall()
        connection.close()

    def test_python_queries_checks_and_vacuums(self):
        self.assertGreater(self.stdcost_rows, 0)
        connection = self.connect()
        for sql, want in CASES:
            with self.subTest(sql=sql):
                self.assertEqual(connection.execute(sql).fetchall(), self.expected(want))
        items = connection.execute("SELECT COUNT(*) FROM t_ICItem").fetchone()[0]
        connection.execute("VACUUM")
        self.assertEqual(connection.execute("SELECT COUNT(*) FROM t_ICItem").fetchone()[0], items)
        self.assertEqual(connection.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
        connection.close()
        # The program still opens what the client vacuumed.
        subprocess.run([STDCOST, "--db", self.db, "profile", "StdCost", "CurrentYear"], check=True,
                       stdout=subprocess.DEVNULL)

    @unittest.skipUnless(SHELL, "no sqlite3 shell")
    def test_sqlite3_shell_queries_and_checks(self):
        extension = os.path.splitext(EXTENSION)[0]
        for sql, want in CASES:
            with self.subTest(sql=sql):
                run = subprocess.run([SHELL, "-cmd", ".load " + extension, "-list", "-separator",
                                      "|", self.db, sql], capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                rows = [tuple(line.split("|")) for line in run.stdout.splitlines()]
                expected = [tuple(str(v) for v in row) for row in self.expected(want)]
                self.assertEqual(rows, expected)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
