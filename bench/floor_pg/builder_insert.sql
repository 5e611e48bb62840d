-- A CommandBuilder insert of one item record written for PostgreSQL, per record: the same
-- checks (unique number, unit of measure referred to, key not yet used) and the insert.
-- Each statement autocommits, as the builder's do outside a transaction.
PREPARE number_used(citext) AS SELECT FNumber FROM t_ICItem WHERE FNumber = $1;
PREPARE unit_exists(int) AS
  SELECT FMeasureUnitID FROM t_MeasureUnit WHERE FMeasureUnitID = $1;
PREPARE key_used(int) AS SELECT FItemID FROM t_ICItem WHERE FItemID = $1;
PREPARE insert_item(int, citext, citext, int, int, numeric, int) AS
  INSERT INTO t_ICItem (FItemID, FNumber, FName, FUnitID, FErpclsID, FPlanPrice, FPriceDecimal)
  VALUES ($1, $2, $3, $4, $5, $6, $7);
-- call
EXECUTE number_used(:'FNumber');
EXECUTE unit_exists(:FUnitID);
EXECUTE key_used(:FItemID);
EXECUTE insert_item(:FItemID, :'FNumber', :'FName', :FUnitID, :FErpclsID, :FPlanPrice, :FPriceDecimal);
