// make_requisition ACCOUNT_SET COST_TYPE: proposes new standard costs for one cost type
// as an effect requisition, then reads the requisition back and prints it.
//
// It calls the installed library as an ERP back end would: the context string names the
// account set, R7MStdCostDefaults.h fills what the caller leaves to the account set
// (identifier, bill number, period dates), and one transaction holds both, so the
// identifier taken is given back if the requisition is not made.
//
// Build against an install (see the user guide's chapter for integrators):
//   cmake -S examples -B build-example -DCMAKE_PREFIX_PATH=/opt/r7m && cmake --build build-example
//   c++ make_requisition.cc $(pkg-config --cflags --libs R7MStdCostPublic) -o make_requisition
#include <R7MStdCostDefaults.h>
#include <R7MStdCostPublic.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Text(const rt::Variant& value) { return value.IsNull() ? "NULL" : value.ToString(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_requisition ACCOUNT_SET COST_TYPE\n");
    return 2;
  }
  const std::string dsn = std::string("ConnectString={Provider=SQLite;Data Source=") + argv[1] +
                          "};DBMS Name=SQLite;LANGUAGE=en;UserName=admin;UserID=16394;AcctType=GY";
  try {
    auto para = std::make_shared<rt::lumo::Dictionary>();
    para->SetValue("CostTypeID", rt::Variant(std::stoi(argv[2])));
    std::vector<std::string> defaulted;
    bool made = rt::host::RunTransactional([&] {
      r7m::FillMakeRequestDefaults(dsn, *para, &defaulted);
      r7m::CMStdCostPublic service;
      return service.MakeStdCostEffectRequest(dsn, para);
    });
    if (!made) {
      std::printf("no item qualifies for cost type %s: nothing was written\n", argv[2]);
      return 0;
    }
    const int32_t id = para->Value("InterID").ToLong();
    std::printf("made requisition %d, bill %s, period %s to %s\n", id,
                Text(para->Value("BillNo")).c_str(), Text(para->Value("DatBegin")).c_str(),
                Text(para->Value("DatEnd")).c_str());

    // Read it back with the library's own data access.
    auto connection = rt::data::Connection::Create();
    connection->Open(std::string("Provider=SQLite;Data Source=") + argv[1]);
    auto head = connection->Execute(
        "SELECT FBillNo, FCostType, (SELECT COUNT(*) FROM StdCost_EffectRequisitionEntry e "
        "WHERE e.FID = r.FID) FROM StdCost_EffectRequisition r WHERE r.FID = " +
        std::to_string(id));
    if (head->IsEOF()) {
      std::fprintf(stderr, "requisition %d was not found\n", id);
      return 1;
    }
    std::printf("read back: bill %s, cost type %s, %s entries\n",
                Text(head->FieldValue(rt::Variant(int32_t{0}))).c_str(),
                Text(head->FieldValue(rt::Variant(int32_t{1}))).c_str(),
                Text(head->FieldValue(rt::Variant(int32_t{2}))).c_str());
    connection->Close();
    return 0;
  } catch (const rt::ComError& e) {
    std::fprintf(stderr, "error %d: %s\n  source: %s\n", e.Number(), e.Description().c_str(),
                 e.Source().c_str());
    return 1;
  }
}
