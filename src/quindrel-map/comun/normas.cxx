/*
 * Reads rules and replacements from a TOML file, finds which rules file governs a map, and tests
 * the map's rows against the rules in one pass. BuscarNormas climbs the folders and caches what
 * leerNormas returns; leerNormas checks each table through Lectura, then disponer turns the
 * patterns into bit tables. An Aplicacion uses those tables for one map: fila is called once a
 * row, in order, and acabar after the last, for what can be judged only at the end. Both tell
 * findings through the hallar they are handed. Apart from this, reemplazar changes one row in
 * place.
 */
#include "normas.h"

#include "comun/entrada.h"
#include "comun/fallo.h"
#include "comun/filas.h"

#include <toml++/toml.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

namespace {

// Where a node stands in the file, for an error.
Fallo falloEn(const std::string& archivo, const toml::source_region& donde, const std::string& texto) {
  return Fallo{archivo + ":" + std::to_string(donde.begin.line) + ":" + std::to_string(donde.begin.column), texto};
}

// Each cell becomes a mask of ten bits, bit d set when digit d may stand there: 7 gives 0x80, ?
// gives 0x3ff, [125] gives 0x26 and [^2] gives 0x3fb. Text that makes more or fewer cells than p
// holds gives nothing.
std::optional<Patron> patronDe(std::string_view texto) {
  Patron p{};
  std::size_t celda = 0;
  for (std::size_t i = 0; i < texto.size(); ++i, ++celda) {
    if (celda == p.size()) return std::nullopt;
    if (esDigitoDeBaldosa(texto[i])) {
      p[celda] = static_cast<std::uint16_t>(1u << baldosaDeDigito(texto[i]));
    } else if (texto[i] == '?') {
      p[celda] = 0x3ff;
    } else if (texto[i] == '[') {
      const std::size_t fin = texto.find(']', i);
      if (fin == std::string_view::npos) return std::nullopt;
      const bool negado = i + 1 < fin && texto[i + 1] == '^';
      std::uint16_t conjunto = 0;
      // Adding negado skips the ^. Any other byte that is no digit refuses the whole pattern, a
      // second ^ included.
      for (std::size_t j = i + 1 + negado; j < fin; ++j) {
        if (!esDigitoDeBaldosa(texto[j])) return std::nullopt;
        conjunto = static_cast<std::uint16_t>(conjunto | 1u << baldosaDeDigito(texto[j]));
      }
      // A set that lets no tile through is a slip, not a rule.
      p[celda] = negado ? static_cast<std::uint16_t>(~conjunto & 0x3ff) : conjunto;
      // Catches [] and [^], which name no digit, and a ^ set that names all ten, whose mask is 0.
      if (conjunto == 0 || p[celda] == 0) return std::nullopt;
      // i lands on the closing bracket, so the loop's own step goes on after it while celda moves
      // by one.
      i = fin;
    } else {
      return std::nullopt;
    }
  }
  if (celda != p.size()) return std::nullopt;
  return p;
}

}  // namespace

std::optional<Reemplazo> reemplazoDe(std::string_view texto) {
  const std::size_t igual = texto.find('=');
  if (igual == std::string_view::npos) return std::nullopt;
  const std::string_view de = texto.substr(0, igual), a = texto.substr(igual + 1);
  Reemplazo r;
  if (de.size() == 1 && a.size() == 1) {
    if (!esDigitoDeBaldosa(de[0]) || !esDigitoDeBaldosa(a[0])) return std::nullopt;
    r.deBaldosa = true, r.de = de[0], r.a = a[0];
    return r;
  }
  const std::optional<Patron> patron = patronDe(de);
  if (!patron || a.size() != r.nueva.size()) return std::nullopt;
  for (std::size_t c = 0; c < a.size(); ++c) {
    if (!esDigitoDeBaldosa(a[c]) && a[c] != '?') return std::nullopt;
    r.nueva[c] = a[c];
  }
  r.patron = *patron;
  return r;
}

// The row must hold celdasPorFila tile digits, because the pattern form shifts by each byte less
// '0'.
void reemplazar(const Reemplazo& r, char* fila) {
  if (r.deBaldosa) {
    std::replace(fila, fila + celdasPorFila, r.de, r.a);
    return;
  }
  for (std::size_t c = 0; c < celdasPorFila; ++c)
    if (!(r.patron[c] >> (fila[c] - '0') & 1u)) return;
  for (std::size_t c = 0; c < celdasPorFila; ++c)
    if (r.nueva[c] != '?') fila[c] = r.nueva[c];
}

