/*
 * Registers timings for turning a circuit into bytes, splitting bytes into lines, saving and
 * loading. Registering runs nothing: the caller has to start the library's run afterwards. Entries
 * that need a filled circuit or a file's bytes prepare them ahead of the timed loop, while the
 * load entries call mapa inside it.
 */
#include "tabla.h"

#include "carga.h"
#include "comun.h"
#include "editor/ventana.h"
#include "nucleo/lineas.h"
#include "mapfile/mapfile.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

template <class F>
void registrar(const char* nombre, F cuerpo) {
  auto* b = benchmark::RegisterBenchmark(nombre, cuerpo)->Unit(benchmark::kMillisecond);
  // With pequeno set only the 1000-row size is registered.
  for (int n : {1000, 100000, 1000000})
    if (!pequeno || n == 1000) b->Arg(n);
}

}  // namespace

void registrarTabla() {
  registrar("rows to bytes", [](benchmark::State& s) {
    llenar(static_cast<int>(s.range(0)));
    for (auto _ : s) benchmark::DoNotOptimize(hacerBytes());
  });
  registrar("bytes to lines", [](benchmark::State& s) {
    std::ifstream entrada(mapa(static_cast<int>(s.range(0))), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    for (auto _ : s) {
      // The count gives the callback a result to keep, so that the compiler cannot discard the
      // splitting being timed.
      std::size_t lineas = 0;
      partirEnLineas(bytes, [&lineas](std::string_view) { ++lineas; });
      benchmark::DoNotOptimize(lineas);
    }
  });
  registrar("save", [](benchmark::State& s) {
    llenar(static_cast<int>(s.range(0)));
    for (auto _ : s)
      if (!guardarCircuito((carpeta + "/guardado.txt").c_str())) s.SkipWithError("save failed");
  });
  registrar("save limit", [](benchmark::State& s) {
    llenar(static_cast<int>(s.range(0)));
    // Built once outside the loop, so the limit leaves out the cost of making the bytes.
    const std::string bytes = bytesDelCircuito();
    for (auto _ : s) guardarLimite(carpeta + "/guardado.txt", bytes);
  });
  registrar("load", [](benchmark::State& s) {
    for (auto _ : s) cargarCircuito(mapa(static_cast<int>(s.range(0))).c_str());
  });
  registrar("load limit", [](benchmark::State& s) {
    for (auto _ : s) cargarLimite(circuito, mapa(static_cast<int>(s.range(0))));
  });
  registrar("load toolkit", [](benchmark::State& s) {
    for (auto _ : s) cargarConElToolkit(mapa(static_cast<int>(s.range(0))));
  });
}
