// A load that would take more memory than there is, and what the rows the
// list holds really cost.
#include "editor.h"
#include "mapfile/mapfile.h"
#include "nucleo/memoria.h"

#include <FL/Fl_Browser.H>

#include <malloc.h>
#include <unistd.h>

namespace {

using Filas = std::vector<std::string>;
constexpr std::uint64_t MB = 1 << 20;
const std::uint64_t pagina = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));

// The rows the editor holds and the loads bounded by the memory there is;
// the bound each test sets is put back after it.
class Memoria : public EditorConCarpeta {
 protected:
  void TearDown() override {
    memoriaParaCargar = original;
    EditorConCarpeta::TearDown();
  }
  decltype(memoriaParaCargar) original = memoriaParaCargar;
};

long residente() {
  long paginas = 0, residentes = 0;
  std::ifstream("/proc/self/statm") >> paginas >> residentes;
  return residentes * static_cast<long>(pagina);
}

// The cost the load counts is never below what the list really takes, in
// this build (the sanitizers' allocator takes more than the system's).
TEST_F(Memoria, ARowCostsNoMoreThanTheLoadCounts) {
  for (std::size_t bytes : {0, 6, 16, 17, 100, 1023}) {
    SCOPED_TRACE(bytes);
    const std::string fila(bytes, '7');
    circuito->clear();
    malloc_trim(0);  // so that the rows take fresh pages
    constexpr int filas = 100000;
    const long antes = residente();
    for (int i = 0; i < filas; ++i) circuito->add(fila.c_str());
    const double medido = static_cast<double>(residente() - antes) / filas;
    EXPECT_LE(medido, static_cast<double>(costeDeFila(bytes)));
    EXPECT_GE(medido, 0.4 * static_cast<double>(costeDeFila(bytes))) << "the count is far above the cost";
  }
  circuito->clear();
}

// A file that would take more memory than there is loads as one that cannot
// be read: an empty circuit, and the editor goes on.
TEST_F(Memoria, AFileTooBigForTheMemoryLeavesAnEmptyCircuit) {
  memoriaParaCargar = [] { return 40 * MB; };
  const std::string pequeno = camino("pequeno.txt"), nulos = camino("nulos.bin");
  escribir(pequeno, "2\n123456\n654321\n");
  escribir(nulos, std::string(2 * MB, '\0'));  // two million empty rows
  ponerFilas({"111111"});
  text->value("12");
  cargarCircuito(nulos.c_str());
  EXPECT_EQ(filas(), Filas{});
  EXPECT_STREQ(text->value(), "12");
  cargarCircuito(pequeno.c_str());
  EXPECT_EQ(filas(), (Filas{"123456", "654321"}));

  memoriaParaCargar = [] { return 4000 * MB; };
  cargarCircuito(nulos.c_str());
  EXPECT_EQ(circuito->size(), static_cast<int>(2 * MB) - 1) << "with the room, the same file loads";
  memoriaParaCargar = [] { return std::uint64_t{0}; };
  cargarCircuito(pequeno.c_str());
  EXPECT_EQ(filas(), Filas{}) << "no room at all: not even a small map";
}

TEST_F(Memoria, ASmallMapNeedsOnlyTheRoomItTakes) {
  memoriaParaCargar = [] { return std::uint64_t{1} * MB; };
  escribir(camino("diez.txt"), "10\n" + [] {
    std::string filas;
    for (int i = 0; i < 10; ++i) filas += "123456\n";
    return filas;
  }());
  cargarCircuito(camino("diez.txt").c_str());
  EXPECT_EQ(circuito->size(), 10) << "a 10-row map fits in a megabyte";
  escribir(camino("nulos.bin"), std::string(MB, '\0'));
  cargarCircuito(camino("nulos.bin").c_str());
  EXPECT_EQ(filas(), Filas{}) << "a million empty rows do not";
}

// Another program rewrites the map while it loads (the budget's look at the
// memory comes as each reading starts): a reading that changed under the
// load is done again, and the second one taken as it is.
TEST_F(Memoria, AMapRewrittenWhileItLoadsIsReadAgain) {
  static std::string mapa;
  static int lecturas;
  mapa = camino("nivel.txt");
  const struct {
    const char* que;
    std::uint64_t (*memoria)();
    Filas esperadas;
  } casos[] = {
      {"cut short as the first reading starts, whole by the second",
       [] {
         // Rewritten in place, as a program that opens it to write does.
         escribir(mapa, lecturas++ == 0 ? "5\n11111" : "2\n222222\n333333\n");
         return std::uint64_t{1} << 30;
       },
       {"222222", "333333"}},
      {"changed once", [] {
         if (lecturas++ == 0) escribir(mapa, "1\n444444\n");
         return std::uint64_t{1} << 30;
       },
       {"444444"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(mapa, "3\n111111\n111111\n111111\n");
    usleep(10000);  // so that a rewrite changes the file's times
    lecturas = 0;
    memoriaParaCargar = caso.memoria;
    cargarCircuito(mapa.c_str());
    EXPECT_EQ(filas(), caso.esperadas);
    EXPECT_EQ(lecturas, 2) << "the change went unseen";
  }
}

}  // namespace
