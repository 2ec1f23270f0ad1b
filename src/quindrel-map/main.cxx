// quindrel-map: draws, checks and converts the map files of the editor.
// Usage errors, like every other error, are one line naming the word at
// fault, and exit status 2.
#include "fallo.h"
#include "ordenes.h"

#include <CLI/CLI.hpp>

#include <cstdio>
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
  const std::vector<std::string> resto = orden->remaining();
  if (resto.empty()) return;
  const std::string& palabra = resto.front();
  const bool opcion = palabra.size() > 1 && palabra[0] == '-';
  throw Fallo{palabra, std::string(opcion ? "unknown option" : "unexpected argument") + " for " +
                           orden->get_name() + "; see quindrel-map " + orden->get_name() + " --help"};
}

void falta(bool dado, const std::string& orden, const std::string& que) {
  if (!dado) throw Fallo{orden, "needs " + que + "; see quindrel-map " + orden + " --help"};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Draws, checks and converts the map files of QuindrelMapGenerator.", "quindrel-map"};
  app.set_version_flag("--version", "quindrel-map 1.0.0");
  app.allow_extras();

  std::string mapa, salida, filas, escala, imagen, capa;
  std::vector<std::string> mapas;
  bool callado = false;

  CLI::App* render = app.add_subcommand("render", "Draw a circuit as a PNG picture.");
  render->add_option("MAP", mapa, "The map file");
  render->add_option("-o,--output", salida, "The PNG file to write");
  render->add_option("--rows", filas, "Only rows FIRST to LAST, counted from 1")->type_name("FIRST:LAST");
  render->add_option("--scale", escala, "Pixels per tile pixel, 1 to 8 (default 1)")->type_name("N");

  CLI::App* check = app.add_subcommand("check", "Tell what in map files the editor reads otherwise than it looks.");
  check->add_option("MAP", mapas, "The map files");
  check->add_flag("-q,--quiet", callado, "Print only the number of findings of each file");

  CLI::App* exportar_ = app.add_subcommand("export", "Write a circuit as a Tiled map, TMX or TMJ.");
  exportar_->add_option("MAP", mapa, "The map file");
  exportar_->add_option("-o,--output", salida, "The map to write, ending in .tmx or .tmj");
  exportar_->add_option("--tileset-image", imagen, "Where to write the tile pictures (default: quindrel-tiles.png beside the map)")
      ->type_name("PATH");

  CLI::App* importar_ = app.add_subcommand("import", "Read a Tiled map, TMX or TMJ, back into a map file.");
  importar_->add_option("MAP", mapa, "The Tiled map")->type_name("IN");
  importar_->add_option("-o,--output", salida, "The map file to write");
  importar_->add_option("--layer", capa, "The tile layer to take, when there is more than one")->type_name("NAME");

  for (CLI::App* orden : {render, check, exportar_, importar_}) orden->allow_extras();
  app.footer("Each subcommand has its own --help. See quindrel-map(1).");

  try {
    try {
      app.parse(argc, argv);
    } catch (const CLI::Success& fin) {
      return app.exit(fin);
    } catch (const CLI::ParseError& error) {
      throw deUso(error);
    }
    if (app.get_subcommands().empty()) {
      const std::vector<std::string> resto = app.remaining();
      if (resto.empty()) throw Fallo{"usage", "a subcommand is needed: render, check, export or import; see quindrel-map --help"};
      throw Fallo{resto.front(), "unknown subcommand; the subcommands are render, check, export and import"};
    }
    CLI::App* orden = app.get_subcommands().front();
    sobrante(orden);
    if (orden == check) {
      falta(!mapas.empty(), "check", "at least one map file");
      return revisar(mapas, callado);
    }
    falta(!mapa.empty(), orden->get_name(), orden == importar_ ? "a Tiled map to read" : "a map file to read");
    falta(!salida.empty(), orden->get_name(), "-o and the file to write");
    if (orden == render) {
      dibujar(mapa, salida, rango(filas), escalaDe(escala));
    } else if (orden == exportar_) {
      exportar(mapa, salida, imagen);
    } else {
      importar(mapa, salida, capa);
    }
    return 0;
  } catch (const Fallo& fallo) {
    return decir(fallo);
  }
}
