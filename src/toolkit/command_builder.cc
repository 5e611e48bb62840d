// CommandBuilder: context, table, field descriptions, the command, and the clause
// lists and key handling that its checks and writes share.
#include "src/toolkit/command_builder.h"

#include <locale.h>
#include <wctype.h>

#include <cctype>
#include <cstdint>
#include <utility>

#include "runtime/com/error.h"
#include "src/routines/globals.h"
#include "src/routines/text_util.h"
#include "src/toolkit/builder_values.h"
#include "src/toolkit/sql_identifier.h"
#include "src/toolkit/toolkit_context.h"

namespace r7m {
namespace toolkit {

// Checks run in a fixed order: absence first, then text against text, then object, array and byte
// values, and only then a conversion.
bool SameStoredValue(const rt::Variant& stored, const rt::Variant& given) {
  const bool stored_none = stored.IsNull() || stored.IsEmpty();
  const bool given_none = given.IsNull() || given.IsEmpty();
  // Null and Empty count as no value, and an empty text does not, so Null and "" differ while Null
  // and Empty are the same.
  if (stored_none || given_none) return stored_none && given_none;
  if (stored.IsString() && given.IsString()) {
    // Only trailing spaces are dropped, not tabs or leading blanks: "ab  " and "AB" match, " ab"
    // and "ab" do not.
    auto trimmed = [](std::string text) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return UpperText(text);
    };
    return trimmed(stored.ToString()) == trimmed(given.ToString());
  }
  // Objects and arrays never match anything, not even the same object.
  if (stored.IsObject() || given.IsObject() || stored.IsArray() || given.IsArray()) return false;
  if (stored.IsBytes() || given.IsBytes()) {
    // Byte values match only byte values with the same bytes; a text never matches bytes.
    return stored.IsBytes() && given.IsBytes() && stored.Bytes() == given.Bytes();
  }
  try {
    // The given value takes the stored value's type, so a stored 12 and a given "12" match. A
    // stored text with a given number is compared after conversion by rt::Equals, not by the
    // trimmed upper-case rule above.
    return rt::Equals(stored, given.ChangeType(stored.Type()));
  } catch (const rt::ComError&) {
    return false;
  }
}

bool HasRow(const std::shared_ptr<rt::data::Recordset>& recordset) {
  // The pointer is tested before it is used, so a null recordset gives false rather than a crash.
  return recordset && recordset->State() == rt::data::kStateOpen && !recordset->IsEOF();
}

// Encodes one code point in one to four UTF-8 bytes; for example 0xE9 becomes 0xC3 0xA9.
static void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string UpperText(const std::string& text) {
  // The C library's Unicode case mapping (the C.UTF-8 locale, whatever the process's
  // own locale is), so "ａ" matches "Ａ" and "é" matches "É" as they do for the
  // database's case-insensitive comparison. Bytes that are not UTF-8 stay as they are.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A byte from 0x80 to 0xBF cannot start a character and gets width 0, which marks it invalid.
    const size_t width = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    uint32_t cp = width == 1   ? lead
                  : width == 2 ? lead & 0x1F
                  : width == 3 ? lead & 0x0F
                               : lead & 0x07;
    // A sequence that would run past the end is invalid, so a lone trailing lead byte is copied as
    // it stands.
    bool valid = width > 0 && i + width <= text.size();
    for (size_t k = 1; valid && k < width; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      // Each following byte must have the form 10xxxxxx; its low six bits are shifted into the
      // code point.
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Only the first byte is copied, and decoding starts again at the next byte.
    if (!valid) {
      out += text[i++];
      continue;
    }
    if (width == 1) {
      // ASCII is mapped by hand and so does not depend on any locale.
      out += static_cast<char>(cp >= 'a' && cp <= 'z' ? cp - 32 : cp);
    } else {
      AppendUtf8(out, utf8 ? static_cast<uint32_t>(towupper_l(cp, utf8)) : cp);
    }
    i += width;
  }
  return out;
}

}  // namespace toolkit

namespace {

[[noreturn]] void ObjectNotSet() {
  throw rt::ComError(rt::kErrObjectNotSet, toolkit::kBuilderSource,
                     "Object variable or With block variable not set");
}

// A list that holds nothing cannot drop its trailing separator.
[[noreturn]] void EmptyList() {
  throw rt::ComError(rt::kErrInvalidProcCall, toolkit::kBuilderSource,
                     "Invalid procedure call or argument");
}

// Drops `count` characters from the end of `text`; raises 5 when it is shorter.
void DropTail(std::string& text, size_t count) {
  // The empty test also refuses an empty list when `count` is 0, as for a PairList with an empty
  // separator.
  if (text.size() < count || text.empty()) EmptyList();
  text.resize(text.size() - count);
}

}  // namespace

