// The fewest changes between two texts, by Myers' O(ND) search for the
// shortest edit script, in its linear-space form: a search from each end
// meets in the middle of an optimal path, and each half is searched again.
// Before it, each line becomes the number of its kind, and lines with no
// equal in the other text are set aside as changed: no alignment could
// keep them, and on maps that differ much they are most of the work. After
// it, each run of changes is slid as git slides it, down as far as the
// lines allow, and back up to meet a change of the other text.
#include "diferencias.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using Clase = std::uint32_t;  // a kind of line: equal lines, one kind

// Calls `cada` with each line of `texto`, its LF with it.
template <class Cada>
void porLineas(std::string_view texto, Cada&& cada) {
  const char* p = texto.data();
  const char* const fin = p + texto.size();
  while (p < fin) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(fin - p));
    const char* siguiente = lf ? static_cast<const char*>(lf) + 1 : fin;
    cada(std::string_view(p, static_cast<std::size_t>(siguiente - p)));
    p = siguiente;
  }
}

// Numbers the kinds of line as they come, in a table kept at most half
// full; it holds a line of each kind, not one entry a line.
struct Tipos {
  struct Muestra {
    std::string_view linea;
    std::size_t hash;
  };
  std::vector<Muestra> muestras;
  std::vector<Clase> huecos = std::vector<Clase>(1024, vacio);  // a kind, or vacio
  static constexpr Clase vacio = ~Clase{0};

  Clase de(std::string_view linea) {
    const std::size_t hash = std::hash<std::string_view>{}(linea);
    const std::size_t mascara = huecos.size() - 1;
    for (std::size_t i = hash & mascara;; i = (i + 1) & mascara) {
      const Clase c = huecos[i];
      if (c == vacio) break;
      if (muestras[c].hash == hash && muestras[c].linea == linea) return c;
    }
    const Clase nueva = static_cast<Clase>(muestras.size());
    muestras.push_back({linea, hash});
    if (2 * muestras.size() > huecos.size()) {
      huecos.assign(2 * huecos.size(), vacio);
      for (Clase c = 0; c < muestras.size(); ++c) poner(c);
    } else {
      poner(nueva);
    }
    return nueva;
  }

  void poner(Clase c) {
    const std::size_t mascara = huecos.size() - 1;
    std::size_t i = muestras[c].hash & mascara;
    while (huecos[i] != vacio) i = (i + 1) & mascara;
    huecos[i] = c;
  }
};

// The edit graph of a[0, n) against b[0, m): a point (x, y) has taken x
// lines of a and y of b, and lies on diagonal x - y. Each search keeps, for
// every diagonal it has reached, its furthest point: the forward search
// the greatest x, the backward one the least.
struct Busqueda {
  const Clase* a;
  const Clase* b;
  std::vector<char>& cambiadaA;
  std::vector<char>& cambiadaB;
  // Indexed by diagonal - (x0 - y1) of the part searched; each part fits
  // in the whole's room. Not filled: a search writes each entry before it
  // reads it, so untouched pages cost no memory.
  std::unique_ptr<std::ptrdiff_t[]> adelante, atras;
};

struct Punto {
  std::ptrdiff_t x, y;
};

constexpr std::ptrdiff_t sinAlcanzar = -1;

