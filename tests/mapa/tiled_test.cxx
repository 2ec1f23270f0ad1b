// Tiled itself judges the maps the command exports and imports: its
// rasterizer draws them as render does, and what its own writer re-saves
// comes back as the same map file.
#include "orden.h"

#ifndef QUINDREL_EJEMPLOS
#error "QUINDREL_EJEMPLOS must name the example maps' folder"
#endif
#ifndef QUINDREL_FIXTURES
#error "QUINDREL_FIXTURES must name the Tiled fixtures' folder"
#endif

namespace {

struct Circuito {
  const char* nombre;
  std::string bytes;
};

// The non-empty example maps, and a random one that uses every digit.
std::vector<Circuito> circuitos() {
  return {{"primer-nivel", leer(QUINDREL_EJEMPLOS "/primer-nivel.txt")},
          {"nivel-largo", leer(QUINDREL_EJEMPLOS "/nivel-largo.txt")},
          {"azar", mapaAlAzar(300, 2026)}};
}

class Tiled : public Carpeta {};

TEST_F(Tiled, ItsRasterizerDrawsTheExportedMapExactlyAsRenderDoes) {
  for (const Circuito& c : circuitos()) {
    SCOPED_TRACE(c.nombre);
    escribir(en("m.txt"), c.bytes);
    ASSERT_EQ(mapa({"render", en("m.txt"), "-o", en("nuestro.png")}).estado, 0);
    const Salida exportado = mapa({"export", en("m.txt"), "-o", en("m.tmx")});
    ASSERT_EQ(exportado.estado, 0) << exportado.err;
    const Salida tiled = correr({"tmxrasterizer", en("m.tmx"), en("suyo.png")});
    ASSERT_EQ(tiled.estado, 0) << tiled.err;
    const Pixeles nuestro = pixelesDe(en("nuestro.png"));
    const Pixeles suyo = pixelesDe(en("suyo.png"));
    ASSERT_FALSE(nuestro.rgba.empty());
    EXPECT_EQ(nuestro.ancho, suyo.ancho);
    EXPECT_EQ(nuestro.alto, suyo.alto);
    EXPECT_TRUE(nuestro.rgba == suyo.rgba) << "the pictures differ";
  }
}

TEST_F(Tiled, EveryMapItsWriterReSavesImportsBackByteForByte) {
  for (const Circuito& c : circuitos()) {
    escribir(en("m.txt"), c.bytes);
    for (const char* nuestro : {"tmx", "tmj"}) {
      const std::string exportado = en(std::string("m.") + nuestro);
      ASSERT_EQ(mapa({"export", en("m.txt"), "-o", exportado}).estado, 0);
      for (const char* suyo : {"tmx", "json"}) {
        SCOPED_TRACE(std::string(c.nombre) + ": export to " + nuestro + ", re-saved by Tiled as " + suyo);
        const std::string resalvado = en(std::string("re-") + nuestro + "." + (suyo == std::string("tmx") ? "tmx" : "tmj"));
        const Salida tiled = correr({"tiled", "--export-map", suyo, exportado, resalvado});
        ASSERT_EQ(tiled.estado, 0) << tiled.err;
        ASSERT_NE(leer(resalvado), leer(exportado)) << "Tiled wrote the file anew";
        const Salida importado = mapa({"import", resalvado, "-o", en("vuelta.txt")});
        ASSERT_EQ(importado.estado, 0) << importado.err;
        EXPECT_EQ(importado.out + importado.err, "");
        EXPECT_EQ(leer(en("vuelta.txt")), c.bytes);
      }
    }
  }
}

// Maps whose data is base64 with zlib, gzip or zstd, or plain base64 with
// the tileset in a file of the other kind, tiles shuffled and the first gid
// 5: imported as they are, and once more after Tiled has re-saved them,
// which keeps each one's layer format.
TEST_F(Tiled, CompressedDataAndTilesetsOfTheirOwnImportAsTiledWritesThem) {
  fs::copy(QUINDREL_FIXTURES, carpeta, fs::copy_options::recursive);
  const std::string esperado = leer(QUINDREL_EJEMPLOS "/primer-nivel.txt");
  const struct {
    const char* archivo;
    const char* formato;
    const char* datos;
  } casos[] = {{"zlib.tmx", "tmx", "compression=\"zlib\""},
               {"gzip.tmx", "tmx", "compression=\"gzip\""},
               {"zstd.tmx", "tmx", "compression=\"zstd\""},
               {"tsj.tmx", "tmx", "source=\"barajado.tsj\""},
               {"tsx.tmj", "json", "\"source\":\"barajado.tsx\""}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.archivo);
    const Salida directo = mapa({"import", en(caso.archivo), "-o", en("directo.txt")});
    ASSERT_EQ(directo.estado, 0) << directo.err;
    EXPECT_EQ(leer(en("directo.txt")), esperado);
    const std::string resalvado = en(std::string("re-") + caso.archivo);
    const Salida tiled = correr({"tiled", "--export-map", caso.formato, en(caso.archivo), resalvado});
    ASSERT_EQ(tiled.estado, 0) << tiled.err;
    EXPECT_NE(leer(resalvado).find(caso.datos), std::string::npos) << leer(resalvado);
    const Salida importado = mapa({"import", resalvado, "-o", en("vuelta.txt")});
    ASSERT_EQ(importado.estado, 0) << importado.err;
    EXPECT_EQ(leer(en("vuelta.txt")), esperado);
  }
}