// The parser runs before the member is replaced, so a parse error leaves the earlier data source
// in place.
void CommandBuilder::InitClassDataEnv(const std::string& Props) {
  auto parse = std::make_shared<CParse>();
  parse->ParseString(Props);
  data_source_ = std::make_shared<cDataSource>();
  data_source_->SetParseObject(std::move(parse));
}

cDataSource& CommandBuilder::DataSource() const {
  if (!data_source_) ObjectNotSet();
  return *data_source_;
}

rt::lumo::Dictionary& CommandBuilder::RequireFields() const {
  if (!fields_) ObjectNotSet();
  return *fields_;
}

std::string CommandBuilder::Language() const {
  return toolkit::ContextOf(DataSource()).LanguageID();
}

void CommandBuilder::Create(const std::string& aTableName, const DictionaryPtr& aFields,
                            const rt::Variant& aActiveConnection) {
  // The name is written into every statement as it stands; anything but a name could
  // end the statement early and append another.
  routines::RequireTableName(aTableName, toolkit::kBuilderSource);
  table_name_ = aTableName;
  // A copy keeps later writes into Fields away from the caller's dictionary.
  if (aFields) fields_ = aFields->Copy();
  // Each call makes a new command, which drops the parameters and connection of the one before it.
  command_ = rt::data::Command::Create();
  command_->command_timeout = 0;
  command_->command_type = rt::data::kCmdText;
  if (aActiveConnection.IsMissing()) {
    // DataSource() raises when InitClassDataEnv has not run.
    active_connection_ = rt::Variant(rt::ObjectPtr(DataSource().Connection()));
  } else {
    active_connection_ = aActiveConnection;
  }
}

void CommandBuilder::DescribField(const std::string& Name, int32_t DataType, int32_t Size,
                                  bool Required, const rt::Variant& Value,
                                  const rt::Variant& Default, const std::string& Layout,
                                  int16_t Index, bool Pkey, const std::string& SourceID,
                                  int32_t ErrItem) {
  // Field and reference names are written into statements as they stand, as the
  // table's name is.
  const size_t dot = SourceID.rfind('.');
  // The reference splits at its last dot: "t_Item.FItemID" gives table t_Item and column FItemID.
  // Without a dot, Name is checked as a table name and as a column name.
  const std::pair<std::string, toolkit::SqlNameKind> names[] = {
      {Name, toolkit::SqlNameKind::kColumn},
      {dot == std::string::npos ? Name : SourceID.substr(0, dot), toolkit::SqlNameKind::kTable},
      {dot == std::string::npos ? Name : SourceID.substr(dot + 1), toolkit::SqlNameKind::kColumn}};
  // All names are checked before anything changes, so a refused name leaves the description table
  // as it was.
  for (const auto& [name, kind] : names) {
    if (!toolkit::IsSqlName(name, kind)) {
      throw rt::ComError(rt::kErrInvalidProcCall, toolkit::kBuilderSource,
                         "DescribField: the name is not a SQL name: " + name);
    }
  }
  ++field_count_;
  // The vector grows to the new capacity, so entries past field_count_ exist but hold defaults.
  if (field_count_ > field_capacity_) {
    globals::GrowCapacity(field_count_, &field_capacity_);
    field_descs_.resize(static_cast<size_t>(field_capacity_));
  }
  FieldDesc& field = field_descs_[static_cast<size_t>(field_count_ - 1)];
  field.name = Name;
  field.data_type = DataType;
  field.size = Size;
  field.required = Required;
  field.default_value = Default.IsMissing() ? rt::Variant() : Default;

  // The catalogue receives precision and scale by reference; neither is kept after the call.
  int32_t precision = Size;
  int32_t scale = 0;
  field.actual_type =
      DataSource().GetActualType(DataType, precision, scale, field.actual_size, field.bind_type);

  field.layout = Layout;
  field.index = Index;
  field.pkey = Pkey;
  field.source_id = SourceID;
  field.err_item = ErrItem;
  // The value is stored only after the description is complete; a null Fields raises here.
  if (!Value.IsMissing()) RequireFields().SetValue(Name, Value);
}

const FieldDesc& CommandBuilder::FieldAt(int32_t position) const {
  // Positions count from 1, so position 1 is field_descs_[0].
  if (position < 1 || position > field_count_) {
    throw rt::ComError(rt::kErrSubscript, toolkit::kBuilderSource, "Subscript out of range");
  }
  return field_descs_[static_cast<size_t>(position - 1)];
}

