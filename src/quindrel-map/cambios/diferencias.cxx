#include "diferencias.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Lines are compared as numbers: equal lines get the same class, the slot
// that holds them in a table. A line of up to seven bytes (a map's row and
// its LF) is its own fingerprint, so the slot alone tells it apart; a longer
// one is told by its hash, then its bytes. A slot also counts the line in
// each text: one look at memory a line.
struct Clases {
  struct Hueco {
    std::uint64_t huella = 0;  // 0 when free
    std::uint32_t enUno = 0, enOtro = 0;
  };
  std::vector<Hueco> huecos;
  std::vector<std::string_view> largas;  // the long lines, by slot, once there is one
  std::size_t usados = 0;

  // Two texts' classes: sized for the longer, grown when they differ more.
  Clases(Tramo a, std::vector<std::uint32_t>& deA, Tramo b, std::vector<std::uint32_t>& deB) {
    std::size_t tamano = 16;
    const std::size_t mayor = std::max(a.cuantas, b.cuantas);
    while (tamano < mayor + mayor / 2) tamano *= 2;
    huecos.resize(tamano);
    for (std::size_t i = 0; i < a.cuantas; ++i) deA[i] = clase(a.lineas[i], true, deA, i, deB, 0);
    for (std::size_t i = 0; i < b.cuantas; ++i) deB[i] = clase(b.lineas[i], false, deA, a.cuantas, deB, i);
  }

  static std::uint64_t huella(std::string_view linea) {
    if (linea.size() < 8) {
      std::uint64_t h = linea.size() + 1;  // never 0
      for (const char c : linea) h = (h << 8) | static_cast<unsigned char>(c);
      return h;
    }
    return std::hash<std::string_view>{}(linea) | (std::uint64_t{1} << 63);
  }

  std::size_t primerHueco(std::uint64_t h) const { return ((h * 0x9e3779b97f4a7c15ull) >> 20) & (huecos.size() - 1); }

  // Twice the slots; the classes handed out so far (the first `enA` of
  // `deA`, `enB` of `deB`) follow their lines.
  void crecer(std::vector<std::uint32_t>& deA, std::size_t enA, std::vector<std::uint32_t>& deB, std::size_t enB) {
    std::vector<Hueco> viejos(huecos.size() * 2);
    viejos.swap(huecos);
    std::vector<std::string_view> largasViejas(largas.empty() ? 0 : huecos.size());
    largasViejas.swap(largas);
    std::vector<std::uint32_t> nuevo(viejos.size());
    for (std::size_t v = 0; v < viejos.size(); ++v) {
      if (viejos[v].huella == 0) continue;
      std::size_t i = primerHueco(viejos[v].huella);
      while (huecos[i].huella != 0) i = (i + 1) & (huecos.size() - 1);
      huecos[i] = viejos[v];
      if (!largas.empty()) largas[i] = largasViejas[v];
      nuevo[v] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t i = 0; i < enA; ++i) deA[i] = nuevo[deA[i]];
    for (std::size_t i = 0; i < enB; ++i) deB[i] = nuevo[deB[i]];
  }

  std::uint32_t clase(std::string_view linea, bool uno, std::vector<std::uint32_t>& deA, std::size_t enA,
                      std::vector<std::uint32_t>& deB, std::size_t enB) {
    const std::uint64_t h = huella(linea);
    const bool larga = linea.size() >= 8;
    if (larga && largas.empty()) largas.resize(huecos.size());
    for (std::size_t i = primerHueco(h);; i = (i + 1) & (huecos.size() - 1)) {
      Hueco& hueco = huecos[i];
      if (hueco.huella == 0) {
        if (10 * (usados + 1) > 7 * huecos.size()) {
          crecer(deA, enA, deB, enB);
          return clase(linea, uno, deA, enA, deB, enB);
        }
        ++usados;
        hueco.huella = h;
        if (larga) largas[i] = linea;
      } else if (hueco.huella != h || (larga && largas[i] != linea)) {
        continue;
      }
      ++(uno ? hueco.enUno : hueco.enOtro);
      return static_cast<std::uint32_t>(i);
    }
  }
};

// One text as the search sees it.
struct Lado {
  std::vector<std::uint32_t> clase;  // of each line
  std::vector<char> marcas;    // changed or not, with a false one before and after
  char* cambiada;              // marcas shifted: cambiada[-1] and cambiada[n] exist
  std::vector<std::uint32_t> indice;  // the lines the search looks at, by number
  long n = 0, desde = 0, hasta = -1;

  explicit Lado(std::size_t lineas)
      : clase(lineas), marcas(lineas + 2, 0), cambiada(marcas.data() + 1), n(static_cast<long>(lineas)) {}
  std::uint32_t claseVista(long i) const { return clase[indice[static_cast<std::size_t>(i)]]; }
};