// A point on an optimal path from (x0, y0) to (x1, y1) with edits on both
// sides of it. The two ends differ (their equal lines were taken off), so
// at least two edits part them: one alone would have been taken off with
// them.
Punto medio(Busqueda& s, std::ptrdiff_t x0, std::ptrdiff_t x1, std::ptrdiff_t y0, std::ptrdiff_t y1) {
  const std::ptrdiff_t kMenor = x0 - y1, kMayor = x1 - y0;
  const std::ptrdiff_t kAdelante = x0 - y0, kAtras = x1 - y1;
  const bool impar = ((kAtras - kAdelante) & 1) != 0;
  const auto f = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return s.adelante[k - kMenor]; };
  const auto r = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return s.atras[k - kMenor]; };
  const std::ptrdiff_t sinAlcanzarAtras = x1 + 1;
  // The diagonals each search reached at its last step, all of that step's
  // parity: [menor, mayor] by twos.
  std::ptrdiff_t fMenor = kAdelante, fMayor = kAdelante, rMenor = kAtras, rMayor = kAtras;
  f(kAdelante) = x0;
  r(kAtras) = x1;
  const auto alcanzados = [](std::ptrdiff_t k, std::ptrdiff_t menor, std::ptrdiff_t mayor) {
    return menor <= k && k <= mayor && ((k - menor) & 1) == 0;
  };
  // The step's diagonals: one further each way, within the graph, of the
  // step's parity.
  const auto ampliar = [&](std::ptrdiff_t& menor, std::ptrdiff_t& mayor) {
    menor = menor - 1 < kMenor ? menor + 1 : menor - 1;
    mayor = mayor + 1 > kMayor ? mayor - 1 : mayor + 1;
  };
  for (;;) {
    const std::ptrdiff_t antesMenor = fMenor, antesMayor = fMayor;
    ampliar(fMenor, fMayor);
    for (std::ptrdiff_t k = fMenor; k <= fMayor; k += 2) {
      // A move right from diagonal k - 1 or down from k + 1, if it stays in
      // the graph. Where a diagonal's furthest point already touches the
      // edge, a move off it leads nowhere an optimal path goes: the edge
      // itself reaches the end in fewer edits.
      std::ptrdiff_t x = sinAlcanzar;
      if (alcanzados(k - 1, antesMenor, antesMayor) && f(k - 1) != sinAlcanzar && f(k - 1) < x1) x = f(k - 1) + 1;
      if (alcanzados(k + 1, antesMenor, antesMayor) && f(k + 1) != sinAlcanzar && f(k + 1) - (k + 1) < y1) {
        x = std::max(x, f(k + 1));
      }
      if (x != sinAlcanzar) {
        while (x < x1 && x - k < y1 && s.a[x] == s.b[x - k]) ++x;
      }
      f(k) = x;
      // Unreached, either side's mark is past the other's every point.
      if (impar && alcanzados(k, rMenor, rMayor) && r(k) <= x) {
        return {x, x - k};
      }
    }
    const std::ptrdiff_t atrasMenor = rMenor, atrasMayor = rMayor;
    ampliar(rMenor, rMayor);
    for (std::ptrdiff_t k = rMenor; k <= rMayor; k += 2) {
      std::ptrdiff_t x = sinAlcanzarAtras;
      if (alcanzados(k + 1, atrasMenor, atrasMayor) && r(k + 1) != sinAlcanzarAtras && r(k + 1) > x0) {
        x = r(k + 1) - 1;
      }
      if (alcanzados(k - 1, atrasMenor, atrasMayor) && r(k - 1) != sinAlcanzarAtras && r(k - 1) - (k - 1) > y0) {
        x = std::min(x, r(k - 1));
      }
      if (x != sinAlcanzarAtras) {
        while (x > x0 && x - k > y0 && s.a[x - 1] == s.b[x - k - 1]) --x;
      }
      r(k) = x;
      if (!impar && alcanzados(k, fMenor, fMayor) && x <= f(k)) {
        return {x, x - k};
      }
    }
  }
}

void marcar(std::vector<char>& cambiada, std::ptrdiff_t desde, std::ptrdiff_t hasta) {
  std::fill(cambiada.begin() + desde, cambiada.begin() + hasta, 1);
}

// Marks as changed what an optimal path from (x0, y0) to (x1, y1) leaves
// unmatched. The second half is searched in the loop, the first by a call:
// each halves the edits, so calls nest as deep as the log of them.
void buscar(Busqueda& s, std::ptrdiff_t x0, std::ptrdiff_t x1, std::ptrdiff_t y0, std::ptrdiff_t y1) {
  for (;;) {
    while (x0 < x1 && y0 < y1 && s.a[x0] == s.b[y0]) ++x0, ++y0;
    while (x0 < x1 && y0 < y1 && s.a[x1 - 1] == s.b[y1 - 1]) --x1, --y1;
    if (x0 == x1 || y0 == y1) {
      marcar(s.cambiadaA, x0, x1);
      marcar(s.cambiadaB, y0, y1);
      return;
    }
    const Punto m = medio(s, x0, x1, y0, y1);
    buscar(s, x0, m.x, y0, m.y);
    x0 = m.x;
    y0 = m.y;
  }
}

// A run of changed lines of one text, [inicio, fin), with an unchanged line
// or the text's start before it and one or the end after it: between two
// unchanged lines, an empty one.
struct Grupo {
  std::size_t inicio, fin;
};

struct Lado {
  const std::vector<Clase>& lineas;
  std::vector<char>& cambiada;

  Grupo primero() const { return extender({0, 0}); }
  Grupo extender(Grupo g) const {
    while (g.fin < lineas.size() && cambiada[g.fin]) ++g.fin;
    return g;
  }
  bool siguiente(Grupo& g) const {
    if (g.fin == lineas.size()) return false;
    g = extender({g.fin + 1, g.fin + 1});
    return true;
  }
  bool anterior(Grupo& g) const {
    if (g.inicio == 0) return false;
    g.fin = g.inicio - 1;
    for (g.inicio = g.fin; g.inicio > 0 && cambiada[g.inicio - 1];) --g.inicio;
    return true;
  }
  // One line down: the first line of the run leaves it, the one after
  // joins it, which needs the two equal; runs it reaches join it.
  bool bajar(Grupo& g) const {
    if (g.inicio == g.fin || g.fin == lineas.size() || lineas[g.inicio] != lineas[g.fin]) return false;
    cambiada[g.inicio++] = 0;
    cambiada[g.fin++] = 1;
    g = extender(g);
    return true;
  }
  bool subir(Grupo& g) const {
    if (g.inicio == g.fin || g.inicio == 0 || lineas[g.inicio - 1] != lineas[g.fin - 1]) return false;
    cambiada[--g.inicio] = 1;
    cambiada[--g.fin] = 0;
    while (g.inicio > 0 && cambiada[g.inicio - 1]) --g.inicio;
    return true;
  }
};

