// rows: what the editor reads from a map file, one row a line.
#include "orden.h"

namespace {

class Rows : public Carpeta {};

TEST_F(Rows, RowsPrintsWhatTheEditorReadsWhateverItHolds) {
  const struct {
    const char* que;
    // Both are std::string because a const char* would end at the NUL. That case passes its
    // length, 8, and splits the literal so that \0 and 34 aren't read as the single octal escape
    // \034. The count doesn't limit the rows: 9 still gives two. A row holds at most 1023 bytes,
    // so 1030 sevens come out as 1023 and then 7.
    std::string mapa, filas;
  } casos[] = {
      {"a map", "2\n111111\n222222\n", "111111\n222222\n"},
      {"CR LF", "1\r\n111111\r\n", "111111\n"},
      {"a NUL cuts a row", std::string("9\n12\0" "34\n", 8), "12\n34\n"},
      {"no last line end", "2\n111111\n222222", "111111\n"},
      {"a long line", "1\n" + std::string(1030, '7') + "\n", std::string(1023, '7') + "\n7777777\n"},
      {"an empty file", "", ""},
      {"no count line: no map, shown as it is", "Nivel\n111111\nfin", "Nivel\n111111\nfin"},
      {"a count never ended: no map", "12", "12"},
      {"a count line of the longest a line holds", std::string(1022, '0') + "1\n111111\n", "111111\n"},
  };
  for (const auto& caso : casos) {
    // Names the case in a failure message, since all cases share the expectations below.
    SCOPED_TRACE(caso.que);
    escribir(en("m.txt"), caso.mapa);
    const Salida s = mapa({"rows", "m.txt"}, carpeta);
    EXPECT_EQ(s.estado, 0);
    EXPECT_EQ(s.out, caso.filas);
  }
  // A file that can't be found gives 2, while one that is no map still gives 0.
  EXPECT_EQ(mapa({"rows", "falta.txt"}, carpeta).estado, 2);
}

// --textconv: the rows at their row numbers, each end but an LF said
// after its row, then the count line and the line the editor drops.
TEST_F(Rows, TextconvAlsoShowsTheCountLineAndTheLineEnds) {
  const struct {
    const char* que;
    // Only the first piece of the long line is marked as cut; the second ends in a plain LF.
    std::string mapa, salida;
  } casos[] = {
      {"a map", "2\n111111\n222222\n", "111111\n222222\n# count line: 2\n"},
      {"CR LF", "1\r\n111111\r\n", "111111  # CR LF\n# count line: 1  # CR LF\n"},
      {"a NUL", std::string("9\n12\0" "34\n", 8), "12  # NUL\n34\n# count line: 9\n"},
      {"no last line end", "2\n111111\n222222", "111111\n# count line: 2\n# no row, the last line: 222222  # no line end\n"},
      {"a long line", "1\n" + std::string(1030, '7') + "\n",
       std::string(1023, '7') + "  # cut at 1023 bytes\n7777777\n# count line: 1\n"},
      {"no count line: no map, shown as it is", "Nivel\n111111\nfin", "Nivel\n111111\nfin"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("m.txt"), caso.mapa);
    const Salida s = mapa({"rows", "--textconv", "m.txt"}, carpeta);
    EXPECT_EQ(s.estado, 0);
    // Compares the whole output, so the order of the trailing lines counts too.
    EXPECT_EQ(s.out, caso.salida);
  }
}

}  // namespace
