// check --format: the same findings, codes and counts in the form
// compilers use and in the forms CI systems read, each parsed back as its
// readers parse it.
#include "orden.h"

#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <tuple>

#ifndef QUINDREL_SARIF_VALIDATOR
#error "QUINDREL_SARIF_VALIDATOR must name Microsoft's SARIF validator"
#endif

namespace {

// One finding as a reader of any format gets it.
struct Visto {
  std::string archivo;
  std::size_t linea, columna;  // 0: none
  // Severities are kept in the GNU form's words, error, warning and note, so that findings from
  // different formats can compare equal.
  std::string gravedad, codigo, texto;
  // Orders by all six fields. Each format may list findings in its own order, so the test sorts
  // them before it compares, and a field left out here would also be ignored by ==.
  bool operator<(const Visto& o) const {
    return std::tie(archivo, linea, columna, gravedad, codigo, texto) <
           std::tie(o.archivo, o.linea, o.columna, o.gravedad, o.codigo, o.texto);
  }
  bool operator==(const Visto& o) const { return !(*this < o) && !(o < *this); }
};

// Lets GoogleTest print a finding readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Visto& v) {
  return os << v.archivo << ":" << v.linea << ":" << v.columna << " " << v.gravedad << " [" << v.codigo << "] "
            << v.texto;
}

// FILE:LINE:COLUMN: or FILE:LINE:, as editors match compilers' lines.
std::vector<Visto> deGnu(const std::string& salida) {
  // The file's part is lazy and ends only where a colon, digits and a colon follow, so "larga:
  // 7%.txt:2:7: error: ..." keeps its whole name. The text's part is greedy, so the code is the
  // last bracketed word.
  static const std::regex forma(R"(^(.+?):([0-9]+):(?:([0-9]+):)? (error|warning|note): (.*) \[([a-z0-9-]+)\]$)");
  std::vector<Visto> vistos;
  for (const std::string& linea : lineasDe(salida)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(linea, m, forma)) << linea;
    // EXPECT_TRUE does not stop the test, and a failed match leaves no groups to read.
    if (m.empty()) continue;
    vistos.push_back({m[1], std::stoul(m[2]), m[3].matched ? std::stoul(m[3]) : 0, m[4], m[6], m[5]});
  }
  return vistos;
}

// GitHub's runner: "::command key=value,key=value::message", each part
// unescaped as its toolkit escapes it.
std::string sinEscapes(std::string texto) {
  // "%25" must come last: a literal "%3A" is escaped as "%253A", and undoing "%25" first would
  // make it "%3A" and then ":".
  for (const auto& [escape, c] : std::vector<std::pair<std::string, std::string>>{
           {"%0D", "\r"}, {"%0A", "\n"}, {"%3A", ":"}, {"%2C", ","}, {"%25", "%"}}) {
    // The search goes on after the character put in, so "%2525" becomes "%25" and not "%".
    for (std::size_t i = 0; (i = texto.find(escape, i)) != std::string::npos; i += c.size()) texto.replace(i, 3, c);
  }
  return texto;
}

struct Comando {
  std::string orden;
  std::map<std::string, std::string> propiedades;
  std::string mensaje;
};

// Splits each line at its first blank and at the "::" that ends the properties. In "::error
// file=a.txt,line=2::text" these are at 7 and 25, which gives "error", the 17 characters between
// them, and "text".
std::vector<Comando> comandosDeGithub(const std::string& salida) {
  std::vector<Comando> comandos;
  for (const std::string& linea : lineasDe(salida)) {
    EXPECT_EQ(linea.rfind("::", 0), 0u) << linea;
    const std::size_t espacio = linea.find(' '), fin = linea.find("::", 2);
    EXPECT_LT(espacio, fin) << linea;
    if (espacio >= fin || fin == std::string::npos) continue;
    Comando c{linea.substr(2, espacio - 2), {}, sinEscapes(linea.substr(fin + 2))};
    // The split at commas comes before the unescaping: the comma of "corta, 1.txt" is still "%2C"
    // here and does not cut the name.
    std::stringstream partes(linea.substr(espacio + 1, fin - espacio - 1));
    for (std::string parte; std::getline(partes, parte, ',');) {
      c.propiedades[parte.substr(0, parte.find('='))] = sinEscapes(parte.substr(parte.find('=') + 1));
    }
    comandos.push_back(c);
  }
  return comandos;
}

// Turns annotations into findings, with "notice" as the GNU form's "note". The code is taken from
// the title: the prefix "quindrel-map [" has 14 characters and the closing bracket one, so the 19
// of "quindrel-map [crlf]" leave the 4 of "crlf".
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

// Each line is a JSON object by itself. Exactly six fields, all six read below, means that an
// extra one fails the test.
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

// Undoes percent encoding byte by byte, so "%C3%B1" becomes the two UTF-8 bytes of "ñ". The
// pattern first requires that blanks, colons and non-ASCII bytes do not stand unencoded.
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
    // A result names its rule twice, by index and by id; both must lead to the same entry of the
    // driver's rules.
    EXPECT_EQ(reglas.at(r.at("ruleIndex").get<std::size_t>()).at("id"), r.at("ruleId"));
    const nlohmann::json& lugar = r.at("locations").at(0).at("physicalLocation");
    EXPECT_EQ(lugar.at("artifactLocation").at("uriBaseId"), "SRCROOT");
    const nlohmann::json& region = lugar.at("region");
    // A region without startColumn gives 0, the same "none" as in the other readers.
    vistos.push_back({deUri(lugar.at("artifactLocation").at("uri")), region.at("startLine"), region.value("startColumn", 0u),
                      r.at("level"), r.at("ruleId"), r.at("message").at("text")});
  }
  return vistos;
}

