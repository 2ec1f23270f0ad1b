// The byte rules of map files, apart from any file or widget: a map file is
// a count line, then one line per row, every line ended by one LF.
#ifndef QUINDREL_MAPFILE_LINEAS_H
#define QUINDREL_MAPFILE_LINEAS_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Longest line a map file holds; a longer one goes on as a new line.
constexpr std::size_t maxCaracteresLinea = 1023;

// A reader of map files stops at this byte, as at the end of the file, so no
// row of a circuit ever holds it.
constexpr char finDeMapa = '\x1a';

// The bytes of the map file of these rows. An LF inside a row is written as
// CR LF; nothing else in a row is changed.
std::string bytesDeMapa(const std::vector<std::string_view>& filas);

// Splits a map file's bytes into its lines and hands each to `linea`, in file
// order, including the line after the last line end (empty when the bytes
// end with one). LF, CR LF and NUL end a line; 0x1A ends the input.
void partirEnLineas(std::string_view bytes, const std::function<void(std::string_view)>& linea);

#endif
