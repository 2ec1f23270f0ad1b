// recount: the count line written anew, every other byte kept.
#include "orden.h"

namespace {

// Adds nothing to Carpeta. The command is run in `carpeta`, so the bare "m.txt" it is given and
// the test's en("m.txt") are the same file.
class Recount : public Carpeta {};

// Each case goes through recount twice, first with -o into another file and then in place, and
// both must give the same bytes. A NUL ends a line as an LF does: "12\0" "34\nabc\n" holds two LFs
// but counts as 3 rows.
TEST_F(Recount, RecountWritesTheCountAndKeepsEveryOtherByte) {
  const struct {
    const char* que;
    // std::string with an explicit length, since some cases hold a NUL that would cut a C string
    // short. Their literals are split after "\0" because digits right behind it would be read as
    // part of the octal escape.
    std::string antes, despues;
  } casos[] = {
      {"a count too high", "5\n111111\n222222\n", "2\n111111\n222222\n"},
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
    // Fatal, because otro.txt is not removed between cases: after a failed run the next check
    // could read the output of the case before.
    ASSERT_EQ(mapa({"recount", "m.txt", "-o", "otro.txt"}, carpeta).estado, 0);
    EXPECT_EQ(leer(en("otro.txt")), caso.despues);
    // Has to come before the run without -o, which writes over m.txt.
    EXPECT_EQ(leer(en("m.txt")), caso.antes);
    const Salida s = mapa({"recount", "m.txt"}, carpeta);
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(leer(en("m.txt")), caso.despues);
  }
}

// A first line that is no count line is the user's, and stays unless
// --force says it goes; a conflict's marker there stays even so, and the
// refusal writes nothing. Markers among the rows are rows.
TEST_F(Recount, AFirstLineThatIsNoCountIsKeptUnlessForced) {
  const std::string noCuenta = "its first line is no count line, and the count would be written over it; --force writes "
                               "it there all the same";
  const std::string marcador = "its first line is a conflict's marker, which the count would replace; resolve the conflict first";
  const struct {
    const char* que;
    std::string antes;
    std::string motivo;       // without --force
    // "" cannot be mistaken for a written map, which holds at least its count line: even an empty
    // file becomes "0\n".
    std::string conFuerza;    // what --force writes, or "" for refused even so
  } casos[] = {
      {"no number", "x\n111111\n", noCuenta, "1\n111111\n"},
      {"a title", "Titulo: Nivel 3\n111111\n222222\n", noCuenta, "2\n111111\n222222\n"},
      {"digits and a blank", "12 \n111111\n", noCuenta, "1\n111111\n"},
      {"a line of CR LF that is no number", "n\r\n111111\r\n", noCuenta, "1\r\n111111\r\n"},
      {"a whole-file conflict", "<<<<<<< ours\n111111\n=======\n222222\n>>>>>>> theirs\n", marcador, ""},
      {"a marker of size 1", "< ours\n111111\n", marcador, ""},
      {"a marker of size 20", std::string(20, '=') + "\n111111\n", marcador, ""},
      {"a base marker, alone", "|||||||\n111111\n", marcador, ""},
      {"theirs's marker", ">>>>>>> theirs\n", marcador, ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("m.txt"), caso.antes);
    const Salida s = mapa({"recount", "m.txt"}, carpeta);
    EXPECT_EQ(s.estado, 2);
    EXPECT_EQ(s.err, "quindrel-map: m.txt: " + caso.motivo + "\n");
    EXPECT_EQ(mapa({"recount", "m.txt", "-o", "otro.txt"}, carpeta).estado, 2);
    EXPECT_FALSE(fs::exists(en("otro.txt")));
    // Checked before the --force run, which may rewrite the file.
    EXPECT_EQ(leer(en("m.txt")), caso.antes);
    const Salida forzada = mapa({"recount", "--force", "m.txt"}, carpeta);
    EXPECT_EQ(forzada.estado, caso.conFuerza.empty() ? 2 : 0) << forzada.err;
    EXPECT_EQ(leer(en("m.txt")), caso.conFuerza.empty() ? caso.antes : caso.conFuerza);
  }
  // Not markers: a count, and a row like a marker's that follows it.
  escribir(en("m.txt"), "9\n=x\n<<<<<<< ours\n");
  // The 9 is a count, so it is replaced without --force; the two lines after it are both rows,
  // hence 2.
  EXPECT_EQ(mapa({"recount", "m.txt"}, carpeta).estado, 0);
  EXPECT_EQ(leer(en("m.txt")), "2\n=x\n<<<<<<< ours\n");
  escribir(en("m.txt"), "<x\n111111\n");
  // Unlike "< ours" above, "<x" has text right after its sign, so it is refused as no count line
  // and not as a marker.
  EXPECT_EQ(mapa({"recount", "m.txt"}, carpeta).err, "quindrel-map: m.txt: " + noCuenta + "\n");
}

}  // namespace
