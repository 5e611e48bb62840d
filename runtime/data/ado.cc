// The ADO objects over the provider sessions. Everything a caller sees as ADO
// behaviour (states, error numbers, default members, client-side recordsets) is
// here; the engine work is in the provider.
#include "runtime/data/ado.h"

#include <algorithm>

#include "runtime/com/registry.h"
#include "runtime/data/connection_string.h"
#include "runtime/data/provider.h"

namespace rt::data {
namespace {

// ADO error numbers this file raises; each is passed to Raise as the error number of a ComError.
constexpr int32_t kErrNotFoundInCollection = 3265;
constexpr int32_t kErrNoCurrentRecord = 3021;
constexpr int32_t kErrObjectClosed = 3704;
constexpr int32_t kErrObjectOpen = 3705;
constexpr int32_t kErrProviderNotFound = 3706;
constexpr int32_t kErrConnectionInvalid = 3709;
constexpr int32_t kErrBadArguments = 3001;

// Every error in this file leaves through here as a thrown ComError carrying the number, the
// source name and the description, so callers never get a return value on failure.
[[noreturn]] void Raise(int32_t number, const char* source, const std::string& text) {
  throw ComError(number, source, text);
}

[[noreturn]] void RaiseNotFound(const char* source) {
  Raise(kErrNotFoundInCollection, source,
        "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

[[noreturn]] void RaiseClosed(const char* source) {
  Raise(kErrObjectClosed, source, "Operation is not allowed when the object is closed.");
}

// Truncates a UTF-8 text to `limit` characters.
std::string TruncateChars(const std::string& text, int32_t limit) {
  // Only lead bytes are counted: a continuation byte (10xxxxxx) belongs to the character before
  // it, so a cut never splits a multi-byte sequence. Example: "héllo" with limit 3 counts h, é, l
  // at bytes 0, 1 and 3, skips byte 2, and at byte 4 returns the first 4 bytes, "hél". A limit of
  // 0 gives the empty text.
  int32_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == limit) return text.substr(0, i);
      ++count;
    }
  }
  // Texts with no more than `limit` characters come back whole.
  return text;
}

// A parameter's value as the provider should bind it: converted to the declared type,
// as ADO converts a value on its way to the provider.
Variant CoerceParameter(const Variant& value, int32_t type, int32_t size) {
  // Null, Empty and an omitted argument all bind as Null, so none of them reaches a conversion
  // that would raise 94 or 13.
  if (value.IsNull() || value.IsEmpty() || value.IsMissing()) return Variant::Null();
  switch (type) {
    case kAdChar:
    case kAdWChar:
    case kAdVarChar:
    case kAdVarWChar:
    case kAdLongVarChar:
    case kAdLongVarWChar: {
      std::string text = value.ToString();
      // A size of 0 or less means no limit; otherwise the text is cut to `size` characters, not
      // bytes.
      return size > 0 ? Variant(TruncateChars(text, size)) : Variant(text);
    }
    case kAdTinyInt:
    case kAdUnsignedTinyInt:
    case kAdSmallInt:
    case kAdInteger:
      // All the small integer types bind as a 32-bit Long, so a value outside the column's own
      // range is not caught here; ToLong rounds halves to even, so 2.5 binds as 2.
      return Variant(value.ToLong());
    case kAdBigInt:
      // FromInt64 keeps the value a Long when it fits 32 bits and makes it a Double otherwise.
      return Variant::FromInt64(value.ToInt64());
    case kAdSingle:
    case kAdDouble:
      return Variant(value.ToDouble());
    case kAdCurrency:
      return Variant::Currency(value.ToCurrencyScaled());
    case kAdDecimal:
    case kAdNumeric:
      return Variant(value.ToDecimal());
    case kAdBoolean:
      return Variant(value.ToBool());
    case kAdDate:
    case kAdDBDate:
    case kAdDBTimeStamp:
      return Variant::Date(value.ToDateSerial());
    default:
      // Types not listed pass through unconverted.
      return value;
  }
}

std::shared_ptr<Connection> ConnectionFrom(const Variant& v) {
  // A non-object gives nullptr; an object that is not a Connection also gives nullptr through the
  // failed cast, and callers treat both as no connection.
  if (!v.IsObject()) return nullptr;
  return std::dynamic_pointer_cast<Connection>(v.ToObject());
}

// The late-bound Fields collection of a recordset.
class FieldsCollection : public Object {
 public:
  // Holds its recordset by shared pointer, so the collection keeps the recordset alive even after
  // the caller drops it.
  explicit FieldsCollection(std::shared_ptr<Recordset> owner) : owner_(std::move(owner)) {}
  std::string ClassName() const override { return "Fields"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override {
    // The default member and Item take exactly one name or ordinal and return a new Field object,
    // not the value.
    if (name.empty() || SameText(name, "Item")) {
      CheckArgCount(args, 1, 1, "ADODB.Fields");
      return Variant(std::static_pointer_cast<Object>(owner_->Fields(args[0])));
    }
    if (SameText(name, "Count")) return Variant(owner_->FieldCount());
    return Object::Invoke(name, kind, args);
  }

 private:
  std::shared_ptr<Recordset> owner_;
};

// A text gives -1, which every caller's range check turns into error 3265. Other values go through
// ToLong, so 1.6 selects ordinal 2 and Null raises 94.
int32_t IndexFromVariant(const Variant& v) {
  if (v.IsString()) return -1;
  return v.ToLong();
}

}  // namespace

// ---------------------------------------------------------------------------------
// Field

std::string Field::Name() const {
  // The check is repeated here because the recordset may have been closed or reloaded since this
  // Field was made; FieldCount itself raises 3704 when the recordset is closed.
  if (index_ < 0 || index_ >= owner_->FieldCount()) RaiseNotFound("ADODB.Field");
  return owner_->Columns()[index_].name;
}

// Goes through the recordset each time, so the value follows the current row and raises 3021 at
// EOF.
Variant Field::Value() const { return owner_->FieldValue(Variant(index_)); }

// Unlike Name, an out-of-range index here surfaces as std::out_of_range from at(), not as error
// 3265.
int32_t Field::Type() const { return owner_->Columns().at(index_).type; }

int32_t Field::DefinedSize() const { return owner_->Columns().at(index_).defined_size; }

Variant Field::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  if (name.empty() || SameText(name, "Value")) {
    // Assigning to Value, or to the default member, raises 3001.
    if (kind == CallKind::kPut)
      Raise(kErrBadArguments, "ADODB.Field", "The recordset is read-only.");
    return Value();
  }
  if (SameText(name, "Name")) return Variant(Name());
  if (SameText(name, "Type")) return Variant(Type());
  // ActualSize reports the declared size, not the length of the current value.
  if (SameText(name, "DefinedSize") || SameText(name, "ActualSize")) return Variant(DefinedSize());
  if (SameText(name, "Precision")) return Variant(owner_->Columns().at(index_).precision);
  if (SameText(name, "NumericScale")) return Variant(owner_->Columns().at(index_).numeric_scale);
  return Object::Invoke(name, kind, args);
}

