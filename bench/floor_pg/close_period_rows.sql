-- ClosePeriod written for PostgreSQL, doing what the library's contract makes it do: the
-- profile reads; the copies of the closing period's standard-data and custom-expense bills
-- one bill at a time (the counter moved once per bill type, one INSERT per bill and per
-- entry, written out here as text from the rows read, as the library writes them, and sent
-- to the server together in one message: psql's "\;" joins them); the carried balances,
-- the new current period and the report clean-up; in one transaction. close_period_set.sql
-- copies set-based.
\pset tuples_only on
\pset format unaligned
BEGIN;
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentPeriod';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'GL' AND FKey = 'PeriodCount';

-- Standard data: one new bill per entry row of the closing period.
CREATE TEMP TABLE Copied AS
  SELECT row_number() OVER () AS n, M.FClassTypeID, M.FStandardID, M.FStandardNum,
         M.FStandardName, M.FUser, E.FIndex, E.FCostCenterID, E.FQty, E.FNote
  FROM StdCost_StandardData AS M JOIN StdCost_StandardDataEntry AS E ON E.FID = M.FID
  WHERE M.FYearPeriod = '{OldYearPeriod}';
CREATE TEMP TABLE Numbering AS
  SELECT (SELECT coalesce(max(FID), 1) FROM StdCost_StandardData) AS max_id,
         FPrefix, FSerialLength, FStep, FCurNo
  FROM t_BillCodeRule WHERE FBillType = 1010200;
UPDATE t_BillCodeRule SET FCurNo = FCurNo + FStep * (SELECT count(*) FROM pg_temp.Copied)
  WHERE FBillType = 1010200;
\o {CopiesFile}
SELECT string_agg(format(
    'INSERT INTO StdCost_StandardData (FID, FClassTypeID, FBillNo, FStandardID, FStandardNum, '
    'FStandardName, FYearPeriod, FUser, FISImport) VALUES (%s, %L, %L, %L, %L, %L, %L, %L, 0)\; '
    'INSERT INTO StdCost_StandardDataEntry (FID, FIndex, FCostCenterID, FQty, FNote) '
    'VALUES (%s, %L, %L, %L, %L)\;',
    b.max_id + c.n, c.FClassTypeID,
    b.FPrefix || lpad((b.FCurNo + b.FStep * c.n)::text, b.FSerialLength::int, '0'),
    c.FStandardID, c.FStandardNum, c.FStandardName, '{NewYearPeriod}', c.FUser,
    b.max_id + c.n, c.FIndex, c.FCostCenterID, c.FQty, c.FNote), E'\n' ORDER BY c.n) || E'\n;'
  FROM pg_temp.Copied AS c, pg_temp.Numbering AS b;
\o /dev/null
\i {CopiesFile}
DROP TABLE pg_temp.Copied;
DROP TABLE pg_temp.Numbering;

-- Custom-expense standard data, the same way.
CREATE TEMP TABLE Copied AS
  SELECT row_number() OVER () AS n, M.FClassTypeID, M.FStandardID, M.FStandardCode,
         M.FStandardName, M.FUserID, E.FIndex, E.FCostObjectID, E.FCostCenterID,
         E.FOperationID, E.FQty, E.FNote, E.FModel
  FROM StdCost_CustomExpStdData AS M JOIN StdCost_CustomExpStdDataEntry AS E ON E.FID = M.FID
  WHERE M.FYearPeriod = '{OldYearPeriod}';
CREATE TEMP TABLE Numbering AS
  SELECT (SELECT coalesce(max(FID), 1) FROM StdCost_CustomExpStdData) AS max_id,
         FPrefix, FSerialLength, FStep, FCurNo
  FROM t_BillCodeRule WHERE FBillType = 1010205;
UPDATE t_BillCodeRule SET FCurNo = FCurNo + FStep * (SELECT count(*) FROM pg_temp.Copied)
  WHERE FBillType = 1010205;
\o {CopiesFile}
SELECT string_agg(format(
    'INSERT INTO StdCost_CustomExpStdData (FID, FClassTypeID, FBillNO, FStandardID, '
    'FStandardCode, FStandardName, FYear, FPeriod, FYearPeriod, FUserID, FIsImport) '
    'VALUES (%s, %L, %L, %L, %L, %L, %s, %s, %L, %L, 0)\; '
    'INSERT INTO StdCost_CustomExpStdDataEntry (FID, FIndex, FCostObjectID, FCostCenterID, '
    'FOperationID, FQty, FNote, FModel) VALUES (%s, %L, %L, %L, %L, %L, %L, %L)\;',
    b.max_id + c.n, c.FClassTypeID,
    b.FPrefix || lpad((b.FCurNo + b.FStep * c.n)::text, b.FSerialLength::int, '0'),
    c.FStandardID, c.FStandardCode, c.FStandardName, {NewYear}, {NewPeriod},
    '{NewYearPeriod}', c.FUserID,
    b.max_id + c.n, c.FIndex, c.FCostObjectID, c.FCostCenterID, c.FOperationID, c.FQty,
    c.FNote, c.FModel), E'\n' ORDER BY c.n) || E'\n;'
  FROM pg_temp.Copied AS c, pg_temp.Numbering AS b;
\o /dev/null
\i {CopiesFile}
DROP TABLE pg_temp.Copied;
DROP TABLE pg_temp.Numbering;

-- The rest of the close: close_period_tail.sql.
