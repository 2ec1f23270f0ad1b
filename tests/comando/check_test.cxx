// check: each way a map file is read otherwise than it looks, found and
// told in the form compilers use; with --format, the same findings, codes
// and counts in the forms CI systems read, each parsed back as its readers
// parse it.
#include "orden.h"
#include "sarif.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <tuple>

namespace {

class Check : public Carpeta {};

TEST_F(Check, EachDefectIsFoundOnItsLine) {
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
       "quindrel-map recount --force writes one over it [conteo]\n", 1},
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
       "M:1: error: the count line says 2 rows; the editor reads 1; quindrel-map recount writes it anew [conteo]\n"
       "M:3: error: the last row has no line end: the editor drops it [sin-fin]\n", 1},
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
       "M:2:1: error: row 1, column 1: '<' is no tile digit [no-baldosa]\nM:2:7: error: row 1 has 9 characters, not 6 [fila-larga]\n", 1},
      {"mixed marker characters", mapaDe({"<<<>>>"}), "M:2:1: error: row 1, column 1: '<' is no tile digit [no-baldosa]\n", 1},
      // Columns count characters where the row is UTF-8, bytes where not.
      {"a two-byte character before", mapaDe({"1\xC3\xB1" "3x5"}),
       "M:2:2: error: row 1, column 2: '\xC3\xB1' (bytes 0xC3 0xB1) is no tile digit [no-baldosa]\n", 1},
      {"a row the user sees as six characters", mapaDe({"12\xC3\xA9" "456"}),
       "M:2:3: error: row 1, column 3: '\xC3\xA9' (bytes 0xC3 0xA9) is no tile digit [no-baldosa]\n"
       "M:2:6: error: row 1 has 6 characters and 7 bytes; a row is 6 tile digits, a byte each [fila-larga]\n", 1},
      {"a control character in UTF-8", mapaDe({"1\xC2\x85" "2345"}),
       "M:2:2: error: row 1, column 2: bytes 0xC2 0x85 is no tile digit [no-baldosa]\n"
       "M:2:6: error: row 1 has 6 characters and 7 bytes; a row is 6 tile digits, a byte each [fila-larga]\n", 1},
      {"a row that is no UTF-8", "2\n12\xFF" "4x6\n1\xC3\xB1" "23456\n",
       "M:2:3: error: row 1, column 3: byte 0xFF is no tile digit [no-baldosa]\n"
       "M:3:2: error: row 2, column 2: '\xC3\xB1' (bytes 0xC3 0xB1) is no tile digit [no-baldosa]\n"
       "M:3:6: error: row 2 has 7 characters and 8 bytes; a row is 6 tile digits, a byte each [fila-larga]\n", 1},
      {"a NUL after a character", std::string("2\n\xC3\xB1\0" "456\n", 9),
       "M:2:2: error: a NUL byte ends the line: the editor reads what follows it as another row [nul]\n", 1},
      // A place past a NUL counts the characters before it on its line.
      {"CR LF after a NUL", std::string("2\n1\xC3\xB1" "2\0" "345\r\n", 12),
       "M:2:4: error: a NUL byte ends the line: the editor reads what follows it as another row [nul]\n"
       "M:2:8: warning: CR LF line ends, here and maybe further on: the editor reads them as LF [crlf]\n", 1},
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
TEST_F(Check, AnInterruptedSavesLeftoversAreToldWithTheCommandsThatMendThem) {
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
TEST_F(Check, EachCodeIsInTheManualsTable) {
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

TEST_F(Check, FindingsInSpanish) {
  escribir(en("M"), "3\n12a456\n1234\n\x1a" "x");
  const std::string esperado =
      "M:1: error: la línea de recuento dice 3 filas; el editor lee 2; quindrel-map recount la escribe de nuevo [conteo]\n"
      "M:2:3: error: fila 1, columna 3: «a» no es una cifra de baldosa [no-baldosa]\n"
      "M:3: error: la fila 2 tiene 4 caracteres, no 6 [fila-corta]\n"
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

TEST_F(Check, TheExampleMapsAreSoundAndQuietCountsPerFile) {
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
TEST_F(Check, FindingsAreCappedAndWarningsPassUnlessStrict) {
  escribir(en("nul"), mapaDe({"123456"}).substr(0, 2) + std::string(100000, '\0'));
  Salida s = mapa({"check", "nul"}, carpeta);
  EXPECT_EQ(s.out, "nul:1: error: the count line says 1 row; the editor reads 100000; quindrel-map recount writes it anew [conteo]\n"
                   "nul:2:1: error: a NUL byte ends the line: the editor reads what follows it as another row [nul]\n");
  std::string cortas = "150\n";
  for (int i = 0; i < 150; ++i) cortas += "1\n";
  escribir(en("cortas"), cortas);
  s = mapa({"check", "cortas"}, carpeta);
  EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '\n'), 101);
  EXPECT_NE(s.out.find("cortas:101: error: row 100 has 1 character, not 6 [fila-corta]\n"), std::string::npos);
  EXPECT_EQ(s.out.substr(s.out.rfind("cortas:")), "cortas:102: note: 50 more findings not shown [ocultos]\n");
  EXPECT_EQ(s.estado, 1);
  EXPECT_EQ(mapa({"check", "-q", "cortas"}, carpeta).out, "cortas: 150 findings\n");
  // The first 100 in line order, whenever each was found: the count line's
  // finding, found last, is first, and the note names the first line left out.
  escribir(en("cuenta"), "7" + cortas.substr(3));
  s = mapa({"check", "cuenta"}, carpeta);
  const std::vector<std::string> lineas = lineasDe(s.out);
  ASSERT_EQ(lineas.size(), 101u);
  EXPECT_EQ(lineas[0].rfind("cuenta:1: error: the count line says 7 rows", 0), 0u) << lineas[0];
  EXPECT_EQ(lineas[99], "cuenta:100: error: row 99 has 1 character, not 6 [fila-corta]");
  EXPECT_EQ(lineas[100], "cuenta:101: note: 51 more findings not shown [ocultos]");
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
TEST_F(Check, AFileThatCannotBeReadEndsWithTwo) {
  escribir(en("a"), "1\n12\n");
  ASSERT_EQ(mkfifo(en("tubo").c_str(), 0600), 0);
  const Salida s = mapa({"check", "nada", "tubo", "a"}, carpeta);
  EXPECT_EQ(s.err, "quindrel-map: nada: cannot open: No such file or directory\nquindrel-map: tubo: not a regular file\n");
  EXPECT_EQ(s.out, "a:2: error: row 1 has 2 characters, not 6 [fila-corta]\n");
  EXPECT_EQ(s.estado, 2);
}

// One finding as a reader of any format gets it.
struct Visto {
  std::string archivo;
  std::size_t linea, columna;  // 0: none
  std::string gravedad, codigo, texto;
  bool operator<(const Visto& o) const {
    return std::tie(archivo, linea, columna, gravedad, codigo, texto) <
           std::tie(o.archivo, o.linea, o.columna, o.gravedad, o.codigo, o.texto);
  }
  bool operator==(const Visto& o) const { return !(*this < o) && !(o < *this); }
};

std::ostream& operator<<(std::ostream& os, const Visto& v) {
  return os << v.archivo << ":" << v.linea << ":" << v.columna << " " << v.gravedad << " [" << v.codigo << "] "
            << v.texto;
}

// FILE:LINE:COLUMN: or FILE:LINE:, as editors match compilers' lines.
std::vector<Visto> deGnu(const std::string& salida) {
  static const std::regex forma(R"(^(.+?):([0-9]+):(?:([0-9]+):)? (error|warning|note): (.*) \[([a-z0-9-]+)\]$)");
  std::vector<Visto> vistos;
  for (const std::string& linea : lineasDe(salida)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(linea, m, forma)) << linea;
    if (m.empty()) continue;
    vistos.push_back({m[1], std::stoul(m[2]), m[3].matched ? std::stoul(m[3]) : 0, m[4], m[6], m[5]});
  }
  return vistos;
}

// GitHub's runner: "::command key=value,key=value::message", each part
// unescaped as its toolkit escapes it.
std::string sinEscapes(std::string texto) {
  for (const auto& [escape, c] : std::vector<std::pair<std::string, std::string>>{
           {"%0D", "\r"}, {"%0A", "\n"}, {"%3A", ":"}, {"%2C", ","}, {"%25", "%"}}) {
    for (std::size_t i = 0; (i = texto.find(escape, i)) != std::string::npos; i += c.size()) texto.replace(i, 3, c);
  }
  return texto;
}

struct Comando {
  std::string orden;
  std::map<std::string, std::string> propiedades;
  std::string mensaje;
};

std::vector<Comando> comandosDeGithub(const std::string& salida) {
  std::vector<Comando> comandos;
  for (const std::string& linea : lineasDe(salida)) {
    EXPECT_EQ(linea.rfind("::", 0), 0u) << linea;
    const std::size_t espacio = linea.find(' '), fin = linea.find("::", 2);
    EXPECT_LT(espacio, fin) << linea;
    if (espacio >= fin || fin == std::string::npos) continue;
    Comando c{linea.substr(2, espacio - 2), {}, sinEscapes(linea.substr(fin + 2))};
    std::stringstream partes(linea.substr(espacio + 1, fin - espacio - 1));
    for (std::string parte; std::getline(partes, parte, ',');) {
      c.propiedades[parte.substr(0, parte.find('='))] = sinEscapes(parte.substr(parte.find('=') + 1));
    }
    comandos.push_back(c);
  }
  return comandos;
}

std::vector<Visto> deGithub(const std::string& salida) {
  std::vector<Visto> vistos;
  for (Comando& c : comandosDeGithub(salida)) {
    const std::string titulo = c.propiedades["title"];
    EXPECT_EQ(titulo.rfind("quindrel-map [", 0), 0u) << titulo;
    vistos.push_back({c.propiedades["file"], std::stoul(c.propiedades["line"]),
                      c.propiedades.count("col") ? std::stoul(c.propiedades["col"]) : 0,
                      c.orden == "notice" ? "note" : c.orden, titulo.substr(14, titulo.size() - 15), c.mensaje});
  }
  return vistos;
}

std::vector<Visto> deJson(const std::string& salida) {
  std::vector<Visto> vistos;
  for (const std::string& linea : lineasDe(salida)) {
    const nlohmann::json h = nlohmann::json::parse(linea);
    EXPECT_EQ(h.size(), 6u) << linea;
    // Where no column applies there is none, not a column 0.
    EXPECT_TRUE(h.at("column").is_null() || h.at("column").get<std::size_t>() > 0) << linea;
    vistos.push_back({h.at("file"), h.at("line"), h.at("column").is_null() ? 0 : h.at("column").get<std::size_t>(),
                      h.at("severity"), h.at("code"), h.at("message")});
  }
  return vistos;
}

std::string deUri(const std::string& uri) {
  EXPECT_TRUE(std::regex_match(uri, std::regex("[A-Za-z0-9._~/%-]*"))) << uri;
  std::string camino;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      camino += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      camino += uri[i];
    }
  }
  return camino;
}

