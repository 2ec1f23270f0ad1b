// A map's row as the user sees it in an editor: characters, where its
// bytes read as UTF-8 (a row typed with an accent), bytes otherwise.
#ifndef QUINDREL_MAPA_CARACTERES_H
#define QUINDREL_MAPA_CARACTERES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The code points of `texto` when it reads as UTF-8; a character cut at
// either end (where a long line was cut into rows) does not count against
// it.
std::optional<std::size_t> puntosDeCodigo(std::string_view texto);

// The column, from 1, of byte `i` of `fila`: in characters where the row
// reads as UTF-8, in bytes otherwise.
std::size_t columnaDe(std::string_view fila, std::size_t i);

// The character at byte `i` of `fila` as a reader can see it: quoted
// ('x', «é» (bytes 0xC3 0xA9)) where the row reads as UTF-8 and the
// character is printable, else its byte in hexadecimal.
std::string mostrarCaracter(std::string_view fila, std::size_t i);

// Whether each byte of `fila` is a character as the user sees it: ASCII,
// or bytes that do not read as UTF-8.
bool unByteCadaCaracter(std::string_view fila);

// `texto` with each byte that is no part of a UTF-8 character written as
// \xNN, for readers that take UTF-8 only (GitHub's runner).
std::string bytesEnUtf8(std::string_view texto);

// "row N has C characters", and its bytes too where they are more.
std::string largoDeFila(const std::string& numero, std::string_view fila);

#endif
