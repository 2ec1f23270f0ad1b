// The editor installs, and packages, like a desktop program: every file in
// its place, accepted by the desktop's own validators.
#include <gtest/gtest.h>

#include "support/archivos.h"
#include "support/xdriver.h"
#include "images/fltk/tiles.h"

#include <X11/Xutil.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef QUINDREL_CONSTRUCCION
#error "QUINDREL_CONSTRUCCION must name the build folder"
#endif

namespace {

namespace fs = std::filesystem;

const char* const id = "example.quindrel.MapGenerator";
const std::vector<int> lados = {32, 48, 64, 128, 256};

// The languages besides English, as po/LINGUAS lists them: one code a word,
// "#" to the line's end a comment.
std::vector<std::string> idiomas() {
  std::vector<std::string> codigos;
  std::istringstream lista(leer(QUINDREL_FUENTE "/po/LINGUAS"));
  for (std::string linea; std::getline(lista, linea);) {
    std::istringstream palabras(linea.substr(0, linea.find('#')));
    for (std::string codigo; palabras >> codigo;) codigos.push_back(codigo);
  }
  return codigos;
}

// The manual pages under share/man: the English ones, then each language's.
std::vector<std::string> paginas() {
  const std::vector<std::string> inglesas = {"man1/quindrel-map-generator.1.gz", "man1/quindrel-map.1.gz",
                                             "man5/quindrel-map.5.gz"};
  std::vector<std::string> todas = inglesas;
  for (const std::string& idioma : idiomas())
    for (const std::string& pagina : inglesas) todas.push_back(idioma + "/" + pagina);
  return todas;
}

struct Resultado {
  int estado;
  std::string salida;  // stdout and stderr together
};

// Runs a command line of this test's own making through the shell.
Resultado ejecutar(const std::string& orden) {
  Resultado r{-1, ""};
  std::FILE* tubo = popen((orden + " 2>&1").c_str(), "r");
  if (!tubo) return r;
  char trozo[4096];
  for (std::size_t n; (n = std::fread(trozo, 1, sizeof trozo, tubo)) > 0;) r.salida.append(trozo, n);
  const int estado = pclose(tubo);
  r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return r;
}

std::string temporal(const char* que) {
  std::string plantilla = "/tmp/quindrel-" + std::string(que) + "-XXXXXX";
  if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp failed");
  return plantilla;
}

// Each test installs into a fresh root of its own, as `make install
// DESTDIR=...` does.
class Instalacion : public ::testing::Test {
 protected:
  void SetUp() override {
    raiz = temporal("raiz");
    const Resultado r = ejecutar("DESTDIR='" + raiz + "' cmake --install '" QUINDREL_CONSTRUCCION
                                 "' --prefix /usr/local");
    ASSERT_EQ(r.estado, 0) << r.salida;
  }
  void TearDown() override {
    std::error_code ignorado;
    fs::remove_all(raiz, ignorado);
  }
  std::string instalado(const std::string& camino) const { return raiz + "/usr/local/" + camino; }
  std::string raiz;
};

TEST_F(Instalacion, EveryFileLandsWhereItBelongs) {
  std::vector<std::string> esperados = {
      "bin/quindrel-map-generator",
      "bin/quindrel-map",
      "lib/quindrel-map-generator/quindrel-map/quindrel-map-git.so",
      "lib/quindrel-map-generator/quindrel-map/quindrel-map-formatos.so",
      std::string("share/applications/") + id + ".desktop",
      std::string("share/metainfo/") + id + ".metainfo.xml",
      "share/bash-completion/completions/quindrel-map",
      "share/zsh/site-functions/_quindrel-map",
      "share/fish/vendor_completions.d/quindrel-map.fish",
      "share/quindrel-map-generator/tiled/circuito.js",
      "share/quindrel-map-generator/tiled/quindrel.tsx",
      "share/quindrel-map-generator/tiled/quindrel-tiles.png",
      "share/doc/quindrel-map-generator/copyright",
      "share/doc/quindrel-map-generator/changelog.gz",
      "share/doc/quindrel-map-generator/gitattributes",
      "share/doc/quindrel-map-generator/examples/primer-nivel.txt",
      "share/doc/quindrel-map-generator/examples/nivel-largo.txt",
      "share/doc/quindrel-map-generator/examples/vacio.txt",
      "share/doc/quindrel-map-generator/examples/ci/github-comment.yml",
      "share/doc/quindrel-map-generator/examples/ci/github-workflow.yml",
      "share/doc/quindrel-map-generator/examples/ci/gitlab-ci.yml",
  };
  for (int lado : lados)
    esperados.push_back("share/icons/hicolor/" + std::to_string(lado) + "x" + std::to_string(lado) +
                        "/apps/" + id + ".png");
  for (const std::string& pagina : paginas()) esperados.push_back("share/man/" + pagina);
  ASSERT_FALSE(idiomas().empty());
  for (const std::string& idioma : idiomas()) esperados.push_back("share/locale/" + idioma + "/LC_MESSAGES/quindrel-map.mo");
  for (const std::string& camino : esperados) {
    struct stat datos {};
    ASSERT_EQ(stat(instalado(camino).c_str(), &datos), 0) << camino << " is missing";
    EXPECT_TRUE(S_ISREG(datos.st_mode)) << camino;
    EXPECT_EQ(datos.st_mode & 0777, camino.rfind("bin/", 0) == 0 ? 0755u : 0644u) << camino;
  }
  std::size_t todos = 0;
  for (const auto& entrada : fs::recursive_directory_iterator(raiz)) todos += entrada.is_regular_file();
  EXPECT_EQ(todos, esperados.size()) << "files installed that no one asked for";
}

TEST_F(Instalacion, TheDesktopsValidatorsAcceptTheMetadata) {
  const Resultado escritorio =
      ejecutar("desktop-file-validate '" + instalado(std::string("share/applications/") + id + ".desktop") + "'");
  EXPECT_EQ(escritorio.estado, 0) << escritorio.salida;
  EXPECT_EQ(escritorio.salida, "") << "no hint either";
  const Resultado appstream = ejecutar("appstreamcli validate --no-net '" +
                                       instalado(std::string("share/metainfo/") + id + ".metainfo.xml") + "'");
  EXPECT_EQ(appstream.estado, 0) << appstream.salida;
  // Pedantic, nothing but what it says of the component ID itself (its
  // example domain, its capitals), which names every installed file.
  const Resultado pedante = ejecutar("appstreamcli validate --no-net --pedantic '" +
                                     instalado(std::string("share/metainfo/") + id + ".metainfo.xml") +
                                     "' | grep -E '^[EWIP]:' | grep -v ': cid-'");
  EXPECT_EQ(pedante.salida, "");
}

// The metadata says what the desktop entry says, Spanish first with English
// translations, that the interface is Spanish, and names the map command.
TEST_F(Instalacion, TheMetadataSpeaksSpanishAsTheMenuEntryDoes) {
  std::ifstream escritorio(instalado(std::string("share/applications/") + id + ".desktop"));
  std::map<std::string, std::string> entrada;
  for (std::string linea; std::getline(escritorio, linea);)
    if (linea.find('=') != std::string::npos) entrada[linea.substr(0, linea.find('='))] = linea.substr(linea.find('=') + 1);
  std::ifstream metadatos(instalado(std::string("share/metainfo/") + id + ".metainfo.xml"));
  const std::string xml{std::istreambuf_iterator<char>(metadatos), std::istreambuf_iterator<char>()};
  EXPECT_NE(xml.find("<summary>" + entrada["Comment"] + "</summary>"), std::string::npos) << entrada["Comment"];
  EXPECT_NE(xml.find("<summary xml:lang=\"en\">" + entrada["Comment[en]"] + "</summary>"), std::string::npos);
  EXPECT_NE(xml.find("<lang percentage=\"100\">es</lang>"), std::string::npos);
  EXPECT_NE(xml.find("El comando quindrel-map"), std::string::npos);
  EXPECT_NE(xml.find("The command quindrel-map"), std::string::npos);
  // Each Spanish paragraph has its English one.
  const auto veces = [&](const std::string& que) {
    std::size_t n = 0;
    for (std::size_t i = 0; (i = xml.find(que, i)) != std::string::npos; i += que.size()) ++n;
    return n;
  };
  const std::size_t parrafos = veces("<p>"), ingleses = veces("<p xml:lang=\"en\">");
  EXPECT_EQ(parrafos, 3u);
  EXPECT_EQ(ingleses, parrafos);
}

TEST_F(Instalacion, ManualPagesRenderWithoutAWarning) {
  for (const std::string& pagina : paginas()) {
    const std::string camino = instalado(std::string("share/man/") + pagina);
    const Resultado avisos = ejecutar("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '" + camino +
                                      "' 2>&1 >/dev/null");
    EXPECT_EQ(avisos.estado, 0) << pagina;
    EXPECT_EQ(avisos.salida, "") << pagina;
    const Resultado pagina_ = ejecutar("LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l '" + camino + "'");
    EXPECT_NE(pagina_.salida.find("quindrel-map"), std::string::npos) << pagina;
    // groff splits words by English patterns: a translated page splits
    // none, at any width, read by man or by groff itself.
    if (pagina.rfind("man", 0) == 0) continue;
    for (const std::string& como : {"LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l '" + camino + "'",
                                    "LC_ALL=C.UTF-8 MANWIDTH=50 man -E UTF-8 -l '" + camino + "'",
                                    "zcat '" + camino + "' | groff -k -t -man -Tutf8"}) {
      const Resultado leida = ejecutar(como + " 2>/dev/null | grep -c '\u2010$' || true");
      EXPECT_EQ(leida.salida, "0\n") << pagina << ": " << como;
    }
  }
}

// RGBA pixels of a PNG file, with its size; empty when libpng cannot read it.
std::vector<png_byte> leerPng(const std::string& camino, png_uint_32& ancho, png_uint_32& alto) {
  png_image imagen{};
  imagen.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&imagen, camino.c_str())) return {};
  imagen.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixeles(PNG_IMAGE_SIZE(imagen));
  if (!png_image_finish_read(&imagen, nullptr, pixeles.data(), 0, nullptr)) return {};
  ancho = imagen.width;
  alto = imagen.height;
  return pixeles;
}