// A rough square root, a power of two: how git sizes its limits.
long raizAproximada(long n) {
  long r = 1;
  for (; n > 0; n >>= 2) r <<= 1;
  return r;
}

// Lines the same at both ends are no part of the search.
void recortarExtremos(Lado& uno, Lado& otro) {
  const long limite = std::min(uno.n, otro.n);
  long i = 0;
  while (i < limite && uno.clase[static_cast<std::size_t>(i)] == otro.clase[static_cast<std::size_t>(i)]) ++i;
  uno.desde = otro.desde = i;
  long j = 0;
  while (j < limite - i && uno.clase[static_cast<std::size_t>(uno.n - 1 - j)] == otro.clase[static_cast<std::size_t>(otro.n - 1 - j)]) ++j;
  uno.hasta = uno.n - j - 1;
  otro.hasta = otro.n - j - 1;
}

enum Descarte : char { no = 0, si = 1, quizas = 2 };

// A line found many times in the other text is left out of the search when
// it stands among lines found nowhere there.
bool descartarEntre(const std::vector<char>& d, long i, long s, long e) {
  constexpr long ventana = 100;
  if (i - s > ventana) s = i - ventana;
  if (e - i > ventana) e = i + ventana;
  long antesNo = 0, antesQuizas = 1;
  for (long r = 1; i - r >= s; ++r) {
    const char x = d[static_cast<std::size_t>(i - r)];
    if (x == no) ++antesNo;
    else if (x == quizas) ++antesQuizas;
    else break;
  }
  if (antesNo == 0) return false;
  long despuesNo = 0, despuesQuizas = 1;
  for (long r = 1; i + r <= e; ++r) {
    const char x = d[static_cast<std::size_t>(i + r)];
    if (x == no) ++despuesNo;
    else if (x == quizas) ++despuesQuizas;
    else break;
  }
  if (despuesNo == 0) return false;
  const long todosNo = antesNo + despuesNo, todosQuizas = antesQuizas + despuesQuizas;
  return todosQuizas * 4 < todosQuizas + todosNo;
}

// Lines with no match in the other text are changed for sure; the rest go
// to the search, through `indice`.
void descartar(const Clases& clases, Lado& lado, bool delOtro, bool minimas) {
  const long limite = std::min<long>(raizAproximada(lado.n), 1024);
  std::vector<char> d(static_cast<std::size_t>(lado.n), no);
  for (long i = lado.desde; i <= lado.hasta; ++i) {
    const auto& c = clases.huecos[static_cast<std::size_t>(lado.clase[static_cast<std::size_t>(i)])];
    const long veces = delOtro ? c.enOtro : c.enUno;
    d[static_cast<std::size_t>(i)] = veces == 0 ? no : (veces >= limite && !minimas) ? quizas : si;
  }
  for (long i = lado.desde; i <= lado.hasta; ++i) {
    const char x = d[static_cast<std::size_t>(i)];
    if (x == si || (x == quizas && !descartarEntre(d, i, lado.desde, lado.hasta))) {
      lado.indice.push_back(static_cast<std::uint32_t>(i));
    } else {
      lado.cambiada[i] = 1;
    }
  }
}

constexpr long sinLimite = std::numeric_limits<long>::max();

struct Corte {
  long i1, i2;
  bool minimoAntes, minimoDespues;
};

struct Busqueda {
  Lado& uno;
  Lado& otro;
  std::unique_ptr<long[]> k;
  long* adelante;
  long* atras;
  long costeMaximo;
  static constexpr long serpiente = 20, costeHeuristica = 256, factor = 4;

  Busqueda(Lado& a, Lado& b) : uno(a), otro(b) {
    const long na = static_cast<long>(a.indice.size()), nb = static_cast<long>(b.indice.size());
    const long diagonales = na + nb + 3;
    // Left unset: only the diagonals the search reaches are written and read.
    k.reset(new long[static_cast<std::size_t>(2 * diagonales + 2)]);
    adelante = k.get() + nb + 1;
    atras = k.get() + diagonales + nb + 1;
    costeMaximo = std::max<long>(raizAproximada(diagonales), 256);
  }

  bool igual(long i1, long i2) const { return uno.claseVista(i1) == otro.claseVista(i2); }

