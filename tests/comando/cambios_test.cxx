// diff, merge, recount and rows, judged by GNU diff and git merge-file on
// the rows alone, and merge as git's merge driver in real repositories.
#include "orden.h"

#include <algorithm>
#include <random>

namespace {

// Rows from a few kinds, so that equal rows are many, as in real circuits.
struct Azar {
  // Seeded with a constant by each test, so a case that fails comes back on the next run under the
  // same number.
  std::mt19937 motor;
  std::vector<std::string> tipos;

  // With cuantos 0 the list starts empty, and the test must fill tipos before it calls fila, filas
  // or editar.
  Azar(unsigned semilla, std::size_t cuantos) : motor(semilla) {
    for (std::size_t i = 0; i < cuantos; ++i) tipos.push_back(filaNueva());
  }
  // Both ends are included: hasta(3) gives 0, 1, 2 or 3.
  std::size_t hasta(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(motor); }
  std::string filaNueva() {
    std::string fila;
    for (int c = 0; c < 6; ++c) fila += static_cast<char>('0' + hasta(9));
    return fila;
  }
  // Needs at least one kind, since size() - 1 would wrap round on an empty list.
  std::string fila() { return tipos[hasta(tipos.size() - 1)]; }
  std::vector<std::string> filas(std::size_t n) {
    std::vector<std::string> f;
    for (std::size_t i = 0; i < n; ++i) f.push_back(fila());
    return f;
  }
  // A few rows inserted, deleted or changed here and there.
  std::vector<std::string> editar(std::vector<std::string> f, std::size_t veces) {
    // Each edit works on what the one before it left, so edits can overlap or undo one another,
    // and the result may even equal the start.
    for (std::size_t v = 0; v < veces; ++v) {
      // The size itself can be drawn, which lets an insertion fall after the last row.
      const std::size_t i = hasta(f.size());
      const std::size_t que = hasta(2);
      // An empty list takes an insertion whatever was drawn, as the other two edits need a row to
      // work on.
      if (que == 0 || f.empty()) {
        const std::vector<std::string> nuevas = filas(1 + hasta(2));
        f.insert(f.begin() + static_cast<std::ptrdiff_t>(i), nuevas.begin(), nuevas.end());
      } else if (que == 1) {
        // Brings a draw past the end back to the last row. With 5 rows and i at 5, desde is 4 and
        // one row goes, however many were drawn.
        const std::size_t desde = std::min(i, f.size() - 1);
        f.erase(f.begin() + static_cast<std::ptrdiff_t>(desde),
                f.begin() + static_cast<std::ptrdiff_t>(std::min(f.size(), desde + 1 + hasta(2))));
      } else {
        // The row drawn may equal the one it replaces, and then nothing changes.
        f[std::min(i, f.size() - 1)] = fila();
      }
    }
    return f;
  }
};

// The rows a merged map holds once each conflict is settled for ours.
std::size_t filasConLasNuestras(const std::string& cuerpo) {
  // Counts the lines outside conflicts and those of the first side. For a, <<<<<<<, b, =======, c,
  // >>>>>>>, d it gives 3: a, b and d. Markers are known by their first seven characters, which no
  // row of six digits can match.
  std::size_t n = 0;
  bool fuera = true;
  std::istringstream lineas(cuerpo);
  for (std::string l; std::getline(lineas, l);) {
    // fuera stays true past the opening marker, so that our rows are counted.
    if (l.rfind("<<<<<<<", 0) == 0) continue;
    // In diff3 style the base's rows come right after ours, so their marker ends the counting as
    // well; the ======= that follows changes nothing more.
    if (l.rfind("|||||||", 0) == 0 || l.rfind("=======", 0) == 0) {
      fuera = false;
      continue;
    }
    if (l.rfind(">>>>>>>", 0) == 0) {
      fuera = true;
      continue;
    }
    if (fuera) ++n;
  }
  return n;
}

class Cambios : public Carpeta {};

// Two shortest edits of the same rows may choose different rows, so the hunks are not compared
// with GNU diff's. What must agree is the exit status and what is found of removed and added rows.
TEST_F(Cambios, DiffRemovesAndAddsAsFewRowsAsDiffMinimal) {
  Azar azar(20261216, 0);
  for (int caso = 0; caso < 120; ++caso) {
    SCOPED_TRACE(caso);
    azar.tipos.clear();
    // With 2 kinds nearly every row has equals elsewhere, and a shortest edit is hard to find;
    // with 50 most rows match in few places.
    const std::size_t tipos = std::vector<std::size_t>{2, 4, 8, 50}[azar.hasta(3)];
    for (std::size_t i = 0; i < tipos; ++i) azar.tipos.push_back(azar.filaNueva());
    // Up to 80 rows, and sometimes none, so that an empty circuit is compared too.
    const std::vector<std::string> viejas = azar.filas(azar.hasta(80));
    const std::vector<std::string> nuevas = azar.editar(viejas, azar.hasta(8));
    escribir(en("viejo.txt"), mapaDe(viejas));
    escribir(en("nuevo.txt"), mapaDe(nuevas));
    // The same rows without the count line, which GNU diff would otherwise compare as a row.
    escribir(en("viejo.filas"), soloFilas(viejas));
    escribir(en("nuevo.filas"), soloFilas(nuevas));
    const Salida gnu = correr({"diff", "--minimal", en("viejo.filas"), en("nuevo.filas")});
    const Salida nuestro = mapa({"diff", "--minimal", "-U", "0", en("viejo.txt"), en("nuevo.txt")});
    // Both commands use 0 for no difference and 1 for some.
    EXPECT_EQ(nuestro.estado, gnu.estado) << nuestro.err;
    // GNU diff's plain output marks a removed row with "<" and an added one with ">".
    EXPECT_EQ(lineasQueEmpiezanPor(nuestro.out, '-', 2), lineasQueEmpiezanPor(gnu.out, '<'));
    EXPECT_EQ(lineasQueEmpiezanPor(nuestro.out, '+', 2), lineasQueEmpiezanPor(gnu.out, '>'));
  }
}

TEST_F(Cambios, DiffNumbersHunksAsTheEditorsListDoes) {
  std::vector<std::string> viejas;
  // i % 10 makes the rows run from 000001 to 000009, then 000000, 000001 and 000002. The last two
  // repeat the first two.
  for (int i = 1; i <= 12; ++i) viejas.push_back(std::string(5, '0') + static_cast<char>('0' + i % 10));
  std::vector<std::string> nuevas = viejas;
  nuevas[1] = "999999";                                  // row 2 changed
  nuevas.erase(nuevas.begin() + 9);                      // row 10 removed
  escribir(en("a.txt"), mapaDe(viejas));
  escribir(en("b.txt"), mapaDe(nuevas));
  const Salida tres = mapa({"diff", "a.txt", "b.txt"}, carpeta);
  EXPECT_EQ(tres.estado, 1);
  // Three rows of context. The change at row 2 covers rows 1 to 5, as there is one row above it;
  // the removal of row 10 covers 7 to 12 of the old map and 7 to 11 of the new. Row 6 lies in
  // neither, so there are two hunks.
  EXPECT_EQ(tres.out,
            "--- a.txt\n+++ b.txt\n"
            "@@ -1,5 +1,5 @@\n 000001\n-000002\n+999999\n 000003\n 000004\n 000005\n"
            "@@ -7,6 +7,5 @@\n 000007\n 000008\n 000009\n-000000\n 000001\n 000002\n");
  const Salida cero = mapa({"diff", "-U0", "a.txt", "b.txt"}, carpeta);
  // Without context a span of one row is written as its number alone. A side with no rows gives
  // the row before the gap and a 0: the removed row 10 would have followed row 9 of the new map.
  EXPECT_EQ(cero.out, "--- a.txt\n+++ b.txt\n@@ -2 +2 @@\n-000002\n+999999\n@@ -10 +9,0 @@\n-000000\n");
  // A count line alone differing is no difference in the rows.
  escribir(en("c.txt"), "7\n" + sinCuenta(mapaDe(viejas)));
  const Salida iguales = mapa({"diff", "a.txt", "c.txt"}, carpeta);
  EXPECT_EQ(iguales.estado, 0);
  EXPECT_EQ(iguales.out, "");
  const Salida falta = mapa({"diff", "a.txt", "nada.txt"}, carpeta);
  // Status 2 tells a failure from the 1 of maps that differ.
  EXPECT_EQ(falta.estado, 2);
  EXPECT_EQ(falta.err, "quindrel-map: nada.txt: cannot open: No such file or directory\n");
}

TEST_F(Cambios, TheDiffPictureShowsEachRowBesideItsOldSelf) {
  const std::vector<std::string> viejas = {"000000", "111111", "222222", "333333", "444444", "555555", "666666"};
  // The edits are applied in turn to one list. Taking out 333333 leaves six rows, and 777777 then
  // goes in at index 5, just before 666666, so the new map has seven rows again.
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
  // From the left: the old row's number, 12 pixels, a gap of 4, the old row from 16, its six tiles
  // of 32 taking 192, the mark from 212, and the new row from 224. With the right margin the
  // picture is 224 + 192 + 4 + 12, or 432 pixels wide.
  const int xViejo = numero + 4, xMarca = xViejo + 192 + 4, xNuevo = xMarca + 8 + 4;
  EXPECT_EQ(p.ancho, static_cast<png_uint_32>(xNuevo + 192 + 4 + numero));
  ASSERT_EQ(p.alto, 8u * 15u);
  // Four bytes a pixel, rows from the top. The coordinates are not checked, which is why the
  // picture's size is asserted first.
  const auto pixel = [&](int x, int y) {
    const png_byte* q = &p.rgba[(static_cast<std::size_t>(y) * p.ancho + static_cast<std::size_t>(x)) * 4];
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  // Each tile as render draws it.
  escribir(en("fichas.txt"), mapaDe({"012345", "678999"}));
  ASSERT_EQ(mapa({"render", "fichas.txt", "-o", "fichas.png"}, carpeta).estado, 0);
  const Pixeles fichas = pixelesDe(en("fichas.png"));
  // fichas.png has the digits 0 to 5 in its first row and 6 to 9 at the start of its second. The
  // digit 7 is thus column 1 of row 1, its corner at x 32, y 15.
  const auto ficha = [&](char digito, int x, int y) {
    const int d = digito - '0';
    const int fx = (d < 6 ? d : d - 6) * 32 + x, fy = (d < 6 ? 0 : 15) + y;
    const png_byte* q = &fichas.rgba[(static_cast<std::size_t>(fy) * fichas.ancho + static_cast<std::size_t>(fx)) * 4];
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  // Compares a grid of points, every third column and every second line, 88 a tile.
  const auto lleva = [&](int x0, int renglon, const std::string& fila) {
    for (int c = 0; c < 6; ++c) {
      for (int y = 0; y < 15; y += 2) {
        for (int x = 0; x < 32; x += 3) {
          if (pixel(x0 + c * 32 + x, renglon * 15 + y) != ficha(fila[static_cast<std::size_t>(c)], x, y)) return false;
        }
      }
    }
    return true;
  };
  // The background is read from the picture's own corner, so the test does not fix its colour; the
  // three colours of the marks are fixed.
  const std::array<int, 4> fondo = pixel(0, 0), rojo{220, 50, 47, 255}, verde{64, 180, 70, 255}, ambar{240, 170, 20, 255};
  // A null pointer stands for a side that has no row there.
  struct Renglon {
    const char* viejo;
    const char* nuevo;
    std::array<int, 4> marca;
  };
  // From the top: the changed row 2 is amber, the removed 333333 red and the added 777777 green.
  // The other rows carry no mark, which is the background's colour.
  const Renglon esperados[] = {
      {"000000", "000000", fondo}, {"111111", "999999", ambar}, {"222222", "222222", fondo},
      {"333333", nullptr, rojo},   {"444444", "444444", fondo}, {"555555", "555555", fondo},
      {nullptr, "777777", verde},  {"666666", "666666", fondo},
  };
  // Each mark's sign, as the pixels of the background's colour in it.
  const auto signo = [&](int renglon) {
    // Six of the mark's eight columns are taken, leaving out its edges, 15 lines one after
    // another: 90 characters, "#" where the background's colour shows.
    std::string dibujo;
    for (int y = 0; y < 15; ++y)
      for (int x = 1; x < 7; ++x) dibujo += pixel(xMarca + x, renglon * 15 + y) == fondo ? '#' : '.';
    return dibujo;
  };
  std::set<std::string> signos;
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    const Renglon& e = esperados[r];
    // The mark's first column, halfway down, lies outside the columns signo reads, so it tells the
    // colour without meeting the sign.
    EXPECT_EQ(pixel(xMarca, r * 15 + 7), e.marca);
    if (e.marca == fondo) {
      EXPECT_EQ(signo(r), std::string(15 * 6, '#'));
    } else {
      // A set keeps equal signs once, so its size at the end says how many different ones were
      // drawn.
      signos.insert(signo(r));
      EXPECT_NE(signo(r).find('#'), std::string::npos);
    }
    // A side without the row is left as the background.
    EXPECT_TRUE(e.viejo ? lleva(xViejo, r, e.viejo) : pixel(xViejo + 16, r * 15 + 7) == fondo);
    // Where the side has no row, one point in the middle of its first tile is tested against the
    // background.
    EXPECT_TRUE(e.nuevo ? lleva(xNuevo, r, e.nuevo) : pixel(xNuevo + 16, r * 15 + 7) == fondo);
  }
  // Removed, added and changed rows differ by their signs too, so that
  // they read without colour: three signs, none the same.
  EXPECT_EQ(signos.size(), 3u);
  // Row 3 of the picture is the removed row and row 6 the added one, counted from 0.
  const std::string menos = signo(3), mas = signo(6);
  EXPECT_EQ(std::count(menos.begin(), menos.end(), '#'), 6 * 2);  // a bar
  // 12 pixels for the bar, as in the removed row's sign, and 8 more for the stroke: 20.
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
  // The removed row has a number on the old side and none on the new; the added row has the
  // opposite.
  EXPECT_TRUE(cifraEnMargen(0, 3));
  EXPECT_FALSE(cifraEnMargen(0, 6));
  EXPECT_TRUE(cifraEnMargen(xNuevo + 192 + 4, 6));
  EXPECT_FALSE(cifraEnMargen(xNuevo + 192 + 4, 3));

  // Hunks are set apart by one blank row, and only hunks are: changes two
  // context spans apart share a hunk, one row further apart they do not.
  std::vector<std::string> doce;
  // Twelve different rows, 000010 to 000021, so a change can be matched in one way only.
  for (int i = 10; i < 22; ++i) doce.push_back("0000" + std::to_string(i));
  escribir(en("doce.txt"), mapaDe(doce));
  // With one row of context, a change in row 3 shows rows 2 to 4. A second in row 6 shows 5 to 7,
  // which touch them: one hunk of 6 rows. In row 7 it shows 6 to 8, so there are two hunks and a
  // blank: 3 + 1 + 3. In row 12, the last, it shows 11 and 12: 3 + 1 + 2.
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
    // Counted from 1, so that a hueco of 0 matches no row.
    for (std::size_t r = 1; r <= s.renglones; ++r) {
      bool enBlanco = true;
      for (std::size_t y = (r - 1) * 15; y < r * 15 && enBlanco; ++y) {
        for (std::size_t x = 0; x < h.ancho && enBlanco; ++x) {
          // Each pixel is compared with the picture's first one, which is background, so a row
          // number or a mark is enough to make the row not blank.
          enBlanco = std::equal(&h.rgba[(y * h.ancho + x) * 4], &h.rgba[(y * h.ancho + x) * 4] + 4, &h.rgba[0]);
        }
      }
      EXPECT_EQ(enBlanco, r == s.hueco) << "row " << r;
    }
  }

  // A picture over the bound is refused, naming what to change.
  escribir(en("largo.txt"), mapaDe(std::vector<std::string>(70000, "111111")));
  // No row is common to the two maps, so each of the 70000 has to be drawn: at 15 pixels a row,
  // over a million pixels high.
  escribir(en("otro.txt"), mapaDe(std::vector<std::string>(70000, "222222")));
  const Salida largo = mapa({"diff", "largo.txt", "otro.txt", "--picture", "l.png"}, carpeta);
  EXPECT_EQ(largo.estado, 2);
  EXPECT_NE(largo.err.find("fewer rows around each change with -U"), std::string::npos) << largo.err;
  // The refusal must leave no file behind under the picture's name.
  EXPECT_FALSE(fs::exists(en("l.png")));
}

// Random maps are merged by this command and their bare rows by git merge-file, and the results
// must agree byte for byte below the count line.
TEST_F(Cambios, MergeIsCleanAndConflictsExactlyWhereGitMergeFileIs) {
  Azar azar(1612, 0);
  // Counted by git's verdict, to be sure at the end that the draws gave both outcomes.
  int limpias = 0, conflictos = 0;
  for (int caso = 0; caso < 150; ++caso) {
    SCOPED_TRACE(caso);
    azar.tipos.clear();
    const std::size_t tipos = std::vector<std::size_t>{3, 6, 12, 200}[azar.hasta(3)];
    for (std::size_t i = 0; i < tipos; ++i) azar.tipos.push_back(azar.filaNueva());
    // Bases of 0 and 1 rows are drawn as often as the longer ones, since there both sides' edits
    // meet at the same place.
    const std::vector<std::string> base = azar.filas(std::vector<std::size_t>{0, 1, 8, 30, 120}[azar.hasta(4)]);
    // Both sides are edited from the same base and apart from each other, by up to five edits;
    // none at all is possible.
    const std::vector<std::string> nuestra = azar.editar(base, azar.hasta(5));
    const std::vector<std::string> suya = azar.editar(base, azar.hasta(5));
    // One case in four, on average, also compares the base's rows inside the markers.
    const bool diff3 = azar.hasta(3) == 0;
    escribir(en("base.txt"), mapaDe(base));
    escribir(en("ours.txt"), mapaDe(nuestra));
    escribir(en("theirs.txt"), mapaDe(suya));
    escribir(en("base.filas"), soloFilas(base));
    escribir(en("ours.filas"), soloFilas(nuestra));
    escribir(en("theirs.filas"), soloFilas(suya));
    // -p prints the merge and leaves the files alone. The labels are given because git would
    // otherwise write the file names, which end in .filas.
    std::vector<std::string> git = {"git", "merge-file", "-p", "-L", "ours", "-L", "base", "-L", "theirs"};
    std::vector<std::string> nuestro = {"merge", "-o", "m.txt"};
    if (diff3) git.push_back("--diff3"), nuestro.push_back("--diff3");
    // The two commands take their files in different orders: git wants ours first and the base
    // second, this one the base first.
    git.insert(git.end(), {"ours.filas", "base.filas", "theirs.filas"});
    nuestro.insert(nuestro.end(), {"base.txt", "ours.txt", "theirs.txt"});
    const Salida g = correr(git, carpeta);
    const Salida m = mapa(nuestro, carpeta);
    // git merge-file exits with the number of conflicts, at most 127, so 128 or more means that it
    // failed to merge.
    ASSERT_LT(g.estado, 128) << g.err;
    // Any number of conflicts is status 1 here.
    EXPECT_EQ(m.estado, g.estado == 0 ? 0 : 1) << m.err;
    const std::string hecho = leer(en("m.txt"));
    EXPECT_EQ(sinCuenta(hecho), g.out);
    // The count line must say the rows that remain if each conflict is settled for ours, markers
    // not counted.
    EXPECT_EQ(hecho.substr(0, hecho.find('\n')), std::to_string(filasConLasNuestras(g.out)));
    ++(g.estado == 0 ? limpias : conflictos);
  }
  // The table holds plenty of both.
  EXPECT_GT(limpias, 30);
  EXPECT_GT(conflictos, 30);
}

// Files that are no maps must come out as git merges them, with no count line added or changed.
// Each case is also judged by git merge-file rather than by a text written here.
TEST_F(Cambios, WhatIsNoMapMergesLineByLineAsGitDoes) {
  const struct {
    const char* que;
    std::string base, nuestra, suya;
  } casos[] = {
      {"prose", "uno\ndos\ntres\ncuatro\ncinco\n", "uno\nDOS\ntres\ncuatro\ncinco\n", "uno\ndos\ntres\ncuatro\nCINCO\n"},
      {"prose in conflict", "a\nb\nc\n", "a\nB\nc\n", "a\nbb\nc\n"},
      {"no last line end", "a\nb\nc", "a\nB\nc", "a\nb\nC"},
      {"a map with a short row", "2\n123456\n12\n", "3\n000000\n123456\n12\n", "2\n123456\n12\n"},
      {"CR LF lines in conflict", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n", "a\r\nX\r\nc\r\n"},
      {"one line each, changed on both sides", "uno\n", "dos\n", "tres\n"},
      {"an empty base", "", "dos\n", "tres\n"},
      {"words for a first line, then rows", "Nivel 1\n111111\n222222\n", "Nivel 2\n111111\n222222\n",
       "Nivel 1\n111111\n333333\n"},
      {"a first line of digits never ended", "12", "13", "14"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("base"), caso.base);
    escribir(en("ours"), caso.nuestra);
    escribir(en("theirs"), caso.suya);
    // git runs first and prints its merge. Without -o the command then writes its own over ours,
    // so the order matters: the other way round, git would read a file already merged.
    const Salida g = correr({"git", "merge-file", "-p", "-L", "ours", "-L", "base", "-L", "theirs", "ours", "base", "theirs"},
                            carpeta);
    const Salida m = mapa({"merge", "base", "ours", "theirs"}, carpeta);
    EXPECT_EQ(m.estado, g.estado == 0 ? 0 : 1) << m.err;
    EXPECT_EQ(leer(en("ours")), g.out);
  }
  // Conflicts with only lines of no letter or digit between them are
  // joined as git joins them, whatever bytes the user's locale calls letters.
  escribir(en("base"), "a\n\xe9\n\xe9\n\xe9\n\xe9\nb\n");
  // Both sides change the first and the last line, which makes two conflicts with four lines of
  // the byte 0xE9 between them.
  escribir(en("ours"), "A\n\xe9\n\xe9\n\xe9\n\xe9\nB\n");
  escribir(en("theirs"), "1\n\xe9\n\xe9\n\xe9\n\xe9\n2\n");
  const Salida juntos = correr({"git", "merge-file", "-p", "-L", "ours", "-L", "base", "-L", "theirs", "ours", "base",
                                "theirs"},
                               carpeta);
  // Seven "<" make one opening marker, so git has joined the two conflicts into one.
  EXPECT_EQ(std::count(juntos.out.begin(), juntos.out.end(), '<'), 7);
  // In Latin-1 the byte 0xE9 is a letter. Judged by that locale, the lines between would keep the
  // conflicts apart.
  const Salida latin1 = mapa({"merge", "-o", "-", "base", "ours", "theirs"}, carpeta, enLatin1());
  EXPECT_EQ(latin1.estado, 1) << latin1.err;
  EXPECT_EQ(latin1.out, juntos.out);

  // The length is given because the text holds a NUL, where a plain literal would end.
  escribir(en("bin"), std::string("a\0b\n", 4));
  const Salida binario = mapa({"merge", "base", "bin", "theirs"}, carpeta);
  EXPECT_EQ(binario.estado, 2);
  EXPECT_EQ(binario.err, "quindrel-map: bin: cannot merge binary files\n");
  // The file on our side is where the result would go, so a refusal must leave it as it was.
  EXPECT_EQ(leer(en("bin")), std::string("a\0b\n", 4));
}

// The rows the editor reads from what follows a count line: here every
// line ends in LF, and 0x1A ends the file.
std::size_t filasLeidas(const std::string& cuerpo) {
  // Without a 0x1A find gives npos, and the whole text is kept.
  const std::string leido = cuerpo.substr(0, cuerpo.find('\x1a'));
  return static_cast<std::size_t>(std::count(leido.begin(), leido.end(), '\n'));
}

// Rows that are short, hold a letter or end in CR LF are kept as they stand. The expected file is
// built from three parts: the count, the end of its line, and what git merge-file makes of the
// rows.
TEST_F(Cambios, AMapsRowsMergeByteForByteAsGitMergesThem) {
  const struct {
    const char* que;
    std::string base, nuestra, suya;
    std::string finDeCuenta;  // as ours ends it, or theirs when ours is empty
  } casos[] = {
      {"a short row on our side", "3\n111111\n222222\n333333\n", "3\n111111\n22222\n333333\n",
       "4\n111111\n222222\n333333\n444444\n", "\n"},
      {"a letter in their row", "3\n111111\n222222\n333333\n", "4\n000000\n111111\n222222\n333333\n",
       "3\n111111\n222222\n3a3333\n", "\n"},
      {"no last line end", "3\n111111\n222222\n333333", "3\n111111\n999999\n333333",
       "4\n000000\n111111\n222222\n333333", "\n"},
      {"CR LF rows", "2\r\n111111\r\n222222\r\n", "3\r\n000000\r\n111111\r\n222222\r\n",
       "3\r\n111111\r\n222222\r\n333333\r\n", "\r\n"},
      {"CR LF rows in conflict", "2\r\n111111\r\n222222\r\n", "2\r\n111111\r\n999999\r\n",
       "2\r\n111111\r\n888888\r\n", "\r\n"},
      {"bytes after 0x1A", "1\n111111\n\x1a" "cola", "2\n000000\n111111\n\x1a" "cola",
       "1\n111111\n\x1a" "otra cola", "\n"},
      {"a count line ended by NUL", std::string("1\0" "111111\n", 9), std::string("2\0" "000000\n111111\n", 16),
       std::string("1\0" "222222\n", 9), std::string("\0", 1)},
      {"an empty base", "", "1\n111111\n", "1\n222222\n", "\n"},
      {"every row gone on our side", "2\n111111\n222222\n", "", "3\n111111\n222222\n333333\n", "\n"},
      {"a conflict with rows around it", "4\n111111\n222222\n333333\n444444\n",
       "5\n000000\n111111\n999999\n333333\n444444\n", "3\n111111\n888888\n777777\n", "\n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    const std::string* lados[] = {&caso.base, &caso.nuestra, &caso.suya};
    const char* nombres[] = {"base", "ours", "theirs"};
    for (int i = 0; i < 3; ++i) {
      escribir(en(std::string(nombres[i]) + ".txt"), *lados[i]);
      // The length of the count line: its digits and the byte that ends them, a NUL included, or
      // two bytes for CR LF. The test for "\r\n" at position 1 relies on the counts in the table
      // having one digit. An empty file has no count line.
      const std::size_t cuenta = lados[i]->empty() ? 0 : lados[i]->find_first_not_of("0123456789") + (lados[i]->find("\r\n") == 1 ? 2 : 1);
      escribir(en(std::string(nombres[i]) + ".filas"), lados[i]->substr(cuenta));
    }
    const std::vector<std::string> git = {"git", "merge-file", "-p", "-L", "ours", "-L", "base", "-L", "theirs",
                                          "ours.filas", "base.filas", "theirs.filas"};
    std::vector<std::string> nuestras = git;
    // With --ours, placed after -p, git settles each conflict for our side. Its output holds the
    // rows the count must tell, with no markers among them.
    nuestras.insert(nuestras.begin() + 3, "--ours");
    const Salida g = correr(git, carpeta);
    const Salida conNuestras = correr(nuestras, carpeta);
    const Salida m = mapa({"merge", "-o", "m.txt", "base.txt", "ours.txt", "theirs.txt"}, carpeta);
    ASSERT_LT(g.estado, 128) << g.err;
    EXPECT_EQ(m.estado, g.estado == 0 ? 0 : 1) << m.err;
    // The count comes from the settled merge, but the rows below it from the one that keeps its
    // conflicts.
    EXPECT_EQ(leer(en("m.txt")), std::to_string(filasLeidas(conNuestras.out)) + caso.finDeCuenta + g.out);
  }
}

TEST_F(Cambios, MergeTakesGitsLabelsAndMarkerSize) {
  escribir(en("base.txt"), mapaDe({"111111", "222222", "333333"}));
  escribir(en("ours.txt"), mapaDe({"111111", "999999", "333333"}));
  escribir(en("theirs.txt"), mapaDe({"111111", "888888", "333333"}));
  const Salida s = mapa({"merge", "-L", "HEAD", "-L", "ancestro", "-L", "rama", "--diff3", "--marker-size", "9",
                         "-o", "-", "base.txt", "ours.txt", "theirs.txt"},
                        carpeta);
  EXPECT_EQ(s.estado, 1);
  // Markers of nine characters. The count is 3, the rows of our side: 111111, 999999 and 333333.
  EXPECT_EQ(s.out, "3\n111111\n<<<<<<<<< HEAD\n999999\n||||||||| ancestro\n222222\n=========\n888888\n>>>>>>>>> rama\n333333\n");
  // With -o - the merge goes to standard output, and ours is not written.
  EXPECT_EQ(leer(en("ours.txt")), mapaDe({"111111", "999999", "333333"}));
  // Any size git passes: as asked while a marker line, with the longest
  // label, is one line of the editor's (1023 bytes), else the longest that
  // is, said on stderr; markers as git merge-file draws them at that size.
  escribir(en("base.filas"), "111111\n222222\n333333\n");
  escribir(en("ours.filas"), "111111\n999999\n333333\n");
  escribir(en("theirs.filas"), "111111\n888888\n333333\n");
  // tamano is the size that must be drawn for the one asked for in pedido, and avisa whether the
  // command warns that it drew a smaller one.
  struct Tamano {
    std::vector<std::string> etiquetas;
    std::string pedido;
    std::size_t tamano;
    bool avisa;
  };
  // A marker line is the marker, a blank and the label. For theirs, 6 bytes, 1023 - 1 - 6 leaves
  // 1016; for a label of 1000 it leaves 22. A size of 120 fits and is drawn as asked, without a
  // warning.
  std::vector<Tamano> tamanos = {
      {{"ours", "base", "theirs"}, "120", 120, false},
      {{"ours", "base", "theirs"}, "5000", 1016, true},
      {{"ours", "base", "theirs"}, "99999999999", 1016, true},
      {{"", "", ""}, "7", 7, false},  // git writes a blank after a marker with an empty label
      {{std::string(1000, 'y'), "base", "theirs"}, "100", 22, true},
  };
  // Each label at the longest whose marker line is one line of 1023 bytes,
  // at the default size and at a size that must shrink to 7 for it.
  for (std::size_t i = 0; i < 3; ++i) {
    for (const char* pedido : {"7", "5000"}) {
      std::vector<std::string> etiquetas = {"ours", "base", "theirs"};
      // 7 + 1 + 1015 is 1023, the longest line there may be. It is tried as the label of ours, of
      // the base and of theirs in turn.
      etiquetas[i] = std::string(1015, 'x');
      // Asked for 7 the size is drawn without a word; asked for 5000 it shrinks to 7, with a
      // warning.
      tamanos.push_back({etiquetas, pedido, 7, std::string(pedido) != "7"});
    }
  }
  for (const auto& t : tamanos) {
    SCOPED_TRACE(t.pedido + " " + std::to_string(t.etiquetas[0].size()) + " " + std::to_string(t.etiquetas[1].size()) +
                 " " + std::to_string(t.etiquetas[2].size()));
    std::vector<std::string> nuestro = {"merge", "--diff3", "--marker-size", t.pedido, "-o", "-"};
    // git is given the size expected in the table, not the one asked for, as the shrinking is this
    // command's.
    std::vector<std::string> git = {"git", "merge-file", "-p", "--diff3", "--marker-size", std::to_string(t.tamano)};
    for (const std::string& etiqueta : t.etiquetas) {
      nuestro.insert(nuestro.end(), {"-L", etiqueta});
      git.insert(git.end(), {"-L", etiqueta});
    }
    nuestro.insert(nuestro.end(), {"base.txt", "ours.txt", "theirs.txt"});
    git.insert(git.end(), {"ours.filas", "base.filas", "theirs.filas"});
    const Salida m = mapa(nuestro, carpeta);
    const Salida g = correr(git, carpeta);
    EXPECT_EQ(m.estado, 1) << m.err;
    // The count stays 3 whatever the markers, and what follows must be git's bytes.
    EXPECT_EQ(m.out, "3\n" + g.out);
    EXPECT_EQ(m.err.find("warning: ") != std::string::npos, t.avisa) << m.err;
    // The line of "=" carries no label, so it shows that git itself drew markers of the expected
    // size and the comparison above is worth something.
    EXPECT_NE(g.out.find("\n" + std::string(t.tamano, '=') + "\n"), std::string::npos);
  }
  struct Rechazo {
    std::vector<std::string> argumentos;
    std::string error;
  };
  // A label of 1016 needs 7 + 1 + 1016, or 1024 bytes, one too many. The messages cut a long label
  // after 57 characters and write a line end in it as \x0A, so that each stays one line.
  std::vector<Rechazo> rechazos = {
      {{"-L", "a", "-L", "b", "-L", "c", "-L", "d"}, "-L: is given more than three times: ours, base and theirs"},
      {{"--marker-size", "0"}, "--marker-size 0: not a whole number, 1 or more"},
      {{"-L", "dos\nlineas"}, "-L dos\\x0Alineas: a label is one line: no line end or NUL byte in it"},
      {{"-L", std::string(1020, 'x')}, "-L " + std::string(57, 'x') + "...: a label and its marker must fit in a line of 1023 bytes"},
      {{"-L", "a", "-L", std::string(1016, 'z')}, "-L " + std::string(57, 'z') + "...: a label and its marker must fit in a line of 1023 bytes"},
      {{"--marker-size", "5000", "-L", std::string(1016, 'x')}, "-L " + std::string(57, 'x') + "...: a label and its marker must fit in a line of 1023 bytes"},
      {{"--marker-size", "siete"}, "--marker-size siete: not a whole number, 1 or more"},
  };
  // One byte longer than the longest above, for each label, at both sizes.
  for (std::size_t i = 0; i < 3; ++i) {
    for (const char* pedido : {"7", "5000"}) {
      std::vector<std::string> argumentos = {"--marker-size", pedido};
      // One label of the three is too long and the others are short, so each place is tested by
      // itself.
      for (std::size_t k = 0; k < 3; ++k) argumentos.insert(argumentos.end(), {"-L", k == i ? std::string(1016, 'z') : "e"});
      rechazos.push_back({argumentos, "-L " + std::string(57, 'z') + "...: a label and its marker must fit in a line of 1023 bytes"});
    }
  }
  for (const auto& r : rechazos) {
    std::vector<std::string> argumentos = {"merge"};
    argumentos.insert(argumentos.end(), r.argumentos.begin(), r.argumentos.end());
    argumentos.insert(argumentos.end(), {"base.txt", "ours.txt", "theirs.txt"});
    const Salida mal = mapa(argumentos, carpeta);
    EXPECT_EQ(mal.estado, 2);
    EXPECT_EQ(mal.err, "quindrel-map: " + r.error + "\n");
  }
  // No refusal in the table may have written over our side, which is where a merge without -o
  // goes.
  EXPECT_EQ(leer(en("ours.txt")), mapaDe({"111111", "999999", "333333"}));
}

TEST_F(Cambios, RecountWritesTheCountAndKeepsEveryOtherByte) {
  // Only the count changes between antes and despues; the end of its line stays as it was, be it
  // LF, CR LF or NUL. The count is of lines as the editor reads them: a NUL inside a row makes two
  // of it, and the markers of a conflict count as rows.
  const struct {
    const char* que;
    std::string antes, despues;
  } casos[] = {
      {"a count too high", "5\n111111\n222222\n", "2\n111111\n222222\n"},
      {"no number", "x\n111111\n", "1\n111111\n"},
      {"an empty file", "", "0\n"},
      {"CR LF kept", "9\r\n111111\r\n", "1\r\n111111\r\n"},
      {"bytes after 0x1A kept", "0\n111111\n\x1a" "tail", "1\n111111\n\x1a" "tail"},
      {"rows the editor reads otherwise, kept as they are", std::string("0\n12\0" "34\nabc\n", 12),
       std::string("3\n12\0" "34\nabc\n", 12)},
      {"a conflict left", "1\n<<<<<<< ours\n111111\n=======\n222222\n>>>>>>> theirs\n",
       "5\n<<<<<<< ours\n111111\n=======\n222222\n>>>>>>> theirs\n"},
      {"a count line ended by NUL, kept", std::string("9\0" "111111\n", 9), std::string("1\0" "111111\n", 9)},
      {"a count line of many digits ended by CR LF", "123456789\r\n111111\n", "1\r\n111111\n"},
      {"a count line that is the whole file gets an LF", "7", "0\n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("m.txt"), caso.antes);
    // Written to another file first, which must leave m.txt as it was; the second run, without -o,
    // then changes m.txt itself.
    ASSERT_EQ(mapa({"recount", "m.txt", "-o", "otro.txt"}, carpeta).estado, 0);
    EXPECT_EQ(leer(en("otro.txt")), caso.despues);
    EXPECT_EQ(leer(en("m.txt")), caso.antes);
    const Salida s = mapa({"recount", "m.txt"}, carpeta);
    EXPECT_EQ(s.estado, 0) << s.err;
    // Both ways of writing must give the same bytes.
    EXPECT_EQ(leer(en("m.txt")), caso.despues);
  }
}

TEST_F(Cambios, RowsPrintsWhatTheEditorReadsWhateverItHolds) {
  // A line longer than 1023 bytes is read in pieces, so 1030 sevens give a row of 1023 and one of
  // 7. A last row without a line end is not printed. A file whose first line is no count is
  // printed as it stands, its last line included.
  const struct {
    const char* que;
    std::string mapa, filas;
  } casos[] = {
      {"a map", "2\n111111\n222222\n", "111111\n222222\n"},
      {"CR LF", "1\r\n111111\r\n", "111111\n"},
      {"a NUL cuts a row", std::string("9\n12\0" "34\n", 8), "12\n34\n"},
      {"no last line end", "2\n111111\n222222", "111111\n"},
      {"a long line", "1\n" + std::string(1030, '7') + "\n", std::string(1023, '7') + "\n7777777\n"},
      {"an empty file", "", ""},
      {"no count line: no map, shown as it is", "Nivel\n111111\nfin", "Nivel\n111111\nfin"},
      {"a count never ended: no map", "12", "12"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("m.txt"), caso.mapa);
    const Salida s = mapa({"rows", "m.txt"}, carpeta);
    EXPECT_EQ(s.estado, 0);
    EXPECT_EQ(s.out, caso.filas);
  }
  // A file that cannot be opened is the one failure tested here; whatever an existing file holds
  // is printed with status 0.
  EXPECT_EQ(mapa({"rows", "falta.txt"}, carpeta).estado, 2);
}

// The README's line that makes the command git's diff.
std::string lineaDeDiffExterno() {
  // Returns the line without its indent of four blanks and without its line end. If the README
  // does not have it the result is empty, and the test that uses it stops there.
  const std::string readme = leer(QUINDREL_README);
  const std::size_t i = readme.find("    git config diff.quindrel.command ");
  return i == std::string::npos ? "" : readme.substr(i + 4, readme.find('\n', i) - i - 4);
}

// The README's lines are looked for in the manual page's source as whole lines, so a change to one
// text and not to the other fails here.
TEST(Cableado, TheReadmeAndTheManualPageGiveTheSameFourLines) {
  const std::vector<std::string> lineas = lineasDeGit();
  ASSERT_EQ(lineas.size(), 4u);
  const std::string pagina = leer(QUINDREL_PAGINA);
  for (std::string linea : lineas) {
    // The page writes a hyphen as "\-". After an insertion the hyphen has moved one place on, so a
    // step of 2 goes past both: "a-b" becomes "a\-b", and the search goes on at the b. Without it
    // the same hyphen would be found again for ever.
    for (std::size_t i = 0; (i = linea.find('-', i)) != std::string::npos; i += 2) linea.insert(i, "\\");
    EXPECT_NE(pagina.find("\n" + linea + "\n"), std::string::npos) << linea;
  }
}

// Rows 100007, 100014 and so on, no two alike, so that git can match an edit to one place only.
std::vector<std::string> filasNumeradas(int n) {
  std::vector<std::string> f;
  for (int i = 1; i <= n; ++i) {
    std::string fila = std::to_string(100000 + i * 7);
    f.push_back(fila.substr(fila.size() - 6));
  }
  return f;
}

TEST_F(Git, DisjointAndEqualEditsMergeCleanlyToBothEdits) {
  const std::vector<std::string> base = filasNumeradas(12);
  // Applies one edit to a fresh copy of the base, which leaves the base as it was for the next.
  const auto con = [&](auto cambiar) {
    std::vector<std::string> f = base;
    cambiar(f);
    return f;
  };
  const auto tras3 = [](std::vector<std::string>& f) { f.insert(f.begin() + 3, {"000000", "111111"}); };
  const auto alFinal = [](std::vector<std::string>& f) { f.push_back("222222"); };
  const auto quitar2 = [](std::vector<std::string>& f) { f.erase(f.begin() + 1); };
  const auto cambiar9 = [](std::vector<std::string>& f) { f[8] = "333333"; };
  const auto una = [](std::vector<std::string>& f) { f.insert(f.begin() + 2, "444444"); };
  const auto otra = [](std::vector<std::string>& f) { f.insert(f.begin() + 8, "555555"); };
  // Where ambas combines two edits, the one further down is applied first, as each edit counts its
  // place in the base. Adding the row at index 2 first would put the one meant for index 8 a row
  // too early.
  const struct {
    const char* que;
    std::vector<std::string> nuestra, suya, ambas;
  } casos[] = {
      {"rows added after row 3, rows appended", con(tras3), con(alFinal), con([&](auto& f) { alFinal(f), tras3(f); })},
      {"a row deleted, a later one changed", con(quitar2), con(cambiar9), con([&](auto& f) { cambiar9(f), quitar2(f); })},
      {"the same change on both sides", con(cambiar9), con(cambiar9), con(cambiar9)},
      {"one row added on each side", con(una), con(otra), con([&](auto& f) { otra(f), una(f); })},
  };
  int repo = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    // A repository of its own for each case, with the merge driver wired in.
    const std::string r = repositorio("r" + std::to_string(repo++), mapaDe(base), true);
    EXPECT_EQ(fusionar(r, "niveles/n.txt", mapaDe(caso.nuestra), mapaDe(caso.suya)), 0);
    EXPECT_EQ(leer(r + "/niveles/n.txt"), mapaDe(caso.ambas));
    // check passes only if the count line is right for the merged rows, which is what the driver
    // is there for.
    EXPECT_EQ(mapa({"check", "niveles/n.txt"}, r).estado, 0);
    // Nothing changed or untracked is left, so neither the merge nor the driver leaves files
    // behind.
    EXPECT_EQ(git({"status", "--porcelain"}, r).out, "");
  }
  // Without the driver git merges one row added on each side cleanly, and
  // wrongly: both sides wrote the same new count, taken once.
  const std::string r = repositorio("sin", mapaDe(base), false);
  // The base has 12 rows and each side writes 13. git sees the same change to the count line on
  // both sides and takes it once, over 14 rows.
  EXPECT_EQ(fusionar(r, "niveles/n.txt", mapaDe(con(una)), mapaDe(con(otra))), 0);
  const Salida revision = mapa({"check", "niveles/n.txt"}, r);
  EXPECT_EQ(revision.estado, 1);
  EXPECT_NE(revision.out.find("the count line says 13 rows; the editor reads 14"), std::string::npos) << revision.out;
}

TEST_F(Git, ChangesToTheSameRowsConflictAndRecountSettlesThem) {
  const std::vector<std::string> base = filasNumeradas(8);
  std::vector<std::string> nuestra = base, suya = base;
  // Row 5 is changed on both sides. Theirs also adds a row at the end, far enough away to merge by
  // itself.
  nuestra[4] = "000000";
  suya[4] = "999999";
  suya.push_back("111111");
  const std::string r = repositorio("r", mapaDe(base), true);
  EXPECT_NE(fusionar(r, "niveles/n.txt", mapaDe(nuestra), mapaDe(suya)), 0);
  // ls-files -u lists the paths that git holds as unmerged, so the driver's status reached git as
  // a conflict.
  EXPECT_EQ(git({"ls-files", "-u"}, r).out.empty(), false);
  const std::string dejado = leer(r + "/niveles/n.txt");
  // 9 is the four rows before the conflict, one of ours, the three after it and the row added by
  // theirs.
  EXPECT_EQ(dejado, "9\n" + sinCuenta(mapaDe({base[0], base[1], base[2], base[3], "<<<<<<< ours", "000000", "=======",
                                               "999999", ">>>>>>> theirs", base[5], base[6], base[7], "111111"})));
  const Salida revision = mapa({"check", "niveles/n.txt"}, r);
  EXPECT_EQ(revision.estado, 1);
  EXPECT_NE(revision.out.find("niveles/n.txt:6: error: an unresolved merge conflict marker"), std::string::npos);
  // Settled by hand in a text editor, both rows kept; the count is then wrong.
  std::string resuelto = dejado;
  // Only the marker lines go. Both versions of the row stay, which makes 10 rows under a count of
  // 9.
  for (const char* marca : {"<<<<<<< ours\n", "=======\n", ">>>>>>> theirs\n"}) {
    resuelto.erase(resuelto.find(marca), std::string(marca).size());
  }
  escribir(r + "/niveles/n.txt", resuelto);
  // check names the command that puts the count right, and the steps below follow that advice to
  // the merge's commit.
  EXPECT_NE(mapa({"check", "niveles/n.txt"}, r).out.find("quindrel-map recount"), std::string::npos);
  ASSERT_EQ(mapa({"recount", "niveles/n.txt"}, r).estado, 0);
  EXPECT_EQ(mapa({"check", "niveles/n.txt"}, r).estado, 0);
  EXPECT_EQ(git({"add", "niveles/n.txt"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "--no-edit"}, r).estado, 0);
}

// In each pair one repository has the driver and the other leaves the file to git's own merge, and
// both get the same edits.
TEST_F(Git, ProseUnderTheAttributeMergesAsGitsOwnMerge) {
  const std::string base = "uno\ndos\ntres\ncuatro\ncinco\nseis\n";
  const std::string nuestra = "uno\nDOS\ntres\ncuatro\ncinco\nseis\n";
  const std::string suya = "uno\ndos\ntres\ncuatro\ncinco\nSEIS\n";
  const std::string conflicto = "uno\ndos\ntres\ncuatro\nCINCO\nseis\n";
  const std::string r = repositorio("con", base, true);
  const std::string s = repositorio("sin", base, false);
  EXPECT_EQ(fusionar(r, "niveles/n.txt", nuestra, suya), 0);
  EXPECT_EQ(fusionar(s, "niveles/n.txt", nuestra, suya), 0);
  EXPECT_EQ(leer(r + "/niveles/n.txt"), leer(s + "/niveles/n.txt"));
  const std::string r2 = repositorio("con2", base, true);
  const std::string s2 = repositorio("sin2", base, false);
  EXPECT_NE(fusionar(r2, "niveles/n.txt", conflicto, suya + "x\n"), 0);
  EXPECT_NE(fusionar(s2, "niveles/n.txt", conflicto, suya + "x\n"), 0);
  // git names the sides HEAD and the branch; a driver is told no names.
  std::string propio = leer(s2 + "/niveles/n.txt");
  // Both texts replaced are 12 characters long: seven for the marker, a blank, and HEAD or suya,
  // the branch's name.
  propio.replace(propio.find("<<<<<<< HEAD"), 12, "<<<<<<< ours");
  propio.replace(propio.find(">>>>>>> suya"), 12, ">>>>>>> theirs");
  EXPECT_EQ(leer(r2 + "/niveles/n.txt"), propio);
  // One line each, changed on both sides: a conflict, every line kept.
  const std::string r3 = repositorio("con3", "uno\n", true);
  const std::string s3 = repositorio("sin3", "uno\n", false);
  EXPECT_NE(fusionar(r3, "niveles/n.txt", "dos\n", "tres\n"), 0);
  EXPECT_NE(fusionar(s3, "niveles/n.txt", "dos\n", "tres\n"), 0);
  // Written out in full, with no count line above the first marker.
  EXPECT_EQ(leer(r3 + "/niveles/n.txt"), "<<<<<<< ours\ndos\n=======\ntres\n>>>>>>> theirs\n");
}

TEST_F(Git, ACrissCrossHistoryMergesCleanlyWhereTheSidesKeepApart) {
  // Both sides change row 6 differently, each merge of the two settles it
  // the same way; later, ours adds a row at the top and theirs drops the
  // last. The two merge bases conflict, so git first merges them into a
  // base that holds markers.
  const std::vector<std::string> base = filasNumeradas(14);
  const std::string r = repositorio("r", mapaDe(base), true);
  std::vector<std::string> x = base, y = base, asentado = base;
  x[5] = "000000";
  y[5] = "999999";
  asentado[5] = "555555";
  // Writes the map and commits it with -a. After a merge that stopped on a conflict, this also
  // marks the file as settled and concludes the merge.
  const auto confirmar = [&](const std::vector<std::string>& filas, const char* mensaje) {
    escribir(r + "/niveles/n.txt", mapaDe(filas));
    EXPECT_EQ(git({"commit", "-q", "-am", mensaje}, r).estado, 0);
  };
  // The branch y leaves from the base before main gets its own change, so the two histories part
  // here.
  EXPECT_EQ(git({"checkout", "-q", "-b", "y"}, r).estado, 0);
  confirmar(y, "y");
  EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
  confirmar(x, "x");
  for (const char* rama : {"main", "y"}) {
    EXPECT_EQ(git({"checkout", "-q", rama}, r).estado, 0);
    // Each branch merges the other's first change and not the other's merge. When main has already
    // merged, its x commit is one step back, hence main~1. These crossed merges give the last one
    // two bases, and each of them has to conflict.
    EXPECT_NE(git({"merge", "-q", "--no-edit", std::string(rama) == "main" ? "y~0" : "main~1"}, r).estado, 0);
    confirmar(asentado, "settled");
  }
  std::vector<std::string> nuestra = asentado, suya = asentado;
  nuestra.insert(nuestra.begin(), "111111");
  suya.pop_back();
  // The loop ends on the branch y, so theirs is committed there before main is checked out.
  confirmar(suya, "theirs");
  EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
  confirmar(nuestra, "ours");
  const Salida fusion = git({"merge", "--no-edit", "y"}, r);
  EXPECT_EQ(fusion.estado, 0) << fusion.out << fusion.err;
  std::vector<std::string> ambas = nuestra;
  // Ours already has the row at the top; dropping the last one adds what theirs did.
  ambas.pop_back();
  EXPECT_EQ(leer(r + "/niveles/n.txt"), mapaDe(ambas));
  EXPECT_EQ(mapa({"check", "niveles/n.txt"}, r).estado, 0);
}

// The size comes from git's attribute here, not from the command line, so this tests that it
// travels through the driver.
TEST_F(Git, AnyConflictMarkerSizeGitPassesIsDrawn) {
  const std::vector<std::string> base = filasNumeradas(6);
  std::vector<std::string> nuestra = base, suya = base;
  nuestra[2] = "000000";
  suya[2] = "999999";
  for (const int tamano : {120, 3000}) {
    SCOPED_TRACE(tamano);
    const std::string r = repositorio("r" + std::to_string(tamano), mapaDe(base), true);
    // Added below the line that assigns the driver, which stays in force, as the two set different
    // attributes.
    escribir(r + "/.gitattributes", leer(r + "/.gitattributes") + "niveles/*.txt conflict-marker-size=" +
                                          std::to_string(tamano) + "\n");
    EXPECT_EQ(git({"commit", "-q", "-am", "markers"}, r).estado, 0);
    EXPECT_NE(fusionar(r, "niveles/n.txt", mapaDe(nuestra), mapaDe(suya)), 0);
    // The longest label is theirs, so 120 is drawn as asked and 3000 comes down to 1023 - 1 - 6,
    // which is 1016.
    const std::size_t dibujado = std::min<std::size_t>(tamano, 1023 - 1 - std::string("theirs").size());
    // The count is 6: two rows before the conflict, one of ours and three after.
    EXPECT_EQ(leer(r + "/niveles/n.txt"),
              "6\n" + sinCuenta(mapaDe({base[0], base[1], std::string(dibujado, '<') + " ours", "000000",
                                        std::string(dibujado, '='), "999999", std::string(dibujado, '>') + " theirs",
                                        base[3], base[4], base[5]})));
  }
}

TEST_F(Git, DiffThroughTheTextconvCountsTheEditorsRows) {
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
  // Both versions end without a line end, and git must say so: the text has to reach it unchanged,
  // its last line included.
  escribir(r + "/niveles/notas.txt", "Nivel dos\nsin cambio");
  const Salida notas = git({"diff", "-U0", "niveles/notas.txt"}, r);
  EXPECT_NE(notas.out.find("@@ -1,2 +1,2 @@\n-Nivel uno\n-sin cambios\n\\ No newline at end of file\n+Nivel dos\n+sin cambio\n"),
            std::string::npos)
      << notas.out;
}

}  // namespace

namespace {

// Where diff draws row `renglon`'s mark, for circuits of up to 9 rows.
std::array<int, 4> marcaDe(const Pixeles& p, int renglon) {
  // 12 + 4 + 192 + 4 is 212, the mark's first column when row numbers have one digit. A tenth row
  // would widen the margin and move it. The point is halfway down the row.
  const int xMarca = (1 * 8 + 4) + 4 + 192 + 4;
  const png_byte* q = &p.rgba[(static_cast<std::size_t>(renglon * 15 + 7) * p.ancho + static_cast<std::size_t>(xMarca)) * 4];
  return {q[0], q[1], q[2], q[3]};
}

// /dev/null, git's name for a side that is not there, is a circuit of no
// rows: an added map is all rows added, a deleted one all removed.
TEST_F(Git, AMissingSideIsAnEmptyCircuit) {
  escribir(en("n.txt"), mapaDe({"111111", "222222", "333333"}));
  Salida s = mapa({"diff", "/dev/null", "n.txt", "--picture", "anadido.png"}, carpeta);
  // The missing side is written 0,0, a span of no rows before the first.
  EXPECT_EQ(s.out, "--- /dev/null\n+++ n.txt\n@@ -0,0 +1,3 @@\n+111111\n+222222\n+333333\n");
  EXPECT_EQ(s.estado, 1) << s.err;
  s = mapa({"diff", "n.txt", "/dev/null", "--picture", "quitado.png"}, carpeta);
  EXPECT_EQ(s.out, "--- n.txt\n+++ /dev/null\n@@ -1,3 +0,0 @@\n-111111\n-222222\n-333333\n");
  EXPECT_EQ(s.estado, 1) << s.err;
  const Pixeles anadido = pixelesDe(en("anadido.png")), quitado = pixelesDe(en("quitado.png"));
  // One picture row for each map row, so the missing side adds none of its own.
  ASSERT_EQ(anadido.alto, 3u * 15u);
  ASSERT_EQ(quitado.alto, 3u * 15u);
  for (int r = 0; r < 3; ++r) {
    // Green for added rows and red for removed ones, the colours the two sides of one diff get.
    EXPECT_EQ(marcaDe(anadido, r), (std::array<int, 4>{64, 180, 70, 255})) << r;
    EXPECT_EQ(marcaDe(quitado, r), (std::array<int, 4>{220, 50, 47, 255})) << r;
  }
  s = mapa({"diff", "/dev/null", "/dev/null"}, carpeta);
  // Two missing sides have no difference, so neither output nor a message is expected.
  EXPECT_EQ(s.out + s.err, "");
  EXPECT_EQ(s.estado, 0);
}

// git calls an external diff with 7 arguments, 9 for a rename, 1 for an
// unmerged path; it stops at any status but 0.
TEST_F(Git, GitsExternalDiffShowsAddedDeletedAndRenamedMaps) {
  const std::string r = repositorio("r", mapaDe({"111111", "222222"}), true);
  // One new map and one with a row added. Both are staged, as the diffs below compare the index
  // with the last commit.
  escribir(r + "/niveles/nuevo.txt", mapaDe({"333333", "444444"}));
  escribir(r + "/niveles/n.txt", mapaDe({"111111", "222222", "555555"}));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  // git runs the command once for each path, in order of name, so this is the output of two runs,
  // one after the other.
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
  // Checked word for word before it is given to a shell below.
  ASSERT_EQ(linea, "git config diff.quindrel.command \"quindrel-map diff --git-external\"");
  // From here on the repository's configuration names the command, and the diff needs no
  // environment variable.
  EXPECT_EQ(correr({"sh", "-c", linea}, r).estado, 0);
  s = git({"diff", "--cached"}, r);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.out, esperado);
  EXPECT_EQ(git({"commit", "-q", "-m", "dos"}, r).estado, 0);
  // A deleted map, and its picture as diff draws it.
  EXPECT_EQ(git({"rm", "-q", "niveles/nuevo.txt"}, r).estado, 0);
  // -c replaces the configured command for this run alone, here with one that also writes a
  // picture outside the repository.
  s = git({"-c", "diff.quindrel.command=quindrel-map diff --git-external --picture " + en("quitado.png"), "diff",
           "--cached"},
          r);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_NE(s.out.find("--- a/niveles/nuevo.txt\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-333333\n-444444\n"),
            std::string::npos)
      << s.out;
  escribir(en("nuevo.txt"), mapaDe({"333333", "444444"}));
  ASSERT_EQ(mapa({"diff", "nuevo.txt", "/dev/null", "--picture", "directo.png"}, carpeta).estado, 1);
  // The picture drawn through git must have the same bytes as one drawn directly from the same
  // rows.
  EXPECT_EQ(leer(en("quitado.png")), leer(en("directo.png")));
  EXPECT_EQ(git({"commit", "-q", "-m", "tres"}, r).estado, 0);
  // A rename, with a row changed and without.
  EXPECT_EQ(git({"mv", "niveles/n.txt", "niveles/m.txt"}, r).estado, 0);
  // -M makes git pair the removed name with the added one and call the command once, as a rename.
  s = git({"diff", "--cached", "-M"}, r);
  EXPECT_EQ(s.estado, 0) << s.err;
  // At 100% no row differs, so the output ends with the two names and has no hunk.
  EXPECT_EQ(s.out, "diff --git a/niveles/n.txt b/niveles/m.txt\nsimilarity index 100%\nrename from niveles/n.txt\n"
                   "rename to niveles/m.txt\n");
  // What git does not give, refused; an unmerged path, told.
  s = mapa({"diff", "--git-external", "a", "b", "c"}, carpeta);
  EXPECT_EQ(s.err, "quindrel-map: --git-external: takes the 1, 7 or 9 arguments git gives an external diff, not 3\n");
  EXPECT_EQ(s.estado, 2);
  s = mapa({"diff", "--git-external", "niveles/n.txt"}, carpeta);
  // A single argument is the path of an unmerged file. Telling it is no failure, so the status is
  // 0 and git goes on.
  EXPECT_EQ(s.out, "* Unmerged path niveles/n.txt\n");
  EXPECT_EQ(s.estado, 0);
  // Without --git-external three names are too many for diff, and the command line is refused.
  EXPECT_EQ(mapa({"diff", "a", "b", "c"}, carpeta).estado, 2);
}

}  // namespace
