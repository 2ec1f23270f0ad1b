// quindrel-map: draws, checks and converts the map files of the editor.
// Usage errors, like every other error, are one line naming the word at
// fault, and exit status 2.
#include "fallo.h"
#include "ordenes.h"

#include <CLI/CLI.hpp>

#include "mapfile/escritura.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

// A whole number from `menor` to `mayor`, written in plain digits; none
// when it is not.
std::optional<std::size_t> numero(const std::string& texto, std::size_t menor, std::size_t mayor) {
  const bool digitos = !texto.empty() && texto.size() <= 18 && texto.find_first_not_of("0123456789") == std::string::npos;
  const std::size_t valor = digitos ? std::stoull(texto) : 0;
  if (!digitos || valor < menor || valor > mayor) return std::nullopt;
  return valor;
}

// An option and the value it was given, for an error: a value of hundreds
// of digits is cut short.
std::string conValor(const std::string& opcion, const std::string& valor) {
  const std::string junto = opcion + " " + valor;
  return junto.size() > 60 ? junto.substr(0, 60) + "..." : junto;
}

int escalaDe(const std::string& texto) {
  if (texto.empty()) return 1;
  const auto escala = numero(texto, 1, 8);
  if (!escala) throw Fallo{conValor("--scale", texto), "not a whole number from 1 to 8"};
  return static_cast<int>(*escala);
}

std::optional<std::pair<std::size_t, std::size_t>> rango(const std::string& texto) {
  if (texto.empty()) return std::nullopt;
  const std::size_t dos = texto.find(':');
  const std::size_t enorme = std::size_t{1} << 62;
  const auto primera = numero(texto.substr(0, dos), 1, enorme);
  const auto ultima = dos == std::string::npos ? std::nullopt : numero(texto.substr(dos + 1), 1, enorme);
  if (!primera || !ultima || *primera > *ultima) {
    throw Fallo{conValor("--rows", texto), "not FIRST:LAST, two row numbers from 1, the first not after the last"};
  }
  return std::make_pair(*primera, *ultima);
}

// What CLI11 found wrong, said in the command's own words.
Fallo deUso(const CLI::ParseError& error) {
  const std::string texto = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    return {texto.substr(0, texto.find_first_of(": ")), "needs a value"};
  }
  return {"usage", texto};
}

void sobrante(CLI::App* orden) {
  std::vector<std::string> resto = orden->remaining();
  // "--" ends the options; what follows it was taken as positionals.
  resto.erase(std::remove(resto.begin(), resto.end(), "--"), resto.end());
  if (resto.empty()) return;
  const std::string& palabra = resto.front();
  const bool opcion = palabra.size() > 1 && palabra[0] == '-';
  throw Fallo{palabra, std::string(opcion ? "unknown option" : "unexpected argument") + " for " +
                           orden->get_name() + "; see quindrel-map " + orden->get_name() + " --help"};
}

void falta(bool dado, const std::string& orden, const std::string& que) {
  if (!dado) throw Fallo{orden, "needs " + que + "; see quindrel-map " + orden + " --help"};
}

// An option given twice would silently lose one of its values: refused,
// before the options' end ("--").
void repetidas(int argc, char** argv) {
  std::map<std::string, std::string> vistas;
  const std::map<std::string, std::string> alias = {{"-o", "--output"}, {"-q", "--quiet"}, {"-h", "--help"}};
  for (int i = 1; i < argc; ++i) {
    const std::string palabra = argv[i];
    if (palabra == "--") return;
    if (palabra.size() < 2 || palabra[0] != '-') continue;
    std::string opcion = palabra[1] == '-' ? palabra.substr(0, palabra.find('=')) : palabra.substr(0, 2);
    if (alias.count(opcion)) opcion = alias.at(opcion);
    if (vistas.count(opcion)) throw Fallo{opcion, "is given twice; give it once"};
    vistas[opcion] = palabra;
  }
}

// What is written to standard output must have got there.
int salidaEscrita(int estado) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return decir({"standard output", std::string("cannot write: ") + (errno ? std::strerror(errno) : "write error")});
  }
  return estado;
}

}  // namespace

