// render, export and import on one map, or on many into a folder.
#include "ordenes.h"

#include "comun/fallo.h"
#include "comun/lote.h"

// CLI11 writes into `lote` while parsing, after this returns, so it must outlive the call: import
// keeps it in a shared_ptr its run function captures.
void agregarOpcionesDeLote(CLI::App& orden, OpcionesDeLote& lote) {
  orden.add_option("--output-dir", lote.carpeta,
                   _("Write each map's output into this folder, named after the map, instead of -o"))
      ->type_name("FOLDER");
  orden.add_option("-j,--jobs", lote.trabajos, _("Maps worked on at once with --output-dir (default: the processors)"))
      ->type_name("N");
}

int porMapa(const std::string& orden, const std::vector<std::string>& mapas, const std::string& salida,
            const OpcionesDeLote& lote, const std::string& extension, const std::string& que,
            const std::function<void(const std::string& mapa, const std::string& salida)>& hacer) {
  falta(!mapas.empty(), orden, que);
  if (lote.carpeta.empty()) {
    if (mapas.size() > 1) {
      throw Fallo{mapas[1], formato(_("a second map needs --output-dir, the folder to write each output into; see "
                                      "quindrel-map %s --help"),
                                    {orden})};
    }
    faltaEntradaOSalida(orden, mapas.front(), que, salida);
    hacer(mapas.front(), salida);
    // A failure leaves `hacer` as an exception, so getting here means success.
    return 0;
  }
  if (!salida.empty()) throw Fallo{"--output-dir", _("writes each output into the folder: give it without -o")};
  const std::size_t trabajos = trabajosDe(lote.trabajos);
  std::vector<std::string> salidas;
  // salidas[i] belongs to mapas[i]: the jobs below pair them by index, so no map may be skipped or
  // reordered here.
  for (const std::string& mapa : mapas) salidas.push_back(salidaEnCarpeta(lote.carpeta, mapa, extension));
  comprobarLote(lote.carpeta, mapas, salidas);
  // Maps may be worked on at once, up to --jobs, so `hacer` must not change state they share;
  // import's only reads its options.
  return enLote(mapas, trabajos, [&](std::size_t i) { hacer(mapas[i], salidas[i]); });
}
