-- Result tables of one cost type: the cost calculation of cost type N writes its results here,
-- and applying an effect requisition of a calculated cost type promotes them into the tables of
-- the same names without suffix. Each table is the main table's name, "_" and the cost type id.
--
-- Template: replace every {COSTTYPEID} with the cost type's id (a plain whole number) and run the
-- batches, separated by lines holding only GO. The installer runs it for cost type 1 when it
-- creates the database; run it again whenever a cost type is added. The columns are those of the
-- main tables; FCostTypeID has no default here, since the main tables' default of 1 would
-- mislabel another cost type's rows.

CREATE TABLE StdCost_CostCalResult_{COSTTYPEID}
(
    FCostTypeID     INT             NULL,
    FType           INT             NULL,
    FItemID         INT             NOT NULL,
    FCostValue      DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CostCalResult_{COSTTYPEID}_Item ON StdCost_CostCalResult_{COSTTYPEID} (FItemID)
GO

CREATE TABLE StdCost_CostCalResultMatCost_{COSTTYPEID}
(
    FCostTypeID     INT             NULL,
    FType           INT             NULL,
    FItemID         INT             NOT NULL,
    FCostItemID     INT             NULL,
    FItemType       INT             NULL,
    FLevels         INT             NULL,
    FMatCost        DECIMAL(23,10)  NULL DEFAULT 0,
    FExtraCost      DECIMAL(23,10)  NULL DEFAULT 0,
    FProcCost       DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CostCalResultMatCost_{COSTTYPEID}_Item ON StdCost_CostCalResultMatCost_{COSTTYPEID} (FItemID)
GO

CREATE TABLE StdCost_CostCalResultProcCost_{COSTTYPEID}
(
    FCostTypeID         INT             NULL,
    FType               INT             NULL,
    FRoutingID          INT             NULL,
    FItemID             INT             NOT NULL,
    FCostItemID         INT             NULL,
    FCostCenterID       INT             NULL,
    FWorkCenterID       INT             NULL,
    FOperID             INT             NULL,
    FMacRunHour         DECIMAL(23,10)  NULL DEFAULT 0,
    FMacRunProcCost     DECIMAL(23,10)  NULL DEFAULT 0,
    FLaborRunHour       DECIMAL(23,10)  NULL DEFAULT 0,
    FLaborRunProcCost   DECIMAL(23,10)  NULL DEFAULT 0,
    FMacSetupHour       DECIMAL(23,10)  NULL DEFAULT 0,
    FMacSetupProcCost   DECIMAL(23,10)  NULL DEFAULT 0,
    FLaborSetupHour     DECIMAL(23,10)  NULL DEFAULT 0,
    FLaborSetupProcCost DECIMAL(23,10)  NULL DEFAULT 0,
    FOperCostItemID     INT             NULL,
    FOperAtachCost      DECIMAL(23,10)  NULL DEFAULT 0,
    FIsOut              SMALLINT        NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CostCalResultProcCost_{COSTTYPEID}_Item ON StdCost_CostCalResultProcCost_{COSTTYPEID} (FItemID)
GO

CREATE TABLE StdCost_CostCalMatInfoEntry_{COSTTYPEID}
(
    FCostTypeID         INT             NULL,
    FType               INT             NULL,
    FParentItemID       INT             NOT NULL,
    FItemType           INT             NULL,
    FStdBomID           INT             NULL,
    FYieldRate          DECIMAL(23,10)  NULL DEFAULT 0,
    FItemID             INT             NULL,
    FLevels             INT             NULL,
    FSubItemType        INT             NULL,
    FNeedQty            DECIMAL(23,10)  NULL DEFAULT 0,
    FScrapRate          DECIMAL(23,10)  NULL DEFAULT 0,
    FNeedQtyAll         DECIMAL(23,10)  NULL DEFAULT 0,
    FMaterialStdCost    DECIMAL(23,10)  NULL DEFAULT 0,
    FUnitStdCost        DECIMAL(23,10)  NULL DEFAULT 0,
    FAllStdCost         DECIMAL(23,10)  NULL DEFAULT 0,
    FCostItemID         INT             NULL,
    FAtachRate          DECIMAL(23,10)  NULL DEFAULT 0,
    FAtachCost          DECIMAL(23,10)  NULL DEFAULT 0,
    FAtachCostItemID    INT             NULL,
    FOperCost           DECIMAL(23,10)  NULL DEFAULT 0,
    FWGStdPCost         DECIMAL(23,10)  NULL DEFAULT 0,
    FWGStdPCostItemID   INT             NULL,
    FOperCostItemID     INT             NULL,
    FOperAtachCost      DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CostCalMatInfoEntry_{COSTTYPEID}_Parent ON StdCost_CostCalMatInfoEntry_{COSTTYPEID} (FParentItemID)
GO

CREATE TABLE StdCost_CostCalMatInfo_{COSTTYPEID}
(
    FCostTypeID     INT             NULL,
    FType           INT             NULL,
    FItemID         INT             NOT NULL,
    FItemType       INT             NULL,
    FLevels         INT             NULL
)
GO
CREATE INDEX ix_StdCost_CostCalMatInfo_{COSTTYPEID}_Item ON StdCost_CostCalMatInfo_{COSTTYPEID} (FItemID)
GO

CREATE TABLE StdCost_CostCalCarriedCost_{COSTTYPEID}
(
    FType           INT             NULL,
    FItemID         INT             NOT NULL,
    FLevels         INT             NULL,
    FCostItemID     INT             NULL,
    FAmount         DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CostCalCarriedCost_{COSTTYPEID}_Item ON StdCost_CostCalCarriedCost_{COSTTYPEID} (FItemID)
GO

CREATE TABLE StdCost_CostCalCarriedProcCost_{COSTTYPEID}
(
    FType               INT             NULL,
    FItemID             INT             NOT NULL,
    FLevels             INT             NULL,
    FCostItemID         INT             NULL,
    FCostCenterID       INT             NULL,
    FWorkCenterID       INT             NULL,
    FRoutingID          INT             NULL,
    FOperID             INT             NULL,
    FIsOut              SMALLINT        NULL DEFAULT 0,
    FMacRunHour         DECIMAL(23,10)  NULL DEFAULT 0,
    FMacRunProcCost     DECIMAL(23,10)  NULL DEFAULT 0,
    FLaborRunHour       DECIMAL(23,10)  NULL DEFAULT 0,
    FLaborRunProcCost   DECIMAL(23,10)  NULL DEFAULT 0,
    FMacSetupHour       DECIMAL(23,10)  NULL DEFAULT 0,
    FMacSetupProcCost   DECIMAL(23,10)  NULL DEFAULT 0,
    FLaborSetupHour     DECIMAL(23,10)  NULL DEFAULT 0,
    FLaborSetupProcCost DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CostCalCarriedProcCost_{COSTTYPEID}_Item ON StdCost_CostCalCarriedProcCost_{COSTTYPEID} (FItemID)
GO

CREATE TABLE StdCost_CostCalCarriedMatCost_{COSTTYPEID}
(
    FType           INT             NULL,
    FItemID         INT             NOT NULL,
    FLevels         INT             NULL,
    FItemDetailID   INT             NULL,
    FCostItemID     INT             NULL,
    FQty            DECIMAL(23,10)  NULL DEFAULT 0,
    FUnitPrice      DECIMAL(23,10)  NULL DEFAULT 0,
    FAmount         DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CostCalCarriedMatCost_{COSTTYPEID}_Item ON StdCost_CostCalCarriedMatCost_{COSTTYPEID} (FItemID)
GO

CREATE TABLE StdCost_CostCalCarriedAttachCost_{COSTTYPEID}
(
    FType           INT             NULL,
    FAttachType     INT             NULL,
    FItemID         INT             NOT NULL,
    FLevels         INT             NULL,
    FCostItemID     INT             NULL,
    FCostCenterID   INT             NULL,
    FAmount         DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CostCalCarriedAttachCost_{COSTTYPEID}_Item ON StdCost_CostCalCarriedAttachCost_{COSTTYPEID} (FItemID)
GO
