-- MakeStdCostEffectRequest written for SQLite, for a calculated cost type: the same
-- gathering of the proposed entries, work-in-process prices, opening stock at the new
-- cost, the header and entries, the new amounts and differences, in one transaction.
BEGIN;
SELECT 1 FROM StdCost_CostCalCostTypeInfo WHERE FCostTypeID = {CostTypeID};

CREATE TEMP TABLE MatCost AS
  SELECT FItemID, FItemType,
         tsql_sum(tsql_add(tsql_add(ifnull(FMatCost, 0), ifnull(FExtraCost, 0)), ifnull(FProcCost, 0)))
           AS FStdCost
  FROM StdCost_CostCalResultMatCost_{CostTypeID} GROUP BY FItemID, FItemType;

CREATE TEMP TABLE RequestData AS
SELECT row_number() OVER () AS FIndex, * FROM (
  SELECT u1.FItemID AS FItemID, v2.FUnitID AS FUnit, v3.FInventoryType AS FInventoryType,
         ifnull(v3.FInventoryQty, 0) AS FInventoryQty,
         round(v2.FPlanPrice, v2.FPriceDecimal) AS FOriginalPrice,
         ifnull(v3.FAmount, 0) AS FOriginalAmount,
         round(u1.FStdPrice, v2.FPriceDecimal) AS FCurPrice, 0 AS FCurAmount
  FROM StdCost_ItemStdPriceEntry AS u1
  JOIN StdCost_ItemStdPrice AS v1 ON u1.FID = v1.FID
  JOIN t_ICItem AS v2 ON u1.FItemID = v2.FItemID
  LEFT JOIN (
    SELECT FItemID, tsql_sum(FBegQty) AS FInventoryQty, tsql_sum(tsql_sub(FBegBal, FBegDiff)) AS FAmount,
           1 AS FInventoryType
    FROM ICInvBal WHERE FYear = {Year} AND FPeriod = {Period} GROUP BY FItemID
    UNION ALL
    SELECT FMaterielID, tsql_sum(tsql_add(FBegUnInQty, FBegUnOutQty)), tsql_sum(FUsedAmount), 2
    FROM StdCost_ObjDetail WHERE FYear = {Year} AND FPeriod = {Period} GROUP BY FMaterielID
  ) AS v3 ON u1.FItemID = v3.FItemID
  WHERE v1.FCostTypeID = {CostTypeID} AND u1.FStdPrice > 0 AND v2.FErpclsID = 1
    AND tsql_compare(round(v2.FPlanPrice, v2.FPriceDecimal), round(u1.FStdPrice, v2.FPriceDecimal)) <> 0
  UNION ALL
  SELECT u1.FItemID, v2.FUnitID, v3.FInventoryType, ifnull(v3.FInventoryQty, 0),
         round(v2.FPlanPrice, v2.FPriceDecimal), ifnull(v3.FAmount, 0),
         round(u1.FStdCost, v2.FPriceDecimal), 0
  FROM temp.MatCost AS u1
  JOIN t_ICItem AS v2 ON u1.FItemID = v2.FItemID
  LEFT JOIN (
    SELECT FItemID, tsql_sum(FBegQty) AS FInventoryQty, tsql_sum(tsql_sub(FBegBal, FBegDiff)) AS FAmount,
           1 AS FInventoryType
    FROM ICInvBal WHERE FYear = {Year} AND FPeriod = {Period} GROUP BY FItemID
    UNION ALL
    SELECT FMaterielID, tsql_sum(tsql_add(FBegUnInQty, FBegUnOutQty)), tsql_sum(FUsedAmount), 2
    FROM StdCost_ObjDetail WHERE FYear = {Year} AND FPeriod = {Period} GROUP BY FMaterielID
  ) AS v3 ON u1.FItemID = v3.FItemID
  WHERE u1.FItemType <> 1 AND u1.FStdCost > 0
    AND tsql_compare(round(v2.FPlanPrice, v2.FPriceDecimal), round(u1.FStdCost, v2.FPriceDecimal)) <> 0
) AS U;

-- CROSS JOIN keeps the items outside the aggregate: without statistics SQLite would
-- otherwise run the aggregate once per item.
UPDATE temp.RequestData AS u1 SET FOriginalPrice =
    CASE WHEN v1.FBegUnOutQty = 0 THEN 0
         ELSE round(tsql_div(v1.FUsedAmount, v1.FBegUnOutQty), v2.FPriceDecimal) END
  FROM t_ICItem AS v2 CROSS JOIN
       (SELECT FMaterielID, tsql_sum(FUsedAmount) AS FUsedAmount,
               tsql_sum(tsql_add(FBegUnInQty, FBegUnOutQty)) AS FBegUnOutQty
        FROM StdCost_ObjDetail WHERE FYear = {Year} AND FPeriod = {Period}
        GROUP BY FMaterielID) AS v1
  WHERE u1.FItemID = v2.FItemID AND u1.FItemID = v1.FMaterielID
    AND ifnull(u1.FInventoryType, 0) = 2;

