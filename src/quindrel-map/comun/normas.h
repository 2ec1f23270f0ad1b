// A team's own rules for its levels, kept in a quindrel.toml beside the
// maps: patterns of rows that must never follow one another, runs that may
// not grow too long, rows a map must begin or end with, how many cells of a
// tile it holds, how long it is. check and review tell what breaks them as
// findings of the rule's own code.
#ifndef QUINDREL_MAPA_NORMAS_H
#define QUINDREL_MAPA_NORMAS_H

#include "comun/revision.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one name the rules file is looked for under.
constexpr const char* archivoDeNormas = "quindrel.toml";

// Six cells, each the set of tile digits it takes (bit d for digit d).
using Patron = std::array<std::uint16_t, 6>;

// A replacement: every cell of one tile made another ("8=1"), or each row
// a pattern matches rewritten, cell by cell, a '?' keeping its cell
// ("2?????=1?????").
struct Reemplazo {
  bool deBaldosa = false;
  char de = '0', a = '0';   // the tiles, for a tile's replacement
  Patron patron{};          // else the rows it rewrites
  std::array<char, 6> nueva{};  // and what each cell becomes
};

// The replacement `texto` writes, FROM=TO; none when it is no replacement.
std::optional<Reemplazo> reemplazoDe(std::string_view texto);

// Applies `r` to `fila`, six tile digits.
void reemplazar(const Reemplazo& r, char* fila);

// A team's named list of replacements, applied one after another.
struct Migracion {
  std::string nombre;
  std::vector<Reemplazo> pasos;
};

enum class Prueba { prohibir, racha, primeras, ultimas, cuenta, filas };

struct Norma {
  std::string codigo, mensaje;
  Gravedad gravedad = Gravedad::error;
  Prueba prueba = Prueba::prohibir;
  std::vector<Patron> patrones{};        // in the rule's order
  std::size_t filas = 0;                 // max-run's limit
  char baldosa = '0';                    // count's tile digit
  std::size_t minimo = 0, maximo = std::numeric_limits<std::size_t>::max();  // count's and rows' bounds
  std::size_t porFilas = 0;              // count's block of rows; 0 for the whole map
  // forbid's and max-run's patterns, as bits of the words each row is
  // matched into: from bit `bit` of word `palabra`, one a pattern.
  std::size_t palabra = 0, bit = 0;
};

// A max-run rule's bit, and the run that breaks it.
struct Racha {
  std::size_t palabra, bit, limite, norma;
};

// The rules one file holds. A row is matched against every pattern of
// forbid and max-run at once: `toman` says, for each cell and digit, which
// of their bits it lets through, 64 a word, each forbid window in one word
// (its first bit in `inicios`, its last in `finales`), so that one shift
// of a word moves every window of it on by a row.
struct Normas {
  std::string archivo;  // as findings and errors name it
  std::vector<Norma> normas;
  std::vector<Migracion> migraciones{};
  std::size_t palabras = 0;
  std::vector<std::uint64_t> toman{};  // by cell, digit and word: [(cell * 10 + digit) * palabras + word]
  std::vector<std::uint64_t> inicios{}, finales{};
  std::vector<std::size_t> porBit{};  // by word and bit: the rule whose window ends there
  std::vector<Racha> rachas{};
  std::size_t mayorPrimeras = 0, mayorUltimas = 0;  // the longest first and last lists
  std::vector<std::size_t> enBloques{};              // the count rules per-rows
  std::string baldosasContadas{};        // the tiles count rules count, each once
  std::vector<std::uint64_t> cuentan{};  // by cell and digit: six bits for the counted tile it is
};

// The longest window forbid and first/last take.
constexpr std::size_t mayorVentana = 64;

// Reads the rules and migrations `texto` holds, `archivo` naming it; throws
// a Fallo naming the file, line and column of what cannot be read as the
// team meant: TOML that is no TOML, a key or table that is unknown, a value
// of the wrong type, a pattern that is not six cells, a code or migration
// name that repeats, a code that is one of check's own.
std::shared_ptr<const Normas> leerNormas(const std::string& archivo, std::string_view texto);

// Which rules each map of a run is checked against: those of the file named
// (--rules), none (--no-rules), or the map's own. Each file is read once a
// run.
struct BuscarNormas {
  std::string archivo{};
  bool ninguna = false;
  std::map<std::string, std::shared_ptr<const Normas>> porCarpeta{}, porArchivo{};
  std::map<std::string, bool> avisadas{};

  // A map's own rules, for the map at `mapa` ("-" for standard input,
  // looked for from the current folder): the quindrel.toml in the map's
  // folder or in the nearest folder above it, up to the top of the git work
  // tree that holds it (outside one, the map's own folder only); none when
  // there is none. A quindrel.yml, .yaml or .json beside a map is warned of
  // once, as never read.
  std::shared_ptr<const Normas> de(const std::string& mapa);

  // The same for the map at `ruta` in a revision's tree (a path from its
  // top, `revision` naming the tree for errors): `leer` gives the bytes of
  // a file of the tree, none where there is none.
  std::shared_ptr<const Normas> deArbol(const std::string& ruta, const std::string& revision,
                                        const std::function<std::optional<std::string>(const std::string&)>& leer);
};

// Applies the rules to a map's rows as they are read, one at a time, in
// memory bounded by the rules alone; `hallar` is told each rule broken and
// the line it points at (column 1), as found.
using HallarNorma = std::function<void(const Norma& norma, std::size_t linea)>;
struct Aplicacion {
  struct Estado;
  explicit Aplicacion(const Normas& normas);
  ~Aplicacion();
  Aplicacion(const Aplicacion&) = delete;
  Aplicacion& operator=(const Aplicacion&) = delete;
  // The map's next row, at text line `linea`.
  void fila(std::string_view fila, std::size_t linea, const HallarNorma& hallar);
  // What only the whole map tells.
  void acabar(const HallarNorma& hallar);

 private:
  void mover(std::size_t palabra, std::uint64_t bits, std::size_t fila, const HallarNorma& hallar);
  std::unique_ptr<Estado> estado;
};

#endif
