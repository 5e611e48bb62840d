/*
 * Provides user lookup and rights checks as a dispatchable object. ResolveUser takes the user from
 * the context string: it prefers a numeric UserID and otherwise looks UserName up in t_User, which
 * is the only case in which it opens a connection. AccessCheck opens a connection if ResolveUser
 * did not, then asks Holds whether the user is an administrator or whose access rows together
 * carry every requested bit. It then returns True, raises kErrAccessDenied, or returns False after
 * writing the denial message into its sixth argument.
 */
#include "suite/components/security_info.h"

#include "suite/components/dsn.h"
#include "suite/components/suite_db.h"
#include "suite/components/suite_errors.h"

namespace suite {
namespace {

constexpr const char* kUserSource = "ZephBase.SecurityInfo.GetCurrentUserID";
constexpr const char* kAccessSource = "ZephBase.SecurityInfo.AccessCheck";

struct CurrentUser {
  int32_t id = 0;
  std::string label;  // how messages name the user
};

// The user of the context; `connection` is opened on demand, only when the name has
// to be looked up.
CurrentUser ResolveUser(const std::string& dsn_text,
                        std::shared_ptr<rt::data::Connection>& connection,
                        const std::string& source) {
  Dsn dsn(dsn_text);
  // A UserID takes precedence over UserName; the name only decorates the label, so a UserID and a
  // UserName that name different users are never compared.
  if (std::optional<std::string> id = dsn.Find("UserID"); id && !id->empty()) {
    int32_t user_id = WholeNumber(rt::Variant(*id), "The context's UserID", source);
    std::string label = std::to_string(user_id);
    if (auto name = dsn.Find("UserName"); name && !name->empty())
      label = *name + " (" + label + ")";
    return {user_id, label};
  }
  std::optional<std::string> name = dsn.Find("UserName");
  if (!name || name->empty()) {
    throw rt::ComError(rt::kErrInvalidProcCall, source,
                       "The context property string names no user (no UserID or UserName)");
  }
  if (!connection) connection = OpenDsnConnection(dsn_text, source);
  auto rs =
      RunStatement(connection, "SELECT FUserID FROM t_User WHERE FName = ?", {rt::Variant(*name)});
  // When several t_User rows share the name, the first row the query returns supplies the ID.
  if (rs->IsEOF()) {
    throw rt::ComError(kErrUnknownUser, source,
                       "The user \"" + *name + "\" is not a user of this account set");
  }
  int32_t user_id = WholeNumber(rs->FieldValue(rt::Variant(0)), "FUserID of t_User", source);
  return {user_id, *name + " (" + std::to_string(user_id) + ")"};
}

// True when the user is an administrator or holds every bit of `rights` on the object.
bool Holds(const std::shared_ptr<rt::data::Connection>& connection, int32_t user_id,
           int32_t object_type, int32_t object_id, int32_t rights) {
  auto admin = RunStatement(connection, "SELECT FAdministrator FROM t_User WHERE FUserID = ?",
                            {rt::Variant(user_id)});
  if (!admin->IsEOF()) {
    rt::Variant flag = admin->FieldValue(rt::Variant(0));
    // Only an FAdministrator value of 1 grants everything; NULL, 0 or any other value falls
    // through to the access rows.
    if (!flag.IsNull() && flag.ToLong() == 1) return true;
  }
  auto held =
      RunStatement(connection,
                   "SELECT FAccessMask FROM t_AccessRight WHERE FUserID = ? AND "
                   "FObjectType = ? AND FObjectID = ?",
                   {rt::Variant(user_id), rt::Variant(object_type), rt::Variant(object_id)});
  uint32_t mask = 0;
  // The masks of all matching rows are ORed together, so rights spread over several rows add up,
  // and a NULL mask adds nothing. Rows holding 1 and 4 give 5, which holds rights 5 but not 6.
  for (; !held->IsEOF(); held->MoveNext()) {
    rt::Variant bits = held->FieldValue(rt::Variant(0));
    if (!bits.IsNull()) mask |= static_cast<uint32_t>(bits.ToLong());
  }
  // Every requested bit must be present: with mask 5, rights 4 gives 4 == 4 and passes, while
  // rights 6 gives 4 != 6 and fails.
  return (mask & static_cast<uint32_t>(rights)) == static_cast<uint32_t>(rights);
}

class SecurityInfo : public rt::Object {
 public:
  std::string ClassName() const override { return "SecurityInfo"; }
  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override {
    return Table().Invoke(*this, name, kind, args);
  }
  int32_t GetIdOfName(std::string_view name) const override { return Table().IdOf(name); }
  rt::Variant InvokeById(int32_t id, rt::CallKind kind, std::span<rt::Variant> args) override {
    return Table().InvokeId(*this, id, kind, args);
  }

