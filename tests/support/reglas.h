// The reading and writing rules of map files, each taken straight from the
// rules, byte by byte, apart from the program's code: what tests and the
// fuzzer hold the program's reader and writer to.
#ifndef QUINDREL_TESTS_REGLAS_H
#define QUINDREL_TESTS_REGLAS_H

#include <string>
#include <string_view>
#include <vector>

// The lines these bytes read as: a CR right before an LF is dropped; 0x1A
// ends the input; LF and NUL end a line and belong to none; a character
// that comes to a line of 1023 starts a new one; at the end of the input
// the line under way is a line too, also when empty.
inline std::vector<std::string> lineasSegunLasReglas(std::string_view bytes) {
  std::vector<std::string> lineas;
  std::string linea;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1a') break;
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (c == '\n' || c == '\0') {
      lineas.push_back(linea);
      linea.clear();
      continue;
    }
    if (linea.size() == 1023) {
      lineas.push_back(linea);
      linea.clear();
    }
    linea += c;
  }
  lineas.push_back(linea);
  return lineas;
}

// The rows of a circuit these bytes load as: every line but the first and
// the last.
inline std::vector<std::string> filasSegunLasReglas(std::string_view bytes) {
  const std::vector<std::string> lineas = lineasSegunLasReglas(bytes);
  if (lineas.size() < 2) return {};
  return std::vector<std::string>(lineas.begin() + 1, lineas.end() - 1);
}

// The map file of these rows: the count, an LF, then each row with every
// LF in it written as CR LF, and an LF.
inline std::string mapaSegunLasReglas(const std::vector<std::string>& filas) {
  std::string mapa = std::to_string(filas.size()) + "\n";
  for (const std::string& fila : filas) {
    for (char c : fila) mapa += c == '\n' ? std::string("\r\n") : std::string(1, c);
    mapa += '\n';
  }
  return mapa;
}

#endif
