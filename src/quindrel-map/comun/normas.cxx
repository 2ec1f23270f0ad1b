#include "normas.h"

#include "comun/entrada.h"
#include "comun/fallo.h"
#include "comun/filas.h"

#include <toml++/toml.h>

#include <sys/stat.h>

#include <algorithm>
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
      for (std::size_t j = i + 1 + negado; j < fin; ++j) {
        if (!esDigitoDeBaldosa(texto[j])) return std::nullopt;
        conjunto = static_cast<std::uint16_t>(conjunto | 1u << baldosaDeDigito(texto[j]));
      }
      if (conjunto == 0) return std::nullopt;
      p[celda] = negado ? static_cast<std::uint16_t>(~conjunto & 0x3ff) : conjunto;
      i = fin;
    } else {
      return std::nullopt;
    }
  }
  if (celda != p.size()) return std::nullopt;
  return p;
}

bool codigoValido(std::string_view codigo) {
  return !codigo.empty() && std::all_of(codigo.begin(), codigo.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// One line of text with no control character, C0, DEL or C1 (TOML has
// already made sure it is UTF-8).
bool unaLinea(std::string_view texto) {
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const auto b = static_cast<unsigned char>(texto[i]);
    if (b < 0x20 || b == 0x7f) return false;
    if (b == 0xc2 && i + 1 < texto.size() && static_cast<unsigned char>(texto[i + 1]) < 0xa0) return false;
  }
  return true;
}

// The state of one reading of a rules file.
struct Lectura {
  const std::string& archivo;
  Normas& normas;
  std::map<Patron, std::size_t> indices{};

  [[noreturn]] void fallar(const toml::source_region& donde, const std::string& texto) const {
    throw falloEn(archivo, donde, texto);
  }

  std::size_t patron(const toml::node& nodo) {
    const auto* texto = nodo.as_string();
    if (!texto) fallar(nodo.source(), _("a pattern is a string of six cells"));
    const std::optional<Patron> p = patronDe(texto->get());
    if (!p) {
      fallar(nodo.source(), formato(_("\"%s\" is not six cells, each a tile digit, ? or a set such as [125] or [^2]"),
                                    {mostrar(texto->get())}));
    }
    const auto [donde, nuevo] = indices.emplace(*p, normas.patrones.size());
    if (nuevo) normas.patrones.push_back(*p);
    return donde->second;
  }

  std::vector<std::size_t> ventana(const toml::node& nodo) {
    const auto* lista = nodo.as_array();
    if (!lista || lista->empty()) fallar(nodo.source(), _("a list of one or more patterns, such as [\"?2????\"]"));
    if (lista->size() > mayorVentana) fallar(nodo.source(), _("a list of at most 64 patterns"));
    std::vector<std::size_t> hechos;
    for (const toml::node& p : *lista) hechos.push_back(patron(p));
    return hechos;
  }

  std::size_t entero(const toml::node& nodo, std::int64_t desde) const {
    const auto* n = nodo.as_integer();
    if (!n) fallar(nodo.source(), formato(_("a whole number, %s or more"), {std::to_string(desde)}));
    if (n->get() < desde) fallar(nodo.source(), formato(_("a whole number, %s or more"), {std::to_string(desde)}));
    return static_cast<std::size_t>(n->get());
  }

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
      if (clave == "min") return n.minimo = entero(valor, 0), alguno = true;
      if (clave == "max") return n.maximo = entero(valor, 0), alguno = true;
      return otra(clave, valor);
    });
    if (!alguno) fallar(nodo.source(), _("needs min, max or both"));
    if (n.minimo > n.maximo) fallar(nodo.source(), _("min is more than max"));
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
          n.patrones = ventana(valor);
        } else if (clave == "max-run") {
          n.prueba = Prueba::racha;
          bool conPatron = false, conFilas = false;
          claves(tabla(valor, _("max-run is a table, such as { pattern = \"??2???\", rows = 3 }")),
                 [&](const std::string& k, const toml::node& v) {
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
    if (propios.count(n.codigo)) fallar(codigo->source(), formato(_("\"%s\" is one of check's own codes"), {n.codigo}));
    if (!codigos.insert(n.codigo).second) fallar(codigo->source(), formato(_("the code \"%s\" is used twice"), {n.codigo}));
    if (!conMensaje) fallar(t.source(), _("a rule needs a message"));
    if (!conGravedad) fallar(t.source(), _("a rule needs a severity, \"error\" or \"warning\""));
    if (!prueba) fallar(t.source(), _("a rule has one test: forbid, max-run, first, last, count or rows"));
    normas.normas.push_back(std::move(n));
  }
};

}  // namespace