  // Where the box (off1, off2)-(lim1, lim2) is split: the middle of the
  // shortest path, or a good enough point once the search grows costly.
  Corte partir(long off1, long lim1, long off2, long lim2, bool minimas) {
    const long dmin = off1 - lim2, dmax = lim1 - off2;
    const long fmid = off1 - off2, bmid = lim1 - lim2;
    const bool impar = ((fmid - bmid) & 1) != 0;
    long fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    adelante[fmid] = off1;
    atras[bmid] = lim1;
    for (long ec = 1;; ++ec) {
      bool serpienteLarga = false;
      if (fmin > dmin) adelante[--fmin - 1] = -1;
      else ++fmin;
      if (fmax < dmax) adelante[++fmax + 1] = -1;
      else --fmax;
      for (long d = fmax; d >= fmin; d -= 2) {
        long i1 = adelante[d - 1] >= adelante[d + 1] ? adelante[d - 1] + 1 : adelante[d + 1];
        const long antes = i1;
        long i2 = i1 - d;
        for (; i1 < lim1 && i2 < lim2 && igual(i1, i2); ++i1, ++i2) {}
        if (i1 - antes > serpiente) serpienteLarga = true;
        adelante[d] = i1;
        if (impar && bmin <= d && d <= bmax && atras[d] <= i1) return {i1, i2, true, true};
      }
      if (bmin > dmin) atras[--bmin - 1] = sinLimite;
      else ++bmin;
      if (bmax < dmax) atras[++bmax + 1] = sinLimite;
      else --bmax;
      for (long d = bmax; d >= bmin; d -= 2) {
        long i1 = atras[d - 1] < atras[d + 1] ? atras[d - 1] : atras[d + 1] - 1;
        const long antes = i1;
        long i2 = i1 - d;
        for (; i1 > off1 && i2 > off2 && igual(i1 - 1, i2 - 1); --i1, --i2) {}
        if (antes - i1 > serpiente) serpienteLarga = true;
        atras[d] = i1;
        if (!impar && fmin <= d && d <= fmax && i1 <= adelante[d]) return {i1, i2, true, true};
      }
      if (minimas) continue;

      // A long diagonal run far along the search is taken as the split.
      if (serpienteLarga && ec > costeHeuristica) {
        long mejor = 0;
        Corte corte{};
        for (long d = fmax; d >= fmin; d -= 2) {
          const long dd = d > fmid ? d - fmid : fmid - d;
          const long i1 = adelante[d], i2 = i1 - d;
          const long v = (i1 - off1) + (i2 - off2) - dd;
          if (v > factor * ec && v > mejor && off1 + serpiente <= i1 && i1 < lim1 && off2 + serpiente <= i2 &&
              i2 < lim2) {
            for (long j = 1; igual(i1 - j, i2 - j); ++j) {
              if (j == serpiente) {
                mejor = v;
                corte = {i1, i2, true, false};
                break;
              }
            }
          }
        }
        if (mejor > 0) return corte;
        for (long d = bmax; d >= bmin; d -= 2) {
          const long dd = d > bmid ? d - bmid : bmid - d;
          const long i1 = atras[d], i2 = i1 - d;
          const long v = (lim1 - i1) + (lim2 - i2) - dd;
          if (v > factor * ec && v > mejor && off1 < i1 && i1 <= lim1 - serpiente && off2 < i2 &&
              i2 <= lim2 - serpiente) {
            for (long j = 0; igual(i1 + j, i2 + j); ++j) {
              if (j == serpiente - 1) {
                mejor = v;
                corte = {i1, i2, false, true};
                break;
              }
            }
          }
        }
        if (mejor > 0) return corte;
      }

      // Too costly: the furthest either search has got.
      if (ec >= costeMaximo) {
        long fmejor = -1, fmejor1 = -1;
        for (long d = fmax; d >= fmin; d -= 2) {
          long i1 = std::min(adelante[d], lim1), i2 = i1 - d;
          if (lim2 < i2) {
            i1 = lim2 + d;
            i2 = lim2;
          }
          if (fmejor < i1 + i2) {
            fmejor = i1 + i2;
            fmejor1 = i1;
          }
        }
        long bmejor = sinLimite, bmejor1 = sinLimite;
        for (long d = bmax; d >= bmin; d -= 2) {
          long i1 = std::max(off1, atras[d]), i2 = i1 - d;
          if (i2 < off2) {
            i1 = off2 + d;
            i2 = off2;
          }
          if (i1 + i2 < bmejor) {
            bmejor = i1 + i2;
            bmejor1 = i1;
          }
        }
        if ((lim1 + lim2) - bmejor < fmejor - (off1 + off2)) return {fmejor1, fmejor - fmejor1, true, false};
        return {bmejor1, bmejor - bmejor1, false, true};
      }
    }
  }

