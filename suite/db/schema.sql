-- Permanent tables of the suite database used by standard costing.
--
-- Conventions of this script:
--   * whole-number identifiers, years, periods, types and flags are INT or SMALLINT; flags are
--     SMALLINT (0/1), never BIT, because the standard-cost batches assign and compare them with
--     plain numbers (FDeleted=1), which a boolean column on PostgreSQL refuses;
--   * quantities, prices, amounts, rates and hours are DECIMAL(23,10);
--   * dates are DATETIME, stored at midnight when only the day matters;
--   * year-period texts ('2011.03') are VARCHAR(20), bill numbers NVARCHAR(50).
-- Identifiers that the standard-cost code hands out itself (FID of bills, FInterID of stock
-- bills, FEntryID of hours entries) are never IDENTITY: the code inserts explicit values.
-- Master tables of bills that the period close copies with "select M.*, <entry columns>"
-- carry none of their entry table's column names, or the copy's unqualified columns would be
-- ambiguous; keep it that way when adding columns.
-- Batches are separated by lines holding only GO.

-- ---------------------------------------------------------------------------------------------
-- System profile, enumerations, calendar, counters, numbering
-- ---------------------------------------------------------------------------------------------

CREATE TABLE t_SystemProfile
(
    FCategory       NVARCHAR(30)    NOT NULL,
    FKey            NVARCHAR(50)    NOT NULL,
    FValue          NVARCHAR(255)   NULL,
    FReadonly       SMALLINT        NOT NULL DEFAULT 0,
    FDescription    NVARCHAR(255)   NULL DEFAULT '',
    FLevel          INT             NOT NULL DEFAULT 0
)
GO
CREATE UNIQUE INDEX ix_t_SystemProfile_Key ON t_SystemProfile (FCategory, FKey)
GO

-- Enumerations: costing methods (FInterID 76-81), cost-centre types (FTypeID 629) and others.
CREATE TABLE t_SubMessage
(
    FInterID        INT             NOT NULL PRIMARY KEY,
    FID             INT             NOT NULL DEFAULT 0,
    FName           NVARCHAR(80)    NOT NULL DEFAULT '',
    FTypeID         INT             NOT NULL DEFAULT 0,
    FDeleted        SMALLINT        NOT NULL DEFAULT 0
)
GO
CREATE INDEX ix_t_SubMessage_Type ON t_SubMessage (FTypeID, FID)
GO

-- Ledger calendar read by the Almanac component and by sp_PeriodFromDate. FPeriodEnd is the
-- last day of the period (midnight), as GetPeriodStartEnd hands it out.
CREATE TABLE t_PeriodDate
(
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL,
    FPeriodStart    DATETIME        NOT NULL,
    FPeriodEnd      DATETIME        NOT NULL,
    CONSTRAINT pk_t_PeriodDate PRIMARY KEY (FYear, FPeriod)
)
GO
CREATE INDEX ix_t_PeriodDate_Start ON t_PeriodDate (FPeriodStart, FPeriodEnd)
GO

-- Counter of internal identifiers per table: FMaxNum is the highest identifier given out.
CREATE TABLE ICMaxNum
(
    FTableName      NVARCHAR(128)   NOT NULL PRIMARY KEY,
    FMaxNum         INT             NOT NULL DEFAULT 0
)
GO

-- Bill numbering rules of the bill-code-rule component: a new number is FPrefix followed by
-- FCurNo + FStep written with at least FSerialLength digits; FCurNo is the last serial given out.
CREATE TABLE t_BillCodeRule
(
    FBillType       INT             NOT NULL PRIMARY KEY,
    FBillName       NVARCHAR(80)    NOT NULL DEFAULT '',
    FPrefix         NVARCHAR(20)    NOT NULL DEFAULT '',
    FSerialLength   INT             NOT NULL DEFAULT 6,
    FStep           INT             NOT NULL DEFAULT 1,
    FCurNo          INT             NOT NULL DEFAULT 0
)
GO

-- Stored procedures the database offers, read once per process by the capability cache.
-- No key: a repeated name is harmless to its reader.
CREATE TABLE t_SupportedProc
(
    FProcName       NVARCHAR(128)   NOT NULL
)
GO

-- Data-type catalogue of this database's engine (one row per ADO data type number). It is
-- filled from t_DataTypeInfoCatalog with the rows of the engine the database was installed on.
-- FTypeName is the T-SQL type name on every engine, since statements reach the engine as T-SQL;
-- FActualType, FBindType and FActualSize say how the engine's provider holds and binds values.
CREATE TABLE t_DataTypeInfo
(
    FDataType       INT             NOT NULL,
    FTypeName       VARCHAR(60)     NOT NULL,
    FMaxPrecision   INT             NULL,
    FMaxScale       INT             NULL,
    FMinScale       INT             NULL,
    FActualType     INT             NOT NULL,
    FBindType       INT             NOT NULL,
    FActualSize     INT             NULL,
    FDBMSName       NVARCHAR(60)    NULL
)
GO
CREATE INDEX ix_t_DataTypeInfo_Type ON t_DataTypeInfo (FDataType)
GO

-- Data-type rows of every engine the product runs on, keyed by the DBMS Name its provider reports.
CREATE TABLE t_DataTypeInfoCatalog
(
    FDBMSName       NVARCHAR(60)    NOT NULL,
    FDataType       INT             NOT NULL,
    FTypeName       VARCHAR(60)     NOT NULL,
    FMaxPrecision   INT             NULL,
    FMaxScale       INT             NULL,
    FMinScale       INT             NULL,
    FActualType     INT             NOT NULL,
    FBindType       INT             NOT NULL,
    FActualSize     INT             NULL,
    CONSTRAINT pk_t_DataTypeInfoCatalog PRIMARY KEY (FDBMSName, FDataType)
)
GO

