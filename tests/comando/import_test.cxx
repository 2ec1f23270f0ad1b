// Tiled's own writer judges what the command imports: every map it re-saves
// comes back as the same map file, whatever compression, tilesets and
// spellings it holds.
#include "orden.h"

#include <zstd.h>

#include <regex>
#include <sstream>

namespace {

class Import : public Carpeta {};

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

TEST_F(Import, EveryMapItsWriterReSavesImportsBackByteForByte) {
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
TEST_F(Import, CompressedDataAndTilesetsOfTheirOwnImportAsTiledWritesThem) {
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
TEST_F(Import, EachCellIsReadFromTheLastTilesetThatBeginsAtOrBelowIt) {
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

std::string cambiado(std::string texto, const std::string& de, const std::string& a) {
  const std::size_t donde = texto.find(de);
  EXPECT_NE(donde, std::string::npos) << de;
  return donde == std::string::npos ? texto : texto.replace(donde, de.size(), a);
}

// Spellings Tiled's own reader takes, and one it refuses: the import takes
// and refuses the same, and what it takes reads as Tiled reads it.
TEST_F(Import, ItsReaderAndTheImportTakeTheSameSpellings) {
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

// Base64 as Tiled reads it: blanks anywhere between the digits, at most two
// '=', and only at the end.
TEST_F(Import, Base64TakesBlanksAnywhereAndPaddingOnlyAtTheEnd) {
  escribir(en("m.txt"), leer(QUINDREL_EJEMPLOS "/primer-nivel.txt"));
  ASSERT_EQ(mapa({"export", "m.txt", "-o", "m.tmx"}, carpeta).estado, 0);
  const std::string tmx = leer(en("m.tmx")), abre = "<data encoding=\"csv\">";
  const std::size_t desde = tmx.find(abre), hasta = tmx.find("</data>");
  ASSERT_NE(hasta, std::string::npos);
  std::string gids;
  std::istringstream celdas(tmx.substr(desde + abre.size(), hasta - desde - abre.size()));
  for (std::string celda; std::getline(celdas, celda, ',');) {
    const unsigned long gid = std::stoul(celda);
    for (int b = 0; b < 4; ++b) gids += static_cast<char>(gid >> (8 * b) & 0xff);
  }
  const std::string digitos = base64(gids);
  ASSERT_EQ(digitos.find('='), std::string::npos);  // six cells a row: whole groups of three bytes
  std::string conBlancos;
  for (std::size_t i = 0; i < digitos.size(); ++i) conBlancos += digitos[i] + std::string(i % 7 == 3 ? "\n \t\r" : "");
  const std::string roto = "its base64 data is broken";
  const struct {
    const char* que;
    std::string datos;
    std::string error;  // none: taken
  } casos[] = {
      {"blanks among the digits", "\n " + conBlancos + " \n", ""},
      {"a digit after the padding", digitos.substr(0, digitos.size() - 4) + "A=AA", roto},
      {"three '='", digitos.substr(0, digitos.size() - 3) + "===", roto},
      {"a digit missing", digitos.substr(0, digitos.size() - 1), roto},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("b.tmx"), tmx.substr(0, desde) + "<data encoding=\"base64\">" + caso.datos + tmx.substr(hasta));
    const Salida s = mapa({"import", "b.tmx", "-o", "b.txt"}, carpeta);
    if (caso.error.empty()) {
      EXPECT_EQ(s.estado, 0) << s.err;
      EXPECT_EQ(leer(en("b.txt")), leer(en("m.txt")));
    } else {
      EXPECT_EQ(s.estado, 2);
      EXPECT_NE(s.err.find(caso.error), std::string::npos) << s.err;
    }
  }
}

// Gids on both sides of 1024, where the import's table of small gids ends,
// are each the tile their tileset gives them.
TEST_F(Import, GidsWhereTheTableOfSmallGidsEndsAreTheirTiles) {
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
TEST_F(Import, ATilesetNamedManyTimesIsReadOnceAndAllWithinOneBound) {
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
TEST_F(Import, ZstdWindowsAsLargeAsTheCellsNeed) {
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

// The short example level as Tiled maps of one layer, from which maps of
// several are made.
class ImportCapas : public Carpeta {
 protected:
  void SetUp() override {
    Carpeta::SetUp();
    escribir(en("m.txt"), leer(QUINDREL_EJEMPLOS "/primer-nivel.txt"));
    tmx = leer(QUINDREL_FIXTURES "/primer-nivel.tmx");
    tmj = leer(QUINDREL_FIXTURES "/primer-nivel.tmj");
    ASSERT_FALSE(tmx.empty() || tmj.empty());
  }
  std::string tmx, tmj;
};

// --layer picks one of several tile layers.
TEST_F(ImportCapas, LayerPicksOneOfSeveral) {
  const std::size_t capa = tmx.find(" <layer");
  const std::size_t fin = tmx.find("</map>");
  escribir(en("dos.tmx"), tmx.substr(0, fin) +
                              cambiar(cambiar(tmx.substr(capa, fin - capa), "circuito", "otra"), "\n2,2,2,2,2,2,\n2,2,2,2,2,2,",
                                      "\n3,3,3,3,3,3,\n2,2,2,2,2,2,") +
                              "</map>\n");
  const Salida s = mapa({"import", en("dos.tmx"), "-o", en("otra.txt"), "--layer", "otra"});
  ASSERT_EQ(s.estado, 0) << s.err;
  std::string esperado = leer(en("m.txt"));
  esperado.replace(esperado.find("111111"), 6, "222222");
  EXPECT_EQ(leer(en("otra.txt")), esperado);
  // Inside groups, by its path: a "/" in a group's name written "\/".
  escribir(en("grupos.tmx"), cambiar(leer(en("dos.tmx")), " <layer id=\"1\" name=\"otra\"",
                                     " <group name=\"a/b\">\n <group name=\"c\">\n <layer id=\"1\" name=\"otra\"") );
  const std::string grupos = leer(en("grupos.tmx"));
  escribir(en("grupos.tmx"), cambiar(grupos, "</map>", "</group>\n</group>\n</map>"));
  const Salida porRuta = mapa({"import", en("grupos.tmx"), "-o", en("ruta.txt"), "--layer", "a\\/b/c/otra"});
  ASSERT_EQ(porRuta.estado, 0) << porRuta.err;
  EXPECT_EQ(leer(en("ruta.txt")), esperado);
}

// Nested groups, in both formats: a layer picked by its whole path, names
// holding "/" and "\\" escaped in it, and every path shown when a bare
// name is not enough.
TEST_F(ImportCapas, LayerPathsThroughNestedGroupsInTmxAndTmj) {
  const auto otra = [](const std::string& capa) {
    return cambiar(cambiar(capa, "\n2,2,2,2,2,2,\n2,2,2,2,2,2,", "\n3,3,3,3,3,3,\n2,2,2,2,2,2,"), "\"id\": 1", "\"id\": 2");
  };
  const std::size_t capaTmx = tmx.find(" <layer"), finTmx = tmx.find("</map>");
  const std::string enTmx = tmx.substr(capaTmx, finTmx - capaTmx);
  escribir(en("g.tmx"), tmx.substr(0, capaTmx) + "<group name=\"a\">\n<group name=\"b\">\n" + enTmx +
                            "</group>\n</group>\n<group name=\"x/y\\z\">\n" +
                            cambiar(otra(enTmx), "id=\"1\"", "id=\"2\"") + "</group>\n</map>\n");
  const std::size_t capaTmj = tmj.find("  {\n   \"data\""), finTmj = tmj.find("\n ],\n \"nextlayerid\"");
  const std::string enTmj = tmj.substr(capaTmj, finTmj - capaTmj);
  escribir(en("g.tmj"), tmj.substr(0, capaTmj) +
                            "{\"type\": \"group\", \"name\": \"a\", \"layers\": [{\"type\": \"group\", \"name\": \"b\", "
                            "\"layers\": [\n" + enTmj + "]}]},\n{\"type\": \"group\", \"name\": \"x/y\\\\z\", \"layers\": [\n" +
                            otra(enTmj) + "]}" + tmj.substr(finTmj));
  std::string segunda = leer(en("m.txt"));
  segunda.replace(segunda.find("111111"), 6, "222222");
  for (const char* formato : {"g.tmx", "g.tmj"}) {
    SCOPED_TRACE(formato);
    const Salida primera = mapa({"import", formato, "-o", "1.txt", "--layer", "a/b/circuito"}, carpeta);
    ASSERT_EQ(primera.estado, 0) << primera.err;
    EXPECT_EQ(leer(en("1.txt")), leer(en("m.txt")));
    const Salida escapada = mapa({"import", formato, "-o", "2.txt", "--layer", "x\\/y\\\\z/circuito"}, carpeta);
    ASSERT_EQ(escapada.estado, 0) << escapada.err;
    EXPECT_EQ(leer(en("2.txt")), segunda);
    const Salida ambas = mapa({"import", formato, "-o", "3.txt", "--layer", "circuito"}, carpeta);
    EXPECT_EQ(ambas.estado, 2);
    EXPECT_EQ(ambas.err, "quindrel-map: " + std::string(formato) +
                             ": has 2 tile layers named 'circuito' ('a/b/circuito', 'x\\/y\\\\z/circuito'); pick one by "
                             "its path through groups, GROUP/LAYER\n");
    EXPECT_EQ(mapa({"import", formato, "-o", "4.txt", "--layer", "b/circuito"}, carpeta).estado, 2);
  }
}

}  // namespace
