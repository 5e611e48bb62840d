-- Block 6: snapshot of the period's results, taken once per year-period. Plain SQL has
-- no IF, so the test is made once into a flag that every statement of the block reads.
CREATE TEMP TABLE SnapshotDue AS SELECT NOT EXISTS (SELECT 1 FROM StdCost_CostCalResult_History
  WHERE FYearPeriod = '{YearPeriod}') AS due;
DELETE FROM StdCost_CostCalResult_History WHERE FYearPeriod = '{YearPeriod}' AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_CostCalResult_History (FYearPeriod,FCostTypeID,FItemID,FCostValue)
  SELECT '{YearPeriod}', FCostTypeID,FItemID,FCostValue FROM StdCost_CostCalResult WHERE (SELECT due FROM pg_temp.SnapshotDue);
DELETE FROM StdCost_CostCalResultMatCost_History WHERE FYearPeriod = '{YearPeriod}' AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_CostCalResultMatCost_History (FYearPeriod,FCostTypeID,FItemID,FCostItemID,FItemType,FLevels,FMatCost,FExtraCost,FProcCost)
  SELECT '{YearPeriod}',FCostTypeID,FItemID,FCostItemID,FItemType,FLevels,FMatCost,FExtraCost,FProcCost FROM StdCost_CostCalResultMatCost WHERE (SELECT due FROM pg_temp.SnapshotDue);
DELETE FROM StdCost_CostCalResultProcCost_History WHERE FYearPeriod = '{YearPeriod}' AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_CostCalResultProcCost_History (FYearPeriod,FCostTypeID,FItemID,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,FOperCostItemID,FOperAtachCost,FIsOut)
  SELECT '{YearPeriod}',FCostTypeID,FItemID,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,FOperCostItemID,FOperAtachCost,FIsOut FROM StdCost_CostCalResultProcCost WHERE (SELECT due FROM pg_temp.SnapshotDue);
DELETE FROM StdCost_CostCalMatInfoEntry_History WHERE FYearPeriod = '{YearPeriod}' AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_CostCalMatInfoEntry_History (FYearPeriod,FCostTypeID,FParentItemID,FItemType,FStdBomID,FYieldRate,FItemID,FLevels,FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,FUnitStdCost,FAllStdCost,FCostItemID,FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,FWGStdPCost,FWGStdPCostItemID,FOperCostItemID,FOperAtachCost)
  SELECT '{YearPeriod}',FCostTypeID,FParentItemID,FItemType,FStdBomID,FYieldRate,FItemID,FLevels,FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,FUnitStdCost,FAllStdCost,FCostItemID,FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,FWGStdPCost,FWGStdPCostItemID,FOperCostItemID,FOperAtachCost FROM StdCost_CostCalMatInfoEntry WHERE (SELECT due FROM pg_temp.SnapshotDue);
DELETE FROM StdCost_CostCalMatInfo_History WHERE FYearPeriod = '{YearPeriod}' AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_CostCalMatInfo_History (FYearPeriod,FCostTypeID,FItemID,FItemType,FLevels)
  SELECT '{YearPeriod}',FCostTypeID,FItemID,FItemType,FLevels FROM StdCost_CostCalMatInfo WHERE (SELECT due FROM pg_temp.SnapshotDue);
DELETE FROM StdCost_ItemStdPriceEntry_History WHERE FID IN (SELECT FID FROM StdCost_ItemStdPrice_History WHERE FYearPeriod = '{YearPeriod}')
  AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_ItemStdPriceEntry_History (FID,FIndex,FItemID,FStdPrice,FSurcharge,FSurCostItemID)
  SELECT FID,FIndex,FItemID,FStdPrice,FSurcharge,FSurCostItemID FROM StdCost_ItemStdPriceEntry WHERE (SELECT due FROM pg_temp.SnapshotDue) AND FID IN (SELECT FID FROM StdCost_ItemStdPrice WHERE FCostTypeID = 1);
DELETE FROM StdCost_ItemStdPrice_History WHERE FYearPeriod = '{YearPeriod}' AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_ItemStdPrice_History (FID,FYearPeriod,FClassTypeID,FBillNo,FCostTypeID,FDate,FBiller,FIsImport)
  SELECT FID,'{YearPeriod}',FClassTypeID,FBillNo,FCostTypeID,FDate,FBiller,FIsImport FROM StdCost_ItemStdPrice WHERE (SELECT due FROM pg_temp.SnapshotDue) AND FCostTypeID = 1;
DELETE FROM StdCost_CostCalCarriedCost_History WHERE FYearPeriod = '{YearPeriod}' AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_CostCalCarriedCost_History (FYearPeriod,FType,FItemID,FLevels,FCostItemID,FAmount)
  SELECT '{YearPeriod}',FType,FItemID,FLevels,FCostItemID,FAmount FROM StdCost_CostCalCarriedCost WHERE (SELECT due FROM pg_temp.SnapshotDue);
DELETE FROM StdCost_CostCalCarriedProcCost_History WHERE FYearPeriod = '{YearPeriod}' AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_CostCalCarriedProcCost_History (FYearPeriod,FType,FItemID,FLevels,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FIsOut,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost)
  SELECT '{YearPeriod}',FType,FItemID,FLevels,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FIsOut,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost FROM StdCost_CostCalCarriedProcCost WHERE (SELECT due FROM pg_temp.SnapshotDue);
DELETE FROM StdCost_CostCalCarriedMatCost_History WHERE FYearPeriod = '{YearPeriod}' AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_CostCalCarriedMatCost_History (FYearPeriod,FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,FUnitPrice,FAmount)
  SELECT '{YearPeriod}',FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,FUnitPrice,FAmount FROM StdCost_CostCalCarriedMatCost WHERE (SELECT due FROM pg_temp.SnapshotDue);
DELETE FROM StdCost_CostCalCarriedAttachCost_History WHERE FYearPeriod = '{YearPeriod}' AND (SELECT due FROM pg_temp.SnapshotDue);
INSERT INTO StdCost_CostCalCarriedAttachCost_History (FYearPeriod,FType,FAttachType,FItemID,FLevels,FCostItemID,FCostCenterID,FAmount)
  SELECT '{YearPeriod}',FType,FAttachType,FItemID,FLevels,FCostItemID,FCostCenterID,FAmount FROM StdCost_CostCalCarriedAttachCost WHERE (SELECT due FROM pg_temp.SnapshotDue);
DROP TABLE pg_temp.SnapshotDue;
