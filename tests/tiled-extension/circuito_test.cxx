// Tiled itself, headless, with the extension enabled in a configuration
// folder of the test's own, opens and saves circuits: what it writes is
// judged byte for byte, by the map command's import, and by what is left
// on disk when it refuses.
#include "comando/orden.h"
#include "support/espacios.h"
#include "support/xdriver.h"
#include "support/xvfb.h"

#include <X11/Xutil.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>

namespace {

class Circuito : public Carpeta {
 protected:
  void SetUp() override {
    Carpeta::SetUp();
    fs::create_directories(en("configuracion"));
    fs::create_directories(en("ejecucion"));
    fs::permissions(en("ejecucion"), fs::perms::owner_all);
    entorno = {"XDG_CONFIG_HOME=" + en("configuracion"), "XDG_RUNTIME_DIR=" + en("ejecucion"), "HOME=" + carpeta};
    const Salida hecho = mapa({"tiled", "enable"}, carpeta, entorno);
    ASSERT_EQ(hecho.estado, 0) << hecho.err;
  }
  // Tiled's command line, with the extension, in `idioma` besides.
  Salida tiled(std::vector<std::string> argumentos, const Idioma& idioma = ingles) {
    argumentos.insert(argumentos.begin(), "tiled");
    Idioma todo = entorno;
    todo.insert(todo.end(), idioma.begin(), idioma.end());
    return correr(argumentos, carpeta, todo);
  }
  Idioma entorno;
};

// The circuits tried: the examples, and random ones of 1 to 5,000 rows that
// use every digit.
std::vector<std::pair<std::string, std::string>> circuitos() {
  std::vector<std::pair<std::string, std::string>> todos = {
      {"primer-nivel", leer(QUINDREL_EJEMPLOS "/primer-nivel.txt")},
      {"nivel-largo", leer(QUINDREL_EJEMPLOS "/nivel-largo.txt")},
      {"vacio", leer(QUINDREL_EJEMPLOS "/vacio.txt")}};
  std::mt19937 azar(45);
  for (int i = 0; i < 30; ++i) {
    const std::size_t filas = i == 0 ? 1 : i == 1 ? 5000 : 2 + azar() % 2000;
    todos.emplace_back("azar-" + std::to_string(i), mapaAlAzar(filas, static_cast<unsigned>(azar())));
  }
  return todos;
}

TEST_F(Circuito, EveryCircuitGoesThroughTiledByteForByte) {
  fs::create_directories(en("otra/carpeta"));
  for (const auto& [nombre, bytes] : circuitos()) {
    SCOPED_TRACE(nombre);
    escribir(en("c.txt"), bytes);
    // Opened and saved again by Tiled.
    Salida s = tiled({"--export-map", en("c.txt"), en("vuelta.txt")});
    ASSERT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(leer(en("vuelta.txt")), bytes);
    // Opened in Tiled and kept as TMX or TMJ elsewhere, then imported back:
    // the tileset still found from the new file. An empty circuit is no map
    // the import takes.
    for (const char* extension : {".tmx", ".tmj"}) {
      const std::string tiledMap = en("otra/carpeta/c") + extension;
      s = tiled({"--export-map", en("c.txt"), tiledMap});
      ASSERT_EQ(s.estado, 0) << s.err;
      if (bytes == "0\n") continue;
      s = mapa({"import", tiledMap, "-o", en("importado.txt")});
      ASSERT_EQ(s.estado, 0) << extension << ": " << s.err;
      EXPECT_EQ(leer(en("importado.txt")), bytes) << extension;
    }
    if (bytes == "0\n") continue;
    // Exported by the command, saved as a circuit by Tiled.
    ASSERT_EQ(mapa({"export", en("c.txt"), "-o", en("exportado.tmx")}).estado, 0);
    s = tiled({"--export-map", en("exportado.tmx"), en("desde-export.txt")});
    ASSERT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(leer(en("desde-export.txt")), bytes);
  }
}

TEST_F(Circuito, TheTilesAreTheEditorsWithTheirDigitsAndNames) {
  escribir(en("c.txt"), mapaDe({"123456", "789012"}));
  const Salida s = tiled({"--export-map", "--embed-tilesets", en("c.txt"), en("c.tmx")});
  ASSERT_EQ(s.estado, 0) << s.err;
  const std::string tmx = leer(en("c.tmx"));
  const struct {
    int id;
    const char* nombre;
  } baldosas[] = {{0, "Bola roja (red ball)"}, {1, "Baldosa (floor)"}, {2, "Agujero (hole)"}, {8, "Baldosa rota (broken floor)"}};
  for (const auto& b : baldosas) {
    const std::regex tile("<tile id=\"" + std::to_string(b.id) +
                          "\">\\s*<properties>\\s*<property name=\"digito\" type=\"int\" value=\"" +
                          std::to_string(b.id) + "\"/>\\s*<property name=\"nombre\" value=\"" +
                          std::regex_replace(b.nombre, std::regex("[()]"), "\\$&") + "\"/>");
    EXPECT_TRUE(std::regex_search(tmx, tile)) << b.nombre << "\n" << tmx;
  }
  // The picture is the one render draws the tiles with, tile by tile.
  std::smatch imagen;
  ASSERT_TRUE(std::regex_search(tmx, imagen, std::regex("<image source=\"([^\"]+)\" width=\"320\" height=\"15\"/>")));
  const Pixeles suyas = pixelesDe((fs::path(carpeta) / imagen[1].str()).string());
  escribir(en("todas.txt"), mapaDe({"012345", "678999"}));
  ASSERT_EQ(mapa({"render", en("todas.txt"), "-o", en("todas.png")}).estado, 0);
  const Pixeles nuestras = pixelesDe(en("todas.png"));
  ASSERT_EQ(suyas.ancho, 320u);
  ASSERT_EQ(nuestras.ancho, 6u * 32u);
  for (int d = 0; d < 10; ++d) {
    for (png_uint_32 y = 0; y < 15; ++y) {
      const std::size_t a = (y * suyas.ancho + static_cast<png_uint_32>(d) * 32) * 4;
      const png_uint_32 fila = static_cast<png_uint_32>(d / 6) * 15 + y, columna = static_cast<png_uint_32>(d % 6) * 32;
      const std::size_t b = (fila * nuestras.ancho + columna) * 4;
      ASSERT_TRUE(std::equal(&suyas.rgba[a], &suyas.rgba[a + 32 * 4], &nuestras.rgba[b])) << "digit " << d << ", y " << y;
    }
  }
}

// What Tiled must not open as it stands: it tells the file, the line and
// why in check's own words, and writes nothing.
TEST_F(Circuito, AMapTheLayerCannotHoldAsItStandsIsRefused) {
  const struct {
    const char* caso;
    std::string bytes;
    const char* dicho;  // after the file's name
  } casos[] = {
      {"a short row", "2\n12345\n123456\n", ":2: row 1 has 5 characters, not 6 [fila-corta]"},
      {"a long row", "1\n1234567\n", ":2:7: row 1 has 7 characters, not 6 [fila-larga]"},
      {"no tile digit", "1\n12x456\n", ":2:3: row 1, column 3: 'x' is no tile digit [no-baldosa]"},
      {"a line past the limit", "1\n" + std::string(1030, '1') + "\n",
       ":2:1024: line longer than 1023 bytes: the editor reads it as several rows [linea-larga]"},
      {"a wrong count", "3\n123456\n", ":1: the count line says 3 rows; the editor reads 1"},
      {"no count line", "", ":1: no count line: the file is empty [conteo]"},
      {"no line end on the last row", "2\n123456\n123456", ":3: the last row has no line end: the editor drops it [sin-fin]"},
      {"bytes after 0x1A", "1\n123456\n\x1a" "abc", ":3:1: 3 bytes after a 0x1A byte: the editor never reads them [tras-1a]"},
      {"a NUL byte", std::string("1\n123\0" "456\n", 10), ":2:4: a NUL byte ends the line"},
      {"a conflict marker", "1\n<<<<<<< HEAD\n", ":2: an unresolved merge conflict marker [conflicto]"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    escribir(en("malo.txt"), c.bytes);
    const Salida s = tiled({"--export-map", en("malo.txt"), en("salida.tmx")});
    EXPECT_EQ(s.estado, 1);
    EXPECT_NE(s.err.find("Error: quindrel-map: " + en("malo.txt") + c.dicho), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("lists every finding"), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("quindrel-map check " + en("malo.txt")), std::string::npos) << s.err;
    EXPECT_FALSE(fs::exists(en("salida.tmx")));
    EXPECT_EQ(leer(en("malo.txt")), c.bytes);
  }
  // A name that is no plain word comes in the hint as a shell takes it back.
  escribir(en("mi mapa's.txt"), "2\n1\n");
  const Salida s = tiled({"--export-map", en("mi mapa's.txt"), en("salida.tmx")});
  EXPECT_NE(s.err.find("quindrel-map check '" + en("mi mapa'\\''s.txt") + "'"), std::string::npos) << s.err;
}

TEST_F(Circuito, WhatASaveWritesOtherwiseOpensWithAWarning) {
  escribir(en("crlf.txt"), "2\r\n123456\r\n654321\r\n");
  const Salida s = tiled({"--export-map", en("crlf.txt"), en("lf.txt")});
  ASSERT_EQ(s.estado, 0) << s.err;
  EXPECT_NE(s.err.find(en("crlf.txt") + ":1:2: warning: CR LF line ends, here and maybe further on: the editor reads "
                                         "them as LF [crlf]; a save from Tiled writes LF line ends"),
            std::string::npos)
      << s.err;
  EXPECT_EQ(leer(en("lf.txt")), "2\n123456\n654321\n");
  // Leading zeros, which the game reads past, a save does not keep either.
  escribir(en("ceros.txt"), "002\n123456\n654321\n");
  const Salida ceros = tiled({"--export-map", en("ceros.txt"), en("sin-ceros.txt")});
  ASSERT_EQ(ceros.estado, 0) << ceros.err;
  EXPECT_NE(ceros.err.find(en("ceros.txt") + ":1: warning: a save from Tiled writes the count line 002 as 2"),
            std::string::npos)
      << ceros.err;
  EXPECT_EQ(leer(en("sin-ceros.txt")), "2\n123456\n654321\n");
}

// A small circuit as Tiled writes it, changed into what a circuit cannot
// be: the save is refused, says which and where, and the old map stays.
TEST_F(Circuito, WhatACircuitCannotHoldIsNotSaved) {
  const std::string viejo = mapaDe({"111111"});
  escribir(en("c.txt"), mapaDe({"123456", "654321"}));
  ASSERT_EQ(tiled({"--export-map", en("c.txt"), en("c.tmx")}).estado, 0);
  const std::string tmx = leer(en("c.tmx"));
  ASSERT_NE(tmx.find("2,3,4,5,6,7,\n7,6,5,4,3,2\n"), std::string::npos) << tmx;
  // The map with each text changed in turn.
  const auto cambiado = [&](const std::vector<std::pair<std::string, std::string>>& cambios) {
    std::string t = tmx;
    for (const auto& [de, a] : cambios) {
      const std::size_t donde = t.find(de);
      EXPECT_NE(donde, std::string::npos) << de;
      if (donde != std::string::npos) t.replace(donde, de.size(), a);
    }
    return t;
  };
  const std::string capa = " <layer id=\"1\" name=\"circuito\" width=\"6\" height=\"2\">";
  const std::string otroConjunto =
      " <tileset firstgid=\"11\" name=\"otro\" tilewidth=\"32\" tileheight=\"15\" tilecount=\"10\" columns=\"10\">\n"
      "  <image source=\"otro.png\" width=\"320\" height=\"15\"/>\n </tileset>\n";
  fs::copy_file(en("configuracion/tiled/extensions/quindrel-map/quindrel-tiles.png"), en("otro.png"));
  const struct {
    const char* caso;
    std::string mapa;
    const char* dicho;  // after the map file's name
  } casos[] = {
      {"an empty cell", cambiado({{"2,3,4,5,6,7,", "2,3,0,5,6,7,"}}),
       ": layer 'circuito': the cell at row 1, column 3 is empty"},
      {"a flipped tile", cambiado({{"2,3,4,5,6,7,", "2,3," + std::to_string(0x80000000u + 4) + ",5,6,7,"}}),
       ": layer 'circuito': the cell at row 1, column 3 is flipped or rotated"},
      {"a tile of another tileset", cambiado({{"7,6,5,4,3,2", "7,6,5,4,3,12"}, {capa, otroConjunto + capa}}),
       ": layer 'circuito': the cell at row 2, column 6 holds a tile of tileset 'otro'; a circuit takes only the tiles "
       "of 'quindrel'"},
      {"a second tile layer",
       cambiado({{"</map>", " <layer id=\"2\" name=\"otra\" width=\"6\" height=\"2\">\n  <data encoding=\"csv\">\n"
                            "1,1,1,1,1,1,\n1,1,1,1,1,1\n</data>\n </layer>\n</map>"}}),
       ": has 2 tile layers ('circuito', 'otra'); a circuit is one tile layer"},
      {"a group", cambiado({{capa, " <group id=\"3\" name=\"g\">\n" + capa}, {" </layer>\n", " </layer>\n </group>\n"}}),
       ": layer 'circuito': is in a group; a circuit's tile layer stands alone"},
      {"an empty group", cambiado({{"</map>", " <group id=\"3\" name=\"vacío\"/>\n</map>"}}),
       ": holds the group 'vacío'; a circuit is one tile layer and nothing else"},
      {"an object layer", cambiado({{"</map>", " <objectgroup id=\"2\" name=\"cosas\"/>\n</map>"}}),
       ": holds the object layer 'cosas'; a circuit is one tile layer and nothing else"},
      {"an image layer", cambiado({{"</map>", " <imagelayer id=\"2\" name=\"fondo\"/>\n</map>"}}),
       ": holds the image layer 'fondo'; a circuit is one tile layer and nothing else"},
      {"an offset layer", cambiado({{"name=\"circuito\"", "name=\"circuito\" offsetx=\"3\" offsety=\"-2.5\""}}),
       ": layer 'circuito': is offset by 3, -2.5 pixels; a circuit's tile layer is not offset"},
      {"a layer offset downwards only", cambiado({{"name=\"circuito\"", "name=\"circuito\" offsety=\"15\""}}),
       ": layer 'circuito': is offset by 0, 15 pixels; a circuit's tile layer is not offset"},
      {"an infinite map", cambiado({{"infinite=\"0\"", "infinite=\"1\""}}),
       ": is an infinite map; a circuit is a finite map 6 tiles wide"},
      {"a map 7 tiles wide",
       cambiado({{"width=\"6\"", "width=\"7\""}, {"width=\"6\"", "width=\"7\""},
                 {"2,3,4,5,6,7,\n7,6,5,4,3,2", "2,3,4,5,6,7,1,\n7,6,5,4,3,2,1"}}),
       ": layer 'circuito': is 7 tiles wide, not 6"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    escribir(en("cambiado.tmx"), c.mapa);
    escribir(en("viejo.txt"), viejo);
    const Salida s = tiled({"--export-map", en("cambiado.tmx"), en("viejo.txt")});
    EXPECT_EQ(s.estado, 1) << s.err;
    EXPECT_NE(s.err.find("qml: quindrel-map: " + en("viejo.txt") + c.dicho), std::string::npos) << s.err;
    EXPECT_EQ(leer(en("viejo.txt")), viejo);
    // Nothing is left of the map that went between Tiled and the command.
    EXPECT_TRUE(fs::is_empty(en("configuracion/tiled/quindrel-map")));
  }
}

TEST_F(Circuito, ASaveKeepsTheMapsHardLinkOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the map another owner needs root";
  escribir(en("c.txt"), mapaDe({"111111"}));
  ASSERT_EQ(link(en("c.txt").c_str(), en("enlace.txt").c_str()), 0);
  ASSERT_EQ(chown(en("c.txt").c_str(), 4321, 4321), 0);
  ASSERT_EQ(chmod(en("c.txt").c_str(), 0640), 0);
  escribir(en("nuevo.txt"), mapaDe({"222222", "333333"}));
  ASSERT_EQ(tiled({"--export-map", en("nuevo.txt"), en("nuevo.tmx")}).estado, 0);
  const Salida s = tiled({"--export-map", en("nuevo.tmx"), en("c.txt")});
  ASSERT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(leer(en("enlace.txt")), mapaDe({"222222", "333333"}));
  struct stat datos {};
  ASSERT_EQ(stat(en("c.txt").c_str(), &datos), 0);
  EXPECT_EQ(datos.st_nlink, 2u);
  EXPECT_EQ(datos.st_uid, 4321u);
  EXPECT_EQ(datos.st_gid, 4321u);
  EXPECT_EQ(datos.st_mode & 07777, 0640u);
}

TEST_F(Circuito, ASaveOnAFullFileSystemLeavesTheOldMap) {
  // A small file system of the test's own, in a mount namespace of its own.
  const std::string falta = faltaMontajePropio();
  if (!falta.empty()) GTEST_SKIP() << falta;
  ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  fs::create_directories(en("lleno"));
  if (mount("quindrel", en("lleno").c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
  }
  const std::string viejo = mapaDe({"111111"});
  escribir(en("lleno/c.txt"), viejo);
  // What is left free is less than the new map.
  for (int i = 0; std::ofstream(en("lleno/relleno" + std::to_string(i)), std::ios::binary) << std::string(4096, 'x'); ++i) {
    if (i > 64) break;
  }
  escribir(en("grande.txt"), mapaAlAzar(5000, 7));
  ASSERT_EQ(tiled({"--export-map", en("grande.txt"), en("grande.tmx")}).estado, 0);
  const Salida s = tiled({"--export-map", en("grande.tmx"), en("lleno/c.txt")});
  EXPECT_EQ(s.estado, 1);
  EXPECT_NE(s.err.find("qml: quindrel-map: " + en("lleno/c.txt") + ": cannot write: No space left on device"),
            std::string::npos)
      << s.err;
  EXPECT_EQ(leer(en("lleno/c.txt")), viejo);
  umount2(en("lleno").c_str(), MNT_DETACH);
}

// A copy of the script, as a team keeps it in its Tiled project, runs the
// quindrel-map on the PATH, and says so when there is none.
TEST_F(Circuito, ACopyOfTheScriptRunsTheCommandOnThePath) {
  fs::create_directories(en("copia/tiled/extensions"));
  fs::copy_file(en("configuracion/tiled/extensions/quindrel-map/circuito.js"), en("copia/tiled/extensions/circuito.js"));
  escribir(en("c.txt"), mapaDe({"123456"}));
  const std::string programa = QUINDREL_MAPA;
  const Idioma conRuta = {"XDG_CONFIG_HOME=" + en("copia"), "PATH=" + programa.substr(0, programa.rfind('/')) + ":/usr/bin:/bin"};
  Salida s = tiled({"--export-map", en("c.txt"), en("vuelta.txt")}, conRuta);
  ASSERT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(leer(en("vuelta.txt")), mapaDe({"123456"}));
  s = tiled({"--export-map", en("c.txt"), en("otra.txt")}, {"XDG_CONFIG_HOME=" + en("copia"), "PATH=/usr/bin:/bin"});
  EXPECT_EQ(s.estado, 1);
  EXPECT_NE(s.err.find("Error: quindrel-map: cannot be run; the Tiled extension needs quindrel-map installed"),
            std::string::npos)
      << s.err;
  EXPECT_FALSE(fs::exists(en("otra.txt")));
}

TEST_F(Circuito, SpeaksTheUsersLanguage) {
  const Salida nombre = mapa({"tiled", "name"}, carpeta, porLang());
  EXPECT_EQ(nombre.out, "Circuito\n");
  EXPECT_EQ(mapa({"tiled", "name"}, carpeta).out, "Circuit\n");
  escribir(en("malo.txt"), "2\n12345\n123456\n");
  const Salida s = tiled({"--export-map", en("malo.txt"), en("salida.tmx")}, porLang());
  EXPECT_EQ(s.estado, 1);
  EXPECT_NE(s.err.find("Error: quindrel-map: " + en("malo.txt") + ":2: la fila 1 tiene 5 caracteres, no 6 [fila-corta]; "),
            std::string::npos)
      << s.err;
  EXPECT_NE(s.err.find("quindrel-map check " + en("malo.txt")), std::string::npos) << s.err;
}

// A screen's pixels, packed 0xRRGGBB, `ancho` a row.
struct Pantalla {
  std::vector<unsigned long> pixeles;
  int ancho, alto;
  unsigned long en(int x, int y) const {
    return pixeles[static_cast<std::size_t>(y) * static_cast<std::size_t>(ancho) + static_cast<std::size_t>(x)];
  }
};

unsigned long pixelDe(const Pixeles& dibujo, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * dibujo.ancho + static_cast<std::size_t>(x)) * 4;
  return (static_cast<unsigned long>(dibujo.rgba[i]) << 16) | (static_cast<unsigned long>(dibujo.rgba[i + 1]) << 8) |
         dibujo.rgba[i + 2];
}

// Whether tile (fila, columna) of `dibujo` stands on the screen with the
// picture's corner at (ox, oy): every pixel but its edges, where Tiled
// draws its grid.
bool baldosaIgual(const Pantalla& p, int ox, int oy, const Pixeles& dibujo, int fila, int columna) {
  for (int y = 1; y < 14; ++y)
    for (int x = 1; x < 31; ++x)
      if (p.en(ox + columna * 32 + x, oy + fila * 15 + y) != pixelDe(dibujo, columna * 32 + x, fila * 15 + y)) return false;
  return true;
}

// The tiles of the picture the screen shows otherwise than the picture,
// each as "row,column", once its second tile of its second row is found;
// {"nowhere"} when it is not.
std::vector<std::string> baldosasDistintas(const Pantalla& p, const Pixeles& dibujo) {
  const int w = static_cast<int>(dibujo.ancho), h = static_cast<int>(dibujo.alto);
  for (int oy = 0; oy + h <= p.alto; ++oy) {
    for (int ox = 0; ox + w <= p.ancho; ++ox) {
      if (!baldosaIgual(p, ox, oy, dibujo, 1, 1)) continue;
      std::vector<std::string> distintas;
      for (int fila = 0; fila < h / 15; ++fila)
        for (int columna = 0; columna < 6; ++columna)
          if (!baldosaIgual(p, ox, oy, dibujo, fila, columna))
            distintas.push_back(std::to_string(fila) + "," + std::to_string(columna));
      return distintas;
    }
  }
  return {"nowhere"};
}

// A real Tiled on a private X server opens a circuit: its map view shows
// the circuit's tiles as render draws them.
TEST_F(Circuito, ARealTiledShowsTheCircuitAsRenderDrawsIt) {
  try {
    iniciarXvfb();
  } catch (const std::exception& error) {
    GTEST_SKIP() << "no X server: " << error.what();
  }
  escribir(en("c.txt"), mapaDe({"123456", "789012", "345678", "901234", "111111", "222222"}));
  ASSERT_EQ(mapa({"render", en("c.txt"), "-o", en("c.png")}).estado, 0);
  const Pixeles dibujo = pixelesDe(en("c.png"));
  ASSERT_FALSE(dibujo.rgba.empty());
  // At 100 %, as render draws it: the view Tiled keeps for the file in its session.
  fs::create_directories(en(".local/share/tiled"));
  escribir(en(".local/share/tiled/default.tiled-session"),
           "{\"fileStates\": {\"" + en("c.txt") + "\": {\"scale\": 1, \"viewCenter\": {\"x\": 96, \"y\": 45}}}}\n");
  std::vector<std::string> orden = {"env", "-u", "QT_QPA_PLATFORM"};
  orden.insert(orden.end(), entorno.begin(), entorno.end());
  orden.insert(orden.end(), {"tiled", en("c.txt")});
  xd::Programa programa = xd::arrancarOrden(orden, carpeta);
  // Qt names the window in WM_NAME by the file alone.
  const Window ventana = xd::buscarVentana("c.txt", 60);
  ASSERT_NE(ventana, 0u) << leer(programa.salidaDeErrores);
  Pantalla pantalla{{}, 0, 0};
  xd::tamano(ventana, pantalla.ancho, pantalla.alto);
  // Tiled draws the map once its window has settled. Its stamp brush marks
  // the cell under its cursor, the first one while the pointer has not moved.
  std::vector<std::string> distintas;
  const std::vector<std::string> laDelCursor = {"0,0"};
  xd::esperar([&] {
    pantalla.pixeles = xd::pixeles(ventana, 0, 0, pantalla.ancho, pantalla.alto);
    distintas = baldosasDistintas(pantalla, dibujo);
    return distintas.empty() || distintas == laDelCursor;
  }, 30);
  EXPECT_TRUE(distintas.empty() || distintas == laDelCursor)
      << "tiles not at 100 % as render draws them: " << ::testing::PrintToString(distintas);
  xd::pedirCierre(ventana);
  xd::esperarFin(programa, 10);
  pararXvfb();
}

}  // namespace