std::vector<Visto> deSarif(const std::string& salida) {
  const nlohmann::json log = nlohmann::json::parse(salida);
  const nlohmann::json& corrida = log.at("runs").at(0);
  EXPECT_EQ(corrida.at("columnKind"), "unicodeCodePoints");
  const nlohmann::json& reglas = corrida.at("tool").at("driver").at("rules");
  std::vector<Visto> vistos;
  for (const nlohmann::json& r : corrida.at("results")) {
    EXPECT_EQ(reglas.at(r.at("ruleIndex").get<std::size_t>()).at("id"), r.at("ruleId"));
    const nlohmann::json& lugar = r.at("locations").at(0).at("physicalLocation");
    EXPECT_EQ(lugar.at("artifactLocation").at("uriBaseId"), "SRCROOT");
    const nlohmann::json& region = lugar.at("region");
    vistos.push_back({deUri(lugar.at("artifactLocation").at("uri")), region.at("startLine"), region.value("startColumn", 0u),
                      r.at("level"), r.at("ruleId"), r.at("message").at("text")});
  }
  return vistos;
}

TEST_F(Check, EveryFormatTellsTheSameFindings) {
  std::string cortas = "150\n";
  for (int i = 0; i < 150; ++i) cortas += "1\n";
  // One map a code, its codes and count; names with what each format escapes.
  struct Caso {
    std::string bytes;
    std::set<std::string> codigos;
    std::size_t hallazgos = 1;
  };
  const std::map<std::string, Caso> mapas = {
      {"conteo.txt", {"3\n123456\n", {"conteo"}}},
      {"corta, 1.txt", {"1\n12345\n", {"fila-corta"}}},
      {"larga: 7%.txt", {"1\n1234567\n", {"fila-larga"}}},
      {"escape %25.txt", {"1\n12345\n", {"fila-corta"}}},
      {"no baldosa ñ.txt", {"1\n1\xC3\xB1" "3x56\n", {"no-baldosa", "fila-larga"}, 2}},
      {"linea.txt", {"2\n" + std::string(1100, '1') + "\n", {"linea-larga"}}},
      {"nul.txt", {std::string("2\n123\0" "456\n", 10), {"nul"}}},
      {"crlf.txt", {"1\r\n123456\r\n", {"crlf"}}},
      {"sin-fin.txt", {"1\n123456\n654321", {"sin-fin"}}},
      {"tras.txt", {"1\n123456\n\x1a" "more", {"tras-1a"}}},
      {"conflicto.txt", {mapaDe({"123456", "<<<<<<<<< ours", "111111", "=========", "222222", ">>>>>>>>> theirs"}), {"conflicto"}, 3}},
      {"ocultos.txt", {cortas, {"fila-corta", "ocultos"}, 150}},
  };
  std::vector<std::string> argumentos = {"check"};
  for (const auto& [nombre, mapa] : mapas) {
    escribir(en(nombre), mapa.bytes);
    argumentos.push_back(nombre);
  }
  std::map<std::string, std::vector<Visto>> porForma;
  std::map<std::string, std::string> callados;
  for (const std::string forma : {"gnu", "github", "json", "sarif"}) {
    SCOPED_TRACE(forma);
    std::vector<std::string> con = argumentos;
    con.insert(con.begin() + 1, {"--format", forma});
    const Salida s = mapa(con, carpeta);
    EXPECT_EQ(s.estado, 1);
    EXPECT_EQ(s.err, "");
    std::vector<Visto> vistos = forma == "gnu" ? deGnu(s.out) : forma == "github" ? deGithub(s.out)
                                : forma == "json" ? deJson(s.out) : deSarif(s.out);
    if (forma == "sarif") {
      EXPECT_EQ(erroresDeSarif(carpeta, s.out), std::vector<std::string>{});
    }
    if (forma == "github") {
      // Errors first, then warnings, then the cap's note.
      std::vector<std::string> orden;
      for (const Visto& v : vistos) orden.push_back(v.gravedad);
      EXPECT_TRUE(std::is_sorted(orden.begin(), orden.end(), [](const std::string& a, const std::string& b) {
        const auto rango = [](const std::string& g) { return g == "error" ? 0 : g == "warning" ? 1 : 2; };
        return rango(a) < rango(b);
      }));
    }
    std::map<std::string, std::set<std::string>> codigos;
    for (const Visto& v : vistos) codigos[v.archivo].insert(v.codigo);
    for (const auto& [nombre, mapa] : mapas) EXPECT_EQ(codigos[nombre], mapa.codigos) << nombre;
    std::sort(vistos.begin(), vistos.end());
    porForma[forma] = vistos;
    // --quiet counts in every format: the same counts.
    con.insert(con.begin() + 1, "--quiet");
    const Salida q = mapa(con, carpeta);
    EXPECT_EQ(q.estado, 1);
    std::map<std::string, std::size_t> cuentas;
    if (forma == "gnu") {
      for (const std::string& l : lineasDe(q.out)) cuentas[l.substr(0, l.rfind(": "))] = std::stoul(l.substr(l.rfind(": ") + 2));
    } else if (forma == "github") {
      for (const Comando& c : comandosDeGithub(q.out)) {
        EXPECT_EQ(c.orden, "notice");
        cuentas[c.propiedades.at("file")] = std::stoul(c.mensaje);
      }
    } else if (forma == "json") {
      for (const std::string& l : lineasDe(q.out)) {
        const nlohmann::json c = nlohmann::json::parse(l);
        cuentas[c.at("file")] = c.at("findings");
      }
    } else {
      EXPECT_EQ(erroresDeSarif(carpeta, q.out), std::vector<std::string>{});
      const nlohmann::json corrida = nlohmann::json::parse(q.out).at("runs").at(0);
      EXPECT_TRUE(corrida.at("results").empty());
      for (const nlohmann::json& a : corrida.at("artifacts"))
        cuentas[deUri(a.at("location").at("uri"))] = a.at("properties").at("findings");
    }
    std::map<std::string, std::size_t> esperadas;
    for (const auto& [nombre, mapa] : mapas) esperadas[nombre] = mapa.hallazgos;
    EXPECT_EQ(cuentas, esperadas);
  }
  for (const std::string forma : {"github", "json", "sarif"}) EXPECT_EQ(porForma[forma], porForma["gnu"]) << forma;
  // JSON and SARIF are UTF-8 whatever the user's character set: in
  // Latin-1, where bytes above 127 are letters too, the Spanish texts are
  // UTF-8 and the URIs still encode every byte but ASCII's.
  for (const std::string forma : {"json", "sarif"}) {
    SCOPED_TRACE(forma);
    const Salida s = mapa({"check", "--format", forma, "no baldosa ñ.txt", "conteo.txt"}, carpeta, enLatin1());
    EXPECT_EQ(s.estado, 1);
    const std::vector<Visto> vistos = forma == "json" ? deJson(s.out) : deSarif(s.out);
    ASSERT_EQ(vistos.size(), 3u);
    for (const Visto& v : vistos) EXPECT_EQ(v.texto.find("\xEF\xBF\xBD"), std::string::npos) << v.texto;  // no U+FFFD
    EXPECT_NE(vistos.back().texto.find("línea"), std::string::npos) << vistos.back().texto;
    EXPECT_EQ(vistos.front().archivo, "no baldosa ñ.txt");
    if (forma == "sarif") {
      EXPECT_NE(s.out.find("no%20baldosa%20%C3%B1.txt"), std::string::npos);
    }
  }
  EXPECT_EQ(porForma["gnu"].size(), 115u);
  // Everything else was checked; the one step that could not be is told.
  if (!sinValidador().empty()) GTEST_SKIP() << sinValidador();
}
// GitLab's Code Quality report: one JSON array of issues, each with the
// fields GitLab documents and nothing else, the same findings as the GNU
// form tells; a fingerprint of its own for each, the same in every run.
TEST_F(Check, CodeQualityIsOneArrayAsGitlabDocumentsIt) {
  std::string cortas = "150\n";
  for (int i = 0; i < 150; ++i) cortas += "1\n";
  const std::map<std::string, std::string> mapas = {{"conteo.txt", "3\n123456\n"},
                                                    {"crlf.txt", "1\r\n123456\r\n"},
                                                    {"ocultos.txt", cortas},
                                                    {"comilla \"ñ\".txt", "1\n12a456\n"}};
  std::vector<std::string> argumentos = {"check"};
  for (const auto& [nombre, bytes] : mapas) {
    escribir(en(nombre), bytes);
    argumentos.push_back(nombre);
  }
  argumentos.back() = en(argumentos.back());  // a whole name inside the folder is told from it
  const auto con = [&](const std::string& forma) {
    std::vector<std::string> a = argumentos;
    a.insert(a.begin() + 1, {"--format", forma});
    return mapa(a, carpeta);
  };
  const Salida gnu = con("gnu");
  std::set<std::tuple<std::string, std::size_t, std::string, std::string, std::string>> esperados;
  for (const Visto& v : deGnu(gnu.out)) {
    const std::string ruta = v.archivo.rfind(carpeta + "/", 0) == 0 ? v.archivo.substr(carpeta.size() + 1) : v.archivo;
    esperados.insert({ruta, v.linea, v.gravedad == "error" ? "major" : v.gravedad == "warning" ? "minor" : "info",
                      v.codigo, v.texto});
  }
  const Salida calidad = con("codeclimate");
  EXPECT_EQ(calidad.estado, 1);
  EXPECT_EQ(calidad.err, "");
  const nlohmann::json informe = nlohmann::json::parse(calidad.out);
  ASSERT_TRUE(informe.is_array());
  std::set<std::tuple<std::string, std::size_t, std::string, std::string, std::string>> vistos;
  std::set<std::string> huellas;
  for (const nlohmann::json& issue : informe) {
    std::set<std::string> campos;
    for (const auto& [campo, valor] : issue.items()) campos.insert(campo);
    EXPECT_EQ(campos, (std::set<std::string>{"type", "description", "check_name", "categories", "severity", "fingerprint",
                                             "location"}));
    EXPECT_EQ(issue.at("type"), "issue");
    EXPECT_TRUE(issue.at("categories").is_array() && !issue.at("categories").empty());
    const nlohmann::json& lugar = issue.at("location");
    EXPECT_EQ(lugar.size(), 2u);
    EXPECT_EQ(lugar.at("lines").size(), 1u);
    vistos.insert({lugar.at("path").get<std::string>(), lugar.at("lines").at("begin").get<std::size_t>(),
                   issue.at("severity").get<std::string>(), issue.at("check_name").get<std::string>(),
                   issue.at("description").get<std::string>()});
    huellas.insert(issue.at("fingerprint").get<std::string>());
  }
  EXPECT_EQ(vistos, esperados);
  EXPECT_EQ(huellas.size(), informe.size()) << "two findings share a fingerprint";
  EXPECT_EQ(con("codeclimate").out, calidad.out) << "fingerprints change from run to run";
  // Thousands of maps named on standard input are one report, not one per
  // batch of names as xargs would make.
  std::string nombres;
  for (int i = 0; i < 3000; ++i) {
    const std::string nombre = "muchos/n" + std::to_string(i) + ".txt";
    if (i == 0) fs::create_directories(en("muchos"));
    escribir(en(nombre), "2\n123456\n");
    nombres += nombre + '\0';
  }
  escribir(en("lista"), nombres);
  const Salida todos = correr({"sh", "-c", "\"$0\" check --files-from - -0 --format codeclimate < lista", QUINDREL_MAPA}, carpeta);
  EXPECT_EQ(todos.estado, 1) << todos.err;
  EXPECT_EQ(nlohmann::json::parse(todos.out).size(), 3000u);
  // Counts are no issues.
  const Salida callado = mapa({"check", "--quiet", "--format", "codeclimate", "conteo.txt"}, carpeta);
  EXPECT_EQ(callado.estado, 2);
  EXPECT_EQ(callado.out, "");
  EXPECT_EQ(std::count(callado.err.begin(), callado.err.end(), '\n'), 1) << callado.err;
}