  // Marks the changed lines of the box, splitting it until one side is empty.
  void comparar(long off1, long lim1, long off2, long lim2, bool minimas) {
    for (;;) {
      for (; off1 < lim1 && off2 < lim2 && igual(off1, off2); ++off1, ++off2) {}
      for (; off1 < lim1 && off2 < lim2 && igual(lim1 - 1, lim2 - 1); --lim1, --lim2) {}
      if (off1 == lim1) {
        for (; off2 < lim2; ++off2) otro.cambiada[otro.indice[static_cast<std::size_t>(off2)]] = 1;
        return;
      }
      if (off2 == lim2) {
        for (; off1 < lim1; ++off1) uno.cambiada[uno.indice[static_cast<std::size_t>(off1)]] = 1;
        return;
      }
      const Corte corte = partir(off1, lim1, off2, lim2, minimas);
      comparar(off1, corte.i1, off2, corte.i2, corte.minimoAntes);
      off1 = corte.i1;
      off2 = corte.i2;
      minimas = corte.minimoDespues;
    }
  }
};

// A run of changed lines; `inicio == fin` is an empty one.
struct Grupo {
  long inicio, fin;
};

Grupo primerGrupo(const Lado& l) {
  Grupo g{0, 0};
  while (l.cambiada[g.fin]) ++g.fin;
  return g;
}

bool siguiente(const Lado& l, Grupo& g) {
  if (g.fin == l.n) return false;
  g.inicio = g.fin + 1;
  for (g.fin = g.inicio; l.cambiada[g.fin]; ++g.fin) {}
  return true;
}

bool anterior(const Lado& l, Grupo& g) {
  if (g.inicio == 0) return false;
  g.fin = g.inicio - 1;
  for (g.inicio = g.fin; l.cambiada[g.inicio - 1]; --g.inicio) {}
  return true;
}

bool bajar(Lado& l, Grupo& g) {
  if (g.fin >= l.n || l.clase[static_cast<std::size_t>(g.inicio)] != l.clase[static_cast<std::size_t>(g.fin)]) {
    return false;
  }
  l.cambiada[g.inicio++] = 0;
  l.cambiada[g.fin++] = 1;
  while (l.cambiada[g.fin]) ++g.fin;
  return true;
}

bool subir(Lado& l, Grupo& g) {
  if (g.inicio <= 0 ||
      l.clase[static_cast<std::size_t>(g.inicio - 1)] != l.clase[static_cast<std::size_t>(g.fin - 1)]) {
    return false;
  }
  l.cambiada[--g.inicio] = 1;
  l.cambiada[--g.fin] = 0;
  while (l.cambiada[g.inicio - 1]) --g.inicio;
  return true;
}

// Slides each group of changed lines in `l` as far down as it goes, joining
// the groups it meets, then back up to line up with a change in the other
// text when it can: the same changes read the same way wherever they are.
void compactar(Lado& l, const Lado& o) {
  Grupo g = primerGrupo(l), go = primerGrupo(o);
  for (;;) {
    if (g.fin != g.inicio) {
      long tamano, finMasAlto, conOtro;
      do {
        tamano = g.fin - g.inicio;
        conOtro = -1;
        while (subir(l, g)) anterior(o, go);
        finMasAlto = g.fin;
        if (go.fin > go.inicio) conOtro = g.fin;
        while (bajar(l, g)) {
          siguiente(o, go);
          if (go.fin > go.inicio) conOtro = g.fin;
        }
      } while (tamano != g.fin - g.inicio);
      if (g.fin != finMasAlto && conOtro != -1) {
        while (go.fin == go.inicio) {
          subir(l, g);
          anterior(o, go);
        }
      }
    }
    if (!siguiente(l, g)) break;
    siguiente(o, go);
  }
}

}  // namespace

std::vector<Cambio> diferencias(Tramo a, Tramo b, bool minimas) {
  Lado uno(a.cuantas), otro(b.cuantas);
  const Clases clases(a, uno.clase, b, otro.clase);
  recortarExtremos(uno, otro);
  descartar(clases, uno, true, minimas);
  descartar(clases, otro, false, minimas);
  {
    Busqueda busqueda(uno, otro);
    busqueda.comparar(0, static_cast<long>(uno.indice.size()), 0, static_cast<long>(otro.indice.size()), minimas);
  }
  compactar(uno, otro);
  compactar(otro, uno);

  std::vector<Cambio> cambios;
  long i = 0, j = 0;
  while (i < uno.n || j < otro.n) {
    if (i < uno.n && j < otro.n && !uno.cambiada[i] && !otro.cambiada[j]) {
      ++i;
      ++j;
      continue;
    }
    const long i0 = i, j0 = j;
    while (i < uno.n && uno.cambiada[i]) ++i;
    while (j < otro.n && otro.cambiada[j]) ++j;
    if (i == i0 && j == j0) break;  // unchanged lines left on one side only: cannot be
    cambios.push_back({static_cast<std::size_t>(i0), static_cast<std::size_t>(i - i0), static_cast<std::size_t>(j0),
                       static_cast<std::size_t>(j - j0)});
  }
  return cambios;
}
