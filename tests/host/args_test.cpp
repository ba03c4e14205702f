#include "app/args.h"
#include "command_harness.h"

#include <gtest/gtest.h>

#include <sstream>

namespace veloro::app {
namespace {

struct DecodeCase {
  const char* name;
  const char* args;
  const char* expected;  // decoded value as text, or "!" + the start of the error
};

template <class T>
std::string decode(const char* command, const char* key, const char* args) {
  const auto json = nlohmann::json::parse(args);
  try {
    if constexpr (std::is_same_v<T, std::vector<InteractiveRect>>) {
      std::ostringstream out;
      out << std::fixed;
      for (const auto& r : Args(command, json).get<T>(key)) out << "(" << r.x << " " << r.y << " " << r.w << " " << r.h << ")";
      return out.str();
    } else if constexpr (std::is_same_v<T, std::string>) {
      return Args(command, json).get<T>(key);
    } else {
      return nlohmann::json(Args(command, json).get<T>(key)).dump();
    }
  } catch (const ArgumentError& e) {
    return std::string("!") + e.what();
  }
}

TEST(Args, BooleansAreJsonBooleansOnly) {
  EXPECT_EQ(decode<bool>("set_pointer_lock", "locked", R"({"locked": true})"), "true");
  EXPECT_EQ(decode<bool>("set_pointer_lock", "locked", R"({"locked": "true"})"),
            "!comando 'set_pointer_lock': argumento \"locked\" inválido: esperado booleano, recebido texto");
  EXPECT_EQ(decode<bool>("set_pointer_lock", "locked", R"({"locked": 1})"),
            "!comando 'set_pointer_lock': argumento \"locked\" inválido: esperado booleano, recebido número");
  EXPECT_EQ(decode<bool>("set_pointer_lock", "locked", R"({"other": true})"),
            "!comando 'set_pointer_lock': falta o argumento \"locked\"");
}

TEST(Args, StringsAreJsonStringsOnlyAndExtraKeysAreIgnored) {
  EXPECT_EQ(decode<std::string>("open_group_window", "grupoId", R"({"grupoId": "g1", "extra": [1]})"), "g1");
  EXPECT_EQ(decode<std::string>("open_group_window", "grupoId", R"({"grupoId": 42})"),
            "!comando 'open_group_window': argumento \"grupoId\" inválido: esperado texto, recebido número");
}

TEST(Args, RegionsComeAsObjectsOrArraysWithIntegersForFloats) {
  using Rects = std::vector<InteractiveRect>;
  const DecodeCase cases[] = {
      {"objects", R"({"rects": [{"x": 1.5, "y": 2, "w": 3, "h": 4, "z": 9}]})", "(1.500000 2.000000 3.000000 4.000000)"},
      {"arrays", R"({"rects": [[10, 20, 30, 40], {"x": -1, "y": 0, "w": 0.25, "h": 1e3}]})",
       "(10.000000 20.000000 30.000000 40.000000)(-1.000000 0.000000 0.250000 1000.000000)"},
      {"empty", R"({"rects": []})", ""},
      {"missing field", R"({"rects": [{"x": 1, "y": 2, "w": 3}]})",
       "!comando 'set_interactive_rects': falta o argumento \"rects[0].h\""},
      {"string field", R"({"rects": [[1, 2, "3", 4]]})",
       "!comando 'set_interactive_rects': argumento \"rects[0][2]\" inválido: esperado número, recebido texto"},
      {"short array", R"({"rects": [[1, 2, 3]]})",
       "!comando 'set_interactive_rects': argumento \"rects[0]\" inválido: esperado lista de quatro números [x, y, "
       "w, h], recebido lista"},
      {"not a list", R"({"rects": {"x": 1}})",
       "!comando 'set_interactive_rects': argumento \"rects\" inválido: esperado lista, recebido objeto"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode<Rects>("set_interactive_rects", "rects", c.args), c.expected) << c.name;
  }
}

TEST(Args, IntegersAreRefusedOutsideTheirRange) {
  EXPECT_EQ(decode<std::int16_t>("stt_local_transcribe", "s", R"({"s": -32768})"), "-32768");
  EXPECT_EQ(decode<std::int16_t>("stt_local_transcribe", "s", R"({"s": 40000})"),
            "!comando 'stt_local_transcribe': argumento \"s\" inválido: 40000 está fora do intervalo de -32768 a 32767");
  EXPECT_EQ(decode<std::uint32_t>("stt_local_transcribe", "r", R"({"r": -1})"),
            "!comando 'stt_local_transcribe': argumento \"r\" inválido: -1 está fora do intervalo de 0 a 4294967295");
  EXPECT_EQ(decode<std::uint32_t>("stt_local_transcribe", "r", R"({"r": 1.5})"),
            "!comando 'stt_local_transcribe': argumento \"r\" inválido: esperado número inteiro, recebido número");
}

TEST(Dispatch, UnknownCommandsAndArgumentsThatAreNotAnObjectAreRefused) {
  testing::CommandHarness h;
  const auto unknown = h.call("no_such_command");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "comando desconhecido: 'no_such_command'");
  const auto not_object = h.call("set_stealth", "[true]");
  ASSERT_FALSE(not_object.ok());
  EXPECT_EQ(not_object.error(), "comando 'set_stealth': os argumentos devem ser um objeto JSON");
}

TEST(Dispatch, AnArgumentErrorStopsTheBodyBeforeItActs) {
  testing::CommandHarness h;
  const auto refused = h.call("set_stealth", R"({"enabled": "true"})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "comando 'set_stealth': argumento \"enabled\" inválido: esperado booleano, recebido texto");
  EXPECT_TRUE(h.platform.exclusion_calls.empty());
  EXPECT_FALSE(h.states.stealth.current());
}

}  // namespace
}  // namespace veloro::app