CREATE TEMP TABLE TempICInvBal (
  FItemID INT NOT NULL DEFAULT 0,
  FBegQty DECIMAL TEXT(23,10) COLLATE TSQL_DECIMAL NOT NULL DEFAULT 0,
  FPlanPrice DECIMAL TEXT(23,10) COLLATE TSQL_DECIMAL NOT NULL DEFAULT 0,
  FAmount DECIMAL TEXT(23,10) COLLATE TSQL_DECIMAL NOT NULL DEFAULT 0);
INSERT INTO temp.TempICInvBal (FItemID, FBegQty, FPlanPrice, FAmount)
  SELECT t1.FItemID, t1.FBegQty, v.FStdPrice, round(tsql_mul(t1.FBegQty, v.FStdPrice), 2)
  FROM ICInvBal AS t1
  JOIN t_ICItem AS t2 ON t2.FItemID = t1.FItemID
  JOIN StdCost_ItemStdPriceEntry AS v ON v.FItemID = t1.FItemID
  JOIN StdCost_ItemStdPrice AS u ON u.FID = v.FID
  WHERE t1.FYear = {Year} AND t1.FPeriod = {Period} AND t1.FBegQty <> 0 AND t2.FErpclsID = 1
    AND u.FCostTypeID = {CostTypeID} AND v.FStdPrice <> 0;
INSERT INTO temp.TempICInvBal (FItemID, FBegQty, FPlanPrice, FAmount)
  SELECT t1.FItemID, t1.FBegQty, t3.FStdCost, round(tsql_mul(t1.FBegQty, t3.FStdCost), 2)
  FROM ICInvBal AS t1
  JOIN t_ICItem AS t2 ON t2.FItemID = t1.FItemID
  JOIN (SELECT a.FItemID, a.FItemType,
               tsql_sum(tsql_add(tsql_add(round(ifnull(a.FMatCost, 0), b.FPriceDecimal),
                                    round(ifnull(a.FExtraCost, 0), b.FPriceDecimal)),
                           round(ifnull(a.FProcCost, 0), b.FPriceDecimal))) AS FStdCost
        FROM StdCost_CostCalResultMatCost_{CostTypeID} AS a
        JOIN t_ICItem AS b ON b.FItemID = a.FItemID
        GROUP BY a.FItemID, a.FItemType) AS t3 ON t3.FItemID = t1.FItemID
  WHERE t1.FYear = {Year} AND t1.FPeriod = {Period} AND t1.FBegQty <> 0 AND t3.FStdCost <> 0
    AND t3.FItemType <> 1;

SELECT 1 FROM temp.RequestData;

INSERT INTO StdCost_EffectRequisition (FID, FClassTypeID, FBillNo, FStatus, FReQustDate, FCostType)
  SELECT {InterID}, {ClassTypeID}, '{BillNo}', 0,
         CASE WHEN d < '{DatBegin} 00:00:00' THEN '{DatBegin} 00:00:00'
              WHEN d >= '{DatBegin} 00:00:00' AND d <= '{DatEnd} 00:00:00' THEN d
              WHEN d > '{DatEnd} 00:00:00' THEN '{DatEnd} 00:00:00' END,
         {CostTypeID}
  FROM (SELECT date('now', 'localtime') || ' 00:00:00' AS d);
INSERT INTO StdCost_EffectRequisitionEntry (FID, FIndex, FItemID, FUnit, FInventoryType,
    FInventoryQty, FOriginalPrice, FOriginalAmount, FCurPrice, FCurAmount)
  SELECT {InterID}, FIndex, FItemID, FUnit, ifnull(FInventoryType, 1), ifnull(FInventoryQty, 0),
         FOriginalPrice, FOriginalAmount, FCurPrice, FCurAmount
  FROM temp.RequestData;

UPDATE StdCost_EffectRequisitionEntry SET FCurAmount = round(tsql_mul(FCurPrice, FInventoryQty), 2)
  WHERE FID = {InterID};
UPDATE StdCost_EffectRequisitionEntry AS T1 SET FCurAmount = T2.FAmount
  FROM (SELECT FItemID, tsql_sum(FAmount) AS FAmount FROM temp.TempICInvBal GROUP BY FItemID) AS T2
  WHERE T2.FItemID = T1.FItemID AND T1.FID = {InterID} AND T1.FInventoryType = 1;
UPDATE StdCost_EffectRequisitionEntry SET FCurAmount = FOriginalAmount
  WHERE FID = {InterID} AND FInventoryQty = 0;
UPDATE StdCost_EffectRequisitionEntry SET FMarginPrice = tsql_sub(FCurPrice, FOriginalPrice)
  WHERE FID = {InterID};
UPDATE StdCost_EffectRequisitionEntry SET FMarginAmount = tsql_sub(FCurAmount, FOriginalAmount)
  WHERE FID = {InterID};

DROP TABLE temp.TempICInvBal;
DROP TABLE temp.RequestData;
DROP TABLE temp.MatCost;
COMMIT;
