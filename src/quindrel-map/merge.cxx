// merge: a three-way merge of circuits, for git's merge drivers. A map's
// rows, everything after its count line byte for byte, merge as `git
// merge-file` merges lines, and the count line is written anew from the
// rows the editor reads in the result, so it never conflicts. Anything
// else merges exactly as git merges it.
#include "ordenes.h"

#include "cambios/mezcla.h"
#include "cambios/revisiones.h"
#include "comun/entrada.h"
#include "comun/fallo.h"
#include "comun/filas.h"
#include "comun/opciones.h"
#include "comun/salida.h"

#include <algorithm>
#include <memory>

namespace {

struct OpcionesMerge {
  std::vector<std::string> etiquetas;
  std::string base, nuestra, suya, salida, marcador, ruta;
  bool diff3 = false, zdiff3 = false, porNuestra = false, porSuya = false, porAmbas = false;
};

// One of the three files as read, with the bytes its count line takes (0
// when it has none: no map).
struct Version {
  std::string bytes;
  std::size_t cuenta;
};

Version leerVersion(const std::string& nombre) {
  const Cerrar archivo{abrirEntrada(nombre, maximoMapa)};
  Version version{leerTodo(nombre, archivo.fd, maximoMapa), 0};
  version.cuenta = lineaDeCuenta(version.bytes);
  return version;
}

// The size git asks for, or the largest whose marker lines, with the
// longest label, are still each one line of the editor's; never below the
// default of 7 to make a label fit.
std::size_t tamanoDeMarca(const std::string& pedido, std::size_t etiqueta) {
  constexpr std::size_t normal = 7;
  std::size_t tamano = normal;
  if (!pedido.empty()) {
    const auto leido = numero(pedido, 1, SIZE_MAX);
    if (!leido) throw Fallo{conValor("--marker-size", pedido), _("not a whole number, 1 or more")};
    tamano = *leido;
  }
  const std::size_t cabe = maxCaracteresLinea - std::min(maxCaracteresLinea, etiqueta + 1);
  if (std::min(tamano, normal) > cabe) return 0;
  if (tamano > cabe) {
    avisar(conValor("--marker-size", pedido),
           formato(_("markers that long would not fit in a line of 1023 bytes with their label; %s characters used"),
                   {std::to_string(cabe)}));
    return cabe;
  }
  return tamano;
}

OpcionesMezcla opcionesDeMezcla(const OpcionesMerge& o) {
  OpcionesMezcla m;
  if (o.etiquetas.size() > 3) throw Fallo{"-L", _("is given more than three times: ours, base and theirs")};
  std::string* nombres[] = {&m.nuestra, &m.base, &m.suya};
  for (std::size_t i = 0; i < o.etiquetas.size(); ++i) *nombres[i] = o.etiquetas[i];
  // A marker is one line, and one row of the editor's.
  std::size_t larga = 0;
  for (const std::string* nombre : nombres) {
    if (nombre->find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) {
      throw Fallo{conValor("-L", mostrar(*nombre)), _("a label is one line: no line end or NUL byte in it")};
    }
    larga = std::max(larga, nombre->size());
  }
  m.marcador = tamanoDeMarca(o.marcador, larga);
  if (m.marcador == 0) {
    const auto mas = std::find_if(std::begin(nombres), std::end(nombres), [&](auto n) { return n->size() == larga; });
    throw Fallo{conValor("-L", **mas), _("a label and its marker must fit in a line of 1023 bytes")};
  }
  if (o.diff3 && o.zdiff3) throw Fallo{"--zdiff3", _("draws the base's rows otherwise than --diff3; give one of them")};
  // Run by git for a path, the repository's style, as for its text files.
  const std::string estilo =
      o.diff3 ? "diff3" : o.zdiff3 ? "zdiff3" : o.ruta.empty() ? "" : configuracionDelRepositorio("merge.conflictStyle").value_or("");
  m.estilo = estilo == "diff3"    ? OpcionesMezcla::Estilo::diff3
             : estilo == "zdiff3" ? OpcionesMezcla::Estilo::zdiff3
                                  : OpcionesMezcla::Estilo::merge;
  const struct {
    bool pedido;
    const char* nombre;
    OpcionesMezcla::Favor favor;
  } favores[] = {{o.porNuestra, "--ours", OpcionesMezcla::Favor::nuestra},
                 {o.porSuya, "--theirs", OpcionesMezcla::Favor::suya},
                 {o.porAmbas, "--union", OpcionesMezcla::Favor::ambas}};
  const char* dado = nullptr;
  for (const auto& f : favores) {
    if (!f.pedido) continue;
    if (dado) throw Fallo{f.nombre, formato(_("settles conflicts one way and %s another; give one of them"), {dado})};
    dado = f.nombre;
    m.favor = f.favor;
  }
  return m;
}

// What git merges: a map's rows, else the whole file; never what git takes
// for binary or is too large for it.
std::string_view texto(const Version& version, bool mapas, const std::string& nombre) {
  const std::string_view t = std::string_view(version.bytes).substr(mapas ? version.cuenta : 0);
  if (t.size() > mayorTexto) throw Fallo{nombre, _("larger than 1023 MiB, the most git merges as text")};
  if (binario(t)) throw Fallo{nombre, _("cannot merge binary files")};
  return t;
}

// The rows the editor reads once each conflict is settled for ours: those
// outside the markers and those of our side. An our last row that had lost
// its line end counts, as the marker after it gave it one.
std::size_t filasConLasNuestras(std::string_view texto, std::size_t marca) {
  const auto esMarca = [&](std::string_view linea, char c) {
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    if (linea.size() < marca || linea.find_first_not_of(c) < marca) return false;
    return c == '=' ? linea.size() == marca : linea.size() == marca || linea[marca] == ' ';
  };
  enum { fuera, nuestra, otra } lado = fuera;
  std::string leidas;
  leidas.reserve(texto.size());
  for (std::size_t desde = 0; desde < texto.size();) {
    const std::size_t fin = std::min(texto.find('\n', desde), texto.size() - 1) + 1;
    const std::string_view linea = texto.substr(desde, fin - desde);
    const std::string_view sinFin = linea.substr(0, linea.size() - (linea.back() == '\n'));
    desde = fin;
    if (lado == fuera && esMarca(sinFin, '<')) {
      lado = nuestra;
    } else if (lado != fuera && (esMarca(sinFin, '|') || esMarca(sinFin, '='))) {
      lado = otra;
    } else if (lado != fuera && esMarca(sinFin, '>')) {
      lado = fuera;
    } else if (lado != otra) {
      leidas.append(linea);
    }
  }
  return filasQueLee(leidas);
}

int fusionar(const OpcionesMerge& o) {
  const OpcionesMezcla opciones = opcionesDeMezcla(o);
  const std::string* nombres[] = {&o.base, &o.nuestra, &o.suya};
  Version versiones[3];
  for (int i = 0; i < 3; ++i) versiones[i] = leerVersion(*nombres[i]);
  if (!o.salida.empty()) noSobreLoLeido(o.salida);
  // An empty file beside maps is a map of no rows.
  const auto conCuenta = [](const Version& v) { return v.cuenta > 0; };
  const bool mapas = std::any_of(std::begin(versiones), std::end(versiones), conCuenta) &&
                     std::all_of(std::begin(versiones), std::end(versiones),
                                 [&](const Version& v) { return conCuenta(v) || v.bytes.empty(); });
  std::string_view textos[3];
  for (int i = 0; i < 3; ++i) textos[i] = texto(versiones[i], mapas, *nombres[i]);
  const Mezcla mezcla = mezclar(textos[0], textos[1], textos[2], opciones);
  std::size_t filas = 0;
  std::string_view finDeCuenta;
  if (mapas) {
    filas = mezcla.conflictos ? filasConLasNuestras(mezcla.texto, opciones.marcador) : filasQueLee(mezcla.texto);
    // The count line ends as ours did, or theirs, or the base's.
    const Version* orden[] = {&versiones[1], &versiones[2], &versiones[0]};
    const Version& modelo = **std::find_if(std::begin(orden), std::end(orden), [&](auto v) { return conCuenta(*v); });
    finDeCuenta = std::string_view(modelo.bytes).substr(0, modelo.cuenta);
    finDeCuenta.remove_prefix(finDeCuenta.find_first_not_of("0123456789"));
  }
  escribirSalida(o.salida.empty() ? o.nuestra : o.salida, [&](Trozos& trozos) {
    if (mapas) {
      trozos.poner(std::to_string(filas));
      trozos.poner(finDeCuenta);
    }
    trozos.poner(mezcla.texto);
  });
  return mezcla.conflictos ? 1 : 0;
}

}  // namespace

