// Tiled itself judges the maps the command exports and imports: its
// rasterizer draws them as render does, and what its own writer re-saves
// comes back as the same map file.
#include "orden.h"

#include "images/pixeles.h"

#include <zstd.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <regex>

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

// The tileset's tile count, columns and picture size as a TMX or TMJ file
// states them, "?" for one it does not state.
std::vector<std::string> geometriaDelConjunto(const std::string& texto) {
  const bool json = texto.find("<map") == std::string::npos;
  const char* patrones[] = {
      json ? R"x("tilecount"\s*:\s*(\d+))x" : R"x(<tileset[^>]*\stilecount="(\d+)")x",
      json ? R"x("columns"\s*:\s*(\d+))x" : R"x(<tileset[^>]*\scolumns="(\d+)")x",
      json ? R"x("imagewidth"\s*:\s*(\d+))x" : R"x(<image[^>]*\swidth="(\d+)")x",
      json ? R"x("imageheight"\s*:\s*(\d+))x" : R"x(<image[^>]*\sheight="(\d+)")x"};
  std::vector<std::string> valores;
  for (const char* patron : patrones) {
    std::smatch hallado;
    valores.push_back(std::regex_search(texto, hallado, std::regex(patron)) ? hallado[1].str() : "?");
  }
  return valores;
}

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

