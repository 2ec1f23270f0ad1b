// rows: the rows the editor reads, one a line and nothing else, whatever
// they hold: what `git diff` shows of a map through a textconv, so that its
// line numbers are the editor's row numbers. A file that is no map is
// shown as it is, so that no change to it is hidden.
#include "ordenes.h"

#include "comun/entrada.h"
#include "comun/filas.h"

#include <cstdio>
#include <memory>
#include <string_view>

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
  const auto poner = [](const char* antes, std::string_view texto, Corte corte) {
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
  // A line is a row once another follows it: only the count line and the
  // line before are held, however long the map.
  std::string cuenta, anterior;
  Corte finDeCuenta = Corte::fin, finAnterior = Corte::fin;
  std::size_t lineas = 0;
  leerMapa(nombre, fd, [&](std::string_view l, Corte corte, std::size_t, std::size_t) {
    if (++lineas == 1) {
      cuenta.assign(l);
      finDeCuenta = corte;
      return;
    }
    if (lineas > 2) poner("", anterior, finAnterior);
    anterior.assign(l);
    finAnterior = corte;
  });
  if (lineas == 0) return;
  poner("# count line: ", cuenta, finDeCuenta);
  if (lineas > 1 && !(anterior.empty() && finAnterior == Corte::fin)) poner("# no row, the last line: ", anterior, finAnterior);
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