std::shared_ptr<const Normas> leerNormas(const std::string& archivo, std::string_view texto) {
  auto normas = std::make_shared<Normas>();
  normas->archivo = archivo;
  toml::table raiz;
  try {
    raiz = toml::parse(texto, archivo);
  } catch (const toml::parse_error& error) {
    throw falloEn(archivo, error.source(), formato(_("not TOML: %s"), {std::string(error.description())}));
  }
  Lectura lectura{archivo, *normas};
  std::set<std::string> codigos, propios;
  for (const Codigo& c : codigosDeHallazgo()) propios.insert(c.codigo);
  lectura.claves(raiz, [&](const std::string& clave, const toml::node& valor) {
    if (clave != "rule") return false;
    const auto* lista = valor.as_array();
    if (!lista || !lista->is_array_of_tables()) lectura.fallar(valor.source(), _("rules are [[rule]] tables"));
    for (const toml::node& regla : *lista) lectura.regla(*regla.as_table(), codigos, propios);
    return true;
  });
  const std::size_t palabras = (normas->patrones.size() + 63) / 64;
  for (std::size_t celda = 0; celda < 6; ++celda) {
    for (int digito = 0; digito < 10; ++digito) {
      std::vector<std::uint64_t>& toman = normas->toman[celda][static_cast<std::size_t>(digito)];
      toman.assign(palabras, 0);
      for (std::size_t p = 0; p < normas->patrones.size(); ++p)
        if (normas->patrones[p][celda] >> digito & 1u) toman[p / 64] |= std::uint64_t{1} << (p % 64);
    }
  }
  return normas;
}

namespace {

// The top of the git work tree that holds `carpeta`, if any: the nearest
// folder with a .git in it, itself or above.
std::optional<std::filesystem::path> raizDeArbol(std::filesystem::path carpeta) {
  for (;; carpeta = carpeta.parent_path()) {
    struct stat datos {};
    if (lstat((carpeta / ".git").c_str(), &datos) == 0) return carpeta;
    if (carpeta == carpeta.parent_path()) return std::nullopt;
  }
}

std::shared_ptr<const Normas> leerArchivoDeNormas(const std::string& archivo) {
  constexpr std::uint64_t mayorArchivo = std::uint64_t{1} << 20;
  const Cerrar abierto{abrirEntrada(archivo, mayorArchivo)};
  return leerNormas(archivo, leerTodo(archivo, abierto.fd, mayorArchivo));
}

}  // namespace