// --files-from: names one a line, or ended by NUL bytes with -0, added to
// those given; empty names are none.
TEST_F(Check, FilesFromNamesTheMapsOneALineOrEndedByNul) {
  escribir(en("bien.txt"), "1\n123456\n");
  escribir(en("mal.txt"), "2\n123456\n");
  escribir(en("con\nsalto.txt"), "2\n123456\n");
  escribir(en("lineas"), "bien.txt\n\nmal.txt\n");
  escribir(en("nulos"), std::string("con\nsalto.txt\0bien.txt\0", 23));
  Salida s = mapa({"check", "--files-from", "lineas"}, carpeta);
  EXPECT_EQ(s.estado, 1);
  EXPECT_EQ(s.out, "mal.txt:1: error: the count line says 2 rows; the editor reads 1; quindrel-map recount writes it anew [conteo]\n");
  s = mapa({"check", "-0", "--files-from", "nulos", "bien.txt"}, carpeta);
  EXPECT_EQ(s.estado, 1);
  EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '\n'), 1) << s.out;
  EXPECT_NE(s.out.find("[conteo]"), std::string::npos) << s.out;
  s = correr({"sh", "-c", "echo - | \"$0\" check --files-from - -", QUINDREL_MAPA}, carpeta);
  EXPECT_EQ(s.estado, 2);
  EXPECT_EQ(s.err, "quindrel-map: -: standard input cannot hold both the list of files and a map\n");
  s = mapa({"check", "--files-from", "falta"}, carpeta);
  EXPECT_EQ(s.estado, 2);
  EXPECT_EQ(s.err, "quindrel-map: falta: cannot open: No such file or directory\n");
}

