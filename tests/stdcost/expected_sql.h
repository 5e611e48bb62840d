// Expected T-SQL batches for the fixture's parameters: cost type 2, period 2011.01,
// requisition 1001 of class 1010203 numbered "ER'01", dates 2011-01-01 to 2011-01-31,
// adjustment bills 5 and 6 checked by user 16394. Generated once from the batches as the
// SQL Server tier knows them; every line ends in CR LF.
#pragma once

namespace r7m::stdcost::testing {

// Builds #StdCostEffectRequestData with an IDENTITY FIndex. It draws on two sources: purchased
// items (FErpclsID = 1) whose cost type 2 standard price differs from the plan price, and items of
// type other than 1 in the cost type 2 result, whose parts are summed unrounded and rounded once
// against the plan price. The period '2011.01' appears as FYear = '2011' AND FPeriod = '1'.
// Comparison is character for character, so the double blank before the second "Group by" must
// stay.
inline constexpr char kBatchACalculated[] =
    "SELECT FItemID,FItemType, sum(isnull(FMatCost,0) + isnull(FExtraCost,0)+ isnull(FProcCost,0)) as FStdCost INTO #StdCost_CostCalResultMatCost_2 FROM StdCost_CostCalResultMatCost_2 GROUP BY FItemID,FItemType\r\n"
    "--外购物料标准单价维护中的外购物料\r\n"
    "SELECT IDENTITY(INT,1,1) as FIndex,* INTO #StdCostEffectRequestData from (\r\n"
    "SELECT u1.FItemID as FItemID,v2.FUnitID as FUnit,v3.FInventoryType,ISNULL(v3.FInventoryQty,0) AS FInventoryQty,\r\n"
    "Round(v2.Fplanprice,v2.FPriceDecimal) as FOriginalPrice,ISNULL(v3.FAmount,0) as FOriginalAmount,Round(u1.FStdPrice,v2.FPriceDecimal) as FCurPrice,0 as FCurAmount\r\n"
    "FROM StdCost_ItemStdPriceEntry u1\r\n"
    "INNER JOIN StdCost_ItemStdPrice v1 ON u1.FID = v1.FID\r\n"
    "INNER JOIN t_ICItem v2 ON u1.FItemID = v2.FItemID\r\n"
    "LEFT OUTER JOIN\r\n"
    "(SELECT FItemID,SUM(FBegQty) as FInventoryQty,SUM(FBegBal-FBegDiff) AS FAmount,1 as FInventoryType  FROM ICInvbal WHERE FYear = '2011' AND FPeriod = '1' Group by FItemID \r\n"
    "Union All\r\n"
    "SELECT FMaterielID as FItmeID,SUM(FBegUnInQty+FBegUnOutQty) as FInventoryQty,SUM(FUsedAmount) AS FAmount,2 as FInventoryType  from StdCost_ObjDetail WHERE FYear = '2011' AND FPeriod = '1' GROUP BY FMaterielID) v3 ON u1.FItemID = v3.FItemID\r\n"
    "Where v1.FCOSTTYPEID = 2  AND u1.FStdPrice > 0  AND v2.FErpclsID = 1 AND  Round(v2.Fplanprice,v2.FPriceDecimal) <> Round(u1.FStdPrice,v2.FPriceDecimal) \r\n"
    "Union All\r\n"
    "--计算结果表中的自制物料\r\n"
    "SELECT u1.FItemID as FItemID,v2.FUnitID as FUnit,v3.FInventoryType,ISNULL(v3.FInventoryQty,0) AS FInventoryQty,Round(v2.Fplanprice,v2.FPriceDecimal) as FOriginalPrice,\r\n"
    "ISNULL(v3.FAmount,0) as FOriginalAmount,Round(u1.FStdCost,v2.FPriceDecimal) as FCurPrice,0 as FCurAmount\r\n"
    "FROM #StdCost_CostCalResultMatCost_2 u1\r\n"
    "INNER JOIN t_ICItem v2 ON u1.FItemID = v2.FItemID\r\n"
    "LEFT OUTER JOIN\r\n"
    "(SELECT FItemID,SUM(FBegQty) as FInventoryQty,SUM(FBegBal-FBegDiff) AS FAmount,1 as FInventoryType  FROM ICInvbal WHERE FYear = '2011' AND FPeriod = '1'  Group by FItemID \r\n"
    "Union All\r\n"
    "SELECT FMaterielID as FItmeID,SUM(FBegUnInQty+FBegUnOutQty) as FInventoryQty,SUM(FUsedAmount) AS FAmount,2 as FInventoryType  from StdCost_ObjDetail WHERE FYear = '2011' AND FPeriod = '1' GROUP BY FMaterielID) v3 ON u1.FItemID = v3.FItemID\r\n"
    "WHERE u1.FItemType <> 1 AND u1.FStdCost > 0  AND Round(v2.Fplanprice,v2.FPriceDecimal) <> Round(u1.FStdCost,v2.FPriceDecimal) ) U\r\n";

// The first UNION branch of kBatchACalculated alone. It has no #StdCost_CostCalResultMatCost_2 and
// no branch for the calculated items, and ") U" closes the derived table on a line of its own.
inline constexpr char kBatchANotCalculated[] =
    "--外购物料标准单价维护中的外购物料\r\n"
    "SELECT IDENTITY(INT,1,1) as FIndex,* INTO #StdCostEffectRequestData from (\r\n"
    "SELECT u1.FItemID as FItemID,v2.FUnitID as FUnit,v3.FInventoryType,ISNULL(v3.FInventoryQty,0) AS FInventoryQty,\r\n"
    "Round(v2.Fplanprice,v2.FPriceDecimal) as FOriginalPrice,ISNULL(v3.FAmount,0) as FOriginalAmount,Round(u1.FStdPrice,v2.FPriceDecimal) as FCurPrice,0 as FCurAmount\r\n"
    "FROM StdCost_ItemStdPriceEntry u1\r\n"
    "INNER JOIN StdCost_ItemStdPrice v1 ON u1.FID = v1.FID\r\n"
    "INNER JOIN t_ICItem v2 ON u1.FItemID = v2.FItemID\r\n"
    "LEFT OUTER JOIN\r\n"
    "(SELECT FItemID,SUM(FBegQty) as FInventoryQty,SUM(FBegBal-FBegDiff) AS FAmount,1 as FInventoryType  FROM ICInvbal WHERE FYear = '2011' AND FPeriod = '1' Group by FItemID \r\n"
    "Union All\r\n"
    "SELECT FMaterielID as FItmeID,SUM(FBegUnInQty+FBegUnOutQty) as FInventoryQty,SUM(FUsedAmount) AS FAmount,2 as FInventoryType  from StdCost_ObjDetail WHERE FYear = '2011' AND FPeriod = '1' GROUP BY FMaterielID) v3 ON u1.FItemID = v3.FItemID\r\n"
    "Where v1.FCOSTTYPEID = 2  AND u1.FStdPrice > 0  AND v2.FErpclsID = 1 AND  Round(v2.Fplanprice,v2.FPriceDecimal) <> Round(u1.FStdPrice,v2.FPriceDecimal) \r\n"
    ") U\r\n";

// For rows of inventory type 2 only, it sets the original price to used amount divided by the
// quantity not yet taken in plus the quantity not yet taken out, rounded to the item's price
// decimals. For example, 100 over 8 with 2 decimals gives 12.50. A quantity of 0 gives 0 rather
// than a division by zero. The column named FBegUnOutQty holds the sum of both quantities.
inline constexpr char kBatchB[] =
    "UPDATE u1 SET u1.FOriginalPrice = CASE WHEN FBegUnOutQty=0 THEN 0 ELSE Round(CONVERT(DECIMAL(23,10),v1.FUsedAmount)/v1.FBegUnOutQty,v2.FPriceDecimal) END\r\n"
    "FROM #StdCostEffectRequestData u1 \r\n"
    "INNER JOIN t_ICItem v2 ON u1.FItemID = v2.FItemID\r\n"
    "INNER JOIN (\r\n"
    "     SELECT FMaterielID,2 AS FInventoryType,SUM(FUsedAmount) AS FUsedAmount,SUM(FBegUnInQty+FBegUnOutQty) AS FBegUnOutQty \r\n"
    "     FROM StdCost_ObjDetail WHERE FYear = '2011' AND FPeriod = '1'\r\n"
    "     GROUP BY FMaterielID\r\n"
    ") v1 ON u1.FItemID = v1.FMaterielID\r\n"
    "Where IsNull(u1.FInventoryType, 0) = 2\r\n";

inline constexpr char kBatchC[] =
    "\r\n"
    "IF ISNULL(OBJECT_ID('TEMPDB..#TempICInvBal'),0)<>0 DROP TABLE #TempICInvBal\r\n"
    "CREATE TABLE #TempICInvBal\r\n"
    "(\r\n"
    "    FItemID        INT NOT NULL DEFAULT 0,\r\n"
    "    FBegQty        DECIMAL(23,10) NOT NULL DEFAULT 0,\r\n"
    "    FPlanPrice     DECIMAL(23,10) NOT NULL DEFAULT 0,\r\n"
    "    FAmount        DECIMAL(23,10) NOT NULL DEFAULT 0\r\n"
    ")\r\n"
    "INSERT INTO #TempICInvBal(FItemID,FBegQty,FPlanPrice,FAmount)\r\n"
    "SELECT t1.FItemID,t1.FBegQty,v.FStdPrice,ROUND(t1.FBegQty * v.FStdPrice,2)\r\n"
    "FROM ICInvbal t1\r\n"
    "INNER JOIN t_ICItem t2 ON t2.FItemID=t1.FItemID\r\n"
    "INNER JOIN StdCost_ItemStdPriceEntry v ON v.FItemID=t1.FItemID\r\n"
    "INNER JOIN StdCost_ItemStdPrice u ON u.FID=v.FID\r\n"
    "WHERE t1.FYear=2011 AND t1.FPeriod=1 AND t1.FBegQty<>0 AND t2.FErpclsID = 1 AND u.FCostTypeID=2 AND v.FStdPrice<>0 \r\n"
    "\r\n"
    "INSERT INTO #TempICInvBal(FItemID,FBegQty,FPlanPrice,FAmount)\r\n"
    "SELECT t1.FItemID,t1.FBegQty,t3.FStdCost,ROUND(t1.FBegQty * t3.FStdCost,2)\r\n"
    "FROM ICInvbal t1\r\n"
    "INNER JOIN t_ICItem t2 ON t2.FItemID=t1.FItemID\r\n"
    "INNER JOIN \r\n"
    "(\r\n"
    "     SELECT a.FItemID,a.FItemType, SUM(ROUND(ISNULL(a.FMatCost,0),b.FPriceDecimal) + ROUND(ISNULL(a.FExtraCost,0),b.FPriceDecimal)+ ROUND(ISNULL(a.FProcCost,0),b.FPriceDecimal)) as FStdCost\r\n"
    "     FROM StdCost_CostCalResultMatCost_2 a\r\n"
    "     INNER JOIN t_ICItem b ON b.FItemID=a.FItemID\r\n"
    "     GROUP BY a.FItemID,a.FItemType\r\n"
    ") t3 ON t3.FItemID=t1.FItemID\r\n"
    "WHERE t1.FYear=2011 AND t1.FPeriod=1 AND t1.FBegQty<>0 AND t3.FStdCost<>0 AND t3.FItemType <> 1\r\n"
    "\r\n"
    "\r\n";

// Inserts requisition 1001 with the bill number's quote doubled, as kQuotedText writes it. @FDate
// is today's date without its time, from style 120 cut to 10 characters. The CASE clamps it into
// the range: before the first date it gives the first date, after the last it gives the last,
// otherwise @FDate. The entries copy the temp rows, with a missing inventory type read as 1 and a
// missing quantity as 0.
inline constexpr char kBatchD[] =
    "DECLARE @FDate DATETIME\r\n"
    "SET @FDate = CONVERT(CHAR(10),GETDATE(),120)\r\n"
    "INSERT INTO StdCost_EffectRequisition(FID,FClassTypeID,FBillNo,FStatus,FReQustDate,FCostType)\r\n"
    "SELECT 1001 as FID,1010203 as FClassTypeID,'ER''01' as FBillNo,0 as FStatus,\r\n"
    "CASE WHEN @FDate < '2011-01-01T00:00:00' THEN '2011-01-01T00:00:00' WHEN @FDate >= '2011-01-01T00:00:00' AND @FDate <= '2011-01-31T00:00:00' THEN @FDate WHEN @FDate > '2011-01-31T00:00:00' THEN '2011-01-31T00:00:00' END as FReQustDate,\r\n"
    "2 as FCostType\r\n"
    "INSERT INTO StdCost_EffectRequisitionEntry(FID,FIndex,FItemID,FUnit,FInventoryType,FInventoryQty,FOriginalPrice,FOriginalAmount,FCurPrice,FCurAmount)\r\n"
    "SELECT 1001 as FID,FIndex,FItemID,FUnit,isnull(FInventoryType,1) as FInventoryType,isnull(FInventoryQty,0) as FInventoryQty,FOriginalPrice,FOriginalAmount,FCurPrice,FCurAmount from #StdCostEffectRequestData\r\n";

// The order matters. First every entry gets ROUND(price * qty, 2), for example 12.345 * 3 gives
// 37.04. Type 1 entries with rows in #TempICInvBal then take that table's summed amount instead.
// Entries with quantity 0 take their original amount. The margins are computed last, so they use
// the final FCurAmount.
inline constexpr char kBatchE[] =
    "UPDATE StdCost_EffectRequisitionEntry SET FCurAmount = ROUND(FCurPrice * FInventoryQty,2) WHERE FID = 1001\r\n"
    "UPDATE T1\r\n"
    "SET T1.FCurAmount=T2.FAmount\r\n"
    "FROM StdCost_EffectRequisitionEntry T1\r\n"
    "INNER JOIN\r\n"
    "(\r\n"
    "    SELECT FItemID,SUM(FAmount) AS FAmount FROM #TempICInvBal GROUP BY FItemID\r\n"
    ")T2 ON T2.FItemID=T1.FItemID\r\n"
    "WHERE T1.FID = 1001 AND T1.FInventoryType=1\r\n"
    "\r\n"
    "UPDATE StdCost_EffectRequisitionEntry SET FCurAmount = FOriginalAmount WHERE FID = 1001 AND FInventoryQty=0 \r\n"
    "UPDATE StdCost_EffectRequisitionEntry SET FMarginPrice = FCurPrice - FOriginalPrice WHERE FID = 1001\r\n"
    "UPDATE StdCost_EffectRequisitionEntry SET FMarginAmount = FCurAmount - FOriginalAmount WHERE FID = 1001\r\n";

// The profile row is inserted only when the StdCost key is absent, so running the batch again adds
// no second row.
inline constexpr char kFirstBatch[] =
    "SET NOCOUNT ON\r\n"
    "IF NOT EXISTS(SELECT 1 FROM T_SystemProfile WHERE FCategory='StdCost' AND Fkey='CarriedCostStartYearPeriod')\r\n"
    "INSERT INTO T_SystemProfile(FCategory,FKey,FValue,FReadonly,FDescription,FLevel)\r\n"
    "VALUES('StdCost','CarriedCostStartYearPeriod','2011.01',0,N'',2)\r\n";

// FPrice must be set before FUsedAmount, since the second update reads it. Only type 2 entries of
// requisition 1001 and detail rows of the period are touched. OPCostInitBalance then takes the
// used amounts summed over all detail rows of each key, but only where that sum exceeds its
// FBegBal. The last line marks adjustment bills 5 and 6 as checked, with status 1 and the current
// time.
inline constexpr char kBlock1[] =
    "--期初在产品\r\n"
    "UPDATE u1 SET u1.FPrice = v1.FCurPrice\r\n"
    "FROM StdCost_ObjDetail u1\r\n"
    "INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FMaterielID = v1.FItemID\r\n"
    "WHERE u1.FYear = '2011' AND u1.FPeriod = '1' AND v1.FID = 1001 AND v1.FInventoryType= 2\r\n"
    "UPDATE u1 SET u1.FUsedAmount = ISNULL(u1.FPrice,0) * (ISNULL(u1.FBegUninQty,0) + ISNULL(u1.FBegUnOutQty,0))\r\n"
    "FROM StdCost_ObjDetail u1\r\n"
    "INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FMaterielID = v1.FItemID\r\n"
    "WHERE u1.FYear = '2011' AND u1.FPeriod = '1' AND v1.FID = 1001 AND v1.FInventoryType= 2\r\n"
    "UPDATE u1 SET u1.FBegBal = v1.FUsedAmount\r\n"
    "FROM OPCostInitBalance u1 INNER JOIN\r\n"
    "(SELECT FICMOInterID,FCostObjID,FCostCenterID,FCostItemID,SUM(FUsedAmount) as FUsedAmount from StdCost_ObjDetail\r\n"
    "GROUP BY FICMOInterID,FCostObjID,FCostCenterID,FCostItemID) v1\r\n"
    "ON u1.FICMOInterID = v1.FICMOInterID AND u1.FCostObjID = v1.FCostObjID AND u1.FCostCenterID = v1.FCostCenterID AND u1.FCostItemID = v1.FCostItemID\r\n"
    "Where v1.FUsedAmount > u1.FBegBal\r\n"
    "UPDATE ICPlanAdjPrice SET FCheckerID = 16394,FStatus = 1,FCheckDate = GetDate() WHERE FInterID in (5,6)\r\n";

// kBlock1 without the final update of the adjustment bills, for a run that has no bills to check.
inline constexpr char kBlock1NoBills[] =
    "--期初在产品\r\n"
    "UPDATE u1 SET u1.FPrice = v1.FCurPrice\r\n"
    "FROM StdCost_ObjDetail u1\r\n"
    "INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FMaterielID = v1.FItemID\r\n"
    "WHERE u1.FYear = '2011' AND u1.FPeriod = '1' AND v1.FID = 1001 AND v1.FInventoryType= 2\r\n"
    "UPDATE u1 SET u1.FUsedAmount = ISNULL(u1.FPrice,0) * (ISNULL(u1.FBegUninQty,0) + ISNULL(u1.FBegUnOutQty,0))\r\n"
    "FROM StdCost_ObjDetail u1\r\n"
    "INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FMaterielID = v1.FItemID\r\n"
    "WHERE u1.FYear = '2011' AND u1.FPeriod = '1' AND v1.FID = 1001 AND v1.FInventoryType= 2\r\n"
    "UPDATE u1 SET u1.FBegBal = v1.FUsedAmount\r\n"
    "FROM OPCostInitBalance u1 INNER JOIN\r\n"
    "(SELECT FICMOInterID,FCostObjID,FCostCenterID,FCostItemID,SUM(FUsedAmount) as FUsedAmount from StdCost_ObjDetail\r\n"
    "GROUP BY FICMOInterID,FCostObjID,FCostCenterID,FCostItemID) v1\r\n"
    "ON u1.FICMOInterID = v1.FICMOInterID AND u1.FCostObjID = v1.FCostObjID AND u1.FCostCenterID = v1.FCostCenterID AND u1.FCostItemID = v1.FCostItemID\r\n"
    "Where v1.FUsedAmount > u1.FBegBal\r\n";

// The same as kBlock1NoBills except for its last statement, which has no Where filter. Every
// matching OPCostInitBalance row therefore takes the summed used amount, even when that is lower
// than its current FBegBal.
inline constexpr char kBlock2[] =
    "--期初在产品\r\n"
    "UPDATE u1 SET u1.FPrice = v1.FCurPrice\r\n"
    "FROM StdCost_ObjDetail u1\r\n"
    "INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FMaterielID = v1.FItemID\r\n"
    "WHERE u1.FYear = '2011' AND u1.FPeriod = '1' AND v1.FID = 1001 AND v1.FInventoryType= 2\r\n"
    "UPDATE u1 SET u1.FUsedAmount = ISNULL(u1.FPrice,0) * (ISNULL(u1.FBegUninQty,0) + ISNULL(u1.FBegUnOutQty,0))\r\n"
    "FROM StdCost_ObjDetail u1\r\n"
    "INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FMaterielID = v1.FItemID\r\n"
    "WHERE u1.FYear = '2011' AND u1.FPeriod = '1' AND v1.FID = 1001 AND v1.FInventoryType= 2\r\n"
    "UPDATE u1 SET u1.FBegBal = v1.FUsedAmount\r\n"
    "FROM OPCostInitBalance u1 INNER JOIN\r\n"
    "(SELECT FICMOInterID,FCostObjID,FCostCenterID,FCostItemID,SUM(FUsedAmount) as FUsedAmount from StdCost_ObjDetail\r\n"
    "GROUP BY FICMOInterID,FCostObjID,FCostCenterID,FCostItemID) v1\r\n"
    "ON u1.FICMOInterID = v1.FICMOInterID AND u1.FCostObjID = v1.FCostObjID AND u1.FCostCenterID = v1.FCostCenterID AND u1.FCostItemID = v1.FCostItemID\r\n";

// Copies the current price of each entry of requisition 1001 into the material plan price of the
// same item.
inline constexpr char kBlock3[] =
    "--更新物料物流资料的计划单价\r\n"
    "UPDATE u1 SET u1.FPlanPrice = v1.FCurPrice\r\n"
    "FROM t_ICItemMaterial u1\r\n"
    "INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FItemID = v1.FItemID\r\n"
    "Where v1.FID = 1001\r\n";

// Updates the item standard data in turn from requisition 1001's current price and from cost type
// 2's surcharge, BOM, routing and outsourced machining fee. Each of the last three reads the
// entries of the headers whose FCostTypeID is 2, through DISTINCT subqueries.
inline constexpr char kBlock4[] =
    "--更新物料的标准数据\r\n"
    "UPDATE u1 SET u1.FStandardCost = v1.FCurPrice\r\n"
    "FROM t_ICItemStandard u1\r\n"
    "INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FItemID = v1.FItemID\r\n"
    "Where v1.FID = 1001\r\n"
    "UPDATE u1  SET u1.FCBAppendRate = v1.FSurcharge,u1.FCBAppendProject = v1.FSurCostItemID FROM t_ICItemStandard u1\r\n"
    "INNER JOIN StdCost_ItemStdPriceEntry v1 ON u1.FItemID = v1.FItemID\r\n"
    "INNER JOIN StdCost_ItemStdPrice v2 ON v1.FID = v2.FID\r\n"
    "Where v2.FCOSTTYPEID = 2\r\n"
    "UPDATE u1 SET u1.FCostBOMID = v1.FBomInterID FROM  t_ICItemStandard u1\r\n"
    "INNER JOIN(SELECT DISTINCT FItemID,FBomInterID FROM StdCost_BomSetupEntry WHERE FID IN(SELECT FID FROM StdCost_BomSetup WHERE FCostTypeID = 2)) v1 ON u1.FItemID = v1.FItemID\r\n"
    "UPDATE u1 SET u1.FCBRouting = v1.FRoutingID FROM t_ICItemStandard u1\r\n"
    "INNER JOIN(SELECT DISTINCT FItemID,FRoutingID FROM StdCost_RoutingSetEntry WHERE FID IN(SELECT FID FROM StdCost_RoutingSet WHERE FCostTypeID = 2)) v1 ON u1.FItemID = v1.FItemID\r\n"
    "UPDATE u1 SET u1.FOutMachFee = v1.FAmount FROM t_ICItemStandard u1\r\n"
    "INNER JOIN(SELECT DISTINCT FItemID,FAmount FROM StdCost_WGStdMachiningEntry WHERE FID IN(SELECT FID FROM StdCost_WGStdMachining WHERE FCostTypeID = 2)) v1 ON u1.FItemID = v1.FItemID\r\n";

// Reprices stock bill entries dated on or after the first date, for the listed transaction types,
// and for type 1 only when the entry has no source. Price and plan price become the current price,
// and the amounts become ROUND(qty * price, 2). Aux prices scale the price by coefficient plus
// scale, which default to 1 and 0, then round to the item's price decimals. For example, 2.5 with
// coefficient 12 gives 30.00.
inline constexpr char kBlock5[] =
    "UPDATE u1 SET u1.FPrice = v2.FCurPrice,u1.FAmount = Round(u1.FQty * v2.FCurPrice,2),\r\n"
    "u1.FAuxPrice = Round((v2.FCurPrice * cast((ISNULL(v3.FCoefficient,1)+ISNULL(v3.FScale,0))as decimal(23,10))),v4.FPriceDecimal),\r\n"
    "u1.FPlanPrice =v2.FCurPrice,u1.FPlanAmount =Round(u1.FQty * v2.FCurPrice,2),\r\n"
    "u1.FAuxPlanPrice = Round((v2.FCurPrice * cast((ISNULL(v3.FCoefficient,1)+ISNULL(v3.FScale,0))as decimal(23,10))),v4.FPriceDecimal) \r\n"
    "FROM ICStockBillEntry u1\r\n"
    "INNER JOIN ICStockBill v1 ON u1.FInterID = v1.FInterID\r\n"
    "INNER JOIN StdCost_EffectRequisitionEntry v2 ON u1.FItemID = v2.FItemID\r\n"
    "INNER JOIN t_MeasureUnit v3 ON u1.FUnitID = v3.FMeasureUnitID\r\n"
    "INNER JOIN t_ICItem v4 ON u1.FItemID = v4.FItemID\r\n"
    "WHERE (v1.FTranType in(2,10,21,24,28,29,40,41,43) or (v1.FTranType=1 and ISNULL(u1.FSourceInterId,0)=0)) AND v1.FDate >= '2011-01-01T00:00:00'\r\n"
    "AND v2.FID = 1001\r\n";

// Everything runs only when no result history exists yet for '2011.01'. Inside, each history table
// first loses its rows for that period and is then refilled from the current table, tagged with
// the period. The item standard price history takes only the headers and entries of cost type 1.
inline constexpr char kBlock6[] =
    "IF NOT EXISTS(SELECT 1 FROM StdCost_CostCalResult_History WHERE FYearPeriod = '2011.01')\r\n"
    "BEGIN\r\n"
    "    DELETE FROM StdCost_CostCalResult_History WHERE FYearPeriod = '2011.01'\r\n"
    "    INSERT INTO StdCost_CostCalResult_History(FYearPeriod,FCostTypeID,FItemID,FCostValue)\r\n"
    "    SELECT '2011.01'as FYearPeriod, FCostTypeID,FItemID,FCostValue FROM StdCost_CostCalResult\r\n"
    "    DELETE FROM StdCost_CostCalResultMatCost_History WHERE FYearPeriod = '2011.01'\r\n"
    "    INSERT INTO StdCost_CostCalResultMatCost_History(FYearPeriod,FCostTypeID,FItemID,FCostItemID,FItemType,FLevels,FMatCost,FExtraCost,FProcCost)\r\n"
    "    SELECT '2011.01'as FYearPeriod,FCostTypeID,FItemID,FCostItemID,FItemType,FLevels,FMatCost,FExtraCost,FProcCost FROM StdCost_CostCalResultMatCost\r\n"
    "    DELETE FROM StdCost_CostCalResultProcCost_History WHERE FYearPeriod = '2011.01'\r\n"
    "    INSERT INTO StdCost_CostCalResultProcCost_History(FYearPeriod,FCostTypeID,FItemID,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,FOperCostItemID,FOperAtachCost,FIsOut)\r\n"
    "    SELECT '2011.01'as FYearPeriod,FCostTypeID,FItemID,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,FOperCostItemID,FOperAtachCost,FIsOut FROM StdCost_CostCalResultProcCost\r\n"
    "    DELETE FROM StdCost_CostCalMatInfoEntry_History WHERE FYearPeriod = '2011.01'\r\n"
    "    INSERT INTO StdCost_CostCalMatInfoEntry_History(FYearPeriod,FCostTypeID,FParentItemID,FItemType,FStdBomID,FYieldRate,FItemID,FLevels,FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,FUnitStdCost,FAllStdCost,FCostItemID,FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,FWGStdPCost,FWGStdPCostItemID,FOperCostItemID,FOperAtachCost)\r\n"
    "    SELECT '2011.01'as FYearPeriod,FCostTypeID,FParentItemID,FItemType,FStdBomID,FYieldRate,FItemID,FLevels,FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,FUnitStdCost,FAllStdCost,FCostItemID,FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,FWGStdPCost,FWGStdPCostItemID,FOperCostItemID,FOperAtachCost FROM StdCost_CostCalMatInfoEntry\r\n"
    "    DELETE FROM StdCost_CostCalMatInfo_History WHERE FYearPeriod = '2011.01'\r\n"
    "    INSERT INTO StdCost_CostCalMatInfo_History(FYearPeriod,FCostTypeID,FItemID,FItemType,FLevels)\r\n"
    "    SELECT '2011.01'as FYearPeriod,FCostTypeID,FItemID,FItemType,FLevels FROM StdCost_CostCalMatInfo\r\n"
    "    DELETE FROM StdCost_ItemStdPriceEntry_History WHERE FID IN (SELECT FID FROM StdCost_ItemStdPrice_History WHERE FYearPeriod = '2011.01')\r\n"
    "    INSERT INTO StdCost_ItemStdPriceEntry_History(FID,FIndex,FItemID,FStdPrice,FSurcharge,FSurCostItemID)\r\n"
    "    SELECT FID,FIndex,FItemID,FStdPrice,FSurcharge,FSurCostItemID FROM StdCost_ItemStdPriceEntry WHERE FID IN (SELECT FID FROM StdCost_ItemStdPrice WHERE FCostTypeID = 1)\r\n"
    "    DELETE FROM StdCost_ItemStdPrice_History WHERE FYearPeriod = '2011.01'\r\n"
    "    INSERT INTO StdCost_ItemStdPrice_History(FID,FYearPeriod,FClassTypeID,FBillNo,FCostTypeID,FDate,FBiller,FIsImport)\r\n"
    "    SELECT FID,'2011.01'as FYearPeriod,FClassTypeID,FBillNo,FCostTypeID,FDate,FBiller,FIsImport FROM StdCost_ItemStdPrice WHERE FCostTypeID = 1\r\n"
    "    DELETE FROM StdCost_CostCalCarriedCost_History WHERE FYearPeriod = '2011.01'\r\n"
    "    INSERT INTO StdCost_CostCalCarriedCost_History(FYearPeriod,FType,FItemID,FLevels,FCostItemID,FAmount)\r\n"
    "    SELECT '2011.01'as FYearPeriod, FType,FItemID,FLevels,FCostItemID,FAmount FROM StdCost_CostCalCarriedCost\r\n"
    "\r\n"
    "    DELETE FROM StdCost_CostCalCarriedProcCost_History WHERE FYearPeriod = '2011.01'\r\n"
    "    INSERT INTO StdCost_CostCalCarriedProcCost_History(FYearPeriod,FType,FItemID,FLevels,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FIsOut,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost)\r\n"
    "    SELECT '2011.01'as FYearPeriod,FType,FItemID,FLevels,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FIsOut,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost FROM StdCost_CostCalCarriedProcCost\r\n"
    "\r\n"
    "    DELETE FROM StdCost_CostCalCarriedMatCost_History WHERE FYearPeriod = '2011.01'\r\n"
    "    INSERT INTO StdCost_CostCalCarriedMatCost_History(FYearPeriod,FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,FUnitPrice,FAmount)\r\n"
    "    SELECT '2011.01'as FYearPeriod,FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,FUnitPrice,FAmount FROM StdCost_CostCalCarriedMatCost\r\n"
    "\r\n"
    "    DELETE FROM StdCost_CostCalCarriedAttachCost_History WHERE FYearPeriod = '2011.01'\r\n"
    "    INSERT INTO StdCost_CostCalCarriedAttachCost_History(FYearPeriod,FType,FAttachType,FItemID,FLevels,FCostItemID,FCostCenterID,FAmount)\r\n"
    "    SELECT '2011.01'as FYearPeriod,FType,FAttachType,FItemID,FLevels,FCostItemID,FCostCenterID,FAmount FROM StdCost_CostCalCarriedAttachCost\r\n"
    "\r\n"
    "END\r\n";

// For each result table, it deletes the current rows whose item also appears in the cost type 2
// table, then inserts every cost type 2 row with FCostTypeID 1 where that column exists. For
// example, current items 1 and 2 and type 2 items 2 and 3 leave 1 from the old rows plus 2 and 3
// from type 2. The carried-cost tables have no cost type column and are copied as they are.
inline constexpr char kBlock7[] =
    "--生效数据\r\n"
    "DELETE FROM StdCost_CostCalResult WHERE FItemID IN(SELECT DISTINCT FItemID FROM StdCost_CostCalResult_2 WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalResult)) \r\n"
    "INSERT INTO StdCost_CostCalResult(FCostTypeID,FType,FItemID,FCostValue)\r\n"
    "SELECT 1,FType,FItemID,FCostValue FROM StdCost_CostCalResult_2\r\n"
    "DELETE FROM StdCost_CostCalResultMatCost WHERE FItemID IN(SELECT DISTINCT FItemID FROM StdCost_CostCalResultMatCost_2 WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalResultMatCost)) \r\n"
    "INSERT INTO StdCost_CostCalResultMatCost(FCostTypeID,FType,FItemID,FCostItemID,FItemType,FLevels,FMatCost,FExtraCost,FProcCost)\r\n"
    "SELECT 1,FType,FItemID,FCostItemID,FItemType,FLevels,FMatCost,FExtraCost,FProcCost FROM StdCost_CostCalResultMatCost_2\r\n"
    "DELETE FROM StdCost_CostCalResultProcCost WHERE FItemID IN(SELECT DISTINCT FItemID FROM StdCost_CostCalResultProcCost_2 WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalResultProcCost)) \r\n"
    "INSERT INTO StdCost_CostCalResultProcCost(FCostTypeID,FType,FRoutingID,FItemID,FCostItemID,FCostCenterID,FWorkCenterID,FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,FOperCostItemID,FOperAtachCost,FIsOut)\r\n"
    "SELECT 1,FType,FRoutingID,FItemID,FCostItemID,FCostCenterID,FWorkCenterID,FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,FOperCostItemID,FOperAtachCost,FIsOut FROM StdCost_CostCalResultProcCost_2\r\n"
    "DELETE FROM StdCost_CostCalMatInfoEntry WHERE FParentItemID IN(SELECT DISTINCT FParentItemID FROM StdCost_CostCalMatInfoEntry_2 WHERE FParentItemID IN (SELECT DISTINCT FParentItemID FROM StdCost_CostCalMatInfoEntry)) \r\n"
    "INSERT INTO StdCost_CostCalMatInfoEntry(FCostTypeID,FType,FParentItemID,FItemType,FStdBomID,FYieldRate,FItemID,FLevels,FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,FUnitStdCost,FAllStdCost,FCostItemID,FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,FWGStdPCost,FWGStdPCostItemID,FOperCostItemID,FOperAtachCost)\r\n"
    "SELECT 1,FType,FParentItemID,FItemType,FStdBomID,FYieldRate,FItemID,FLevels,FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,FUnitStdCost,FAllStdCost,FCostItemID,FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,FWGStdPCost,FWGStdPCostItemID,FOperCostItemID,FOperAtachCost FROM StdCost_CostCalMatInfoEntry_2\r\n"
    "DELETE FROM StdCost_CostCalMatInfo WHERE FItemID IN(SELECT DISTINCT FItemID FROM StdCost_CostCalMatInfo_2 WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalMatInfo)) \r\n"
    "INSERT INTO StdCost_CostCalMatInfo(FCostTypeID,FType,FItemID,FItemType,FLevels)\r\n"
    "SELECT 1,FType,FItemID,FItemType,FLevels FROM StdCost_CostCalMatInfo_2\r\n"
    "DELETE FROM StdCost_CostCalCarriedCost WHERE FItemID IN(SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedCost_2 WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedCost)) \r\n"
    "    INSERT INTO StdCost_CostCalCarriedCost(FType,FItemID,FLevels,FCostItemID,FAmount)\r\n"
    "    SELECT FType,FItemID,FLevels,FCostItemID,FAmount FROM StdCost_CostCalCarriedCost_2\r\n"
    "\r\n"
    "DELETE FROM StdCost_CostCalCarriedProcCost WHERE FItemID IN(SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedProcCost_2 WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedProcCost)) \r\n"
    "    INSERT INTO StdCost_CostCalCarriedProcCost(FType,FItemID,FLevels,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FIsOut,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost)\r\n"
    "    SELECT FType,FItemID,FLevels,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FIsOut,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost FROM StdCost_CostCalCarriedProcCost_2\r\n"
    "\r\n"
    "DELETE FROM StdCost_CostCalCarriedMatCost WHERE FItemID IN(SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedMatCost_2 WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedMatCost)) \r\n"
    "    INSERT INTO StdCost_CostCalCarriedMatCost(FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,FUnitPrice,FAmount)\r\n"
    "    SELECT FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,FUnitPrice,FAmount FROM StdCost_CostCalCarriedMatCost_2\r\n"
    "\r\n"
    "DELETE FROM StdCost_CostCalCarriedAttachCost WHERE FItemID IN(SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedAttachCost_2 WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedAttachCost)) \r\n"
    "    INSERT INTO StdCost_CostCalCarriedAttachCost(FType,FAttachType,FItemID,FLevels,FCostItemID,FCostCenterID,FAmount)\r\n"
    "    SELECT FType,FAttachType,FItemID,FLevels,FCostItemID,FCostCenterID,FAmount FROM StdCost_CostCalCarriedAttachCost_2\r\n"
    "\r\n";

// Both updates join the hours entries of class 1010204 in the period to cost type 2 rates for the
// same cost center and cost item. Hours types 0 to 3 pick the machine run, labor run, machine
// setup and labor setup rates in that order. Any other type gives NULL, since the CASE has no
// ELSE. The standard cost is hours times that rate.
inline constexpr char kBlock8[] =
    "UPDATE u1 SET u1.FStdHourRate = (CASE v1.FHoursType WHEN 0 THEN v3.FActualRateOfMachine WHEN 1 THEN v3.FActualRateOfLabor WHEN 2 THEN v3.FMachineSetupRate WHEN 3 THEN v3.FLaborSetupRate END),\r\n"
    "u1.FStdManuCost = v1.FWorkHours * (CASE v1.FHoursType WHEN 0 THEN v3.FActualRateOfMachine WHEN 1 THEN v3.FActualRateOfLabor WHEN 2 THEN v3.FMachineSetupRate WHEN 3 THEN v3.FLaborSetupRate END)\r\n"
    "FROM OPCostHoursEntryCostItem u1\r\n"
    "INNER JOIN OPCostHoursEntry v1 ON u1.FEntryID = v1.FEntryID\r\n"
    "INNER JOIN OPCostHours v2 ON v1.FID = v2.FID\r\n"
    "INNER JOIN StdCost_StdRateSetEntry v3 ON u1.FCostItemID = v3.FCostItemID \r\n"
    "INNER JOIN  StdCost_StdRateSet v4 ON v3.FID = v4.FID   AND v1.FcostCenterID = v4.FCostCenterID \r\n"
    "WHERE v2.FClassTypeID = 1010204 AND v2.FYear = '2011' AND v2.FPeriod = '1' AND v4.FCostTypeID = 2\r\n"
    "UPDATE v1 SET v1.FExtraRate = v4.FExtraRate,v1.FExtraCostItemID = v4.FExtraCostItemID\r\n"
    "FROM OPCostHoursEntry v1\r\n"
    "INNER JOIN OPCostHoursEntryCostItem u1 ON u1.FEntryID = v1.FEntryID\r\n"
    "INNER JOIN OPCostHours v2 ON v1.FID = v2.FID\r\n"
    "INNER JOIN StdCost_StdRateSetEntry v3 ON u1.FCostItemID = v3.FCostItemID\r\n"
    "INNER JOIN  StdCost_StdRateSet v4 ON v3.FID = v4.FID   AND v1.FcostCenterID = v4.FCostCenterID\r\n"
    "WHERE v2.FClassTypeID = 1010204 AND v2.FYear = '2011' AND v2.FPeriod = '1' AND v4.FCostTypeID =  2\r\n";

// Sets each IC profile key to a fixed value regardless of its current one. The last line ends with
// a blank and has no CR LF, so the expected text stops there.
inline constexpr char kIcBatch1[] =
    "--期末结账时检查未记账的单据\r\n"
    "update t_Systemprofile set FValue = 1 WHERE  FCategory='IC' AND FKey = 'CheckBillPosted' \r\n"
    "--存货核算方式 \r\n"
    "update t_Systemprofile set FValue = 0 WHERE  FCategory='IC' AND FKey = 'CalculateType' \r\n"
    "--调拨单允许异价调拨 \r\n"
    "update t_Systemprofile set FValue = 0 WHERE  FCategory='IC' AND FKey = 'TransferBillType' \r\n"
    "--调拨单生成凭证 \r\n"
    "update t_Systemprofile set FValue = 1 WHERE  FCategory='IC' AND FKey = 'IsShowStockData' \r\n"
    "--成本调拨类型调拨单单价来源 \r\n"
    "update t_Systemprofile set FValue = 3 WHERE  FCategory='IC' AND FKey = 'AdjustPrice' \r\n"
    "--有单价成本调拨类型调拨单出库核算时重新取得单价 \r\n"
    "update t_Systemprofile set FValue = 1 WHERE  FCategory='IC' AND FKey = 'IsTranRePrice' \r\n"
    "--无原单的红字出库单单价来源 \r\n"
    "update t_Systemprofile set FValue = 3 WHERE  FCategory='IC' AND FKey = 'NoOriginPrice' \r\n"
    "--负结存单据单价来源 \r\n"
    "update t_Systemprofile set FValue = 3 WHERE  FCategory='IC' AND FKey = 'NegPrice' \r\n"
    "--返工物料出库单价来源 \r\n"
    "update t_Systemprofile set FValue = 1 WHERE  FCategory='IC' AND FKey = 'ReproducePrice' \r\n"
    "--暂估差额生成方式 \r\n"
    "update t_Systemprofile set FValue = 0 WHERE  FCategory='IC' AND FKey = 'ZanGuDiffMethod' \r\n"
    "--外购入库生成暂估冲回凭证 \r\n"
    "update t_Systemprofile set FValue = 0 WHERE  FCategory='IC' AND FKey = 'MakeZanGuVoucher' \r\n"
    "--当暂估差额生成方式为单到冲回，且暂估入库单和发票金额相同时，需要生成红蓝单据 \r\n"
    "update t_Systemprofile set FValue = 0 WHERE  FCategory='IC' AND FKey = 'NoAmountRedBlueBill' ";

// Both updates join the standard data to the material data by item. The lines start with a blank,
// and the last line has no CR LF.
inline constexpr char kIcBatch2[] =
    "--计划单价写入单位标准成本\r\n"
    " Update t_ICItemStandard Set FStandardCost = t.FPlanPrice From t_ICItemStandard s,t_ICItemMaterial t\r\n"
    " Where s.FItemID=t.FItemID \r\n"
    "--成本差异科目代码写入采购订单差异科目\r\n"
    " Update t_ICItemStandard Set FPOVAcctID=t.FAPAcctID From t_ICItemStandard s,t_ICItemMaterial t\r\n"
    " Where s.FItemID=t.FItemID";

// A single statement with no line break.
inline constexpr char kIcBatch3[] =
    "update iclisttemplate set FName = '差异调整单',FName_CHT = '差異調整單',FName_EN = 'difference Adjustment' where fname = '成本调整'";

// Sets the strategy key to 0, then marks as deleted the cost centers whose type matches the
// submessage with FTypeID 629 and FID 2, together with their t_item rows. The second update
// selects by the same join and not by FDeleted, so it reaches the same centers whichever update
// runs first.
inline constexpr char kStartBatch2[] =
    "update t_SystemProfile set FValue=0 where FCategory = 'StdCost' and FKey = 'StdCostStrategy'\r\n"
    "update t1 set t1.FDeleted=1 from t_BASE_CostCenter t1 \r\n"
    "Inner join t_submessage t2 on t1.FCCType=t2.FInterID \r\n"
    "Where t2.FTypeID = 629 And t2.FID = 2 \r\n"
    "update t3 set t3.FDeleted=1 \r\n"
    "from t_BASE_CostCenter t1 \r\n"
    "Inner join t_submessage t2 on t1.FCCType=t2.FInterID \r\n"
    "inner join t_item t3 on t3.FItemID = t1.FItemID  \r\n"
    "Where t2.FTypeID = 629 And t2.FID = 2 \r\n";

// Each update has no WHERE, so it applies to every row of t_ICItem.
inline constexpr char kStartBatch1Tail[] =
    "update t_ICItem set FStandardCost=FPlanPrice\r\n"
    "update t_ICItem set FPOVAcctID=FAPAcctID\r\n"
    "update t_ICItem set ftrack=81\r\n";

}  // namespace r7m::stdcost::testing
