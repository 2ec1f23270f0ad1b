// diff: its hunks judged by GNU diff on the rows alone, its picture pixel
// by pixel, and as git's external diff and textconv in real repositories.
#include "orden.h"

#include <regex>

#include <set>

#include <algorithm>
#include <array>

namespace {

class Diff : public Carpeta {};
class DiffGit : public Git {};

TEST_F(Diff, DiffRemovesAndAddsAsFewRowsAsDiffMinimal) {
  Azar azar(20261216, 0);
  for (int caso = 0; caso < 120; ++caso) {
    SCOPED_TRACE(caso);
    azar.tipos.clear();
    const std::size_t tipos = std::vector<std::size_t>{2, 4, 8, 50}[azar.hasta(3)];
    for (std::size_t i = 0; i < tipos; ++i) azar.tipos.push_back(azar.filaNueva());
    const std::vector<std::string> viejas = azar.filas(azar.hasta(80));
    const std::vector<std::string> nuevas = azar.editar(viejas, azar.hasta(8));
    escribir(en("viejo.txt"), mapaDe(viejas));
    escribir(en("nuevo.txt"), mapaDe(nuevas));
    escribir(en("viejo.filas"), soloFilas(viejas));
    escribir(en("nuevo.filas"), soloFilas(nuevas));
    const Salida gnu = correr({"diff", "--minimal", en("viejo.filas"), en("nuevo.filas")});
    const Salida nuestro = mapa({"diff", "--minimal", "-U", "0", en("viejo.txt"), en("nuevo.txt")});
    EXPECT_EQ(nuestro.estado, gnu.estado) << nuestro.err;
    EXPECT_EQ(lineasQueEmpiezanPor(nuestro.out, '-', 2), lineasQueEmpiezanPor(gnu.out, '<'));
    EXPECT_EQ(lineasQueEmpiezanPor(nuestro.out, '+', 2), lineasQueEmpiezanPor(gnu.out, '>'));
  }
}

// The fewest changes where the search runs long or has little to keep:
// long maps of two kinds changed in hundreds of places, maps with no row in
// common, an empty one, and texts that are no maps, with and without an LF
// at their end.
TEST_F(Diff, MinimalFindsTheFewestOnLongAndUnlikeInputs) {
  Azar azar(20270102, 2);
  const std::vector<std::string> dosTipos = azar.filas(3000);
  const std::vector<std::string> otrosTipos = Azar(7, 30).filas(500);
  const auto texto = [&](std::size_t lineas, bool lfAlFinal) {
    std::string t;
    for (std::size_t i = 0; i < lineas; ++i) t += std::string(1, static_cast<char>('a' + azar.hasta(3))) + "\n";
    if (!lfAlFinal && !t.empty()) t.pop_back();
    return t;
  };
  const struct {
    const char* que;
    std::string viejo, nuevo;  // the files as written; GNU diff reads them without their count lines
    bool mapas;
  } casos[] = {
      {"two kinds, many changes", mapaDe(dosTipos), mapaDe(azar.editar(dosTipos, 400)), true},
      {"no row in common", mapaDe(Azar(3, 40).filas(400)), mapaDe(otrosTipos), true},
      {"an empty map", mapaDe({}), mapaDe(otrosTipos), true},
      {"texts, the new one without its last LF", texto(300, true), texto(280, false), false},
      {"texts, the old one without its last LF", texto(200, false), texto(260, true), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    escribir(en("viejo.txt"), c.viejo);
    escribir(en("nuevo.txt"), c.nuevo);
    escribir(en("viejo.filas"), c.mapas ? sinCuenta(c.viejo) : c.viejo);
    escribir(en("nuevo.filas"), c.mapas ? sinCuenta(c.nuevo) : c.nuevo);
    const Salida gnu = correr({"diff", "--minimal", en("viejo.filas"), en("nuevo.filas")});
    const Salida nuestro = mapa({"diff", "--minimal", "-U", "0", en("viejo.txt"), en("nuevo.txt")});
    ASSERT_EQ(gnu.estado, 1);
    EXPECT_EQ(nuestro.estado, 1) << nuestro.err;
    EXPECT_EQ(lineasQueEmpiezanPor(nuestro.out, '-', 2), lineasQueEmpiezanPor(gnu.out, '<'));
    EXPECT_EQ(lineasQueEmpiezanPor(nuestro.out, '+', 2), lineasQueEmpiezanPor(gnu.out, '>'));
  }
}

// Of the fewest changes, the ones git shows: a run of equal rows slid as
// far down as it goes, or beside a change of the other side, where a row
// then reads as changed rather than removed in one place and added in
// another.
TEST_F(Diff, MinimalPlacesItsChangesAsGitDoes) {
  const std::string x = "000000", a = "111111", b = "222222", y = "333333";
  const struct {
    std::vector<std::string> viejas, nuevas;
    std::string hunks;
  } casos[] = {
      {{x, a, a, y}, {x, b, a, y}, "@@ -2 +2 @@\n-" + a + "\n+" + b + "\n"},
      {{x, a, a, y}, {x, a, b, y}, "@@ -3 +3 @@\n-" + a + "\n+" + b + "\n"},
      {{x, a, y}, {x, a, a, y}, "@@ -2,0 +3 @@\n+" + a + "\n"},
      {{x, a, a, y}, {x, a, y}, "@@ -3 +2,0 @@\n-" + a + "\n"},
      {{a, b, a, b, y}, {a, b, y}, "@@ -3,2 +2,0 @@\n-" + a + "\n-" + b + "\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.hunks);
    escribir(en("a.txt"), mapaDe(c.viejas));
    escribir(en("b.txt"), mapaDe(c.nuevas));
    const Salida s = mapa({"diff", "--minimal", "-U0", "a.txt", "b.txt"}, carpeta);
    EXPECT_EQ(s.estado, 1) << s.err;
    EXPECT_EQ(s.out, "--- a.txt\n+++ b.txt\n" + c.hunks);
  }
}

TEST_F(Diff, DiffNumbersHunksAsTheEditorsListDoes) {
  std::vector<std::string> viejas;
  for (int i = 1; i <= 12; ++i) viejas.push_back(std::string(5, '0') + static_cast<char>('0' + i % 10));
  std::vector<std::string> nuevas = viejas;
  nuevas[1] = "999999";                                  // row 2 changed
  nuevas.erase(nuevas.begin() + 9);                      // row 10 removed
  escribir(en("a.txt"), mapaDe(viejas));
  escribir(en("b.txt"), mapaDe(nuevas));
  const Salida tres = mapa({"diff", "a.txt", "b.txt"}, carpeta);
  EXPECT_EQ(tres.estado, 1);
  EXPECT_EQ(tres.out,
            "--- a.txt\n+++ b.txt\n"
            "@@ -1,5 +1,5 @@\n 000001\n-000002\n+999999\n 000003\n 000004\n 000005\n"
            "@@ -7,6 +7,5 @@\n 000007\n 000008\n 000009\n-000000\n 000001\n 000002\n");
  const Salida cero = mapa({"diff", "-U0", "a.txt", "b.txt"}, carpeta);
  EXPECT_EQ(cero.out, "--- a.txt\n+++ b.txt\n@@ -2 +2 @@\n-000002\n+999999\n@@ -10 +9,0 @@\n-000000\n");
  // A count line alone differing is no difference in the rows.
  escribir(en("c.txt"), "7\n" + sinCuenta(mapaDe(viejas)));
  const Salida iguales = mapa({"diff", "a.txt", "c.txt"}, carpeta);
  EXPECT_EQ(iguales.estado, 0);
  EXPECT_EQ(iguales.out, "");
  const Salida falta = mapa({"diff", "a.txt", "nada.txt"}, carpeta);
  EXPECT_EQ(falta.estado, 2);
  EXPECT_EQ(falta.err, "quindrel-map: nada.txt: cannot open: No such file or directory\n");
}

TEST_F(Diff, TheDiffPictureShowsEachRowBesideItsOldSelf) {
  const std::vector<std::string> viejas = {"000000", "111111", "222222", "333333", "444444", "555555", "666666"};
  std::vector<std::string> nuevas = viejas;
  nuevas[1] = "999999";                                   // changed
  nuevas.erase(nuevas.begin() + 3);                       // removed
  nuevas.insert(nuevas.begin() + 5, "777777");            // added
  escribir(en("a.txt"), mapaDe(viejas));
  escribir(en("b.txt"), mapaDe(nuevas));
  const Salida s = mapa({"diff", "-U", "1", "a.txt", "b.txt", "--picture", "d.png"}, carpeta);
  ASSERT_EQ(s.estado, 1) << s.err;
  // One hunk, old rows 1-7 beside new rows 1-7: a row each, the removed
  // and the added one each on a row of its own.
  const Pixeles p = pixelesDe(en("d.png"));
  ASSERT_FALSE(p.rgba.empty());
  const int numero = 1 * 8 + 4;  // one digit, and the margin
  const int xViejo = numero + 4, xMarca = xViejo + 192 + 4, xNuevo = xMarca + 8 + 4;
  EXPECT_EQ(p.ancho, static_cast<png_uint_32>(xNuevo + 192 + 4 + numero));
  ASSERT_EQ(p.alto, 8u * 15u);
  const auto pixel = [&](int x, int y) {
    const png_byte* q = &p.rgba[(static_cast<std::size_t>(y) * p.ancho + static_cast<std::size_t>(x)) * 4];
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  // Each tile as render draws it.
  escribir(en("fichas.txt"), mapaDe({"012345", "678999"}));
  ASSERT_EQ(mapa({"render", "fichas.txt", "-o", "fichas.png"}, carpeta).estado, 0);
  const Pixeles fichas = pixelesDe(en("fichas.png"));
  const auto ficha = [&](char digito, int x, int y) {
    const int d = digito - '0';
    const int fx = (d < 6 ? d : d - 6) * 32 + x, fy = (d < 6 ? 0 : 15) + y;
    const png_byte* q = &fichas.rgba[(static_cast<std::size_t>(fy) * fichas.ancho + static_cast<std::size_t>(fx)) * 4];
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  // (The two bottom pixel rows of a changed row underline its changed
  // cells: the tiles are looked at above them.)
  const auto lleva = [&](int x0, int renglon, const std::string& fila) {
    for (int c = 0; c < 6; ++c) {
      for (int y = 0; y < 13; y += 2) {
        for (int x = 0; x < 32; x += 3) {
          if (pixel(x0 + c * 32 + x, renglon * 15 + y) != ficha(fila[static_cast<std::size_t>(c)], x, y)) return false;
        }
      }
    }
    return true;
  };
  const std::array<int, 4> fondo = pixel(0, 0), rojo{220, 50, 47, 255}, verde{64, 180, 70, 255}, ambar{240, 170, 20, 255};
  struct Renglon {
    const char* viejo;
    const char* nuevo;
    std::array<int, 4> marca;
  };
  const Renglon esperados[] = {
      {"000000", "000000", fondo}, {"111111", "999999", ambar}, {"222222", "222222", fondo},
      {"333333", nullptr, rojo},   {"444444", "444444", fondo}, {"555555", "555555", fondo},
      {nullptr, "777777", verde},  {"666666", "666666", fondo},
  };
  // Each mark's sign, as the pixels of the background's colour in it.
  const auto signo = [&](int renglon) {
    std::string dibujo;
    for (int y = 0; y < 15; ++y)
      for (int x = 1; x < 7; ++x) dibujo += pixel(xMarca + x, renglon * 15 + y) == fondo ? '#' : '.';
    return dibujo;
  };
  std::set<std::string> signos;
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    const Renglon& e = esperados[r];
    EXPECT_EQ(pixel(xMarca, r * 15 + 7), e.marca);
    if (e.marca == fondo) {
      EXPECT_EQ(signo(r), std::string(15 * 6, '#'));
    } else {
      signos.insert(signo(r));
      EXPECT_NE(signo(r).find('#'), std::string::npos);
    }
    // A side without the row is left as the background.
    EXPECT_TRUE(e.viejo ? lleva(xViejo, r, e.viejo) : pixel(xViejo + 16, r * 15 + 7) == fondo);
    EXPECT_TRUE(e.nuevo ? lleva(xNuevo, r, e.nuevo) : pixel(xNuevo + 16, r * 15 + 7) == fondo);
  }
  // Removed, added and changed rows differ by their signs too, so that
  // they read without colour: three signs, none the same.
  EXPECT_EQ(signos.size(), 3u);
  const std::string menos = signo(3), mas = signo(6);
  EXPECT_EQ(std::count(menos.begin(), menos.end(), '#'), 6 * 2);  // a bar
  EXPECT_EQ(std::count(mas.begin(), mas.end(), '#'), 6 * 2 + 2 * 2 * 2);  // a bar and a stroke across it
  // The row numbers are drawn in the margins, lit on the background.
  const auto cifraEnMargen = [&](int x0, int renglon) {
    for (int y = 0; y < 15; ++y) {
      for (int x = x0; x < x0 + numero; ++x) {
        if (pixel(x, renglon * 15 + y) != fondo) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(cifraEnMargen(0, 3));
  EXPECT_FALSE(cifraEnMargen(0, 6));
  EXPECT_TRUE(cifraEnMargen(xNuevo + 192 + 4, 6));
  EXPECT_FALSE(cifraEnMargen(xNuevo + 192 + 4, 3));

  // Within a changed row, only the cells that changed are underlined, on
  // both sides; a cell one side lacks counts as changed.
  escribir(en("c.txt"), mapaDe({"123456", "111111"}));
  escribir(en("d.txt"), mapaDe({"123956", "11111"}));
  ASSERT_EQ(mapa({"diff", "c.txt", "d.txt", "--picture", "celdas.png"}, carpeta).estado, 1);
  const Pixeles celdas = pixelesDe(en("celdas.png"));
  ASSERT_EQ(celdas.alto, 2u * 15u);
  const auto enCeldas = [&](int x, int y) {
    const png_byte* q = &celdas.rgba[(static_cast<std::size_t>(y) * celdas.ancho + static_cast<std::size_t>(x)) * 4];
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  for (const int x0 : {xViejo, xNuevo}) {
    for (int c = 0; c < 6; ++c) {
      SCOPED_TRACE(std::to_string(x0) + " cell " + std::to_string(c));
      for (const int y : {13, 14}) {
        EXPECT_EQ(enCeldas(x0 + c * 32 + 16, y) == ambar, c == 3) << "row 1";
        EXPECT_EQ(enCeldas(x0 + c * 32 + 16, 15 + y) == ambar, c == 5) << "row 2";
      }
      EXPECT_NE(enCeldas(x0 + c * 32 + 16, 12), ambar);
    }
  }

  // Hunks are set apart by one blank row, and only hunks are: changes two
  // context spans apart share a hunk, one row further apart they do not.
  std::vector<std::string> doce;
  for (int i = 10; i < 22; ++i) doce.push_back("0000" + std::to_string(i));
  escribir(en("doce.txt"), mapaDe(doce));
  const struct {
    std::size_t segunda;  // the second change's row; the first is row 3
    std::size_t renglones, hueco;  // the picture's rows, and which is blank (none: 0)
  } separaciones[] = {{6, 6, 0}, {7, 7, 4}, {12, 6, 4}};
  for (const auto& s : separaciones) {
    SCOPED_TRACE(s.segunda);
    std::vector<std::string> otras = doce;
    otras[2] = "999999";
    otras[s.segunda - 1] = "888888";
    escribir(en("otras.txt"), mapaDe(otras));
    ASSERT_EQ(mapa({"diff", "-U", "1", "doce.txt", "otras.txt", "--picture", "h.png"}, carpeta).estado, 1);
    const Pixeles h = pixelesDe(en("h.png"));
    ASSERT_EQ(h.alto, s.renglones * 15);
    for (std::size_t r = 1; r <= s.renglones; ++r) {
      bool enBlanco = true;
      for (std::size_t y = (r - 1) * 15; y < r * 15 && enBlanco; ++y) {
        for (std::size_t x = 0; x < h.ancho && enBlanco; ++x) {
          enBlanco = std::equal(&h.rgba[(y * h.ancho + x) * 4], &h.rgba[(y * h.ancho + x) * 4] + 4, &h.rgba[0]);
        }
      }
      EXPECT_EQ(enBlanco, r == s.hueco) << "row " << r;
    }
  }

  // A picture over the bound is refused, naming the -U that fits when one
  // does: 2 x 33332 rows around two changed rows, 66666 rows of 15 pixels,
  // as many as fit; one more each side would not.
  escribir(en("largo.txt"), mapaDe(std::vector<std::string>(70000, "111111")));
  std::vector<std::string> unaCambiada(70000, "111111");
  unaCambiada[35000] = unaCambiada[35001] = "222222";
  escribir(en("una.txt"), mapaDe(unaCambiada));
  const Salida ancho = mapa({"diff", "-U", "40000", "largo.txt", "una.txt", "--picture", "u.png"}, carpeta);
  EXPECT_EQ(ancho.estado, 2);
  EXPECT_EQ(ancho.err, "quindrel-map: u.png: the picture would be 1050000 pixels tall, more than the 1000000 most PNG "
                       "readers take; show fewer rows around each change, e.g. -U 33332\n");
  EXPECT_EQ(mapa({"diff", "-U", "33332", "largo.txt", "una.txt", "--picture", "u.png"}, carpeta).estado, 1);
  EXPECT_EQ(pixelesDe(en("u.png")).alto, 66666u * 15);
  EXPECT_EQ(mapa({"diff", "-U", "33333", "largo.txt", "una.txt", "--picture", "v.png"}, carpeta).estado, 2);
  // Where no -U fits, none is hinted.
  escribir(en("otro.txt"), mapaDe(std::vector<std::string>(70000, "222222")));
  for (const char* contexto : {"3", "0"}) {
    const Salida largo = mapa({"diff", "-U", contexto, "largo.txt", "otro.txt", "--picture", "l.png"}, carpeta);
    EXPECT_EQ(largo.estado, 2);
    EXPECT_EQ(largo.err, "quindrel-map: l.png: the picture would be 1050000 pixels tall, more than the 1000000 most PNG "
                         "readers take, and its changed rows alone are too many, even with -U 0\n");
  }
  EXPECT_FALSE(fs::exists(en("l.png")));
}

// The README's line that makes the command git's diff.
std::string lineaDeDiffExterno() {
  const std::string readme = leer(QUINDREL_README);
  const std::size_t i = readme.find("    git config diff.quindrel.command ");
  return i == std::string::npos ? "" : readme.substr(i + 4, readme.find('\n', i) - i - 4);
}

TEST_F(Diff, TheReadmeAndTheManualPageGiveTheSameFourLines) {
  const std::vector<std::string> lineas = lineasDeGit();
  ASSERT_EQ(lineas.size(), 4u);
  const std::string pagina = leer(QUINDREL_PAGINA);
  for (std::string linea : lineas) {
    for (std::size_t i = 0; (i = linea.find('-', i)) != std::string::npos; i += 2) linea.insert(i, "\\");
    EXPECT_NE(pagina.find("\n" + linea + "\n"), std::string::npos) << linea;
  }
}

TEST_F(DiffGit, DiffThroughTheTextconvCountsTheEditorsRows) {
  const std::vector<std::string> base = filasNumeradas(10);
  const std::string r = repositorio("r", mapaDe(base), true);
  std::vector<std::string> nuevas = base;
  nuevas[6] = "000000";
  escribir(r + "/niveles/n.txt", mapaDe(nuevas));
  const Salida d = git({"diff", "-U0"}, r);
  EXPECT_NE(d.out.find("@@ -7 +7 @@\n-" + base[6] + "\n+000000\n"), std::string::npos) << d.out;
  EXPECT_EQ(d.out.find("\n-10\n"), std::string::npos);
  // A file under the attribute that is no map shows every change.
  escribir(r + "/niveles/notas.txt", "Nivel uno\nsin cambios");
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "notas"}, r).estado, 0);
  escribir(r + "/niveles/notas.txt", "Nivel dos\nsin cambio");
  const Salida notas = git({"diff", "-U0", "niveles/notas.txt"}, r);
  EXPECT_NE(notas.out.find("@@ -1,2 +1,2 @@\n-Nivel uno\n-sin cambios\n\\ No newline at end of file\n+Nivel dos\n+sin cambio\n"),
            std::string::npos)
      << notas.out;
}

// What git apply makes of a diff through the textconv, as the README says:
// a hunk that only changes rows lands one line below where it says, the
// file right; one that adds a row is refused whole, for its count line's
// hunk; format-patch and am carry the file, count line and all.
TEST_F(DiffGit, ATextconvDiffAppliesAsTheReadmeSays) {
  const std::vector<std::string> base = filasNumeradas(20);
  const std::string r = repositorio("r", mapaDe(base), true);
  std::vector<std::string> cambiada = base, anadida = base;
  cambiada[10] = "000000";
  anadida.insert(anadida.begin() + 10, "999999");
  for (const auto& [nuevas, aplica] : {std::pair{cambiada, true}, std::pair{anadida, false}}) {
    escribir(r + "/niveles/n.txt", mapaDe(nuevas));
    escribir(r + "/cambio.patch", git({"diff"}, r).out);
    EXPECT_EQ(git({"checkout", "-q", "niveles/n.txt"}, r).estado, 0);
    EXPECT_EQ(git({"apply", "cambio.patch"}, r).estado == 0, aplica);
    EXPECT_EQ(leer(r + "/niveles/n.txt"), mapaDe(aplica ? nuevas : base));
    EXPECT_EQ(git({"checkout", "-q", "niveles/n.txt"}, r).estado, 0);
  }
  EXPECT_EQ(git({"checkout", "-q", "-b", "otra"}, r).estado, 0);
  escribir(r + "/niveles/n.txt", mapaDe(anadida));
  EXPECT_EQ(git({"commit", "-q", "-am", "una fila"}, r).estado, 0);
  EXPECT_EQ(git({"format-patch", "-q", "-1", "-o", "parches"}, r).estado, 0);
  EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
  const Salida am = correr({"sh", "-c", "git am -q parches/*.patch"}, r);
  EXPECT_EQ(am.estado, 0) << am.err;
  EXPECT_EQ(leer(r + "/niveles/n.txt"), mapaDe(anadida));
}

// Where diff draws row `renglon`'s mark, for circuits of up to 9 rows.
std::array<int, 4> marcaDe(const Pixeles& p, int renglon) {
  const int xMarca = (1 * 8 + 4) + 4 + 192 + 4;
  const png_byte* q = &p.rgba[(static_cast<std::size_t>(renglon * 15 + 7) * p.ancho + static_cast<std::size_t>(xMarca)) * 4];
  return {q[0], q[1], q[2], q[3]};
}

// /dev/null, git's name for a side that is not there, is a circuit of no
// rows: an added map is all rows added, a deleted one all removed.
TEST_F(DiffGit, AMissingSideIsAnEmptyCircuit) {
  escribir(en("n.txt"), mapaDe({"111111", "222222", "333333"}));
  Salida s = mapa({"diff", "/dev/null", "n.txt", "--picture", "anadido.png"}, carpeta);
  EXPECT_EQ(s.out, "--- /dev/null\n+++ n.txt\n@@ -0,0 +1,3 @@\n+111111\n+222222\n+333333\n");
  EXPECT_EQ(s.estado, 1) << s.err;
  s = mapa({"diff", "n.txt", "/dev/null", "--picture", "quitado.png"}, carpeta);
  EXPECT_EQ(s.out, "--- n.txt\n+++ /dev/null\n@@ -1,3 +0,0 @@\n-111111\n-222222\n-333333\n");
  EXPECT_EQ(s.estado, 1) << s.err;
  const Pixeles anadido = pixelesDe(en("anadido.png")), quitado = pixelesDe(en("quitado.png"));
  ASSERT_EQ(anadido.alto, 3u * 15u);
  ASSERT_EQ(quitado.alto, 3u * 15u);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(marcaDe(anadido, r), (std::array<int, 4>{64, 180, 70, 255})) << r;
    EXPECT_EQ(marcaDe(quitado, r), (std::array<int, 4>{220, 50, 47, 255})) << r;
  }
  s = mapa({"diff", "/dev/null", "/dev/null"}, carpeta);
  EXPECT_EQ(s.out + s.err, "");
  EXPECT_EQ(s.estado, 0);
}

// git calls an external diff with 7 arguments, 9 for a rename, 1 for an
// unmerged path; it stops at any status but 0.
TEST_F(DiffGit, GitsExternalDiffShowsAddedDeletedAndRenamedMaps) {
  const std::string r = repositorio("r", mapaDe({"111111", "222222"}), true);
  escribir(r + "/niveles/nuevo.txt", mapaDe({"333333", "444444"}));
  escribir(r + "/niveles/n.txt", mapaDe({"111111", "222222", "555555"}));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  const std::string esperado =
      "diff --git a/niveles/n.txt b/niveles/n.txt\n--- a/niveles/n.txt\n+++ b/niveles/n.txt\n"
      "@@ -1,2 +1,3 @@\n 111111\n 222222\n+555555\n"
      "diff --git a/niveles/nuevo.txt b/niveles/nuevo.txt\n--- /dev/null\n+++ b/niveles/nuevo.txt\n"
      "@@ -0,0 +1,2 @@\n+333333\n+444444\n";
  // For one run, and wired by the README's line.
  Salida s = correr({"env", "GIT_EXTERNAL_DIFF=quindrel-map diff --git-external", "git", "diff", "--cached"}, r);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.out, esperado);
  const std::string linea = lineaDeDiffExterno();
  ASSERT_EQ(linea, "git config diff.quindrel.command \"quindrel-map diff --git-external\"");
  EXPECT_EQ(correr({"sh", "-c", linea}, r).estado, 0);
  s = git({"diff", "--cached"}, r);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.out, esperado);
  EXPECT_EQ(git({"commit", "-q", "-m", "dos"}, r).estado, 0);
  // A deleted map, and its picture as diff draws it.
  EXPECT_EQ(git({"rm", "-q", "niveles/nuevo.txt"}, r).estado, 0);
  s = git({"-c", "diff.quindrel.command=quindrel-map diff --git-external --picture " + en("quitado.png"), "diff",
           "--cached"},
          r);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_NE(s.out.find("--- a/niveles/nuevo.txt\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-333333\n-444444\n"),
            std::string::npos)
      << s.out;
  escribir(en("nuevo.txt"), mapaDe({"333333", "444444"}));
  ASSERT_EQ(mapa({"diff", "nuevo.txt", "/dev/null", "--picture", "directo.png"}, carpeta).estado, 1);
  EXPECT_EQ(leer(en("quitado.png")), leer(en("directo.png")));
  EXPECT_EQ(git({"commit", "-q", "-m", "tres"}, r).estado, 0);
  // A rename, with a row changed and without.
  EXPECT_EQ(git({"mv", "niveles/n.txt", "niveles/m.txt"}, r).estado, 0);
  s = git({"diff", "--cached", "-M"}, r);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.out, "diff --git a/niveles/n.txt b/niveles/m.txt\nsimilarity index 100%\nrename from niveles/n.txt\n"
                   "rename to niveles/m.txt\n");
  // What git does not give, refused; an unmerged path, told.
  s = mapa({"diff", "--git-external", "a", "b", "c"}, carpeta);
  EXPECT_EQ(s.err, "quindrel-map: --git-external: takes the 1, 7 or 9 arguments git gives an external diff, not 3\n");
  EXPECT_EQ(s.estado, 2);
  s = mapa({"diff", "--git-external", "niveles/n.txt"}, carpeta);
  EXPECT_EQ(s.out, "* Unmerged path niveles/n.txt\n");
  EXPECT_EQ(s.estado, 0);
  EXPECT_EQ(mapa({"diff", "a", "b", "c"}, carpeta).estado, 2);
}

// A pipe reached through a descriptor is an input, as standard input is:
// bash's <(git show ...) on either side, for the rows and the picture.
TEST_F(Diff, APipeThroughADescriptorIsAnInput) {
  escribir(en("a.txt"), mapaDe({"111111", "222222"}));
  escribir(en("b.txt"), mapaDe({"111111", "333333"}));
  const Salida porNombre = mapa({"diff", "a.txt", "b.txt", "--picture", "esperado.png"}, carpeta);
  ASSERT_EQ(porNombre.estado, 1) << porNombre.err;
  const Salida s = correr({"bash", "-c", "\"$0\" diff <(cat a.txt) <(cat b.txt) --picture tubos.png", QUINDREL_MAPA}, carpeta);
  EXPECT_EQ(s.estado, 1) << s.err;
  EXPECT_EQ(lineasDe(s.out).size(), lineasDe(porNombre.out).size());
  EXPECT_EQ(s.out.substr(s.out.find("@@")), porNombre.out.substr(porNombre.out.find("@@")));
  EXPECT_EQ(leer(en("tubos.png")), leer(en("esperado.png")));
}

// Files that are no maps are compared as text, every line, as GNU diff -u
// compares them; a binary one is said to differ, as git says it.
TEST_F(Diff, FilesThatAreNoMapsAreComparedAsText) {
  const struct {
    const char* que;
    std::string viejo, nuevo;
    int estado;
  } casos[] = {
      {"two texts", "hello\n", "world\n", 1},
      {"the same text", "hola\nadiós\n", "hola\nadiós\n", 0},
      {"no last line end", "uno\ndos", "uno\ntres", 1},
      {"a map and a text", "1\n123456\n", "notas\n123456\n", 1},
      {"the first line alone", "Nivel uno\n111111\n", "Nivel dos\n111111\n", 1},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("a"), caso.viejo);
    escribir(en("b"), caso.nuevo);
    const Salida s = mapa({"diff", "a", "b"}, carpeta);
    EXPECT_EQ(s.estado, caso.estado) << s.err;
    const Salida gnu = correr({"diff", "-u", "a", "b"}, carpeta);
    EXPECT_EQ(gnu.estado, caso.estado);
    const auto cuerpo = [](const std::string& d) { return d.find("@@") == std::string::npos ? d : d.substr(d.find("@@")); };
    EXPECT_EQ(cuerpo(s.out), cuerpo(gnu.out));
    if (caso.estado == 1) {
      EXPECT_EQ(s.out.rfind("--- a\n+++ b\n@@", 0), 0u) << s.out;
    }
  }
  escribir(en("a.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12));
  escribir(en("b.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0e", 12));
  Salida s = mapa({"diff", "a.png", "b.png"}, carpeta);
  EXPECT_EQ(s.estado, 1);
  EXPECT_EQ(s.out, "Binary files a.png and b.png differ\n");
  s = mapa({"diff", "a", "b", "--picture", "c.png"}, carpeta);
  EXPECT_EQ(s.estado, 2);
  EXPECT_EQ(s.err, "quindrel-map: a: not a map file: its first line is no count line; no picture is drawn\n");
  EXPECT_FALSE(fs::exists(en("c.png")));
}

// Through git's external diff nothing is hidden: a text's first line and a
// binary show as git shows them, names are quoted as git quotes them, and
// a map whose count line or line ends alone changed gets a line that says
// so; through the README's textconv line the same changes show as lines.
TEST_F(DiffGit, NoChangeIsHiddenThroughGit) {
  const std::string r = repositorio("r", mapaDe({"111111", "222222"}), true);
  escribir(r + "/README.md", "# Niveles\nuno\n");
  escribir(r + "/tiles.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12));
  escribir(r + "/niveles/eñe.txt", mapaDe({"123456"}));
  escribir(r + "/niveles/crlf.txt", mapaDe({"123456"}));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "uno"}, r).estado, 0);
  escribir(r + "/README.md", "# Circuitos\nuno\n");
  escribir(r + "/tiles.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0e", 12));
  escribir(r + "/niveles/n.txt", "3\n111111\n222222\n");
  escribir(r + "/niveles/eñe.txt", mapaDe({"654321"}));
  escribir(r + "/niveles/crlf.txt", "1\r\n123456\r\n");
  const Salida s = correr({"env", "GIT_EXTERNAL_DIFF=quindrel-map diff --git-external", "git", "diff"}, r);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_NE(s.out.find("--- a/README.md\n+++ b/README.md\n@@ -1,2 +1,2 @@\n-# Niveles\n+# Circuitos\n uno\n"),
            std::string::npos) << s.out;
  EXPECT_NE(s.out.find("diff --git a/tiles.png b/tiles.png\nBinary files a/tiles.png and b/tiles.png differ\n"),
            std::string::npos) << s.out;
  EXPECT_NE(s.out.find("diff --git a/niveles/n.txt b/niveles/n.txt\n# the count line: 2 → 3; the rows are the same\n"),
            std::string::npos) << s.out;
  EXPECT_NE(s.out.find("diff --git a/niveles/crlf.txt b/niveles/crlf.txt\n# the line ends: LF → CR LF in 2 lines; the rows "
                       "are the same\n"),
            std::string::npos) << s.out;
  // git's own header for the name it quotes.
  const Salida propia = git({"-c", "core.quotepath=true", "diff", "--no-ext-diff", "--", "niveles/eñe.txt"}, r);
  const std::string cabecera = propia.out.substr(0, propia.out.find('\n') + 1);
  ASSERT_EQ(cabecera, "diff --git \"a/niveles/e\\303\\261e.txt\" \"b/niveles/e\\303\\261e.txt\"\n");
  EXPECT_NE(s.out.find(cabecera + "--- \"a/niveles/e\\303\\261e.txt\"\n+++ \"b/niveles/e\\303\\261e.txt\"\n"),
            std::string::npos) << s.out;
  // The README's textconv line.
  const Salida textconv = git({"-c", "diff.quindrel.textconv=quindrel-map rows --textconv", "diff", "-U0", "--", "niveles"}, r);
  EXPECT_NE(textconv.out.find("-# count line: 2\n+# count line: 3\n"), std::string::npos) << textconv.out;
  EXPECT_NE(textconv.out.find("@@ -1,2 +1,2 @@\n-123456\n-# count line: 1\n+123456  # CR LF\n+# count line: 1  # CR LF\n"),
            std::string::npos) << textconv.out;
}

