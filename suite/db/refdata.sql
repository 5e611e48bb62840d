-- Reference data of a new account set. Run after schema.sql and procedures.sql; batches are
-- separated by lines holding only GO. The last batch needs the installer's substitution of
-- {DBMSNAME} (see there).

-- ---------------------------------------------------------------------------------------------
-- System profile. A new account set starts in period 2011.01 everywhere, inventory
-- initialisation open (ICClosed 0) and the inventory parameters at their pre-standard-cost
-- values, which UpdateICSystemProfile changes. "StdCost" entries are here too; enabling
-- standard costing creates them only for account sets that lack them.
-- ---------------------------------------------------------------------------------------------

INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel) VALUES
    ('IC', 'ICClosed', '0', 0, N'存货核算初始化已结束', 0),
    ('IC', 'CurrentYear', '2011', 0, N'存货核算当前会计年度', 0),
    ('IC', 'CurrentPeriod', '1', 0, N'存货核算当前会计期间', 0),
    ('IC', 'CheckBillPosted', '0', 0, N'期末结账时检查未记账的单据', 0),
    ('IC', 'CalculateType', '1', 0, N'存货核算方式', 0),
    ('IC', 'TransferBillType', '1', 0, N'调拨单允许异价调拨', 0),
    ('IC', 'IsShowStockData', '0', 0, N'调拨单生成凭证', 0),
    ('IC', 'AdjustPrice', '1', 0, N'成本调拨类型调拨单单价来源', 0),
    ('IC', 'IsTranRePrice', '0', 0, N'有单价成本调拨类型调拨单出库核算时重新取得单价', 0),
    ('IC', 'NoOriginPrice', '1', 0, N'无原单的红字出库单单价来源', 0),
    ('IC', 'NegPrice', '1', 0, N'负结存单据单价来源', 0),
    ('IC', 'ReproducePrice', '0', 0, N'返工物料出库单价来源', 0),
    ('IC', 'ZanGuDiffMethod', '1', 0, N'暂估差额生成方式', 0),
    ('IC', 'MakeZanGuVoucher', '0', 0, N'外购入库生成暂估冲回凭证', 0),
    ('IC', 'NoAmountRedBlueBill', '1', 0, N'暂估入库单和发票金额相同时生成红蓝单据', 0)
GO

INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel) VALUES
    ('GL', 'PeriodCount', '12', 1, N'每年会计期间数', 0),
    ('GL', 'StartYear', '2011', 1, N'总账启用会计年度', 0),
    ('GL', 'StartPeriod', '1', 1, N'总账启用会计期间', 0),
    ('GL', 'CurrentYear', '2011', 0, N'总账当前会计年度', 0),
    ('GL', 'CurrentPeriod', '1', 0, N'总账当前会计期间', 0)
GO

INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel) VALUES
    ('StdCost', 'CurrentYear', '2011', 0, N'标准成本当前会计年度', 0),
    ('StdCost', 'CurrentPeriod', '1', 0, N'标准成本当前会计期间', 0),
    ('StdCost', 'StdCostStrategy', '0', 0, N'标准成本差异分配策略', 0)
GO

INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel) VALUES
    ('OPCOST', 'CurrentYear', '2011', 0, N'工序成本当前会计年度', 0),
    ('OPCOST', 'CurrentPeriod', '1', 0, N'工序成本当前会计期间', 0)
GO

-- ---------------------------------------------------------------------------------------------
-- Enumerations: costing methods of items (FTrack; 81 is renamed to the standard cost method
-- when standard costing is enabled) and cost-centre types (FTypeID 629; centres of type FID 2
-- are retired when standard costing is enabled).
-- ---------------------------------------------------------------------------------------------

INSERT INTO t_SubMessage (FInterID, FID, FName, FTypeID, FDeleted) VALUES
    (76, 1, N'加权平均法', 24, 0),
    (77, 2, N'移动平均法', 24, 0),
    (78, 3, N'先进先出法', 24, 0),
    (79, 4, N'后进先出法', 24, 0),
    (80, 5, N'分批认定法', 24, 0),
    (81, 6, N'计划成本法', 24, 0)