// Whether the tile picture `baldosa`, every `paso`th pixel of it, stands at
// (x0, y0) of the icon.
bool baldosaEn(const std::vector<png_byte>& icono, int lado, int x0, int y0, const PixelesBaldosa& baldosa, int paso) {
  for (int y = 0; y < (altoBaldosa + paso - 1) / paso; ++y)
    for (int x = 0; x < anchoBaldosa / paso; ++x) {
      const png_byte* p = &icono[4 * (static_cast<std::size_t>(y0 + y) * lado + x0 + x)];
      const unsigned char* rgb = &baldosa[3 * (y * paso * anchoBaldosa + x * paso)];
      if (p[3] != 0xff || p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2]) return false;
    }
  return true;
}

// Each icon is a piece of circuit: most of its square drawn, and in it whole
// tiles of the editor's own pictures (the goal row of the short example
// level among them), at full size where six fit across, at half size (every
// other pixel) below; the rest of the square transparent.
TEST_F(Instalacion, EachIconIsACircuitDrawnWithTheTilePictures) {
  const PixelesBaldosa* baldosas[] = {&idata_baldosa,   &idata_agujero, &idata_bolaazul, &idata_meta,
                                      &idata_salto,     &idata_derecha, &idata_izquierda, &idata_roto,
                                      &idata_bolaverde, &idata_bolaroja};
  for (int lado : lados) {
    SCOPED_TRACE(std::to_string(lado) + " px");
    png_uint_32 ancho = 0, alto = 0;
    const std::vector<png_byte> pixeles = leerPng(
        instalado("share/icons/hicolor/" + std::to_string(lado) + "x" + std::to_string(lado) + "/apps/" + id + ".png"),
        ancho, alto);
    ASSERT_FALSE(pixeles.empty()) << "libpng cannot read it";
    ASSERT_EQ(ancho, static_cast<png_uint_32>(lado));
    ASSERT_EQ(alto, static_cast<png_uint_32>(lado));
    int opacos = 0;
    for (std::size_t i = 3; i < pixeles.size(); i += 4) {
      ASSERT_TRUE(pixeles[i] == 0 || pixeles[i] == 0xff) << "only whole pixels";
      opacos += pixeles[i] == 0xff;
    }
    EXPECT_GE(2 * opacos, lado * lado) << "at least half of the square is drawn";
    // Every tile cell of the drawn block is one of the ten pictures.
    const int paso = lado >= 6 * anchoBaldosa ? 1 : 2;
    const int celdaAncho = anchoBaldosa / paso, celdaAlto = (altoBaldosa + paso - 1) / paso;
    int x0 = lado, y0 = lado, x1 = 0, y1 = 0;
    for (int y = 0; y < lado; ++y)
      for (int x = 0; x < lado; ++x)
        if (pixeles[4 * (static_cast<std::size_t>(y) * lado + x) + 3]) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
    ASSERT_EQ((x1 - x0) % celdaAncho, 0);
    ASSERT_EQ((y1 - y0) % celdaAlto, 0);
    EXPECT_EQ((x1 - x0) / celdaAncho, std::min(6, lado / celdaAncho)) << "six tiles across where six fit";
    bool meta = false;
    for (int y = y0; y < y1; y += celdaAlto)
      for (int x = x0; x < x1; x += celdaAncho) {
        bool conocida = false;
        for (const PixelesBaldosa* baldosa : baldosas) conocida = conocida || baldosaEn(pixeles, lado, x, y, *baldosa, paso);
        EXPECT_TRUE(conocida) << "the cell at " << x << ", " << y << " is no tile picture";
        meta = meta || baldosaEn(pixeles, lado, x, y, idata_meta, paso);
      }
    EXPECT_TRUE(meta) << "the level's goal row is shown";
  }
}

