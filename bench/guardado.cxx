/*
 * Measures a save and a set of edits in a process that has loaded its map just once. sesion, in
 * the parent, starts the child and parses its single output line; sesionDeUsuario, in the child,
 * loads the map, times the saves and then the edits, which change the list and so come last.
 */
#include "guardado.h"

#include "comun.h"
#include "ediciones.h"
#include "editor/ventana.h"
#include "mapfile/mapfile.h"

#include <benchmark/benchmark.h>

#include <cstdio>

int sesionDeUsuario(const char* nombre) {
  ventana();
  cargarCircuito(nombre);
  const std::string guardado = carpeta + "/guardado.txt", bytes = bytesDelCircuito();
  const auto [guardar, limite] = medianas(
      repeticiones(), [&] { guardarCircuito(guardado.c_str()); }, [&] { guardarLimite(guardado, bytes); });
  // Short at a tenth of the rows: more runs keep their medians steady.
  std::vector<double> bytesHechos, recorridos, fijos;
  for (int i = 0; i < 7 * repeticiones(); ++i) {
    bytesHechos.push_back(cronometrar([] { benchmark::DoNotOptimize(hacerBytes()); }));
    recorridos.push_back(cronometrar([] { benchmark::DoNotOptimize(recorrerLista()); }));
    // "0\n" is the whole file of a map with no rows, so this times the steps whose cost does not
    // depend on the rows.
    fijos.push_back(cronometrar([&] { guardarLimite(guardado, "0\n"); }));
  }
  double suelo = 0;
  const double edicion = edicionMasLenta(nombre, suelo);
  std::printf("%.9f %.9f %.9f %.9f %.9f %.9f %.9f\n", guardar, limite, mediana(bytesHechos), mediana(recorridos),
              mediana(fijos), edicion, suelo);
  return 0;
}

Sesion sesion(int filas) {
  std::vector<std::string> palabras = {"--usuario", mapa(filas), carpeta};
  if (pequeno) palabras.push_back("--pequeno");
  Sesion s;
  // The order must match the printf in sesionDeUsuario. Figures that cannot be parsed keep their
  // default of 0.
  std::sscanf(enOtroProceso(palabras).c_str(), "%lf %lf %lf %lf %lf %lf %lf", &s.guardar, &s.limite,
              &s.hacerBytes, &s.recorrer, &s.fijos, &s.edicion, &s.suelo);
  return s;
}
