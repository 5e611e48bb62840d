-- A CommandBuilder update of one item record written for SQLite, per record: the current
-- row (its values fill the fields the caller did not give), the reference and key checks,
-- and the update of every described column.
SELECT * FROM t_ICItem WHERE FItemID = :FItemID;
SELECT FMeasureUnitID FROM t_MeasureUnit WHERE FMeasureUnitID = :FUnitID;
SELECT FItemID FROM t_ICItem WHERE FItemID = :FItemID;
UPDATE t_ICItem SET FItemID = :FItemID, FNumber = :FNumber, FName = :FName, FUnitID = :FUnitID,
    FErpclsID = :FErpclsID, FPlanPrice = :FPlanPrice, FPriceDecimal = :FPriceDecimal
  WHERE FItemID = :FItemID;