// ---------------------------------------------------------------------------------
// Recordset

std::shared_ptr<Recordset> Recordset::Create() { return std::make_shared<Recordset>(); }

// Replaces any earlier columns and rows, puts the cursor on the first row and marks the recordset
// open; the active connection is left as it was.
void Recordset::Load(std::vector<ColumnInfo> columns, std::vector<std::vector<Variant>> rows) {
  columns_ = std::move(columns);
  rows_ = std::move(rows);
  position_ = 0;
  open_ = true;
}

// The cursor type, lock type and options arguments are accepted and not read.
void Recordset::Open(const std::string& source, const Variant& connection, int32_t, int32_t,
                     int32_t) {
  // Opening twice raises 3705; Close must come first.
  if (open_)
    Raise(kErrObjectOpen, "ADODB.Recordset", "Operation is not allowed when the object is open.");
  std::shared_ptr<Connection> conn;
  bool own = false;
  if (connection.IsObject()) {
    conn = ConnectionFrom(connection);
  } else if (connection.IsString()) {
    // A connection string opens a temporary connection just for this call; if that Open raises,
    // the recordset stays closed.
    conn = Connection::Create();
    conn->Open(connection.ToString());
    own = true;
  } else {
    // With no connection argument the ActiveConnection set earlier is used.
    conn = connection_;
  }
  // Covers a missing connection, an object that is not a Connection and a closed connection alike.
  if (!conn || conn->State() != kStateOpen) {
    Raise(kErrConnectionInvalid, "ADODB.Recordset",
          "The connection cannot be used to perform this operation. It is either closed or "
          "invalid in this context.");
  }
  auto result = conn->Execute(source);
  // When the command produced no rowset the result is closed and this recordset stays closed too,
  // though the command has still run.
  if (result->State() == kStateOpen) {
    Load(result->columns_, std::move(result->rows_));
  }
  // A temporary connection is closed once its rows are loaded and is never kept as the
  // ActiveConnection; a caller's connection is.
  if (own) {
    conn->Close();
  } else {
    connection_ = conn;
  }
}