// LICENSE holds the licence the Debian copyright file states, word for word.
TEST(InstalacionLicencia, LicenseHoldsTheTextTheCopyrightFileStates) {
  std::ifstream copyright(QUINDREL_FUENTE "/packaging/copyright"), licencia(QUINDREL_FUENTE "/LICENSE");
  std::string linea, deCopyright, deLicencia;
  bool dentro = false;
  while (std::getline(copyright, linea)) {
    dentro = dentro || linea.find("Permission is hereby granted") != std::string::npos;
    if (dentro) deCopyright += (linea == " ." ? "" : linea.substr(1)) + "\n";
  }
  dentro = false;
  while (std::getline(licencia, linea)) {
    dentro = dentro || linea.find("Permission is hereby granted") != std::string::npos;
    if (dentro) deLicencia += linea + "\n";
  }
  EXPECT_GT(deLicencia.size(), 1000u) << "LICENSE holds the whole text";
  EXPECT_EQ(deLicencia, deCopyright);
}

// The installed map command runs, and checks and draws the installed examples.
TEST_F(Instalacion, TheInstalledMapCommandChecksAndDrawsTheExamples) {
  const std::string ejemplos = instalado("share/doc/quindrel-map-generator/examples/");
  const Resultado version = ejecutar("'" + instalado("bin/quindrel-map") + "' --version");
  EXPECT_EQ(version.salida, "quindrel-map 1.0.0\n");
  const Resultado revision = ejecutar("'" + instalado("bin/quindrel-map") + "' check '" + ejemplos +
                                      "primer-nivel.txt' '" + ejemplos + "nivel-largo.txt'");
  EXPECT_EQ(revision.estado, 0) << revision.salida;
  const std::string dibujo = raiz + "/nivel.png";
  const Resultado dibujado = ejecutar("'" + instalado("bin/quindrel-map") + "' render '" + ejemplos +
                                      "nivel-largo.txt' -o '" + dibujo + "'");
  ASSERT_EQ(dibujado.estado, 0) << dibujado.salida;
  png_uint_32 ancho = 0, alto = 0;
  EXPECT_FALSE(leerPng(dibujo, ancho, alto).empty());
  EXPECT_EQ(ancho, 192u);
  EXPECT_EQ(alto, 241u * 15u) << "the 241 rows of the long example";
}

