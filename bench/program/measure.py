#!/usr/bin/env python3
"""The program against the library: each writing command of `stdcost` beside the same
library call made through `stdcost call` (one late-bound call of the component, in the
same program, with no transaction of the program's own and no change report), on a fresh
copy of the account set each run, on SQLite and PostgreSQL. bench/run_program.sh runs it.

  measure.py --stdcost BIN --sizes 50000,300000 --engines sqlite,postgres --repeats 3
             --work DIR --json FILE --markdown FILE [--reuse]

Each run is a process of its own: wall time from start to exit, peak memory its
maximum resident set as GNU time reports it (the client; the PostgreSQL server's memory
is not in it). Figures are
medians over the runs; "program / call" divides them.
"""
import argparse
import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time

# command words, the component and method `call` uses, how the arguments are found
COMMANDS = [
    ("update-ic-profile", ["update-ic-profile"], "plain"),
    ("start-std-cost", ["start-std-cost"], "plain"),
    ("make-request", ["make-request", "CostTypeID=2"], "plain"),
    ("apply-request", ["apply-request"], "requisition"),
    ("close-period", ["close-period"], "plain"),
    ("set-period", ["set-period", "2011", "9", "--unclosed", "--yes"], "plain"),
]


def log(text):
    print(text, file=sys.stderr, flush=True)


def run_measured(argv):
    """Runs argv; gives (seconds, peak KB, exit code). The peak is taken by GNU time: a
    child forked straight from this script would count the script's own memory, which it
    carries until it runs the program."""
    report = os.path.join(os.environ.get("TMPDIR", "/tmp"), "r7m_program_time.%d" % os.getpid())
    start = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.monotonic() - start
    if proc.returncode != 0:
        log("failed (%d): %s\n%s" % (proc.returncode, " ".join(argv), proc.stderr.decode()[-2000:]))
    with open(report) as f:
        peak_kb = int(f.read().split()[-1])
    os.remove(report)
    return seconds, peak_kb, proc.returncode


def call_words(name, para):
    """The library call that the command makes, for `stdcost call`."""
    public = "R7MStdCostPublic.CMStdCostPublic"
    periodic = "R7MStdCostPublic.CPeriodic"
    if name == "update-ic-profile":
        return ["call", public, "UpdateICSystemProfile", "@dsn"]
    if name == "start-std-cost":
        return ["call", public, "StartStdCost", "@dsn"]
    if name == "make-request":
        return ["call", public, "MakeStdCostEffectRequest", "@dsn", json.dumps(para)]
    if name == "apply-request":
        return ["call", public, "UpdateEffectRequestData", "@dsn", json.dumps(para)]
    if name == "close-period":
        return ["call", periodic, "ClosePeriod", "@dsn"]
    if name == "set-period":
        return ["call", periodic, "SetCurrentPeriod", "@dsn", "2011", "9", "true"]
    raise ValueError(name)