int main(int argc, char** argv) {
  // A command waits for a slow reader as long as it takes, and Ctrl-C ends
  // it at once but for the few calls that put an output in place.
  plazoSinAvanceMs = -1;
  esperaDeSenales = Espera::soloAlConfirmar;

  CLI::App app{"Draws, checks and converts the map files of QuindrelMapGenerator.", "quindrel-map"};
  app.set_version_flag("--version", "quindrel-map 1.0.0");
  app.allow_extras();

  std::string mapa, salida, filas, escala, imagen, capa, formato;
  std::vector<std::string> mapas;
  bool callado = false, estricto = false;

  CLI::App* render = app.add_subcommand("render", "Draw a circuit as a PNG picture.");
  render->add_option("MAP", mapa, "The map file; - reads standard input")->required()->type_name("");
  render->add_option("-o,--output", salida, "The PNG file to write; - writes standard output")->required()->type_name("FILE");
  render->add_option("--rows", filas, "Only rows FIRST to LAST, counted from 1")->type_name("FIRST:LAST");
  render->add_option("--scale", escala, "Pixels per tile pixel, 1 to 8 (default 1)")->type_name("N");

  CLI::App* check = app.add_subcommand("check", "Tell what in map files the editor reads otherwise than it looks.");
  check->add_option("MAP", mapas, "The map files; - reads standard input")->required()->type_name("");
  check->add_flag("-q,--quiet", callado, "Print only the number of findings of each file");
  check->add_flag("--strict", estricto, "Exit 1 on warnings too, not only on errors");

  CLI::App* exportar_ = app.add_subcommand("export", "Write a circuit as a Tiled map, TMX or TMJ.");
  exportar_->add_option("MAP", mapa, "The map file; - reads standard input")->required()->type_name("");
  exportar_->add_option("-o,--output", salida, "The map to write, ending in .tmx or .tmj; - writes standard output")
      ->required()
      ->type_name("FILE");
  exportar_->add_option("--format", formato, "tmx or tmj, for an output whose name does not say (such as -)")
      ->type_name("KIND");
  exportar_->add_option("--tileset-image", imagen, "Where to write the tile pictures (default: quindrel-tiles.png beside the map)")
      ->type_name("PATH");

  CLI::App* importar_ = app.add_subcommand("import", "Read a Tiled map, TMX or TMJ, back into a map file.");
  importar_->add_option("MAP", mapa, "The Tiled map; - reads standard input")->required()->type_name("IN");
  importar_->add_option("-o,--output", salida, "The map file to write; - writes standard output")->required()->type_name("FILE");
  importar_->add_option("--layer", capa, "The tile layer to take, when there is more than one; GROUP/LAYER for one in a group")
      ->type_name("NAME");

  for (CLI::App* orden : {render, check, exportar_, importar_}) orden->allow_extras();
  app.footer("Each subcommand has its own --help. See quindrel-map(1).");

  CLI::App* orden = nullptr;
  try {
    try {
      repetidas(argc, argv);
      app.parse(argc, argv);
    } catch (const CLI::Success& fin) {
      std::ostringstream texto;
      const int estado = app.exit(fin, texto, texto);
      std::fputs(texto.str().c_str(), stdout);
      return salidaEscrita(estado);
    } catch (const CLI::RequiredError& error) {
      // The values are taken by now: what a subcommand lacks is told below,
      // in the command's own words.
      if (app.get_subcommands().empty()) throw deUso(error);
    } catch (const CLI::ParseError& error) {
      throw deUso(error);
    }
    if (app.get_subcommands().empty()) {
      const std::vector<std::string> resto = app.remaining();
      if (resto.empty()) throw Fallo{"usage", "a subcommand is needed: render, check, export or import; see quindrel-map --help"};
      throw Fallo{resto.front(), "unknown subcommand; the subcommands are render, check, export and import"};
    }
    orden = app.get_subcommands().front();
    sobrante(orden);
    if (orden == check) {
      falta(!mapas.empty(), "check", "at least one map file");
      return salidaEscrita(revisar(mapas, callado, estricto));
    }
    falta(!mapa.empty(), orden->get_name(), orden == importar_ ? "a Tiled map to read" : "a map file to read");
    falta(!salida.empty(), orden->get_name(), "-o and the file to write");
    if (orden == render) {
      dibujar(mapa, salida, rango(filas), escalaDe(escala));
    } else if (orden == exportar_) {
      exportar(mapa, salida, imagen, formato);
    } else {
      importar(mapa, salida, capa);
    }
    return 0;
  } catch (const Fallo& fallo) {
    return decir(fallo);
  } catch (const std::bad_alloc&) {
    return decir({orden ? orden->get_name() : "quindrel-map", "out of memory"});
  } catch (const std::exception& error) {
    return decir({orden ? orden->get_name() : "quindrel-map", error.what()});
  }
}