// The installed command links the installed extension into a user's Tiled,
// and that Tiled opens and saves a circuit through it, with the installed
// command beside it (the build's is on no PATH here).
TEST_F(Instalacion, TheInstalledTiledExtensionIsEnabledOpensAndSavesAndIsDisabled) {
  const std::string usuario = "HOME='" + raiz + "' XDG_CONFIG_HOME='" + raiz + "/configuracion' XDG_RUNTIME_DIR='" + raiz + "' ";
  const std::string orden = usuario + "'" + instalado("bin/quindrel-map") + "' tiled ";
  const Resultado habilitada = ejecutar(orden + "enable");
  ASSERT_EQ(habilitada.estado, 0) << habilitada.salida;
  const std::string enlace = raiz + "/configuracion/tiled/extensions/quindrel-map";
  EXPECT_EQ(fs::read_symlink(enlace), fs::canonical(instalado("share/quindrel-map-generator/tiled")));
  const std::string ejemplo = instalado("share/doc/quindrel-map-generator/examples/primer-nivel.txt");
  const Resultado guardado =
      ejecutar(usuario + "QT_QPA_PLATFORM=offscreen tiled --export-map '" + ejemplo + "' '" + raiz + "/guardado.txt'");
  ASSERT_EQ(guardado.estado, 0) << guardado.salida;
  EXPECT_EQ(leer(raiz + "/guardado.txt"), leer(ejemplo));
  const Resultado deshabilitada = ejecutar(orden + "disable");
  EXPECT_EQ(deshabilitada.estado, 0) << deshabilitada.salida;
  EXPECT_FALSE(fs::exists(fs::symlink_status(enlace)));
}