-- Error texts of the record command toolkit.
CREATE TABLE CB_BmErrCode
(
    FCode               INT             NOT NULL PRIMARY KEY,
    FDescriptive        NVARCHAR(255)   NULL,
    FDescriptive_CHT    NVARCHAR(255)   NULL,
    FDescriptive_EN     NVARCHAR(255)   NULL
)
GO

CREATE TABLE CB_BmErrItem
(
    FItem           INT             NOT NULL PRIMARY KEY,
    FDescriptive    NVARCHAR(255)   NULL
)
GO

-- Coded base data checked by BmIDUsed.
CREATE TABLE CB_BmStandard
(
    FID             INT             NOT NULL PRIMARY KEY,
    FNumber         NVARCHAR(80)    NOT NULL DEFAULT '',
    FName           NVARCHAR(255)   NOT NULL DEFAULT '',
    FTypeID         INT             NOT NULL DEFAULT 0
)
GO

-- Inventory bill list templates.
CREATE TABLE ICListTemplate
(
    FID             INT             NOT NULL PRIMARY KEY,
    FTranType       INT             NOT NULL DEFAULT 0,
    FName           NVARCHAR(80)    NOT NULL DEFAULT '',
    FName_CHT       NVARCHAR(80)    NULL,
    FName_EN        NVARCHAR(80)    NULL
)
GO

-- ---------------------------------------------------------------------------------------------
-- Base data: items, units, cost centres, accounts, item details
-- ---------------------------------------------------------------------------------------------

-- Base items of every class (materials are class 4; cost centres have their item here too).
CREATE TABLE t_Item
(
    FItemID         INT             NOT NULL PRIMARY KEY,
    FItemClassID    INT             NOT NULL DEFAULT 0,
    FNumber         NVARCHAR(80)    NOT NULL DEFAULT '',
    FName           NVARCHAR(255)   NOT NULL DEFAULT '',
    FDeleted        SMALLINT        NOT NULL DEFAULT 0
)
GO
CREATE INDEX ix_t_Item_Class ON t_Item (FItemClassID, FItemID)
GO

