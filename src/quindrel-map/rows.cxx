// rows: the rows the editor reads, one a line and nothing else, whatever
// they hold: what `git diff` shows of a map through a textconv, so that its
// line numbers are the editor's row numbers. A file that is no map is
// shown as it is, so that no change to it is hidden.
#include "ordenes.h"

#include "comun/entrada.h"
#include "comun/filas.h"

#include <cstdio>
#include <memory>

namespace {

struct OpcionesRows {
  std::string mapa;
};

int mostrarFilas(const std::string& nombre) {
  const Cerrar archivo{abrirEntrada(nombre, maximoMapa)};
  const bool esMapa = lineaDeCuenta(leerHasta(nombre, archivo.fd, maxCaracteresLinea + 2)) > 0;
  if (lseek(archivo.fd, 0, SEEK_SET) != 0) throw falloDeSistema(nombre, _("cannot read"));
  if (!esMapa) {
    const std::string bytes = leerTodo(nombre, archivo.fd, maximoMapa);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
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
  return {rows, [opciones] {
            falta(!opciones->mapa.empty(), "rows", _("a map file"));
            return mostrarFilas(opciones->mapa);
          }};
}