Orden prepararMerge(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesMerge>();
  CLI::App* merge = app.add_subcommand(
      "merge", _("Merge the changes two sides made to a circuit's rows, as git merge-file merges lines."));
  merge->add_option("-L", opciones->etiquetas,
                    _("The label of ours, then of the base, then of theirs on the conflict markers (once for each)"))
      ->type_name("LABEL")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  merge->add_option(N_("BASE"), opciones->base, _("The common ancestor"))->required()->type_name("");
  merge->add_option(N_("OURS"), opciones->nuestra, _("Our side, written over with the result unless -o is given"))
      ->required()
      ->type_name("");
  merge->add_option(N_("THEIRS"), opciones->suya, _("Their side"))->required()->type_name("");
  merge->add_option("-o,--output", opciones->salida, _("The file to write the result to; - writes standard output"))
      ->type_name("FILE");
  merge->add_flag("--diff3", opciones->diff3, _("Show the base's rows in each conflict too"));
  merge->add_flag("--zdiff3", opciones->zdiff3,
                  _("Show the base's rows in each conflict too, the rows both sides share moved out of it, as git "
                    "merge-file --zdiff3 does"));
  merge->add_option("--path", opciones->ruta,
                    _("The path git merges (%P): the repository's merge.conflictStyle then draws the conflicts, as it "
                      "draws a text file's"))
      ->type_name("PATH");
  merge->add_flag("--ours", opciones->porNuestra, _("Settle each conflict for our rows, as git merge-file --ours does"));
  merge->add_flag("--theirs", opciones->porSuya, _("Settle each conflict for their rows, as git merge-file --theirs does"));
  merge->add_flag("--union", opciones->porAmbas, _("Settle each conflict with both sides' rows, ours first, as git merge-file --union does"));
  merge->add_option("--marker-size", opciones->marcador, _("Characters of each conflict marker, 1 or more (default 7; fewer when a marker line would not fit in a line of the editor's)"))
      ->type_name("N");
  return {merge, [opciones] {
            falta(!opciones->base.empty() && !opciones->nuestra.empty() && !opciones->suya.empty(), "merge",
                  _("three files: the base, ours and theirs"));
            return fusionar(*opciones);
          }};
}