bool Recordset::IsEOF() const {
  if (!open_) RaiseClosed("ADODB.Recordset");
  // Past the last row, and also true at once for a recordset with no rows.
  return position_ >= rows_.size();
}

bool Recordset::IsBOF() const {
  if (!open_) RaiseClosed("ADODB.Recordset");
  // True only for an empty recordset, because the position never moves before the first row.
  return rows_.empty();
}

int32_t Recordset::RecordCount() const {
  if (!open_) RaiseClosed("ADODB.Recordset");
  return static_cast<int32_t>(rows_.size());
}

int32_t Recordset::FieldCount() const {
  if (!open_) RaiseClosed("ADODB.Recordset");
  return static_cast<int32_t>(columns_.size());
}

// Returns the first column whose name SameText accepts, so a repeated column name always resolves
// to the earliest one; -1 when none matches.
int32_t Recordset::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (SameText(columns_[i].name, name)) return static_cast<int32_t>(i);
  return -1;
}

std::shared_ptr<Field> Recordset::Fields(const Variant& name_or_index) {
  if (!open_) RaiseClosed("ADODB.Recordset");
  int32_t index = name_or_index.IsString() ? FieldIndex(name_or_index.ToString())
                                           : IndexFromVariant(name_or_index);
  if (index < 0 || index >= static_cast<int32_t>(columns_.size())) RaiseNotFound("ADODB.Fields");
  // Needs the recordset to be owned by a shared_ptr, as Create ensures, or shared_from_this fails;
  // each call makes a new Field.
  return std::make_shared<Field>(std::static_pointer_cast<Recordset>(shared_from_this()), index);
}

// The checks run in this order: a closed recordset raises 3704, a bad name or ordinal 3265, and
// only then no current row 3021, so a wrong name at EOF reports 3265.
Variant Recordset::FieldValue(const Variant& name_or_index) const {
  if (!open_) RaiseClosed("ADODB.Recordset");
  int32_t index = name_or_index.IsString() ? FieldIndex(name_or_index.ToString())
                                           : IndexFromVariant(name_or_index);
  if (index < 0 || index >= static_cast<int32_t>(columns_.size())) RaiseNotFound("ADODB.Fields");
  if (position_ >= rows_.size()) {
    Raise(kErrNoCurrentRecord, "ADODB.Field",
          "Either BOF or EOF is True, or the current record has been deleted. Requested "
          "operation requires a current record.");
  }
  return rows_[position_][index];
}

void Recordset::MoveFirst() {
  if (!open_) RaiseClosed("ADODB.Recordset");
  // Always allowed while open, even on an empty recordset, since position 0 is then EOF.
  position_ = 0;
}

void Recordset::MoveNext() {
  if (!open_) RaiseClosed("ADODB.Recordset");
  // Moving past EOF raises 3021, so the position never exceeds the row count.
  if (position_ >= rows_.size()) {
    Raise(kErrNoCurrentRecord, "ADODB.Recordset",
          "Either BOF or EOF is True, or the current record has been deleted. Requested "
          "operation requires a current record.");
  }
  ++position_;
}

