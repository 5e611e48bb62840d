-- A CommandBuilder update of one item record written for PostgreSQL, per record: the
-- current row (its values fill the fields the caller did not give, through \gset), the
-- reference and key checks, and the update of every described column.
PREPARE current_row(int) AS SELECT * FROM t_ICItem WHERE FItemID = $1;
PREPARE unit_exists(int) AS
  SELECT FMeasureUnitID FROM t_MeasureUnit WHERE FMeasureUnitID = $1;
PREPARE key_used(int) AS SELECT FItemID FROM t_ICItem WHERE FItemID = $1;
PREPARE update_item(int, citext, citext, int, int, numeric, int) AS
  UPDATE t_ICItem SET FItemID = $1, FNumber = $2, FName = $3, FUnitID = $4, FErpclsID = $5,
      FPlanPrice = $6, FPriceDecimal = $7
  WHERE FItemID = $1;
-- call
EXECUTE current_row(:FItemID) \gset row_
EXECUTE unit_exists(:row_funitid);
EXECUTE key_used(:FItemID);
EXECUTE update_item(:FItemID, :'row_fnumber', :'FName', :row_funitid, :row_ferpclsid, :FPlanPrice, :row_fpricedecimal);
