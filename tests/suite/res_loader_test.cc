// The resource loader as GetLocalText drives it: created by ProgID, base name and
// language set as properties, texts asked for with LoadString.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/com/registry.h"
#include "suite/components/suite_errors.h"

namespace {

// Every built-in text the library localises.
const char* const kBuiltInTexts[] = {
    "账套内存在非计划价的物料，不符合标准成本体系应用要求，不能应用标准成本体系。建议结转新账套之后"
    "启用标准成本体系，或使用原有实际成本体系。",
    "账套内存货核算参数“外购入库生成暂估冲回凭证”已选择，不符合标准成本体系应用要求，不能应用标准成"
    "本体系。建议结转新账套之后启用标准成本体系，或使用原有实际成本体系。",
    "账套内当期已有生成凭证的单据，不符合标准成本体系应用要求，不能应用标准成本体系。建议结转新账套"
    "之后启用标准成本体系，或使用原有实际成本体系。",
    "仓存模块存在初始化余额，不能启用标准成本体系。",
    "仓存模块存在库存单据，不能启用标准成本体系。",
    "标准成本法",
    "条件关键字不全",
    "该编码已经被使用，不能修改删除",
    "未知错误类型",
    "未知错误项目",
};

// Sets the base name and then the language, the same two properties that GetLocalText sets.
rt::ObjectPtr MakeLoader(const std::string& base, const std::string& language) {
  rt::ObjectPtr loader = rt::CreateObject("R7RESLOADER.Loader");
  rt::Put(loader, "ResFileBaseName", base);
  rt::Put(loader, "LanguageID", language);
  return loader;
}

std::string Load(const rt::ObjectPtr& loader, const std::string& key) {
  return rt::Call(loader, "LoadString", {rt::Variant(key)}).ToString();
}

// Returns 0 when the body raises nothing, so a missing error shows up as 0 against the expected
// number; exceptions other than ComError pass through.
int ErrorNumberOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const rt::ComError& e) {
    return e.Number();
  }
  return 0;
}

// A folder of catalogues of its own, pointed at by R7M_RESOURCE_DIR while a test runs.
class ResourceDirTest : public testing::Test {
 protected:
  // The folder name carries the process id and the test's name, so separate runs and separate
  // tests never share catalogue files; setenv with 1 replaces any value already set.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("r7m_res_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ::setenv("R7M_RESOURCE_DIR", dir_.c_str(), 1);
  }
  // Clears the variable and removes the folder together with every catalogue written into it.
  void TearDown() override {
    ::unsetenv("R7M_RESOURCE_DIR");
    std::filesystem::remove_all(dir_);
  }
  // Binary mode writes the text byte for byte, with no line-end translation.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
};

TEST(ResLoaderTest, TranslatesEveryBuiltInTextInChtAndEn) {
  // Every built-in text must come back changed and non-empty, so both catalogues must cover the
  // whole list.
  for (const char* language : {"cht", "en"}) {
    rt::ObjectPtr loader = MakeLoader("VqCost", language);
    for (const char* key : kBuiltInTexts) {
      std::string text = Load(loader, key);
      EXPECT_NE(text, key) << language << " lacks " << key;
      EXPECT_FALSE(text.empty()) << language << " " << key;
    }
  }
}

TEST(ResLoaderTest, GivesTheCataloguesTexts) {
  struct Case {
    const char* language;
    const char* key;
    const char* expected;
  };
  // Language names match without regard to letter case, as "CHT" and "En" show.
  const Case cases[] = {
      {"cht", "标准成本法", "標準成本法"},
      {"cht", "仓存模块存在库存单据，不能启用标准成本体系。",
       "倉存模塊存在庫存單據，不能啟用標準成本體系。"},
      {"CHT", "未知错误类型", "未知錯誤類型"},
      {"en", "标准成本法", "Standard cost method"},
      {"en", "未知错误项目", "Unknown error item"},
      {"En", "条件关键字不全", "The condition does not give every key field"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load(MakeLoader("VqCost", c.language), c.key), c.expected) << c.language;
  }
}

