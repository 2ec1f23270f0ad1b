// The byte rules of map files, without files or windows.
#include "nucleo/lineas.h"
#include "support/reglas.h"

#include <gtest/gtest.h>

namespace {

using Lineas = std::vector<std::string>;
using namespace std::string_literals;

Lineas partir(const std::string& bytes) {
  Lineas lineas;
  partirEnLineas(bytes, [&](std::string_view l) { lineas.emplace_back(l); });
  return lineas;
}

// The lines of `bytes` read as two blocks, the first ending at `corte`:
// what the first leaves unfinished goes on in the second.
Lineas partirEnDos(const std::string& bytes, std::size_t corte) {
  Lineas lineas;
  const auto anotar = [&](std::string_view l) { lineas.emplace_back(l); };
  const std::size_t usados = partirLineas(std::string_view(bytes).substr(0, corte), false, anotar);
  partirLineas(std::string_view(bytes).substr(usados), true, anotar);
  return lineas;
}

std::string bytesDe(const Lineas& filas) {
  return bytesDeMapa(filas.size(), [&](std::size_t k) { return filas[k - 1].c_str(); });
}

TEST(Lineas, CountLineThenEveryRowEndedByOneLf) {
  struct Caso {
    Lineas filas;
    std::string bytes;
  } casos[] = {
      {{"123456", "123456"}, "2\n123456\n123456\n"},
      {{}, "0\n"},
      {{""}, "1\n\n"},
      {{"12\n34"}, "1\n12\r\n34\n"},  // an LF inside a row is written as CR LF
      {{"ab\r"}, "1\nab\r\n"},
      {{"\xC3\xB1\x80\xff\t"}, "1\n\xC3\xB1\x80\xff\t\n"},
  };
  for (const Caso& caso : casos) EXPECT_EQ(bytesDe(caso.filas), caso.bytes);
  // Rows longer than the room first set aside, and line ends that double.
  const Lineas largas(300, std::string(1023, 'z') + "\n\n");
  std::string esperado = "300\n";
  for (int i = 0; i < 300; ++i) esperado += std::string(1023, 'z') + "\r\n\r\n\n";
  EXPECT_TRUE(bytesDe(largas) == esperado) << "long rows written wrong";
  // Made in small pieces, the bytes are the same; a refused piece stops it.
  std::string enTrozos;
  std::size_t trozos = 0;
  EXPECT_TRUE(producirMapa(largas.size(), [&](std::size_t k) { return largas[k - 1].c_str(); },
                           [&](std::string_view t) {
                             enTrozos.append(t);
                             return ++trozos > 0;
                           },
                           100));
  EXPECT_TRUE(enTrozos == esperado) << "the pieces differ from the whole";
  EXPECT_GT(trozos, 300u);
  std::size_t entregados = 0;
  EXPECT_FALSE(producirMapa(largas.size(), [&](std::size_t k) { return largas[k - 1].c_str(); },
                            [&](std::string_view) { return ++entregados < 3; }, 100));
  EXPECT_EQ(entregados, 3u) << "nothing is made after a refusal";
  EXPECT_EQ(bytesDe({"123456", "123456"}).size(), 16u);
  EXPECT_EQ(bytesDe(Lineas(1000, "111111")).size(), 4u + 1 + 7 * 1000);
}

TEST(Lineas, ReadingRules) {
  for (const CasoDeLectura& caso : casosDeLectura()) {
    SCOPED_TRACE(caso.nombre);
    EXPECT_EQ(lineasSegunLasReglas(caso.bytes), caso.lineas) << "the model";
    EXPECT_EQ(partir(caso.bytes), caso.lineas);
    // A file is read in blocks: wherever a block ends, the lines are the same.
    const std::string hasta = caso.bytes.substr(0, caso.bytes.find('\x1a'));
    for (std::size_t corte = 0; corte <= hasta.size(); ++corte)
      EXPECT_EQ(partirEnDos(hasta, corte), caso.lineas) << "block ends at " << corte;
  }
}

TEST(Lineas, NothingOfALongLineIsDropped) {
  std::string larga;
  for (int i = 0; i < 5000; ++i) larga += static_cast<char>('a' + i % 26);
  std::string juntas;
  const Lineas lineas = partir(larga);
  ASSERT_EQ(lineas.size(), 5u);  // 1023 * 4 = 4092, then 908
  for (const std::string& l : lineas) {
    EXPECT_LE(l.size(), 1023u);
    juntas += l;
  }
  EXPECT_EQ(juntas, larga);
}

// Rows without LF, NUL or 0x1A, not ending in CR and at most 1023 bytes long
// come back as written, behind the count line and before the empty last line.
TEST(Lineas, ReadsBackWhatWasWritten) {
  const Lineas filas = {"123456", "", "ab\rc", std::string(1023, 'z'), "\x80\xfe", "\t \t"};
  Lineas esperadas = {"6"};
  esperadas.insert(esperadas.end(), filas.begin(), filas.end());
  esperadas.push_back("");
  EXPECT_EQ(partir(bytesDe(filas)), esperadas);
}

}  // namespace
