// What interrupted saves of a map left beside it: the files named after the
// map, those named as saves once named them, and none that a running save
// holds or that is another map's.
#include "nucleo/restos.h"
#include "support/archivos.h"
#include "support/carpeta.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace {

class Restos : public CarpetaDePrueba {
 protected:
  // The leftovers found for the map, by file name: (backup?, named after it?).
  std::map<std::string, std::pair<bool, bool>> hallados(const std::string& mapa) {
    std::map<std::string, std::pair<bool, bool>> vistos;
    for (const Resto& r : restosDe(mapa)) vistos[std::filesystem::path(r.camino).filename()] = {r.copia, r.seguro};
    return vistos;
  }
  // Locks the file as a running save does; the lock lasts while `fd` is open.
  static int retener(const std::string& camino) {
    const int fd = open(camino.c_str(), O_RDWR);
    struct flock cerrojo {};
    cerrojo.l_type = F_WRLCK;
    cerrojo.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &cerrojo), 0);
    return fd;
  }
};

TEST_F(Restos, ThoseNamedAfterTheMapAndThoseOfTheOldNamingAreFoundAndNoOther) {
  const std::string mapa = camino("nivel.txt");
  escribir(mapa, "1\n123456\n");
  struct stat datos {};
  ASSERT_EQ(stat(mapa.c_str(), &datos), 0);
  const std::string copia = prefijoDe(prefijoDeCopia, datos.st_ino), nuevo = prefijoDe(prefijoDeTemporal, datos.st_ino);
  for (const std::string& nombre : {copia + "Ab12Cd", nuevo + "Xy98Zz", std::string(".quindrel-copia-a1b2c3"),
                                    std::string(".quindrel-guardando-Q1w2E3"),
                                    prefijoDe(prefijoDeCopia, datos.st_ino + 1) + "Ab12Cd",  // another map's
                                    copia + "Ab12Cd.txt", copia + "Ab1", std::string(".quindrel-copia-a1b2c3d4"),
                                    std::string("quindrel-copia-a1b2c3")})
    escribir(camino(nombre.c_str()), "1\n654321\n");
  ASSERT_EQ(mkdir(camino((copia + "Carpet").c_str()).c_str(), 0755), 0);
  ASSERT_EQ(symlink("nivel.txt", camino((copia + "Enlace").c_str()).c_str()), 0);
  const std::map<std::string, std::pair<bool, bool>> esperados = {
      {copia + "Ab12Cd", {true, true}},
      {nuevo + "Xy98Zz", {false, true}},
      {".quindrel-copia-a1b2c3", {true, false}},
      {".quindrel-guardando-Q1w2E3", {false, false}},
  };
  EXPECT_EQ(hallados(mapa), esperados);
  // Through a link to the map, the same; a map that is not there has none.
  ASSERT_EQ(symlink(mapa.c_str(), camino("atajo.txt").c_str()), 0);
  EXPECT_EQ(hallados(camino("atajo.txt")), esperados);
  EXPECT_TRUE(restosDe(camino("falta.txt")).empty());
  EXPECT_TRUE(restosDe("").empty());
}

// A running save in place holds the map's lock while its backup is needed,
// and a named new file's own lock while it writes it: neither is left over.
TEST_F(Restos, WhatARunningSaveHoldsIsNone) {
  const std::string mapa = camino("nivel.txt");
  escribir(mapa, "1\n123456\n");
  struct stat datos {};
  ASSERT_EQ(stat(mapa.c_str(), &datos), 0);
  const std::string copia = camino((prefijoDe(prefijoDeCopia, datos.st_ino) + "Ab12Cd").c_str());
  const std::string nuevo = camino((prefijoDe(prefijoDeTemporal, datos.st_ino) + "Xy98Zz").c_str());
  escribir(copia, "x");
  escribir(nuevo, "y");
  const int enElMapa = retener(mapa);
  EXPECT_EQ(hallados(mapa).count(std::filesystem::path(copia).filename()), 0u);
  EXPECT_EQ(hallados(mapa).count(std::filesystem::path(nuevo).filename()), 1u);
  close(enElMapa);
  const int enElNuevo = retener(nuevo);
  EXPECT_EQ(hallados(mapa).size(), 1u);
  EXPECT_EQ(hallados(mapa).count(std::filesystem::path(copia).filename()), 1u);
  // Nor is it removed, nor a file put at a told one's name since.
  std::vector<Resto> avisados;
  for (const std::string& n : {copia, nuevo}) {
    struct stat suyos {};
    ASSERT_EQ(stat(n.c_str(), &suyos), 0);
    avisados.push_back({n, n == copia, true, suyos.st_dev, suyos.st_ino, suyos.st_ctim});
  }
  ASSERT_EQ(unlink(copia.c_str()), 0);
  escribir(copia, "otro");
  quitarRestos(avisados);
  EXPECT_EQ(leer(copia), "otro");
  EXPECT_EQ(leer(nuevo), "y");
  close(enElNuevo);
  quitarRestos(avisados);
  EXPECT_FALSE(std::filesystem::exists(nuevo));
  EXPECT_EQ(leer(copia), "otro");
}

}  // namespace
