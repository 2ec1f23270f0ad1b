// render: each row of a circuit is the six tile pictures of its digits,
// drawn from the editor's own table.
#include "images/pixeles.h"
#include "orden.h"

#include <cstring>

namespace {

// The RGBA pixel at (x, y).
const png_byte* pixelEn(const Pixeles& p, png_uint_32 x, png_uint_32 y) { return &p.rgba[4 * (y * p.ancho + x)]; }

// Whether the 32 × 15 cell at column `c` of picture row `fila` is `baldosa`,
// opaque, each pixel `escala` × `escala`.
bool esBaldosa(const Pixeles& p, int fila, int c, const PixelesBaldosa& baldosa, int escala = 1) {
  for (int y = 0; y < altoBaldosa * escala; ++y) {
    for (int x = 0; x < anchoBaldosa * escala; ++x) {
      const png_byte* pixel = pixelEn(p, static_cast<png_uint_32>(c * anchoBaldosa * escala + x),
                                 static_cast<png_uint_32>(fila * altoBaldosa * escala + y));
      const unsigned char* rgb = &baldosa[3 * static_cast<std::size_t>((y / escala) * anchoBaldosa + x / escala)];
      if (pixel[0] != rgb[0] || pixel[1] != rgb[1] || pixel[2] != rgb[2] || pixel[3] != 255) return false;
    }
  }
  return true;
}

bool esTransparente(const Pixeles& p, int fila, int c) {
  for (int y = 0; y < altoBaldosa; ++y) {
    for (int x = 0; x < anchoBaldosa; ++x) {
      if (pixelEn(p, static_cast<png_uint_32>(c * anchoBaldosa + x), static_cast<png_uint_32>(fila * altoBaldosa + y))[3] != 0) {
        return false;
      }
    }
  }
  return true;
}

class Render : public Carpeta {};

TEST_F(Render, EachRowIsTheSixTilePicturesOfTheEditorsTableInAnIndexedPicture) {
  escribir(en("m.txt"), mapaDe({"012345", "678990"}));
  const Salida s = mapa({"render", en("m.txt"), "-o", en("m.png")});
  ASSERT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.out + s.err, "");
  const Pixeles p = pixelesDe(en("m.png"));
  ASSERT_EQ(p.ancho, 192u);
  ASSERT_EQ(p.alto, 30u);
  const std::string filas[] = {"012345", "678990"};
  for (int f = 0; f < 2; ++f) {
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(esBaldosa(p, f, c, pixelesDeDigito(filas[f][c]))) << "row " << f + 1 << " cell " << c + 1;
  }
  // An indexed-colour picture: colour type 3 in the header.
  const std::string bytes = leer(en("m.png"));
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(bytes[25], 3) << "palette colour type";
}

TEST_F(Render, WhatIsNoTileIsMarkedLeftOutOrLeftClearWithAWarningPerRow) {
  escribir(en("m.txt"), mapaDe({"1x3", "12345678", "12a4 6", "", "999999"}));
  const Salida s = mapa({"render", en("m.txt"), "-o", en("m.png")});
  ASSERT_EQ(s.estado, 0) << s.err;
  const std::string m = en("m.txt");
  EXPECT_EQ(s.err, "quindrel-map: " + m + ":2: warning: row 1, column 2: 'x' is no tile digit; drawn as the unknown cell\n"
                   "quindrel-map: " + m + ":3: warning: row 2 has 8 characters; those past the sixth are left out\n"
                   "quindrel-map: " + m + ":4: warning: row 3, column 3: 'a' is no tile digit; drawn as the unknown cell\n");
  EXPECT_EQ(s.out, "");
  // In Spanish the warning says so in Spanish too.
  const Salida e = mapa({"render", en("m.txt"), "-o", en("m.png")}, ".", porLang());
  EXPECT_EQ(lineasDe(e.err).front(),
            "quindrel-map: " + m + ":2: aviso: fila 1, columna 2: «x» no es una cifra de baldosa; se dibuja como la celda desconocida");
  const Pixeles p = pixelesDe(en("m.png"));
  ASSERT_EQ(p.alto, 75u);
  EXPECT_TRUE(esBaldosa(p, 0, 0, pixelesDeDigito('1')));
  EXPECT_TRUE(esBaldosa(p, 0, 1, idata_desconocida));
  EXPECT_TRUE(esBaldosa(p, 0, 2, pixelesDeDigito('3')));
  for (int c = 3; c < 6; ++c) EXPECT_TRUE(esTransparente(p, 0, c)) << "a short row leaves cell " << c + 1 << " clear";
  for (int c = 0; c < 6; ++c) EXPECT_TRUE(esBaldosa(p, 1, c, pixelesDeDigito(static_cast<char>('1' + c))));
  EXPECT_TRUE(esBaldosa(p, 2, 2, idata_desconocida));
  EXPECT_TRUE(esBaldosa(p, 2, 4, idata_desconocida)) << "the blank, unwarned as the row's second";
  for (int c = 0; c < 6; ++c) EXPECT_TRUE(esTransparente(p, 3, c)) << "an empty row is a clear strip";
  EXPECT_TRUE(esBaldosa(p, 4, 0, pixelesDeDigito('9')));
}