void CommandBuilder::FindField(const std::string& name, FieldDesc& desc) const {
  for (int32_t i = 0; i < field_count_; ++i) {
    if (rt::SameText(field_descs_[i].name, name)) {
      desc = field_descs_[i];
      return;
    }
  }
}

// The presence of a name is enough, so a field set to Null also marks Fields as changed.
bool CommandBuilder::IsFieldsDirty() const {
  for (int32_t i = 0; i < field_count_; ++i) {
    if (RequireFields().Lookup(field_descs_[i].name)) return true;
  }
  return false;
}

int32_t CommandBuilder::CommandTimeout() const {
  if (!command_) ObjectNotSet();
  return command_->command_timeout;
}

void CommandBuilder::SetCommandTimeout(int32_t NewVal) {
  if (!command_) ObjectNotSet();
  command_->command_timeout = NewVal;
}

// Builds a command when Create has not, and clears the parameters, so each statement binds only
// the values its own lists add.
void CommandBuilder::PrepareCommand() {
  if (!command_) {
    command_ = rt::data::Command::Create();
    command_->command_timeout = 0;
    command_->command_type = rt::data::kCmdText;
    active_connection_ = rt::Variant(rt::ObjectPtr(DataSource().Connection()));
  }
  if (!command_->ActiveConnection()) command_->SetActiveConnection(active_connection_);
  globals::ClearParameters(*command_);
}

// Parameters bind in the order they are appended, which is the order of the "?" marks in the text.
void CommandBuilder::AppendParameter(const FieldDesc& field, const rt::Variant& value, bool named) {
  command_->GetParameters().Append(command_->CreateParameter(
      named ? field.name : "", field.bind_type, rt::data::kParamInput, field.actual_size, value));
}

// Walks the descriptions in the same order as ValueList, so with values for A and C only, the text
// is "A,C" against "?,?".
std::string CommandBuilder::FieldList(const DictionaryPtr& values) const {
  if (!values) ObjectNotSet();
  std::string text;
  for (int32_t i = 0; i < field_count_; ++i) {
    const FieldDesc& field = field_descs_[i];
    if (values->Lookup(field.name)) text += field.name + ",";
  }
  // A dictionary that holds no described field raises here.
  DropTail(text, 1);
  return text;
}

std::string CommandBuilder::ValueList(const DictionaryPtr& values) {
  if (!values) ObjectNotSet();
  std::string text;
  for (int32_t i = 0; i < field_count_; ++i) {
    const FieldDesc& field = field_descs_[i];
    rt::Variant value;
    if (values->Lookup(field.name, &value)) {
      text += "?,";
      AppendParameter(field, value, true);
    }
  }
  DropTail(text, 1);
  return text;
}

std::string CommandBuilder::PairList(const DictionaryPtr& values, const std::string& separator) {
  if (!values) ObjectNotSet();
  std::string text;
  for (int32_t i = 0; i < field_count_; ++i) {
    const FieldDesc& field = field_descs_[i];
    rt::Variant value;
    if (values->Lookup(field.name, &value)) {
      // With separator "AND", fields A and B give " A=? AND B=? AND", and dropping three
      // characters leaves " A=? AND B=? ".
      text += " " + field.name + "=? " + separator;
      AppendParameter(field, value, true);
    }
  }
  DropTail(text, separator.size());
  return text;
}

// Returns false and leaves `filter` unchanged when any key field is absent or none is described;
// otherwise `filter` points to a new dictionary holding only the key fields.
bool CommandBuilder::KeyValues(DictionaryPtr& filter) const {
  if (!filter) ObjectNotSet();
  auto keys = std::make_shared<rt::lumo::Dictionary>();
  for (int32_t i = 0; i < field_count_; ++i) {
    const FieldDesc& field = field_descs_[i];
    if (!field.pkey) continue;
    rt::Variant value;
    if (!filter->Lookup(field.name, &value)) return false;
    keys->SetValue(field.name, value);
  }
  if (keys->Count() == 0) return false;
  filter = keys->Copy();
  return true;
}

// Each key value of the filter must match Fields under the database's comparison; a table with no
// key fields counts as unchanged.
bool CommandBuilder::KeyUnchanged(const DictionaryPtr& filter) const {
  if (!filter) ObjectNotSet();
  for (int32_t i = 0; i < field_count_; ++i) {
    const FieldDesc& field = field_descs_[i];
    if (!field.pkey) continue;
    if (!toolkit::SameStoredValue(filter->Value(field.name), RequireFields().Value(field.name))) {
      return false;
    }
  }
  return true;
}

}  // namespace r7m