// Spanish, asked for as a user asks for it: man -L es, and LANG (with
// es_ES.UTF-8 generated into a folder of the test's own) for the manual
// page and the installed command alike, which finds its catalogue beside it.
TEST_F(Instalacion, ManualPagesAndTheMapCommandSpeakSpanish) {
  const std::string paginas = instalado("share/man");
  const std::string locales = raiz + "/locales";
  ASSERT_EQ(ejecutar("mkdir '" + locales + "' && localedef -i es_ES -f UTF-8 '" + locales + "/es_ES.UTF-8'").estado, 0);
  const std::string espanol = "LOCPATH='" + locales + "' LANG=es_ES.UTF-8";
  for (const std::string& como : {std::string("LANG=C.UTF-8 man -L es"), espanol + " man"}) {
    SCOPED_TRACE(como);
    const Resultado pagina = ejecutar("MANPATH='" + paginas + "' MANWIDTH=80 " + como + " quindrel-map");
    EXPECT_EQ(pagina.estado, 0) << pagina.salida;
    EXPECT_NE(pagina.salida.find("Órdenes de usuario"), std::string::npos) << pagina.salida.substr(0, 400);
    EXPECT_NE(pagina.salida.find("DESCRIPCIÓN"), std::string::npos);
    const Resultado formato = ejecutar("MANPATH='" + paginas + "' MANWIDTH=80 " + como + " 5 quindrel-map");
    EXPECT_NE(formato.salida.find("archivo de mapa de nivel"), std::string::npos) << formato.salida.substr(0, 400);
  }
  const Resultado ingles = ejecutar("MANPATH='" + paginas + "' MANWIDTH=80 LANG=C.UTF-8 man quindrel-map");
  EXPECT_NE(ingles.salida.find("User Commands"), std::string::npos) << ingles.salida.substr(0, 400);
  for (const std::string& como : {std::string("LANG=C.UTF-8 LANGUAGE=es"), espanol}) {
    const Resultado revision = ejecutar(como + " '" + instalado("bin/quindrel-map") + "' check '" + raiz + "/nada.txt'");
    EXPECT_EQ(revision.estado, 2);
    EXPECT_EQ(revision.salida, "quindrel-map: " + raiz + "/nada.txt: no se puede abrir: no existe el archivo o la carpeta\n");
  }
}

