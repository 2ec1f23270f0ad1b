// The editor installs, and packages, like a desktop program: every file in
// its place, accepted by the desktop's own validators.
#include <gtest/gtest.h>

#include "../support/xdriver.h"
#include "images/tiles.h"

#include <X11/Xutil.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
      std::string("share/applications/") + id + ".desktop",
      std::string("share/metainfo/") + id + ".metainfo.xml",
      "share/man/man1/quindrel-map-generator.1.gz",
      "share/man/man5/quindrel-map.5.gz",
      "share/doc/quindrel-map-generator/copyright",
      "share/doc/quindrel-map-generator/changelog.gz",
      "share/doc/quindrel-map-generator/examples/primer-nivel.txt",
      "share/doc/quindrel-map-generator/examples/nivel-largo.txt",
      "share/doc/quindrel-map-generator/examples/vacio.txt",
  };
  for (int lado : lados)
    esperados.push_back("share/icons/hicolor/" + std::to_string(lado) + "x" + std::to_string(lado) +
                        "/apps/" + id + ".png");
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
}

TEST_F(Instalacion, ManualPagesRenderWithoutAWarning) {
  for (const char* pagina : {"man1/quindrel-map-generator.1.gz", "man5/quindrel-map.5.gz"}) {
    const std::string camino = instalado(std::string("share/man/") + pagina);
    const Resultado avisos = ejecutar("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '" + camino +
                                      "' 2>&1 >/dev/null");
    EXPECT_EQ(avisos.estado, 0) << pagina;
    EXPECT_EQ(avisos.salida, "") << pagina;
    const Resultado pagina_ = ejecutar("LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l '" + camino + "'");
    EXPECT_NE(pagina_.salida.find("quindrel-map"), std::string::npos) << pagina;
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

// Scaled by whole pixels and centred, the floor tile's own pixels; its white
// ground and the rest of the square transparent.
TEST_F(Instalacion, EachIconIsTheFloorTileOnATransparentSquare) {
  for (int lado : lados) {
    SCOPED_TRACE(std::to_string(lado) + " px");
    png_uint_32 ancho = 0, alto = 0;
    const std::vector<png_byte> pixeles = leerPng(
        instalado("share/icons/hicolor/" + std::to_string(lado) + "x" + std::to_string(lado) + "/apps/" + id + ".png"),
        ancho, alto);
    ASSERT_FALSE(pixeles.empty()) << "libpng cannot read it";
    ASSERT_EQ(ancho, static_cast<png_uint_32>(lado));
    ASSERT_EQ(alto, static_cast<png_uint_32>(lado));
    const int escala = lado / anchoBaldosa;
    const int x0 = (lado - anchoBaldosa * escala) / 2, y0 = (lado - altoBaldosa * escala) / 2;
    int opacos = 0;
    for (int y = 0; y < lado; ++y)
      for (int x = 0; x < lado; ++x) {
        const png_byte* p = &pixeles[4 * (static_cast<std::size_t>(y) * lado + x)];
        const int tx = (x - x0) / escala, ty = (y - y0) / escala;
        const bool enBaldosa = x >= x0 && y >= y0 && tx < anchoBaldosa && ty < altoBaldosa;
        const unsigned char* rgb = enBaldosa ? &idata_baldosa[3 * (ty * anchoBaldosa + tx)] : nullptr;
        const bool suelo = !rgb || (rgb[0] == 0xff && rgb[1] == 0xff && rgb[2] == 0xff);
        if (suelo) {
          ASSERT_EQ(p[3], 0) << "at " << x << ", " << y;
        } else {
          ASSERT_EQ(p[3], 0xff) << "at " << x << ", " << y;
          ASSERT_TRUE(p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) << "at " << x << ", " << y;
          ++opacos;
        }
      }
    EXPECT_GT(opacos, 200 * escala * escala) << "the diamond is there";
  }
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
  ASSERT_NE(principal, 0u) << xd::leerArchivo(editor.salidaDeErrores);
  XClassHint registrada{};
  ASSERT_TRUE(XGetClassHint(xd::pantalla(), principal, &registrada));
  EXPECT_EQ(clase, registrada.res_class);
  XFree(registrada.res_name);
  XFree(registrada.res_class);
  xd::pedirCierre(principal);
  EXPECT_EQ(xd::esperarFin(editor), 0);
  std::remove(editor.salidaDeErrores.c_str());
}

// The Debian package holds the same files and depends on the toolkit.
TEST(Paquete, TheDebianPackageHoldsTheFilesAndDependsOnTheToolkit) {
  const std::string salida = temporal("paquete");
  const Resultado cpack =
      ejecutar("cpack --config '" QUINDREL_CONSTRUCCION "/CPackConfig.cmake' -G DEB -B '" + salida + "'");
  ASSERT_EQ(cpack.estado, 0) << cpack.salida;
  std::string deb;
  for (const auto& entrada : fs::directory_iterator(salida))
    if (entrada.path().extension() == ".deb") deb = entrada.path();
  ASSERT_FALSE(deb.empty()) << cpack.salida;
  const Resultado lista = ejecutar("dpkg-deb -c '" + deb + "'");
  ASSERT_EQ(lista.estado, 0) << lista.salida;
  for (const std::string& camino :
       {std::string("./usr/bin/quindrel-map-generator"), std::string("./usr/share/applications/") + id + ".desktop",
        std::string("./usr/share/metainfo/") + id + ".metainfo.xml",
        std::string("./usr/share/icons/hicolor/256x256/apps/") + id + ".png",
        std::string("./usr/share/man/man1/quindrel-map-generator.1.gz"),
        std::string("./usr/share/man/man5/quindrel-map.5.gz"),
        std::string("./usr/share/doc/quindrel-map-generator/copyright"),
        std::string("./usr/share/doc/quindrel-map-generator/changelog.gz"),
        std::string("./usr/share/doc/quindrel-map-generator/examples/primer-nivel.txt")})
    EXPECT_NE(lista.salida.find(" " + camino + "\n"), std::string::npos) << camino << " not in the package";
  const Resultado depende = ejecutar("dpkg-deb -f '" + deb + "' Depends");
  EXPECT_NE(depende.salida.find("libfltk1.3"), std::string::npos) << depende.salida;
  std::error_code ignorado;
  fs::remove_all(salida, ignorado);
}

}  // namespace