// Closing a closed recordset raises 3704. Rows and columns are dropped but the ActiveConnection is
// kept, so Open can run again without naming a connection.
void Recordset::Close() {
  if (!open_) RaiseClosed("ADODB.Recordset");
  open_ = false;
  rows_.clear();
  columns_.clear();
  position_ = 0;
}

void Recordset::SetActiveConnection(const Variant& connection) {
  if (connection.IsObject()) {
    // A Nothing reference or an object that is not a Connection leaves no active connection.
    connection_ = ConnectionFrom(connection);  // Nothing detaches
  } else if (connection.IsString()) {
    // Assignment happens only after Open succeeds, so a failing connection string leaves the
    // previous connection in place.
    auto conn = Connection::Create();
    conn->Open(connection.ToString());
    connection_ = conn;
  } else {
    // Any other value, such as Empty or a number, detaches.
    connection_.reset();
  }
}

Variant Recordset::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  // Built once on first use; each entry gives a member name, its dispatch id and the handler that
  // receives the arguments as passed.
  static const DispatchTable<Recordset> kTable = {
      {"Open", 1,
       [](Recordset& rs, CallKind, std::span<Variant> a) {
         // Omitted optional arguments become -1.
         auto opt = [&](size_t i) { return HasArg(a, i) ? a[i].ToLong() : -1; };
         rs.Open(ArgAt(a, 0).ToString(), HasArg(a, 1) ? a[1] : Variant(), opt(2), opt(3), opt(4));
         return Variant();
       }},
      {"Close", 2,
       [](Recordset& rs, CallKind, std::span<Variant>) {
         rs.Close();
         return Variant();
       }},
      {"EOF", 3, [](Recordset& rs, CallKind, std::span<Variant>) { return Variant(rs.IsEOF()); }},
      {"BOF", 4, [](Recordset& rs, CallKind, std::span<Variant>) { return Variant(rs.IsBOF()); }},
      {"RecordCount", 5,
       [](Recordset& rs, CallKind, std::span<Variant>) { return Variant(rs.RecordCount()); }},
      {"Fields", 6,
       [](Recordset& rs, CallKind, std::span<Variant> a) {
         auto self = std::static_pointer_cast<Recordset>(rs.shared_from_this());
         // Without an argument, Fields is the collection; with one, it is the Field for that name
         // or ordinal.
         if (a.empty()) return Variant(ObjectPtr(std::make_shared<FieldsCollection>(self)));
         return Variant(std::static_pointer_cast<Object>(rs.Fields(a[0])));
       }},
      {"MoveFirst", 7,
       [](Recordset& rs, CallKind, std::span<Variant>) {
         rs.MoveFirst();
         return Variant();
       }},
      {"MoveNext", 8,
       [](Recordset& rs, CallKind, std::span<Variant>) {
         rs.MoveNext();
         return Variant();
       }},
      {"State", 9, [](Recordset& rs, CallKind, std::span<Variant>) { return Variant(rs.State()); }},
      {"ActiveConnection", 10,
       [](Recordset& rs, CallKind k, std::span<Variant> a) {
         if (k == CallKind::kPut) {
           // On a property put the assigned value is the last argument.
           rs.SetActiveConnection(a.back());
           return Variant();
         }
         return rs.connection_ ? Variant(std::static_pointer_cast<Object>(rs.connection_))
                               : Variant::Nothing();
       }},
      {"CursorLocation", 11,
       [](Recordset& rs, CallKind k, std::span<Variant> a) {
         if (k == CallKind::kPut) {
           rs.SetCursorLocation(a.back().ToLong());
           return Variant();
         }
         return Variant(rs.cursor_location_);
       }},
      {"Collect", 12,
       [](Recordset& rs, CallKind, std::span<Variant> a) {
         CheckArgCount(a, 1, 1, "ADODB.Recordset");
         return rs.FieldValue(a[0]);
       }},
  };
  // The default member reads a field's value, so rs("name") gives the value rather than a Field
  // object.
  if (name.empty()) {
    CheckArgCount(args, 1, 1, "ADODB.Recordset");
    return Fields(args[0])->Value();
  }
  return kTable.Invoke(*this, name, kind, args);
}

// ---------------------------------------------------------------------------------
// Properties

