// UpdateICSystemProfile: the inventory-accounting parameters that standard costing
// needs, the items' standard cost and purchase-variance account, and the name of the
// adjustment bill list.
//
// Standard costing prices every stock movement at the item's standard cost and
// books differences separately; the inventory module must therefore check postings
// at period end, transfer at cost, take unit prices for red and negative bills from
// the standard, and make no estimate reversal vouchers. The statements only set
// values, so running the operation again gives the same state.
#include <string>

#include "src/context/connection_guard.h"
#include "src/stdcost/cm_std_cost_public.h"

namespace r7m {
namespace {

constexpr char kLineEnd[] = "\r\n";

struct IcParameter {
  const char* comment;  // the comment line that stands before the statement
  const char* value;
  const char* key;
};

// The comments keep the trailing blank that all but the first carry.
constexpr IcParameter kIcParameters[] = {
    {"--期末结账时检查未记账的单据", "1", "CheckBillPosted"},
    {"--存货核算方式 ", "0", "CalculateType"},
    {"--调拨单允许异价调拨 ", "0", "TransferBillType"},
    {"--调拨单生成凭证 ", "1", "IsShowStockData"},
    {"--成本调拨类型调拨单单价来源 ", "3", "AdjustPrice"},
    {"--有单价成本调拨类型调拨单出库核算时重新取得单价 ", "1", "IsTranRePrice"},
    {"--无原单的红字出库单单价来源 ", "3", "NoOriginPrice"},
    {"--负结存单据单价来源 ", "3", "NegPrice"},
    {"--返工物料出库单价来源 ", "1", "ReproducePrice"},
    {"--暂估差额生成方式 ", "0", "ZanGuDiffMethod"},
    {"--外购入库生成暂估冲回凭证 ", "0", "MakeZanGuVoucher"},
    {"--当暂估差额生成方式为单到冲回，且暂估入库单和发票金额相同时，需要生成红蓝单据 ", "0",
     "NoAmountRedBlueBill"},
};

}  // namespace

bool CMStdCostPublic::UpdateICSystemProfile(const std::string& sDsn) {
  return RunPublicCall(kUpdateICSystemProfilePath, [&]() -> bool {
    rt::host::SetAbort();
    BindContext(sDsn);
    ConnectionGuard cn(mDataSource->Connection());

    // Pieces joined by CR LF, none after the last.
    std::string batch1;
    for (const IcParameter& p : kIcParameters) {
      if (!batch1.empty()) batch1 += kLineEnd;
      batch1 += p.comment;
      batch1 += kLineEnd;
      batch1 += std::string("update t_Systemprofile set FValue = ") + p.value +
                " WHERE  FCategory='IC' AND FKey = '" + p.key + "' ";
    }
    cn->Execute(batch1);

    std::string batch2;
    batch2 += "--计划单价写入单位标准成本";
    batch2 += kLineEnd;
    batch2 +=
        " Update t_ICItemStandard Set FStandardCost = t.FPlanPrice From t_ICItemStandard "
        "s,t_ICItemMaterial t";
    batch2 += kLineEnd;
    batch2 += " Where s.FItemID=t.FItemID ";
    batch2 += kLineEnd;
    batch2 += "--成本差异科目代码写入采购订单差异科目";
    batch2 += kLineEnd;
    batch2 +=
        " Update t_ICItemStandard Set FPOVAcctID=t.FAPAcctID From t_ICItemStandard "
        "s,t_ICItemMaterial t";
    batch2 += kLineEnd;
    batch2 += " Where s.FItemID=t.FItemID";
    cn->Execute(batch2);

    cn->Execute(
        "update iclisttemplate set FName = '差异调整单',FName_CHT = '差異調整單',FName_EN = "
        "'difference Adjustment' where fname = '成本调整'");

    cn.Close();
    rt::host::SetComplete();
    return true;
  });
}

}  // namespace r7m
