# Each source folder may include only its own headers and those of the
# layers below it; only the editor's folders may include the toolkit, and
# only the command's diff and merge libgit2.
# Run as cmake -DFUENTE=<src folder> -P capas.cmake; fails naming every
# include that breaks the rule.
set(capas
  "nucleo|nucleo|no"
  "images|nucleo images|no"
  "images/fltk|nucleo images|si"
  "mapfile|nucleo mapfile editor/ventana.h|si"
  "editor|nucleo images images/fltk mapfile editor|si"
  ".|editor images|si"
  "quindrel-map/comun|nucleo comun|no"
  "quindrel-map/tiled|nucleo comun tiled|no"
  "quindrel-map/png|nucleo images comun png|no"
  "quindrel-map/cambios|cambios|no"
  "quindrel-map/formatos|nucleo images comun tiled png formatos|no"
  "quindrel-map|nucleo images comun tiled png cambios formatos|no"
  "tiled-extension|nucleo images quindrel-map/exportado.h quindrel-map/png/indexado.h quindrel-map/tiled/tiled.h|no")
set(fallos "")
set(vistas 0)
foreach(capa IN LISTS capas)
  string(REPLACE "|" ";" partes "${capa}")
  list(GET partes 0 carpeta)
  list(GET partes 1 permitidas)
  list(GET partes 2 toolkit)
  string(REPLACE " " ";" permitidas "${permitidas}")
  file(GLOB archivos "${FUENTE}/${carpeta}/*.h" "${FUENTE}/${carpeta}/*.cxx")
  foreach(archivo IN LISTS archivos)
    math(EXPR vistas "${vistas} + 1")
    file(STRINGS "${archivo}" lineas REGEX "^#include")
    foreach(linea IN LISTS lineas)
      if(linea MATCHES "^#include <FL/" AND toolkit STREQUAL "no")
        list(APPEND fallos "${archivo}: ${linea} (no toolkit here)")
      elseif(linea MATCHES "^#include <git2" AND NOT carpeta STREQUAL "quindrel-map/cambios")
        list(APPEND fallos "${archivo}: ${linea} (libgit2 only in quindrel-map/cambios)")
      elseif(linea MATCHES "^#include \"([^\"]*)\"")
        set(incluido "${CMAKE_MATCH_1}")
        if(incluido MATCHES "\\.\\./")
          list(APPEND fallos "${archivo}: ${linea} (name it from src/, without ../)")
        elseif(incluido MATCHES "/")
          set(bien FALSE)
          foreach(permitida IN LISTS permitidas)
            string(LENGTH "${permitida}" largo)
            string(SUBSTRING "${incluido}" 0 ${largo} comienzo)
            if(comienzo STREQUAL permitida AND (incluido STREQUAL permitida OR permitida MATCHES "\\.h$"
                                                OR incluido MATCHES "^${permitida}/[^/]*$"))
              set(bien TRUE)
            endif()
          endforeach()
          if(NOT bien)
            list(APPEND fallos "${archivo}: ${linea} (a layer this one may not use)")
          endif()
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(vistas LESS 40)
  message(FATAL_ERROR "only ${vistas} source files found under ${FUENTE}: the layers moved?")
endif()
if(fallos)
  string(REPLACE ";" "\n" fallos "${fallos}")
  message(FATAL_ERROR "includes across the layers:\n${fallos}")
endif()
message(STATUS "${vistas} source files, each including only its own layer and those below")