// No name makes a line a command of GitHub's runner: the GNU form never
// begins one with "::", and a name's bytes that are no UTF-8, which the
// runner would replace, are written \xNN in the annotation's file=.
TEST_F(Check, NoNameMakesALineAnotherCommand) {
  const std::string orden = "::error file=x::pwned.txt", latin1 = "nivel\xf1o.txt";
  for (const std::string& nombre : {orden, latin1}) escribir(en(nombre), "2\n123456\n");
  const Salida gnu = mapa({"check", orden, latin1}, carpeta);
  const std::vector<std::string> lineas = lineasDe(gnu.out);
  ASSERT_EQ(lineas.size(), 2u);
  EXPECT_EQ(lineas[0].rfind("./::error file=x::pwned.txt:1: error: ", 0), 0u) << lineas[0];
  EXPECT_EQ(lineas[1].rfind(latin1 + ":1: error: ", 0), 0u) << lineas[1];
  const Salida callado = mapa({"check", "--quiet", orden}, carpeta);
  EXPECT_EQ(callado.out, "./::error file=x::pwned.txt: 1 finding\n");
  for (const bool conCuenta : {false, true}) {
    std::vector<std::string> argumentos = {"check", "--format", "github", orden, latin1};
    if (conCuenta) argumentos.push_back("--quiet");
    const Salida github = mapa(argumentos, carpeta);
    const std::vector<std::string> anotaciones = lineasDe(github.out);
    ASSERT_EQ(anotaciones.size(), 2u);
    EXPECT_EQ(anotaciones[0].rfind(std::string(conCuenta ? "::notice" : "::error") + " file=%3A%3Aerror file=x%3A%3Apwned.txt,", 0), 0u)
        << anotaciones[0];
    EXPECT_EQ(anotaciones[1].rfind(std::string(conCuenta ? "::notice" : "::error") + " file=nivel\\xF1o.txt,", 0), 0u)
        << anotaciones[1];
  }
}