// The manual pages name the folders of the install they came with.
TEST_F(Instalacion, ManualPagesNameTheFoldersOfThisInstall) {
  for (const std::string& pagina : paginas()) {
    const Resultado texto = ejecutar("zcat '" + instalado(std::string("share/man/") + pagina) + "'");
    EXPECT_NE(texto.salida.find("/usr/local/share/doc/quindrel-map-generator/examples"), std::string::npos) << pagina;
    EXPECT_EQ(texto.salida.find("/usr/share"), std::string::npos) << pagina;
    EXPECT_EQ(texto.salida.find("@QUINDREL"), std::string::npos) << pagina;
  }
}

// make uninstall takes away every file make install put there and every
// folder it made, but no folder that was there before; also after the
// build folder is gone.
TEST(InstalacionDesinstalada, UninstallLeavesTheRootAsItWas) {
  const std::string raiz = temporal("raiz"), registros = temporal("registros");
  fs::create_directories(raiz + "/usr/local/share/applications");  // there before
  const std::string entorno = "DESTDIR='" + raiz + "' REGISTROS='" + registros + "' ";
  const Resultado instalar =
      ejecutar(entorno + "'" QUINDREL_FUENTE "/scripts/instalar.sh' '" QUINDREL_CONSTRUCCION "' /usr/local");
  ASSERT_EQ(instalar.estado, 0) << instalar.salida;
  ASSERT_TRUE(fs::exists(raiz + "/usr/local/bin/quindrel-map-generator"));
  ASSERT_TRUE(fs::exists(raiz + "/usr/local/share/applications/" + id + ".desktop"));
  const Resultado quitar = ejecutar(entorno + "'" QUINDREL_FUENTE "/scripts/desinstalar.sh' /usr/local");
  ASSERT_EQ(quitar.estado, 0) << quitar.salida;
  std::vector<std::string> quedan;
  for (const auto& entrada : fs::recursive_directory_iterator(raiz)) quedan.push_back(entrada.path());
  EXPECT_EQ(quedan, (std::vector<std::string>{raiz + "/usr", raiz + "/usr/local", raiz + "/usr/local/share",
                                               raiz + "/usr/local/share/applications"}))
      << "only the folders that were there before";
  const Resultado otraVez = ejecutar(entorno + "'" QUINDREL_FUENTE "/scripts/desinstalar.sh' /usr/local");
  EXPECT_NE(otraVez.estado, 0) << "nothing left to remove is said";
  std::error_code ignorado;
  fs::remove_all(raiz, ignorado);
  fs::remove_all(registros, ignorado);
}

