// check: what in a map file the editor reads otherwise than it looks, in
// the form compilers use, FILE:LINE:COLUMN: error|warning: text [code], or
// in the forms CI systems read: GitHub's workflow commands, JSON Lines,
// SARIF and GitLab's Code Quality report.
#include "ordenes.h"

#include "cambios/libgit2.h"
#include "cambios/revisiones.h"

#include "comun/caracteres.h"
#include "comun/color.h"
#include "comun/entrada.h"
#include "comun/normas.h"
#include "comun/opciones.h"
#include "comun/revision.h"
#include "comun/version.h"
#include "nucleo/restos.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

enum class Forma { gnu, github, json, sarif, codeclimate };

const char* palabraDe(Gravedad g) { return g == Gravedad::error ? "error" : g == Gravedad::aviso ? "warning" : "note"; }

// JSON takes only UTF-8: a name or text that is not is shown with U+FFFD.
std::string json(const nlohmann::json& valor) {
  return valor.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// As GitHub's toolkit escapes a workflow command's message, and its
// properties, where ':' and ',' separate.
std::string escaparGithub(const std::string& texto, bool propiedad) {
  std::string hecho;
  for (const char c : texto) {
    if (c == '%') hecho += "%25";
    else if (c == '\r') hecho += "%0D";
    else if (c == '\n') hecho += "%0A";
    else if (propiedad && c == ':') hecho += "%3A";
    else if (propiedad && c == ',') hecho += "%2C";
    else hecho += c;
  }
  return hecho;
}

// A path as a URI reference: every byte but the unreserved ones and '/'
// percent-encoded.
std::string uri(const std::string& camino) {
  std::string hecho;
  for (const char c : camino) {
    const auto b = static_cast<unsigned char>(c);
    // ASCII alone: the user's character set may call other bytes letters.
    const bool letraOCifra = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
    if (letraOCifra || std::string_view("-._~/").find(c) != std::string_view::npos) {
      hecho += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", b);
      hecho += escape;
    }
  }
  return hecho;
}

std::string carpetaActual() {
  std::unique_ptr<char, decltype(&std::free)> camino(getcwd(nullptr, 0), &std::free);
  return camino ? camino.get() : "";
}

// Where a finding is, as SARIF says it: relative to the current folder
// (SRCROOT) when the file is in it, else by its whole name.
nlohmann::json lugar(const std::string& mapa, const std::string& actual) {
  if (mapa.empty() || mapa[0] != '/') return {{"uri", uri(mapa)}, {"uriBaseId", "SRCROOT"}};
  if (!actual.empty() && mapa.rfind(actual + "/", 0) == 0) {
    return {{"uri", uri(mapa.substr(actual.size() + 1))}, {"uriBaseId", "SRCROOT"}};
  }
  return {{"uri", "file://" + uri(mapa)}};
}

// Where a finding is, as GitLab's Code Quality report says it: relative to
// the current folder (the work tree's top, in a CI job) when it is in it.
std::string rutaRelativa(const std::string& mapa, const std::string& actual) {
  if (!mapa.empty() && mapa[0] == '/' && !actual.empty() && mapa.rfind(actual + "/", 0) == 0)
    return mapa.substr(actual.size() + 1);
  return mapa;
}

// A finding's fingerprint, the same in every run so that GitLab tells new
// findings from old: FNV-1a (64 bits) of its file, code, line, column and
// text.
std::string huella(const std::string& ruta, const Hallazgo& h) {
  std::uint64_t valor = 14695981039346656037ull;
  const auto mezclar = [&](std::string_view parte) {
    for (const char c : parte) valor = (valor ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    valor = (valor ^ 0xffu) * 1099511628211ull;  // ends each part, so that "ab"+"c" is not "a"+"bc"
  };
  mezclar(ruta);
  mezclar(h.codigo);
  mezclar(std::to_string(h.linea));
  mezclar(std::to_string(h.columna));
  mezclar(h.texto);
  char texto[17];
  std::snprintf(texto, sizeof texto, "%016llx", static_cast<unsigned long long>(valor));
  return texto;
}

// A name as the GNU form begins its line: never with "::", which GitHub's
// runner would take for a command of its own ("./" names the same file).
std::string nombreGnu(const std::string& mapa) {
  const std::string nombre = mostrar(mapa);
  return nombre.rfind("::", 0) == 0 ? "./" + nombre : nombre;
}

struct Informe {
  Forma forma;
  bool callado;
  bool enColor = false;  // the GNU form's severities, for people
  nlohmann::json resultados = nlohmann::json::array();
  nlohmann::json archivos = nlohmann::json::array();
  std::vector<std::pair<std::string, Hallazgo>> guardados{};
  std::vector<Codigo> propios{};  // the team rules' codes the run has met, each once

  void conocer(const Normas& normas) {
    for (const Norma& n : normas.normas) {
      const auto igual = [&](const Codigo& c) { return n.codigo == c.codigo; };
      if (std::none_of(propios.begin(), propios.end(), igual)) propios.push_back({n.codigo, n.mensaje});
    }
  }
  std::string actual = carpetaActual();

  void contar(const std::string& mapa, std::size_t hallazgos) {
    switch (forma) {
      case Forma::gnu:
        std::printf("%s: %zu finding%s\n", nombreGnu(mapa).c_str(), hallazgos, hallazgos == 1 ? "" : "s");
        break;
      case Forma::github:
        std::printf("::notice file=%s,title=quindrel-map::%zu finding%s\n", escaparGithub(bytesEnUtf8(mapa), true).c_str(),
                    hallazgos, hallazgos == 1 ? "" : "s");
        break;
      case Forma::json:
        std::printf("%s\n", json({{"file", mapa}, {"findings", hallazgos}}).c_str());
        break;
      case Forma::sarif:
        archivos.push_back({{"location", lugar(mapa, actual)}, {"properties", {{"findings", hallazgos}}}});
        break;
      case Forma::codeclimate: break;  // refused with --quiet
    }
  }

  void decir(const std::string& mapa, const Hallazgo& h) {
    const std::string columna = h.columna ? ":" + std::to_string(h.columna) : "";
    switch (forma) {
      case Forma::gnu:
        std::printf("%s:%zu%s: %s%s%s: %s [%s]\n", nombreGnu(mapa).c_str(), h.linea, columna.c_str(),
                    !enColor ? "" : h.gravedad == Gravedad::error ? colorError : h.gravedad == Gravedad::aviso ? colorAviso : "",
                    palabraDe(h.gravedad), enColor && h.gravedad != Gravedad::nota ? sinColor : "", h.texto.c_str(),
                    h.codigo.c_str());
        break;
      case Forma::github:
        std::printf("::%s file=%s,line=%zu%s,title=%s::%s\n",
                    h.gravedad == Gravedad::nota ? "notice" : palabraDe(h.gravedad),
                    escaparGithub(bytesEnUtf8(mapa), true).c_str(),
                    h.linea, h.columna ? (",col=" + std::to_string(h.columna)).c_str() : "",
                    escaparGithub(std::string("quindrel-map [") + h.codigo + "]", true).c_str(),
                    escaparGithub(h.texto, false).c_str());
        break;
      case Forma::json:
        std::printf("%s\n", json({{"file", mapa},
                                  {"line", h.linea},
                                  {"column", h.columna ? nlohmann::json(h.columna) : nlohmann::json()},
                                  {"severity", palabraDe(h.gravedad)},
                                  {"code", h.codigo},
                                  {"message", h.texto}})
                                .c_str());
        break;
      case Forma::sarif: {
        nlohmann::json region = {{"startLine", h.linea}};
        if (h.columna) region["startColumn"] = h.columna;
        resultados.push_back({{"ruleId", h.codigo},
                              {"level", palabraDe(h.gravedad)},
                              {"message", {{"text", h.texto}}},
                              {"locations", {{{"physicalLocation", {{"artifactLocation", lugar(mapa, actual)},
                                                                     {"region", region}}}}}}});
        break;
      }
      case Forma::codeclimate: {
        const std::string ruta = rutaRelativa(mapa, actual);
        resultados.push_back({{"type", "issue"},
                              {"description", h.texto},
                              {"check_name", h.codigo},
                              {"categories", {"Bug Risk"}},
                              {"severity", h.gravedad == Gravedad::error ? "major" : h.gravedad == Gravedad::aviso ? "minor" : "info"},
                              {"fingerprint", huella(ruta, h)},
                              {"location", {{"path", ruta}, {"lines", {{"begin", h.linea}}}}}});
        break;
      }
    }
  }

  void anadir(const std::string& mapa, Revision r) {
    if (callado) return contar(mapa, r.hallazgos);
    for (Hallazgo& h : r.mostrados) {
      if (forma == Forma::github) {
        guardados.emplace_back(mapa, std::move(h));
      } else {
        decir(mapa, h);
      }
    }
  }

  // GitHub shows the first ten of each kind a step: errors go first, of
  // every file. SARIF is one log. Both are written once every file is read.
  void acabar() {
    std::stable_sort(guardados.begin(), guardados.end(),
                     [](const auto& a, const auto& b) { return a.second.gravedad < b.second.gravedad; });
    for (const auto& [mapa, h] : guardados) decir(mapa, h);
    if (forma == Forma::codeclimate) {
      std::printf("%s\n", resultados.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
      return;
    }
    if (forma != Forma::sarif) return;
    nlohmann::json reglas = nlohmann::json::array();
    std::vector<std::string> ids;
    std::vector<Codigo> codigos = codigosDeHallazgo();
    codigos.insert(codigos.end(), propios.begin(), propios.end());
    for (const Codigo& c : codigos) {
      reglas.push_back({{"id", c.codigo}, {"shortDescription", {{"text", c.descripcion}}}});
      ids.push_back(c.codigo);
    }
    for (nlohmann::json& resultado : resultados) {
      const auto regla = std::find(ids.begin(), ids.end(), resultado["ruleId"].get<std::string>());
      resultado["ruleIndex"] = regla - ids.begin();
    }
    nlohmann::json corrida = {
        {"tool", {{"driver", {{"name", "quindrel-map"}, {"version", versionDelComando}, {"rules", reglas}}}}},
        {"columnKind", "unicodeCodePoints"},
        {"results", resultados}};
    if (!actual.empty()) corrida["originalUriBaseIds"] = {{"SRCROOT", {{"uri", "file://" + uri(actual + "/")}}}};
    if (callado) corrida["artifacts"] = archivos;
    const nlohmann::json log = {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                                {"version", "2.1.0"},
                                {"runs", {corrida}}};
    std::printf("%s\n", log.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  }
};

// A path in a command the user may type: quoted for the shell, or with
// its control bytes escaped where a quote would break the finding's line.
std::string enOrden(const std::string& camino) {
  const bool control = std::any_of(camino.begin(), camino.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  const std::string operando = !camino.empty() && camino[0] == '-' ? "./" + camino : camino;
  return control ? mostrar(operando, camino.size() + 4) : paraLaConsola(operando);
}

// What interrupted saves of `mapa` left beside it, each a finding of the
// first line: a backup holds the old map (and the map may be a mix of the
// two), a new file holds a partial new one (and the map is whole).
void anadirRestos(const std::string& mapa, Revision& r) {
  std::vector<Hallazgo> primeros;
  for (const Resto& resto : restosDe(mapa)) {
    const char* plantilla =
        resto.copia ? (resto.seguro ? _("an interrupted save left the old map in %s; to put it back: mv -- %s %s")
                                    : _("an interrupted save may have left the old map in %s; if so, to put it "
                                        "back: mv -- %s %s"))
                    : (resto.seguro ? _("an interrupted save left a partial new map in %s; the map is whole; "
                                        "to remove it: rm -- %s")
                                    : _("an interrupted save may have left a partial new map in %s; the map is "
                                        "whole; to remove it: rm -- %s"));
    const Gravedad gravedad = resto.copia ? Gravedad::error : Gravedad::aviso;
    ++r.hallazgos;
    ++(gravedad == Gravedad::error ? r.errores : r.avisos);
    primeros.push_back({1, 0, gravedad,
                        formato(plantilla, {mostrar(resto.camino, resto.camino.size() + 4), enOrden(resto.camino),
                                            enOrden(mapa)}),
                        "interrumpido"});
  }
  r.mostrados.insert(r.mostrados.begin(), primeros.begin(), primeros.end());
}

// Prints what in each map file the editor would read otherwise than it
// looks; returns the exit status: 1 when a file has an error (or, with
// `estricto`, a warning), 2 when a file cannot be read.
// A rules file that cannot be read ends the run.
int revisar(const std::vector<std::string>& mapas, Informe& informe, bool estricto, BuscarNormas& buscar) {
  int estado = 0;
  for (const std::string& mapa : mapas) {
    const std::shared_ptr<const Normas> normas = buscar.de(mapa);
    if (normas) informe.conocer(*normas);
    try {
      std::uint64_t tamano = 0;
      const Cerrar archivo{abrirEntrada(mapa, maximoMapa, &tamano)};
      Revision r = revisarMapa(mapa, archivo.fd, tamano, normas.get());
      // Standard input has no folder to look in.
      if (mapa != "-") anadirRestos(mapa, r);
      if ((r.errores > 0 || (estricto && r.hallazgos > 0)) && estado == 0) estado = 1;
      informe.anadir(mapa, std::move(r));
    } catch (const Fallo& fallo) {
      estado = decir(fallo);
    }
  }
  informe.acabar();
  return estado;
}

const std::pair<const char*, Forma> formas[] = {
    {"gnu", Forma::gnu},     {"github", Forma::github},
    {"json", Forma::json},   {"sarif", Forma::sarif},
    {"codeclimate", Forma::codeclimate}};

Forma formaDe(const std::string& nombre) {
  for (const auto& [palabra, forma] : formas)
    if (nombre == palabra) return forma;
  throw Fallo{conValor("--format", nombre), _("not a format; the formats are gnu, github, json, sarif and codeclimate")};
}

struct OpcionesCheck {
  std::vector<std::string> mapas;
  BuscarNormas normas;
  std::string forma = "gnu", lista, color;
  bool callado = false, estricto = false, nulo = false;
};

// The map files a folder holds, at any depth, in the order of their
// paths: in a git work tree whose attributes mark some of its files as
// maps (diff or merge set to quindrel), those; else its *.txt files. What
// begins with a dot (.git) is left out, and a link is neither followed nor
// checked.
void anadirDeCarpeta(const std::string& carpeta, std::vector<std::string>& mapas) {
  std::vector<std::string> archivos;
  std::error_code error;
  std::filesystem::recursive_directory_iterator i(carpeta, std::filesystem::directory_options::none, error), fin;
  if (error) throw Fallo{carpeta, formato(_("cannot open: %s"), {error.message()})};
  for (; i != fin; i.increment(error)) {
    if (error) throw Fallo{carpeta, formato(_("cannot read: %s"), {error.message()})};
    const std::filesystem::path& ruta = i->path();
    if (ruta.filename().string().rfind('.', 0) == 0) {
      if (i->is_directory(error)) i.disable_recursion_pending();
      continue;
    }
    if (i->is_regular_file(error) && !i->is_symlink(error)) archivos.push_back(ruta.string());
  }
  std::sort(archivos.begin(), archivos.end());
  std::optional<std::vector<bool>> marcados;
  try {
    marcados = marcadosEnSuArbol(carpeta, archivos, "quindrel");
  } catch (const ErrorDeGit& fallo) {
    avisar(carpeta, formato(_("git cannot read the attributes here (%s); the *.txt files are checked"), {fallo.what()}));
  }
  std::vector<std::string> hallados;
  if (marcados && std::find(marcados->begin(), marcados->end(), true) != marcados->end()) {
    for (std::size_t k = 0; k < archivos.size(); ++k)
      if ((*marcados)[k]) hallados.push_back(archivos[k]);
  } else {
    for (const std::string& a : archivos)
      if (std::filesystem::path(a).extension() == ".txt") hallados.push_back(a);
  }
  if (hallados.empty()) avisar(carpeta, _("holds no map file (*.txt)"));
  mapas.insert(mapas.end(), hallados.begin(), hallados.end());
}

// The names a list file holds, one a line, or with `nulo` each ended by a
// NUL byte; empty names are none.
void anadirDeLista(const std::string& lista, bool nulo, std::vector<std::string>& mapas) {
  constexpr std::uint64_t mayorLista = std::uint64_t{64} << 20;
  const Cerrar archivo{abrirEntrada(lista, mayorLista)};
  const std::string texto = leerTodo(lista, archivo.fd, mayorLista);
  const char fin = nulo ? '\0' : '\n';
  for (std::size_t desde = 0; desde < texto.size();) {
    const std::size_t hasta = std::min(texto.find(fin, desde), texto.size());
    if (hasta > desde) mapas.push_back(texto.substr(desde, hasta - desde));
    desde = hasta + 1;
  }
}

}  // namespace

void agregarOpcionesDeNormas(CLI::App& orden, BuscarNormas& normas) {
  CLI::Option* dado = orden.add_option("--rules", normas.archivo,
                                       _("Check every map against the team rules in FILE, not those of its own quindrel.toml"))
                          ->type_name("FILE");
  orden.add_flag("--no-rules", normas.ninguna, _("Check no team rules, whatever quindrel.toml says"))->excludes(dado);
}

Orden prepararCheck(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesCheck>();
  CLI::App* check = app.add_subcommand("check", _("Tell what in map files the editor reads otherwise than it looks."));
  check->add_option(N_("MAP"), opciones->mapas,
                    _("The map files; - reads standard input, and a folder stands for the maps in it (the files git's attributes mark as maps, else *.txt)"))
      ->type_name("");
  check->add_option("--files-from", opciones->lista,
                    _("Check the map files named in FILE too, one a line; - reads the names from standard input"))
      ->type_name("FILE");
  check->add_flag("-0,--null", opciones->nulo,
                  _("The names in --files-from each end with a NUL byte, as git ls-files -z and find -print0 write them"));
  check->add_flag("-q,--quiet", opciones->callado, _("Print only the number of findings of each file"));
  check->add_flag("--strict", opciones->estricto, _("Exit 1 on warnings too, not only on errors"));
  agregarOpcionesDeNormas(*check, opciones->normas);
  check->add_option("--color", opciones->color,
                    _("Colour the words error and warning: auto (on a terminal, unless NO_COLOR is set; the default), "
                      "always or never; only the gnu form is ever coloured"))
      ->type_name("WHEN");
  check->add_option("--format", opciones->forma,
                    _("How findings are written: gnu (FILE:LINE:COLUMN:, the default), github (GitHub Actions' "
                      "workflow commands), json (JSON Lines), sarif (a SARIF 2.1.0 log) or codeclimate "
                      "(GitLab's Code Quality report)"))
      ->type_name("FORMAT");
  return {check, [opciones] {
            if (!opciones->lista.empty()) {
              if (opciones->lista == "-" &&
                  std::find(opciones->mapas.begin(), opciones->mapas.end(), "-") != opciones->mapas.end()) {
                throw Fallo{"-", _("standard input cannot hold both the list of files and a map")};
              }
              anadirDeLista(opciones->lista, opciones->nulo, opciones->mapas);
            }
            falta(!opciones->mapas.empty(), "check", _("at least one map file"));
            // A folder stands for the map files in it.
            std::vector<std::string> mapas;
            for (const std::string& mapa : opciones->mapas) {
              struct stat datos {};
              if (mapa != "-" && stat(mapa.c_str(), &datos) == 0 && S_ISDIR(datos.st_mode)) {
                anadirDeCarpeta(mapa, mapas);
              } else {
                mapas.push_back(mapa);
              }
            }
            opciones->mapas = std::move(mapas);
            Informe informe{formaDe(opciones->forma), opciones->callado};
            // The forms for CI systems and scripts are never coloured.
            informe.enColor = conColor(opciones->color, 1) && informe.forma == Forma::gnu;
            if (informe.forma == Forma::codeclimate && informe.callado) {
              throw Fallo{"--quiet", _("GitLab's Code Quality report holds findings, not counts; leave --quiet out")};
            }
            // JSON, SARIF and Code Quality are UTF-8, whatever the user's
            // character set.
            if (informe.forma == Forma::json || informe.forma == Forma::sarif || informe.forma == Forma::codeclimate) {
              bind_textdomain_codeset("quindrel-map", "UTF-8");
            }
            return revisar(opciones->mapas, informe, opciones->estricto, opciones->normas);
          },
          {{"--format",
            [](const std::vector<std::string>&) {
              std::vector<std::string> nombres;
              for (const auto& forma : formas) nombres.push_back(forma.first);
              return nombres;
            }},
           {"--color", [](const std::vector<std::string>&) { return std::vector<std::string>{"auto", "always", "never"}; }}}};
}