 private:
  static const rt::DispatchTable<SecurityInfo>& Table() {
    static const rt::DispatchTable<SecurityInfo> table = {
        {"GetCurrentUserID", 1,
         [](SecurityInfo& self, rt::CallKind, std::span<rt::Variant> a) {
           rt::CheckArgCount(a, 1, 1, kUserSource);
           return self.GetCurrentUserID(a[0]);
         }},
        {"AccessCheck", 2,
         [](SecurityInfo& self, rt::CallKind, std::span<rt::Variant> a) {
           rt::CheckArgCount(a, 4, 6, kAccessSource);
           return self.AccessCheck(a);
         }},
    };
    return table;
  }

  rt::Variant GetCurrentUserID(const rt::Variant& dsn) {
    std::shared_ptr<rt::data::Connection> connection;
    // The connection starts empty and is opened only if ResolveUser needs a name lookup; the
    // closer is set up first, so it is in place however the call ends.
    ConnectionCloser closer(connection);
    return rt::Variant(ResolveUser(TextArgument(dsn, "The context property string", kUserSource),
                                   connection, kUserSource)
                           .id);
  }

  rt::Variant AccessCheck(std::span<rt::Variant> a) {
    std::string dsn = TextArgument(a[0], "The context property string", kAccessSource);
    int32_t object_type = WholeNumber(a[1], "The object type", kAccessSource);
    int32_t object_id = WholeNumber(a[2], "The object identifier", kAccessSource);
    int32_t rights = WholeNumber(a[3], "The rights asked for", kAccessSource);
    // Rights below 1 are refused: a mask of 0 would be held by every user, because the final test
    // would become 0 == 0.
    if (rights < 1) {
      throw rt::ComError(
          rt::kErrInvalidProcCall, kAccessSource,
          "The rights asked for must be a positive bit mask, not " + std::to_string(rights));
    }
    // Raising is the default; a fifth argument that converts to False turns a denial into a False
    // result.
    bool raise = !rt::HasArg(a, 4) || a[4].ToBool();
    // The sixth argument serves twice: its text is appended to the message, and when raising is
    // off the message is written back into it.
    std::string action = rt::HasArg(a, 5) && !a[5].IsNull() ? a[5].ToString() : "";

    std::shared_ptr<rt::data::Connection> connection;
    ConnectionCloser closer(connection);
    CurrentUser user = ResolveUser(dsn, connection, kAccessSource);
    // A context that carries a UserID leaves the connection unopened, so it is opened here for the
    // rights queries.
    if (!connection) connection = OpenDsnConnection(dsn, kAccessSource);
    bool granted = Holds(connection, user.id, object_type, object_id, rights);
    if (granted) return rt::Variant(true);

    std::string message = "Permission denied: user " + user.label + " lacks right " +
                          std::to_string(rights) + " on object " + std::to_string(object_type) +
                          "/" + std::to_string(object_id);
    if (!action.empty()) message += " (" + action + ")";
    if (raise) throw rt::ComError(kErrAccessDenied, kAccessSource, message);
    // When the caller passed a sixth slot, the message replaces the action text it held, so the
    // caller can show why access was denied.
    if (a.size() > 5) a[5] = rt::Variant(message);
    return rt::Variant(false);
  }
};

}  // namespace

rt::ObjectPtr CreateSecurityInfo() { return std::make_shared<SecurityInfo>(); }

}  // namespace suite