// What is missing to validate SARIF, in one line: empty when the validator
// is there.
std::string sinValidador() {
  if (access(QUINDREL_SARIF_VALIDATOR, X_OK) == 0) return "";
  return "the SARIF logs are not validated: Microsoft's SARIF validator is not at " QUINDREL_SARIF_VALIDATOR
         "; `make tools` fetches it";
}

// The errors Microsoft's validator finds in a SARIF log (its own exit
// status is 0 whatever it finds: its output log says); none without it.
std::vector<std::string> erroresDeSarif(const std::string& carpeta, const std::string& log) {
  if (!sinValidador().empty()) return {};
  escribir(carpeta + "/log.sarif", log);
  // A test validates several logs in one folder; without this, a run that wrote nothing would be
  // judged by the previous run's output.
  fs::remove(carpeta + "/validado.sarif");
  const Salida v = correr({QUINDREL_SARIF_VALIDATOR, "validate", "log.sarif", "-o", "validado.sarif"}, carpeta,
                          {"DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1", "DOTNET_CLI_TELEMETRY_OPTOUT=1"});
  EXPECT_EQ(v.estado, 0) << v.out << v.err;
  std::vector<std::string> errores;
  const nlohmann::json validado = nlohmann::json::parse(leer(carpeta + "/validado.sarif"));
  for (const nlohmann::json& r : validado.at("runs").at(0).value("results", nlohmann::json::array())) {
    // A SARIF result without a level counts as a warning, so only those marked as errors are
    // returned, each with its whole JSON for the failure message.
    if (r.value("level", "warning") == "error") errores.push_back(r.at("ruleId").get<std::string>() + " " + r.dump());
  }
  return errores;
}

class Formatos : public Carpeta {};

// Runs check on the same maps in four formats, reads each output back into Visto and compares the
// sorted lists with the GNU form's, then does the same for the counts of --quiet.
TEST_F(Formatos, EveryFormatTellsTheSameFindings) {
  std::string cortas = "150\n";
  for (int i = 0; i < 150; ++i) cortas += "1\n";
  // One map a code, its codes and count; names with what each format escapes.
  struct Caso {
    std::string bytes;
    std::set<std::string> codigos;
    // What --quiet must count. It differs from the lines printed for ocultos.txt: 150 short rows
    // are counted, while the normal output shows 100 and a note.
    std::size_t hallazgos = 1;
  };
  // The count lines are chosen so that no stray "conteo" appears: linea.txt and nul.txt say 2
  // because their single line is read as two rows, and sin-fin.txt says 1 because its unended last
  // row is dropped.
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
    // Options go right after "check", before the file names.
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
    // Needed because the github form puts errors first, whatever file they are in.
    std::sort(vistos.begin(), vistos.end());
    porForma[forma] = vistos;
    // --quiet counts in every format: the same counts.
    con.insert(con.begin() + 1, "--quiet");
    const Salida q = mapa(con, carpeta);
    EXPECT_EQ(q.estado, 1);
    std::map<std::string, std::size_t> cuentas;
    if (forma == "gnu") {
      // The last ": " is the separator, as a name may hold one too: "larga: 7%.txt: 1 finding"
      // gives "larga: 7%.txt" and 1, stoul stopping at the blank.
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
      // With --quiet the log has no results; the counts stand in the properties of its artifacts.
      EXPECT_TRUE(corrida.at("results").empty());
      for (const nlohmann::json& a : corrida.at("artifacts"))
        cuentas[deUri(a.at("location").at("uri"))] = a.at("properties").at("findings");
    }
    std::map<std::string, std::size_t> esperadas;
    for (const auto& [nombre, mapa] : mapas) esperadas[nombre] = mapa.hallazgos;
    // Comparing whole maps also catches a file that is missing or one that should not be there.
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
    // Two findings from the first map, no-baldosa and fila-larga, and one from conteo.txt. They
    // are not sorted here, so the last is the count line's, whose Spanish text has "línea".
    ASSERT_EQ(vistos.size(), 3u);
    for (const Visto& v : vistos) EXPECT_EQ(v.texto.find("\xEF\xBF\xBD"), std::string::npos) << v.texto;  // no U+FFFD
    EXPECT_NE(vistos.back().texto.find("línea"), std::string::npos) << vistos.back().texto;
    EXPECT_EQ(vistos.front().archivo, "no baldosa ñ.txt");
    if (forma == "sarif") {
      EXPECT_NE(s.out.find("no%20baldosa%20%C3%B1.txt"), std::string::npos);
    }
  }
  // Nine maps with one finding each, two in "no baldosa ñ.txt", three in conflicto.txt, and 100
  // plus the note in ocultos.txt: 9 + 2 + 3 + 101.
  EXPECT_EQ(porForma["gnu"].size(), 115u);
  // Everything else was checked; the one step that could not be is told.
  if (!sinValidador().empty()) GTEST_SKIP() << sinValidador();
}

}  // namespace