// The desktop matches the running editor to its menu entry by the class it
// registers (the second string of WM_CLASS).
TEST_F(Instalacion, TheMenuEntryNamesTheClassTheEditorRegisters) {
  std::ifstream escritorio(instalado(std::string("share/applications/") + id + ".desktop"));
  std::string linea, clase;
  while (std::getline(escritorio, linea))
    if (linea.rfind("StartupWMClass=", 0) == 0) clase = linea.substr(15);
  ASSERT_FALSE(clase.empty());
  xd::Programa editor = xd::arrancarOrden({instalado("bin/quindrel-map-generator")});
  const Window principal = xd::buscarVentana("QuindrelMapGenerator ");
  ASSERT_NE(principal, 0u) << leer(editor.salidaDeErrores);
  XClassHint registrada{};
  ASSERT_TRUE(XGetClassHint(xd::pantalla(), principal, &registrada));
  EXPECT_EQ(clase, registrada.res_class);
  XFree(registrada.res_name);
  XFree(registrada.res_class);
  xd::pedirCierre(principal);
  EXPECT_EQ(xd::esperarFin(editor), 0);
  std::remove(editor.salidaDeErrores.c_str());
}

// Each test builds the Debian package from the build, into a folder of its
// own.
class InstalacionPaquete : public ::testing::Test {
 protected:
  void SetUp() override {
    salida = temporal("paquete");
    const Resultado cpack =
        ejecutar("cpack --config '" QUINDREL_CONSTRUCCION "/CPackConfig.cmake' -G DEB -B '" + salida + "'");
    ASSERT_EQ(cpack.estado, 0) << cpack.salida;
    for (const auto& entrada : fs::directory_iterator(salida))
      if (entrada.path().extension() == ".deb") deb = entrada.path();
    ASSERT_FALSE(deb.empty()) << cpack.salida;
  }
  void TearDown() override {
    std::error_code ignorado;
    fs::remove_all(salida, ignorado);
  }
  std::string salida, deb;
};

// The Debian package holds the same files and depends on the toolkit.
TEST_F(InstalacionPaquete, TheDebianPackageHoldsTheFilesAndDependsOnTheToolkit) {
  const Resultado lista = ejecutar("dpkg-deb -c '" + deb + "'");
  ASSERT_EQ(lista.estado, 0) << lista.salida;
  for (const std::string& idioma : idiomas()) {
    for (const std::string& camino : {"./usr/share/man/" + idioma + "/man1/quindrel-map.1.gz",
                                      "./usr/share/locale/" + idioma + "/LC_MESSAGES/quindrel-map.mo"})
      EXPECT_NE(lista.salida.find(" " + camino + "\n"), std::string::npos) << camino << " not in the package";
  }
  for (const std::string& camino :
       {std::string("./usr/bin/quindrel-map-generator"), std::string("./usr/bin/quindrel-map"),
        std::string("./usr/lib/quindrel-map-generator/quindrel-map/quindrel-map-git.so"),
        std::string("./usr/lib/quindrel-map-generator/quindrel-map/quindrel-map-formatos.so"),
        std::string("./usr/share/applications/") + id + ".desktop",
        std::string("./usr/share/metainfo/") + id + ".metainfo.xml",
        std::string("./usr/share/icons/hicolor/256x256/apps/") + id + ".png",
        std::string("./usr/share/man/man1/quindrel-map-generator.1.gz"),
        std::string("./usr/share/man/man1/quindrel-map.1.gz"),
        std::string("./usr/share/man/man5/quindrel-map.5.gz"),
        std::string("./usr/share/bash-completion/completions/quindrel-map"),
        std::string("./usr/share/zsh/vendor-completions/_quindrel-map"),
        std::string("./usr/share/fish/vendor_completions.d/quindrel-map.fish"),
        std::string("./usr/share/quindrel-map-generator/tiled/circuito.js"),
        std::string("./usr/share/doc/quindrel-map-generator/copyright"),
        std::string("./usr/share/doc/quindrel-map-generator/changelog.gz"),
        std::string("./usr/share/doc/quindrel-map-generator/examples/primer-nivel.txt")})
    EXPECT_NE(lista.salida.find(" " + camino + "\n"), std::string::npos) << camino << " not in the package";
  const Resultado depende = ejecutar("dpkg-deb -f '" + deb + "' Depends");
  EXPECT_NE(depende.salida.find("libfltk1.3"), std::string::npos) << depende.salida;
  // The command loads libgit2 only when it needs it, and the package still depends on it.
  EXPECT_NE(depende.salida.find("libgit2-1.5"), std::string::npos) << depende.salida;
  EXPECT_EQ(ejecutar("dpkg-deb -f '" + deb + "' Section Suggests").salida, "Section: graphics\nSuggests: tiled\n");
  // GCC's version stamp is taken out of both programs.
  for (const char* programa : {"./usr/bin/quindrel-map-generator", "./usr/bin/quindrel-map"}) {
    const Resultado secciones = ejecutar("dpkg-deb --fsys-tarfile '" + deb + "' | tar -xO " + programa +
                                         " > '" + salida + "/programa' && readelf -S -W '" + salida + "/programa'");
    EXPECT_NE(secciones.salida.find(".text"), std::string::npos) << secciones.salida;
    EXPECT_EQ(secciones.salida.find(".comment"), std::string::npos) << programa;
  }
}

