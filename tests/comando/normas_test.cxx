// A team's rules in quindrel.toml: each test on small maps with the exact
// findings, in every format; each error of a rules file with its place;
// which file a map takes its rules from; review's rules from the older
// revision.
#include "orden.h"
#include "sarif.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <map>
#include <regex>
#include <sstream>

namespace {

// Runs the quindrel-map program on small maps and rules files written to a temporary folder, and
// compares its stdout, stderr and exit status with exact expected text. Two helpers carry the
// table tests: one builds the text of a rule, the other writes it beside a map and runs check
// there. The tests of rules lookup and of review build folders and git repositories of their own
// instead, since there the place or the revision of the rules file decides the result. The last
// test takes its input and its expected output from the README and the manual pages, so changing
// those texts can make it fail.
class Normas : public Git {
 protected:
  // check of a map of `filas` against rules file text `reglas`, both in a
  // folder of their own, with "M" for the map's name in what it prints.
  Salida comprobar(const std::string& reglas, const std::vector<std::string>& filas,
                   std::vector<std::string> mas = {}) {
    // The counter goes up before use, so the first call in a test writes to caso1 and the next to
    // caso2. Several calls in one test thus never read each other's rules or map.
    const std::string c = en("caso" + std::to_string(++casos));
    fs::create_directories(c);
    escribir(c + "/quindrel.toml", reglas);
    escribir(c + "/M", mapaDe(filas));
    // Options go between the subcommand and the map: {"--strict"} becomes check --strict M.
    mas.insert(mas.begin(), "check");
    mas.push_back("M");
    // Running inside the case's folder keeps the temporary path out of the output, so that
    // findings begin with plain "M:" and errors with "quindrel.toml:".
    return mapa(mas, c);
  }
  int casos = 0;
};

std::string regla(const std::string& prueba, const char* gravedad = "error") {
  return std::string("[[rule]]\ncode = \"r\"\nmessage = \"mal\"\nseverity = \"") + gravedad + "\"\n" + prueba + "\n";
}

TEST_F(Normas, EachTestFindsWhatItSaysWhereItSays) {
  const struct {
    const char* que;
    std::string prueba;
    std::vector<std::string> filas;
    std::vector<std::size_t> lineas;  // the findings' lines, in the order told
  } casos[] = {
      {"a window matching twice, overlapping", R"(forbid = ["?2????", "?2????"])", {"020000", "020000", "020000", "000000"}, {2, 3}},
      {"a window that ends at the last row", R"(forbid = ["?2????", "?2????"])", {"000000", "000000", "020000", "121212"}, {4}},
      {"a window of one row", R"(forbid = ["9?????"])", {"900000", "090000", "999999"}, {2, 4}},
      {"a window of three rows", R"(forbid = ["1?????", "2?????", "3?????"])", {"100000", "200000", "300000", "123000"}, {2}},
      {"sets and their negation", R"(forbid = ["[125]?????", "[^2]?????"])", {"500000", "300000", "200000", "200000"}, {2}},
      {"a row that is no six tile digits never matches",
       R"(forbid = ["??????", "??????"])", {"000000", "00000", "00000a", "0000000", "111111", "222222"}, {6}},
      {"a run at its limit", R"(max-run = { pattern = "??2???", rows = 3 })", {"002000", "002000", "002000", "000000"}, {}},
      {"a run past it, twice", R"(max-run = { pattern = "??2???", rows = 2 })",
       {"002000", "002000", "002000", "002000", "000000", "002000", "002000", "002000"}, {4, 9}},
      {"the first rows as asked", R"(first = ["4?????", "?0????"])", {"400000", "000000", "999999"}, {}},
      {"the second first row wrong", R"(first = ["4?????", "?0????"])", {"400000", "010000", "999999"}, {3}},
      {"fewer rows than the first ones", R"(first = ["4?????", "?0????"])", {"400000"}, {1}},
      {"the last rows as asked", R"(last = ["9?????", "99????"])", {"000000", "900000", "990000"}, {}},
      {"the last row wrong", R"(last = ["9?????", "99????"])", {"000000", "900000", "980000"}, {4}},
      {"the last row but one wrong", R"(last = ["9?????", "99????"])", {"000000", "800000", "980000"}, {3}},
      {"fewer rows than the last ones", R"(last = ["9?????", "99????"])", {"990000"}, {1}},
      {"a tile counted in bounds", R"(count = { tile = "4", min = 1, max = 1 })", {"004000", "000000"}, {}},
      {"a tile missing", R"(count = { tile = "4", min = 1, max = 1 })", {"000000", "000000"}, {1}},
      {"a tile too often", R"(count = { tile = "4", max = 1 })", {"404000", "000000"}, {1}},
      {"a tile counted in blocks of rows, the last block shorter", R"(count = { tile = "3", min = 1, per-rows = 2 })",
       {"300000", "000000", "000000", "000000", "000000"}, {4, 6}},
      {"a map's length in bounds", R"(rows = { min = 2, max = 3 })", {"000000", "000000"}, {}},
      {"a map too short", R"(rows = { min = 2 })", {"000000"}, {1}},
      {"a map too long", R"(rows = { max = 1 })", {"000000", "000000"}, {1}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    const Salida s = comprobar(regla(c.prueba), c.filas);
    // Some of these maps are malformed on purpose, such as the one with a row of five digits, so
    // check may add findings with codes of its own. Keeping just the lines that end in " [r]"
    // leaves the rule's, still in the order printed.
    std::string dichas;  // the rule's findings, without check's own
    for (const std::string& l : lineasDe(s.out))
      if (l.size() > 4 && l.compare(l.size() - 4, 4, " [r]") == 0) dichas += l + "\n";
    std::string esperado;
    for (const std::size_t l : c.lineas) esperado += "M:" + std::to_string(l) + ":1: error: mal [r]\n";
    EXPECT_EQ(dichas, esperado);
    EXPECT_EQ(s.err, "");
    // Status 0 is expected only when the rule should find nothing and check printed nothing else
    // either. If the filtered text differs from the whole output, check told something of its own
    // and the status must be 1.
    EXPECT_EQ(s.estado, c.lineas.empty() && dichas == s.out ? 0 : 1);
  }
  // A warning passes unless --strict, as check's own do.
  Salida s = comprobar(regla(R"(rows = { min = 2 })", "warning"), {"000000"});
  EXPECT_EQ(s.out, "M:1:1: warning: mal [r]\n");
  EXPECT_EQ(s.estado, 0);
  // Same rule and same map as the run before, so the option alone turns the status from 0 to 1.
  s = comprobar(regla(R"(rows = { min = 2 })", "warning"), {"000000"}, {"--strict"});
  EXPECT_EQ(s.estado, 1);
  // check's own findings and the rules' are told in the order found.
  s = comprobar(regla(R"(forbid = ["1?????"])"), {"100000", "12a456", "100000"});
  // The bad digit sits in row 2, between two rows the rule forbids, so printing all findings of
  // one kind before the other would change this text. The rule's findings stand at column 1,
  // check's at the wrong cell.
  EXPECT_EQ(s.out, "M:2:1: error: mal [r]\nM:3:3: error: row 2, column 3: 'a' is no tile digit [no-baldosa]\nM:4:1: error: mal [r]\n");
}

// Windows and runs past the first 64 patterns are matched as the first.
TEST_F(Normas, ManyWindowsAreMatchedAsOne) {
  // Nine rules of eight patterns each make 72, and the run's pattern is the 73rd, so both the
  // ninth window and the run lie past 64.
  std::string reglas, esperado;
  std::vector<std::string> filas;
  const auto hallazgo = [](std::size_t linea, const std::string& codigo) {
    return "M:" + std::to_string(linea) + ":1: error: m [" + codigo + "]\n";
  };
  for (int k = 1; k <= 9; ++k) {
    const std::string fila = std::to_string(k) + "00000", codigo = "v" + std::to_string(k);
    reglas += "[[rule]]\ncode = \"" + codigo + "\"\nmessage = \"m\"\nseverity = \"error\"\nforbid = [";
    // The same pattern eight times over: the window matches only where eight rows in a row begin
    // with the digit k and hold zeros after it.
    for (int j = 0; j < 8; ++j) reglas += std::string(j ? ", " : "") + "\"" + fila + "\"";
    reglas += "]\n";
    // Nine rows hold two windows of eight, and a run of nine.
    const std::size_t linea = filas.size() + 2;
    esperado += hallazgo(linea, codigo) + hallazgo(linea + 1, codigo) + hallazgo(linea + 8, "racha");
    for (int j = 0; j < 9; ++j) filas.push_back(fila);
    filas.push_back("000000");
  }
  // This rule comes last in the file but its findings are expected between those of the others,
  // because the output follows the map's lines and not the order of the rules.
  reglas += "[[rule]]\ncode = \"racha\"\nmessage = \"m\"\nseverity = \"error\"\nmax-run = { pattern = \"[^0]?????\", rows = 8 }\n";
  const Salida s = comprobar(reglas, filas);
  EXPECT_EQ(s.out, esperado);
}

// Every format tells a rule's finding with its code and the team's words,
// escaped as the format needs; SARIF lists the rule.
TEST_F(Normas, EveryFormatTellsARulesFindings) {
  const std::string reglas = "[[rule]]\ncode = \"sin-meta\"\nmessage = \"falta la meta, 100% \\\"seguro\\\": revísese, ya\"\n"
                             "severity = \"warning\"\ncount = { tile = \"9\", min = 1 }\n";
  const std::string mensaje = "falta la meta, 100% \"seguro\": revísese, ya";
  Salida s = comprobar(reglas, {"000000"}, {"--format", "json"});
  // Parsing the whole output also checks that there is just one finding, since the parser throws
  // when a second JSON value follows the first.
  const nlohmann::json linea = nlohmann::json::parse(s.out);
  EXPECT_EQ(linea["code"], "sin-meta");
  EXPECT_EQ(linea["message"], mensaje);
  EXPECT_EQ(linea["severity"], "warning");
  EXPECT_EQ(linea["line"], 1);
  EXPECT_EQ(linea["column"], 1);
  s = comprobar(reglas, {"000000"}, {"--format", "github"});
  // Only the percent sign changes, to %25. The quotes, the colon and the comma stay as they are in
  // the message part.
  EXPECT_EQ(s.out, "::warning file=M,line=1,col=1,title=quindrel-map [sin-meta]::falta la meta, 100%25 \"seguro\": revísese, ya\n");
  s = comprobar(reglas, {"000000"}, {"--format", "codeclimate"});
  const nlohmann::json calidad = nlohmann::json::parse(s.out);
  ASSERT_EQ(calidad.size(), 1u);
  EXPECT_EQ(calidad[0]["check_name"], "sin-meta");
  EXPECT_EQ(calidad[0]["description"], mensaje);
  EXPECT_EQ(calidad[0]["severity"], "minor");
  s = comprobar(reglas, {"000000"}, {"--format", "sarif"});
  const nlohmann::json log = nlohmann::json::parse(s.out);
  const nlohmann::json& corrida = log["runs"][0];
  const nlohmann::json& resultado = corrida["results"][0];
  EXPECT_EQ(resultado["ruleId"], "sin-meta");
  EXPECT_EQ(resultado["message"]["text"], mensaje);
  // The rule is looked up through the result's own ruleIndex, so the test holds wherever the rule
  // stands in the driver's list, and fails if the index points at another one.
  const nlohmann::json& descrita = corrida["tool"]["driver"]["rules"][resultado["ruleIndex"].get<std::size_t>()];
  EXPECT_EQ(descrita["id"], "sin-meta");
  EXPECT_EQ(descrita["shortDescription"]["text"], mensaje);
  EXPECT_EQ(erroresDeSarif(carpeta, s.out), std::vector<std::string>{});
}

// A rules file that cannot be read as the team meant stops the run, naming
// its file, line and column, before any map is told.
TEST_F(Normas, ARulesFileThatIsWrongStopsTheRunSayingWhere) {
  const std::string bien = "code = \"r\"\nmessage = \"m\"\nseverity = \"error\"\n";
  const struct {
    std::string reglas, error;
  } casos[] = {
      {"[[rule]\n", "1:8: not TOML: "},
      {"[[rule]]\ncode = \"r\"\nmesage = \"m\"\n", "3:1: unknown key \"mesage\""},
      {"[[regla]]\n" + bien, "1:3: unknown table [regla]"},
      {"[[rule]]\n" + bien + "forbid = [\"12345\"]\n", "5:11: \"12345\" is not six cells, each a tile digit, ? or a set such as [125] or [^2]"},
      {"[[rule]]\n" + bien + "forbid = [\"[12\"]\n", "5:11: \"[12\" is not six cells, each a tile digit, ? or a set such as [125] or [^2]"},
      {"[[rule]]\n" + bien + "forbid = [\"1234567\"]\n", "5:11: \"1234567\" is not six cells, each a tile digit, ? or a set such as [125] or [^2]"},
      {"[[rule]]\n" + bien + "forbid = [\"[^0123456789]?????\"]\n", "5:11: \"[^0123456789]?????\" is not six cells, each a tile digit, ? or a set such as [125] or [^2]"},
      {"[[rule]]\n" + bien + "forbid = []\n", "5:10: a list of one or more patterns, such as [\"?2????\"]"},
      {"[[rule]]\n" + bien + "forbid = \"?2????\"\n", "5:10: a list of one or more patterns, such as [\"?2????\"]"},
      {"[[rule]]\n" + bien + "rows = { min = \"1\" }\n", "5:16: a whole number, 0 or more"},
      {"[[rule]]\n" + bien + "rows = { min = 3, max = 2 }\n", "5:8: min is more than max"},
      {"[[rule]]\n" + bien + "rows = { mim = 3 }\n", "5:10: unknown key \"mim\""},
      {"[[rule]]\n" + bien + "max-run = { pattern = \"??????\" }\n", "5:11: max-run needs pattern and rows"},
      {"[[rule]]\n" + bien + "count = { tile = \"12\", min = 1 }\n", "5:18: a tile is one digit, \"0\" to \"9\""},
      {"[[rule]]\n" + bien + "rows = { min = 1 }\nlast = [\"??????\"]\n", "6:8: a rule has one test: forbid, max-run, first, last, count or rows"},
      {"[[rule]]\n" + bien, "1:1: a rule has one test: forbid, max-run, first, last, count or rows"},
      {"[[rule]]\ncode = \"Mal\"\nmessage = \"m\"\nseverity = \"error\"\nrows = { min = 1 }\n",
       "2:8: a code is lowercase ASCII letters, digits and -"},
      {"[[rule]]\ncode = \"conteo\"\nmessage = \"m\"\nseverity = \"error\"\nrows = { min = 1 }\n", "2:8: \"conteo\" is one of check's own codes"},
      {"[[rule]]\n" + bien + "rows = { min = 1 }\n[[rule]]\n" + bien + "rows = { max = 9 }\n", "7:8: the code \"r\" is used twice"},
      {"[[rule]]\ncode = \"r\"\nmessage = \"a\\u0007b\"\nseverity = \"error\"\nrows = { min = 1 }\n",
       "3:11: a message is one line of text, with no control character"},
      {"[[rule]]\ncode = \"r\"\nmessage = \"m\"\nseverity = \"fatal\"\nrows = { min = 1 }\n", "4:12: severity is \"error\" or \"warning\""},
      {"[[rule]]\ncode = \"r\"\nseverity = \"error\"\nrows = { min = 1 }\n", "1:1: a rule needs a message"},
      {"rule = 3\n", "1:8: rules are [[rule]] tables"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.reglas);
    // The second row holds a letter, which check would report by itself. The empty stdout expected
    // below therefore shows that the run stopped before telling anything of the map.
    const Salida s = comprobar(c.reglas, {"000000", "12a456"});
    // Compares the beginning only, because what follows "not TOML: " is left open by the table.
    // The count of line ends then makes sure that the message is a single line.
    EXPECT_EQ(s.err.rfind("quindrel-map: quindrel.toml:" + c.error, 0), 0u) << s.err;
    EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.estado, 2);
  }
}

// A map takes the rules of the nearest quindrel.toml from its folder up to
// the top of its work tree, never one above it, never two merged; outside a
// work tree, only its own folder's. --rules and --no-rules choose for every
// map; a rules file of another name is warned of.
TEST_F(Normas, EachMapTakesTheNearestRulesFileInItsWorkTree) {
  // No map with a row in it can pass max = 0, so if this file were read where it should not be,
  // its finding would show in the output.
  const std::string arriba = regla(R"(rows = { max = 0 })");
  escribir(en("quindrel.toml"), arriba);  // above the work tree: never read
  const std::string r = en("pack");
  fs::create_directories(r + "/niveles/mundo1/cerca");
  // Makes pack the top of a work tree, the point where the search upwards must end.
  ASSERT_EQ(git({"init", "-q", "-b", "main"}, r).estado, 0);
  escribir(r + "/quindrel.toml", "[[rule]]\ncode = \"arriba\"\nmessage = \"m\"\nseverity = \"error\"\nrows = { max = 1 }\n");
  escribir(r + "/niveles/mundo1/cerca/quindrel.toml",
           "[[rule]]\ncode = \"cerca\"\nmessage = \"m\"\nseverity = \"error\"\nforbid = [\"9?????\"]\n");
  const std::string m = mapaDe({"000000", "900000"});
  escribir(r + "/niveles/mundo1/a.txt", m);
  escribir(r + "/niveles/mundo1/cerca/b.txt", m);
  escribir(r + "/niveles/mundo1/quindrel.yml", "rules: []\n");
  Salida s = mapa({"check", "niveles/mundo1/a.txt", "niveles/mundo1/cerca/b.txt"}, r);
  EXPECT_EQ(s.out, "niveles/mundo1/a.txt:1:1: error: m [arriba]\nniveles/mundo1/cerca/b.txt:3:1: error: m [cerca]\n");
  EXPECT_EQ(s.err, "quindrel-map: " + r + "/niveles/mundo1/quindrel.yml: warning: not read: the rules are read from quindrel.toml alone\n");
  // Standard input takes the current folder's.
  s = correr({"sh", "-c", "exec '" + std::string(QUINDREL_MAPA) + "' check - < ../a.txt"}, r + "/niveles/mundo1/cerca");
  EXPECT_EQ(s.out, "-:3:1: error: m [cerca]\n");
  s = mapa({"check", "--no-rules", "niveles/mundo1/a.txt", "niveles/mundo1/cerca/b.txt"}, r);
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.estado, 0);
  // Both maps have two rows, fewer than the five asked for, so each must give a finding from this
  // file and none from the files near it.
  escribir(en("otras.toml"), "[[rule]]\ncode = \"otras\"\nmessage = \"m\"\nseverity = \"warning\"\nrows = { min = 5 }\n");
  s = mapa({"check", "--rules", en("otras.toml"), "niveles/mundo1/a.txt", "niveles/mundo1/cerca/b.txt"}, r);
  EXPECT_EQ(s.out, "niveles/mundo1/a.txt:1:1: warning: m [otras]\nniveles/mundo1/cerca/b.txt:1:1: warning: m [otras]\n");
  EXPECT_EQ(mapa({"check", "--rules", "x", "--no-rules", "niveles/mundo1/a.txt"}, r).estado, 2);
  // Outside a work tree, the map's own folder alone.
  fs::create_directories(en("suelto/dentro"));
  escribir(en("suelto/dentro/c.txt"), m);
  escribir(en("suelto/quindrel.toml"), arriba);
  // Neither suelto nor the folder above it is in the repository made earlier, so the rules file
  // one level above the map must stay unread.
  s = mapa({"check", "suelto/dentro/c.txt"}, carpeta);
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.estado, 0) << s.err;
  // The same rules text as in the folder above, now beside the map, gives a finding: the silence
  // before came from the file's place, not from its content.
  escribir(en("suelto/dentro/quindrel.toml"), arriba);
  s = mapa({"check", "suelto/dentro/c.txt"}, carpeta);
  EXPECT_EQ(s.out, "suelto/dentro/c.txt:1:1: error: mal [r]\n");
  // A rules file that cannot be read is an error, never no rules: a link
  // that leads nowhere, a folder, a pipe.
  fs::remove(en("suelto/dentro/quindrel.toml"));
  // The link's target does not exist, so a plain existence test, which follows links, would say
  // there is no rules file and let the map pass without rules.
  fs::create_symlink("nada.toml", en("suelto/dentro/quindrel.toml"));
  s = mapa({"check", "suelto/dentro/c.txt"}, carpeta);
  EXPECT_EQ(s.err, "quindrel-map: suelto/dentro/quindrel.toml: cannot open: No such file or directory\n");
  EXPECT_EQ(s.estado, 2);
  fs::remove(en("suelto/dentro/quindrel.toml"));
  // Opening a pipe for reading normally waits until something opens it for writing, and nothing
  // does here. A program that opened it that way would hang this test instead of giving the error.
  ASSERT_EQ(mkfifo(en("suelto/dentro/quindrel.toml").c_str(), 0600), 0);
  s = mapa({"check", "suelto/dentro/c.txt"}, carpeta);
  EXPECT_EQ(s.err, "quindrel-map: suelto/dentro/quindrel.toml: not a regular file\n");
  EXPECT_EQ(s.estado, 2);
}