TEST_F(Tiled, ItsRasterizerDrawsTheExportedMapExactlyAsRenderDoes) {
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
        // Tiled counts the tiles and columns from the picture itself.
        EXPECT_EQ(geometriaDelConjunto(leer(exportado)), geometriaDelConjunto(leer(resalvado)));
        EXPECT_EQ(geometriaDelConjunto(leer(resalvado)), (std::vector<std::string>{"10", "10", "320", "15"}));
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

// Two tilesets, the game's at first gid 1 and a shuffled one at 11, cells
// from both: each gid belongs to the last tileset that begins at or below
// it, as Tiled reads it, before and after Tiled re-saves the map.
TEST_F(Tiled, EachCellIsReadFromTheLastTilesetThatBeginsAtOrBelowIt) {
  fs::copy(QUINDREL_FIXTURES, carpeta, fs::copy_options::recursive);
  const std::string esperado = "2\n012074\n369345\n";
  const Salida directo = mapa({"import", en("dos-conjuntos.tmx"), "-o", en("directo.txt")});
  ASSERT_EQ(directo.estado, 0) << directo.err;
  EXPECT_EQ(leer(en("directo.txt")), esperado);
  for (const char* formato : {"tmx", "json"}) {
    SCOPED_TRACE(formato);
    const std::string resalvado = en(std::string("re-dos.") + (formato == std::string("tmx") ? "tmx" : "tmj"));
    const Salida tiled = correr({"tiled", "--export-map", formato, en("dos-conjuntos.tmx"), resalvado});
    ASSERT_EQ(tiled.estado, 0) << tiled.err;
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

std::string cambiado(std::string texto, const std::string& de, const std::string& a) {
  const std::size_t donde = texto.find(de);
  EXPECT_NE(donde, std::string::npos) << de;
  return donde == std::string::npos ? texto : texto.replace(donde, de.size(), a);
}

// Spellings Tiled's own reader takes, and one it refuses: the import takes
// and refuses the same, and what it takes reads as Tiled reads it.
TEST_F(Tiled, ItsReaderAndTheImportTakeTheSameSpellings) {
  escribir(en("m.txt"), leer(QUINDREL_EJEMPLOS "/primer-nivel.txt"));
  ASSERT_EQ(mapa({"export", "m.txt", "-o", "m.tmx"}, carpeta).estado, 0);
  ASSERT_EQ(mapa({"export", "m.txt", "-o", "m.tmj"}, carpeta).estado, 0);
  const std::string tmx = leer(en("m.tmx")), tmj = leer(en("m.tmj"));
  const std::string datos = "<data encoding=\"csv\">\n";
  // An image collection whose tile of digit 9 has id 15 (ids 9 to 14 were
  // deleted), beyond its tilecount.
  std::string coleccion = "<tileset firstgid=\"1\" name=\"col\" tilewidth=\"32\" tileheight=\"15\" tilecount=\"10\" columns=\"0\">\n"
                          "  <grid orientation=\"orthogonal\" width=\"1\" height=\"1\"/>\n";
  for (int d = 0; d < 10; ++d) {
    coleccion += "  <tile id=\"" + std::to_string(d == 9 ? 15 : d) + "\"><properties><property name=\"digito\" type=\"int\" value=\"" +
                 std::to_string(d) + "\"/></properties><image width=\"32\" height=\"15\" source=\"quindrel-tiles.png\"/></tile>\n";
  }
  coleccion += " </tileset>";
  const std::size_t desde = tmx.find("<tileset"), hasta = tmx.find("</tileset>") + 10;
  std::string conColeccion = tmx.substr(0, desde) + coleccion + tmx.substr(hasta);
  for (std::size_t i = conColeccion.find(datos); (i = conColeccion.find("10", i)) != std::string::npos;) conColeccion.replace(i, 2, "16");
  // The same collection in JSON, in the map and in a TSJ file of its own.
  std::string tiles;
  for (int d = 0; d < 10; ++d) {
    tiles += std::string(d ? "," : "") + "{\"id\": " + std::to_string(d == 9 ? 15 : d) +
             ", \"image\": \"quindrel-tiles.png\", \"imagewidth\": 32, \"imageheight\": 15, \"properties\": "
             "[{\"name\": \"digito\", \"type\": \"int\", \"value\": " + std::to_string(d) + "}]}";
  }
  const std::string coleccionJson = "\"name\": \"col\", \"tilewidth\": 32, \"tileheight\": 15, \"tilecount\": 10, "
                                    "\"columns\": 0, \"margin\": 0, \"spacing\": 0, \"grid\": {\"orientation\": "
                                    "\"orthogonal\", \"width\": 1, \"height\": 1}, \"tiles\": [" + tiles + "]";
  const std::size_t desdeJ = tmj.find("\"tilesets\": [") + 14, hastaJ = tmj.find("\n ],\n \"tilewidth\"");
  std::string coleccionTmj = tmj.substr(0, desdeJ) + "{\"firstgid\": 1, " + coleccionJson + "}" + tmj.substr(hastaJ);
  const std::size_t celdasJ = coleccionTmj.find("\"data\": [");
  for (std::size_t i = celdasJ; (i = coleccionTmj.find("10", i)) < coleccionTmj.find("]", celdasJ);) coleccionTmj.replace(i, 2, "16");
  escribir(en("col.tsj"), "{\"type\": \"tileset\", \"version\": \"1.8\", \"tiledversion\": \"1.8.2\", " + coleccionJson + "}\n");
  const std::string conTsj = coleccionTmj.substr(0, desdeJ) + "{\"firstgid\": 1, \"source\": \"col.tsj\"}" +
                             coleccionTmj.substr(coleccionTmj.find("\n ],\n \"tilewidth\""));
  const struct {
    const char* que;
    const char* archivo;
    std::string bytes;
    bool tomado;
  } casos[] = {
      {"a byte-order mark", "bom.tmx", "\xEF\xBB\xBF" + tmx, true},
      {"a byte-order mark in JSON", "bom.tmj", "\xEF\xBB\xBF" + tmj, true},
      {"2.0 for a tile number", "real.tmj", cambiado(tmj, "[\n2,", "[\n2.0,"), true},
      {"6.0 for a width", "ancho.tmj", cambiado(tmj, "\"width\": 6", "\"width\": 6.0"), true},
      {"a no-break space in CSV", "nbsp.tmx", cambiado(tmx, datos + "2,", datos + "2\xC2\xA0,"), true},
      {"an image collection with gaps", "coleccion.tmx", conColeccion, true},
      {"an image collection with gaps in JSON", "coleccion.tmj", coleccionTmj, true},
      {"an image collection with gaps in a TSJ", "coleccion-tsj.tmj", conTsj, true},
      {"CSV without commas", "comas.tmx", cambiado(tmx, datos + "2,2,", datos + "2 2,"), false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en(caso.archivo), caso.bytes);
    const Salida tiled = correr({"tiled", "--export-map", "tmx", caso.archivo, "re.tmx"}, carpeta);
    const Salida nuestro = mapa({"import", caso.archivo, "-o", "nuestro.txt"}, carpeta);
    EXPECT_EQ(tiled.estado == 0, caso.tomado) << tiled.err;
    EXPECT_EQ(nuestro.estado == 0, caso.tomado) << nuestro.err;
    // Under a Spanish locale for everything, numbers included (LC_ALL), the
    // map reads the same: no reading depends on a decimal comma.
    Idioma todoEnEspanol = porLang();
    todoEnEspanol.push_back("LC_ALL=es_ES.UTF-8");
    const Salida espanol = mapa({"import", caso.archivo, "-o", "espanol.txt"}, carpeta, todoEnEspanol);
    EXPECT_EQ(espanol.estado, nuestro.estado) << espanol.err;
    if (!caso.tomado) continue;
    EXPECT_EQ(leer(en("espanol.txt")), leer(en("m.txt")));
    const Salida suyo = mapa({"import", "re.tmx", "-o", "suyo.txt"}, carpeta);
    EXPECT_EQ(suyo.estado, 0) << suyo.err;
    EXPECT_EQ(leer(en("nuestro.txt")), leer(en("m.txt")));
    EXPECT_EQ(leer(en("suyo.txt")), leer(en("m.txt")));
  }
}

// Gids on both sides of 1024, where the import's table of small gids ends,
// are each the tile their tileset gives them.
TEST_F(Tiled, GidsWhereTheTableOfSmallGidsEndsAreTheirTiles) {
  escribir(en("m.txt"), mapaDe({"012345", "678901", "899999"}));
  ASSERT_EQ(mapa({"export", "m.txt", "-o", "m.tmx"}, carpeta).estado, 0);
  std::string tmx = cambiado(leer(en("m.tmx")), "firstgid=\"1\"", "firstgid=\"1015\"");
  const std::size_t desde = tmx.find("<data encoding=\"csv\">\n") + 22, hasta = tmx.find("</data>");
  std::string celdas, numero;
  for (const char c : tmx.substr(desde, hasta - desde) + ",") {
    if (c >= '0' && c <= '9') {
      numero += c;
    } else {
      if (!numero.empty()) celdas += std::to_string(std::stoi(numero) + 1014);
      numero.clear();
      celdas += c;
    }
  }
  celdas.pop_back();
  escribir(en("altos.tmx"), tmx.replace(desde, hasta - desde, celdas));
  ASSERT_NE(celdas.find("1024"), std::string::npos) << celdas;
  const Salida s = mapa({"import", "altos.tmx", "-o", "vuelta.txt"}, carpeta);
  ASSERT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(leer(en("vuelta.txt")), leer(en("m.txt")));
}

// A tileset named many times is read once, and the Tiled files of a run
// are bounded together.
TEST_F(Tiled, ATilesetNamedManyTimesIsReadOnceAndAllWithinOneBound) {
  escribir(en("m.txt"), leer(QUINDREL_EJEMPLOS "/primer-nivel.txt"));
  ASSERT_EQ(mapa({"export", "m.txt", "-o", "m.tmx"}, carpeta).estado, 0);
  const std::string tmx = leer(en("m.tmx"));
  const std::size_t desde = tmx.find(" <tileset"), hasta = tmx.find("</tileset>\n") + 11;
  std::string conjunto = "<?xml version=\"1.0\"?>\n" + cambiado(tmx.substr(desde, hasta - desde), "firstgid=\"1\" ", "");
  // 2 MiB of blanks after the tileset, named 100 times: 200 MiB if each
  // name were read again.
  escribir(en("q.tsx"), conjunto + std::string(2 << 20, ' '));
  std::string referencias;
  for (int i = 0; i < 100; ++i) referencias += " <tileset firstgid=\"" + std::to_string(1 + i * 10) + "\" source=\"q.tsx\"/>\n";
  // The last tileset, at first gid 991, has every cell: gid 2 becomes 992.
  std::string muchos = tmx.substr(0, desde) + referencias + tmx.substr(hasta);
  const std::size_t capa = muchos.find("<data encoding=\"csv\">\n");
  std::string celdas = muchos.substr(capa, muchos.find("</data>") - capa);
  std::string nuevas;
  for (std::size_t i = 0; i < celdas.size();) {
    if (celdas[i] >= '0' && celdas[i] <= '9' && celdas[i - 1] != '"') {
      std::size_t fin = i;
      while (celdas[fin] >= '0' && celdas[fin] <= '9') ++fin;
      nuevas += std::to_string(std::stoi(celdas.substr(i, fin - i)) + 990);
      i = fin;
    } else {
      nuevas += celdas[i++];
    }
  }
  escribir(en("muchos.tmx"), muchos.replace(capa, celdas.size(), nuevas));
  const Salida s = mapa({"import", "muchos.tmx", "-o", "vuelta.txt"}, carpeta);
  ASSERT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(leer(en("vuelta.txt")), leer(en("m.txt")));
  // Two tilesets of 70 MiB each: together beyond the bound on one.
  escribir(en("a.tsx"), conjunto + std::string(70 << 20, ' '));
  escribir(en("b.tsx"), conjunto + std::string(70 << 20, ' '));
  escribir(en("dos.tmx"), tmx.substr(0, desde) + " <tileset firstgid=\"1\" source=\"a.tsx\"/>\n <tileset firstgid=\"11\" source=\"b.tsx\"/>\n" +
                              tmx.substr(hasta));
  const Salida dos = mapa({"import", "dos.tmx", "-o", "dos.txt"}, carpeta);
  EXPECT_EQ(dos.estado, 2);
  EXPECT_EQ(dos.err, "quindrel-map: b.tsx: with the Tiled files read before it, more than 128 MiB, the most this command "
                     "reads in one run\n");
  EXPECT_FALSE(fs::exists(en("dos.txt")));
  // The map itself counts: a map of 70 MiB naming one of them.
  escribir(en("grande.tmx"), tmx.substr(0, desde) + " <tileset firstgid=\"1\" source=\"a.tsx\"/>\n" + tmx.substr(hasta) +
                                 std::string(70 << 20, ' '));
  const Salida grande = mapa({"import", "grande.tmx", "-o", "grande.txt"}, carpeta);
  EXPECT_EQ(grande.estado, 2);
  EXPECT_EQ(grande.err, "quindrel-map: a.tsx: with the Tiled files read before it, more than 128 MiB, the most this "
                        "command reads in one run\n");
  EXPECT_FALSE(fs::exists(en("grande.txt")));
}

// zstd with a window of 2^`ventana` bytes; with `tamano`, the frame says
// its size, as Tiled's one-shot compression does.
std::string zstd(const std::string& bytes, int ventana, bool tamano) {
  ZSTD_CCtx* contexto = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(contexto, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(contexto, ZSTD_c_windowLog, ventana);
  if (tamano) ZSTD_CCtx_setPledgedSrcSize(contexto, bytes.size());
  std::string salida(ZSTD_compressBound(bytes.size()), '\0');
  ZSTD_inBuffer entrada{bytes.data(), bytes.size(), 0};
  ZSTD_outBuffer hecho{salida.data(), salida.size(), 0};
  // Given in pieces, the size is not known when the frame starts.
  while (!tamano && entrada.pos < entrada.size) ZSTD_compressStream2(contexto, &hecho, &entrada, ZSTD_e_continue);
  while (ZSTD_compressStream2(contexto, &hecho, &entrada, ZSTD_e_end) != 0) {
  }
  ZSTD_freeCCtx(contexto);
  salida.resize(hecho.pos);
  return salida;
}

// Tiled's highest zstd levels give a long map a window beyond 32 MiB; a
// window beyond what the cells need, on a frame that does not say its size,
// is refused with what it asks.
TEST_F(Tiled, ZstdWindowsAsLargeAsTheCellsNeed) {
  const struct {
    const char* que;
    std::size_t filas;
    int ventana;
    bool tamano;
    std::string error;
  } casos[] = {
      {"64 MiB for 1,400,000 rows", 1400000, 26, true, ""},
      {"128 MiB for 1,000 rows", 1000, 27, false,
       "quindrel-map: x.tmx: layer 'circuito': its zstd data asks for a window larger than the 32 KiB its cells can "
       "need\n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    std::string celdas, filas;
    for (std::size_t k = 0; k < caso.filas; ++k) {
      for (int c = 0; c < 6; ++c) celdas += std::string(1, static_cast<char>(1 + (k + c) % 10)) + std::string(3, '\0');
      for (int c = 0; c < 6; ++c) filas += static_cast<char>('0' + (k + c) % 10);
      filas += '\n';
    }
    const std::string alto = std::to_string(caso.filas);
    std::string conjunto = " <tileset firstgid=\"1\" name=\"q\" tilewidth=\"32\" tileheight=\"15\" tilecount=\"10\" "
                           "columns=\"10\">\n  <image source=\"q.png\" width=\"320\" height=\"15\"/>\n";
    for (int d = 0; d < 10; ++d) {
      conjunto += "  <tile id=\"" + std::to_string(d) + "\"><properties><property name=\"digito\" type=\"int\" value=\"" +
                  std::to_string(d) + "\"/></properties></tile>\n";
    }
    conjunto += " </tileset>\n";
    escribir(en("x.tmx"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" "
                          "width=\"6\" height=\"" + alto + "\" tilewidth=\"32\" tileheight=\"15\" infinite=\"0\">\n"
                          + conjunto + " <layer id=\"1\" name=\"circuito\" width=\"6\" height=\"" + alto + "\">\n"
                          "  <data encoding=\"base64\" compression=\"zstd\">" +
                              base64(zstd(celdas, caso.ventana, caso.tamano)) + "</data>\n </layer>\n</map>\n");
    const Salida s = mapa({"import", "x.tmx", "-o", "x.txt"}, carpeta);
    EXPECT_EQ(s.err, caso.error);
    if (caso.error.empty()) {
      EXPECT_EQ(s.estado, 0);
      EXPECT_TRUE(leer(en("x.txt")) == alto + "\n" + filas) << "the map read back differs";
    }
  }
}

// `tiled enable` and `disable`, as a user runs them: the link into Tiled's
// extensions folder, and Tiled's own list of formats, before and after.
TEST_F(Tiled, EnableLinksTheExtensionIntoTiledAndDisableTakesItAway) {
  const Idioma usuario = {"XDG_CONFIG_HOME=" + en("config"), "HOME=" + en("casa"), "XDG_RUNTIME_DIR=" + carpeta};
  const std::string enlace = en("config/tiled/extensions/quindrel-map");
  const auto formatos = [&] { return correr({"tiled", "--export-formats"}, carpeta, usuario).out; };
  EXPECT_EQ(formatos().find("quindrel-circuito"), std::string::npos);
  Salida s = mapa({"tiled", "enable"}, carpeta, usuario);
  ASSERT_EQ(s.estado, 0) << s.err;
  const fs::path extension = fs::canonical(fs::path(QUINDREL_MAPA).parent_path() / "../share/quindrel-map-generator/tiled");
  EXPECT_EQ(fs::read_symlink(enlace), extension);
  EXPECT_EQ(s.out, "The Tiled extension is enabled: " + enlace + " leads to " + extension.string() +
                       ". Tiled opens and saves circuits (*.txt) once it starts again.\n");
  EXPECT_NE(formatos().find("quindrel-circuito"), std::string::npos);
  s = mapa({"tiled", "enable"}, carpeta, usuario);
  EXPECT_EQ(s.estado, 0);
  EXPECT_EQ(s.out, "The Tiled extension is already enabled: " + enlace + " leads to " + extension.string() + ".\n");
  s = mapa({"tiled", "disable"}, carpeta, usuario);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.out, "The Tiled extension is disabled: " + enlace + " is gone.\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(enlace)));
  EXPECT_EQ(formatos().find("quindrel-circuito"), std::string::npos);
  s = mapa({"tiled", "disable"}, carpeta, usuario);
  EXPECT_EQ(s.estado, 0);
  EXPECT_EQ(s.out, "The Tiled extension was not enabled: there is no " + enlace + ".\n");
  // Without XDG_CONFIG_HOME, or with one that is no absolute path (which the
  // XDG rules ignore), the folder is under HOME.
  for (const std::string& configuracion : {std::string("XDG_CONFIG_HOME="), std::string("XDG_CONFIG_HOME=relativa")}) {
    s = mapa({"tiled", "enable"}, carpeta, {configuracion, "HOME=" + en("casa")});
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(fs::read_symlink(en("casa/.config/tiled/extensions/quindrel-map")), extension) << configuracion;
    EXPECT_EQ(mapa({"tiled", "disable"}, carpeta, {configuracion, "HOME=" + en("casa")}).estado, 0);
  }
}

// What is at the link's name and is not such a link is never touched; an
// older install's link gives way to this one's.
TEST_F(Tiled, EnableAndDisableTouchNothingButTheirOwnLink) {
  const Idioma usuario = {"XDG_CONFIG_HOME=" + en("config")};
  const std::string enlace = en("config/tiled/extensions/quindrel-map");
  fs::create_directories(en("config/tiled/extensions"));
  const struct {
    const char* caso;
    std::function<void()> hacer;
  } ajenos[] = {
      {"a folder", [&] { fs::create_directory(enlace); }},
      {"a file", [&] { escribir(enlace, "mio\n"); }},
      {"a link elsewhere", [&] { fs::create_directory_symlink(en("otra"), enlace); }},
  };
  for (const auto& ajeno : ajenos) {
    SCOPED_TRACE(ajeno.caso);
    ajeno.hacer();
    Salida s = mapa({"tiled", "enable"}, carpeta, usuario);
    EXPECT_EQ(s.estado, 2);
    EXPECT_EQ(s.err, "quindrel-map: " + enlace +
                         ": is there already and is not this extension's link; move it away, then enable again\n");
    s = mapa({"tiled", "disable"}, carpeta, usuario);
    EXPECT_EQ(s.estado, 2);
    EXPECT_EQ(s.err, "quindrel-map: " + enlace + ": is not this extension's link; it is left as it is\n");
    EXPECT_TRUE(fs::exists(fs::symlink_status(enlace)));
    fs::remove_all(enlace);
  }
  fs::create_directory_symlink("/opt/viejo/share/quindrel-map-generator/tiled", enlace);
  EXPECT_EQ(mapa({"tiled", "enable"}, carpeta, usuario).estado, 0);
  EXPECT_TRUE(fs::exists(fs::path(enlace) / "circuito.js"));
  fs::remove(enlace);
  fs::create_directory_symlink("/opt/viejo/share/quindrel-map-generator/tiled", enlace);
  EXPECT_EQ(mapa({"tiled", "disable"}, carpeta, usuario).estado, 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(enlace)));
}

TEST_F(Tiled, ItsActionsAreRefusedWhenMisused) {
  escribir(en("c.txt"), mapaDe({"123456"}));
  const struct {
    std::vector<std::string> argumentos;
    Idioma entorno;
    std::string error;
  } casos[] = {
      {{"tiled"}, {}, "quindrel-map: tiled: needs an action: enable, disable, name, open or save; see quindrel-map tiled --help\n"},
      {{"tiled", "borrar"}, {},
       "quindrel-map: borrar: not an action of tiled; the actions are enable, disable, name, open and save\n"},
      {{"tiled", "enable", "c.txt"}, {}, "quindrel-map: c.txt: unexpected argument for tiled enable\n"},
      {{"tiled", "open", "c.txt"}, {}, "quindrel-map: tiled: needs -o and the file to write; see quindrel-map tiled --help\n"},
      {{"tiled", "save"}, {}, "quindrel-map: tiled: needs a TMX map to read; see quindrel-map tiled --help\n"},
      {{"tiled", "open", "c.txt", "-o", "c.txt"}, {}, ""},
      {{"tiled", "enable"}, {"XDG_CONFIG_HOME=", "HOME="},
       "quindrel-map: HOME: is not set, and Tiled's extensions folder is found from it\n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(::testing::PrintToString(caso.argumentos));
    const Salida s = mapa(caso.argumentos, carpeta, caso.entorno);
    EXPECT_EQ(s.estado, 2);
    if (!caso.error.empty()) {
      EXPECT_EQ(s.err, caso.error);
    }
    EXPECT_EQ(leer(en("c.txt")), mapaDe({"123456"}));
  }
}

}  // namespace