Variant Property::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  // The default member and Value both return the stored value for any call kind.
  if (name.empty() || SameText(name, "Value")) return value_;
  if (SameText(name, "Name")) return Variant(name_);
  return Object::Invoke(name, kind, args);
}

void Properties::Refresh() {
  // owner_ is cleared by the Connection destructor, so a collection that outlives its connection
  // keeps its last items.
  if (owner_ == nullptr) return;
  items_.clear();
  Session* session = owner_->GetSession();
  // A closed connection has no session and leaves the collection empty.
  if (session == nullptr) return;
  for (auto& [name, value] : session->ProviderProperties())
    items_.push_back(std::make_shared<Property>(name, value));
}

std::shared_ptr<Property> Properties::Item(const Variant& name_or_index) {
  // Names match the first property SameText accepts; numbers are zero-based ordinals.
  if (name_or_index.IsString()) {
    std::string key = name_or_index.ToString();
    for (const auto& p : items_)
      if (SameText(p->Name(), key)) return p;
    RaiseNotFound("ADODB.Properties");
  }
  int32_t index = name_or_index.ToLong();
  if (index < 0 || index >= Count()) RaiseNotFound("ADODB.Properties");
  return items_[index];
}

Variant Properties::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  if (name.empty() || SameText(name, "Item")) {
    CheckArgCount(args, 1, 1, "ADODB.Properties");
    return Variant(std::static_pointer_cast<Object>(Item(args[0])));
  }
  if (SameText(name, "Refresh")) {
    Refresh();
    return Variant();
  }
  if (SameText(name, "Count")) return Variant(Count());
  return Object::Invoke(name, kind, args);
}

// ---------------------------------------------------------------------------------
// Connection

std::shared_ptr<Connection> Connection::Create() { return std::make_shared<Connection>(); }

Connection::~Connection() {
  // Breaks the Properties back pointer first, so Refresh on a surviving collection does nothing
  // instead of reaching this connection.
  if (properties_) properties_->owner_ = nullptr;
  if (session_) session_->Close();
}

void Connection::Open(const std::string& connection_string, const std::string& user,
                      const std::string& password, int32_t) {
  // Opening an open connection raises 3705.
  if (session_) {
    Raise(kErrObjectOpen, "ADODB.Connection", "Operation is not allowed when the object is open.");
  }
  // An empty argument falls back to the ConnectionString set earlier.
  std::string text = connection_string.empty() ? connection_string_ : connection_string;
  std::shared_ptr<const data::ConnectionString> parsed = data::ConnectionString::ParseShared(text);
  const data::ConnectionString& options = *parsed;
  if (options.Malformed()) {
    // Opening what the rest of the text happens to say could reach another database.
    Raise(static_cast<int32_t>(0x80040E73), "ADODB.Connection",
          "The connection string is malformed: a value opened with a quote or a brace is not "
          "closed.");
  }
  // A string that names no Provider is routed to MSDASQL.
  std::string provider_name = options.GetOr("Provider", "MSDASQL");
  auto provider = FindProvider(provider_name);
  if (!provider) {
    Raise(kErrProviderNotFound, "ADODB.Connection",
          "Provider cannot be found. It may not be properly installed.");
  }
  // If the provider raises here, session_ stays empty and the stored connection string is not
  // replaced.
  session_ = provider->Open(options, user, password);
  connection_string_ = text;
  // Properties already handed out are refilled from the new session.
  if (properties_) properties_->Refresh();
}

// The connection counts as open exactly while it holds a session.
int32_t Connection::State() const { return session_ ? kStateOpen : kStateClosed; }

void Connection::Close() {
  // Closing a closed connection raises 3704.
  if (!session_) RaiseClosed("ADODB.Connection");
  session_->Close();
  session_.reset();
}

bool Connection::RecordChanges() {
  if (!session_) RaiseClosed("ADODB.Connection");
  return session_->RecordChanges();
}

std::optional<ChangeReport> Connection::RecordedChanges() {
  if (!session_) RaiseClosed("ADODB.Connection");
  return session_->RecordedChanges();
}

