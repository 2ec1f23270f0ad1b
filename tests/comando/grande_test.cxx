// A circuit of a million rows goes to Tiled's map and back whole, and is
// drawn in parts no taller than PNG readers take; it diffs and merges as
// GNU diff and git do; a map that grows past the bound while it is read is
// refused.
#include "orden.h"

namespace {

class Grande : public Carpeta {};

// Both formats start from the same random map, and each pass writes its own Tiled map and then
// overwrites vuelta.txt, so the import must be asserted to succeed before that file is compared.
TEST_F(Grande, AMillionRowsExportAndImportBackAndDrawInParts) {
  const std::string original = mapaAlAzar(1000000, 99);
  escribir(en("m.txt"), original);
  for (const char* formato : {"tmx", "tmj"}) {
    SCOPED_TRACE(formato);
    const std::string tiled = en(std::string("m.") + formato);
    const Salida exportado = mapa({"export", en("m.txt"), "-o", tiled});
    ASSERT_EQ(exportado.estado, 0) << exportado.err;
    const Salida importado = mapa({"import", tiled, "-o", en("vuelta.txt")});
    ASSERT_EQ(importado.estado, 0) << importado.err;
    // Compared inside EXPECT_TRUE so that a difference does not print two texts of a million rows
    // each.
    EXPECT_TRUE(leer(en("vuelta.txt")) == original);
  }
  // A row is drawn 15 pixels tall, so 60000 rows make 900000 pixels, under the bound of 1000000.
  const Salida parte = mapa({"render", en("m.txt"), "-o", en("p.png"), "--rows", "1:60000"});
  ASSERT_EQ(parte.estado, 0) << parte.err;
  // libpng's simplified reader wants the version set beforehand. Beginning the read takes in the
  // header alone, so the size is known without decoding 900000 lines of pixels; png_image_free
  // then releases what the read holds.
  png_image imagen{};
  imagen.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&imagen, en("p.png").c_str()));
  EXPECT_EQ(imagen.width, 192u);
  EXPECT_EQ(imagen.height, 900000u);
  png_image_free(&imagen);
  // 70000 rows would be 1050000 pixels. The hint's 66666 is the most that fits: 66666 x 15 is
  // 999990, and one row more gives 1000005.
  const Salida demasiado = mapa({"render", en("m.txt"), "-o", en("q.png"), "--rows", "1:70000"});
  EXPECT_EQ(demasiado.estado, 2);
  EXPECT_EQ(demasiado.err, "quindrel-map: " + en("m.txt") +
                               ": the picture would be 1050000 pixels tall, more than the 1000000 most PNG readers "
                               "take; draw part of it, e.g. --rows 1:66666\n");
  EXPECT_FALSE(fs::exists(en("q.png")));
}

TEST_F(Grande, AMillionRowsDifferingInAHundredPlacesDiffAndMerge) {
  // Rows of random digits; a hundred scattered changes on each side.
  const std::string original = mapaAlAzar(1000000, 7);
  std::vector<std::string> base;
  std::istringstream lineas(sinCuenta(original));
  for (std::string l; std::getline(lineas, l);) base.push_back(l);
  // Changes rows desde, desde + 9973 and so on up to desde + 987327, which stays inside the
  // million for both starts. From 17 and 4001 the two sides' changes are always at least 3984 rows
  // apart, so the merge can have no conflict.
  const auto cambiar = [&](std::size_t desde) {
    std::vector<std::string> f = base;
    for (std::size_t k = 0; k < 100; ++k) {
      std::string& fila = f[desde + k * 9973];
      // A row that already reads 999999 takes 888888 instead, so that each of the hundred changes
      // is a real one.
      fila = fila == "999999" ? "888888" : "999999";
    }
    return f;
  };
  const std::vector<std::string> nuestra = cambiar(17), suya = cambiar(4001);
  escribir(en("base.txt"), original);
  escribir(en("ours.txt"), mapaDe(nuestra));
  escribir(en("theirs.txt"), mapaDe(suya));
  escribir(en("base.filas"), soloFilas(base));
  escribir(en("ours.filas"), soloFilas(nuestra));
  escribir(en("theirs.filas"), soloFilas(suya));
  // Both diffs are asked for the smallest result, so they can be held against each other; status 1
  // means that the maps differ.
  const Salida d = mapa({"diff", "--minimal", "-U", "0", "base.txt", "ours.txt"}, carpeta);
  EXPECT_EQ(d.estado, 1);
  const Salida gnu = correr({"diff", "--minimal", "base.filas", "ours.filas"}, carpeta);
  // The layouts differ, so just the removed and added rows are compared, marked - and + here and <
  // and > by GNU diff.
  EXPECT_EQ(lineasQueEmpiezanPor(d.out, '-', 2), lineasQueEmpiezanPor(gnu.out, '<'));
  EXPECT_EQ(lineasQueEmpiezanPor(d.out, '+', 2), lineasQueEmpiezanPor(gnu.out, '>'));
  const Salida g = correr({"git", "merge-file", "-p", "ours.filas", "base.filas", "theirs.filas"}, carpeta);
  // git merge-file exits with the number of conflicts, so 0 is a whole merge.
  ASSERT_EQ(g.estado, 0);
  // The base comes first here, but second for git.
  const Salida m = mapa({"merge", "-o", "m.txt", "base.txt", "ours.txt", "theirs.txt"}, carpeta);
  EXPECT_EQ(m.estado, 0) << m.err;
  // Rows are replaced and none added, so the count line is still 1000000.
  EXPECT_TRUE(leer(en("m.txt")) == "1000000\n" + g.out);
  EXPECT_EQ(mapa({"check", "m.txt"}, carpeta).estado, 0);
}

TEST_F(Grande, AMapThatGrowsPastTheBoundWhileItIsReadIsRefused) {
  const std::string mapaDicho = "1\n111111\n";
  escribir(en("m.txt"), mapaDicho);
  // An Idioma is a list of environment settings, used here to preload a library into the command
  // and tell it which file to act on. The file on disk keeps its nine bytes, so a size taken from
  // it beforehand would not lead to the refusal.
  const Idioma creciendo = {std::string("LD_PRELOAD=") + QUINDREL_CRECE, "QUINDREL_CRECE=" + en("m.txt")};
  const std::string error = "quindrel-map: m.txt: larger than 1024 MiB, the most this command reads\n";
  const Salida recuento = mapa({"recount", "m.txt", "-o", "otro.txt"}, carpeta, creciendo);
  EXPECT_EQ(recuento.estado, 2);
  EXPECT_EQ(recuento.err, error);
  EXPECT_FALSE(fs::exists(en("otro.txt")));
  // Without -o the map is rewritten in place, so the refusal has to come before anything of it is
  // replaced.
  const Salida sitio = mapa({"recount", "m.txt"}, carpeta, creciendo);
  EXPECT_EQ(sitio.estado, 2);
  EXPECT_EQ(leer(en("m.txt")), mapaDicho);
  // rows prints what it reads as it reads it, up to the bound.
  const Salida filas = correr({"sh", "-c", std::string("exec timeout 300 ") + QUINDREL_MAPA + " rows m.txt > /dev/null"},
                              carpeta, creciendo);
  EXPECT_EQ(filas.estado, 2);
  EXPECT_EQ(filas.err, error);
}

}  // namespace
