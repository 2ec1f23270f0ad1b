// rows: the rows the editor reads, one a line and nothing else, whatever
// they hold: what `git diff` shows of a map through a textconv, so that its
// line numbers are the editor's row numbers. A file that is no map is
// shown as it is, so that no change to it is hidden.
#include "ordenes.h"

#include "comun/entrada.h"
#include "comun/filas.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct OpcionesRows {
  std::string mapa;
  bool textconv = false;
};

// Every line of a map for git's textconv: the rows first, so that line
// numbers stay the editor's row numbers, each end but an LF said after its
// row; then the count line and the line the editor drops. A change of any
// of them shows in git diff as a change of a line.
void mostrarTodo(const std::string& nombre, int fd) {
  std::vector<std::pair<std::string, Corte>> lineas;
  leerMapa(nombre, fd, [&](std::string_view l, Corte corte, std::size_t, std::size_t) { lineas.emplace_back(l, corte); });
  const auto poner = [](const char* antes, const std::pair<std::string, Corte>& linea) {
    const auto& [texto, corte] = linea;
    std::fputs(antes, stdout);
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    std::fputs(corte == Corte::crlf    ? "  # CR LF"
               : corte == Corte::nul   ? "  # NUL"
               : corte == Corte::largo ? "  # cut at 1023 bytes"
               : corte == Corte::fin   ? "  # no line end"
                                       : "",
               stdout);
    std::fputc('\n', stdout);
  };
  for (std::size_t i = 1; i + 1 < lineas.size(); ++i) poner("", lineas[i]);
  if (!lineas.empty()) poner("# count line: ", lineas.front());
  if (lineas.size() > 1 && !(lineas.back().first.empty() && lineas.back().second == Corte::fin)) {
    poner("# no row, the last line: ", lineas.back());
  }
}

int mostrarFilas(const std::string& nombre, bool textconv) {
  const Cerrar archivo{abrirEntrada(nombre, maximoMapa)};
  const bool esMapa = lineaDeCuenta(leerHasta(nombre, archivo.fd, maxCaracteresLinea + 2)) > 0;
  if (lseek(archivo.fd, 0, SEEK_SET) != 0) throw falloDeSistema(nombre, _("cannot read"));
  if (!esMapa) {
    const std::string bytes = leerTodo(nombre, archivo.fd, maximoMapa);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
  }
  if (textconv) {
    mostrarTodo(nombre, archivo.fd);
    return 0;
  }
  recorrerFilas(nombre, archivo.fd, [](std::string_view fila, std::size_t, std::size_t) {
    std::fwrite(fila.data(), 1, fila.size(), stdout);
    std::fputc('\n', stdout);
  });
  return 0;
}

}  // namespace

Orden prepararRows(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesRows>();
  CLI::App* rows = app.add_subcommand("rows", _("Print the rows the editor reads from a map file, one a line."));
  rows->add_option(N_("MAP"), opciones->mapa, _("The map file; - reads standard input"))->required()->type_name("");
  rows->add_flag("--textconv", opciones->textconv,
                 _("Print the count line and every line end but an LF too, for git's textconv: a change of the count "
                   "line or of line ends then shows in git diff"));
  return {rows, [opciones] {
            falta(!opciones->mapa.empty(), "rows", _("a map file"));
            return mostrarFilas(opciones->mapa, opciones->textconv);
          }};
}
