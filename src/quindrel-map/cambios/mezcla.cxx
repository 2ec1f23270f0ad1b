#include "mezcla.h"

#include <cctype>

namespace {

// A stretch of the merge: 0 a conflict, 1 ours taken, 2 theirs taken, 4 a
// conflict whose two sides turned out the same. <i0, en0> is in the base,
// <i1, en1> in ours, <i2, en2> in theirs.
struct Trozo {
  int modo;
  long i0, en0, i1, en1, i2, en2;
};

long largo(std::size_t n) { return static_cast<long>(n); }

// Adds a stretch, joining it to the last one where the two touch on either
// side: such changes conflict.
void anadir(std::vector<Trozo>& trozos, const Trozo& t) {
  if (!trozos.empty()) {
    Trozo& m = trozos.back();
    if (t.i1 <= m.i1 + m.en1 || t.i2 <= m.i2 + m.en2) {
      if (t.modo != m.modo) m.modo = 0;
      m.en0 = t.i0 + t.en0 - m.i0;
      m.en1 = t.i1 + t.en1 - m.i1;
      m.en2 = t.i2 + t.en2 - m.i2;
      return;
    }
  }
  trozos.push_back(t);
}

bool mismasLineas(Tramo a, long i, Tramo b, long j, long n) {
  for (long k = 0; k < n; ++k) {
    if (a.lineas[i + k] != b.lineas[j + k]) return false;
  }
  return true;
}

Tramo parte(Tramo t, long desde, long cuantas) {
  return {t.lineas + desde, static_cast<std::size_t>(cuantas)};
}

// Conflicting changes that differ in only a few lines: only those lines
// conflict.
std::vector<Trozo> afinar(const std::vector<Trozo>& trozos, Tramo nuestra, Tramo suya) {
  std::vector<Trozo> afinados;
  for (Trozo m : trozos) {
    if (m.modo != 0 || m.en1 == 0 || m.en2 == 0) {
      afinados.push_back(m);
      continue;
    }
    const std::vector<Cambio> cambios =
        diferencias(parte(nuestra, m.i1, m.en1), parte(suya, m.i2, m.en2), false);
    if (cambios.empty()) {
      m.modo = 4;
      afinados.push_back(m);
      continue;
    }
    for (std::size_t k = 0; k < cambios.size(); ++k) {
      const Cambio& c = cambios[k];
      Trozo t = k == 0 ? m : Trozo{0, m.i0, m.en0, 0, 0, 0, 0};
      t.i1 = m.i1 + largo(c.a);
      t.en1 = largo(c.enA);
      t.i2 = m.i2 + largo(c.b);
      t.en2 = largo(c.enB);
      afinados.push_back(t);
    }
  }
  return afinados;
}

bool conLetrasOCifras(Tramo t, long desde, long cuantas) {
  for (long i = desde; i < desde + cuantas; ++i) {
    for (const char c : t.lineas[i]) {
      if (std::isalnum(static_cast<unsigned char>(c))) return true;
    }
  }
  return false;
}

// Conflicts three lines or fewer apart, or with only lines without a letter
// or digit between them, read better as one.
std::vector<Trozo> juntar(const std::vector<Trozo>& trozos, Tramo nuestra) {
  std::vector<Trozo> juntos;
  for (const Trozo& t : trozos) {
    if (!juntos.empty()) {
      Trozo& m = juntos.back();
      const long inicio = m.i1 + m.en1, fin = t.i1;
      if (m.modo == 0 && t.modo == 0 && (fin - inicio <= 3 || !conLetrasOCifras(nuestra, inicio, fin - inicio))) {
        m.en1 = t.i1 + t.en1 - m.i1;
        m.en2 = t.i2 + t.en2 - m.i2;
        continue;
      }
    }
    juntos.push_back(t);
  }
  return juntos;
}

// Whether line `i` of `t` ends in CR LF: 1 yes, 0 no, -1 cannot be told.
int conCrLf(Tramo t, long i) {
  const auto crlf = [&](long k) {
    const std::string_view l = t.lineas[k];
    return l.size() > 1 && l[l.size() - 2] == '\r';
  };
  if (i < largo(t.cuantas) - 1) return crlf(i);
  if (t.cuantas == 0) return -1;
  const std::string_view l = t.lineas[i];
  if (!l.empty() && l.back() == '\n') return crlf(i);
  if (i == 0) return -1;
  return crlf(i - 1);
}

// Markers end as the lines around them do.
bool marcasConCr(Tramo base, Tramo nuestra, Tramo suya, const Trozo& m) {
  int cr = conCrLf(nuestra, m.i1 ? m.i1 - 1 : 0);
  if (cr) cr = conCrLf(suya, m.i2 ? m.i2 - 1 : 0);
  if (cr) cr = conCrLf(base, 0);
  return cr > 0;
}

struct Escritura {
  Mezcla& mezcla;
  const OpcionesMezcla& opciones;