-- Materials. FTrack is the costing method (an FInterID of t_SubMessage; 81 is planned price).
CREATE TABLE t_ICItem
(
    FItemID         INT             NOT NULL PRIMARY KEY,
    FNumber         NVARCHAR(80)    NOT NULL DEFAULT '',
    FName           NVARCHAR(255)   NOT NULL DEFAULT '',
    FModel          NVARCHAR(255)   NULL,
    FUnitID         INT             NOT NULL DEFAULT 0,
    FErpclsID       INT             NOT NULL DEFAULT 1,
    FTrack          INT             NOT NULL DEFAULT 81,
    FPlanPrice      DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FStandardCost   DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FPriceDecimal   INT             NOT NULL DEFAULT 2,
    FQtyDecimal     INT             NOT NULL DEFAULT 4,
    FPOVAcctID      INT             NULL,
    FAPAcctID       INT             NULL,
    FDeleted        SMALLINT        NOT NULL DEFAULT 0
)
GO
-- Item numbers are looked up one at a time (a record form's uniqueness check of the number).
CREATE INDEX ix_t_ICItem_Number ON t_ICItem (FNumber)
GO

-- Logistics data of materials.
CREATE TABLE t_ICItemMaterial
(
    FItemID         INT             NOT NULL PRIMARY KEY,
    FPlanPrice      DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FAPAcctID       INT             NULL
)
GO

-- Standard-cost data of materials.
CREATE TABLE t_ICItemStandard
(
    FItemID             INT             NOT NULL PRIMARY KEY,
    FStandardCost       DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FPOVAcctID          INT             NULL,
    FCBAppendRate       DECIMAL(23,10)  NULL DEFAULT 0,
    FCBAppendProject    INT             NULL,
    FCostBOMID          INT             NULL,
    FCBRouting          INT             NULL,
    FOutMachFee         DECIMAL(23,10)  NULL DEFAULT 0
)
GO

CREATE TABLE t_MeasureUnit
(
    FMeasureUnitID  INT             NOT NULL PRIMARY KEY,
    FNumber         NVARCHAR(80)    NOT NULL DEFAULT '',
    FName           NVARCHAR(80)    NOT NULL DEFAULT '',
    FCoefficient    DECIMAL(23,10)  NULL DEFAULT 1,
    FScale          DECIMAL(23,10)  NULL DEFAULT 0
)
GO

-- Cost centres; FItemID is the centre's base item in t_Item, FCCType an FInterID of
-- t_SubMessage of type 629.
CREATE TABLE t_BASE_CostCenter
(
    FItemID         INT             NOT NULL PRIMARY KEY,
    FNumber         NVARCHAR(80)    NOT NULL DEFAULT '',
    FName           NVARCHAR(255)   NOT NULL DEFAULT '',
    FCCType         INT             NOT NULL DEFAULT 0,
    FDeleted        SMALLINT        NOT NULL DEFAULT 0
)
GO
CREATE INDEX ix_t_BASE_CostCenter_Type ON t_BASE_CostCenter (FCCType)
GO

CREATE TABLE t_AcctGroup
(
    FGroupID        INT             NOT NULL PRIMARY KEY,
    FName           NVARCHAR(80)    NOT NULL DEFAULT ''
)
GO

CREATE TABLE t_Account
(
    FAccountID      INT             NOT NULL PRIMARY KEY,
    FNumber         NVARCHAR(80)    NOT NULL DEFAULT '',
    FName           NVARCHAR(255)   NOT NULL DEFAULT '',
    FGroupID        INT             NOT NULL DEFAULT 0,
    FDetail         SMALLINT        NOT NULL DEFAULT 0
)
GO

-- Item-detail combinations: one column per item class, "F" and the class number, holding the
-- item of that class or NULL. Classes 1 to 10 and the user classes 2001 to 2010 are provided.
CREATE TABLE t_ItemDetail
(
    FDetailID       INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FDetailCount    INT             NOT NULL DEFAULT 0,
    F1              INT             NULL,
    F2              INT             NULL,
    F3              INT             NULL,
    F4              INT             NULL,
    F5              INT             NULL,
    F6              INT             NULL,
    F7              INT             NULL,
    F8              INT             NULL,
    F9              INT             NULL,
    F10             INT             NULL,
    F2001           INT             NULL,
    F2002           INT             NULL,
    F2003           INT             NULL,
    F2004           INT             NULL,
    F2005           INT             NULL,
    F2006           INT             NULL,
    F2007           INT             NULL,
    F2008           INT             NULL,
    F2009           INT             NULL,
    F2010           INT             NULL
)
GO
CREATE INDEX ix_t_ItemDetail_Count ON t_ItemDetail (FDetailCount)
GO

CREATE TABLE t_ItemDetailV
(
    FDetailID       INT             NOT NULL,
    FItemClassID    INT             NOT NULL,
    FItemID         INT             NOT NULL,
    CONSTRAINT pk_t_ItemDetailV PRIMARY KEY (FDetailID, FItemClassID)
)
GO
CREATE INDEX ix_t_ItemDetailV_Item ON t_ItemDetailV (FItemClassID, FItemID)
GO

-- ---------------------------------------------------------------------------------------------
-- Vouchers and inventory
-- ---------------------------------------------------------------------------------------------

CREATE TABLE t_Voucher
(
    FVoucherID      INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FDate           DATETIME        NULL,
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL,
    FNumber         INT             NOT NULL DEFAULT 0,
    FTranType       INT             NOT NULL DEFAULT 0
)
GO
CREATE INDEX ix_t_Voucher_Period ON t_Voucher (FYear, FPeriod, FTranType)
GO

-- Vouchers being made from bills, before they are saved.
CREATE TABLE t_MakeVouchTemp
(
    FInterID        INT             NOT NULL DEFAULT 0,
    FTranType       INT             NOT NULL DEFAULT 0,
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL
)
GO
CREATE INDEX ix_t_MakeVouchTemp_Period ON t_MakeVouchTemp (FYear, FPeriod)
GO

-- Inventory opening balances entered before the inventory initialisation is closed.
CREATE TABLE ICInvInitial
(
    FItemID         INT             NOT NULL,
    FStockID        INT             NOT NULL DEFAULT 0,
    FBegQty         DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FBegBal         DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FBegDiff        DECIMAL(23,10)  NOT NULL DEFAULT 0,
    CONSTRAINT pk_ICInvInitial PRIMARY KEY (FItemID, FStockID)
)
GO

-- Inventory balances by period, item and stock: an item has one row per stock in a period.
CREATE TABLE ICInvBal
(
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL,
    FItemID         INT             NOT NULL,
    FStockID        INT             NOT NULL DEFAULT 0,
    FBegQty         DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FBegBal         DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FBegDiff        DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FEndQty         DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FEndBal         DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FEndDiff        DECIMAL(23,10)  NOT NULL DEFAULT 0,
    CONSTRAINT pk_ICInvBal PRIMARY KEY (FYear, FPeriod, FItemID, FStockID)
)
GO

-- Stock bills. FVchInterID is the voucher made for the bill (NULL or 0 when none).
CREATE TABLE ICStockBill
(
    FInterID        INT             NOT NULL PRIMARY KEY,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FTranType       INT             NOT NULL,
    FDate           DATETIME        NOT NULL,
    FStatus         INT             NOT NULL DEFAULT 0,
    FVchInterID     INT             NULL
)
GO
CREATE INDEX ix_ICStockBill_Date ON ICStockBill (FDate)
GO

CREATE TABLE ICStockBillEntry
(
    FEntryID        INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FInterID        INT             NOT NULL,
    FItemID         INT             NOT NULL,
    FUnitID         INT             NOT NULL DEFAULT 0,
    FQty            DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FPrice          DECIMAL(23,10)  NULL DEFAULT 0,
    FAmount         DECIMAL(23,10)  NULL DEFAULT 0,
    FAuxPrice       DECIMAL(23,10)  NULL DEFAULT 0,
    FPlanPrice      DECIMAL(23,10)  NULL DEFAULT 0,
    FPlanAmount     DECIMAL(23,10)  NULL DEFAULT 0,
    FAuxPlanPrice   DECIMAL(23,10)  NULL DEFAULT 0,
    FSourceInterId  INT             NULL
)
GO
CREATE INDEX ix_ICStockBillEntry_Bill ON ICStockBillEntry (FInterID)
GO
CREATE INDEX ix_ICStockBillEntry_Item ON ICStockBillEntry (FItemID)
GO

-- Planned-price adjustment bills.
CREATE TABLE ICPlanAdjPrice
(
    FInterID        INT             NOT NULL PRIMARY KEY,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FDate           DATETIME        NULL,
    FBillerID       INT             NULL,
    FStatus         INT             NOT NULL DEFAULT 0,
    FCheckerID      INT             NULL,
    FCheckDate      DATETIME        NULL
)
GO

-- ---------------------------------------------------------------------------------------------
-- Operation costing
-- ---------------------------------------------------------------------------------------------

-- Opening balances of the operation-cost module.
CREATE TABLE OPCostInitBalance
(
    FID             INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FICMOInterID    INT             NOT NULL DEFAULT 0,
    FCostObjID      INT             NOT NULL DEFAULT 0,
    FCostCenterID   INT             NOT NULL DEFAULT 0,
    FCostItemID     INT             NOT NULL DEFAULT 0,
    FBegBal         DECIMAL(23,10)  NOT NULL DEFAULT 0
)
GO
CREATE INDEX ix_OPCostInitBalance_Key ON OPCostInitBalance (FICMOInterID, FCostObjID, FCostCenterID, FCostItemID)
GO

-- Operation-hours bills (class 1010204), their hours entries and the cost-item lines of an
-- entry. FEntryID is unique over all bills: the lines find their entry by it alone.
CREATE TABLE OPCostHours
(
    FID             INT             NOT NULL PRIMARY KEY,
    FClassTypeID    INT             NOT NULL DEFAULT 1010204,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL
)
GO
CREATE INDEX ix_OPCostHours_Period ON OPCostHours (FYear, FPeriod, FClassTypeID)
GO

CREATE TABLE OPCostHoursEntry
(
    FEntryID            INT             NOT NULL PRIMARY KEY,
    FID                 INT             NOT NULL,
    FCostCenterID       INT             NOT NULL DEFAULT 0,
    FHoursType          INT             NOT NULL DEFAULT 0,
    FWorkHours          DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FExtraRate          DECIMAL(23,10)  NULL,
    FExtraCostItemID    INT             NULL
)
GO
CREATE INDEX ix_OPCostHoursEntry_Bill ON OPCostHoursEntry (FID)
GO

CREATE TABLE OPCostHoursEntryCostItem
(
    FEntryID        INT             NOT NULL,
    FCostItemID     INT             NOT NULL,
    FStdHourRate    DECIMAL(23,10)  NULL,
    FStdManuCost    DECIMAL(23,10)  NULL,
    CONSTRAINT pk_OPCostHoursEntryCostItem PRIMARY KEY (FEntryID, FCostItemID)
)
GO

-- ---------------------------------------------------------------------------------------------
-- Standard costing: cost types, setup bills, rates
-- ---------------------------------------------------------------------------------------------

-- Cost types; type 1 is the system-defined cost type in force.
CREATE TABLE StdCost_CostType
(
    FID                 INT             NOT NULL PRIMARY KEY,
    FNumber             NVARCHAR(80)    NOT NULL DEFAULT '',
    FName               NVARCHAR(255)   NOT NULL DEFAULT '',
    FSystemDefineCheck  SMALLINT        NOT NULL DEFAULT 0
)
GO

-- A cost type counts as calculated once it has a row here.
CREATE TABLE StdCost_CostCalCostTypeInfo
(
    FCostTypeID     INT             NOT NULL PRIMARY KEY,
    FCalDate        DATETIME        NULL,
    FUserID         INT             NULL
)
GO

-- Standard unit price bills of purchased items and their entries.
CREATE TABLE StdCost_ItemStdPrice
(
    FID             INT             NOT NULL PRIMARY KEY,
    FClassTypeID    INT             NOT NULL DEFAULT 0,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FCostTypeID     INT             NOT NULL,
    FDate           DATETIME        NULL,
    FBiller         INT             NULL,
    FIsImport       SMALLINT        NOT NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_ItemStdPrice_CostType ON StdCost_ItemStdPrice (FCostTypeID)
GO

CREATE TABLE StdCost_ItemStdPriceEntry
(
    FID             INT             NOT NULL,
    FIndex          INT             NOT NULL,
    FItemID         INT             NOT NULL,
    FStdPrice       DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FSurcharge      DECIMAL(23,10)  NULL DEFAULT 0,
    FSurCostItemID  INT             NULL,
    CONSTRAINT pk_StdCost_ItemStdPriceEntry PRIMARY KEY (FID, FIndex)
)
GO
CREATE INDEX ix_StdCost_ItemStdPriceEntry_Item ON StdCost_ItemStdPriceEntry (FItemID)
GO

-- Costing bill of material, costing routing and outsourced machining setups per cost type.
CREATE TABLE StdCost_BomSetup
(
    FID             INT             NOT NULL PRIMARY KEY,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FCostTypeID     INT             NOT NULL
)
GO
CREATE INDEX ix_StdCost_BomSetup_CostType ON StdCost_BomSetup (FCostTypeID)
GO

CREATE TABLE StdCost_BomSetupEntry
(
    FEntryID        INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FID             INT             NOT NULL,
    FItemID         INT             NOT NULL,
    FBomInterID     INT             NULL
)
GO
CREATE INDEX ix_StdCost_BomSetupEntry_Bill ON StdCost_BomSetupEntry (FID, FItemID)
GO

CREATE TABLE StdCost_RoutingSet
(
    FID             INT             NOT NULL PRIMARY KEY,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FCostTypeID     INT             NOT NULL
)
GO
CREATE INDEX ix_StdCost_RoutingSet_CostType ON StdCost_RoutingSet (FCostTypeID)
GO

CREATE TABLE StdCost_RoutingSetEntry
(
    FEntryID        INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FID             INT             NOT NULL,
    FItemID         INT             NOT NULL,
    FRoutingID      INT             NULL
)
GO
CREATE INDEX ix_StdCost_RoutingSetEntry_Bill ON StdCost_RoutingSetEntry (FID, FItemID)
GO

CREATE TABLE StdCost_WGStdMachining
(
    FID             INT             NOT NULL PRIMARY KEY,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FCostTypeID     INT             NOT NULL
)
GO
CREATE INDEX ix_StdCost_WGStdMachining_CostType ON StdCost_WGStdMachining (FCostTypeID)
GO

CREATE TABLE StdCost_WGStdMachiningEntry
(
    FEntryID        INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FID             INT             NOT NULL,
    FItemID         INT             NOT NULL,
    FAmount         DECIMAL(23,10)  NOT NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_WGStdMachiningEntry_Bill ON StdCost_WGStdMachiningEntry (FID, FItemID)
GO

-- Standard rate sets of a cost type and cost centre, with one rate row per cost item.
CREATE TABLE StdCost_StdRateSet
(
    FID                 INT             NOT NULL PRIMARY KEY,
    FBillNo             NVARCHAR(50)    NOT NULL DEFAULT '',
    FCostTypeID         INT             NOT NULL,
    FCostCenterID       INT             NOT NULL,
    FExtraRate          DECIMAL(23,10)  NULL DEFAULT 0,
    FExtraCostItemID    INT             NULL
)
GO
CREATE INDEX ix_StdCost_StdRateSet_Centre ON StdCost_StdRateSet (FCostTypeID, FCostCenterID)
GO

CREATE TABLE StdCost_StdRateSetEntry
(
    FID                     INT             NOT NULL,
    FCostItemID             INT             NOT NULL,
    FActualRateOfMachine    DECIMAL(23,10)  NULL DEFAULT 0,
    FActualRateOfLabor      DECIMAL(23,10)  NULL DEFAULT 0,
    FMachineSetupRate       DECIMAL(23,10)  NULL DEFAULT 0,
    FLaborSetupRate         DECIMAL(23,10)  NULL DEFAULT 0,
    CONSTRAINT pk_StdCost_StdRateSetEntry PRIMARY KEY (FID, FCostItemID)
)
GO
CREATE INDEX ix_StdCost_StdRateSetEntry_Item ON StdCost_StdRateSetEntry (FCostItemID)
GO

-- ---------------------------------------------------------------------------------------------
-- Standard costing: work in process, effect requisitions, balances, variance settlement
-- ---------------------------------------------------------------------------------------------

-- Work in process by cost object, cost centre and cost item; FMaterielID is the material.
CREATE TABLE StdCost_ObjDetail
(
    FID             INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL,
    FICMOInterID    INT             NOT NULL DEFAULT 0,
    FCostObjID      INT             NOT NULL DEFAULT 0,
    FCostCenterID   INT             NOT NULL DEFAULT 0,
    FCostItemID     INT             NOT NULL DEFAULT 0,
    FMaterielID     INT             NOT NULL,
    FBegUnInQty     DECIMAL(23,10)  NULL DEFAULT 0,
    FBegUnOutQty    DECIMAL(23,10)  NULL DEFAULT 0,
    FPrice          DECIMAL(23,10)  NULL DEFAULT 0,
    FUsedAmount     DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_ObjDetail_Period ON StdCost_ObjDetail (FYear, FPeriod, FMaterielID)
GO
CREATE INDEX ix_StdCost_ObjDetail_Key ON StdCost_ObjDetail (FICMOInterID, FCostObjID, FCostCenterID, FCostItemID)
GO

-- Effect requisitions: FID and FBillNo are given by the caller; FCostType is the cost type.
CREATE TABLE StdCost_EffectRequisition
(
    FID             INT             NOT NULL PRIMARY KEY,
    FClassTypeID    INT             NOT NULL DEFAULT 0,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FStatus         INT             NOT NULL DEFAULT 0,
    FReQustDate     DATETIME        NULL,
    FCostType       INT             NOT NULL DEFAULT 0
)
GO

-- One entry per item and inventory kind (1 stock on hand, 2 work in process).
CREATE TABLE StdCost_EffectRequisitionEntry
(
    FID             INT             NOT NULL,
    FIndex          INT             NOT NULL,
    FItemID         INT             NOT NULL,
    FUnit           INT             NULL,
    FInventoryType  INT             NOT NULL DEFAULT 1,
    FInventoryQty   DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FOriginalPrice  DECIMAL(23,10)  NULL DEFAULT 0,
    FOriginalAmount DECIMAL(23,10)  NULL DEFAULT 0,
    FCurPrice       DECIMAL(23,10)  NULL DEFAULT 0,
    FCurAmount      DECIMAL(23,10)  NULL DEFAULT 0,
    FMarginPrice    DECIMAL(23,10)  NULL DEFAULT 0,
    FMarginAmount   DECIMAL(23,10)  NULL DEFAULT 0,
    CONSTRAINT pk_StdCost_EffectRequisitionEntry PRIMARY KEY (FID, FIndex)
)
GO
CREATE INDEX ix_StdCost_EffectRequisitionEntry_Item ON StdCost_EffectRequisitionEntry (FItemID)
GO

-- Standard-cost balances by period. FTypeID 1 and 2 hold opening figures, 3 and 4 closing ones.
CREATE TABLE StdCostBalance
(
    FID             INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FYearPeriod     VARCHAR(20)     NOT NULL DEFAULT '',
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL,
    FTypeID         INT             NOT NULL,
    FICMOInterID    INT             NOT NULL DEFAULT 0,
    FCostObjID      INT             NOT NULL DEFAULT 0,
    FCostCenterID   INT             NOT NULL DEFAULT 0,
    FCostItemID     INT             NOT NULL DEFAULT 0,
    FIsOut          SMALLINT        NOT NULL DEFAULT 0,
    FQty            DECIMAL(23,10)  NULL DEFAULT 0,
    FBegNotStockQty DECIMAL(23,10)  NULL DEFAULT 0,
    FBegBal         DECIMAL(23,10)  NULL DEFAULT 0,
    FOnlnQty        DECIMAL(23,10)  NULL DEFAULT 0,
    FNotStockQty    DECIMAL(23,10)  NULL DEFAULT 0,
    FEndBal         DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCostBalance_Period ON StdCostBalance (FYear, FPeriod, FTypeID)
GO

-- End-of-period cost-variance settlement: by material (strategy 0) or by production order.
CREATE TABLE StdCost_VarSettleMat
(
    FID             INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL,
    FCostTypeID     INT             NOT NULL DEFAULT 1,
    FItemID         INT             NULL,
    FVarAmount      DECIMAL(23,10)  NULL DEFAULT 0,
    FVchInterID     INT             NULL
)
GO
CREATE INDEX ix_StdCost_VarSettleMat_Period ON StdCost_VarSettleMat (FYear, FPeriod)
GO

CREATE TABLE StdCost_VarSettleICMO
(
    FID             INT             IDENTITY(1,1) NOT NULL PRIMARY KEY,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL,
    FCostTypeID     INT             NOT NULL DEFAULT 1,
    FICMOInterID    INT             NULL,
    FVarAmount      DECIMAL(23,10)  NULL DEFAULT 0,
    FVchInterID     INT             NULL
)
GO
CREATE INDEX ix_StdCost_VarSettleICMO_Period ON StdCost_VarSettleICMO (FYear, FPeriod)
GO

-- Report cache of the inventory balance differences, emptied for a period by the report
-- component's clean-up when that period is closed.
CREATE TABLE StdCost_RptInvBalDiff
(
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL,
    FItemID         INT             NOT NULL,
    FStockID        INT             NOT NULL DEFAULT 0,
    FQty            DECIMAL(23,10)  NULL DEFAULT 0,
    FDiffAmount     DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_RptInvBalDiff_Period ON StdCost_RptInvBalDiff (FYear, FPeriod)
GO

-- ---------------------------------------------------------------------------------------------
-- Standard data bills, copied into the next period when a period is closed. The masters carry
-- no column of their entry tables (see the note at the top).
-- ---------------------------------------------------------------------------------------------

CREATE TABLE StdCost_StandardData
(
    FID             INT             NOT NULL PRIMARY KEY,
    FClassTypeID    INT             NOT NULL DEFAULT 1010200,
    FBillNo         NVARCHAR(50)    NOT NULL DEFAULT '',
    FStandardID     INT             NOT NULL DEFAULT 0,
    FStandardNum    NVARCHAR(80)    NOT NULL DEFAULT '',
    FStandardName   NVARCHAR(255)   NOT NULL DEFAULT '',
    FYearPeriod     VARCHAR(20)     NOT NULL,
    FUser           INT             NOT NULL DEFAULT 0,
    FISImport       SMALLINT        NOT NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_StandardData_Period ON StdCost_StandardData (FYearPeriod)
GO

CREATE TABLE StdCost_StandardDataEntry
(
    FID             INT             NOT NULL,
    FIndex          INT             NOT NULL,
    FCostCenterID   INT             NOT NULL DEFAULT 0,
    FQty            DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FNote           NVARCHAR(255)   NULL DEFAULT '',
    CONSTRAINT pk_StdCost_StandardDataEntry PRIMARY KEY (FID, FIndex)
)
GO

CREATE TABLE StdCost_CustomExpStdData
(
    FID             INT             NOT NULL PRIMARY KEY,
    FClassTypeID    INT             NOT NULL DEFAULT 1010205,
    FBillNO         NVARCHAR(50)    NOT NULL DEFAULT '',
    FStandardID     INT             NOT NULL DEFAULT 0,
    FStandardCode   NVARCHAR(80)    NOT NULL DEFAULT '',
    FStandardName   NVARCHAR(255)   NOT NULL DEFAULT '',
    FYear           INT             NOT NULL,
    FPeriod         INT             NOT NULL,
    FYearPeriod     VARCHAR(20)     NOT NULL,
    FUserID         INT             NOT NULL DEFAULT 0,
    FIsImport       SMALLINT        NOT NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CustomExpStdData_Period ON StdCost_CustomExpStdData (FYearPeriod)
GO

CREATE TABLE StdCost_CustomExpStdDataEntry
(
    FID             INT             NOT NULL,
    FIndex          INT             NOT NULL,
    FCostObjectID   INT             NOT NULL DEFAULT 0,
    FCostCenterID   INT             NOT NULL DEFAULT 0,
    FOperationID    INT             NOT NULL DEFAULT 0,
    FQty            DECIMAL(23,10)  NOT NULL DEFAULT 0,
    FNote           NVARCHAR(255)   NULL DEFAULT '',
    FModel          NVARCHAR(255)   NULL DEFAULT '',
    CONSTRAINT pk_StdCost_CustomExpStdDataEntry PRIMARY KEY (FID, FIndex)
)
GO

-- ---------------------------------------------------------------------------------------------
-- Cost-calculation results in force (cost type 1). Each cost type also has its own copy of
-- these nine tables, named with "_" and the cost type id (costtype_tables.sql).
-- ---------------------------------------------------------------------------------------------

CREATE TABLE StdCost_CostCalResult
(
    FCostTypeID     INT             NOT NULL DEFAULT 1,
    FType           INT             NULL,
    FItemID         INT             NOT NULL,
    FCostValue      DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CostCalResult_Item ON StdCost_CostCalResult (FItemID)
GO

CREATE TABLE StdCost_CostCalResultMatCost
(
    FCostTypeID     INT             NOT NULL DEFAULT 1,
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
CREATE INDEX ix_StdCost_CostCalResultMatCost_Item ON StdCost_CostCalResultMatCost (FItemID)
GO

CREATE TABLE StdCost_CostCalResultProcCost
(
    FCostTypeID         INT             NOT NULL DEFAULT 1,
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
CREATE INDEX ix_StdCost_CostCalResultProcCost_Item ON StdCost_CostCalResultProcCost (FItemID)
GO

CREATE TABLE StdCost_CostCalMatInfoEntry
(
    FCostTypeID         INT             NOT NULL DEFAULT 1,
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
CREATE INDEX ix_StdCost_CostCalMatInfoEntry_Parent ON StdCost_CostCalMatInfoEntry (FParentItemID)
GO

CREATE TABLE StdCost_CostCalMatInfo
(
    FCostTypeID     INT             NOT NULL DEFAULT 1,
    FType           INT             NULL,
    FItemID         INT             NOT NULL,
    FItemType       INT             NULL,
    FLevels         INT             NULL
)
GO
CREATE INDEX ix_StdCost_CostCalMatInfo_Item ON StdCost_CostCalMatInfo (FItemID)
GO

CREATE TABLE StdCost_CostCalCarriedCost
(
    FType           INT             NULL,
    FItemID         INT             NOT NULL,
    FLevels         INT             NULL,
    FCostItemID     INT             NULL,
    FAmount         DECIMAL(23,10)  NULL DEFAULT 0
)
GO
CREATE INDEX ix_StdCost_CostCalCarriedCost_Item ON StdCost_CostCalCarriedCost (FItemID)
GO

CREATE TABLE StdCost_CostCalCarriedProcCost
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
CREATE INDEX ix_StdCost_CostCalCarriedProcCost_Item ON StdCost_CostCalCarriedProcCost (FItemID)
GO

CREATE TABLE StdCost_CostCalCarriedMatCost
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
CREATE INDEX ix_StdCost_CostCalCarriedMatCost_Item ON StdCost_CostCalCarriedMatCost (FItemID)
GO

CREATE TABLE StdCost_CostCalCarriedAttachCost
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
CREATE INDEX ix_StdCost_CostCalCarriedAttachCost_Item ON StdCost_CostCalCarriedAttachCost (FItemID)
GO

-- ---------------------------------------------------------------------------------------------
-- History snapshots of the results and of the standard unit price bills of cost type 1, one
-- set per year-period. The result histories keep FCostTypeID but not FType; the carried-cost
-- histories keep FType; price-bill entries belong to a period through their header's FID.
-- ---------------------------------------------------------------------------------------------

CREATE TABLE StdCost_CostCalResult_History
(
    FYearPeriod     VARCHAR(20)     NOT NULL,
    FCostTypeID     INT             NULL,
    FItemID         INT             NOT NULL,
    FCostValue      DECIMAL(23,10)  NULL
)
GO
CREATE INDEX ix_StdCost_CostCalResult_History_Period ON StdCost_CostCalResult_History (FYearPeriod)
GO

CREATE TABLE StdCost_CostCalResultMatCost_History
(
    FYearPeriod     VARCHAR(20)     NOT NULL,
    FCostTypeID     INT             NULL,
    FItemID         INT             NOT NULL,
    FCostItemID     INT             NULL,
    FItemType       INT             NULL,
    FLevels         INT             NULL,
    FMatCost        DECIMAL(23,10)  NULL,
    FExtraCost      DECIMAL(23,10)  NULL,
    FProcCost       DECIMAL(23,10)  NULL
)
GO
CREATE INDEX ix_StdCost_CostCalResultMatCost_History_Period ON StdCost_CostCalResultMatCost_History (FYearPeriod)
GO

CREATE TABLE StdCost_CostCalResultProcCost_History
(
    FYearPeriod         VARCHAR(20)     NOT NULL,
    FCostTypeID         INT             NULL,
    FItemID             INT             NOT NULL,
    FCostItemID         INT             NULL,
    FCostCenterID       INT             NULL,
    FWorkCenterID       INT             NULL,
    FRoutingID          INT             NULL,
    FOperID             INT             NULL,
    FMacRunHour         DECIMAL(23,10)  NULL,
    FMacRunProcCost     DECIMAL(23,10)  NULL,
    FLaborRunHour       DECIMAL(23,10)  NULL,
    FLaborRunProcCost   DECIMAL(23,10)  NULL,
    FMacSetupHour       DECIMAL(23,10)  NULL,
    FMacSetupProcCost   DECIMAL(23,10)  NULL,
    FLaborSetupHour     DECIMAL(23,10)  NULL,
    FLaborSetupProcCost DECIMAL(23,10)  NULL,
    FOperCostItemID     INT             NULL,
    FOperAtachCost      DECIMAL(23,10)  NULL,
    FIsOut              SMALLINT        NULL
)
GO
CREATE INDEX ix_StdCost_CostCalResultProcCost_History_Period ON StdCost_CostCalResultProcCost_History (FYearPeriod)
GO

CREATE TABLE StdCost_CostCalMatInfoEntry_History
(
    FYearPeriod         VARCHAR(20)     NOT NULL,
    FCostTypeID         INT             NULL,
    FParentItemID       INT             NOT NULL,
    FItemType           INT             NULL,
    FStdBomID           INT             NULL,
    FYieldRate          DECIMAL(23,10)  NULL,
    FItemID             INT             NULL,
    FLevels             INT             NULL,
    FSubItemType        INT             NULL,
    FNeedQty            DECIMAL(23,10)  NULL,
    FScrapRate          DECIMAL(23,10)  NULL,
    FNeedQtyAll         DECIMAL(23,10)  NULL,
    FMaterialStdCost    DECIMAL(23,10)  NULL,
    FUnitStdCost        DECIMAL(23,10)  NULL,
    FAllStdCost         DECIMAL(23,10)  NULL,
    FCostItemID         INT             NULL,
    FAtachRate          DECIMAL(23,10)  NULL,
    FAtachCost          DECIMAL(23,10)  NULL,
    FAtachCostItemID    INT             NULL,
    FOperCost           DECIMAL(23,10)  NULL,
    FWGStdPCost         DECIMAL(23,10)  NULL,
    FWGStdPCostItemID   INT             NULL,
    FOperCostItemID     INT             NULL,
    FOperAtachCost      DECIMAL(23,10)  NULL
)
GO
CREATE INDEX ix_StdCost_CostCalMatInfoEntry_History_Period ON StdCost_CostCalMatInfoEntry_History (FYearPeriod)
GO

CREATE TABLE StdCost_CostCalMatInfo_History
(
    FYearPeriod     VARCHAR(20)     NOT NULL,
    FCostTypeID     INT             NULL,
    FItemID         INT             NOT NULL,
    FItemType       INT             NULL,
    FLevels         INT             NULL
)
GO
CREATE INDEX ix_StdCost_CostCalMatInfo_History_Period ON StdCost_CostCalMatInfo_History (FYearPeriod)
GO

CREATE TABLE StdCost_CostCalCarriedCost_History
(
    FYearPeriod     VARCHAR(20)     NOT NULL,
    FType           INT             NULL,
    FItemID         INT             NOT NULL,
    FLevels         INT             NULL,
    FCostItemID     INT             NULL,
    FAmount         DECIMAL(23,10)  NULL
)
GO
CREATE INDEX ix_StdCost_CostCalCarriedCost_History_Period ON StdCost_CostCalCarriedCost_History (FYearPeriod)
GO

CREATE TABLE StdCost_CostCalCarriedProcCost_History
(
    FYearPeriod         VARCHAR(20)     NOT NULL,
    FType               INT             NULL,
    FItemID             INT             NOT NULL,
    FLevels             INT             NULL,
    FCostItemID         INT             NULL,
    FCostCenterID       INT             NULL,
    FWorkCenterID       INT             NULL,
    FRoutingID          INT             NULL,
    FOperID             INT             NULL,
    FIsOut              SMALLINT        NULL,
    FMacRunHour         DECIMAL(23,10)  NULL,
    FMacRunProcCost     DECIMAL(23,10)  NULL,
    FLaborRunHour       DECIMAL(23,10)  NULL,
    FLaborRunProcCost   DECIMAL(23,10)  NULL,
    FMacSetupHour       DECIMAL(23,10)  NULL,
    FMacSetupProcCost   DECIMAL(23,10)  NULL,
    FLaborSetupHour     DECIMAL(23,10)  NULL,
    FLaborSetupProcCost DECIMAL(23,10)  NULL
)
GO
CREATE INDEX ix_StdCost_CostCalCarriedProcCost_History_Period ON StdCost_CostCalCarriedProcCost_History (FYearPeriod)
GO

CREATE TABLE StdCost_CostCalCarriedMatCost_History
(
    FYearPeriod     VARCHAR(20)     NOT NULL,
    FType           INT             NULL,
    FItemID         INT             NOT NULL,
    FLevels         INT             NULL,
    FItemDetailID   INT             NULL,
    FCostItemID     INT             NULL,
    FQty            DECIMAL(23,10)  NULL,
    FUnitPrice      DECIMAL(23,10)  NULL,
    FAmount         DECIMAL(23,10)  NULL
)
GO
CREATE INDEX ix_StdCost_CostCalCarriedMatCost_History_Period ON StdCost_CostCalCarriedMatCost_History (FYearPeriod)
GO

CREATE TABLE StdCost_CostCalCarriedAttachCost_History
(
    FYearPeriod     VARCHAR(20)     NOT NULL,
    FType           INT             NULL,
    FAttachType     INT             NULL,
    FItemID         INT             NOT NULL,
    FLevels         INT             NULL,
    FCostItemID     INT             NULL,
    FCostCenterID   INT             NULL,
    FAmount         DECIMAL(23,10)  NULL
)
GO
CREATE INDEX ix_StdCost_CostCalCarriedAttachCost_History_Period ON StdCost_CostCalCarriedAttachCost_History (FYearPeriod)
GO

-- History headers keep the bill's own FID, so one bill may appear once per year-period.
CREATE TABLE StdCost_ItemStdPrice_History
(
    FID             INT             NOT NULL,
    FYearPeriod     VARCHAR(20)     NOT NULL,
    FClassTypeID    INT             NULL,
    FBillNo         NVARCHAR(50)    NULL,
    FCostTypeID     INT             NULL,
    FDate           DATETIME        NULL,
    FBiller         INT             NULL,
    FIsImport       SMALLINT        NULL,
    CONSTRAINT pk_StdCost_ItemStdPrice_History PRIMARY KEY (FYearPeriod, FID)
)
GO
CREATE INDEX ix_StdCost_ItemStdPrice_History_Bill ON StdCost_ItemStdPrice_History (FID)
GO

CREATE TABLE StdCost_ItemStdPriceEntry_History
(
    FID             INT             NOT NULL,
    FIndex          INT             NOT NULL,
    FItemID         INT             NOT NULL,
    FStdPrice       DECIMAL(23,10)  NULL,
    FSurcharge      DECIMAL(23,10)  NULL,
    FSurCostItemID  INT             NULL
)
GO
CREATE INDEX ix_StdCost_ItemStdPriceEntry_History_Bill ON StdCost_ItemStdPriceEntry_History (FID)
GO