// The options argument is not read.
std::shared_ptr<Recordset> Connection::Execute(const std::string& text, int32_t* records_affected,
                                               int32_t) {
  if (!session_) RaiseClosed("ADODB.Connection");
  // No parameter markers are passed; the count of affected records is narrowed to 32 bits.
  BatchResult result = session_->Execute(text, {});
  if (records_affected) *records_affected = static_cast<int32_t>(result.records_affected);
  auto rs = Recordset::Create();
  // A statement without a rowset still returns a Recordset, but a closed one.
  if (result.first) {
    rs->Load(std::move(result.first->columns), std::move(result.first->rows));
    // When this connection is not owned by a shared_ptr the lock gives an empty reference, and
    // SetActiveConnection then leaves the recordset detached.
    rs->SetActiveConnection(Variant(weak_from_this().lock()));
  }
  return rs;
}

std::shared_ptr<Properties> Connection::GetProperties() {
  // Created on first use with a raw back pointer to this connection, which the destructor clears.
  if (!properties_) {
    properties_ = std::make_shared<Properties>(this);
    properties_->Refresh();
  }
  return properties_;
}

Variant Connection::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  static const DispatchTable<Connection> kTable = {
      {"Open", 1,
       [](Connection& c, CallKind, std::span<Variant> a) {
         auto text = [&](size_t i) { return HasArg(a, i) ? a[i].ToString() : std::string(); };
         c.Open(text(0), text(1), text(2), HasArg(a, 3) ? a[3].ToLong() : -1);
         return Variant();
       }},
      {"Close", 2,
       [](Connection& c, CallKind, std::span<Variant>) {
         c.Close();
         return Variant();
       }},
      {"Execute", 3,
       [](Connection& c, CallKind, std::span<Variant> a) {
         // Between one and three arguments: the text, RecordsAffected and options.
         CheckArgCount(a, 1, 3, "ADODB.Connection");
         int32_t affected = 0;
         auto rs = c.Execute(a[0].ToString(), &affected, HasArg(a, 2) ? a[2].ToLong() : -1);
         // RecordsAffected is passed by reference: when supplied and not omitted, it is
         // overwritten with the count.
         if (a.size() > 1 && !a[1].IsMissing()) a[1] = Variant(affected);
         return Variant(std::static_pointer_cast<Object>(rs));
       }},
      {"State", 4, [](Connection& c, CallKind, std::span<Variant>) { return Variant(c.State()); }},
      {"CursorLocation", 5,
       [](Connection& c, CallKind k, std::span<Variant> a) {
         if (k == CallKind::kPut) {
           c.SetCursorLocation(a.back().ToLong());
           return Variant();
         }
         return Variant(c.CursorLocation());
       }},
      {"CommandTimeout", 6,
       [](Connection& c, CallKind k, std::span<Variant> a) {
         if (k == CallKind::kPut) {
           c.SetCommandTimeout(a.back().ToLong());
           return Variant();
         }
         return Variant(c.CommandTimeout());
       }},
      {"ConnectionString", 7,
       [](Connection& c, CallKind k, std::span<Variant> a) {
         if (k == CallKind::kPut) {
           c.SetConnectionString(a.back().ToString());
           return Variant();
         }
         return Variant(c.ConnectionString());
       }},
      {"Properties", 8,
       [](Connection& c, CallKind, std::span<Variant> a) {
         auto props = c.GetProperties();
         if (a.empty()) return Variant(std::static_pointer_cast<Object>(props));
         return Variant(std::static_pointer_cast<Object>(props->Item(a[0])));
       }},
  };
  return kTable.Invoke(*this, name, kind, args);
}

// ---------------------------------------------------------------------------------
// Parameters and Command

Variant Parameter::Invoke(std::string_view member, CallKind kind, std::span<Variant> args) {
  bool put = kind == CallKind::kPut;
  if (member.empty() || SameText(member, "Value")) {
    // On a put the new value is the last argument and the call returns Empty.
    if (put) value = args.back();
    return put ? Variant() : value;
  }
  if (SameText(member, "Name")) {
    if (put) name = args.back().ToString();
    return put ? Variant() : Variant(name);
  }
  if (SameText(member, "Type")) {
    if (put) type = args.back().ToLong();
    return put ? Variant() : Variant(type);
  }
  if (SameText(member, "Direction")) {
    if (put) direction = args.back().ToLong();
    return put ? Variant() : Variant(direction);
  }
  if (SameText(member, "Size")) {
    if (put) size = args.back().ToLong();
    return put ? Variant() : Variant(size);
  }
  return Object::Invoke(member, kind, args);
}