  void lineas(Tramo t, long desde, long cuantas, Parte parte) {
    for (long i = desde; i < desde + cuantas; ++i) mezcla.piezas.push_back({t.lineas[i], parte});
  }
  // A side of a conflict: its last line gets a line end if it has none.
  void lado(Tramo t, long desde, long cuantas, Parte parte, bool cr) {
    lineas(t, desde, cuantas, parte);
    if (cuantas > 0 && (t.lineas[desde + cuantas - 1].empty() || t.lineas[desde + cuantas - 1].back() != '\n')) {
      mezcla.piezas.push_back({cr ? "\r\n" : "\n", parte});
    }
  }
  void marca(char c, const std::string& nombre, bool cr) {
    std::string texto(opciones.marcador, c);
    if (!nombre.empty()) texto += " " + nombre;
    texto += cr ? "\r\n" : "\n";
    mezcla.marcas.push_back(std::move(texto));
    mezcla.piezas.push_back({mezcla.marcas.back(), Parte::marca});
  }
};

}  // namespace

std::vector<std::string_view> lineasDe(std::string_view bytes) {
  std::vector<std::string_view> lineas;
  std::size_t inicio = 0;
  while (inicio < bytes.size()) {
    const std::size_t fin = bytes.find('\n', inicio);
    const std::size_t hasta = fin == std::string_view::npos ? bytes.size() : fin + 1;
    lineas.push_back(bytes.substr(inicio, hasta - inicio));
    inicio = hasta;
  }
  return lineas;
}

Mezcla mezclar(Tramo base, Tramo nuestra, Tramo suya, const OpcionesMezcla& opciones) {
  Mezcla mezcla;
  Escritura escribir{mezcla, opciones};
  const std::vector<Cambio> x1 = diferencias(base, nuestra, false);
  const std::vector<Cambio> x2 = diferencias(base, suya, false);
  if (x1.empty() || x2.empty()) {
    const Tramo entera = x1.empty() ? suya : nuestra;
    escribir.lineas(entera, 0, largo(entera.cuantas), Parte::comun);
    return mezcla;
  }

  std::vector<Trozo> trozos;
  std::size_t a = 0, b = 0;
  while (a < x1.size() && b < x2.size()) {
    const Cambio& c1 = x1[a];
    const Cambio& c2 = x2[b];
    const long b1 = largo(c1.a), e1 = largo(c1.enA), b2 = largo(c2.a), e2 = largo(c2.enA);
    if (b1 + e1 < b2) {
      anadir(trozos, {1, b1, e1, largo(c1.b), largo(c1.enB), largo(c2.b) - b2 + b1, e1});
      ++a;
      continue;
    }
    if (b2 + e2 < b1) {
      anadir(trozos, {2, b2, e2, largo(c1.b) - b1 + b2, e2, largo(c2.b), largo(c2.enB)});
      ++b;
      continue;
    }
    const bool iguales = b1 == b2 && e1 == e2 && c1.enB == c2.enB &&
                         mismasLineas(nuestra, largo(c1.b), suya, largo(c2.b), largo(c1.enB));
    if (!iguales) {
      const long delante = b1 - b2;
      const long detras = delante + e1 - e2;
      long i0 = b1, i1 = largo(c1.b), i2 = largo(c2.b);
      if (delante > 0) {
        i0 -= delante;
        i1 -= delante;
      } else {
        i2 += delante;
      }
      long en0 = b1 + e1 - i0, en1 = largo(c1.b) + largo(c1.enB) - i1, en2 = largo(c2.b) + largo(c2.enB) - i2;
      if (detras < 0) {
        en0 -= detras;
        en1 -= detras;
      } else {
        en2 += detras;
      }
      anadir(trozos, {0, i0, en0, i1, en1, i2, en2});
    }
    const long fin1 = b1 + e1, fin2 = b2 + e2;
    if (fin1 >= fin2) ++b;
    if (fin2 >= fin1) ++a;
  }
  const long crece1 = largo(nuestra.cuantas) - largo(base.cuantas);
  const long crece2 = largo(suya.cuantas) - largo(base.cuantas);
  for (; a < x1.size(); ++a) {
    const Cambio& c = x1[a];
    anadir(trozos, {1, largo(c.a), largo(c.enA), largo(c.b), largo(c.enB), largo(c.a) + crece2, largo(c.enA)});
  }
  for (; b < x2.size(); ++b) {
    const Cambio& c = x2[b];
    anadir(trozos, {2, largo(c.a), largo(c.enA), largo(c.a) + crece1, largo(c.enA), largo(c.b), largo(c.enB)});
  }
  if (!opciones.diff3) trozos = juntar(afinar(trozos, nuestra, suya), nuestra);

  long i = 0;
  for (const Trozo& m : trozos) {
    if (m.modo == 4) continue;  // both sides the same: taken from ours below
    escribir.lineas(nuestra, i, m.i1 - i, Parte::comun);
    if (m.modo == 1) {
      escribir.lineas(nuestra, m.i1, m.en1, Parte::comun);
    } else if (m.modo == 2) {
      escribir.lineas(suya, m.i2, m.en2, Parte::comun);
    } else {
      ++mezcla.conflictos;
      const bool cr = marcasConCr(base, nuestra, suya, m);
      escribir.marca('<', opciones.nuestra, cr);
      escribir.lado(nuestra, m.i1, m.en1, Parte::nuestra, cr);
      if (opciones.diff3) {
        escribir.marca('|', opciones.base, cr);
        escribir.lado(base, m.i0, m.en0, Parte::base, cr);
      }
      escribir.marca('=', "", cr);
      escribir.lado(suya, m.i2, m.en2, Parte::suya, cr);
      escribir.marca('>', opciones.suya, cr);
    }
    i = m.i1 + m.en1;
  }
  escribir.lineas(nuestra, i, largo(nuestra.cuantas) - i, Parte::comun);
  return mezcla;
}