std::shared_ptr<const Normas> BuscarNormas::de(const std::string& mapa) {
  if (ninguna) return nullptr;
  if (!archivo.empty()) {
    std::shared_ptr<const Normas>& dadas = porArchivo[archivo];
    if (!dadas) dadas = leerArchivoDeNormas(archivo);
    return dadas;
  }
  std::error_code error;
  const std::filesystem::path desde =
      mapa == "-" ? std::filesystem::current_path(error) : std::filesystem::absolute(mapa, error).parent_path();
  if (error) return nullptr;
  const std::string propia = desde.lexically_normal().string();
  if (const auto hallada = porCarpeta.find(propia); hallada != porCarpeta.end()) return hallada->second;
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
  for (std::filesystem::path carpeta = desde;; carpeta = carpeta.parent_path()) {
    const std::filesystem::path archivo = (carpeta / archivoDeNormas).lexically_normal();
    struct stat datos {};
    if (stat(archivo.c_str(), &datos) == 0) {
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

// Per map: for each rule what the rows so far leave it to know.
struct Aplicacion::Estado {
  const Normas& normas;
  std::vector<std::uint64_t> coinciden;  // which patterns the row read now matches
  struct DeNorma {
    std::uint64_t enCurso = 0;            // forbid: bit j, rows ending here match the window's first j + 1
    std::size_t racha = 0, cuenta = 0;    // max-run's run; count's cells
    std::size_t lineaDeBloque = 0;        // count per-rows: the line the block began at
    bool dicha = false;                   // first: told already
    std::deque<std::pair<std::size_t, std::uint64_t>> ultimas{};  // last: the rows' lines and matches
  };
  std::vector<DeNorma> deNormas;
  std::size_t filas = 0;
  std::deque<std::size_t> lineas{};  // the lines of the last rows, as many as the longest window

  explicit Estado(const Normas& n)
      : normas(n), coinciden((n.patrones.size() + 63) / 64), deNormas(n.normas.size()) {}

  bool coincide(std::size_t patron) const { return coinciden[patron / 64] >> (patron % 64) & 1u; }

  // Bit j set where the row matches the rule's pattern j.
  std::uint64_t ventana(const Norma& n) const {
    std::uint64_t bits = 0;
    for (std::size_t j = 0; j < n.patrones.size(); ++j) bits |= std::uint64_t{coincide(n.patrones[j])} << j;
    return bits;
  }
};

Aplicacion::Aplicacion(const Normas& normas) : estado(std::make_unique<Estado>(normas)) {}
Aplicacion::~Aplicacion() = default;

namespace {

Hallazgo hallazgoDe(const Norma& n, std::size_t linea) { return {linea, 1, n.gravedad, n.mensaje, n.codigo}; }

}  // namespace

void Aplicacion::fila(std::string_view fila, std::size_t linea, const std::function<void(Hallazgo)>& hallar) {
  Estado& e = *estado;
  const Normas& normas = e.normas;
  // The patterns a row matches: what each of its cells' digits lets through.
  if (filaDeBaldosas(fila)) {
    for (std::size_t w = 0; w < e.coinciden.size(); ++w) {
      std::uint64_t bits = ~std::uint64_t{0};
      for (std::size_t c = 0; c < 6; ++c) bits &= normas.toman[c][static_cast<std::size_t>(fila[c] - '0')][w];
      e.coinciden[w] = bits;
    }
  } else {
    std::fill(e.coinciden.begin(), e.coinciden.end(), 0);
  }
  ++e.filas;
  e.lineas.push_back(linea);
  if (e.lineas.size() > mayorVentana) e.lineas.pop_front();
  for (std::size_t k = 0; k < normas.normas.size(); ++k) {
    const Norma& n = normas.normas[k];
    Estado::DeNorma& d = e.deNormas[k];
    switch (n.prueba) {
      case Prueba::prohibir: {
        const std::size_t largo = n.patrones.size();
        d.enCurso = ((d.enCurso << 1) | 1u) & e.ventana(n);
        if (d.enCurso >> (largo - 1) & 1u) hallar(hallazgoDe(n, e.lineas[e.lineas.size() - largo]));
        break;
      }
      case Prueba::racha:
        d.racha = e.coincide(n.patrones[0]) ? d.racha + 1 : 0;
        if (d.racha == n.filas + 1) hallar(hallazgoDe(n, linea));
        break;
      case Prueba::primeras:
        if (!d.dicha && e.filas <= n.patrones.size() && !e.coincide(n.patrones[e.filas - 1])) {
          d.dicha = true;
          hallar(hallazgoDe(n, linea));
        }
        break;
      case Prueba::ultimas:
        d.ultimas.emplace_back(linea, e.ventana(n));
        if (d.ultimas.size() > n.patrones.size()) d.ultimas.pop_front();
        break;
      case Prueba::cuenta: {
        if (n.porFilas > 0 && (e.filas - 1) % n.porFilas == 0) d.lineaDeBloque = linea, d.cuenta = 0;
        const std::string_view celdas = fila.substr(0, std::min(fila.size(), celdasPorFila));
        d.cuenta += static_cast<std::size_t>(std::count(celdas.begin(), celdas.end(), n.baldosa));
        if (n.porFilas > 0 && e.filas % n.porFilas == 0 && (d.cuenta < n.minimo || d.cuenta > n.maximo)) {
          hallar(hallazgoDe(n, d.lineaDeBloque));
        }
        break;
      }
      case Prueba::filas: break;
    }
  }
}

void Aplicacion::acabar(const std::function<void(Hallazgo)>& hallar) {
  Estado& e = *estado;
  for (std::size_t k = 0; k < e.normas.normas.size(); ++k) {
    const Norma& n = e.normas.normas[k];
    const Estado::DeNorma& d = e.deNormas[k];
    switch (n.prueba) {
      case Prueba::primeras:
        if (!d.dicha && e.filas < n.patrones.size()) hallar(hallazgoDe(n, 1));
        break;
      case Prueba::ultimas:
        if (e.filas < n.patrones.size()) {
          hallar(hallazgoDe(n, 1));
          break;
        }
        for (std::size_t j = 0; j < d.ultimas.size(); ++j) {
          if (!(d.ultimas[j].second >> j & 1u)) {
            hallar(hallazgoDe(n, d.ultimas[j].first));
            break;
          }
        }
        break;
      case Prueba::cuenta: {
        // The whole map, or its last block when it is shorter than the rest.
        const bool enBloque = n.porFilas > 0;
        if (enBloque && (e.filas == 0 || e.filas % n.porFilas == 0)) break;
        if (d.cuenta < n.minimo || d.cuenta > n.maximo) hallar(hallazgoDe(n, enBloque ? d.lineaDeBloque : 1));
        break;
      }
      case Prueba::filas:
        if (e.filas < n.minimo || e.filas > n.maximo) hallar(hallazgoDe(n, 1));
        break;
      case Prueba::prohibir:
      case Prueba::racha: break;
    }
  }
}