// A folder stands for the *.txt files in it, at any depth, in the order of
// their paths; what begins with a dot and links are left out.
TEST_F(Check, AFolderStandsForTheMapsInIt) {
  fs::create_directories(en("pack/b/c"));
  fs::create_directories(en("pack/.git"));
  fs::create_directories(en("vacia"));
  escribir(en("pack/b/c/dos.txt"), "2\n123456\n");
  escribir(en("pack/a.txt"), "3\n123456\n");
  escribir(en("pack/b/uno.txt"), "1\n123456\n");
  escribir(en("pack/.git/x.txt"), "9\n123456\n");
  escribir(en("pack/b/nota.md"), "9\n123456\n");
  fs::create_symlink("a.txt", en("pack/enlace.txt"));
  fs::create_symlink("../pack", en("vacia/bucle"));
  const Salida s = mapa({"check", "--quiet", "pack", "vacia"}, carpeta);
  EXPECT_EQ(s.estado, 1);
  EXPECT_EQ(s.out, "pack/a.txt: 1 finding\npack/b/c/dos.txt: 1 finding\npack/b/uno.txt: 0 findings\n");
  EXPECT_EQ(s.err, "quindrel-map: vacia: warning: holds no map file (*.txt)\n");
}

class CheckDeUnArbol : public Git {};