// review checks the maps against the rules of the older revision: a change
// cannot bring rules that pass it.
TEST_F(Normas, ReviewTakesTheRulesOfTheOlderRevision) {
  const std::string r = repositorio("r", mapaDe({"000000"}), true);
  escribir(r + "/quindrel.toml", "[[rule]]\ncode = \"sin-nueves\"\nmessage = \"un nueve\"\nseverity = \"error\"\nforbid = [\"9?????\"]\n");
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "normas"}, r).estado, 0);
  EXPECT_EQ(git({"checkout", "-q", "-b", "rama"}, r).estado, 0);
  escribir(r + "/niveles/n.txt", mapaDe({"000000", "900000"}));
  // The branch empties the rules in the same commit that adds the forbidden row, so under its own
  // rules the map would pass. The file is tracked since the commit on main, which is why commit -a
  // picks the change up.
  escribir(r + "/quindrel.toml", "");
  EXPECT_EQ(git({"commit", "-q", "-am", "nueve"}, r).estado, 0);
  // Three dots compare from the merge base, which is here the tip of main, the commit that holds
  // the rule.
  const Salida s = mapa({"review", "main...rama", "-o", "revision"}, r);
  EXPECT_EQ(s.estado, 1) << s.err;
  EXPECT_NE(leer(r + "/revision/index.md").find("- 3:1: error: un nueve \\[sin-nueves\\]"), std::string::npos)
      << leer(r + "/revision/index.md");
  // The same change passes once rules are off, so the status 1 above came from the rule and not
  // from another finding.
  EXPECT_EQ(mapa({"review", "--no-rules", "main...rama", "-o", "sin"}, r).estado, 0);
  // A rules file the older revision holds wrong stops the review.
  EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
  escribir(r + "/quindrel.toml", "[[rule]]\nmal = 1\n");
  EXPECT_EQ(git({"commit", "-q", "-am", "mal"}, r).estado, 0);
  // The wrong file is committed on main after the branch left it, so the merge base still holds
  // the valid one. Naming the two revisions apart makes the tip of main the older side.
  const Salida mal = mapa({"review", "main", "rama", "-o", "mal"}, r);
  EXPECT_EQ(mal.estado, 2);
  // Searched for inside the text, not at its beginning, since other words come before the colon
  // and the file's name.
  EXPECT_NE(mal.err.find(":quindrel.toml:2:1: unknown key \"mal\""), std::string::npos) << mal.err;
  EXPECT_FALSE(fs::exists(r + "/mal"));
}