// The package's manual pages name the folders under /usr it installs.
TEST_F(InstalacionPaquete, ThePackagesManualPagesNameItsFolders) {
  const Resultado pagina = ejecutar("dpkg-deb --fsys-tarfile '" + deb +
                                    "' | tar -xO ./usr/share/man/man1/quindrel-map-generator.1.gz | zcat");
  EXPECT_NE(pagina.salida.find("/usr/share/doc/quindrel-map-generator/examples"), std::string::npos);
  EXPECT_EQ(pagina.salida.find("/usr/local"), std::string::npos);
}

// The sources copied to another folder and built once more, in a build
// folder of another name, give the same package byte for byte as the build
// under test.
TEST(InstalacionReproducible, ThePackageIsTheSameWhereverItIsBuilt) {
  // A folder of the build's own, made anew: what a killed run left there
  // goes with the next run, or with the test that follows this one.
  struct Quitar {
    std::string carpeta;
    ~Quitar() {
      std::error_code ignorado;
      fs::remove_all(carpeta, ignorado);
    }
  } trabajo{QUINDREL_OTRA_CONSTRUCCION};
  fs::remove_all(trabajo.carpeta);
  const std::string copia = trabajo.carpeta + "/otra-copia", b = copia + "/construccion-2";
  const std::string aqui = trabajo.carpeta + "/aqui", alli = trabajo.carpeta + "/alli";
  fs::create_directories(copia);
  const Resultado copiada = ejecutar("tar -C '" QUINDREL_FUENTE "' --exclude='./build*' --exclude=./.git --exclude=./.instalado -cf - . | tar -C '" +
                                     copia + "' -xf -");
  ASSERT_EQ(copiada.estado, 0) << copiada.salida;
  // Only what the package holds is built.
  const Resultado hecho = ejecutar("cmake -S '" + copia + "' -B '" + b +
                                   "' -DQUINDREL_TESTS=OFF -DQUINDREL_BENCH=OFF > /dev/null && cmake --build '" + b +
                                   "' -j 2 --target quindrel-map-generator quindrel-map instalables catalogos > /dev/null && "
                                   "SOURCE_DATE_EPOCH=1797336000 cpack --config '" + b +
                                   "/CPackConfig.cmake' -G DEB -B '" + alli + "'");
  ASSERT_EQ(hecho.estado, 0) << hecho.salida;
  const Resultado nuestro = ejecutar("SOURCE_DATE_EPOCH=1797336000 cpack --config '" QUINDREL_CONSTRUCCION
                                     "/CPackConfig.cmake' -G DEB -B '" + aqui + "'");
  ASSERT_EQ(nuestro.estado, 0) << nuestro.salida;
  const Resultado iguales = ejecutar("cmp '" + aqui + "/quindrel-map-generator_1.0.0_amd64.deb' '" + alli +
                                     "/quindrel-map-generator_1.0.0_amd64.deb'");
  EXPECT_EQ(iguales.estado, 0) << iguales.salida;
}

}  // namespace