std::shared_ptr<Parameter> Parameters::Item(const Variant& name_or_index) const {
  if (name_or_index.IsString()) {
    std::string key = name_or_index.ToString();
    for (const auto& p : items_)
      if (SameText(p->name, key)) return p;
    // A name that matches nothing raises 3265; numbers are zero-based ordinals.
    RaiseNotFound("ADODB.Parameters");
  }
  int32_t index = name_or_index.ToLong();
  if (index < 0 || index >= Count()) RaiseNotFound("ADODB.Parameters");
  return items_[index];
}

void Parameters::Delete(const Variant& name_or_index) {
  // Item raises 3265 before anything is erased, so find always locates the parameter.
  auto p = Item(name_or_index);
  items_.erase(std::find(items_.begin(), items_.end(), p));
}

Variant Parameters::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  if (name.empty() || SameText(name, "Item")) {
    CheckArgCount(args, 1, 1, "ADODB.Parameters");
    return Variant(std::static_pointer_cast<Object>(Item(args[0])));
  }
  if (SameText(name, "Append")) {
    CheckArgCount(args, 1, 1, "ADODB.Parameters");
    // A non-object raises 424 in ToObject; Nothing or an object of another class raises 3001.
    auto p = std::dynamic_pointer_cast<Parameter>(args[0].ToObject());
    if (!p) Raise(kErrBadArguments, "ADODB.Parameters", "The object is not a Parameter.");
    Append(p);
    return Variant();
  }
  if (SameText(name, "Delete")) {
    CheckArgCount(args, 1, 1, "ADODB.Parameters");
    Delete(args[0]);
    return Variant();
  }
  if (SameText(name, "Count")) return Variant(Count());
  // Refresh is accepted and changes nothing.
  if (SameText(name, "Refresh")) return Variant();
  return Object::Invoke(name, kind, args);
}

std::shared_ptr<Command> Command::Create() { return std::make_shared<Command>(); }

// Follows the same rules as Recordset::SetActiveConnection: Nothing or a non-Connection detaches,
// text opens a new connection, anything else detaches.
void Command::SetActiveConnection(const Variant& connection) {
  if (connection.IsObject()) {
    connection_ = ConnectionFrom(connection);
  } else if (connection.IsString()) {
    auto conn = Connection::Create();
    conn->Open(connection.ToString());
    connection_ = conn;
  } else {
    connection_.reset();
  }
}

std::shared_ptr<Parameter> Command::CreateParameter(const std::string& name, int32_t type,
                                                    int32_t direction, int32_t size,
                                                    const Variant& value) {
  auto p = std::make_shared<Parameter>();
  p->name = name;
  p->type = type;
  p->direction = direction;
  p->size = size;
  // An omitted value is stored as Empty, which CoerceParameter later binds as Null.
  p->value = value.IsMissing() ? Variant() : value;
  return p;
}

