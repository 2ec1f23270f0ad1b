// A folder of the test's own, made before it and removed after it.
#ifndef QUINDREL_TESTS_CARPETA_H
#define QUINDREL_TESTS_CARPETA_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class CarpetaDePrueba : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (std::filesystem::temp_directory_path() / "quindrel-prueba-XXXXXX").string();
    ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
    carpeta = plantilla;
  }
  void TearDown() override {
    std::error_code ignorado;  // a folder that cannot be removed fails no test
    std::filesystem::remove_all(carpeta, ignorado);
  }
  std::string camino(const char* nombre) const { return carpeta + "/" + nombre; }
  std::string carpeta;
};

#endif
