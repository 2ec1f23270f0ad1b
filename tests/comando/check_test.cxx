// check: each way a map file is read otherwise than it looks, found and
// told in the form compilers use.
#include "orden.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace {

class Revision : public Carpeta {};

TEST_F(Revision, EachDefectIsFoundOnItsLine) {
  const struct {
    const char* que;
    std::string bytes;
    std::string hallazgos;  // "M" stands for the file's name
    int estado;
  } casos[] = {
      {"a sound map", mapaDe({"123456", "000000"}), "", 0},
      {"an empty file", "", "M:1: error: no count line: the file is empty [conteo]\n", 1},
      {"a count that is no number", "x\n123456\n",
       "M:1: error: the count line is no number: the editor drops it, and with it a row if it is one; "
       "quindrel-map recount writes it anew [conteo]\n", 1},
      {"a count that differs", "3\n123456\n", "M:1: error: the count line says 3 rows; the editor reads 1; quindrel-map recount writes it anew [conteo]\n", 1},
      {"a short row", "2\n12345\n123456\n", "M:2: error: row 1 has 5 characters, not 6 [fila-corta]\n", 1},
      {"a character that is no tile", "1\n12a4 6\n", "M:2:3: error: row 1, column 3: 'a' is no tile digit [no-baldosa]\n", 1},
      {"a control byte", "1\n1\x01" "3456\n", "M:2:2: error: row 1, column 2: byte 0x01 is no tile digit [no-baldosa]\n", 1},
      {"a line of 1100 bytes", "2\n" + std::string(1100, '1') + "\n",
       "M:2:1024: error: line longer than 1023 bytes: the editor reads it as several rows [linea-larga]\n", 1},
      // The longest line a map holds, and one byte more.
      {"a line of 1023 bytes", "1\n" + std::string(1023, '1') + "\n", "M:2:7: error: row 1 has 1023 characters, not 6 [fila-larga]\n", 1},
      {"a line of 1024 bytes", "2\n" + std::string(1024, '1') + "\n",
       "M:2:1024: error: line longer than 1023 bytes: the editor reads it as several rows [linea-larga]\n", 1},
      {"a NUL", std::string("2\n123\0" "456\n", 10),
       "M:2:4: error: a NUL byte ends the line: the editor reads what follows it as another row [nul]\n", 1},
      {"bytes after 0x1A", "1\n123456\n\x1a" "more", "M:3:1: warning: 4 bytes after a 0x1A byte: the editor never reads them [tras-1a]\n", 0},
      {"a 0x1A last", "1\n123456\n\x1a", "", 0},
      {"a 0x1A inside the last row", "1\n123456\n654\x1a" "321\n",
       "M:3: error: the last row has no line end: the editor drops it [sin-fin]\n"
       "M:3:4: warning: 4 bytes after a 0x1A byte: the editor never reads them [tras-1a]\n", 1},
      {"no last line end", "2\n123456\n123456",
       "M:3: error: the last row has no line end: the editor drops it [sin-fin]\n"
       "M:1: error: the count line says 2 rows; the editor reads 1; quindrel-map recount writes it anew [conteo]\n", 1},
      // Warnings alone pass, as a compiler's do.
      {"CR LF", "2\r\n123456\r\n123456\r\n", "M:1:2: warning: CR LF line ends, here and maybe further on: the editor reads them as LF [crlf]\n", 0},
      {"a count with leading zeros", "000000000000000000001\n123456\n", "", 0},
      // Counts of 19 digits, the most a number of rows is read as, and more.
      {"a count of 19 digits", "9999999999999999999\n123456\n",
       "M:1: error: the count line says 9999999999999999999 rows; the editor reads 1; quindrel-map recount writes it anew [conteo]\n", 1},
      {"a count of 20 digits", "99999999999999999999\n123456\n",
       "M:1: error: the count line says 99999999999999999999 rows; the editor reads 1; quindrel-map recount writes it anew [conteo]\n", 1},
      {"a row of one character", "1\n1\n", "M:2: error: row 1 has 1 character, not 6 [fila-corta]\n", 1},
      // What a merge leaves in a conflict, its markers of any size.
      {"conflict markers", mapaDe({"123456", "<<<<<<< ours", "111111", "|||||||", "=======", "222222", ">>>>>>> theirs"}),
       "M:3: error: an unresolved merge conflict marker [conflicto]\n"
       "M:5: error: an unresolved merge conflict marker [conflicto]\n"
       "M:6: error: an unresolved merge conflict marker [conflicto]\n"
       "M:8: error: an unresolved merge conflict marker [conflicto]\n", 1},
      {"markers of sizes 9 and 32", mapaDe({"<<<<<<<<< ours", std::string(32, '|') + " base", "=========", std::string(32, '>')}),
       "M:2: error: an unresolved merge conflict marker [conflicto]\n"
       "M:3: error: an unresolved merge conflict marker [conflicto]\n"
       "M:4: error: an unresolved merge conflict marker [conflicto]\n"
       "M:5: error: an unresolved merge conflict marker [conflicto]\n", 1},
      // A marker's character then anything but a blank is no marker.
      {"a row of '<' and a letter", mapaDe({"<<<<<<<<x"}),
       "M:2:7: error: row 1 has 9 characters, not 6 [fila-larga]\nM:2:1: error: row 1, column 1: '<' is no tile digit [no-baldosa]\n", 1},
      {"mixed marker characters", mapaDe({"<<<>>>"}), "M:2:1: error: row 1, column 1: '<' is no tile digit [no-baldosa]\n", 1},
      // Columns count characters where the row is UTF-8, bytes where not.
      {"a two-byte character before", mapaDe({"1\xC3\xB1" "3x5"}),
       "M:2:2: error: row 1, column 2: '\xC3\xB1' (bytes 0xC3 0xB1) is no tile digit [no-baldosa]\n", 1},
      {"a row the user sees as six characters", mapaDe({"12\xC3\xA9" "456"}),
       "M:2:6: error: row 1 has 6 characters and 7 bytes; a row is 6 tile digits, a byte each [fila-larga]\n"
       "M:2:3: error: row 1, column 3: '\xC3\xA9' (bytes 0xC3 0xA9) is no tile digit [no-baldosa]\n", 1},
      {"a control character in UTF-8", mapaDe({"1\xC2\x85" "2345"}),
       "M:2:6: error: row 1 has 6 characters and 7 bytes; a row is 6 tile digits, a byte each [fila-larga]\n"
       "M:2:2: error: row 1, column 2: bytes 0xC2 0x85 is no tile digit [no-baldosa]\n", 1},
      {"a row that is no UTF-8", "2\n12\xFF" "4x6\n1\xC3\xB1" "23456\n",
       "M:2:3: error: row 1, column 3: byte 0xFF is no tile digit [no-baldosa]\n"
       "M:3:6: error: row 2 has 7 characters and 8 bytes; a row is 6 tile digits, a byte each [fila-larga]\n"
       "M:3:2: error: row 2, column 2: '\xC3\xB1' (bytes 0xC3 0xB1) is no tile digit [no-baldosa]\n", 1},
      {"a NUL after a character", std::string("2\n\xC3\xB1\0" "456\n", 9),
       "M:2:2: error: a NUL byte ends the line: the editor reads what follows it as another row [nul]\n", 1},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("M"), caso.bytes);
    const Salida s = mapa({"check", "M"}, carpeta);
    EXPECT_EQ(s.out, caso.hallazgos);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.estado, caso.estado);
    // In Spanish the same lines, each with the same place, severity and
    // code around a text of its own.
    for (const Idioma& espanol : {porLanguage, porLang()}) {
      const Salida e = mapa({"check", "M"}, carpeta, espanol);
      EXPECT_EQ(e.estado, caso.estado);
      EXPECT_EQ(e.err, "");
      const std::vector<std::string> ingles = lineasDe(s.out), traducidas = lineasDe(e.out);
      ASSERT_EQ(traducidas.size(), ingles.size()) << e.out;
      for (std::size_t i = 0; i < ingles.size(); ++i) {
        const std::string& en = ingles[i];
        const std::string& es = traducidas[i];
        const std::size_t texto = en.find(": ", en.find(": ") + 2) + 2;
        const std::size_t codigo = en.rfind(" [");
        EXPECT_EQ(es.substr(0, texto), en.substr(0, texto));
        EXPECT_EQ(es.substr(es.rfind(" [")), en.substr(codigo));
        EXPECT_NE(es.substr(texto), en.substr(texto)) << "not translated";
      }
    }
  }
}