// A block of rows removed whole in one place and added whole in another is
// drawn as moved: blue, > where it was and < where it went; the text diff
// still removes and adds it, and a block shorter than three rows is no move.
TEST_F(Diff, ABlockMovedIsDrawnAsMoved) {
  std::vector<std::string> filas;
  for (int i = 0; i < 20; ++i) filas.push_back(std::to_string(100000 + i * 37));
  std::vector<std::string> movidas = filas;
  std::rotate(movidas.begin() + 5, movidas.begin() + 8, movidas.begin() + 15);  // rows 6-8 after row 15
  std::vector<std::string> cortas = filas;
  std::rotate(cortas.begin() + 5, cortas.begin() + 7, cortas.begin() + 15);  // two rows only
  escribir(en("a.txt"), mapaDe(filas));
  escribir(en("b.txt"), mapaDe(movidas));
  escribir(en("c.txt"), mapaDe(cortas));
  const auto marcas = [&](const std::string& nuevo, const std::string& dibujo) {
    const Salida s = mapa({"diff", "-U", "0", "a.txt", nuevo, "--picture", dibujo}, carpeta);
    EXPECT_EQ(s.estado, 1) << s.err;
    const Pixeles p = pixelesDe(en(dibujo));
    const int xMarca = 2 * 8 + 4 + 4 + 192 + 4;
    std::vector<std::array<int, 3>> colores;
    for (png_uint_32 renglon = 0; renglon * 15 < p.alto; ++renglon) {
      const png_byte* q = &p.rgba[(static_cast<std::size_t>(renglon * 15 + 7) * p.ancho + xMarca) * 4];
      colores.push_back({q[0], q[1], q[2]});
    }
    return std::pair{colores, s.out};
  };
  const std::array<int, 3> azul{40, 110, 220}, rojo{220, 50, 47}, verde{64, 180, 70};
  const auto [movido, texto] = marcas("b.txt", "movido.png");
  // One hunk of 3 rows removed, a blank row, one of 3 added.
  ASSERT_EQ(movido.size(), 7u);
  for (const std::size_t r : {0u, 1u, 2u, 4u, 5u, 6u}) EXPECT_EQ(movido[r], azul) << r;
  std::size_t quitadas = 0, anadidas = 0;
  for (const std::string& l : lineasDe(texto)) {
    quitadas += l.rfind("-", 0) == 0 && l.rfind("---", 0) != 0;
    anadidas += l.rfind("+", 0) == 0 && l.rfind("+++", 0) != 0;
  }
  EXPECT_EQ(quitadas, 3u);
  EXPECT_EQ(anadidas, 3u);
  const std::vector<std::array<int, 3>> corto = marcas("c.txt", "corto.png").first;
  ASSERT_EQ(corto.size(), 5u);
  EXPECT_EQ(corto[0], rojo);
  EXPECT_EQ(corto[4], verde);
  // The picture's signs: > and < differ from each other and from - and +.
  const auto signo = [&](const std::string& dibujo, png_uint_32 renglon) {
    const Pixeles p = pixelesDe(en(dibujo));
    const int xMarca = 2 * 8 + 4 + 4 + 192 + 4;
    std::string dibujado;
    for (int y = 0; y < 15; ++y)
      for (int x = 1; x < 7; ++x) {
        const png_byte* r = &p.rgba[(static_cast<std::size_t>(renglon * 15 + y) * p.ancho + xMarca + x) * 4];
        dibujado += r[2] == 220 || r[1] == 180 || r[0] == 220 ? '.' : '#';
      }
    return dibujado;
  };
  const std::set<std::string> distintos = {signo("movido.png", 0), signo("movido.png", 4), signo("corto.png", 0),
                                           signo("corto.png", 4)};
  EXPECT_EQ(distintos.size(), 4u);
  // > points right, < left: the sign's top lit pixel stands left of its
  // middle one in >, right of it in <.
  const auto apunta = [](const std::string& dibujado) {
    std::vector<int> filas;
    for (int y = 0; y < 15; ++y) {
      const std::size_t x = dibujado.substr(static_cast<std::size_t>(y) * 6, 6).find('#');
      if (x != std::string::npos) filas.push_back(static_cast<int>(x));
    }
    return filas.empty() ? 0 : filas[filas.size() / 2] - filas.front();
  };
  EXPECT_GT(apunta(signo("movido.png", 0)), 0) << "where the block was: >";
  EXPECT_LT(apunta(signo("movido.png", 4)), 0) << "where it went: <";
}

