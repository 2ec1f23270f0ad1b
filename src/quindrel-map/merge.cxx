// merge: a three-way merge of circuits, for git's merge drivers. The rows
// merge as `git merge-file` merges lines, and the count line is written
// anew from the merged rows, so it never conflicts. A file that is no map
// as written merges line by line, exactly as git merges it.
#include "ordenes.h"

#include "cambios/mezcla.h"
#include "comun/fallo.h"
#include "comun/filas.h"
#include "comun/opciones.h"
#include "comun/salida.h"

#include <algorithm>
#include <memory>

namespace {

struct OpcionesMerge {
  std::vector<std::string> etiquetas;
  std::string base, nuestra, suya, salida, marcador;
  bool diff3 = false;
};

Tramo tramo(const std::vector<std::string_view>& lineas) { return {lineas.data(), lineas.size()}; }

// What git takes for a binary file, and will not merge: a NUL byte in its
// first 8000 bytes.
void noBinario(const std::string& nombre, const std::string& bytes) {
  if (std::string_view(bytes).substr(0, 8000).find('\0') != std::string_view::npos) {
    throw Fallo{nombre, _("cannot merge binary files")};
  }
}

OpcionesMezcla opcionesDeMezcla(const OpcionesMerge& o) {
  OpcionesMezcla m;
  if (o.etiquetas.size() > 3) throw Fallo{"-L", _("is given more than three times: ours, base and theirs")};
  std::string* nombres[] = {&m.nuestra, &m.base, &m.suya};
  for (std::size_t i = 0; i < o.etiquetas.size(); ++i) *nombres[i] = o.etiquetas[i];
  if (!o.marcador.empty()) {
    const auto tamano = numero(o.marcador, 1, 100);
    if (!tamano) throw Fallo{conValor("--marker-size", o.marcador), _("not a whole number from 1 to 100")};
    m.marcador = *tamano;
  }
  m.diff3 = o.diff3;
  // A marker is one line, and one row of the editor's.
  for (const std::string* nombre : nombres) {
    if (nombre->find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) {
      throw Fallo{conValor("-L", mostrar(*nombre)), _("a label is one line: no line end or NUL byte in it")};
    }
    if (m.marcador + 1 + nombre->size() > maxCaracteresLinea) {
      throw Fallo{conValor("-L", *nombre), _("a label and its marker must fit in a line of 1023 bytes")};
    }
  }
  return m;
}

int fusionar(const OpcionesMerge& o) {
  const OpcionesMezcla opciones = opcionesDeMezcla(o);
  const Filas base(o.base);
  const Filas nuestra(o.nuestra);
  const Filas suya(o.suya);
  const std::string& destino = o.salida.empty() ? o.nuestra : o.salida;
  const bool mapas = base.mapa && nuestra.mapa && suya.mapa;
  std::vector<std::string_view> lineas[3];
  if (!mapas) {
    const Filas* filas[] = {&base, &nuestra, &suya};
    const std::string* nombres[] = {&o.base, &o.nuestra, &o.suya};
    for (int i = 0; i < 3; ++i) {
      noBinario(*nombres[i], filas[i]->crudo);
      lineas[i] = lineasDe(filas[i]->crudo);
    }
  }
  const Mezcla mezcla = mapas ? mezclar(tramo(base.lineas), tramo(nuestra.lineas), tramo(suya.lineas), opciones)
                              : mezclar(tramo(lineas[0]), tramo(lineas[1]), tramo(lineas[2]), opciones);
  escribirSalida(destino, [&](Trozos& trozos) {
    // The rows the game would load once each conflict is settled for ours.
    if (mapas) {
      trozos.poner(std::to_string(std::count_if(mezcla.piezas.begin(), mezcla.piezas.end(), [](const Pieza& p) {
                     return p.parte == Parte::comun || p.parte == Parte::nuestra;
                   })) + "\n");
    }
    for (const Pieza& pieza : mezcla.piezas) trozos.poner(pieza.bytes);
  });
  return mezcla.conflictos > 0 ? 1 : 0;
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
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  merge->add_option(N_("BASE"), opciones->base, _("The common ancestor"))->required()->type_name("");
  merge->add_option(N_("OURS"), opciones->nuestra, _("Our side, written over with the result unless -o is given"))
      ->required()
      ->type_name("");
  merge->add_option(N_("THEIRS"), opciones->suya, _("Their side"))->required()->type_name("");
  merge->add_option("-o,--output", opciones->salida, _("The file to write the result to; - writes standard output"))
      ->type_name("FILE");
  merge->add_flag("--diff3", opciones->diff3, _("Show the base's rows in each conflict too"));
  merge->add_option("--marker-size", opciones->marcador, _("Characters of each conflict marker, 1 to 100 (default 7)"))
      ->type_name("N");
  return {merge, [opciones] {
            falta(!opciones->base.empty() && !opciones->nuestra.empty() && !opciones->suya.empty(), "merge",
                  _("three files: the base, ours and theirs"));
            return fusionar(*opciones);
          }};
}
