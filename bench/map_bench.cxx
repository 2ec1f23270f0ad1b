// How fast maps move between the circuit list, bytes and files, next to the
// physical limit measured in the same run: copying or scanning the same
// bytes in memory, and writing or reading them raw to and from a file.
// Each benchmark reports `vs_limit`: our time over the limit's time.
#include "editor/ventana.h"
#include "mapfile/lineas.h"
#include "mapfile/mapfile.h"
#include "../tests/support/xvfb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> filasDeMapa(int n) {
  std::vector<std::string> filas;
  filas.reserve(n);
  for (int i = 0; i < n; ++i) filas.push_back(std::to_string(100000 + i % 900000).substr(0, 6));
  return filas;
}

std::string mapaEnBytes(int n) {
  const std::vector<std::string> filas = filasDeMapa(n);
  return bytesDeMapa(std::vector<std::string_view>(filas.begin(), filas.end()));
}

// Best time of a few runs of `limite`, in seconds.
template <class F>
double mejorTiempo(F limite) {
  double mejor = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto inicio = std::chrono::steady_clock::now();
    limite();
    mejor = std::min(mejor, std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
  }
  return mejor;
}

// Runs `medido` for every iteration of the benchmark and reports its
// throughput and its time over the limit's.
template <class F>
void medir(benchmark::State& state, std::size_t bytes, double tiempoLimite, F medido) {
  const auto inicio = std::chrono::steady_clock::now();
  for (auto _ : state) medido();
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["limit_ms"] = tiempoLimite * 1e3;
  state.counters["vs_limit"] = total / state.iterations() / tiempoLimite;
}

void BM_RowsToBytes(benchmark::State& state) {
  const std::vector<std::string> filas = filasDeMapa(state.range(0));
  const std::vector<std::string_view> vistas(filas.begin(), filas.end());
  const std::string referencia = bytesDeMapa(vistas);
  std::string copia(referencia.size(), '\0');
  const double limite = mejorTiempo([&] {
    std::memcpy(copia.data(), referencia.data(), referencia.size());
    benchmark::DoNotOptimize(copia.data());
  });
  medir(state, referencia.size(), limite, [&] { benchmark::DoNotOptimize(bytesDeMapa(vistas)); });
}

void BM_BytesToLines(benchmark::State& state) {
  const std::string bytes = mapaEnBytes(state.range(0));
  const double limite = mejorTiempo([&] {
    std::size_t lineas = 0;
    for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(p, '\n', bytes.data() + bytes.size() - p))); ++p)
      ++lineas;
    benchmark::DoNotOptimize(lineas);
  });
  medir(state, bytes.size(), limite, [&] {
    std::size_t lineas = 0;
    partirEnLineas(bytes, [&lineas](std::string_view) { ++lineas; });
    benchmark::DoNotOptimize(lineas);
  });
}

const char* const archivoDePrueba = "/tmp/quindrel-bench-map.txt";
const char* const archivoCrudo = "/tmp/quindrel-bench-raw.txt";

void llenarCircuito(int n) {
  circuito->clear();
  for (const std::string& fila : filasDeMapa(n)) circuito->add(fila.c_str());
}

void BM_SaveCircuit(benchmark::State& state) {
  llenarCircuito(state.range(0));
  const std::string bytes = mapaEnBytes(state.range(0));
  const double limite = mejorTiempo([&] {
    std::FILE* f = std::fopen(archivoCrudo, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  });
  medir(state, bytes.size(), limite, [&] {
    if (!guardarCircuito(archivoDePrueba)) state.SkipWithError("save failed");
  });
}

void BM_LoadCircuit(benchmark::State& state) {
  llenarCircuito(state.range(0));
  guardarCircuito(archivoDePrueba);
  const std::string bytes = mapaEnBytes(state.range(0));
  const double limite = mejorTiempo([&] {
    std::string leido(bytes.size(), '\0');
    std::FILE* f = std::fopen(archivoDePrueba, "rb");
    benchmark::DoNotOptimize(std::fread(leido.data(), 1, leido.size(), f));
    std::fclose(f);
  });
  medir(state, bytes.size(), limite, [] { cargarCircuito(archivoDePrueba); });
  if (circuito->size() != state.range(0)) state.SkipWithError("load lost rows");
}

BENCHMARK(BM_RowsToBytes)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesToLines)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCircuit)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCircuit)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  iniciarXvfb();  // the circuit list measures its lines with the display's fonts
  ventana();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(archivoDePrueba);
  std::remove(archivoCrudo);
  pararXvfb();
}