// What an interrupted save left is told on the first line with the
// command that puts the old map back or removes a partial new one, the
// paths quoted as a shell takes them back, or escaped where a quote would
// break the finding's line; standard input has no folder to look in.
TEST_F(Revision, AnInterruptedSavesLeftoversAreToldWithTheCommandsThatMendThem) {
  const struct {
    const char* que;
    std::string carpeta, mostrada, citada;  // the folder, as the text shows it, as the command has it
  } casos[] = {
      {"a plain folder", "mapas", "mapas", "mapas"},
      {"blanks and a quote", "mis mapas d'Ana", "mis mapas d'Ana", "'mis mapas d'\\''Ana"},
      {"a line end", "a\nb", "a\\x0Ab", "a\\x0Ab"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    ASSERT_EQ(mkdir(en(caso.carpeta).c_str(), 0755), 0);
    const std::string nivel = caso.carpeta + "/nivel.txt";
    escribir(en(nivel), mapaDe({"123456"}));
    struct stat datos {};
    ASSERT_EQ(stat(en(nivel).c_str(), &datos), 0);
    const std::string copia = ".quindrel-copia-" + std::to_string(datos.st_ino) + "-Ab12Cd";
    const std::string nuevo = ".quindrel-guardando-" + std::to_string(datos.st_ino) + "-Xy98Zz";
    escribir(en(caso.carpeta + "/" + copia), mapaDe({"654321"}));
    escribir(en(caso.carpeta + "/" + nuevo), "1\n65");
    const Salida s = mapa({"check", nivel}, carpeta);
    EXPECT_EQ(s.estado, 1);
    const std::string lugar = carpeta + "/" + caso.mostrada + "/";
    const bool citar = caso.citada[0] == '\'';
    const auto enOrden = [&](const std::string& archivo, bool entera) {
      const std::string dentro = (entera ? carpeta + "/" : "") + (citar ? caso.citada.substr(1) : caso.citada) + "/" + archivo;
      return citar ? "'" + dentro + "'" : dentro;
    };
    std::set<std::string> lineas;
    for (const std::string& linea : lineasDe(s.out)) lineas.insert(linea);
    const std::string nombre = caso.mostrada + "/nivel.txt";
    EXPECT_EQ(lineas, (std::set<std::string>{
                          nombre + ":1: error: an interrupted save left the old map in " + lugar + copia +
                              "; to put it back: mv -- " + enOrden(copia, true) + " " + enOrden("nivel.txt", false) +
                              " [interrumpido]",
                          nombre + ":1: warning: an interrupted save left a partial new map in " + lugar + nuevo +
                              "; the map is whole; to remove it: rm -- " + enOrden(nuevo, true) + " [interrumpido]",
                      }))
        << s.out;
  }
  const Salida entrada = correr({"sh", "-c", std::string(QUINDREL_MAPA) + " check - < mapas/nivel.txt"}, carpeta);
  EXPECT_EQ(entrada.estado, 0) << entrada.out;
  EXPECT_EQ(entrada.out, "");
}

// The codes of the manual pages' table, in both languages, are those check
// prints, every one of them.
TEST_F(Revision, EachCodeIsInTheManualsTable) {
  std::string todo = "3\n<<<<<<< ours\n12345\n1234567\n12a456\n" + std::string(1100, '1') + "\n12";
  todo += std::string("\0", 1) + "3456\n123456\r\n123456\x1a" "tail";
  escribir(en("todo"), todo);
  std::string cortas = "150\n";
  for (int i = 0; i < 150; ++i) cortas += "1\n";
  escribir(en("ocultos"), cortas);
  escribir(en(".quindrel-copia-a1b2c3"), "0\n");  // as an interrupted save of either may have left it
  std::set<std::string> impresos;
  for (const char* archivo : {"todo", "ocultos"})
    for (const std::string& linea : lineasDe(mapa({"check", archivo}, carpeta).out))
      impresos.insert(linea.substr(linea.rfind(" [") + 2, linea.size() - linea.rfind(" [") - 3));
  for (const char* pagina : {QUINDREL_PAGINA, QUINDREL_PAGINA_ES}) {
    SCOPED_TRACE(pagina);
    const std::string texto = leer(pagina);
    const std::size_t desde = texto.find("\n_\n", texto.find("\n.TS\n")) + 3;
    std::set<std::string> tabla;
    for (const std::string& fila : lineasDe(texto.substr(desde, texto.find("\n.TE\n") - desde))) {
      if (fila.find('\t') == std::string::npos) continue;  // a text block's lines
      std::string codigo = fila.substr(0, fila.find('\t'));
      for (std::size_t i; (i = codigo.find("\\-")) != std::string::npos;) codigo.erase(i, 1);
      tabla.insert(codigo);
    }
    EXPECT_EQ(tabla, impresos);
  }
  EXPECT_EQ(impresos.size(), 12u);
}

TEST_F(Revision, FindingsInSpanish) {
  escribir(en("M"), "3\n12a456\n1234\n\x1a" "x");
  const std::string esperado =
      "M:2:3: error: fila 1, columna 3: «a» no es una cifra de baldosa [no-baldosa]\n"
      "M:3: error: la fila 2 tiene 4 caracteres, no 6 [fila-corta]\n"
      "M:1: error: la línea de recuento dice 3 filas; el editor lee 2; quindrel-map recount la escribe de nuevo [conteo]\n"
      "M:4:1: warning: 1 byte tras un byte 0x1A: el editor nunca lo lee [tras-1a]\n";
  for (const Idioma& espanol : {porLanguage, porLang()}) {
    const Salida s = mapa({"check", "M"}, carpeta, espanol);
    EXPECT_EQ(s.out, esperado);
    EXPECT_EQ(s.estado, 1);
    // What scripts read is the same in every language.
    EXPECT_EQ(mapa({"check", "-q", "M"}, carpeta, espanol).out, "M: 4 findings\n");
  }
  // Not under C or POSIX, where gettext speaks the program's own words.
  for (const char* neutro : {"LANG=C", "LANG=POSIX"}) {
    const Salida s = mapa({"check", "M"}, carpeta, {"LANGUAGE=es", neutro});
    EXPECT_NE(s.out.find("M:1: error: the count line says 3 rows"), std::string::npos) << s.out;
  }
}

TEST_F(Revision, TheExampleMapsAreSoundAndQuietCountsPerFile) {
  const Salida ejemplos = mapa({"check", "primer-nivel.txt", "nivel-largo.txt", "vacio.txt"}, QUINDREL_EJEMPLOS);
  EXPECT_EQ(ejemplos.out + ejemplos.err, "");
  EXPECT_EQ(ejemplos.estado, 0);
  escribir(en("a"), mapaDe({"123456"}));
  escribir(en("b"), "3\n12\n");
  const Salida callado = mapa({"check", "--quiet", "a", "b"}, carpeta);
  EXPECT_EQ(callado.out, "a: 0 findings\nb: 2 findings\n");
  EXPECT_EQ(callado.estado, 1);
}

// A kind of finding is told once a text line, a file prints at most 100
// findings and one note for the rest; --quiet counts them all, and
// --strict fails on warnings too.
TEST_F(Revision, FindingsAreCappedAndWarningsPassUnlessStrict) {
  escribir(en("nul"), mapaDe({"123456"}).substr(0, 2) + std::string(100000, '\0'));
  Salida s = mapa({"check", "nul"}, carpeta);
  EXPECT_EQ(s.out, "nul:2:1: error: a NUL byte ends the line: the editor reads what follows it as another row [nul]\n"
                   "nul:1: error: the count line says 1 row; the editor reads 100000; quindrel-map recount writes it anew [conteo]\n");
  std::string cortas = "150\n";
  for (int i = 0; i < 150; ++i) cortas += "1\n";
  escribir(en("cortas"), cortas);
  s = mapa({"check", "cortas"}, carpeta);
  EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '\n'), 101);
  EXPECT_NE(s.out.find("cortas:101: error: row 100 has 1 character, not 6 [fila-corta]\n"), std::string::npos);
  EXPECT_EQ(s.out.substr(s.out.rfind("cortas:")), "cortas:102: note: 50 more findings not shown [ocultos]\n");
  EXPECT_EQ(s.estado, 1);
  EXPECT_EQ(mapa({"check", "-q", "cortas"}, carpeta).out, "cortas: 150 findings\n");
  // At the cap, one below and one above it: the note and its count.
  for (const int n : {99, 100, 101, 102}) {
    SCOPED_TRACE(n);
    std::string filas = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) filas += "1\n";
    escribir(en("n"), filas);
    s = mapa({"check", "n"}, carpeta);
    EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '\n'), std::min(n, 100) + (n > 100 ? 1 : 0));
    const std::string nota = n == 101 ? "n:102: note: 1 more finding not shown [ocultos]\n"
                                      : "n:102: note: 2 more findings not shown [ocultos]\n";
    EXPECT_EQ(s.out.find("note:") == std::string::npos, n <= 100);
    if (n > 100) {
      EXPECT_EQ(s.out.substr(s.out.rfind("n:")), nota);
    }
  }
  // A kind of finding is told once a text line past the cap too: a line
  // cut three times into rows counts once.
  escribir(en("larga"), "153" + cortas.substr(3) + std::string(3000, '1') + "\n");
  EXPECT_EQ(mapa({"check", "-q", "larga"}, carpeta).out, "larga: 151 findings\n");
  s = mapa({"check", "larga"}, carpeta);
  EXPECT_EQ(s.out.substr(s.out.rfind("larga:")), "larga:102: note: 51 more findings not shown [ocultos]\n");
  escribir(en("crlf"), "1\r\n123456\r\n");
  EXPECT_EQ(mapa({"check", "crlf"}, carpeta).estado, 0);
  EXPECT_EQ(mapa({"check", "--strict", "crlf"}, carpeta).estado, 1);
  // What cannot be written is an error, for the findings and for --help.
  for (const std::vector<std::string>& argumentos : {std::vector<std::string>{"check", "cortas"}, {"--help"}, {"--version"}}) {
    s = correr({"sh", "-c", std::string(QUINDREL_MAPA) + " " + argumentos[0] + " " + (argumentos.size() > 1 ? argumentos[1] : "") + " > /dev/full"}, carpeta);
    EXPECT_EQ(s.estado, 2) << argumentos[0];
    EXPECT_EQ(s.err, "quindrel-map: standard output: cannot write: No space left on device\n") << argumentos[0];
  }
}

// A file that cannot be read is told on stderr; the others are still
// checked, and the status is 2.
TEST_F(Revision, AFileThatCannotBeReadEndsWithTwo) {
  escribir(en("a"), "1\n12\n");
  ASSERT_EQ(mkfifo(en("tubo").c_str(), 0600), 0);
  const Salida s = mapa({"check", "nada", "tubo", "a"}, carpeta);
  EXPECT_EQ(s.err, "quindrel-map: nada: cannot open: No such file or directory\nquindrel-map: tubo: not a regular file\n");
  EXPECT_EQ(s.out, "a:2: error: row 1 has 2 characters, not 6 [fila-corta]\n");
  EXPECT_EQ(s.estado, 2);
}

}  // namespace