namespace {

// Empty text is refused here, unlike in unaLinea, whose callers test for it themselves.
bool codigoValido(std::string_view codigo) {
  return !codigo.empty() && std::all_of(codigo.begin(), codigo.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// One line of text with no control character, C0, DEL or C1 (TOML has
// already made sure it is UTF-8).
bool unaLinea(std::string_view texto) {
  for (std::size_t i = 0; i < texto.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // below 0x20.
    const auto b = static_cast<unsigned char>(texto[i]);
    if (b < 0x20 || b == 0x7f) return false;
    // C1 is U+0080 to U+009F, in UTF-8 the byte c2 followed by 80 to 9f; c2 a0, the no-break
    // space, passes.
    if (b == 0xc2 && i + 1 < texto.size() && static_cast<unsigned char>(texto[i + 1]) < 0xa0) return false;
  }
  return true;
}

// The state of one reading of a rules file.
struct Lectura {
  // Both members are references: the name and the Normas must outlive the Lectura.
  const std::string& archivo;
  Normas& normas;

  // Never returning is what lets the methods below use a pointer right after testing it for null.
  [[noreturn]] void fallar(const toml::source_region& donde, const std::string& texto) const {
    throw falloEn(archivo, donde, texto);
  }

  Patron patron(const toml::node& nodo) const {
    const auto* texto = nodo.as_string();
    if (!texto) fallar(nodo.source(), _("a pattern is a string of six cells"));
    const std::optional<Patron> p = patronDe(texto->get());
    if (!p) {
      fallar(nodo.source(), formato(_("\"%s\" is not six cells, each a tile digit, ? or a set such as [125] or [^2]"),
                                    {mostrar(texto->get())}));
    }
    return *p;
  }

  std::vector<Patron> ventana(const toml::node& nodo) const {
    const auto* lista = nodo.as_array();
    if (!lista || lista->empty()) fallar(nodo.source(), _("a list of one or more patterns, such as [\"?2????\"]"));
    // disponer keeps each window within one 64-bit word and the rings of Estado hold mayorVentana
    // rows, so no longer window may get past here.
    if (lista->size() > mayorVentana) fallar(nodo.source(), _("a list of at most 64 patterns"));
    std::vector<Patron> hechos;
    for (const toml::node& p : *lista) hechos.push_back(patron(p));
    return hechos;
  }

  std::size_t entero(const toml::node& nodo, std::int64_t desde) const {
    const auto* n = nodo.as_integer();
    if (!n) fallar(nodo.source(), formato(_("a whole number, %s or more"), {std::to_string(desde)}));
    // Callers pass 0 or 1 as desde, so a negative number is refused before the cast could wrap it
    // into a huge one.
    if (n->get() < desde) fallar(nodo.source(), formato(_("a whole number, %s or more"), {std::to_string(desde)}));
    return static_cast<std::size_t>(n->get());
  }

  // The string returned belongs to the parsed node and lasts as long as the TOML table held in
  // leerNormas.
  const std::string& texto(const toml::node& nodo) const {
    const auto* t = nodo.as_string();
    if (!t) fallar(nodo.source(), _("a string, in double quotes"));
    return t->get();
  }

  // Each key of `tabla` handed to `tomar`, which answers false for a key it
  // does not know.
  void claves(const toml::table& tabla, const std::function<bool(const std::string&, const toml::node&)>& tomar) const {
    for (const auto& [clave, valor] : tabla) {
      if (!tomar(std::string(clave.str()), valor)) {
        const bool tabla = valor.is_table() || valor.is_array_of_tables();
        fallar(clave.source(), formato(tabla ? _("unknown table [%s]") : _("unknown key \"%s\""), {mostrar(std::string(clave.str()))}));
      }
    }
  }

  const toml::table& tabla(const toml::node& nodo, const char* que) const {
    const auto* t = nodo.as_table();
    if (!t) fallar(nodo.source(), que);
    return *t;
  }

  // min and max of count and rows; at least one of them.
  void limites(Norma& n, const toml::table& t, const toml::node& nodo, const std::function<bool(const std::string&, const toml::node&)>& otra) {
    bool alguno = false;
    claves(t, [&](const std::string& clave, const toml::node& valor) {
      // The comma stores the bound first, then sets alguno and answers true. A key that is neither
      // bound goes to otra, so each test can add keys of its own.
      if (clave == "min") return n.minimo = entero(valor, 0), alguno = true;
      if (clave == "max") return n.maximo = entero(valor, 0), alguno = true;
      return otra(clave, valor);
    });
    if (!alguno) fallar(nodo.source(), _("needs min, max or both"));
    // Equal bounds ask for an exact number. When one is not given, Norma's own initial value takes
    // part in the comparison.
    if (n.minimo > n.maximo) fallar(nodo.source(), _("min is more than max"));
  }

  void migracion(const toml::table& t, std::set<std::string>& nombres) {
    Migracion m;
    // These pointers serve twice: null means the key was not given, and otherwise they say where
    // an error points. Keys arrive in no useful order, so what is required is checked after the
    // loop.
    const toml::node* nombre = nullptr;
    const toml::node* pasos = nullptr;
    claves(t, [&](const std::string& clave, const toml::node& valor) {
      if (clave == "name") {
        m.nombre = texto(valor);
        nombre = &valor;
      } else if (clave == "steps") {
        const auto* lista = valor.as_array();
        if (!lista || lista->empty()) fallar(valor.source(), _("a list of one or more replacements, such as [\"8=1\"]"));
        for (const toml::node& paso : *lista) {
          const std::optional<Reemplazo> r = reemplazoDe(texto(paso));
          if (!r) fallar(paso.source(), formato(_("\"%s\" is no replacement: TILE=TILE, or PATTERN=ROW with digits and ?"), {mostrar(texto(paso))}));
          m.pasos.push_back(*r);
        }
        pasos = &valor;
      } else {
        return false;
      }
      return true;
    });
    if (!nombre) fallar(t.source(), _("a replacement needs a name"));
    if (m.nombre.empty() || !unaLinea(m.nombre)) fallar(nombre->source(), _("a name is one line of text, with no control character"));
    // The set is shared by the file's [[replace]] tables, so a repeated name is caught when it is
    // met again.
    if (!nombres.insert(m.nombre).second) fallar(nombre->source(), formato(_("the name \"%s\" is used twice"), {mostrar(m.nombre)}));
    if (!pasos) fallar(t.source(), _("a replacement needs its steps"));
    normas.migraciones.push_back(std::move(m));
  }

  void regla(const toml::table& t, std::set<std::string>& codigos, const std::set<std::string>& propios) {
    Norma n;
    const toml::node* codigo = nullptr;
    const toml::node* prueba = nullptr;
    bool conMensaje = false, conGravedad = false;
    claves(t, [&](const std::string& clave, const toml::node& valor) {
      if (clave == "code") {
        n.codigo = texto(valor);
        codigo = &valor;
      } else if (clave == "message") {
        n.mensaje = texto(valor);
        if (n.mensaje.empty() || !unaLinea(n.mensaje)) fallar(valor.source(), _("a message is one line of text, with no control character"));
        conMensaje = true;
      } else if (clave == "severity") {
        const std::string& g = texto(valor);
        if (g != "error" && g != "warning") fallar(valor.source(), _("severity is \"error\" or \"warning\""));
        n.gravedad = g == "error" ? Gravedad::error : Gravedad::aviso;
        conGravedad = true;
      } else if (clave == "forbid" || clave == "first" || clave == "last" || clave == "max-run" || clave == "count" ||
                 clave == "rows") {
        // The keys come in the order of their names: the later in the file is the one too many.
        if (prueba) {
          fallar(std::max(valor.source().begin, prueba->source().begin) == valor.source().begin ? valor.source() : prueba->source(),
                 _("a rule has one test: forbid, max-run, first, last, count or rows"));
        }
        prueba = &valor;
        if (clave == "forbid" || clave == "first" || clave == "last") {
          n.prueba = clave == "forbid" ? Prueba::prohibir : clave == "first" ? Prueba::primeras : Prueba::ultimas;
          // The three window tests share one list of patterns in row order; only the moment they
          // are tried differs.
          n.patrones = ventana(valor);
        } else if (clave == "max-run") {
          n.prueba = Prueba::racha;
          bool conPatron = false, conFilas = false;
          claves(tabla(valor, _("max-run is a table, such as { pattern = \"??2???\", rows = 3 }")),
                 [&](const std::string& k, const toml::node& v) {
                   // A single pattern, so a max-run rule takes one bit in disponer.
                   if (k == "pattern") return n.patrones = {patron(v)}, conPatron = true;
                   if (k == "rows") return n.filas = entero(v, 1), conFilas = true;
                   return false;
                 });
          if (!conPatron || !conFilas) fallar(valor.source(), _("max-run needs pattern and rows"));
        } else if (clave == "count") {
          n.prueba = Prueba::cuenta;
          bool conBaldosa = false;
          limites(n, tabla(valor, _("count is a table, such as { tile = \"4\", min = 1, max = 1 }")), valor,
                  [&](const std::string& k, const toml::node& v) {
                    // At least 1, which leaves a porFilas of 0 to mean that the count covers the
                    // whole map.
                    if (k == "per-rows") return n.porFilas = entero(v, 1), true;
                    if (k != "tile") return false;
                    const std::string& d = texto(v);
                    if (d.size() != 1 || !esDigitoDeBaldosa(d[0])) fallar(v.source(), _("a tile is one digit, \"0\" to \"9\""));
                    n.baldosa = d[0];
                    return conBaldosa = true;
                  });
          if (!conBaldosa) fallar(valor.source(), _("count needs tile"));
        } else {
          n.prueba = Prueba::filas;
          limites(n, tabla(valor, _("rows is a table, such as { min = 10, max = 5000 }")), valor,
                  [](const std::string&, const toml::node&) { return false; });
        }
      } else {
        return false;
      }
      return true;
    });
    if (!codigo) fallar(t.source(), _("a rule needs a code"));
    if (!codigoValido(n.codigo)) fallar(codigo->source(), _("a code is lowercase ASCII letters, digits and -"));
    // The code is shown without mostrar because codigoValido has already limited its characters.
    if (propios.count(n.codigo)) fallar(codigo->source(), formato(_("\"%s\" is one of check's own codes"), {n.codigo}));
    if (!codigos.insert(n.codigo).second) fallar(codigo->source(), formato(_("the code \"%s\" is used twice"), {n.codigo}));
    if (!conMensaje) fallar(t.source(), _("a rule needs a message"));
    if (!conGravedad) fallar(t.source(), _("a rule needs a severity, \"error\" or \"warning\""));
    if (!prueba) fallar(t.source(), _("a rule has one test: forbid, max-run, first, last, count or rows"));
    // disponer refers to rules by their position in this vector, so it must not be reordered once
    // the tables are laid out.
    normas.normas.push_back(std::move(n));
  }
};

// Lays forbid's and max-run's patterns out as bits, each window within
// one word.
void disponer(Normas& normas) {
  // Starting full makes the first window open a word.
  std::size_t usados = 64;  // the bits of the last word taken
  for (std::size_t k = 0; k < normas.normas.size(); ++k) {
    Norma& n = normas.normas[k];
    if (n.prueba == Prueba::primeras) normas.mayorPrimeras = std::max(normas.mayorPrimeras, n.patrones.size());
    if (n.prueba == Prueba::ultimas) normas.mayorUltimas = std::max(normas.mayorUltimas, n.patrones.size());
    if (n.prueba == Prueba::cuenta && n.porFilas > 0) normas.enBloques.push_back(k);
    const std::string& contadas = normas.baldosasContadas;
    // A tile is listed once however many rules count it, and its place in the list fixes its
    // six-bit field. Ten tiles take 60 of the 64 bits.
    if (n.prueba == Prueba::cuenta && contadas.find(n.baldosa) == std::string::npos) normas.baldosasContadas += n.baldosa;
    if (n.prueba != Prueba::prohibir && n.prueba != Prueba::racha) continue;
    // A window that does not fit opens a new word and the bits left over stay unused: windows of
    // 40, 30 and 10 patterns go to word 0 bit 0, word 1 bit 0 and word 1 bit 30.
    if (usados + n.patrones.size() > 64) {
      ++normas.palabras, usados = 0;
      normas.inicios.push_back(0), normas.finales.push_back(0);
      normas.porBit.resize(normas.palabras * 64);
    }
    n.palabra = normas.palabras - 1, n.bit = usados;
    usados += n.patrones.size();
  }
  // Each counted tile six bits, for the sums of a row's cells.
  normas.cuentan.assign(6 * 10, 0);
  // Adding a row's six entries counts its tiles at once: with 4 and 7 listed in that order, a row
  // with two 4s and one 7 gives 2 + 64 = 66.
  for (std::size_t i = 0; i < normas.baldosasContadas.size(); ++i)
    for (std::size_t celda = 0; celda < 6; ++celda)
      normas.cuentan[celda * 10 + static_cast<std::size_t>(baldosaDeDigito(normas.baldosasContadas[i]))] |= std::uint64_t{1} << (6 * i);
  // Each bit of each pattern in place, now that the words are known.
  normas.toman.assign(6 * 10 * normas.palabras, 0);
  for (std::size_t k = 0; k < normas.normas.size(); ++k) {
    const Norma& n = normas.normas[k];
    if (n.prueba != Prueba::prohibir && n.prueba != Prueba::racha) continue;
    const std::size_t w = n.palabra, usados = n.bit;
    // An entry has bit usados + j set when pattern j accepts digit d in that cell, so the AND of a
    // row's six entries leaves the patterns the whole row matches.
    for (std::size_t j = 0; j < n.patrones.size(); ++j) {
      for (std::size_t celda = 0; celda < 6; ++celda)
        for (std::size_t d = 0; d < 10; ++d)
          if (n.patrones[j][celda] >> d & 1u) normas.toman[(celda * 10 + d) * normas.palabras + w] |= std::uint64_t{1} << (usados + j);
    }
    const std::size_t ultimo = usados + n.patrones.size() - 1;
    // inicios marks where a window may begin and finales where it is complete; porBit leads from
    // that last bit back to the rule.
    if (n.prueba == Prueba::prohibir) {
      normas.inicios[w] |= std::uint64_t{1} << usados;
      normas.finales[w] |= std::uint64_t{1} << ultimo;
      normas.porBit[w * 64 + ultimo] = k;
    } else {
      // The limit is the first length that is too long: rows = 3 gives 4.
      normas.rachas.push_back({w, usados, n.filas + 1, k});
    }
  }
}

}  // namespace

std::shared_ptr<const Normas> leerNormas(const std::string& archivo, std::string_view texto) {
  auto normas = std::make_shared<Normas>();
  normas->archivo = archivo;
  toml::table raiz;
  // A syntax error is turned into the same file, line and column form as an error in a rule.
  try {
    raiz = toml::parse(texto, archivo);
  } catch (const toml::parse_error& error) {
    throw falloEn(archivo, error.source(), formato(_("not TOML: %s"), {std::string(error.description())}));
  }
  Lectura lectura{archivo, *normas};
  std::set<std::string> codigos, propios;
  for (const Codigo& c : codigosDeHallazgo()) propios.insert(c.codigo);
  std::set<std::string> nombres;
  lectura.claves(raiz, [&](const std::string& clave, const toml::node& valor) {
    if (clave != "rule" && clave != "replace") return false;
    const auto* lista = valor.as_array();
    if (!lista || !lista->is_array_of_tables()) {
      lectura.fallar(valor.source(), clave == "rule" ? _("rules are [[rule]] tables") : _("replacements are [[replace]] tables"));
    }
    // as_table gives no null here, since is_array_of_tables has just been tested.
    for (const toml::node& tabla : *lista) {
      if (clave == "rule") {
        lectura.regla(*tabla.as_table(), codigos, propios);
      } else {
        lectura.migracion(*tabla.as_table(), nombres);
      }
    }
    return true;
  });
  // Runs once, after the last table, because the size of its tables depends on all the rules
  // together.
  disponer(*normas);
  return normas;
}

namespace {

// The top of the git work tree that holds `carpeta`, if any: the nearest
// folder with a .git in it, itself or above.
std::optional<std::filesystem::path> raizDeArbol(std::filesystem::path carpeta) {
  for (;; carpeta = carpeta.parent_path()) {
    struct stat datos {};
    // Any kind of .git will do: in a linked work tree or a submodule it is a file, not a folder.
    if (lstat((carpeta / ".git").c_str(), &datos) == 0) return carpeta;
    // The root folder is its own parent, which ends the climb.
    if (carpeta == carpeta.parent_path()) return std::nullopt;
  }
}

std::shared_ptr<const Normas> leerArchivoDeNormas(const std::string& archivo) {
  constexpr std::uint64_t mayorArchivo = std::uint64_t{1} << 20;
  const Cerrar abierto{abrirEntrada(archivo, mayorArchivo)};
  // The text is a temporary that lasts through this call, so a Normas must hold copies of what it
  // keeps.
  return leerNormas(archivo, leerTodo(archivo, abierto.fd, mayorArchivo));
}

}  // namespace

std::shared_ptr<const Normas> BuscarNormas::de(const std::string& mapa) {
  if (ninguna) return nullptr;
  if (!archivo.empty()) {
    // The entry is made empty before the file is read; if reading throws, it stays empty and the
    // next call tries again.
    std::shared_ptr<const Normas>& dadas = porArchivo[archivo];
    if (!dadas) dadas = leerArchivoDeNormas(archivo);
    return dadas;
  }
  std::error_code error;
  // Standard input has no folder, so the current one stands for it.
  const std::filesystem::path desde =
      mapa == "-" ? std::filesystem::current_path(error) : std::filesystem::absolute(mapa, error).parent_path();
  if (error) return nullptr;
  const std::string propia = desde.lexically_normal().string();
  // A null found here counts too: the folder was searched, has no rules, and is not searched
  // again.
  if (const auto hallada = porCarpeta.find(propia); hallada != porCarpeta.end()) return hallada->second;
  // These names are looked for in the map's own folder, not in those above, and each path is
  // warned about once.
  for (const char* otro : {"quindrel.yml", "quindrel.yaml", "quindrel.json"}) {
    const std::filesystem::path ajeno = desde / otro;
    struct stat datos {};
    if (lstat(ajeno.c_str(), &datos) == 0 && !avisadas[ajeno.string()]) {
      avisadas[ajeno.string()] = true;
      avisar(ajeno.lexically_normal().string(), _("not read: the rules are read from quindrel.toml alone"));
    }
  }
  const std::optional<std::filesystem::path> raiz = raizDeArbol(desde);
  std::shared_ptr<const Normas> halladas;
  // The nearest file wins and is not joined with those above. With /r/.git, a map in /r/a/b has
  // /r/a/b, /r/a and /r looked at; outside a work tree the search stops after the map's own
  // folder.
  for (std::filesystem::path carpeta = desde;; carpeta = carpeta.parent_path()) {
    const std::filesystem::path archivo = (carpeta / archivoDeNormas).lexically_normal();
    // A link that leads nowhere is a rules file that cannot be read, not
    // none.
    struct stat datos {};
    if (lstat(archivo.c_str(), &datos) == 0) {
      // Keyed by the full path, so folders below the same rules file share one reading, along with
      // the name its first map gave it.
      std::shared_ptr<const Normas>& leidas = porArchivo[archivo.string()];
      // Named as the map is: from the current folder, or from the root.
      const std::filesystem::path relativo = std::filesystem::relative(archivo, error);
      if (!leidas) leidas = leerArchivoDeNormas(mapa.rfind('/', 0) == 0 || error ? archivo.string() : relativo.string());
      halladas = leidas;
      break;
    }
    if (!raiz || carpeta == *raiz || carpeta == carpeta.parent_path()) break;
  }
  porCarpeta[propia] = halladas;
  return halladas;
}

// Makes the same search through leer. ruta must be relative: a/b/m looks in a/b, a and the empty
// path, which ends the climb, while an absolute path would never become empty. The caches are
// keyed by path without the revision, so one BuscarNormas must serve one revision.
std::shared_ptr<const Normas> BuscarNormas::deArbol(
    const std::string& ruta, const std::string& revision,
    const std::function<std::optional<std::string>(const std::string&)>& leer) {
  if (ninguna || !archivo.empty()) return de(ruta);
  const std::filesystem::path desde = std::filesystem::path(ruta).parent_path();
  if (const auto hallada = porCarpeta.find(desde.string()); hallada != porCarpeta.end()) return hallada->second;
  std::shared_ptr<const Normas> halladas;
  for (std::filesystem::path carpeta = desde;; carpeta = carpeta.parent_path()) {
    const std::string enArbol = (carpeta / archivoDeNormas).string();
    std::shared_ptr<const Normas>& leidas = porArchivo[enArbol];
    if (!leidas) {
      // When leer has nothing, the entry stays null and the climb goes on to the parent.
      if (const std::optional<std::string> texto = leer(enArbol)) leidas = leerNormas(revision + ":" + enArbol, *texto);
    }
    if (leidas) {
      halladas = leidas;
      break;
    }
    if (carpeta.empty()) break;
  }
  porCarpeta[desde.string()] = halladas;
  return halladas;
}

namespace {

bool coincide(const Patron& p, std::string_view fila) {
  // Besides failing malformed rows, this keeps the shift below between 0 and 9.
  if (!filaDeBaldosas(fila)) return false;
  for (std::size_t c = 0; c < p.size(); ++c)
    if (!(p[c] >> (fila[c] - '0') & 1u)) return false;
  return true;
}

// A row kept for a last rule: its six bytes, or none when it is no six
// tile digits, and its line.
struct Guardada {
  std::array<char, 6> celdas;
  // When false, celdas may hold an older row's bytes, so this is tested first.
  bool valida;
  std::size_t linea;
};

}  // namespace

// Per map: what the rows so far leave each rule to know.
struct Aplicacion::Estado {
  // A reference: the Normas must outlive the Aplicacion.
  const Normas& normas;
  std::size_t filas = 0;
  // A ring, indexed by row number modulo mayorVentana, long enough to reach back to the start of
  // the longest window.
  std::array<std::size_t, mayorVentana> lineas{};     // the lines of the last rows, by row number
  std::vector<std::uint64_t> ventanas, bitsDeFila;    // forbid's windows under way; the row's matches
  std::vector<std::size_t> rachas, dichas;            // by max-run rule, its run; by rule, first's told
  // The counted tiles' cells of the rows since the last sum, six bits each.
  std::uint64_t sinSumar = 0;
  std::size_t filasSinSumar = 0;
  std::array<std::size_t, 10> celdas{};                // the cells of each tile so far
  // count per-rows, by rule: the tile's cells when its block began, the
  // block's first line, its rows so far
  std::vector<std::size_t> alEmpezar, lineaDeBloque, enBloque;
  std::array<Guardada, mayorVentana> ultimas{};        // the last rows, by row number

  explicit Estado(const Normas& n)
      : normas(n), ventanas(n.palabras), bitsDeFila(n.palabras), rachas(n.rachas.size()), dichas(n.normas.size()),
        alEmpezar(n.normas.size()), lineaDeBloque(n.normas.size()), enBloque(n.normas.size()) {}

  // The cells of a counted tile so far.
  std::size_t de(const Norma& norma) {
    // Pending cells are added first, so the total is right in the middle of a batch; asking for it
    // also empties the batch.
    sumar();
    return celdas[static_cast<std::size_t>(baldosaDeDigito(norma.baldosa))];
  }
  void sumar() {
    for (std::size_t i = 0; i < normas.baldosasContadas.size(); ++i)
      celdas[static_cast<std::size_t>(baldosaDeDigito(normas.baldosasContadas[i]))] += sinSumar >> (6 * i) & 63u;
    sinSumar = 0, filasSinSumar = 0;
  }
};

// A bit of ventanas says that a window's rows have matched up to that pattern. With two patterns
// at bits 0 and 1, a row matching the first leaves 01; if the next matches the second, 01 moves to
// 10 and finales finds it. A bit shifted out of one window falls on the next one's first bit,
// which inicios sets anyway, or on a max-run bit, which finales does not hold.
void Aplicacion::mover(std::size_t w, std::uint64_t bits, std::size_t k, const HallarNorma& hallar) {
  Estado& e = *estado;
  const Normas& n = e.normas;
  // Every window of the word moves on by this row; those whose last
  // pattern it matched are found, at the row they began.
  e.ventanas[w] = ((e.ventanas[w] << 1) | n.inicios[w]) & bits;
  // Each turn clears the lowest set bit, so rules are told in bit order.
  for (std::uint64_t acabadas = e.ventanas[w] & n.finales[w]; acabadas != 0; acabadas &= acabadas - 1) {
    const Norma& norma = n.normas[n.porBit[w * 64 + static_cast<std::size_t>(__builtin_ctzll(acabadas))]];
    // A complete window has seen as many rows as it has patterns, so the row number is at least 1
    // and its line is still in the ring.
    hallar(norma, e.lineas[(k - norma.patrones.size() + 1) % mayorVentana]);
  }
  // Kept for the runs, which fila works out once every word has moved.
  e.bitsDeFila[w] = bits;
}

Aplicacion::Aplicacion(const Normas& normas) : estado(std::make_unique<Estado>(normas)) {}
Aplicacion::~Aplicacion() = default;

void Aplicacion::fila(std::string_view fila, std::size_t linea, const HallarNorma& hallar) {
  Estado& e = *estado;
  const Normas& n = e.normas;
  const bool valida = filaDeBaldosas(fila);
  // Rows count from 1, whatever linea says; the ring indexes here and in acabar rest on that.
  const std::size_t k = ++e.filas;
  e.lineas[k % mayorVentana] = linea;
  // A row's digits, each through the tables of its cell: the patterns it
  // matches and the counted tiles it holds.
  std::uint64_t contadas = 0;
  // With one word the table index needs no stride, so patterns and counts share one loop; the
  // results are those of the general branch.
  if (valida && n.palabras == 1) {
    std::uint64_t bits = ~std::uint64_t{0};
    for (std::size_t c = 0; c < 6; ++c) {
      const auto d = static_cast<std::size_t>(fila[c] - '0');
      bits &= n.toman[c * 10 + d];
      contadas += n.cuentan[c * 10 + d];
    }
    mover(0, bits, k, hallar);
  } else {
    for (std::size_t w = 0; w < n.palabras; ++w) {
      // A row that is not six tile digits keeps bits at 0, which ends the forbid windows and runs
      // under way.
      std::uint64_t bits = 0;
      if (valida) {
        bits = ~std::uint64_t{0};
        for (std::size_t c = 0; c < 6; ++c) bits &= n.toman[(c * 10 + static_cast<std::size_t>(fila[c] - '0')) * n.palabras + w];
      }
      mover(w, bits, k, hallar);
    }
    if (valida) {
      for (std::size_t c = 0; c < 6; ++c) contadas += n.cuentan[c * 10 + static_cast<std::size_t>(fila[c] - '0')];
    } else {
      // Tile digits in a malformed row still count, within its first six cells: 44x adds two 4s.
      for (std::size_t c = 0; c < std::min(fila.size(), celdasPorFila); ++c)
        if (esDigitoDeBaldosa(fila[c])) contadas += n.cuentan[c * 10 + static_cast<std::size_t>(baldosaDeDigito(fila[c]))];
    }
  }
  // Each run grows by the row or ends, without a branch to guess; one past
  // its limit breaks its rule.
  for (std::size_t i = 0; i < n.rachas.size(); ++i) {
    const Racha& racha = n.rachas[i];
    const std::size_t sigue = e.bitsDeFila[racha.palabra] >> racha.bit & 1u;
    e.rachas[i] = (e.rachas[i] + 1) * sigue;
    // Equality tells a run once: with a limit of 4, a run of six rows is found at its fourth row
    // and not again.
    if (e.rachas[i] == racha.limite) hallar(n.normas[racha.norma], linea);
  }
  if (k <= n.mayorPrimeras) {
    for (std::size_t r = 0; r < n.normas.size(); ++r) {
      const Norma& norma = n.normas[r];
      // Pattern k - 1 goes with row k, and dichas silences the rule after the first row that
      // differs.
      if (norma.prueba == Prueba::primeras && !e.dichas[r] && k <= norma.patrones.size() && !coincide(norma.patrones[k - 1], fila)) {
        e.dichas[r] = true;
        hallar(norma, linea);
      }
    }
  }
  if (n.mayorUltimas > 0) {
    // The bytes are copied because which rows are the last is known only in acabar, when the
    // caller's view may be gone.
    Guardada& g = e.ultimas[k % mayorVentana];
    g.valida = valida, g.linea = linea;
    if (valida) std::copy_n(fila.data(), 6, g.celdas.data());
  }
  for (const std::size_t r : n.enBloques) {
    // Must come before this row's cells are added below, so that the block's starting total leaves
    // them out.
    if (e.enBloque[r] == 0) e.alEmpezar[r] = e.de(n.normas[r]), e.lineaDeBloque[r] = linea;
  }
  // Six bits hold up to 63 cells: ten rows' worth.
  e.sinSumar += contadas;
  if (++e.filasSinSumar == 10) e.sumar();
  for (const std::size_t r : n.enBloques) {
    const Norma& norma = n.normas[r];
    if (++e.enBloque[r] < norma.porFilas) continue;
    e.enBloque[r] = 0;
    // A block's cells are a difference of totals: 7 at its start and 9 now give 2.
    const std::size_t hay = e.de(norma) - e.alEmpezar[r];
    if (hay < norma.minimo || hay > norma.maximo) hallar(norma, e.lineaDeBloque[r]);
  }
}

void Aplicacion::acabar(const HallarNorma& hallar) {
  Estado& e = *estado;
  const std::size_t filas = e.filas;
  for (std::size_t r = 0; r < e.normas.normas.size(); ++r) {
    const Norma& n = e.normas.normas[r];
    switch (n.prueba) {
      case Prueba::primeras:
        // fila compared the rows there were; a map too short for the patterns fails here, unless
        // the rule was already told.
        if (!e.dichas[r] && filas < n.patrones.size()) hallar(n, 1);
        break;
      case Prueba::ultimas:
        if (filas < n.patrones.size()) {
          hallar(n, 1);
          break;
        }
        for (std::size_t j = 0; j < n.patrones.size(); ++j) {
          // With 10 rows and 3 patterns these are rows 8, 9 and 10; the first that differs is told
          // and the rest are skipped.
          const Guardada& g = e.ultimas[(filas - n.patrones.size() + 1 + j) % mayorVentana];
          if (!g.valida || !coincide(n.patrones[j], std::string_view(g.celdas.data(), g.celdas.size()))) {
            hallar(n, g.linea);
            break;
          }
        }
        break;
      case Prueba::cuenta: {
        // The whole map, or the last block of rows, shorter than the others.
        if (n.porFilas > 0 && e.enBloque[r] == 0) break;
        // A short last block is held to the same min and max as a full one: 250 rows in blocks of
        // 100 leave 50 that must still reach min.
        const std::size_t hay = n.porFilas > 0 ? e.de(n) - e.alEmpezar[r] : e.de(n);
        if (hay < n.minimo || hay > n.maximo) hallar(n, n.porFilas > 0 ? e.lineaDeBloque[r] : 1);
        break;
      }
      case Prueba::filas:
        if (filas < n.minimo || filas > n.maximo) hallar(n, 1);
        break;
      // Nothing is left to tell: fila and mover report these as the rows pass.
      case Prueba::prohibir:
      case Prueba::racha: break;
    }
  }
}
