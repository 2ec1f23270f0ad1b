// recount: the count line written anew from the rows the editor reads, the
// rest of the file kept byte for byte; for a map edited by hand.
#include "ordenes.h"

#include "comun/entrada.h"
#include "comun/filas.h"
#include "comun/salida.h"

#include <memory>

namespace {

struct OpcionesRecount {
  std::string mapa, salida;
};

// How the count line ended, kept; a count line that was the whole file, or
// was cut at the line limit, gets an LF of its own.
std::string_view finDe(Corte corte) {
  switch (corte) {
    case Corte::crlf: return "\r\n";
    case Corte::nul: return std::string_view("\0", 1);
    default: return "\n";
  }
}

int recontar(const OpcionesRecount& o) {
  const Filas filas(o.mapa);
  // In place is the job without -o; with it, the map is no output.
  if (!o.salida.empty()) noSobreLoLeido(o.salida);
  const std::string destino = o.salida.empty() ? o.mapa : o.salida;
  escribirSalida(destino, [&](Trozos& trozos) {
    trozos.poner(std::to_string(filas.lineas.size()));
    trozos.poner(finDe(filas.finDeCuenta));
    trozos.poner(std::string_view(filas.crudo).substr(filas.cuenta));
  });
  return 0;
}

}  // namespace

Orden prepararRecount(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesRecount>();
  CLI::App* recount = app.add_subcommand("recount", _("Write a map's count line anew from the rows the editor reads."));
  recount->add_option(N_("MAP"), opciones->mapa, _("The map file, rewritten in place unless -o is given; - reads standard input and writes standard output"))
      ->required()
      ->type_name("");
  recount->add_option("-o,--output", opciones->salida, _("The map file to write instead; - writes standard output"))
      ->type_name("FILE");
  return {recount, [opciones] {
            falta(!opciones->mapa.empty(), "recount", _("a map file"));
            return recontar(*opciones);
          }};
}
