-- ClosePeriod written for SQLite, doing what the library's contract makes it do: the
-- profile reads; the copies of the closing period's standard-data and custom-expense bills
-- one bill at a time (the counter moved once per bill type, one INSERT per bill and per
-- entry, written out here as text from the rows read, as the library writes them, and run
-- by the engine statement by statement: what the sqlite3 shell's ".once" and ".read" do,
-- the native step named below); the carried balances, the new current period and the
-- report clean-up; in one transaction. close_period_bound.sql runs the copies as prepared
-- statements with bound values, close_period_set.sql copies set-based.
BEGIN;
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentPeriod';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'GL' AND FKey = 'PeriodCount';

-- Standard data: one new bill per entry row of the closing period.
CREATE TEMP TABLE Script AS
  WITH c AS (
    SELECT row_number() OVER () AS n, M.FClassTypeID, M.FStandardID, M.FStandardNum,
           M.FStandardName, M.FUser, E.FIndex, E.FCostCenterID, E.FQty, E.FNote
    FROM StdCost_StandardData AS M JOIN StdCost_StandardDataEntry AS E ON E.FID = M.FID
    WHERE M.FYearPeriod = '{OldYearPeriod}'),
  b AS (
    SELECT (SELECT ifnull(max(FID), 1) FROM StdCost_StandardData) AS max_id,
           FPrefix, FSerialLength, FStep, FCurNo
    FROM t_BillCodeRule WHERE FBillType = 1010200)
  SELECT count(*) AS bills, group_concat(printf(
      'INSERT INTO StdCost_StandardData (FID, FClassTypeID, FBillNo, FStandardID, FStandardNum, ' ||
      'FStandardName, FYearPeriod, FUser, FISImport) VALUES (%d, %s, %s, %s, %s, %s, %s, %s, 0); ' ||
      'INSERT INTO StdCost_StandardDataEntry (FID, FIndex, FCostCenterID, FQty, FNote) ' ||
      'VALUES (%d, %s, %s, %s, %s);',
      b.max_id + c.n, quote(c.FClassTypeID),
      quote(printf('%s%0*d', b.FPrefix, b.FSerialLength, b.FCurNo + b.FStep * c.n)),
      quote(c.FStandardID), quote(c.FStandardNum), quote(c.FStandardName),
      quote('{NewYearPeriod}'), quote(c.FUser),
      b.max_id + c.n, quote(c.FIndex), quote(c.FCostCenterID), quote(c.FQty), quote(c.FNote)),
    char(10)) AS text
  FROM c, b;
UPDATE t_BillCodeRule SET FCurNo = FCurNo + FStep * (SELECT bills FROM temp.Script)
  WHERE FBillType = 1010200;
-- @native:run-script
DROP TABLE temp.Script;

-- Custom-expense standard data, the same way.
CREATE TEMP TABLE Script AS
  WITH c AS (
    SELECT row_number() OVER () AS n, M.FClassTypeID, M.FStandardID, M.FStandardCode,
           M.FStandardName, M.FUserID, E.FIndex, E.FCostObjectID, E.FCostCenterID,
           E.FOperationID, E.FQty, E.FNote, E.FModel
    FROM StdCost_CustomExpStdData AS M JOIN StdCost_CustomExpStdDataEntry AS E ON E.FID = M.FID
    WHERE M.FYearPeriod = '{OldYearPeriod}'),
  b AS (
    SELECT (SELECT ifnull(max(FID), 1) FROM StdCost_CustomExpStdData) AS max_id,
           FPrefix, FSerialLength, FStep, FCurNo
    FROM t_BillCodeRule WHERE FBillType = 1010205)
  SELECT count(*) AS bills, group_concat(printf(
      'INSERT INTO StdCost_CustomExpStdData (FID, FClassTypeID, FBillNO, FStandardID, ' ||
      'FStandardCode, FStandardName, FYear, FPeriod, FYearPeriod, FUserID, FIsImport) ' ||
      'VALUES (%d, %s, %s, %s, %s, %s, %d, %d, %s, %s, 0); ' ||
      'INSERT INTO StdCost_CustomExpStdDataEntry (FID, FIndex, FCostObjectID, FCostCenterID, ' ||
      'FOperationID, FQty, FNote, FModel) VALUES (%d, %s, %s, %s, %s, %s, %s, %s);',
      b.max_id + c.n, quote(c.FClassTypeID),
      quote(printf('%s%0*d', b.FPrefix, b.FSerialLength, b.FCurNo + b.FStep * c.n)),
      quote(c.FStandardID), quote(c.FStandardCode), quote(c.FStandardName), {NewYear},
      {NewPeriod}, quote('{NewYearPeriod}'), quote(c.FUserID),
      b.max_id + c.n, quote(c.FIndex), quote(c.FCostObjectID), quote(c.FCostCenterID),
      quote(c.FOperationID), quote(c.FQty), quote(c.FNote), quote(c.FModel)),
    char(10)) AS text
  FROM c, b;
UPDATE t_BillCodeRule SET FCurNo = FCurNo + FStep * (SELECT bills FROM temp.Script)
  WHERE FBillType = 1010205;
-- @native:run-script
DROP TABLE temp.Script;

-- The rest of the close: close_period_tail.sql.
