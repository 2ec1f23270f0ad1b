// How the command's texts take their words: a translation may put them in
// any order, and a text with more placeholders than words stays readable.
#include "comun/idioma.h"

#include <gtest/gtest.h>

namespace {

// Placeholders are taken in order or by number, and a numbered one may repeat. One with no word to
// take, like the second %s given a single word, stays as it is written.
TEST(Idioma, EachPlaceholderTakesItsWord) {
  const struct {
    const char* plantilla;
    // The braces' arrays live as long as the table itself; a row copied out of this scope would be
    // left with a dangling list.
    std::initializer_list<std::string> partes;
    // A std::string and not a plain pointer, because the last case holds a NUL that would end a C
    // string after its first letter.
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

// What a user reads under es_ES and under C: every help fits 80 columns,
// hostile input is told with no English left, and each hint a refusal
// gives works when followed as written.
#include "orden.h"
#include "support/espacios.h"

#include <regex>

namespace {

// The command's help and each subcommand's.
std::vector<std::vector<std::string>> ayudas() {
  std::vector<std::vector<std::string>> todas = {{"--help"}};
  for (const std::string& nombre : subcomandos()) todas.push_back({nombre, "--help"});
  return todas;
}

// The widest line, in characters as a terminal shows them.
std::size_t anchoMayor(const std::string& texto) {
  std::size_t mayor = 0;
  for (const std::string& linea : lineasDe(texto)) {
    // Counts the bytes that do not continue a UTF-8 character, those whose top two bits are not
    // 10. For é, the bytes C3 A9, C3 counts and A9 does not, which gives one.
    const std::size_t ancho = static_cast<std::size_t>(
        std::count_if(linea.begin(), linea.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
    mayor = std::max(mayor, ancho);
  }
  return mayor;
}

TEST(Idioma, EveryHelpFitsItsTerminal) {
  // An empty Idioma stands for English, which the trace below relies on to name the run.
  for (const Idioma& idioma : {ingles, porLang()}) {
    // Gathered over all the helps of a language and judged after the loop, since a short help need
    // not fill a wide terminal.
    std::size_t anchaSinLimite = 0;
    for (const std::vector<std::string>& argumentos : ayudas()) {
      SCOPED_TRACE(argumentos.front() + (idioma.empty() ? " in English" : " in Spanish"));
      Idioma a80 = idioma, a200 = idioma;
      a80.push_back("COLUMNS=80");
      a200.push_back("COLUMNS=200");
      const Salida sinColumnas = mapa(argumentos, ".", idioma), en80 = mapa(argumentos, ".", a80);
      EXPECT_EQ(sinColumnas.estado, 0);
      EXPECT_LE(anchoMayor(sinColumnas.out), 80u) << sinColumnas.out;
      EXPECT_EQ(en80.out, sinColumnas.out) << "80 columns when COLUMNS is unset";
      // Wrapped under their column: a continued line starts at the descriptions' column.
      for (const std::string& linea : lineasDe(en80.out)) {
        // Four leading spaces mark a continued line; its text must start at index 30, counted from
        // zero. Lines with less indent are not held to it.
        if (linea.rfind("    ", 0) == 0) {
          EXPECT_EQ(linea.find_first_not_of(' '), 30u) << linea;
        }
      }
      anchaSinLimite = std::max(anchaSinLimite, anchoMayor(mapa(argumentos, ".", a200).out));
    }
    EXPECT_GT(anchaSinLimite, 100u) << "a wide terminal gets wide lines";
  }
}

// Words that would be English leaking through a Spanish run.
const char* const palabrasInglesas[] = {"parse error", "Could not convert", "mismatch", "No such file", "warning:",
                                        "expected",    "unknown",           "cannot",   "Read-only",    "syntax",
                                        "fichero",     "directorio"};

TEST(Idioma, HostileInputsAreToldInSpanish) {
  // The process number in the name keeps test programs running at the same time out of each
  // other's folder.
  const std::string carpeta = fs::temp_directory_path() / ("quindrel-hostil-" + std::to_string(getpid()));
  fs::create_directories(carpeta + "/solo-lectura");
  escribir(carpeta + "/m.txt", mapaDe({"111111", "222222"}));
  // The second literal is split because a hexadecimal escape takes in every hexadecimal digit
  // after it: joined, the 456 would become part of \xA9. The row is six characters but seven
  // bytes.
  escribir(carpeta + "/malo.txt", mapaDe({"12x456", "12\xC3\xA9" "456"}));
  escribir(carpeta + "/texto.tmx", "hola\n");
  escribir(carpeta + "/corto.tmx", "<map><layer name=\"a\">");
  escribir(carpeta + "/corto.tmj", "{\"type\": \"map\", \"layers\": [");
  // The sh after the script becomes its $0, so "$@" begins at the command under test. The && keeps
  // that command from running if the mount fails, and unshare -m keeps the mount away from the
  // rest of the system.
  const std::string montar = "mount -t tmpfs -o ro none solo-lectura && exec \"$@\"";
  const struct {
    const char* que;
    // The whole command line, program included, since one case has to start with unshare.
    std::vector<std::string> argumentos;
  } casos[] = {
      {"a truncated TMX", {QUINDREL_MAPA, "import", "corto.tmx", "-o", "x.txt"}},
      {"a truncated TMJ", {QUINDREL_MAPA, "import", "corto.tmj", "-o", "x.txt"}},
      {"a .tmx of text", {QUINDREL_MAPA, "import", "texto.tmx", "-o", "x.txt"}},
      {"a value for a switch", {QUINDREL_MAPA, "check", "--strict=abc", "m.txt"}},
      {"a value for merge's switch", {QUINDREL_MAPA, "merge", "--diff3=x", "m.txt", "m.txt", "m.txt"}},
      {"an unknown option", {QUINDREL_MAPA, "--foo"}},
      {"an unknown option of a subcommand", {QUINDREL_MAPA, "check", "--foo", "m.txt"}},
      {"a missing file", {QUINDREL_MAPA, "check", "nada.txt"}},
      {"a read-only file system", {"unshare", "-m", "sh", "-c", montar, "sh", QUINDREL_MAPA, "recount", "m.txt", "-o",
                                   "solo-lectura/m.txt"}},
      {"warnings while drawing", {QUINDREL_MAPA, "render", "malo.txt", "-o", "malo.png"}},
  };
  // A mount namespace of its own makes the read-only file system.
  const bool sinEspacio = !faltaMontajePropio().empty();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    // Where the mount cannot be made just this case is left out; the others still run.
    if (sinEspacio && caso.argumentos.front() == "unshare") continue;
    const Salida s = correr(caso.argumentos, carpeta, porLang());
    // Without this a command that said nothing would pass the search for English words below.
    EXPECT_FALSE(s.err.empty());
    for (const char* palabra : palabrasInglesas) EXPECT_EQ(s.err.find(palabra), std::string::npos) << s.err;
  }
  fs::remove_all(carpeta);
}

// Each refusal that says what to do, run again as it says.
TEST(Idioma, EachHintWorksWhenFollowed) {
  const std::string carpeta = fs::temp_directory_path() / ("quindrel-pistas-" + std::to_string(getpid()));
  fs::create_directories(carpeta);
  escribir(carpeta + "/m.txt", mapaDe({"111111", "222222"}));
  // The count says 7 and there are 2 rows, which check refuses and recount mends.
  escribir(carpeta + "/mal.txt", "7\n111111\n222222\n");
  // 20000 rows are 300000 pixels tall at the plain size and fit; at scale 8 they would be 2400000.
  escribir(carpeta + "/alto.txt", mapaDe(std::vector<std::string>(20000, "123456")));
  ASSERT_EQ(mapa({"export", "m.txt", "-o", "una.tmx"}, carpeta).estado, 0);
  std::string tmx = leer(carpeta + "/una.tmx");
  // The layer is cut from the space before its tag to the character after </layer>: the tag's 8
  // characters and the line's end make 9.
  const std::size_t capa = tmx.find(" <layer"), fin = tmx.find("</layer>") + 9;
  std::string otra = tmx.substr(capa, fin - capa);
  // 15 is the length of name="circuito", quotes included.
  otra.replace(otra.find("name=\"circuito\""), 15, "name=\"otra\"");
  escribir(carpeta + "/dos.tmx", tmx.substr(0, fin) + otra + tmx.substr(fin));
  // With otra there twice, circuito is the one name that picks out a single layer.
  escribir(carpeta + "/tres.tmx", tmx.substr(0, fin) + otra + otra + tmx.substr(fin));
  const std::string circuito = tmx.substr(capa, fin - capa);
  // The same layer goes into groups g and h, so its name alone fits two and needs the group's
  // before it.
  escribir(carpeta + "/grupos.tmx", tmx.substr(0, capa) + "<group name=\"g\">" + circuito + "</group><group name=\"h\">" +
                                        circuito + "</group>" + tmx.substr(fin));
  // Two maps of one file name in different folders, whose pictures would collide in a single
  // output folder.
  for (const char* sub : {"/a", "/b"}) {
    fs::create_directories(carpeta + sub);
    escribir(carpeta + sub + "/x.txt", mapaDe({"111111"}));
  }
  // Defines the migration x, so that the last case can run once its -e is dropped.
  escribir(carpeta + "/quindrel.toml", "[[replace]]\nname = \"x\"\nsteps = [\"1=2\"]\n");
  std::vector<std::string> largo(70000, "111111");
  escribir(carpeta + "/largo.txt", mapaDe(largo));
  // The single change sits in the middle of 70000 rows, so 40000 rows of context reach both ends
  // of the map.
  largo[35000] = "222222";
  escribir(carpeta + "/cambiado.txt", mapaDe(largo));
  // The word after `opcion` given as the hint says, or, with no `dada`, the
  // option and its value left out.
  const auto conValor = [](std::vector<std::string> a, const std::string& opcion, const std::string& dada) {
    // The option must be in the list with its value as the next word, because the iterator is used
    // without a check for the end. With -o and no `dada`, render m.txt -o f.png becomes render
    // m.txt.
    const auto donde = std::find(a.begin(), a.end(), opcion);
    if (dada.empty()) {
      a.erase(donde, donde + 2);
    } else {
      *(donde + 1) = dada;
    }
    return a;
  };
  const auto sin = [&](const std::string& opcion) {
    // Captures by value: the string behind `opcion` is a temporary that is gone by the time the
    // table's functions are called.
    return [=](std::vector<std::string> a, const std::string&) { return conValor(a, opcion, ""); };
  };
  const struct {
    const char* que;
    std::vector<std::string> argumentos;
    // Matched against both languages' texts, so the patterns lean on options, numbers and file
    // names, which are not translated, and let [A-Z]+ stand for a value's name that may be.
    std::string pista;  // a regular expression; its first group is what the hint says to give
    // Takes the refused arguments and the pattern's first group, and gives the arguments for the
    // second run.
    std::function<std::vector<std::string>(std::vector<std::string>, const std::string&)> seguir;
  } casos[] = {
      {"a picture too tall", {"render", "alto.txt", "-o", "alto.png", "--scale", "8"}, "(--rows [0-9]+:[0-9]+)",
       [](std::vector<std::string> a, const std::string& dada) {
         a.push_back("--rows");
         // Drops the 7 characters of "--rows " and leaves the range alone, such as 1:100.
         a.push_back(dada.substr(7));
         return a;
       }},
      {"two layers", {"import", "dos.tmx", "-o", "dos.txt"}, "(--layer) [A-Z]+",
       [](std::vector<std::string> a, const std::string& dada) {
         a.push_back(dada);
         a.push_back("otra");
         return a;
       }},
      {"a map to standard output", {"export", "m.txt", "-o", "-"}, "(--format tmx)",
       [](std::vector<std::string> a, const std::string&) {
         // The picture's path goes along with the format, since a map sent to standard output is
         // also refused without it, as a later case shows.
         a.insert(a.end(), {"--format", "tmx", "--tileset-image", "t.png"});
         return a;
       }},
      {"a value for a switch", {"check", "--strict=abc", "m.txt"}, "(--strict)",
       [](std::vector<std::string> a, const std::string& dada) {
         a[1] = dada;
         return a;
       }},
      {"an option given twice", {"render", "m.txt", "-o", "a.png", "-o", "b.png"}, "^quindrel-map: (-o):",
       [](std::vector<std::string> a, const std::string&) {
         // Keeps render m.txt -o a.png and drops the second -o with its value.
         a.resize(4);
         return a;
       }},
      {"a count that differs", {"check", "mal.txt"}, "(quindrel-map recount)",
       [](std::vector<std::string>, const std::string&) { return std::vector<std::string>{"recount", "mal.txt"}; }},
      {"an unknown option", {"--foo"}, "(quindrel-map --help)",
       [](std::vector<std::string>, const std::string&) { return std::vector<std::string>{"--help"}; }},
      {"an output that is the input", {"render", "m.txt", "-o", "m.txt"}, "^quindrel-map: m.txt",
       [](std::vector<std::string> a, const std::string&) {
         // This pattern has no group, so the new name is chosen here.
         a[3] = "m.png";
         return a;
       }},
      {"a diff picture too tall", {"diff", "-U", "40000", "largo.txt", "cambiado.txt", "--picture", "d.png"}, "-U ([0-9]+)",
       [&](std::vector<std::string> a, const std::string& dada) { return conValor(a, "-U", dada); }},
      {"a box too small", {"render", "m.txt", "-o", "f.png", "--fit", "10x10"}, "(10x10)",
       [&](std::vector<std::string> a, const std::string&) { return conValor(a, "--fit", "1200x800"); }},
      {"a box and a scale", {"render", "m.txt", "-o", "f.png", "--fit", "1200x800", "--scale", "2"}, "(--scale)", sin("--scale")},
      {"a second map", {"render", "m.txt", "a/x.txt", "-o", "f.png"}, "(--output-dir)",
       [&](std::vector<std::string> a, const std::string& dada) {
         // The single output has to go first, because -o and --output-dir are refused together.
         a = conValor(a, "-o", "");
         a.insert(a.end(), {dada, "vistas"});
         return a;
       }},
      {"-o and --output-dir", {"render", "m.txt", "--output-dir", "d", "-o", "f.png"}, "(-o)", sin("-o")},
      {"two outputs of one name", {"render", "a/x.txt", "b/x.txt", "--output-dir", "d"}, "(a/x.txt)",
       [](std::vector<std::string> a, const std::string&) {
         // Leaves out b/x.txt, so one picture alone is named x.
         a.erase(a.begin() + 2);
         return a;
       }},
      {"counts for GitLab", {"check", "--format", "codeclimate", "--quiet", "m.txt"}, "(--quiet)",
       [](std::vector<std::string> a, const std::string&) {
         a.erase(a.begin() + 3);
         return a;
       }},
      {"a map to standard output without its picture", {"export", "m.txt", "-o", "-", "--format", "tmx"}, "(--tileset-image)",
       [](std::vector<std::string> a, const std::string& dada) {
         a.insert(a.end(), {dada, "t.png"});
         return a;
       }},
      {"a layer name in two groups", {"import", "grupos.tmx", "-o", "g.txt", "--layer", "circuito"}, "([A-Z]+/[A-Z]+)",
       [&](std::vector<std::string> a, const std::string&) { return conValor(a, "--layer", "g/circuito"); }},
      {"a layer whose name is its own", {"import", "tres.tmx", "-o", "t.txt"}, "--layer [A-Z]+ \\S+ (?:'|«)([a-z]+)",
       [](std::vector<std::string> a, const std::string& dada) {
         a.insert(a.end(), {"--layer", dada});
         return a;
       }},
      {"a migration and -e", {"replace", "--migration", "x", "-e", "1=2", "m.txt"}, "(-e)", sin("-e")},
  };
  // Both languages work in one folder, so whatever a followed hint changes in an input must be put
  // back before the second round.
  for (const Idioma& idioma : {ingles, porLang()}) {
    for (const auto& caso : casos) {
      SCOPED_TRACE(std::string(caso.que) + (idioma.empty() ? " in English" : " in Spanish"));
      const Salida rechazo = mapa(caso.argumentos, carpeta, idioma);
      EXPECT_NE(rechazo.estado, 0);
      // Some refusals are told on standard output, so that is read when the error stream is empty.
      // The text needs a name of its own because the match keeps iterators into it.
      const std::string dicho = rechazo.err.empty() ? rechazo.out : rechazo.err;
      std::smatch hallado;
      // Asserted, not just expected, since the next run is built from what was found.
      ASSERT_TRUE(std::regex_search(dicho, hallado, std::regex(caso.pista))) << dicho;
      // A match always holds itself as its first entry, so a size above 1 means that the pattern
      // has a group.
      const Salida seguido = mapa(caso.seguir(caso.argumentos, hallado.size() > 1 ? hallado[1].str() : ""), carpeta, idioma);
      // A followed diff still exits with 1, its answer for two maps that differ; the other
      // commands must end with 0.
      EXPECT_EQ(seguido.estado, caso.argumentos.front() == "diff" ? 1 : 0) << seguido.err;  // diff: they differ
    }
    EXPECT_EQ(mapa({"check", "mal.txt"}, carpeta).estado, 0) << "recount, as told, mended the count";
    // Puts the wrong count back, or check would have nothing to refuse in the next language.
    escribir(carpeta + "/mal.txt", "7\n111111\n222222\n");
  }
  fs::remove_all(carpeta);
}

}  // namespace