TEST_F(Render, TheUnknownCellLooksLikeNoTile) {
  for (char d = '0'; d <= '9'; ++d) {
    int iguales = 0;
    for (std::size_t i = 0; i < bytesBaldosa; i += 3) {
      iguales += idata_desconocida[i] == pixelesDeDigito(d)[i] && idata_desconocida[i + 1] == pixelesDeDigito(d)[i + 1] &&
                 idata_desconocida[i + 2] == pixelesDeDigito(d)[i + 2];
    }
    EXPECT_EQ(iguales, 0) << "the unknown cell shares a pixel's colour with tile " << d;
  }
}

TEST_F(Render, ScaleEnlargesEveryPixelAndRowsPicksAPartOfTheWhole) {
  escribir(en("m.txt"), mapaAlAzar(40, 7));
  ASSERT_EQ(mapa({"render", en("m.txt"), "-o", en("todo.png")}).estado, 0);
  ASSERT_EQ(mapa({"render", en("m.txt"), "-o", en("parte.png"), "--rows", "11:13", "--scale", "3"}).estado, 0);
  const Pixeles todo = pixelesDe(en("todo.png"));
  const Pixeles parte = pixelesDe(en("parte.png"));
  ASSERT_EQ(todo.alto, 600u);
  ASSERT_EQ(parte.ancho, 576u);
  ASSERT_EQ(parte.alto, 135u);
  for (png_uint_32 y = 0; y < parte.alto; ++y) {
    for (png_uint_32 x = 0; x < parte.ancho; ++x) {
      ASSERT_EQ(std::memcmp(pixelEn(parte, x, y), pixelEn(todo, x / 3, 150 + y / 3), 4), 0) << x << "," << y;
    }
  }
  ASSERT_EQ(mapa({"render", en("m.txt"), "-o", en("uno.png"), "--rows", "40:40"}).estado, 0);
  EXPECT_EQ(pixelesDe(en("uno.png")).alto, 15u);
}

// The bytes a run of the command reads from the file `leido`, as strace
// sees its read calls (the libraries the program loads, and what the
// sanitizers read of /proc, are no part of it).
std::size_t bytesLeidos(const std::vector<std::string>& argumentos, const std::string& carpeta,
                        const std::string& leido) {
  // The sanitizers' leak checker traces the program at its exit, which a
  // traced program cannot allow: it is left out.
  const char* opciones = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> todo = {"env", "ASAN_OPTIONS=" + std::string(opciones ? opciones : "") + ":detect_leaks=0",
                                   "strace", "-qq", "-e", "trace=read,pread64", "-e", "signal=none", "-P",
                                   carpeta + "/" + leido, "-o", carpeta + "/lecturas", QUINDREL_MAPA};
  todo.insert(todo.end(), argumentos.begin(), argumentos.end());
  EXPECT_EQ(correr(todo, carpeta).estado, 0);
  std::size_t total = 0;
  std::istringstream lineas(leer(carpeta + "/lecturas"));
  for (std::string l; std::getline(lineas, l);) {
    const std::size_t igual = l.rfind(" = ");
    if (igual != std::string::npos && l[igual + 3] != '-') total += std::stoul(l.substr(igual + 3));
  }
  return total;
}

TEST_F(Render, RowsAreReadOnceAndNoFurtherThanTheLastDrawn) {
  escribir(en("m.txt"), mapaAlAzar(300000, 5));  // 2.1 MB
  // The map is read in 64 KiB blocks, once: up to the block of the last
  // row drawn, and no further.
  EXPECT_LT(bytesLeidos({"render", "m.txt", "-o", "p.png", "--rows", "2:20"}, carpeta, "m.txt"), 200000u);
  const std::size_t entero = bytesLeidos({"render", "m.txt", "-o", "p.png", "--rows", "1:60000"}, carpeta, "m.txt");
  EXPECT_GT(entero, 60000u * 7);
  EXPECT_LT(entero, 60000u * 7 + 200000u);
  ASSERT_EQ(mapa({"render", "m.txt", "-o", "q.png", "--rows", "299999:300001"}, carpeta).err,
            "quindrel-map: m.txt: rows 299999:300001 are outside the circuit, which has 300000 rows\n");
  EXPECT_FALSE(fs::exists(en("q.png")));
}