// The README's and the manual pages' example of a team's rules are read as
// written and find in the example maps what the README shows.
TEST_F(Normas, TheExampleRulesFileWorksAsTheReadmeShows) {
  const std::string readme = leer(QUINDREL_README);
  const std::size_t seccion = readme.find("### A team's own rules");
  ASSERT_NE(seccion, std::string::npos);
  // Gives the first indented block after the section's title that begins with `empieza`, without
  // its four spaces. EXPECT is used because an ASSERT cannot stand in a function that returns a
  // value. If the block is missing, `desde` + 1 wraps round to 0 and the rest runs on the README's
  // beginning, with the failure already recorded.
  const auto bloque = [&](const std::string& empieza) {
    const std::size_t desde = readme.find("\n    " + empieza, seccion);
    EXPECT_NE(desde, std::string::npos) << empieza;
    std::string texto;
    std::istringstream lineas(readme.substr(desde + 1));
    // An empty line does not end the block, as the rules are set apart by blank lines. The first
    // line that is neither empty nor indented does.
    for (std::string l; std::getline(lineas, l) && (l.empty() || l.rfind("    ", 0) == 0);) texto += (l.empty() ? l : l.substr(4)) + "\n";
    // The blank lines between the block and the next paragraph were taken too, so the end is cut
    // back to a single LF.
    return texto.substr(0, texto.find_last_not_of('\n') + 1) + "\n";
  };
  const std::string reglas = bloque("# The team's rules"), mostrado = bloque("$ quindrel-map check");
  // Each manual page gives the same rules, the Spanish one in Spanish words.
  const auto ejemplo = [](const std::string& pagina, const std::string& titulo) {
    const std::size_t desde = pagina.find(".EX\n", pagina.find(titulo)) + 4;
    std::string texto = pagina.substr(desde, pagina.find(".EE\n", desde) - desde);
    for (const auto& [de, a] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\\\", "\\"}}) {
      // The search goes on after the replacement, so a backslash just written is not paired with
      // the next one: four become two, not one.
      for (std::size_t k = texto.find(de); k != std::string::npos; k = texto.find(de, k + a.size())) texto.replace(k, de.size(), a);
    }
    return texto;
  };
  EXPECT_EQ(ejemplo(leer(QUINDREL_PAGINA), ".SS \"Team rules\""), reglas);
  const std::string espanol = ejemplo(leer(QUINDREL_PAGINA_ES), ".SS \"Normas del equipo\"");
  // A match takes the line ends on both sides of the message and one is put back, so the lines
  // around it stay apart.
  const std::regex mensaje("\nmessage = \"[^\"\n]*\"\n");
  // The comparison starts at the first rule, past the opening comment, and leaves out the
  // messages, as both are translated. Codes, severities and tests must be equal in the two
  // languages.
  EXPECT_EQ(std::regex_replace(espanol.substr(espanol.find("\n[[rule]]")), mensaje, "\n"),
            std::regex_replace(reglas.substr(reglas.find("\n[[rule]]")), mensaje, "\n"));
  fs::create_directories(en("pack/niveles"));
  // Outside a work tree only the map's own folder is searched, so without this the maps in niveles
  // would not find the rules file in pack.
  ASSERT_EQ(git({"init", "-q", "-b", "main"}, en("pack")).estado, 0);
  for (const auto& e : fs::directory_iterator(QUINDREL_EJEMPLOS))
    if (e.path().extension() == ".txt") fs::copy_file(e.path(), en("pack/niveles/") + e.path().filename().string());
  for (const std::string& texto : {reglas, espanol}) {
    escribir(en("pack/quindrel.toml"), texto);
    // The shell expands the pattern in sorted order, which gives the findings a fixed order to
    // compare with the README. Calling the program directly would pass it the asterisk as it is.
    const Salida s = correr({"sh", "-c", "exec '" + std::string(QUINDREL_MAPA) + "' check niveles/*.txt"}, en("pack"));
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.estado, 1);
    // The Spanish rules give other messages, so for them the empty stderr and the status are
    // checked and not the text.
    if (texto == reglas) {
      // The README's block begins with the command typed, so that line is put before the real
      // output.
      EXPECT_EQ("$ quindrel-map check niveles/*.txt\n" + s.out, mostrado);
    }
  }
}

}  // namespace
