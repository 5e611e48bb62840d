-- ClosePeriod written for PostgreSQL: the profile reads, the copies of the closing period's
-- standard-data and custom-expense bills (new identifiers and bill numbers, the counters
-- moved once), the carried balances, the new current period and the report clean-up, in
-- one transaction.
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
INSERT INTO StdCost_StandardData (FID, FClassTypeID, FBillNo, FStandardID, FStandardNum,
    FStandardName, FYearPeriod, FUser, FISImport)
  SELECT b.max_id + c.n, c.FClassTypeID,
         b.FPrefix || lpad((b.FCurNo + b.FStep * c.n)::text, b.FSerialLength::int, '0'),
         c.FStandardID, c.FStandardNum, c.FStandardName, '{NewYearPeriod}', c.FUser, 0
  FROM pg_temp.Copied AS c, pg_temp.Numbering AS b;
INSERT INTO StdCost_StandardDataEntry (FID, FIndex, FCostCenterID, FQty, FNote)
  SELECT b.max_id + c.n, c.FIndex, c.FCostCenterID, c.FQty, c.FNote
  FROM pg_temp.Copied AS c, pg_temp.Numbering AS b;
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
INSERT INTO StdCost_CustomExpStdData (FID, FClassTypeID, FBillNO, FStandardID, FStandardCode,
    FStandardName, FYear, FPeriod, FYearPeriod, FUserID, FIsImport)
  SELECT b.max_id + c.n, c.FClassTypeID,
         b.FPrefix || lpad((b.FCurNo + b.FStep * c.n)::text, b.FSerialLength::int, '0'),
         c.FStandardID, c.FStandardCode, c.FStandardName, {NewYear}, {NewPeriod},
         '{NewYearPeriod}', c.FUserID, 0
  FROM pg_temp.Copied AS c, pg_temp.Numbering AS b;
INSERT INTO StdCost_CustomExpStdDataEntry (FID, FIndex, FCostObjectID, FCostCenterID,
    FOperationID, FQty, FNote, FModel)
  SELECT b.max_id + c.n, c.FIndex, c.FCostObjectID, c.FCostCenterID, c.FOperationID, c.FQty,
         c.FNote, c.FModel
  FROM pg_temp.Copied AS c, pg_temp.Numbering AS b;
DROP TABLE pg_temp.Copied;
DROP TABLE pg_temp.Numbering;

-- The rest of the close: close_period_tail.sql.