// The tileset's picture is written beside the map, or where asked; a
// second export finds its own picture there and keeps it.
TEST_F(Tiled, TheTilesetsPictureGoesBesideTheMapOrWhereItIsAskedFor) {
  escribir(en("m.txt"), leer(QUINDREL_EJEMPLOS "/primer-nivel.txt"));
  fs::create_directories(en("mapas"));
  fs::create_directories(en("dibujos"));
  ASSERT_EQ(mapa({"export", en("m.txt"), "-o", en("mapas/a.tmx")}).estado, 0);
  const Pixeles tira = pixelesDe(en("mapas/quindrel-tiles.png"));
  EXPECT_EQ(tira.ancho, 320u);
  EXPECT_EQ(tira.alto, 15u);
  ASSERT_EQ(mapa({"export", en("m.txt"), "-o", en("mapas/b.tmj")}).estado, 0);
  const Salida aparte = mapa({"export", "../m.txt", "-o", "c.tmx", "--tileset-image", "../dibujos/t.png"}, en("mapas"));
  ASSERT_EQ(aparte.estado, 0) << aparte.err;
  EXPECT_NE(leer(en("mapas/c.tmx")).find("source=\"../dibujos/t.png\""), std::string::npos);
  EXPECT_EQ(leer(en("dibujos/t.png")), leer(en("mapas/quindrel-tiles.png")));
  for (const char* exportado : {"mapas/a.tmx", "mapas/b.tmj", "mapas/c.tmx"}) {
    SCOPED_TRACE(exportado);
    const Salida tiled = correr({"tmxrasterizer", en(exportado), en("t.png")});
    ASSERT_EQ(tiled.estado, 0) << tiled.err;
    ASSERT_EQ(mapa({"render", en("m.txt"), "-o", en("r.png")}).estado, 0);
    EXPECT_TRUE(pixelesDe(en("t.png")).rgba == pixelesDe(en("r.png")).rgba);
  }
}

// What is no tile becomes an empty cell, told as render tells it; an
// import then names that cell.
TEST_F(Tiled, WhatIsNoTileExportsAsAnEmptyCellWithAWarning) {
  escribir(en("m.txt"), mapaDe({"1x3", "12345678"}));
  const Salida s = mapa({"export", en("m.txt"), "-o", en("m.tmx")});
  ASSERT_EQ(s.estado, 0) << s.err;
  const std::string m = en("m.txt");
  EXPECT_EQ(s.err, "quindrel-map: " + m + ":2: warning: row 1, column 2: 'x' is no tile digit; its cell is left empty\n"
                   "quindrel-map: " + m + ":3: warning: row 2 has 8 characters; those past the sixth are left out\n");
  EXPECT_NE(leer(en("m.tmx")).find("<data encoding=\"csv\">\n2,0,4,0,0,0,\n2,3,4,5,6,7\n</data>"), std::string::npos)
      << leer(en("m.tmx"));
  const Salida tiled = correr({"tmxrasterizer", en("m.tmx"), en("t.png")});
  EXPECT_EQ(tiled.estado, 0) << tiled.err;
  const Salida importado = mapa({"import", en("m.tmx"), "-o", en("vuelta.txt")});
  EXPECT_EQ(importado.estado, 2);
  EXPECT_EQ(importado.err, "quindrel-map: " + en("m.tmx") + ": layer 'circuito': the cell at row 1, column 2 is empty\n");
}

}  // namespace
