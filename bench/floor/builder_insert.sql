-- A CommandBuilder insert of one item record written for SQLite, per record: the same
-- checks (unique number, unit of measure referred to, key not yet used) and the insert.
-- Each statement autocommits, as the builder's do outside a transaction.
SELECT FNumber FROM t_ICItem WHERE FNumber = :FNumber;
SELECT FMeasureUnitID FROM t_MeasureUnit WHERE FMeasureUnitID = :FUnitID;
SELECT FItemID FROM t_ICItem WHERE FItemID = :FItemID;
INSERT INTO t_ICItem (FItemID, FNumber, FName, FUnitID, FErpclsID, FPlanPrice, FPriceDecimal)
  VALUES (:FItemID, :FNumber, :FName, :FUnitID, :FErpclsID, :FPlanPrice, :FPriceDecimal);