// Slides each run of changes of `este` as far down as it goes, joining the
// runs it meets, then back up to end beside a change of `otro` if it passed
// one, so that a change reads as one block where it can. A run moved by a
// line moves the other text's place by one unchanged line.
void deslizar(const Lado& este, const Lado& otro) {
  Grupo g = este.primero(), o = otro.primero();
  do {
    if (g.inicio == g.fin) continue;
    std::size_t tamano, masArriba, conOtro;
    bool paso;
    do {
      tamano = g.fin - g.inicio;
      while (este.subir(g)) otro.anterior(o);
      masArriba = g.fin;
      paso = o.inicio != o.fin;
      conOtro = g.fin;
      while (este.bajar(g)) {
        otro.siguiente(o);
        if (o.inicio != o.fin) {
          paso = true;
          conOtro = g.fin;
        }
      }
    } while (tamano != g.fin - g.inicio);
    if (g.fin != masArriba && paso) {
      while (g.fin > conOtro) {
        este.subir(g);
        otro.anterior(o);
      }
    }
  } while (este.siguiente(g) && otro.siguiente(o));
}

}  // namespace

std::vector<Cambio> diferenciasMinimas(std::string_view uno, std::string_view otro) {
  std::vector<Clase> lineasUno, lineasOtro;
  lineasUno.reserve(static_cast<std::size_t>(std::count(uno.begin(), uno.end(), '\n')) + 1);
  lineasOtro.reserve(static_cast<std::size_t>(std::count(otro.begin(), otro.end(), '\n')) + 1);
  Clase clases;
  {
    Tipos tipos;
    porLineas(uno, [&](std::string_view l) { lineasUno.push_back(tipos.de(l)); });
    porLineas(otro, [&](std::string_view l) { lineasOtro.push_back(tipos.de(l)); });
    clases = static_cast<Clase>(tipos.muestras.size());
  }
  const std::size_t n = lineasUno.size(), m = lineasOtro.size();
  std::vector<char> cambiadaUno(n), cambiadaOtro(m);
  {
    // Where each kind is: bit 1 in uno, bit 2 in otro.
    std::vector<unsigned char> donde(clases);
    for (const Clase c : lineasUno) donde[c] |= 1;
    for (const Clase c : lineasOtro) donde[c] |= 2;
    // The lines of both kinds, and where each was.
    const auto apartar = [&](const std::vector<Clase>& lineas, std::vector<char>& cambiada, std::vector<Clase>& quedan,
                             std::vector<std::uint32_t>& de) {
      for (std::size_t i = 0; i < lineas.size(); ++i) {
        if (donde[lineas[i]] == 3) {
          quedan.push_back(lineas[i]);
          de.push_back(static_cast<std::uint32_t>(i));
        } else {
          cambiada[i] = 1;
        }
      }
    };
    // Reserved whole: pages left unused are never touched.
    std::vector<Clase> a, b;
    std::vector<std::uint32_t> deA, deB;
    a.reserve(n);
    deA.reserve(n);
    b.reserve(m);
    deB.reserve(m);
    apartar(lineasUno, cambiadaUno, a, deA);
    apartar(lineasOtro, cambiadaOtro, b, deB);
    std::vector<char> cambiadaA(a.size()), cambiadaB(b.size());
    const std::size_t diagonales = a.size() + b.size() + 1;
    Busqueda s{a.data(), b.data(), cambiadaA, cambiadaB, std::unique_ptr<std::ptrdiff_t[]>(new std::ptrdiff_t[diagonales]),
               std::unique_ptr<std::ptrdiff_t[]>(new std::ptrdiff_t[diagonales])};
    buscar(s, 0, static_cast<std::ptrdiff_t>(a.size()), 0, static_cast<std::ptrdiff_t>(b.size()));
    for (std::size_t i = 0; i < a.size(); ++i) cambiadaUno[deA[i]] = cambiadaA[i];
    for (std::size_t i = 0; i < b.size(); ++i) cambiadaOtro[deB[i]] = cambiadaB[i];
  }
  const Lado ladoUno{lineasUno, cambiadaUno}, ladoOtro{lineasOtro, cambiadaOtro};
  deslizar(ladoUno, ladoOtro);
  deslizar(ladoOtro, ladoUno);
  std::vector<Cambio> cambios;
  for (std::size_t i = 0, j = 0;;) {
    while (i < n && j < m && !cambiadaUno[i] && !cambiadaOtro[j]) ++i, ++j;
    if (i == n && j == m) break;
    const std::size_t a = i, b = j;
    while (i < n && cambiadaUno[i]) ++i;
    while (j < m && cambiadaOtro[j]) ++j;
    cambios.push_back({a, i - a, b, j - b});
  }
  return cambios;
}
