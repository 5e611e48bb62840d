/*
 * Looks up the texts of error reports in the tables CB_BmErrCode and CB_BmErrItem and raises the
 * toolkit's ComErrors from them. RaiseFieldError calls GetErrCodeText, then GetErrItemText; both
 * go through ReadDescriptive, which opens one connection per query. It then appends the refused
 * value's text. Nothing is kept between calls, so each report costs two round trips to the
 * database.
 */
#include "src/toolkit/err_info.h"

#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "src/context/local_text.h"
#include "src/toolkit/toolkit_context.h"

namespace r7m {
namespace {

// Runs `sql` on a connection of its own and gives FDescriptive of the first row,
// or `fallback` localised when there is none.
std::string ReadDescriptive(cDataSource& data_source, const std::string& sql,
                            const char* fallback) {
  // The connection is closed on both paths. The catch closes it before rethrowing, so a failing
  // Open or FieldValue does not leave it open.
  std::shared_ptr<rt::data::Connection> connection = data_source.Connection();
  std::string text;
  bool found = false;
  try {
    auto recordset = rt::data::Recordset::Create();
    recordset->SetCursorLocation(rt::data::kUseClient);
    recordset->Open(sql, rt::Variant(rt::ObjectPtr(connection)));
    if (!recordset->IsEOF()) {
      text = recordset->FieldValue(rt::Variant("FDescriptive")).ToString();
      found = true;
    }
    recordset->Close();
  } catch (...) {
    connection->Close();
    throw;
  }
  connection->Close();
  if (found) return text;
  return GetLocalText(fallback, toolkit::ContextOf(data_source).LanguageID());
}

}  // namespace

std::string GetErrCodeText(cDataSource& data_source, int32_t code) {
  const std::string language = toolkit::ContextOf(data_source).LanguageID();
  std::string sql;
  if (language == "cht") {
    sql = "SELECT FDescriptive_CHT as FDescriptive FROM CB_BmErrCode WHERE FCode =";
  } else if (language == "en") {
    sql = "SELECT FDescriptive_EN as FDescriptive FROM CB_BmErrCode WHERE FCode =";
  } else {
    // "chs", and every language the table has no column for: the built-in texts of
    // the suite are simplified Chinese, so that is what a stranger gets.
    sql = "SELECT FDescriptive FROM CB_BmErrCode WHERE FCode =";
  }
  // The code is appended as plain decimal digits. For example, language "en" and code 10005 give
  // "SELECT FDescriptive_EN as FDescriptive FROM CB_BmErrCode WHERE FCode =10005".
  sql += std::to_string(code);
  return ReadDescriptive(data_source, sql, "未知错误类型");
}

std::string GetErrItemText(cDataSource& data_source, int32_t item) {
  return ReadDescriptive(
      data_source, "SELECT FDescriptive FROM CB_BmErrItem WHERE FItem =" + std::to_string(item),
      "未知错误项目");
}

std::string ReportValueText(const rt::Variant& value) {
  // Null, Empty and Missing are tested first. A byte array is copied byte for byte without any
  // decoding. Objects and arrays give "" before ToString is tried, and a conversion that raises
  // also yields "".
  if (value.IsNull() || value.IsEmpty() || value.IsMissing()) return "";
  if (value.IsBytes()) {
    const rt::ByteArray& bytes = value.Bytes();
    return std::string(bytes.begin(), bytes.end());
  }
  if (value.IsObject() || value.IsArray()) return "";
  try {
    return value.ToString();
  } catch (const rt::ComError&) {
    return "";
  }
}

void RaiseFieldError(cDataSource& data_source, int32_t code, const std::string& err_item,
                     std::string_view separator, const rt::Variant& value) {
  std::string source = GetErrCodeText(data_source, code);
  // err_item is decimal text, turned into a number through a Variant. With separator " = '" and
  // value 12, the help file becomes the item's text followed by " = '12'".
  std::string help_file = GetErrItemText(data_source, rt::Variant(err_item).ToLong());
  if (!separator.empty()) {
    help_file.append(separator);
    help_file += ReportValueText(value);
    help_file += "'";
  }
  throw rt::ComError(code, std::move(source), err_item, std::move(help_file));
}

void RaiseRecordError(cDataSource& data_source, int32_t code) {
  // The description is empty and no help file is passed.
  throw rt::ComError(code, GetErrCodeText(data_source, code), "");
}

}  // namespace r7m