GO

INSERT INTO t_SubMessage (FInterID, FID, FName, FTypeID, FDeleted) VALUES
    (62901, 1, N'基本生产成本中心', 629, 0),
    (62902, 2, N'辅助生产成本中心', 629, 0)
GO

-- Inventory bill list template renamed to the difference adjustment bill by UpdateICSystemProfile.
INSERT INTO ICListTemplate (FID, FTranType, FName, FName_CHT, FName_EN) VALUES
    (1, 100, N'成本调整', N'成本調整', N'Cost Adjustment')
GO

-- ---------------------------------------------------------------------------------------------
-- Stored procedures the database offers (capability cache).
-- ---------------------------------------------------------------------------------------------

INSERT INTO t_SupportedProc (FProcName) VALUES
    ('p_scm_StandardCost'),
    ('sp_PeriodFromDate'),
    ('sp_ObjectInUsed')
GO

-- ---------------------------------------------------------------------------------------------
-- Error texts of the record command toolkit in chs, cht and en.
-- ---------------------------------------------------------------------------------------------

INSERT INTO CB_BmErrCode (FCode, FDescriptive, FDescriptive_CHT, FDescriptive_EN) VALUES
    (10000, N'必录项目没有输入数据', N'必錄項目沒有輸入數據', N'A required field has no value'),
    (10004, N'数据类型不匹配', N'數據類型不匹配', N'The value does not match the field''s data type'),
    (10005, N'数据长度超出允许范围', N'數據長度超出允許範圍', N'The value is longer than the field allows'),
    (10006, N'数据重复，该值已被其他记录使用', N'數據重複，該值已被其他記錄使用', N'The value is already used by another record'),
    (10007, N'记录已经存在', N'記錄已經存在', N'The record already exists'),
    (10008, N'记录不存在', N'記錄不存在', N'The record does not exist'),
    (10009, N'数据不在允许的取值范围内', N'數據不在允許的取值範圍內', N'The value is not one of the allowed values'),
    (10010, N'引用的数据不存在', N'引用的數據不存在', N'The referenced data does not exist')
GO

-- ---------------------------------------------------------------------------------------------
-- Numbering: bill-number rules of the bill types numbered by the bill-code-rule component, and
-- identifier counters of the tables whose identifiers callers reserve before writing.
-- ---------------------------------------------------------------------------------------------

INSERT INTO t_BillCodeRule (FBillType, FBillName, FPrefix, FSerialLength, FStep, FCurNo) VALUES
    (1010200, N'标准数据', 'BZSJ', 6, 1, 0),
    (1010204, N'工序工时单', 'GXGS', 6, 1, 0),
    (1010205, N'自定义费用标准数据', 'ZDYF', 6, 1, 0)
GO

INSERT INTO ICMaxNum (FTableName, FMaxNum) VALUES
    ('StdCost_EffectRequisition', 0),
    ('StdCost_ItemStdPrice', 0),
    ('StdCost_BomSetup', 0),
    ('StdCost_RoutingSet', 0),
    ('StdCost_WGStdMachining', 0),
    ('StdCost_StdRateSet', 0),
    ('OPCostHours', 0),
    ('ICPlanAdjPrice', 0),
    ('ICStockBill', 0)
GO

-- ---------------------------------------------------------------------------------------------
-- Ledger calendar: twelve calendar-month periods a year, 2010 to 2030.
-- ---------------------------------------------------------------------------------------------

INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2010, 1, '2010-01-01', '2010-01-31'),
    (2010, 2, '2010-02-01', '2010-02-28'),
    (2010, 3, '2010-03-01', '2010-03-31'),
    (2010, 4, '2010-04-01', '2010-04-30'),
    (2010, 5, '2010-05-01', '2010-05-31'),
    (2010, 6, '2010-06-01', '2010-06-30'),
    (2010, 7, '2010-07-01', '2010-07-31'),
    (2010, 8, '2010-08-01', '2010-08-31'),
    (2010, 9, '2010-09-01', '2010-09-30'),
    (2010, 10, '2010-10-01', '2010-10-31'),
    (2010, 11, '2010-11-01', '2010-11-30'),
    (2010, 12, '2010-12-01', '2010-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2011, 1, '2011-01-01', '2011-01-31'),
    (2011, 2, '2011-02-01', '2011-02-28'),
    (2011, 3, '2011-03-01', '2011-03-31'),
    (2011, 4, '2011-04-01', '2011-04-30'),
    (2011, 5, '2011-05-01', '2011-05-31'),
    (2011, 6, '2011-06-01', '2011-06-30'),
    (2011, 7, '2011-07-01', '2011-07-31'),
    (2011, 8, '2011-08-01', '2011-08-31'),
    (2011, 9, '2011-09-01', '2011-09-30'),
    (2011, 10, '2011-10-01', '2011-10-31'),
    (2011, 11, '2011-11-01', '2011-11-30'),
    (2011, 12, '2011-12-01', '2011-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2012, 1, '2012-01-01', '2012-01-31'),
    (2012, 2, '2012-02-01', '2012-02-29'),
    (2012, 3, '2012-03-01', '2012-03-31'),
    (2012, 4, '2012-04-01', '2012-04-30'),
    (2012, 5, '2012-05-01', '2012-05-31'),
    (2012, 6, '2012-06-01', '2012-06-30'),
    (2012, 7, '2012-07-01', '2012-07-31'),
    (2012, 8, '2012-08-01', '2012-08-31'),
    (2012, 9, '2012-09-01', '2012-09-30'),
    (2012, 10, '2012-10-01', '2012-10-31'),
    (2012, 11, '2012-11-01', '2012-11-30'),
    (2012, 12, '2012-12-01', '2012-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2013, 1, '2013-01-01', '2013-01-31'),
    (2013, 2, '2013-02-01', '2013-02-28'),
    (2013, 3, '2013-03-01', '2013-03-31'),
    (2013, 4, '2013-04-01', '2013-04-30'),
    (2013, 5, '2013-05-01', '2013-05-31'),
    (2013, 6, '2013-06-01', '2013-06-30'),
    (2013, 7, '2013-07-01', '2013-07-31'),
    (2013, 8, '2013-08-01', '2013-08-31'),
    (2013, 9, '2013-09-01', '2013-09-30'),
    (2013, 10, '2013-10-01', '2013-10-31'),
    (2013, 11, '2013-11-01', '2013-11-30'),
    (2013, 12, '2013-12-01', '2013-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2014, 1, '2014-01-01', '2014-01-31'),
    (2014, 2, '2014-02-01', '2014-02-28'),
    (2014, 3, '2014-03-01', '2014-03-31'),
    (2014, 4, '2014-04-01', '2014-04-30'),
    (2014, 5, '2014-05-01', '2014-05-31'),
    (2014, 6, '2014-06-01', '2014-06-30'),
    (2014, 7, '2014-07-01', '2014-07-31'),
    (2014, 8, '2014-08-01', '2014-08-31'),
    (2014, 9, '2014-09-01', '2014-09-30'),
    (2014, 10, '2014-10-01', '2014-10-31'),
    (2014, 11, '2014-11-01', '2014-11-30'),
    (2014, 12, '2014-12-01', '2014-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2015, 1, '2015-01-01', '2015-01-31'),
    (2015, 2, '2015-02-01', '2015-02-28'),
    (2015, 3, '2015-03-01', '2015-03-31'),
    (2015, 4, '2015-04-01', '2015-04-30'),
    (2015, 5, '2015-05-01', '2015-05-31'),
    (2015, 6, '2015-06-01', '2015-06-30'),
    (2015, 7, '2015-07-01', '2015-07-31'),
    (2015, 8, '2015-08-01', '2015-08-31'),
    (2015, 9, '2015-09-01', '2015-09-30'),
    (2015, 10, '2015-10-01', '2015-10-31'),
    (2015, 11, '2015-11-01', '2015-11-30'),
    (2015, 12, '2015-12-01', '2015-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2016, 1, '2016-01-01', '2016-01-31'),
    (2016, 2, '2016-02-01', '2016-02-29'),
    (2016, 3, '2016-03-01', '2016-03-31'),
    (2016, 4, '2016-04-01', '2016-04-30'),
    (2016, 5, '2016-05-01', '2016-05-31'),
    (2016, 6, '2016-06-01', '2016-06-30'),
    (2016, 7, '2016-07-01', '2016-07-31'),
    (2016, 8, '2016-08-01', '2016-08-31'),
    (2016, 9, '2016-09-01', '2016-09-30'),
    (2016, 10, '2016-10-01', '2016-10-31'),
    (2016, 11, '2016-11-01', '2016-11-30'),
    (2016, 12, '2016-12-01', '2016-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2017, 1, '2017-01-01', '2017-01-31'),
    (2017, 2, '2017-02-01', '2017-02-28'),
    (2017, 3, '2017-03-01', '2017-03-31'),
    (2017, 4, '2017-04-01', '2017-04-30'),
    (2017, 5, '2017-05-01', '2017-05-31'),
    (2017, 6, '2017-06-01', '2017-06-30'),
    (2017, 7, '2017-07-01', '2017-07-31'),
    (2017, 8, '2017-08-01', '2017-08-31'),
    (2017, 9, '2017-09-01', '2017-09-30'),
    (2017, 10, '2017-10-01', '2017-10-31'),
    (2017, 11, '2017-11-01', '2017-11-30'),
    (2017, 12, '2017-12-01', '2017-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2018, 1, '2018-01-01', '2018-01-31'),
    (2018, 2, '2018-02-01', '2018-02-28'),
    (2018, 3, '2018-03-01', '2018-03-31'),
    (2018, 4, '2018-04-01', '2018-04-30'),
    (2018, 5, '2018-05-01', '2018-05-31'),
    (2018, 6, '2018-06-01', '2018-06-30'),
    (2018, 7, '2018-07-01', '2018-07-31'),
    (2018, 8, '2018-08-01', '2018-08-31'),
    (2018, 9, '2018-09-01', '2018-09-30'),
    (2018, 10, '2018-10-01', '2018-10-31'),
    (2018, 11, '2018-11-01', '2018-11-30'),
    (2018, 12, '2018-12-01', '2018-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2019, 1, '2019-01-01', '2019-01-31'),
    (2019, 2, '2019-02-01', '2019-02-28'),
    (2019, 3, '2019-03-01', '2019-03-31'),
    (2019, 4, '2019-04-01', '2019-04-30'),
    (2019, 5, '2019-05-01', '2019-05-31'),
    (2019, 6, '2019-06-01', '2019-06-30'),
    (2019, 7, '2019-07-01', '2019-07-31'),
    (2019, 8, '2019-08-01', '2019-08-31'),
    (2019, 9, '2019-09-01', '2019-09-30'),
    (2019, 10, '2019-10-01', '2019-10-31'),
    (2019, 11, '2019-11-01', '2019-11-30'),
    (2019, 12, '2019-12-01', '2019-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2020, 1, '2020-01-01', '2020-01-31'),
    (2020, 2, '2020-02-01', '2020-02-29'),
    (2020, 3, '2020-03-01', '2020-03-31'),
    (2020, 4, '2020-04-01', '2020-04-30'),
    (2020, 5, '2020-05-01', '2020-05-31'),
    (2020, 6, '2020-06-01', '2020-06-30'),
    (2020, 7, '2020-07-01', '2020-07-31'),
    (2020, 8, '2020-08-01', '2020-08-31'),
    (2020, 9, '2020-09-01', '2020-09-30'),
    (2020, 10, '2020-10-01', '2020-10-31'),
    (2020, 11, '2020-11-01', '2020-11-30'),
    (2020, 12, '2020-12-01', '2020-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2021, 1, '2021-01-01', '2021-01-31'),
    (2021, 2, '2021-02-01', '2021-02-28'),
    (2021, 3, '2021-03-01', '2021-03-31'),
    (2021, 4, '2021-04-01', '2021-04-30'),
    (2021, 5, '2021-05-01', '2021-05-31'),
    (2021, 6, '2021-06-01', '2021-06-30'),
    (2021, 7, '2021-07-01', '2021-07-31'),
    (2021, 8, '2021-08-01', '2021-08-31'),
    (2021, 9, '2021-09-01', '2021-09-30'),
    (2021, 10, '2021-10-01', '2021-10-31'),
    (2021, 11, '2021-11-01', '2021-11-30'),
    (2021, 12, '2021-12-01', '2021-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2022, 1, '2022-01-01', '2022-01-31'),
    (2022, 2, '2022-02-01', '2022-02-28'),
    (2022, 3, '2022-03-01', '2022-03-31'),
    (2022, 4, '2022-04-01', '2022-04-30'),
    (2022, 5, '2022-05-01', '2022-05-31'),
    (2022, 6, '2022-06-01', '2022-06-30'),
    (2022, 7, '2022-07-01', '2022-07-31'),
    (2022, 8, '2022-08-01', '2022-08-31'),
    (2022, 9, '2022-09-01', '2022-09-30'),
    (2022, 10, '2022-10-01', '2022-10-31'),
    (2022, 11, '2022-11-01', '2022-11-30'),
    (2022, 12, '2022-12-01', '2022-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2023, 1, '2023-01-01', '2023-01-31'),
    (2023, 2, '2023-02-01', '2023-02-28'),
    (2023, 3, '2023-03-01', '2023-03-31'),
    (2023, 4, '2023-04-01', '2023-04-30'),
    (2023, 5, '2023-05-01', '2023-05-31'),
    (2023, 6, '2023-06-01', '2023-06-30'),
    (2023, 7, '2023-07-01', '2023-07-31'),
    (2023, 8, '2023-08-01', '2023-08-31'),
    (2023, 9, '2023-09-01', '2023-09-30'),
    (2023, 10, '2023-10-01', '2023-10-31'),
    (2023, 11, '2023-11-01', '2023-11-30'),
    (2023, 12, '2023-12-01', '2023-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2024, 1, '2024-01-01', '2024-01-31'),
    (2024, 2, '2024-02-01', '2024-02-29'),
    (2024, 3, '2024-03-01', '2024-03-31'),
    (2024, 4, '2024-04-01', '2024-04-30'),
    (2024, 5, '2024-05-01', '2024-05-31'),
    (2024, 6, '2024-06-01', '2024-06-30'),
    (2024, 7, '2024-07-01', '2024-07-31'),
    (2024, 8, '2024-08-01', '2024-08-31'),
    (2024, 9, '2024-09-01', '2024-09-30'),
    (2024, 10, '2024-10-01', '2024-10-31'),
    (2024, 11, '2024-11-01', '2024-11-30'),
    (2024, 12, '2024-12-01', '2024-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2025, 1, '2025-01-01', '2025-01-31'),
    (2025, 2, '2025-02-01', '2025-02-28'),
    (2025, 3, '2025-03-01', '2025-03-31'),
    (2025, 4, '2025-04-01', '2025-04-30'),
    (2025, 5, '2025-05-01', '2025-05-31'),
    (2025, 6, '2025-06-01', '2025-06-30'),
    (2025, 7, '2025-07-01', '2025-07-31'),
    (2025, 8, '2025-08-01', '2025-08-31'),
    (2025, 9, '2025-09-01', '2025-09-30'),
    (2025, 10, '2025-10-01', '2025-10-31'),
    (2025, 11, '2025-11-01', '2025-11-30'),
    (2025, 12, '2025-12-01', '2025-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2026, 1, '2026-01-01', '2026-01-31'),
    (2026, 2, '2026-02-01', '2026-02-28'),
    (2026, 3, '2026-03-01', '2026-03-31'),
    (2026, 4, '2026-04-01', '2026-04-30'),
    (2026, 5, '2026-05-01', '2026-05-31'),
    (2026, 6, '2026-06-01', '2026-06-30'),
    (2026, 7, '2026-07-01', '2026-07-31'),
    (2026, 8, '2026-08-01', '2026-08-31'),
    (2026, 9, '2026-09-01', '2026-09-30'),
    (2026, 10, '2026-10-01', '2026-10-31'),
    (2026, 11, '2026-11-01', '2026-11-30'),
    (2026, 12, '2026-12-01', '2026-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2027, 1, '2027-01-01', '2027-01-31'),
    (2027, 2, '2027-02-01', '2027-02-28'),
    (2027, 3, '2027-03-01', '2027-03-31'),
    (2027, 4, '2027-04-01', '2027-04-30'),
    (2027, 5, '2027-05-01', '2027-05-31'),
    (2027, 6, '2027-06-01', '2027-06-30'),
    (2027, 7, '2027-07-01', '2027-07-31'),
    (2027, 8, '2027-08-01', '2027-08-31'),
    (2027, 9, '2027-09-01', '2027-09-30'),
    (2027, 10, '2027-10-01', '2027-10-31'),
    (2027, 11, '2027-11-01', '2027-11-30'),
    (2027, 12, '2027-12-01', '2027-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2028, 1, '2028-01-01', '2028-01-31'),
    (2028, 2, '2028-02-01', '2028-02-29'),
    (2028, 3, '2028-03-01', '2028-03-31'),
    (2028, 4, '2028-04-01', '2028-04-30'),
    (2028, 5, '2028-05-01', '2028-05-31'),
    (2028, 6, '2028-06-01', '2028-06-30'),
    (2028, 7, '2028-07-01', '2028-07-31'),
    (2028, 8, '2028-08-01', '2028-08-31'),
    (2028, 9, '2028-09-01', '2028-09-30'),
    (2028, 10, '2028-10-01', '2028-10-31'),
    (2028, 11, '2028-11-01', '2028-11-30'),
    (2028, 12, '2028-12-01', '2028-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2029, 1, '2029-01-01', '2029-01-31'),
    (2029, 2, '2029-02-01', '2029-02-28'),
    (2029, 3, '2029-03-01', '2029-03-31'),
    (2029, 4, '2029-04-01', '2029-04-30'),
    (2029, 5, '2029-05-01', '2029-05-31'),
    (2029, 6, '2029-06-01', '2029-06-30'),
    (2029, 7, '2029-07-01', '2029-07-31'),
    (2029, 8, '2029-08-01', '2029-08-31'),
    (2029, 9, '2029-09-01', '2029-09-30'),
    (2029, 10, '2029-10-01', '2029-10-31'),
    (2029, 11, '2029-11-01', '2029-11-30'),
    (2029, 12, '2029-12-01', '2029-12-31')
GO
INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES
    (2030, 1, '2030-01-01', '2030-01-31'),
    (2030, 2, '2030-02-01', '2030-02-28'),
    (2030, 3, '2030-03-01', '2030-03-31'),
    (2030, 4, '2030-04-01', '2030-04-30'),
    (2030, 5, '2030-05-01', '2030-05-31'),
    (2030, 6, '2030-06-01', '2030-06-30'),
    (2030, 7, '2030-07-01', '2030-07-31'),
    (2030, 8, '2030-08-01', '2030-08-31'),
    (2030, 9, '2030-09-01', '2030-09-30'),
    (2030, 10, '2030-10-01', '2030-10-31'),
    (2030, 11, '2030-11-01', '2030-11-30'),
    (2030, 12, '2030-12-01', '2030-12-31')
GO

-- ---------------------------------------------------------------------------------------------
-- Data-type catalogue of every engine, by the DBMS Name its provider reports. Type names are
-- T-SQL on every engine, since statements reach every engine as T-SQL; the engines differ in how
-- values are held and bound: SQLite holds decimals and money as doubles and all text as Unicode,
-- PostgreSQL holds decimals exactly and binds them as text so that no digit is lost.
-- ---------------------------------------------------------------------------------------------

INSERT INTO t_DataTypeInfoCatalog (FDBMSName, FDataType, FTypeName, FMaxPrecision, FMaxScale, FMinScale, FActualType, FBindType, FActualSize) VALUES
    (N'Microsoft SQL Server', 2, 'smallint', NULL, NULL, NULL, 2, 2, 2),
    (N'Microsoft SQL Server', 3, 'int', NULL, NULL, NULL, 3, 3, 4),
    (N'Microsoft SQL Server', 4, 'real', NULL, NULL, NULL, 4, 4, 4),
    (N'Microsoft SQL Server', 5, 'float', NULL, NULL, NULL, 5, 5, 8),
    (N'Microsoft SQL Server', 6, 'money', NULL, NULL, NULL, 6, 6, 8),
    (N'Microsoft SQL Server', 7, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'Microsoft SQL Server', 11, 'bit', NULL, NULL, NULL, 11, 11, 2),
    (N'Microsoft SQL Server', 14, 'decimal()', 38, 38, 0, 131, 200, 40),
    (N'Microsoft SQL Server', 16, 'tinyint', NULL, NULL, NULL, 17, 17, 1),
    (N'Microsoft SQL Server', 17, 'tinyint', NULL, NULL, NULL, 17, 17, 1),
    (N'Microsoft SQL Server', 20, 'bigint', NULL, NULL, NULL, 20, 20, 8),
    (N'Microsoft SQL Server', 72, 'uniqueidentifier', NULL, NULL, NULL, 72, 72, 16),
    (N'Microsoft SQL Server', 128, 'binary()', 8000, NULL, NULL, 128, 128, NULL),
    (N'Microsoft SQL Server', 129, 'char()', 8000, NULL, NULL, 129, 129, NULL),
    (N'Microsoft SQL Server', 130, 'nchar()', 4000, NULL, NULL, 130, 130, NULL),
    (N'Microsoft SQL Server', 131, 'numeric()', 38, 38, 0, 131, 200, 40),
    (N'Microsoft SQL Server', 133, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'Microsoft SQL Server', 134, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'Microsoft SQL Server', 135, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'Microsoft SQL Server', 200, 'varchar()', 8000, NULL, NULL, 200, 200, NULL),
    (N'Microsoft SQL Server', 201, 'text', NULL, NULL, NULL, 201, 201, 2147483647),
    (N'Microsoft SQL Server', 202, 'nvarchar()', 4000, NULL, NULL, 202, 202, NULL),
    (N'Microsoft SQL Server', 203, 'ntext', NULL, NULL, NULL, 203, 203, 1073741823),
    (N'Microsoft SQL Server', 204, 'varbinary()', 8000, NULL, NULL, 204, 204, NULL),
    (N'Microsoft SQL Server', 205, 'image', NULL, NULL, NULL, 205, 205, 2147483647)
GO

INSERT INTO t_DataTypeInfoCatalog (FDBMSName, FDataType, FTypeName, FMaxPrecision, FMaxScale, FMinScale, FActualType, FBindType, FActualSize) VALUES
    (N'SQLite', 2, 'smallint', NULL, NULL, NULL, 2, 2, 2),
    (N'SQLite', 3, 'int', NULL, NULL, NULL, 3, 3, 4),
    (N'SQLite', 4, 'real', NULL, NULL, NULL, 5, 5, 8),
    (N'SQLite', 5, 'float', NULL, NULL, NULL, 5, 5, 8),
    (N'SQLite', 6, 'money', NULL, NULL, NULL, 5, 5, 8),
    (N'SQLite', 7, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'SQLite', 11, 'bit', NULL, NULL, NULL, 11, 11, 2),
    (N'SQLite', 14, 'decimal()', 38, 38, 0, 5, 5, 8),
    (N'SQLite', 16, 'tinyint', NULL, NULL, NULL, 2, 2, 2),
    (N'SQLite', 17, 'tinyint', NULL, NULL, NULL, 2, 2, 2),
    (N'SQLite', 20, 'bigint', NULL, NULL, NULL, 20, 20, 8),
    (N'SQLite', 72, 'uniqueidentifier', NULL, NULL, NULL, 202, 202, 38),
    (N'SQLite', 128, 'binary()', 8000, NULL, NULL, 204, 204, NULL),
    (N'SQLite', 129, 'char()', 8000, NULL, NULL, 202, 202, NULL),
    (N'SQLite', 130, 'nchar()', 4000, NULL, NULL, 202, 202, NULL),
    (N'SQLite', 131, 'numeric()', 38, 38, 0, 5, 5, 8),
    (N'SQLite', 133, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'SQLite', 134, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'SQLite', 135, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'SQLite', 200, 'varchar()', 8000, NULL, NULL, 202, 202, NULL),
    (N'SQLite', 201, 'text', NULL, NULL, NULL, 203, 203, 1073741823),
    (N'SQLite', 202, 'nvarchar()', 4000, NULL, NULL, 202, 202, NULL),
    (N'SQLite', 203, 'ntext', NULL, NULL, NULL, 203, 203, 1073741823),
    (N'SQLite', 204, 'varbinary()', 8000, NULL, NULL, 204, 204, NULL),
    (N'SQLite', 205, 'image', NULL, NULL, NULL, 205, 205, 2147483647)
GO

INSERT INTO t_DataTypeInfoCatalog (FDBMSName, FDataType, FTypeName, FMaxPrecision, FMaxScale, FMinScale, FActualType, FBindType, FActualSize) VALUES
    (N'PostgreSQL', 2, 'smallint', NULL, NULL, NULL, 2, 2, 2),
    (N'PostgreSQL', 3, 'int', NULL, NULL, NULL, 3, 3, 4),
    (N'PostgreSQL', 4, 'real', NULL, NULL, NULL, 4, 4, 4),
    (N'PostgreSQL', 5, 'float', NULL, NULL, NULL, 5, 5, 8),
    (N'PostgreSQL', 6, 'money', NULL, NULL, NULL, 131, 200, 40),
    (N'PostgreSQL', 7, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'PostgreSQL', 11, 'bit', NULL, NULL, NULL, 11, 11, 2),
    (N'PostgreSQL', 14, 'decimal()', 38, 38, 0, 131, 200, 40),
    (N'PostgreSQL', 16, 'tinyint', NULL, NULL, NULL, 2, 2, 2),
    (N'PostgreSQL', 17, 'tinyint', NULL, NULL, NULL, 2, 2, 2),
    (N'PostgreSQL', 20, 'bigint', NULL, NULL, NULL, 20, 20, 8),
    (N'PostgreSQL', 72, 'uniqueidentifier', NULL, NULL, NULL, 72, 72, 16),
    (N'PostgreSQL', 128, 'binary()', 8000, NULL, NULL, 204, 204, NULL),
    (N'PostgreSQL', 129, 'char()', 8000, NULL, NULL, 130, 130, NULL),
    (N'PostgreSQL', 130, 'nchar()', 4000, NULL, NULL, 130, 130, NULL),
    (N'PostgreSQL', 131, 'numeric()', 38, 38, 0, 131, 200, 40),
    (N'PostgreSQL', 133, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'PostgreSQL', 134, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'PostgreSQL', 135, 'datetime', NULL, NULL, NULL, 135, 135, 8),
    (N'PostgreSQL', 200, 'varchar()', 8000, NULL, NULL, 202, 202, NULL),
    (N'PostgreSQL', 201, 'text', NULL, NULL, NULL, 203, 203, 1073741823),
    (N'PostgreSQL', 202, 'nvarchar()', 4000, NULL, NULL, 202, 202, NULL),
    (N'PostgreSQL', 203, 'ntext', NULL, NULL, NULL, 203, 203, 1073741823),
    (N'PostgreSQL', 204, 'varbinary()', 8000, NULL, NULL, 204, 204, NULL),
    (N'PostgreSQL', 205, 'image', NULL, NULL, NULL, 205, 205, 2147483647)
GO

-- The data-type catalogue of the engine this database is installed on. The installer replaces
-- {DBMSNAME} with the DBMS Name that the engine's provider reports (one of the three above);
-- left as it is, no row is copied and every catalogue lookup fails.
INSERT INTO t_DataTypeInfo (FDataType, FTypeName, FMaxPrecision, FMaxScale, FMinScale, FActualType, FBindType, FActualSize, FDBMSName)
SELECT FDataType, FTypeName, FMaxPrecision, FMaxScale, FMinScale, FActualType, FBindType, FActualSize, FDBMSName
FROM t_DataTypeInfoCatalog WHERE FDBMSName = N'{DBMSNAME}'
GO