class SqliteEngine:
    name = "SQLite"

    def __init__(self, stdcost, work):
        self.stdcost, self.work = stdcost, work
        self.made = set()

    def base(self, items, kind, reuse):
        path = os.path.join(self.work, "items_%d%s.db" % (items, "" if kind == "plain" else "_req"))
        if path in self.made or (reuse and os.path.exists(path)):
            return path
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(path + suffix):
                os.remove(path + suffix)
        if kind == "plain":
            log("[SQLite %d items] generating" % items)
            self.must([self.stdcost, "--db", path, "init", "--sample", str(items)])
        else:
            shutil.copy(self.base(items, "plain", True), path)
            self.must([self.stdcost, "--db", path, "make-request", "CostTypeID=2"])
        # fold the log into the file, so that a copy of the file is the account set
        db = sqlite3.connect(path)
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        db.close()
        self.made.add(path)
        return path

    def must(self, argv):
        r = subprocess.run(argv, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("%s: %s%s" % (" ".join(argv), r.stdout[-2000:], r.stderr[-2000:]))
        return r.stdout

    def copy(self, base):
        target = os.path.join(self.work, "run.db")
        self.drop(target)
        shutil.copy(base, target)
        os.sync()
        return target

    def drop(self, target):
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(target + suffix):
                os.remove(target + suffix)

    def where(self, target):
        return ["--db", target]


class PostgresEngine:
    name = "PostgreSQL"

    def __init__(self, stdcost, work):
        self.stdcost, self.work = stdcost, work
        self.cluster = os.environ["R7M_PG_CONNECT"]
        self.made = set()
        keys = {}
        for part in self.cluster.split(";"):
            if "=" in part:
                k, v = part.split("=", 1)
                keys[k.strip().lower()] = v.strip()
        self.psql_env = dict(os.environ, PGHOST=keys.get("server", "127.0.0.1"),
                             PGPORT=keys.get("port", "5432"), PGUSER=keys.get("uid", ""),
                             PGPASSWORD=keys.get("pwd", ""), PGDATABASE=keys.get("database", ""))
        self.context = ";DBMS Name=PostgreSQL;DBMS Version=15;LANGUAGE=chs;UserName=admin;" \
                       "UserID=16394;AcctType=GY"

    def text(self, database):
        parts = [p for p in self.cluster.split(";") if p and not p.lower().startswith("database=")]
        return ";".join(parts + ["Database=" + database]) + ";"

    def dsn(self, database):
        return "ConnectString={" + self.text(database) + "}" + self.context

    def psql(self, sql, ok_fail=False):
        for attempt in range(5):
            r = subprocess.run(["psql", "-X", "-q", "-c", sql], capture_output=True, text=True,
                               env=self.psql_env)
            if r.returncode == 0:
                return
            log("psql: %s: %s" % (sql, r.stderr.strip()))
            time.sleep(1)  # a session of the last run may still be ending
        if not ok_fail:
            raise RuntimeError("%s: %s%s" % (sql, r.stdout, r.stderr))

    def exists_marker(self, name):
        return os.path.join(self.work, "%s.%s.made" % (name, self.psql_env["PGPORT"]))

    def base(self, items, kind, reuse):
        name = "r7mp_items_%d%s" % (items, "" if kind == "plain" else "_req")
        if name in self.made or (reuse and os.path.exists(self.exists_marker(name))):
            return name
        self.psql("DROP DATABASE IF EXISTS %s" % name, ok_fail=True)
        if kind == "plain":
            log("[PostgreSQL %d items] generating" % items)
            self.psql("CREATE DATABASE %s" % name)
            self.must([self.stdcost, "--dsn", self.dsn(name), "init", "--sample", str(items)])
        else:
            plain = self.base(items, "plain", True)
            self.psql("CREATE DATABASE %s TEMPLATE %s" % (name, plain))
            self.must([self.stdcost, "--dsn", self.dsn(name), "make-request", "CostTypeID=2"])
        open(self.exists_marker(name), "w").close()
        self.made.add(name)
        return name

    def must(self, argv):
        r = subprocess.run(argv, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("%s: %s%s" % (" ".join(argv[:1] + argv[3:]), r.stdout[-2000:],
                                            r.stderr[-2000:]))
        return r.stdout

    def copy(self, base):
        self.psql("DROP DATABASE IF EXISTS r7mp_run WITH (FORCE)", ok_fail=True)
        self.psql("CREATE DATABASE r7mp_run TEMPLATE %s" % base)
        return "r7mp_run"

    def drop(self, target):
        self.psql("DROP DATABASE IF EXISTS %s WITH (FORCE)" % target, ok_fail=True)

    def where(self, target):
        return ["--dsn", self.dsn(target)]


def para_of(engine, stdcost, base, words):
    """The parameters the command fills in, from its dry run's JSON."""
    target = engine.copy(base)
    out = engine.must([stdcost, "--json"] + engine.where(target) + words + ["--dry-run"])
    engine.drop(target)
    return json.loads(out)["para"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--stdcost", required=True)
    ap.add_argument("--sizes", default="50000,300000")
    ap.add_argument("--engines", default="sqlite,postgres")
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--commands", default="all")
    ap.add_argument("--work", required=True)
    ap.add_argument("--json", required=True)
    ap.add_argument("--markdown", required=True)
    ap.add_argument("--reuse", action="store_true")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    wanted = None if a.commands == "all" else set(a.commands.split(","))
    results = {"load_start": os.getloadavg(), "repeats": a.repeats, "rows": []}
    for engine_key in a.engines.split(","):
        engine = SqliteEngine(a.stdcost, a.work) if engine_key == "sqlite" else \
            PostgresEngine(a.stdcost, a.work)
        for items in [int(s) for s in a.sizes.split(",")]:
            for name, words, kind in COMMANDS:
                if wanted and name not in wanted:
                    continue
                base = engine.base(items, kind, a.reuse)
                para = para_of(engine, a.stdcost, base, words) if name in (
                    "make-request", "apply-request") else None
                runs = {"program": [], "call": [], "no_changes": []}
                for _ in range(a.repeats):
                    # the forms alternate, so that a slow spell of the machine falls on all
                    for form in ("program", "call", "no_changes"):
                        target = engine.copy(base)
                        if form == "call":
                            argv = [a.stdcost] + engine.where(target) + call_words(name, para)
                        else:
                            argv = [a.stdcost, "--json"] + engine.where(target) + words
                            if form == "no_changes":
                                argv.append("--no-changes")
                        seconds, rss, code = run_measured(argv)
                        engine.drop(target)
                        if code != 0:
                            raise RuntimeError("%s failed" % name)
                        runs[form].append((seconds, rss))
                row = {"engine": engine.name, "items": items, "command": name}
                for form, values in runs.items():
                    row[form] = {"seconds": statistics.median(v[0] for v in values),
                                 "rss_kb": statistics.median(v[1] for v in values),
                                 "runs": values}
                log("[%s %d items] %-18s program %.2f s %d MB, call %.2f s %d MB" % (
                    engine.name, items, name, row["program"]["seconds"],
                    row["program"]["rss_kb"] // 1024, row["call"]["seconds"],
                    row["call"]["rss_kb"] // 1024))
                results["rows"].append(row)
                with open(a.json, "w") as f:  # what is measured so far survives a failure
                    json.dump(results, f, indent=1)
    results["load_end"] = os.getloadavg()
    with open(a.json, "w") as f:
        json.dump(results, f, indent=1)
    with open(a.markdown, "w") as f:
        f.write(render(results))


def render(results):
    lines = [
        "Load average at the start %.1f, at the end %.1f (1 minute); %d runs each, medians."
        % (results["load_start"][0], results["load_end"][0], results["repeats"]),
        "",
        "| Engine | Items | Command | Program (s) | Call (s) | Time ratio | Program (MB) "
        "| Call (MB) | Memory ratio | --no-changes (s) |",
        "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for r in results["rows"]:
        p, c, n = r["program"], r["call"], r["no_changes"]
        lines.append("| %s | %s | `%s` | %.2f | %.2f | %.2f | %.0f | %.0f | %.2f | %.2f |" % (
            r["engine"], format(r["items"], ","), r["command"], p["seconds"], c["seconds"],
            p["seconds"] / c["seconds"], p["rss_kb"] / 1024, c["rss_kb"] / 1024,
            p["rss_kb"] / c["rss_kb"], n["seconds"]))
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    main()
