#include "api/api.h"

#include <gtest/gtest.h>

namespace tvx::api {
namespace {

TEST(Api, AnswersAndFailuresAreRecords) {
  struct Case {
    const char* name;
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"programNumber", R"({"value":-0.5,"unit":"inch"})", R"({"ok":true,"text":"-.5"})"},
      {"programNumber", R"({"value":2})", R"({"ok":true,"text":"2."})"},
      {"programNumber", R"({"value":1.23456,"unit":"mm"})", R"({"ok":true,"text":"1.235"})"},
      {"programNumber", R"({"value":"2"})", R"({"err":"'value' must be a number","ok":false})"},
      {"programNumber", R"({"value":2,"unit":"cm"})",
       R"({"err":"'unit' must be inch or mm, not cm","ok":false})"},
      {"programNumber", R"(not json)", R"({"err":"arguments are not JSON","ok":false})"},
      {"noSuchThing", "{}", R"({"err":"unknown method: noSuchThing","ok":false})"},
      {"formulaEval", R"({"book":{"sheets":[{"name":"S","cells":{"B1":6}}]},"sheet":"s","expr":"=B1/4"})",
       R"({"ok":true,"text":"1.5","type":"number","value":1.5})"},
      {"formulaProgram", R"({"book":{"sheets":[]},"sheet":"S"})",
       R"({"err":"the book has no sheet S","ok":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(callText(c.name, c.args), c.answer) << c.name << " " << c.args;
}

TEST(Api, VersionMatchesTheBuild) { EXPECT_EQ(call("version", Json::object())["version"], buildVersion()); }

}  // namespace
}  // namespace tvx::api