// On a terminal, and with --color=always anywhere, diff colours as git
// does; into a pipe, with NO_COLOR, on a dumb terminal or with never, it
// does not. check colours only its GNU form's error and warning.
TEST_F(Diff, ColourAsGitsOnATerminalOnly) {
  std::vector<std::string> a = filasNumeradas(20), b = a;
  b[4] = "999999", b.erase(b.begin() + 12), b.push_back("123123");
  escribir(en("a.txt"), mapaDe(a));
  escribir(en("b.txt"), mapaDe(b));
  escribir(en("a.filas"), soloFilas(a));
  escribir(en("b.filas"), soloFilas(b));
  // Each line's colour from the hunks on, however git splits its escapes
  // (it resets after plain lines and colours a sign apart).
  const auto desdeBloques = [](const std::string& texto) {
    std::string visto;
    for (const std::string& l : lineasDe(texto.substr(std::min(texto.find("@@"), texto.find("\033[36m@@"))))) {
      std::string linea = std::regex_replace(l, std::regex("\033\\[m"), "");
      linea = std::regex_replace(linea, std::regex("(\033\\[[0-9;]+m)([^\033]*)\\1"), "$1$2");
      visto += linea + "\n";
    }
    return visto;
  };
  const Salida git = correr({"git", "diff", "--no-index", "--color=always", "a.filas", "b.filas"}, carpeta);
  const Salida siempre = mapa({"diff", "--color=always", "a.txt", "b.txt"}, carpeta);
  EXPECT_EQ(desdeBloques(siempre.out), desdeBloques(git.out));
  EXPECT_EQ(siempre.out.rfind("\033[1m--- a.txt\033[m\n\033[1m+++ b.txt\033[m\n", 0), 0u) << siempre.out;
  const std::string llano = mapa({"diff", "a.txt", "b.txt"}, carpeta).out;
  EXPECT_EQ(llano.find('\033'), std::string::npos);
  const auto enTerminal = [&](const std::string& entorno, const std::string& mas) {
    return correr({"script", "-qec", entorno + " '" + std::string(QUINDREL_MAPA) + "' " + mas, "/dev/null"}, carpeta).out;
  };
  EXPECT_NE(enTerminal("TERM=xterm", "diff a.txt b.txt").find("\033[31m-"), std::string::npos);
  for (const char* sin : {"TERM=xterm NO_COLOR=1", "TERM=dumb"}) EXPECT_EQ(enTerminal(sin, "diff a.txt b.txt").find('\033'), std::string::npos) << sin;
  EXPECT_EQ(enTerminal("TERM=xterm", "diff --color=never a.txt b.txt").find('\033'), std::string::npos);
  EXPECT_NE(enTerminal("TERM=xterm NO_COLOR=1", "diff --color=always a.txt b.txt").find("\033[32m+"), std::string::npos);
  escribir(en("mal.txt"), "3\n12a456\n");
  EXPECT_EQ(mapa({"check", "--color=always", "mal.txt"}, carpeta).out,
            "mal.txt:1: \033[31merror\033[m: the count line says 3 rows; the editor reads 1; quindrel-map recount writes it "
            "anew [conteo]\nmal.txt:2:3: \033[31merror\033[m: row 1, column 3: 'a' is no tile digit [no-baldosa]\n");
  for (const char* forma : {"json", "github", "sarif", "codeclimate"}) {
    EXPECT_EQ(mapa({"check", "--color=always", "--format", forma, "mal.txt"}, carpeta).out.find('\033'), std::string::npos) << forma;
  }
  const Salida mala = mapa({"diff", "--color=azul", "a.txt", "b.txt"}, carpeta);
  EXPECT_EQ(mala.err, "quindrel-map: --color azul: not a way to colour; the ways are auto, always and never\n");
  EXPECT_EQ(mala.estado, 2);
}

}  // namespace
