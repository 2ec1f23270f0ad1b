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

// The cases every reader of map files is held to, each with the lines it
// reads as: the model above, the core's splitter and the editor's load all
// check this one table.
struct CasoDeLectura {
  const char* nombre;
  std::string bytes;
  std::vector<std::string> lineas;
};

inline std::vector<CasoDeLectura> casosDeLectura() {
  const std::string l1023(1023, 'a'), l1500(1500, 'b');
  return {
      {"LF ends", "2\n12\n34\n", {"2", "12", "34", ""}},
      {"CR LF ends as LF does", "2\r\n12\r\n34\r\n", {"2", "12", "34", ""}},
      {"lone CR is a character", "1\r2\n", {"1\r2", ""}},
      {"CR CR LF keeps one CR", "a\r\r\nb", {"a\r", "b"}},
      {"CR at the very end", "a\r", {"a\r"}},
      {"no LF after the last row", "2\n12\n34", {"2", "12", "34"}},
      {"empty input", "", {""}},
      {"count only", "0\n", {"0", ""}},
      {"count without LF", "0", {"0"}},
      {"a count line that lies", "7\n12\n", {"7", "12", ""}},
      {"no count line", "12\n34\n", {"12", "34", ""}},
      {"NUL ends a line", std::string("1\n12\0" "34\n", 8), {"1", "12", "34", ""}},
      {"0x1A ends the input", "2\n12\n3\x1a" "4\n56\n", {"2", "12", "3"}},
      {"0x1A after the last LF", "1\n12\n\x1a" "99\n", {"1", "12", ""}},
      {"CR before 0x1A is a character", "1\nab\r\x1a\n", {"1", "ab\r"}},
      {"blank lines", "3\n\n12\n\n\n", {"3", "", "12", "", "", ""}},
      {"1023 bytes is one line", "1\n" + l1023 + "\n", {"1", l1023, ""}},
      {"1023 bytes then CR LF", "1\n" + l1023 + "\r\n", {"1", l1023, ""}},
      {"1024 bytes break at 1023", "1\n" + l1023 + "c\n", {"1", l1023, "c", ""}},
      {"1500 bytes break at 1023", "1\n" + l1500 + "\n", {"1", l1500.substr(0, 1023), l1500.substr(1023), ""}},
      {"1023 bytes then a lone CR", l1023 + "\rx", {l1023, "\rx"}},
      {"high bytes are characters", "1\n\x80\xff\xC3\xB1\n", {"1", "\x80\xff\xC3\xB1", ""}},
  };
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
