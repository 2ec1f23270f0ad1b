// Tiled itself judges the maps the command exports: its rasterizer draws
// them as render does, and the tileset's picture and the cells no tile
// stands for are written where and as Tiled reads them.
#include "orden.h"

#include "images/pixeles.h"

#include <algorithm>
#include <cstdio>

namespace {

class Export : public Carpeta {};

// The ten tile pictures in digit order in one strip, as an RGB PNG written
// here from the pictures' own pixels: nothing of the command's PNG writer or
// palette in it.
void escribirTiraIndependiente(const std::string& camino) {
  const int ancho = 10 * anchoBaldosa;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(ancho) * altoBaldosa * 3);
  for (int d = 0; d < 10; ++d) {
    const PixelesBaldosa& baldosa = pixelesDeDigito(static_cast<char>('0' + d));
    for (int y = 0; y < altoBaldosa; ++y)
      std::copy_n(&baldosa[static_cast<std::size_t>(y) * anchoBaldosa * 3], anchoBaldosa * 3,
                  &rgb[(static_cast<std::size_t>(y) * ancho + static_cast<std::size_t>(d) * anchoBaldosa) * 3]);
  }
  FILE* archivo = std::fopen(camino.c_str(), "wb");
  ASSERT_NE(archivo, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, archivo);
  png_set_IHDR(png, info, ancho, altoBaldosa, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < altoBaldosa; ++y) png_write_row(png, &rgb[static_cast<std::size_t>(y) * ancho * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  ASSERT_EQ(std::fclose(archivo), 0);
}

TEST_F(Export, ItsRasterizerDrawsTheExportedMapExactlyAsRenderDoes) {
  for (const Circuito& c : circuitos()) {
    SCOPED_TRACE(c.nombre);
    escribir(en("m.txt"), c.bytes);
    ASSERT_EQ(mapa({"render", en("m.txt"), "-o", en("nuestro.png")}).estado, 0);
    std::remove(en("quindrel-tiles.png").c_str());  // the strip below is not the export's own
    const Salida exportado = mapa({"export", en("m.txt"), "-o", en("m.tmx")});
    ASSERT_EQ(exportado.estado, 0) << exportado.err;
    escribirTiraIndependiente(en("quindrel-tiles.png"));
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

// The tileset's picture is written beside the map, or where asked; a
// second export finds its own picture there and keeps it.
TEST_F(Export, TheTilesetsPictureGoesBesideTheMapOrWhereItIsAskedFor) {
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
  // A name that is its ending alone says the kind all the same.
  const Salida soloFinal = mapa({"export", "../m.txt", "-o", ".tmj"}, en("mapas"));
  ASSERT_EQ(soloFinal.estado, 0) << soloFinal.err;
  EXPECT_EQ(leer(en("mapas/.tmj")), leer(en("mapas/b.tmj")));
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
TEST_F(Export, WhatIsNoTileExportsAsAnEmptyCellWithAWarning) {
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
