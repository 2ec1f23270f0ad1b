// recount: the count line written anew from the rows the editor reads, the
// rest of the file kept byte for byte; for a map edited by hand.
#include "ordenes.h"

#include "comun/entrada.h"
#include "comun/filas.h"
#include "comun/salida.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

struct OpcionesRecount {
  std::string mapa, salida;
  bool forzar = false;
};

// The file's first line, up to its end (LF, CR LF or NUL) or the file's.
std::string_view primeraLinea(std::string_view crudo) {
  std::string_view linea = crudo.substr(0, std::min(crudo.find_first_of(std::string_view("\n\0", 2)), crudo.size()));
  if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
  return linea;
}

// A conflict's marker line, of any size: a run of <, |, = or >, alone or
// (but =) followed by a blank and a label.
bool esMarcador(std::string_view linea) {
  if (linea.empty() || std::string_view("<|=>").find(linea[0]) == std::string_view::npos) return false;
  const std::size_t fin = std::min(linea.find_first_not_of(linea[0]), linea.size());
  return fin == linea.size() || (linea[0] != '=' && linea[fin] == ' ');
}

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
  // What the count would be written over: a file's own line is kept unless
  // the user says it goes, and a conflict's opening marker always is.
  const std::string_view primera = primeraLinea(filas.crudo);
  if (!filas.crudo.empty() && esMarcador(primera)) {
    throw Fallo{o.mapa, _("its first line is a conflict's marker, which the count would replace; resolve the "
                          "conflict first")};
  }
  const bool cuenta = !primera.empty() && primera.find_first_not_of("0123456789") == std::string_view::npos;
  if (!filas.crudo.empty() && !cuenta && !o.forzar) {
    throw Fallo{o.mapa, _("its first line is no count line, and the count would be written over it; --force "
                          "writes it there all the same")};
  }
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
  recount->add_flag("--force", opciones->forzar,
                    _("Write the count over a first line that is no count line (never over a conflict's marker)"));
  return {recount, [opciones] {
            falta(!opciones->mapa.empty(), "recount", _("a map file"));
            return recontar(*opciones);
          }};
}
