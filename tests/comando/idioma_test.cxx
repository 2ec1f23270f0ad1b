// How the command's texts take their words: a translation may put them in
// any order, and a text with more placeholders than words stays readable.
#include "comun/idioma.h"

#include <gtest/gtest.h>

namespace {

TEST(Formato, EachPlaceholderTakesItsWord) {
  const struct {
    const char* plantilla;
    std::initializer_list<std::string> partes;
    std::string dicho;
  } casos[] = {
      {"row %s has %s characters", {"3", "8"}, "row 3 has 8 characters"},
      {"%2$s: fila %1$s", {"3", "M"}, "M: fila 3"},
      {"%1$s y %1$s", {"a"}, "a y a"},
      {"100%% de %s", {"x"}, "100% de x"},
      {"words with %s: %s", {"%s", "%1$s"}, "words with %s: %1$s"},  // words are not read again
      {"%s and %s", {"one"}, "one and %s"},
      {"%3$s", {"a", "b"}, "%3$s"},
      {"%d %x %", {"a"}, "%d %x %"},
      {"", {"a"}, ""},
      {"%s", {std::string("a\0b", 3)}, std::string("a\0b", 3)},
  };
  for (const auto& caso : casos) EXPECT_EQ(formato(caso.plantilla, caso.partes), caso.dicho) << caso.plantilla;
}

}  // namespace
