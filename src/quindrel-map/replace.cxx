// replace: a tile, or whole rows by a pattern, changed across many maps in
// one run, in place through the safe writer or into a folder; the count
// line and every byte but the cells replaced stay as they were, and a map
// where nothing changes is not written at all.
#include "ordenes.h"

#include "cambios/diferencias.h"
#include "comparacion.h"
#include "comun/entrada.h"
#include "comun/fallo.h"
#include "comun/filas.h"
#include "comun/lote.h"
#include "comun/normas.h"
#include "comun/salida.h"

#include <sys/mman.h>
#include <unistd.h>

#include <limits>
#include <memory>

namespace {

// Registers the command's options, then edits each map in memory and writes or shows the result.
// prepararReplace binds the options to one shared OpcionesReplace and returns a closure that runs
// reemplazarEn. That function settles the replacements, the row range and the output names first,
// then runs one lambda per map index, directly for a single map and through enLote for several.
// Each run reads its map whole, lets reemplazarEnMapa change a copy, and leaves its count of cells
// in the shared memory of Cuentas, from which the totals are added once the batch is over.
struct OpcionesReplace {
  std::vector<std::string> palabras, pasos;
  std::string migracion, filas;
  bool ensayo = false;
  OpcionesDeLote lote;
  BuscarNormas normas;
};

// Rows A:B, counted from 1 as the editor counts them, both included;
// either end may be left out.
std::pair<std::size_t, std::size_t> filasDe(const std::string& texto) {
  constexpr std::size_t todas = std::numeric_limits<std::size_t>::max();
  // No --rows means every row, which the range test in reemplazarEnMapa then lets through without
  // a special case.
  if (texto.empty()) return {1, todas};
  const std::size_t dos = texto.find(':');
  // "5:" gives a = "5" and b empty, so rows 5 to the end; ":8" gives rows 1 to 8. "7" has no
  // colon, so substr takes it whole as a and it looks just like "7:"; only the test of dos below
  // tells them apart and refuses it.
  const std::string a = texto.substr(0, dos), b = dos == std::string::npos ? "" : texto.substr(dos + 1);
  const std::size_t enorme = std::size_t{1} << 62;
  const auto desde = a.empty() ? std::optional<std::size_t>(1) : numero(a, 1, enorme);
  const auto hasta = b.empty() ? std::optional<std::size_t>(todas) : numero(b, 1, enorme);
  if (dos == std::string::npos || !desde || !hasta || *desde > *hasta) {
    throw Fallo{conValor("--rows", texto), _("not FIRST:LAST, row numbers from 1, either left out, the first not after the last")};
  }
  return {*desde, *hasta};
}

// Keeps the order given, since a later step works on what an earlier one left. The first text that
// does not parse stops the command, before any map is opened.
std::vector<Reemplazo> reemplazosDe(const std::vector<std::string>& textos) {
  std::vector<Reemplazo> pasos;
  for (const std::string& texto : textos) {
    const std::optional<Reemplazo> r = reemplazoDe(texto);
    if (!r) {
      throw Fallo{texto, _("no replacement: TILE=TILE (8=1), or PATTERN=ROW (2?????" "=1?????" "), the row of digits "
                           "and ?, which keeps its cell")};
    }
    pasos.push_back(*r);
  }
  return pasos;
}

struct Reemplazado {
  std::string bytes;
  std::size_t celdas = 0;
};

// The map's bytes with `pasos` made, one after another, in the rows
// `filas` names; a row that is not six tile digits is told and left.
Reemplazado reemplazarEnMapa(const std::string& mapa, std::string bytes, const std::vector<Reemplazo>& pasos,
                             std::pair<std::size_t, std::size_t> filas) {
  // The bytes are changed in place and their length never changes, so the views taken of them
  // below stay valid throughout. An empty map passes the next test and ends with 0 cells changed.
  Reemplazado hecho{std::move(bytes)};
  std::string& b = hecho.bytes;
  if (!b.empty() && lineaDeCuenta(b) == 0) throw Fallo{mapa, _("not a map file: its first line is no count line")};
  // The editor reads nothing after the first 0x1A.
  const std::string_view leido = std::string_view(b).substr(0, b.find(finDeMapa));
  // numero counts the pieces handed over, to number the rows; linea counts only LF and CRLF ends,
  // to number the lines in warnings. Any other kind of cut sets the two apart.
  std::size_t numero = 0, linea = 1;
  cortarLineas(leido, true, [&](std::string_view l, Corte corte) {
    const std::size_t estaLinea = linea;
    if (corte == Corte::lf || corte == Corte::crlf) ++linea;
    if (numero++ == 0) return;  // the count line
    // Tested before the range, so this warning comes even when --rows leaves the last row out.
    if (corte == Corte::fin) {
      if (!l.empty()) avisar(mapa + ":" + std::to_string(estaLinea), _("the last row has no line end, so the editor drops it: left as it is"));
      return;
    }
    // numero has already moved past this piece: at the piece after the count line it is 2, which
    // makes that row 1, as --rows counts.
    const std::size_t fila = numero - 1;
    // Comes before the digit test, so a malformed row outside the range is passed over without a
    // warning.
    if (fila < filas.first || fila > filas.second) return;
    if (!filaDeBaldosas(l)) {
      avisar(mapa + ":" + std::to_string(estaLinea), formato(_("row %s is not six tile digits: left as it is"), {std::to_string(fila)}));
      return;
    }
    // A cell one step changes and the next changes back is no change.
    char* celdas = b.data() + (l.data() - leido.data());
    char antes[celdasPorFila];
    std::copy_n(celdas, celdasPorFila, antes);
    // Each step sees the cells the one before left: with 8=1 then 1=2, an 8 ends as 2. With 8=1
    // then 1=8, the row 888888 comes back as it was and adds 0 to the count.
    for (const Reemplazo& r : pasos) reemplazar(r, celdas);
    for (std::size_t c = 0; c < celdasPorFila; ++c) hecho.celdas += antes[c] != celdas[c];
  });
  return hecho;
}

// What -n shows: the rows that would change, as diff shows them.
std::string comoDiff(const std::string& mapa, const std::string& antes, const std::string& despues) {
  const Filas viejo(Filas::DeBytes{}, antes), nuevo(Filas::DeBytes{}, despues);
  const std::vector<Cambio> cambios = diferencias(comparable(viejo, mapa), comparable(nuevo, mapa), false);
  const std::vector<Bloque> hechos = bloques(cambios, viejo.lineas.size(), filasDeContexto(""));
  std::string texto = "--- " + mapa + "\n+++ " + mapa + "\n";
  escribirBloques(viejo.lineas, nuevo.lineas, cambios, hechos, [&texto](std::string_view pieza) { texto += pieza; });
  return texto;
}

// write may take fewer bytes than it is given, so each turn goes on from where the last one
// stopped.
void escribirTodo(int fd, const std::string& texto) {
  for (std::size_t hecho = 0; hecho < texto.size();) {
    const ssize_t n = write(fd, texto.data() + hecho, texto.size() - hecho);
    if (n <= 0) throw Fallo{"-", "", 2, true};
    hecho += static_cast<std::size_t>(n);
  }
}

// The cells each map's run changed, where the processes of a batch write
// them and the run reads them at the end.
struct Cuentas {
  std::size_t* celdas = nullptr;
  std::size_t mapas = 0;
  explicit Cuentas(std::size_t n) : mapas(n) {
    // Shared, because a forked process writing to ordinary memory would change only its own copy
    // and the totals would read 0. Anonymous pages start as zeros, so a map whose run stops early
    // counts 0. mmap refuses a length of 0, hence the max, which the destructor must repeat to
    // unmap the same length.
    void* p = mmap(nullptr, std::max<std::size_t>(n, 1) * sizeof(std::size_t), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw falloDeSistema("replace", _("cannot make room for the counts"));
    celdas = static_cast<std::size_t*>(p);
  }
  ~Cuentas() { munmap(celdas, std::max<std::size_t>(mapas, 1) * sizeof(std::size_t)); }
  // A copy would unmap the same memory a second time.
  Cuentas(const Cuentas&) = delete;
  Cuentas& operator=(const Cuentas&) = delete;
};

int reemplazarEn(OpcionesReplace& o) {
  std::vector<std::string> mapas = o.palabras;
  std::vector<Reemplazo> dados;
  if (!o.migracion.empty()) {
    if (!o.pasos.empty()) throw Fallo{"--migration", _("takes its replacements from quindrel.toml: give it without -e")};
  } else if (o.pasos.empty()) {
    // As with sed, the first word is the replacement.
    falta(!mapas.empty(), "replace", _("a replacement, FROM=TO, and the map files"));
    dados = reemplazosDe({mapas.front()});
    mapas.erase(mapas.begin());
  } else {
    dados = reemplazosDe(o.pasos);
  }
  falta(!mapas.empty(), "replace", _("at least one map file"));
  const std::pair<std::size_t, std::size_t> filas = filasDe(o.filas);
  // Kept index for index with mapas; without a folder, each map's output name is its own name,
  // which is what makes the change in place.
  std::vector<std::string> salidas = mapas;
  if (!o.lote.carpeta.empty()) {
    for (std::string& s : salidas) s = salidaEnCarpeta(o.lote.carpeta, s, ".txt");
    comprobarLote(o.lote.carpeta, mapas, salidas);
  } else {
    for (const std::string& m : mapas)
      if (m == "-" && mapas.size() > 1) throw Fallo{"-", _("standard input is no map of a batch: name each map")};
  }
  const Cuentas cuentas(mapas.size());
  // In a batch this runs in another process, so whatever it assigns is lost to the final totals
  // except what it puts in cuentas.
  const auto uno = [&](std::size_t i) {
    const std::string& mapa = mapas[i];
    std::vector<Reemplazo> pasos = dados;
    if (!o.migracion.empty()) {
      // The rules are looked up for each map, so one migration name may stand for different steps
      // in different maps of the same run. A missing file or name is therefore found only here,
      // not before the batch starts.
      const std::shared_ptr<const Normas> normas = o.normas.de(mapa);
      if (!normas) throw Fallo{mapa, _("no quindrel.toml beside it or above it holds its migrations")};
      const auto migracion = std::find_if(normas->migraciones.begin(), normas->migraciones.end(),
                                          [&](const Migracion& m) { return m.nombre == o.migracion; });
      if (migracion == normas->migraciones.end()) {
        throw Fallo{mapa, formato(_("%s holds no migration named %s"), {normas->archivo, mostrar(o.migracion)})};
      }
      pasos = migracion->pasos;
    }
    std::uint64_t tamano = 0;
    std::string antes;
    {
      const Cerrar archivo{abrirEntrada(mapa, maximoMapa, &tamano)};
      antes = leerTodo(mapa, archivo.fd, maximoMapa);
    }
    const Reemplazado hecho = reemplazarEnMapa(mapa, antes, pasos, filas);
    // Set before the early returns below, so a dry run has its totals too. Each index has its own
    // slot, so the processes need no lock.
    cuentas.celdas[i] = hecho.celdas;
    const std::string celdas = std::to_string(hecho.celdas);
    if (o.ensayo) {
      if (hecho.celdas > 0) escribirTodo(1, comoDiff(mapa, antes, hecho.bytes));
      // The count goes to standard error so that standard output carries nothing but the diff.
      std::fprintf(stderr, "%s\n",
                   formato(segun(hecho.celdas, "%s: %s cell would change", "%s: %s cells would change"), {mostrar(mapa), celdas}).c_str());
      return;
    }
    // Standard input goes on to standard output whatever changed.
    if (hecho.celdas == 0 && mapa != "-") {
      std::printf("%s\n", formato(_("%s: no cell changed; not written"), {mostrar(mapa)}).c_str());
      return;
    }
    escribirSalida(salidas[i], [&](Trozos& trozos) { trozos.poner(hecho.bytes); });
    // When the map itself went to standard output, its count must not be mixed into it.
    std::fprintf(mapa == "-" ? stderr : stdout, "%s\n",
                 formato(segun(hecho.celdas, "%s: %s cell changed", "%s: %s cells changed"), {mostrar(mapa), celdas}).c_str());
    std::fflush(stdout);
  };
  int estado = 0;
  if (mapas.size() == 1) {
    uno(0);
  } else {
    // Text still in the buffer at a fork would be copied into the child and could be printed
    // twice.
    std::fflush(stdout);
    estado = enLote(mapas, trabajosDe(o.lote.trabajos), uno);
  }
  std::size_t total = 0, cambiados = 0;
  // Counts of 4, 0 and 2 give total = 6 and cambiados = 2, told as 6 cells changed in 2 of 3 maps.
  for (std::size_t i = 0; i < mapas.size(); ++i) total += cuentas.celdas[i], cambiados += cuentas.celdas[i] > 0;
  if (mapas.size() > 1) {
    const std::string t = std::to_string(total), c = std::to_string(cambiados), m = std::to_string(mapas.size());
    const std::string dicho =
        o.ensayo ? formato(segun(total, "%s cell would change in %s of %s maps", "%s cells would change in %s of %s maps"), {t, c, m})
                 : formato(segun(total, "%s cell changed in %s of %s maps", "%s cells changed in %s of %s maps"), {t, c, m});
    std::fprintf(o.ensayo ? stderr : stdout, "%s\n", dicho.c_str());
  }
  return estado;
}

}  // namespace

Orden prepararReplace(CLI::App& app) {
  // CLI11 keeps references to these fields and fills them when it parses, after this function has
  // returned; the closure's share of the pointer keeps them alive until the command runs.
  auto opciones = std::make_shared<OpcionesReplace>();
  CLI::App* replace =
      app.add_subcommand("replace", _("Replace a tile, or whole rows by a pattern, in many maps at once."));
  replace->add_option(N_("MAP"), opciones->palabras,
                      _("The replacement, FROM=TO (8=1, or 2?????" "=1?????" " for whole rows), unless -e or --migration "
                        "gives them; then the map files, rewritten in place unless --output-dir is given"))
      ->type_name("");
  // Without allow_extra_args(false) an option bound to a vector would go on taking words, and in
  // "-e 8=1 a.txt" the map's name would be read as a second replacement.
  replace->add_option("-e,--expression", opciones->pasos,
                      _("A replacement, FROM=TO; repeated, they are made one after another, and every word is a map"))
      ->type_name("FROM=TO")
      ->allow_extra_args(false);
  replace->add_option("--migration", opciones->migracion,
                      _("Make the replacements of the [[replace]] table of this name in each map's quindrel.toml"))
      ->type_name("NAME");
  replace->add_option("--rows", opciones->filas, _("Only rows FIRST to LAST, counted from 1; either may be left out"))
      ->type_name("FIRST:LAST");
  replace->add_flag("-n,--dry-run", opciones->ensayo, _("Show what would change as diff shows it, and write nothing"));
  replace->add_option("--output-dir", opciones->lote.carpeta,
                      _("Write each map into this folder, named as it is, instead of in place"))
      ->type_name("FOLDER");
  replace->add_option("-j,--jobs", opciones->lote.trabajos, _("Maps worked on at once (default: the processors)"))
      ->type_name("N");
  replace->add_option("--rules", opciones->normas.archivo, _("Take --migration from FILE, not from each map's quindrel.toml"))
      ->type_name("FILE");
  return {replace, [opciones] { return reemplazarEn(*opciones); }};
}
