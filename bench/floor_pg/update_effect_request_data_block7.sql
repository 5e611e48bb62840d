-- Block 7: the calculated cost type's results take effect, item by item.
DELETE FROM StdCost_CostCalResult WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalResult_{CostTypeID}
  WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalResult));
INSERT INTO StdCost_CostCalResult (FCostTypeID,FType,FItemID,FCostValue)
  SELECT 1,FType,FItemID,FCostValue FROM StdCost_CostCalResult_{CostTypeID};
DELETE FROM StdCost_CostCalResultMatCost WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalResultMatCost_{CostTypeID}
  WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalResultMatCost));
INSERT INTO StdCost_CostCalResultMatCost (FCostTypeID,FType,FItemID,FCostItemID,FItemType,FLevels,FMatCost,FExtraCost,FProcCost)
  SELECT 1,FType,FItemID,FCostItemID,FItemType,FLevels,FMatCost,FExtraCost,FProcCost FROM StdCost_CostCalResultMatCost_{CostTypeID};
DELETE FROM StdCost_CostCalResultProcCost WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalResultProcCost_{CostTypeID}
  WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalResultProcCost));
INSERT INTO StdCost_CostCalResultProcCost (FCostTypeID,FType,FRoutingID,FItemID,FCostItemID,FCostCenterID,FWorkCenterID,FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,FOperCostItemID,FOperAtachCost,FIsOut)
  SELECT 1,FType,FRoutingID,FItemID,FCostItemID,FCostCenterID,FWorkCenterID,FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,FOperCostItemID,FOperAtachCost,FIsOut FROM StdCost_CostCalResultProcCost_{CostTypeID};
DELETE FROM StdCost_CostCalMatInfoEntry WHERE FParentItemID IN (SELECT DISTINCT FParentItemID FROM StdCost_CostCalMatInfoEntry_{CostTypeID}
  WHERE FParentItemID IN (SELECT DISTINCT FParentItemID FROM StdCost_CostCalMatInfoEntry));
INSERT INTO StdCost_CostCalMatInfoEntry (FCostTypeID,FType,FParentItemID,FItemType,FStdBomID,FYieldRate,FItemID,FLevels,FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,FUnitStdCost,FAllStdCost,FCostItemID,FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,FWGStdPCost,FWGStdPCostItemID,FOperCostItemID,FOperAtachCost)
  SELECT 1,FType,FParentItemID,FItemType,FStdBomID,FYieldRate,FItemID,FLevels,FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,FUnitStdCost,FAllStdCost,FCostItemID,FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,FWGStdPCost,FWGStdPCostItemID,FOperCostItemID,FOperAtachCost FROM StdCost_CostCalMatInfoEntry_{CostTypeID};
DELETE FROM StdCost_CostCalMatInfo WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalMatInfo_{CostTypeID}
  WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalMatInfo));
INSERT INTO StdCost_CostCalMatInfo (FCostTypeID,FType,FItemID,FItemType,FLevels)
  SELECT 1,FType,FItemID,FItemType,FLevels FROM StdCost_CostCalMatInfo_{CostTypeID};
DELETE FROM StdCost_CostCalCarriedCost WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedCost_{CostTypeID}
  WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedCost));
INSERT INTO StdCost_CostCalCarriedCost (FType,FItemID,FLevels,FCostItemID,FAmount)
  SELECT FType,FItemID,FLevels,FCostItemID,FAmount FROM StdCost_CostCalCarriedCost_{CostTypeID};
DELETE FROM StdCost_CostCalCarriedProcCost WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedProcCost_{CostTypeID}
  WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedProcCost));
INSERT INTO StdCost_CostCalCarriedProcCost (FType,FItemID,FLevels,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FIsOut,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost)
  SELECT FType,FItemID,FLevels,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FIsOut,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost FROM StdCost_CostCalCarriedProcCost_{CostTypeID};
DELETE FROM StdCost_CostCalCarriedMatCost WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedMatCost_{CostTypeID}
  WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedMatCost));
INSERT INTO StdCost_CostCalCarriedMatCost (FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,FUnitPrice,FAmount)
  SELECT FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,FUnitPrice,FAmount FROM StdCost_CostCalCarriedMatCost_{CostTypeID};
DELETE FROM StdCost_CostCalCarriedAttachCost WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedAttachCost_{CostTypeID}
  WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalCarriedAttachCost));
INSERT INTO StdCost_CostCalCarriedAttachCost (FType,FAttachType,FItemID,FLevels,FCostItemID,FCostCenterID,FAmount)
  SELECT FType,FAttachType,FItemID,FLevels,FCostItemID,FCostCenterID,FAmount FROM StdCost_CostCalCarriedAttachCost_{CostTypeID};