// A long circuit seen whole: the strip render draws, cut by the test into
// columns of ceil(rows / N) rows, is the columns picture pixel for pixel,
// with a transparent gap of 8 tile pixels between columns and after the
// last column's last row; --fit takes the largest scale at which some
// number of columns fills the box, and the fewest columns at it.
TEST_F(Render, ColumnsAreTheStripCutAndSetSideBySide) {
  escribir(en("largo.txt"), mapaAlAzar(241, 5));
  const struct {
    std::vector<std::string> opciones;
    std::vector<std::string> tira;  // how the strip of the same rows is drawn
    png_uint_32 columnas, escala, filas;
  } casos[] = {
      {{"--columns", "4"}, {}, 4, 1, 241},
      {{"--columns", "3", "--scale", "2"}, {"--scale", "2"}, 3, 2, 241},
      {{"--rows", "10:50", "--columns", "2"}, {"--rows", "10:50"}, 2, 1, 41},
      {{"--fit", "1200x800"}, {}, 5, 1, 241},
      {{"--fit", "192x3615"}, {}, 1, 1, 241},
      {{"--fit", "4000x3000"}, {"--scale", "4"}, 5, 4, 241},
      {{"--columns", "1000"}, {}, 241, 1, 241},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.opciones.front() + " " + caso.opciones[1]);
    std::vector<std::string> columnas = {"render", "largo.txt", "-o", "columnas.png"}, tira = {"render", "largo.txt", "-o", "tira.png"};
    columnas.insert(columnas.end(), caso.opciones.begin(), caso.opciones.end());
    tira.insert(tira.end(), caso.tira.begin(), caso.tira.end());
    ASSERT_EQ(mapa(columnas, carpeta).estado, 0);
    ASSERT_EQ(mapa(tira, carpeta).estado, 0);
    const Pixeles c = pixelesDe(en("columnas.png")), t = pixelesDe(en("tira.png"));
    const png_uint_32 porColumna = (caso.filas + caso.columnas - 1) / caso.columnas;
    const png_uint_32 alto = altoBaldosa * caso.escala, ancho = t.ancho, hueco = 8 * caso.escala;
    ASSERT_EQ(t.alto, caso.filas * alto);
    ASSERT_EQ(c.ancho, caso.columnas * ancho + (caso.columnas - 1) * hueco);
    ASSERT_EQ(c.alto, porColumna * alto);
    std::size_t distintos = 0;
    for (png_uint_32 y = 0; y < c.alto; ++y) {
      for (png_uint_32 x = 0; x < c.ancho; ++x) {
        const png_uint_32 columna = x / (ancho + hueco), dentro = x % (ancho + hueco);
        const png_uint_32 fila = columna * porColumna + y / alto;
        const png_byte transparente[4] = {0, 0, 0, 0};
        const png_byte* esperado = dentro >= ancho || fila >= caso.filas
                                       ? transparente
                                       : pixelEn(t, dentro, fila * alto + y % alto);
        const png_byte* hallado = pixelEn(c, x, y);
        if (esperado[3] == 0 ? hallado[3] != 0 : std::memcmp(esperado, hallado, 4) != 0) ++distintos;
      }
    }
    EXPECT_EQ(distintos, 0u);
  }
}

// Numbers stand left of each row in the columns picture, and a box too
// small for the circuit at scale 1 is refused with what to do.
TEST_F(Render, NumbersAndABoxTooSmall) {
  escribir(en("largo.txt"), mapaAlAzar(30, 7));
  ASSERT_EQ(mapa({"render", "largo.txt", "-o", "n.png", "--columns", "3", "--numbers"}, carpeta).estado, 0);
  ASSERT_EQ(mapa({"render", "largo.txt", "-o", "s.png", "--columns", "3"}, carpeta).estado, 0);
  const Pixeles con = pixelesDe(en("n.png")), sin = pixelesDe(en("s.png"));
  // Two digits of 3 pixels, a pixel after each, and 2 more: 10 pixels a column.
  EXPECT_EQ(con.ancho, sin.ancho + 3 * 10);
  EXPECT_EQ(con.alto, sin.alto);
  // Row 1's "1" (its middle column lit on every one of its 5 rows) in the
  // first column's number room, tile row 0, pixel rows 5 to 9.
  std::size_t tinta = 0;
  for (png_uint_32 y = 5; y < 10; ++y)
    for (png_uint_32 x = 0; x < 10; ++x) tinta += pixelEn(con, x, y)[3] != 0;
  EXPECT_GE(tinta, 5u);
  const Salida pequena = mapa({"render", "largo.txt", "-o", "p.png", "--fit", "100x100"}, carpeta);
  EXPECT_EQ(pequena.estado, 2);
  EXPECT_EQ(pequena.err, "quindrel-map: largo.txt: does not fit in 100x100 pixels at any scale and number of columns; "
                         "give a larger box\n");
  EXPECT_FALSE(fs::exists(en("p.png")));
  const Salida ambas = mapa({"render", "largo.txt", "-o", "p.png", "--fit", "800x600", "--scale", "2"}, carpeta);
  EXPECT_EQ(ambas.estado, 2);
  EXPECT_NE(ambas.err.find("--fit: chooses the columns and the scale itself"), std::string::npos) << ambas.err;
}

}  // namespace