// In a git work tree, a folder stands for the files its attributes mark as
// maps, whatever their names, from the top or from a folder below it; where
// they mark none, for its *.txt files.
TEST_F(CheckDeUnArbol, AFolderStandsForTheFilesGitsAttributesMarkAsMaps) {
  const std::string r = en("pack");
  fs::create_directories(r + "/niveles/sub");
  fs::create_directories(r + "/otros");
  fs::create_directories(r + "/sin");
  ASSERT_EQ(git({"init", "-q", "-b", "main"}, r).estado, 0);
  escribir(r + "/.gitattributes", "niveles/**/*.map diff=quindrel\n*.lvl merge=quindrel\n");
  escribir(r + "/.git/info/attributes", "*.nivel diff=quindrel\n");
  escribir(r + "/niveles/a.map", "2\n123456\n");
  escribir(r + "/niveles/sub/b.map", "1\n123456\n");
  escribir(r + "/niveles/notas.txt", "no es un mapa\n");
  escribir(r + "/LEEME.txt", "tampoco\n");
  escribir(r + "/otros/c.lvl", "1\n123456\n");
  escribir(r + "/otros/d.nivel", "1\n123456\n");
  escribir(r + "/sin/x.txt", "1\n123456\n");
  escribir(r + "/sin/y.map", "1\n123456\n");
  Salida s = mapa({"check", "--quiet", "pack"}, carpeta);
  EXPECT_EQ(s.out, "pack/niveles/a.map: 1 finding\npack/niveles/sub/b.map: 0 findings\npack/otros/c.lvl: 0 findings\n"
                   "pack/otros/d.nivel: 0 findings\n");
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.estado, 1);
  s = mapa({"check", "--quiet", "../../niveles"}, r + "/niveles/sub");
  EXPECT_EQ(s.out, "../../niveles/a.map: 1 finding\n../../niveles/sub/b.map: 0 findings\n");
  s = mapa({"check", "--quiet", "sin"}, r);
  EXPECT_EQ(s.out, "sin/x.txt: 0 findings\n");
  EXPECT_EQ(s.estado, 0) << s.err;
}

}  // namespace
