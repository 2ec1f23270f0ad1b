// A circuit of a million rows goes to Tiled's map and back whole, and is
// drawn in parts no taller than PNG readers take.
#include "orden.h"

namespace {

class Grande : public Carpeta {};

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
    // EXPECT_EQ would print both texts on a failure, megabytes each; comparing them first leaves a
    // short message, and the trace says which format failed.
    EXPECT_TRUE(leer(en("vuelta.txt")) == original);
  }
  const Salida parte = mapa({"render", en("m.txt"), "-o", en("p.png"), "--rows", "1:60000"});
  ASSERT_EQ(parte.estado, 0) << parte.err;
  png_image imagen{};
  imagen.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&imagen, en("p.png").c_str()));
  EXPECT_EQ(imagen.width, 192u);
  // 60000 rows at 15 pixels each make 900000, under the bound of 1000000. The 70000 rows asked for
  // below would make 1050000. The bound holds 1000000 / 15 = 66666 whole rows, rounded down, which
  // is where the hint's range ends.
  EXPECT_EQ(imagen.height, 900000u);
  // The picture is never read to its end, so what png_image_begin_read_from_file allocated is
  // still held and must be released here.
  png_image_free(&imagen);
  const Salida demasiado = mapa({"render", en("m.txt"), "-o", en("q.png"), "--rows", "1:70000"});
  EXPECT_EQ(demasiado.estado, 2);
  EXPECT_EQ(demasiado.err, "quindrel-map: " + en("m.txt") +
                               ": the picture would be 1050000 pixels tall, more than the 1000000 most PNG readers "
                               "take; draw part of it, e.g. --rows 1:66666\n");
  EXPECT_FALSE(fs::exists(en("q.png")));
}

}  // namespace
