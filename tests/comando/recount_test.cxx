// recount: the count line written anew, every other byte kept.
#include "orden.h"

namespace {

class Recount : public Carpeta {};

TEST_F(Recount, RecountWritesTheCountAndKeepsEveryOtherByte) {
  const struct {
    const char* que;
    std::string antes, despues;
  } casos[] = {
      {"a count too high", "5\n111111\n222222\n", "2\n111111\n222222\n"},
      {"no number", "x\n111111\n", "1\n111111\n"},
      {"an empty file", "", "0\n"},
      {"CR LF kept", "9\r\n111111\r\n", "1\r\n111111\r\n"},
      {"bytes after 0x1A kept", "0\n111111\n\x1a" "tail", "1\n111111\n\x1a" "tail"},
      {"rows the editor reads otherwise, kept as they are", std::string("0\n12\0" "34\nabc\n", 12),
       std::string("3\n12\0" "34\nabc\n", 12)},
      {"a conflict left", "1\n<<<<<<< ours\n111111\n=======\n222222\n>>>>>>> theirs\n",
       "5\n<<<<<<< ours\n111111\n=======\n222222\n>>>>>>> theirs\n"},
      {"a count line ended by NUL, kept", std::string("9\0" "111111\n", 9), std::string("1\0" "111111\n", 9)},
      {"a count line of many digits ended by CR LF", "123456789\r\n111111\n", "1\r\n111111\n"},
      {"a count line that is the whole file gets an LF", "7", "0\n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("m.txt"), caso.antes);
    ASSERT_EQ(mapa({"recount", "m.txt", "-o", "otro.txt"}, carpeta).estado, 0);
    EXPECT_EQ(leer(en("otro.txt")), caso.despues);
    EXPECT_EQ(leer(en("m.txt")), caso.antes);
    const Salida s = mapa({"recount", "m.txt"}, carpeta);
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(leer(en("m.txt")), caso.despues);
  }
}

}  // namespace