// A key the catalogue lacks comes back unchanged, and so does the empty key.
TEST(ResLoaderTest, KeyWithoutTranslationGivesTheKey) {
  EXPECT_EQ(Load(MakeLoader("VqCost", "cht"), "没有这个文本"), "没有这个文本");
  EXPECT_EQ(Load(MakeLoader("VqCost", "en"), ""), "");
  // The keys' own language needs no catalogue at all.
  for (const char* language : {"chs", "CHS"}) {
    EXPECT_EQ(Load(MakeLoader("NoSuchFile", language), "标准成本法"), "标准成本法");
  }
}

TEST(ResLoaderTest, PropertiesReadBackAndBadNamesAreRefused) {
  rt::ObjectPtr loader = MakeLoader("VqCost", "en");
  EXPECT_EQ(rt::Get(loader, "ResFileBaseName").ToString(), "VqCost");
  EXPECT_EQ(rt::Get(loader, "languageid").ToString(), "en");
  // A base name that holds a path separator or "..", or that is empty, is refused.
  for (const char* bad : {"../VqCost", "a/b", "", ".."}) {
    EXPECT_EQ(ErrorNumberOf([&] { rt::Put(loader, "ResFileBaseName", bad); }),
              rt::kErrInvalidProcCall)
        << bad;
  }
  // A language name that would step out of the folder is refused in the same way.
  EXPECT_EQ(ErrorNumberOf([&] { rt::Put(loader, "LanguageID", "en/../x"); }),
            rt::kErrInvalidProcCall);
  // A refused name leaves the loader as it was.
  EXPECT_EQ(Load(loader, "标准成本法"), "Standard cost method");
}

TEST(ResLoaderTest, MissingCatalogueOrBaseNameRaises) {
  // A language with no catalogue file raises kErrNoCatalogue, while a loader with no base name set
  // raises an invalid procedure call.
  EXPECT_EQ(ErrorNumberOf([] { Load(MakeLoader("VqCost", "fr"), "标准成本法"); }),
            suite::kErrNoCatalogue);
  rt::ObjectPtr no_base = rt::CreateObject("R7RESLOADER.Loader");
  rt::Put(no_base, "LanguageID", "en");
  EXPECT_EQ(ErrorNumberOf([&] { Load(no_base, "标准成本法"); }), rt::kErrInvalidProcCall);
}

TEST_F(ResourceDirTest, UnloadRereadsAndSwitchingLanguageSwitchesCatalogue) {
  Write("Demo.en.po", "msgid \"甲\"\nmsgstr \"first\"\n");
  Write("Demo.cht.po", "msgid \"甲\"\nmsgstr \"甲一\"\n");
  rt::ObjectPtr loader = MakeLoader("Demo", "en");
  EXPECT_EQ(Load(loader, "甲"), "first");
  Write("Demo.en.po", "msgid \"甲\"\nmsgstr \"second\"\n");
  EXPECT_EQ(Load(loader, "甲"), "first");  // the catalogue stays loaded
  // Unload drops the loaded catalogue, so the next LoadString reads the rewritten file.
  rt::Call(loader, "Unload");
  EXPECT_EQ(Load(loader, "甲"), "second");
  // Changing the language makes the next LoadString read that language's file.
  rt::Put(loader, "LanguageID", "cht");
  EXPECT_EQ(Load(loader, "甲"), "甲一");
}

TEST_F(ResourceDirTest, MalformedCatalogueRaisesWithItsLine) {
  // The fourth line opens a string that never closes, and the error's description must name that
  // line.
  Write("Bad.en.po", "msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"c\nmsgstr \"d\"\n");
  try {
    Load(MakeLoader("Bad", "en"), "a");
    FAIL() << "no error";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall);
    EXPECT_NE(e.Description().find("line 4"), std::string::npos) << e.Description();
  }
}

}  // namespace