std::shared_ptr<Recordset> Command::Execute(int32_t* records_affected, int32_t) {
  // A missing or closed connection raises 3709 before any parameter is read.
  if (!connection_ || connection_->State() != kStateOpen) {
    Raise(kErrConnectionInvalid, "ADODB.Command",
          "The connection cannot be used to perform this operation. It is either closed or "
          "invalid in this context.");
  }
  Session* session = connection_->GetSession();
  BatchResult result;
  // For a stored procedure every parameter is passed in collection order, return value included;
  // output and return-value slots go in as Null.
  if (command_type == kCmdStoredProc) {
    std::vector<ProcArgument> args;
    for (const auto& p : parameters_->Items()) {
      ProcArgument arg;
      arg.name = p->name;
      arg.type = p->type;
      arg.direction = p->direction;
      arg.size = p->size;
      arg.value = p->direction == kParamReturnValue || p->direction == kParamOutput
                      ? Variant::Null()
                      : CoerceParameter(p->value, p->type, p->size);
      args.push_back(std::move(arg));
    }
    result = session->CallProcedure(command_text, args);
    // args holds one entry per parameter in the same order, so index i maps a result back to its
    // Parameter; only non-input parameters take the returned value.
    for (size_t i = 0; i < args.size(); ++i) {
      auto& p = parameters_->Items()[i];
      if (p->direction != kParamInput) p->value = args[i].value;
    }
  } else {
    // For command text, parameters become positional markers in collection order, skipping return
    // values; output parameters are still sent with their current value.
    std::vector<Variant> markers;
    for (const auto& p : parameters_->Items()) {
      if (p->direction == kParamReturnValue) continue;
      markers.push_back(CoerceParameter(p->value, p->type, p->size));
    }
    result = session->Execute(command_text, markers);
  }
  if (records_affected) *records_affected = static_cast<int32_t>(result.records_affected);
  auto rs = Recordset::Create();
  if (result.first) {
    rs->Load(std::move(result.first->columns), std::move(result.first->rows));
    // The returned rowset keeps this command's connection as its ActiveConnection.
    rs->SetActiveConnection(Variant(std::static_pointer_cast<Object>(connection_)));
  }
  return rs;
}

Variant Command::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  bool put = kind == CallKind::kPut;
  if (SameText(name, "ActiveConnection")) {
    if (put) {
      SetActiveConnection(args.back());
      return Variant();
    }
    return connection_ ? Variant(std::static_pointer_cast<Object>(connection_))
                       : Variant::Nothing();
  }
  if (SameText(name, "CommandType")) {
    if (put) command_type = args.back().ToLong();
    return put ? Variant() : Variant(command_type);
  }
  if (SameText(name, "CommandText")) {
    if (put) command_text = args.back().ToString();
    return put ? Variant() : Variant(command_text);
  }
  if (SameText(name, "CommandTimeout")) {
    if (put) command_timeout = args.back().ToLong();
    return put ? Variant() : Variant(command_timeout);
  }
  if (SameText(name, "CreateParameter")) {
    auto text = [&](size_t i) { return HasArg(args, i) ? args[i].ToString() : std::string(); };
    auto num = [&](size_t i, int32_t d) { return HasArg(args, i) ? args[i].ToLong() : d; };
    // Omitted arguments default to an empty name, type kAdEmpty, direction input, size 0 (no
    // truncation) and an Empty value.
    return Variant(std::static_pointer_cast<Object>(
        CreateParameter(text(0), num(1, kAdEmpty), num(2, kParamInput), num(3, 0),
                        HasArg(args, 4) ? args[4] : Variant())));
  }
  if (SameText(name, "Parameters")) {
    if (args.empty()) return Variant(std::static_pointer_cast<Object>(parameters_));
    return Variant(std::static_pointer_cast<Object>(parameters_->Item(args[0])));
  }
  if (SameText(name, "Execute")) {
    int32_t affected = 0;
    // The first argument is RecordsAffected, written back when supplied and not omitted; the
    // second argument is not read.
    auto rs = Execute(&affected, HasArg(args, 2) ? args[2].ToLong() : -1);
    if (!args.empty() && !args[0].IsMissing()) args[0] = Variant(affected);
    return Variant(std::static_pointer_cast<Object>(rs));
  }
  return Object::Invoke(name, kind, args);
}

namespace {
// The ADO objects answer to their usual ProgIDs too.
struct AdoRegistrations {
  // Runs while static objects are constructed at load, so the three ProgIDs are registered before
  // any code can create them by name.
  AdoRegistrations() {
    auto& r = Registry::Instance();
    r.Register("ADODB.Connection", [] { return ObjectPtr(Connection::Create()); });
    r.Register("ADODB.Recordset", [] { return ObjectPtr(Recordset::Create()); });
    r.Register("ADODB.Command", [] { return ObjectPtr(Command::Create()); });
  }
} const kAdoRegistrations;
}  // namespace

}  // namespace rt::data
